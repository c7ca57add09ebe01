// The application class's pass: initialisation, the update and draw it adds
// over the game object, and the final step with its statistics.
#include "app/core/game_app.h"

#include "api/core/debug_host.h"
#include "api/services/web_view_display.h"
#include "api/services/hardware_io_host.h"
#include "app/media/game_audio_host.h"
#include "app/services/game_machine_host.h"
#include "app/services/game_platform_services.h"
#include "app/services/game_usb.h"
#include "app/render/game_render_host.h"
#include "app/scene/game_scenes.h"
#include "app/scene/game_sprites.h"
#include "app/debug/script_container_trace.h"
#include "app/debug/script_debugger.h"
#include "app/input/input.h"
#include "app/loop/game_cursor.h"
#include "app/loop/game_frame_clock.h"
#include "app/loader/resource_loader.h"
#include "app/net/game_internet_host.h"
#include "app/net/game_net.h"
#include "app/sound/music.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/engine_time.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "platform/fs.h"
#include "platform/hardware_io.h"
#include "platform/service_hooks.h"
#include "render/render.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"

GameApp::GameApp()
    : media_({[this] { return GetMusic(); }, [this] { return GetInput(); },
              [this]() -> const Render* { return GetRender(); }, [this]() -> GameConfig& { return Config(); },
              [this] { return GetGameDirectory(); }, [this] { return no_sound; },
              [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
                AddLeakTrace(context, label, object);
              },
              [this](void* object) { RemoveLeakTrace(object); },
              [this](const QEN_String& path) { return PlayVideo(path); }, &scenes_}),
      sprites_(std::make_unique<GameSprites>(this)),
      scene_hosts_(std::make_unique<GameScenes>(this)),
      net_(std::make_unique<GameNet>(*this)),
      loader_(std::make_unique<ResourceLoader>(
          LoaderLinks{[this]() -> QEN_Script* { return GetScript(); }, [this] { return GetTextureDirectory(); },
                      [this] { return GetMeshDirectory(); }, [this] { return GetKinematicDirectory(); },
                      [this](const QEN_String& name, QEN_Array* arguments, QEN_ScriptContext* context) {
                        return RunScriptFunction(name, arguments, context);
                      },
                      [](bool off) { Game::SetThreadReportsOff(off); }})),
      hardware_io_(std::make_unique<plat::PlatformHardwareIO>([](const char* line) { Log("%s", line); })) {
  SetScriptContainerTraceTarget(&leak_trace_);
  SetConsoleLogTarget(&console_lines_);
  SetGameHardwareIO(hardware_io_.get());
  SetGameLoader(loader_.get());
  SetNativeHost(this);
  SetScriptObjectHost(&script_objects_);
  InstallGameRenderHost();
  InstallGameTextureFontHost({&objects_, [this] { return GetRender(); },
                              [this](int32_t number) {
                                QEN_String out;
                                GetDirectory(out, number);
                                return out;
                              },
                              [this] { return GetMessagePath(); }});
  InstallDebugHost();
  InstallGameAudioHost(media_, Timers());
  InstallGameMachineHost(this);
  InstallGameInternetHost(objects_);
  InstallGamePlatformServices();
  InstallWebHost();
}

GameApp::~GameApp() {
  // The worker calls natives on this game: it ends first.
  loader_->Stop();
  // Its document and fonts belong to the renderer that is still alive here.
  CloseConsole();
  FreeObjectLists();
  if (GetNativeHost() == this) SetNativeHost(nullptr);
  if (GetGameLoader() == loader_.get()) SetGameLoader(nullptr);
  if (GetScriptObjectHost() == &script_objects_) SetScriptObjectHost(nullptr);
  UninstallGameRenderHost();
  UninstallGameTextureFontHost();
  UninstallDebugHost();
  UninstallGameAudioHost();
  UninstallGameMachineHost();
  UninstallGameInternetHost();
  UninstallGamePlatformServices();
  UninstallWebHost();
  if (GetGameHardwareIO() == hardware_io_.get()) SetGameHardwareIO(nullptr);
  if (LogGetCallback() == ConsoleLogHook) LogSetCallback(nullptr);
  for (WatchRecord* w : watches_) delete w;
  if (ScriptContainerTraceTarget() == &leak_trace_) SetScriptContainerTraceTarget(nullptr);
  if (ConsoleLogTarget() == &console_lines_) SetConsoleLogTarget(nullptr);
}

