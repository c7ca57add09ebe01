// System start and end, the main loop and the frame scheduler (its update
// dispatches the signals worker threads post), pause and resume.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "api/core/file_natives.h"
#include "api/core/json_natives.h"
#include "api/core/multiarray_natives.h"
#include "api/core/script_containers.h"
#include "api/core/sqlite_natives.h"
#include "api/core/text_backends.h"
#include "api/core/xml_natives.h"
#include "api/core/zip_natives.h"
#include "app/core/game.h"
#include "app/core/game_seams.h"
#include "app/loop/game_frame_clock.h"
#include "app/loop/game_signals.h"
#include "app/loop/game_window_placement.h"
#include "app/services/game_plugins.h"
#include "app/services/game_timers.h"
#include "app/services/game_usb.h"
#include "app/services/game_system_host.h"
#include "app/services/job_worker.h"
#include "app/debug/script_container_trace.h"
#include "app/input/input.h"
#include "app/sound/music.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/registry_path.h"
#include "platform/clock.h"
#include "platform/quit_signal.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "render/render.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_host.h"

namespace {

// A render pool larger than this is not allocated up front.
constexpr int32_t kMaxRenderPool = 64 << 20;

// One vertical blank at the given rate (SP_HZ; 60 when unset), rounded up so
// that two ticks at 60 always make at least 1/30 s.
uint64_t BlankNanos(int32_t hz) {
  const uint64_t rate = hz > 0 ? static_cast<uint64_t>(hz) : 60;
  return (plat::kCounterFrequency + rate - 1) / rate;
}

const char* const kBannerRule = "-------------------------------------------------------------------------";

const char* DepthName(int32_t bpp) {
  switch (bpp) {
    case 8: return "8 bits";
    case 16: return "16 bits";
    case 24: return "24 bits";
    default: return "32 bits";
  }
}

// Byte counts past 2 GB print as the largest figure the line holds.
int IntFigure(uint64_t n) { return static_cast<int>(std::min<uint64_t>(n, 0x7fffffff)); }

thread_local bool t_reports_off = false;

// A native's runtime error ends the calling run; both kinds are reported
// while their switch is on, an error before the run is ended, so that its
// line still says where it happened. A thread with its reports off runs no
// script of the context, so the run is left alone too.
void ReportFromNative(QEN_ScriptContext* context, const char* text, bool warning) {
  Game* game = Game::Current();
  if (t_reports_off) return;
  if (!context) {
    Log("%s", text);
    return;
  }
  bool report = true;
  if (game) {
    if (!warning && game->debug_mode) game->debug_level = 2;
    std::lock_guard<std::mutex> lock(game->error_switch_lock);
    report = warning ? game->report_warnings : game->report_errors;
  }
  if (report) context->ReportErrorHere(SCRIPT_ERROR_TEXT, text, nullptr, warning);
  if (!warning) context->AbortRun();
}

}  // namespace

void Game::SetThreadReportsOff(bool off) { t_reports_off = off; }
bool Game::ThreadReportsOff() { return t_reports_off; }

bool Game::RunIdleFrame() {
  Game* g = Current();
  if (!g) return false;
  if (g->PumpMessage()) g->Frame(g->in_draw ? (FRAME_UPDATE | FRAME_RELEASE) : (FRAME_UPDATE | FRAME_DRAW | FRAME_RELEASE));
  return g->quit_;
}

bool Game::InitRender() {
  render_.reset();
  // Names of textures, shaders, sounds and scripts ignore case from here on.
  ResourceSystem::Init();
  Log("Render Unit Initialization ...");
  render_ = std::make_unique<Render>();
  render_->SetEventSink(&seams_->render_events);
  GameConfig& c = Config();
  render_->Options().multisampleType = static_cast<uint32_t>(std::max(c.multisample, 0));
  // Negative sizes read as none; a size past any frame's need is cut.
  auto pool = [](int32_t bytes) { return static_cast<uint32_t>(std::clamp(bytes, 0, kMaxRenderPool)); };
  render_->Queue().SetCapacity(RENDER_BUFFER_2D, pool(pool_2d));
  render_->Queue().SetCapacity(RENDER_BUFFER_OPAQUE, pool(pool_3d));
  render_->Queue().SetCapacity(RENDER_BUFFER_TRANSPARENT, pool(pool_3d_alpha));
  Log(c.full_screen ? "\tExclusive Initialization ..." : "\tWindowed Initialization ...");
  // Frames go to the main window; a headless one has nothing to show them.
  void* shown_in = window_ && !window_->Headless() ? static_cast<void*>(window_->Handle()) : nullptr;
  if (!render_->InitDefaults(c.width, c.height, static_cast<uint32_t>(c.bpp), static_cast<uint32_t>(c.refresh_rate),
                             shown_in, cpu.mmx ? 2 : 3, c.full_screen != 0, c.vsync != 0)) {
    Log("Failed with (%d, %d)!", c.width, c.height);
    Log("\t\t%s", render_->GetError());
    render_.reset();
    return false;
  }
  pending_width = pending_height = 0;
  SetLineSink(&seams_->lines);
  MeshLoader_SetEventSink(&seams_->meshes);
  Render& r = *render_;
  c.width = r.Screen().width;
  c.height = r.Screen().height;
  if (r.DeviceSetup().colorDepth) c.bpp = static_cast<int32_t>(r.DeviceSetup().colorDepth);
  if (r.DeviceSetup().refreshRate) c.refresh_rate = static_cast<int32_t>(r.DeviceSetup().refreshRate);
  Log("Ok RES:(%d, %d)!", c.width, c.height);
  Log("Render Properties:");
  QEN_String text;
  Log("\tDriver: %s", r.GetAdapterDescription(text).CStr());
  static const char* const kDeviceModes[] = {"", "HAL", "REF", "SW", "NULLREF"};
  const int type = r.Platform().deviceType;
  Log("\tDevice Mode: %s", type >= 1 && type <= 4 ? kDeviceModes[type] : "");
  Log("\tColor Depth: %s", DepthName(c.bpp));
  const struct {
    const char* label;
    uint32_t format;
  } formats[] = {{"ColorFormat", r.DeviceSetup().backBufferFormat},
                 {"TexRGBFormat", r.DeviceSetup().textureRGBFormat},
                 {"TexARGBFormat", r.DeviceSetup().textureARGBFormat},
                 {"TexRGBFormatLow", r.DeviceSetup().textureRGBFormatLow},
                 {"TexARGBFormatLow", r.DeviceSetup().textureARGBFormatLow},
                 {"DephtStencilFormat", r.DeviceSetup().depthStencilFormat}};
  for (const auto& f : formats) Log("\t%s: %s", f.label, Render::GetFormatName(text, f.format).CStr());
  Log("\tStencil Enabled: %s", r.DeviceSetup().stencilPresent ? "Yes" : "No");
  Log("\tMaxLights: %d", static_cast<int>(r.GetMaxLights()));
  Log("\tMaxTextureSize: %dx%d", r.Options().maxTextureWidth, r.Options().maxTextureHeight);
  Log("\tBUG_FOG_INVERSE: %s", r.Fog().inverse ? "Yes" : "No");
  return true;
}

bool Game::CreateAppWindow() {
  input_window_.reset();
  input_window_.reset();
  window_.reset();
  GameConfig& c = Config();
  if (settings_.host_window) {
    // Only an X11 window id can be taken over here.
    auto take = [](uint64_t id) {
      std::unique_ptr<plat::Window> w = plat::Window::FromHandle(id);
      if (!w) Log("Game::InitSystem -> host window %llu refused: not an X11 window", static_cast<unsigned long long>(id));
      return w;
    };
    window_ = take(settings_.host_window);
    if (!window_) return false;
    if (settings_.second_host_window && settings_.second_host_window != settings_.host_window) {
      input_window_ = take(settings_.second_host_window);
      if (!input_window_) {
        window_.reset();
        return false;
      }
    }
    return true;
  }
  bool fell_back = false;
  window_ = plat::Window::Create(c.title.CStr(), c.width, c.height, headless, &fell_back);
  if (fell_back) Log("Game::InitSystem -> no display: running headless");
  if (!window_) {
    Log("Game::InitSystem -> the window cannot be created");
    return false;
  }
  headless = window_->Headless();
  window_->Show();
  return true;
}