bool GameApp::Init() {
  last_play_stamp = GetGameMillis();
  play_time_ms = 0;
  quit_ = false;
  console_lines_.SetGameThread(std::this_thread::get_id());
  final_ran_ = false;
  // The remote debugger holds the start until its client says "init".
  if (debug_remote_port != 0) Debugger().Init();
  if (!LogGetCallback()) LogSetCallback(ConsoleLogHook);
  reset_ = false;
  script_->SetCompileWarningHook([](QEN_Script*, const char* text) {
    if (auto* game = dynamic_cast<GameApp*>(Game::Current())) game->ScriptWarning(text);
  });
  if (Render* r = GetRender()) r->Options().mipmapping = true;
  if (Music* m = GetMusic()) {
    m->SetMusicVolume(255);
    m->SetFXVolume(255);
  }
  if (profiler) ProfileStart();
  if (host_move || host_draw) {
    external_service_ = new ExternalService(this);
    external_service = external_service_;
    StartService(external_service_);
  }
  CreateMainService();
  Platform_Init();  // its answer is not used
  Usb().InitManager();
  // Set before anything can fail, so Final always frees what Init made.
  initialised_ = true;
  return true;
}

QEN_ScriptContext* GameApp::MainContext() const { return main_service_ ? main_service_->context : nullptr; }

void GameApp::Move() {
  if (debugger_) debugger_->RunQueued();
  if (debug_mode) DebugHotkeys();
  UpdateSentenceListeners();
  Game::Move();
  PumpNetEvents();
  PumpLogEvents();
  PumpWebViews();
  ConsoleInput();
}

void GameApp::OnDeviceReset() {
  Render* r = GetRender();
  GameConfig& c = Config();
  if (c.cursor_object) Cursor().PlaceRendererCursor();
  if (r) SetResolution(r->Screen().width, r->Screen().height);
  BroadcastCall(QEN_String("_system_reset"));
  RenderEvents().Fire(RENDER_EVENT_RESET, QEN_String(), false, 0);
}

void GameApp::ReleaseServiceScript(ScriptGameService* service) {
  ReleaseResource(static_cast<QEN_ScriptObject*>(service->script_resource));
}

void GameApp::Final() {
  if (!initialised_) return;
  StopResourceLoader();
  Platform_Final();
  Usb().FinalManager();
  {
    std::lock_guard<std::mutex> lock(error_switch_lock);
    log_events = false;
  }
  if (LogGetCallback() == ConsoleLogHook) LogSetCallback(nullptr);

  quit_ = false;
  if (main_service_) main_service_->CallFunctionByName(QEN_String("Final"));
  if (main_service_) main_service_->fn_final = nullptr;
  main_service_ = nullptr;
  Config().main_service = nullptr;
  Config().background_function = nullptr;

  FlushGarbage();
  ProfileEnd();
  ReportLeaks();
  // After the report, which lists the views a script left open.
  media_.WebViews().FreeAll();
  quit_ = true;

  CloseConsole();
  if (debug_mode && debugger_) debugger_->Final();
  console_context = nullptr;
  FreeConsoleLines();
  // Watches read contexts that end with their services here.
  for (WatchRecord* w : watches_) delete w;
  watches_.clear();
  traced_contexts_.clear();
  FreeObjectLists();

  // Statistics.
  int64_t now = GetGameMillis();
  play_time_ms += now - last_play_stamp;
  last_play_stamp = now;
  if (play_time_ms != 0) {
    int64_t seconds = play_time_ms / 1000;
    Log("========================");
    Log("PLAY_TIME: %02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds % 3600 / 60),
        static_cast<int>(seconds % 60));
    Log("MAX PRIMITIVES: %d", static_cast<int>(max_primitives));
    Log("MAX SCRIPT VALUES RESERVED: %d", script_->GetPeakValues());
    Log("AVG FPS: %2.2f", GetAverageFps());
    if (Render* r = GetRender()) {
      const char* names[3] = {"MAX 2D", "MAX 3D", "MAX 3D ALPHA"};
      const int buffers[3] = {RENDER_BUFFER_2D, RENDER_BUFFER_OPAQUE, RENDER_BUFFER_OPAQUE + 1};
      for (int i = 0; i < 3; ++i) {
        uint32_t peak = r->OpBuffer(buffers[i]).peakUsed;
        Log("%s: %d (%d Kb)", names[i], static_cast<int>(peak), static_cast<int>(peak >> 10));
      }
    }
  }
  final_ran_ = true;
}

bool GameApp::Shutdown() {
  // What a pass without a final step left still needs the renderer.
  FreeObjectLists();
  bool result = Game::Shutdown();
  if (!final_ran_) return result;
  final_ran_ = false;
  ResourceSystem::DeleteCategory(RESOURCE_SCRIPT);
  ResourceSystem::Shutdown();
  if (LogGetCallback() == ConsoleLogHook) LogSetCallback(nullptr);
  if (reset_) {
    // The next pass reads every folder from its configuration script again.
    for (QEN_String& folder : Config().folders) folder.Clear();
  } else {
    plat::ChangeDir(start_folder.CStr());
    initialised_ = false;
  }
  Log("MALLOCS:%d FREES:%d", MemGetMallocCount(), MemGetFreeCount());
  return result;
}

double GameApp::GetAverageFps() const {
  const FrameStats& stats = Frames().Stats();
  if (stats.seconds == 0) return 0.0;
  return static_cast<double>(static_cast<float>(stats.draw_sum) / static_cast<float>(stats.seconds));
}

void GameApp::DrawBox(float x, float y, float width, float height, uint32_t colour, int32_t kind) {
  if (Render* r = GetRender())
    r->Draw().Box(x, y, width, height, colour, r->Options().depth2D, r->Options().rhw2D, kind);
}

int32_t GameApp::GetFramesPerSecond(int32_t which) {
  const FrameStats& stats = Frames().Stats();
  const int32_t rates[] = {stats.draws_per_second, stats.updates_per_second, stats.passes_per_second};
  return which >= 0 && which < 3 ? rates[which] : 0;
}

// While the clock is paused the time stays where the pause began.
uint32_t GameApp::GetGameTime() {
  int64_t now = (pause_flags & PAUSE_CLOCK) ? pause_start : static_cast<int64_t>(GetEngineTicks());
  return static_cast<uint32_t>(now - paused_total);
}

// With a negative SP_SCREENADJUST the back buffer around the fitted area gets
// the main script's background, or the clear colour.
void GameApp::DrawBackgroundCanvas() {
  Render* r = GetRender();
  if (!r || Config().screen_adjust >= 0) return;
  const int covered_w = static_cast<int>(static_cast<float>(r->Screen().virtualWidth) * r->Screen().scale2DX);
  const int covered_h = static_cast<int>(static_cast<float>(r->Screen().virtualHeight) * r->Screen().scale2DY);
  if (covered_w == r->Screen().width && covered_h == r->Screen().height) return;
  const int offset_x = r->Screen().offset2DX, offset_y = r->Screen().offset2DY;
  const float scale_x = r->Screen().screenScaleX, scale_y = r->Screen().screenScaleY;
  const float user_x = r->Screen().userScaleX, user_y = r->Screen().userScaleY;
  r->Set2DScale(1.0f, 1.0f);
  r->Set2DScaleX(1.0f);
  r->Set2DScaleY(1.0f);
  r->Set2DOffset(0, 0);
  const float w = static_cast<float>(r->Screen().width), h = static_cast<float>(r->Screen().height);
  r->Draw().SetViewport(0.0f, 0.0f, w, h);
  r->Draw().SetClipping(0.0f, 0.0f, w, h);
  QEN_ScriptContext* main = MainContext();
  auto* canvas = static_cast<QEN_ScriptObjectFunction*>(Config().background_function);
  if (main && canvas)
    main->CallFunction(canvas, nullptr, nullptr, nullptr);
  else
    DrawBox(0.0f, 0.0f, w, h, r->Options().clearColor, 0);
  r->FlushOperations(true, true, true, false);
  r->Set2DScale(user_x, user_y);
  r->Set2DScaleX(scale_x);
  r->Set2DScaleY(scale_y);
  r->Set2DOffset(offset_x, offset_y);
  const float lw = static_cast<float>(r->Screen().virtualWidth), lh = static_cast<float>(r->Screen().virtualHeight);
  r->Draw().SetViewport(0.0f, 0.0f, lw, lh);
  r->Draw().SetClipping(0.0f, 0.0f, lw, lh);
}

// ---------------------------------------------------------------------------
// The application class's loader back ends

void GameApp::StartResourceLoader() { loader_->Start(); }
void GameApp::StopResourceLoader() { loader_->Stop(); }
void GameApp::ScriptContextEnding(QEN_ScriptContext* context) {
  EventManager::RemoveContextFromAll(context);
  loader_->ForgetContext(context);
}
ResourcePack* GameApp::CreateResourcePack(QEN_ScriptContext* context, QEN_Actor* held) {
  return loader_->CreatePack(context, held);
}
bool GameApp::StartResourcePack(ResourcePack* pack) { return loader_->StartPack(pack); }
void GameApp::DestroyResourcePack(ResourcePack* pack) { loader_->DestroyPack(pack); }
int32_t GameApp::CheckResourcePack(ResourcePack* pack) { return loader_->CheckPack(pack); }
int32_t GameApp::AddToResourcePack(ResourcePack* pack, const QEN_String& name, const QEN_ScriptList* arguments) {
  return loader_->AddToPack(pack, name, arguments);
}