bool Game::InitSystem() {
  RegistryEnable();
  Log("%s", kBannerRule);
  Log("KOLVEN's Engine 6.0");
  Log("A script-driven engine for games and applications");
  Log("Rebuilt in C++ for 64-bit Linux");
  Log("%s", kBannerRule);
  Log("RAM Used:%d Total:%d Free:%d", static_cast<int>(MemGetUsed()),
      IntFigure(plat::TotalPhysicalMemory()),
      IntFigure(plat::AvailablePhysicalMemory()));
  Log("%s", "");
  Log("Initializing...");

  if (!CreateAppWindow()) return false;
  if (!settings_.host_window) {
    if (Config().full_screen) {
      placement_->SetFullScreen();
    } else {
      placement_->SetWindowed(true, false);
      placement_->SetWindowed(true, true);
    }
    if (Config().clip_cursor) placement_->ClipCursor();
  }
  EventManager::SetServiceCaller(&seams_->services);
  GetOSVersion();

  time_base_ = plat::MonotonicMillis();
  srand(static_cast<unsigned>(GetEngineTicks()));
  // No version block travels with the program.
  build_version = QEN_String("1.0.0.0");
  Log("MACHINE = %s", GetMachineName(1));
  GetCpuInfo();
  cpu.measured_mhz = MeasureCpuMHz();
  cpu_mhz = cpu.registry_mhz;
  Log("NUM PROCESSORS = %d", cpu.processors);
  Log("TYPE = %s", cpu.type.CStr());
  Log("MHZ = (%d Mhz ~ %d Mhz)", cpu.registry_mhz, cpu.measured_mhz);
  Log("VENDOR = %s", cpu.vendor.CStr());
  Log("MODEL = %d  STEP = %d", cpu.model, cpu.step);
  Log("RAM = %d Kb", IntFigure(plat::TotalPhysicalMemory() / 1024));
  if (cpu.mmx) Log("MMX Detected!");
  {
    time_t seconds = static_cast<time_t>(plat::WallClockMillis() / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    Log("DATE: %02d-%02d-%04d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
    Log("TIME: %02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
  }
  Log("%s", "");

  if (!InitRender()) return false;

  Log("Input Unit Initialization ...");
  if (!InitInput()) {
    Log("Failed!");
    Log("\t\t%s", input_ ? input_->GetError().CStr() : "");
    return false;
  }
  Log("Ok!");
  Log("Music Unit Initialization ...");
  if (InitSound()) {
    Log("Ok!");
  } else {
    Log("Failed!");
    Log("\t\t%s", music_ ? music_->GetError().CStr() : "");
  }
  // -noSound: the device runs, but every sound operation finds it off.
  if (no_sound && music_) music_->ClearInitialised();

  frames_->ResetStats();
  Config().ftime = 1.0f;
  if (render_) render_->Frame().SetFrameTime(1.0f);
  if (window_) {
    GetInputWindow()->AcceptDrops();
    if (!hosted_window) GetInputWindow()->Raise();
  }
  LoadDefaultFont();
  quit_ = false;
  GameConfig& c = Config();
  JobWorker::Start(false);
  c.video_left = c.video_top = 0;
  c.video_right = c.width;
  c.video_bottom = c.height;

  if (!(pause_flags & PAUSE_LOCKED)) {
    if (pause_flags & PAUSE_CLOCK) paused_total += static_cast<int64_t>(GetEngineTicks()) - pause_start;
    pause_flags &= 0x70000000u;
    ResumeSound();
  }
  active_ = true;
  events_.Init(kSystemEventCount);
  SetScriptIdleFrame(&Game::RunIdleFrame);
  SetScriptErrorReporter(ReportFromNative);
  SetScriptContainerTrace(TraceScriptContainer);
  frames_->Start(GetHiResSeconds(), GetEngineTicks());
  return true;
}

bool Game::Shutdown() {
  placement_->UnclipCursor();
  SetScriptIdleFrame(nullptr);
  SetScriptErrorReporter(nullptr);
  JobWorker::Stop();
  services_.DestroyTopLevelAtShutdown();
  // Containers scripts never deleted hold values of this script engine.
  FreeScriptContainers();
  FreeTextObjects();
  FreeJSONObjects();
  CloseScriptZIPs();
  CloseScriptFiles();
  CloseSQLiteObjects();
  CloseXMLDocuments();
  FreeMultiArrays();
  SetScriptContainerTrace(nullptr);
  services_.DropCurrent();
  pause_flags = 0x0FFFFFFF;
  active_ = false;
  plugins_->UnloadAll();
  signals_->Clear();
  if (GetLineSink() == &seams_->lines) SetLineSink(nullptr);
  if (MeshLoader_GetEventSink() == &seams_->meshes) MeshLoader_SetEventSink(nullptr);
  render_.reset();
  ShutdownSound();
  ShutdownInput();
  window_.reset();

  double t0 = GetHiResSeconds();
  RegistryDisable();
  Log("Registry Exit...");
  events_.Release();
  render_events_.Release();
  if (EventManager::GetServiceCaller() == &seams_->services) EventManager::SetServiceCaller(nullptr);
  Log("EventManager Exit...");
  timers_->DeleteAll();
  Log("Timer_DeleteAll Exit...");
  Log("VERBOSE GAME EXIT TIME:%f", GetHiResSeconds() - t0);
  return true;
}

uint32_t Game::GetEngineTicks() const {
  return static_cast<uint32_t>(plat::MonotonicMillis() - time_base_);
}

int64_t Game::GetGameMillis() const { return static_cast<int64_t>(GetEngineTicks()) - paused_total; }

double Game::GetHiResSeconds() {
  return static_cast<double>(plat::MonotonicNanos()) / static_cast<double>(plat::kCounterFrequency);
}

// ---------------------------------------------------------------------------
// The loop

bool Game::PumpMessage() {
  // SIGINT or SIGTERM: the close request, once, as the window's close button.
  if (plat::QuitRequested() && !quit_signal_taken_) {
    quit_signal_taken_ = true;
    Log("Game :: asked to quit by a signal");
    WindowProc(WM_CLOSE, 0, 0);
    return false;
  }
  if (host_frames || !window_) return true;
  plat::WindowMessage m;
  if (!window_->HasMessage()) return true;
  if (!window_->NextMessage(m)) return false;
  // A posted quit is taken and dropped: only the quit flag ends the loop.
  if (m.message == WM_QUIT) return false;
  if (m.message == WM_DROPFILES) DropFiles(m.files, static_cast<float>(m.x), static_cast<float>(m.y));
  else WindowProc(m.message, m.first, m.second);
  return false;
}

void Game::Quit() {
  if (hosted_window || !window_) return;
  window_->PostQuit(0);
}

void Game::RunMainLoop() {
  // The per-second counts start with the loop: the game's own start-up
  // (compiling its scripts) is no second of drawing.
  frames_->StartLoop(GetEngineTicks());
  while (!quit_) {
    if (host_frames || PumpMessage()) Frame(FRAME_ALL);
  }
}

void Game::Frame(uint32_t parts) {
  try {
    GameConfig& c = Config();
    double elapsed = frames_->BeginPass(GetHiResSeconds());
    uint32_t rate = c.move_frames ? static_cast<uint32_t>(c.move_frames) : static_cast<uint32_t>(c.play_frames);
    c.ftime = static_cast<float>(rate * elapsed);
    if (c.ftime > c.ftime_max) c.ftime = c.ftime_max;

    if (frames_->UpdateDue()) {
      if (frames_->UpdatePeriod() != 0.0) c.ftime = 1.0f;
      bool skip = false;
      if (frames_->DrawnSinceUpdate()) {
        if (!(parts & FRAME_UPDATE)) {
          frames_->EndUpdate();
          skip = true;
        } else {
          PollInput(true);
          frames_->InputPolled();
          if (parts & FRAME_RELEASE) ReleasePendingObjects();
        }
      }
      if (!skip) {
        if (parts & FRAME_UPDATE) {
          if ((pause_flags & PAUSE_CLOCK) || (render_ && render_->IsDeviceLost())) {
            EndFrame();
            script_->FlushGarbage();
          } else {
            Move();
            frames_->CountUpdate();
          }
        }
        frames_->EndUpdate();
      }
    }
    if (quit_) return;

    GameConfig& d = Config();
    if ((parts & FRAME_DRAW) &&
        (d.vsync || frames_->DrawDue() || (render_ && render_->IsDeviceLost()))) {
      frames_->BeginDraw();
      d.ftime = static_cast<float>(static_cast<uint32_t>(d.play_frames) * frames_->DrawGathered());
      if (d.ftime > d.ftime_max) d.ftime = d.ftime_max;
      if (d.ftime < 0.0f) d.ftime = 0.0f;
      if (active_) {
        if (pending_width && pending_height) {
          placement_->ResizeClient(pending_width, pending_height);
          if (render_) render_->ResizeBackBuffer(pending_width, pending_height);
          pending_width = pending_height = 0;
        }
        if (render_ && render_->ClearViewport()) {
          render_->Frame().SetFrameTime(d.ftime);
          if (render_->BeginScene()) {
            Draw();
            render_->EndScene(true, true, true);
          }
        } else if (!render_) {
          Draw();
        }
        EndFrame();
      }
      frames_->EndDraw();
    }

    // F5 saves a screenshot when pressed; held down it saves no more.
    if (Config().screenshots && input_) {
      if (!input_->keys[0x3F]) screenshot_latch = false;
      else if (!screenshot_latch) {
        screenshot_latch = true;
        SaveScreenshot(QEN_String());
      }
    }

    frames_->EndPass(GetEngineTicks());
  } catch (const std::exception& e) {
    ReportException(e.what());
  } catch (...) {
    ReportException("unknown exception");
  }
}

void Game::EndFrame() {
  if (render_) {
    render_->ProcessReleaseQueue();
    if (render_->EndFrame() == 3) {
      OnDeviceReset();
      if (HasInput()) {
        PollInputDevices(false, pause_flags);
        ClearInputKeys();
      }
    }
  }
  // Headless there is no display to wait for: the vertical blank is a tick
  // at SP_HZ, stepped exactly under the test clock so runs repeat. (With a
  // window, the presenter waits.)
  if (headless && Config().vsync) {
    const uint64_t blank = BlankNanos(Config().refresh_rate);
    if (plat::TestClockActive()) {
      plat::AdvanceTestClock(blank);
    } else {
      uint64_t now = plat::MonotonicNanos();
      uint64_t next = (now / blank + 1) * blank;
      plat::SleepMicros(static_cast<uint32_t>((next - now) / 1000));
    }
  }
}

void Game::PollInput(bool fire_events) {
  if (!HasInput()) return;
  PollInputDevices(fire_events, pause_flags);
}

void Game::Move() {
  if (in_move) return;
  in_move = true;
  QEN_ScriptContext::UpdatePass pass;
  const float ftime = Config().ftime;
  services_.MoveAll(ftime);
  if (signals_->Posted()) signals_->Dispatch();
  usb_->Pump();
  timers_->Update();
  UpdateMusic();
  in_move = false;
}

void Game::Draw() {
  in_draw = true;
  services_.DrawAll();
  in_draw = false;
}

void Game::ReleasePendingObjects() { services_.SweepEnded(); }

void Game::Pause(int32_t f) {
  uint32_t flags = static_cast<uint32_t>(f);
  if (flags & PAUSE_KEYBOARD) ClearInputKeys();
  if ((flags & PAUSE_JOYSTICKS) && input_) input_->ClearJoystickStates();
  if ((flags & PAUSE_CLOCK) && !(pause_flags & PAUSE_CLOCK)) pause_start = GetEngineTicks();
  pause_flags |= flags;
  PauseSound();
}

void Game::Resume(int32_t f) {
  uint32_t flags = static_cast<uint32_t>(f);
  if (!(flags & PAUSE_LOCKED) && (pause_flags & PAUSE_LOCKED)) return;
  if ((pause_flags & PAUSE_CLOCK) && (flags & PAUSE_CLOCK))
    paused_total += static_cast<int64_t>(GetEngineTicks()) - pause_start;
  pause_flags &= ~flags;
  ResumeSound();
}

void Game::SetPlayFrames(int32_t n) {
  Config().play_frames = n;
  frames_->SetDrawRate(n);
}

void Game::SetMoveFrames(int32_t n) {
  Config().move_frames = n;
  frames_->SetUpdateRate(n);
}

void Game::ReportException(const char* what) {
  Log("EXCEPTION :: %s", what ? what : "");
  Exit();
}

void Game::Exit() {
  if (quit_) return;
  if (GameService* master = services_.CurrentMaster()) {
    master->CallFunctionByName(QEN_String("OnSystemExit"));
    return;
  }
  quit_ = true;
}
