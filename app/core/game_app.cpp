// The application class's pass: initialisation, the update and draw it adds
// over the game object, and the final step with its statistics.
#include "app/core/game_app.h"

#include "api/core/debug_host.h"
#include "api/services/hardware_io_host.h"
#include "app/media/game_audio_host.h"
#include "app/config/game_folders.h"
#include "app/config/system_params.h"
#include "app/services/game_machine_host.h"
#include "app/services/game_platform_services.h"
#include "app/services/game_service_host.h"
#include "app/services/game_usb.h"
#include "app/render/game_render_host.h"
#include "app/scene/game_scenes.h"
#include "app/scene/game_sprites.h"
#include "app/debug/script_container_trace.h"
#include "app/debug/script_debugger.h"
#include "app/input/game_input_host.h"
#include "app/input/input.h"
#include "app/loop/game_cursor.h"
#include "app/loop/game_frame_clock.h"
#include "app/loop/game_window_placement.h"
#include "app/loader/resource_loader.h"
#include "app/media/game_video.h"
#include "app/net/game_internet_host.h"
#include "app/net/game_net.h"
#include "app/sound/music.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/engine_time.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "platform/fs.h"
#include "platform/hardware_io.h"
#include "platform/quit_signal.h"
#include "platform/service_hooks.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "render/render.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"

GameApp::GameApp()
    : media_({[this] { return GetMusic(); }, [this] { return GetInput(); },
              [this]() -> const Render* { return GetRender(); }, [this]() -> GameConfig& { return Config(); },
              [this] { return Folders().GetGameDirectory(); }, [this] { return no_sound; },
              [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
                AddLeakTrace(context, label, object);
              },
              [this](void* object) { RemoveLeakTrace(object); },
              [this](const QEN_String& path) { return PlayVideo(path); },
              [this]() -> const QEN_Array& { return scene_hosts_->Scenes(); }}),
      sprites_(std::make_unique<GameSprites>(LinksOfSprites())),
      scene_hosts_(std::make_unique<GameScenes>(LinksOfScenes())),
      net_(std::make_unique<GameNet>(NetLinks{
          &objects_, [this] { return level_id; },
          [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
            AddLeakTrace(context, label, object);
          },
          [this](void* object) { RemoveLeakTrace(object); },
          [this] { return (pause_flags & ~PAUSE_LOCKED) != 0; }})),
      loader_(std::make_unique<ResourceLoader>(
          LoaderLinks{[this]() -> QEN_Script* { return GetScript(); }, [this] { return Folders().GetTextureDirectory(); },
                      [this] { return Folders().GetMeshDirectory(); }, [this] { return Folders().GetKinematicDirectory(); },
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
  service_host_ = MakeGameServiceHost(
      {&ServiceTree(), &Timers(),
       [this](const QEN_String& name, const QEN_String& file, QEN_ScriptList* parameters, GameService* parent,
              QEN_ScriptContext* context, bool run) -> GameService* {
         // The native tells a missing file by the error this leaves unset.
         if (QEN_Script* script = GetScript()) script->ClearError();
         return run ? RunService(name, file, parameters, parent, context)
                    : LoadService(name, file, parameters, parent, context);
       },
       [this](GameService* s, float time) { PauseService(s, time); }, [this](GameService* s) { ResumeService(s); },
       [this](GameService* s, bool cascade) { EndService(s, cascade); },
       [this] { return Config().service_autocall != 0; },
       [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
         AddLeakTrace(context, label, object);
       }});
  InstallGameRenderHost({&drawing_, &objects_, [this] { return GetRender(); }, [this] { return &RenderEvents(); }});
  InstallGameTextureFontHost({&objects_, [this] { return GetRender(); },
                              [this](int32_t number) {
                                QEN_String out;
                                Folders().GetDirectory(out, number);
                                return out;
                              },
                              [this] { return Folders().GetMessagePath(); }});
  InstallDebugHost();
  InstallGameAudioHost(media_, Timers());
  MachineHostLinks machine_links;
  machine_links.services = &ServiceTree();
  machine_links.timers = &Timers();
  machine_links.new_event_manager = [this](uint32_t count) { return objects_.NewEventManager(count, nullptr); };
  machine_links.delete_event_manager = [this](EventManager* manager) { objects_.DeleteEventManager(manager); };
  machine_links.music = [this] { return GetMusic(); };
  machine_links.input = [this] { return GetInput(); };
  machine_links.config = [this]() -> GameConfig& { return Config(); };
  machine_links.draw_period = [this] { return Frames().DrawPeriod(); };
  machine_links.set_draw_period = [this](double seconds) { Frames().SetDrawPeriod(seconds); };
  machine_links.active = [this] { return active_; };
  machine_links.render_size = [this](int32_t* width, int32_t* height) {
    *width = GetScreenWidth();
    *height = GetScreenHeight();
  };
  machine_links.load_font = [this](const QEN_String& folder, const QEN_String& name, float size) {
    Folders().SetDirectory(DIRECTORY_FONT, folder);
    return objects_.LoadFont(name, size, 0.0f, 0, nullptr);
  };
  machine_links.print_text = [this](QEN_Font* font, float x, float y, const QEN_String& text, uint32_t colour,
                                    uint32_t flags) { objects_.PrintText(font, x, y, text, colour, flags); };
  machine_links.release_font = [this](QEN_Font* font) { objects_.ReleaseFont(font); };
  machine_links.mac_address = [this] { return GetMacAddress(); };
  InstallGameMachineHost(std::move(machine_links));
  InstallGameInternetHost(objects_);
  InstallGamePlatformServices([this] { return GetUserName(); });
  web_host_.Install();
  InstallInputLinks();
}

// Pads, the scene pick under the cursor and force feedback are the
// application's; the game's own links go on without them once it ends.
void GameApp::InstallInputLinks() {
  InputHostLinks& input = InputLinks();
  input.new_pad = [this](const QEN_String& name, QEN_ScriptContext* context) { return objects_.NewPad(name, context); };
  input.delete_pad = [this](Pad* pad) { objects_.DeletePad(pad); };
  // The cursor's box in back-buffer pixels (the picture offset taken off,
  // not scaled): that is where the scene camera projects to. A cursor of no
  // size is a point, which picks the mesh itself.
  input.cursor_over_object = [this](QEN_SceneObj* object) {
    const int32_t x = Cursor().MouseWindowX(), y = Cursor().MouseWindowY();
    const GameConfig& c = Config();
    return scene_objects_.SceneObjIntersects2DRect(object, x, y, x + c.cursor_image_width, y + c.cursor_image_height,
                                                   QEN_String());
  };
  input.load_ff_effect = [this](const QEN_String& file, int32_t joystick) {
    return media_.LoadFFEffect(file, joystick);
  };
  input.new_ff_effect = [this](const QEN_String& name, int32_t count, int32_t joystick) {
    return media_.NewFFEffect(name, count, joystick);
  };
  input.delete_ff_effect = [this](QEN_InputEFFHandle* effect) { media_.DeleteFFEffect(effect); };
  input.start_ff_effect = [this](QEN_InputEFFHandle* effect) { media_.StartFFEffect(effect); };
  input.stop_ff_effect = [this](QEN_InputEFFHandle* effect) { media_.StopFFEffect(effect); };
  input.set_ff_effect_property = [this](QEN_InputEFFHandle* effect, int32_t node, int32_t property, float value) {
    media_.SetFFEffectNodeProperty(effect, node, property, value);
  };
  input.get_ff_effect_property = [this](QEN_InputEFFHandle* effect, int32_t node, int32_t property) {
    return media_.GetFFEffectNodeProperty(effect, node, property);
  };
}

void GameApp::UninstallInputLinks() {
  InputHostLinks& input = InputLinks();
  input.new_pad = nullptr;
  input.delete_pad = nullptr;
  input.cursor_over_object = nullptr;
  input.load_ff_effect = nullptr;
  input.new_ff_effect = nullptr;
  input.delete_ff_effect = nullptr;
  input.start_ff_effect = nullptr;
  input.stop_ff_effect = nullptr;
  input.set_ff_effect_property = nullptr;
  input.get_ff_effect_property = nullptr;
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
  web_host_.Uninstall();
  UninstallInputLinks();
  if (GetGameHardwareIO() == hardware_io_.get()) SetGameHardwareIO(nullptr);
  if (LogGetCallback() == ConsoleLogHook) LogSetCallback(nullptr);
  watches_.Clear();
  if (ScriptContainerTraceTarget() == &leak_trace_) SetScriptContainerTraceTarget(nullptr);
  if (ConsoleLogTarget() == &console_lines_) SetConsoleLogTarget(nullptr);
}

bool GameApp::Init() {
  hotkeys_.StartPlayTime();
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
    external_service_ = new ExternalService(
        &ServiceTree(),
        [this] {
          if (host_move) host_move();
        },
        [this] {
          if (host_draw) host_draw();
        });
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

DrawingLinks GameApp::LinksOfDrawing() {
  DrawingLinks links;
  links.render = [this] { return GetRender(); };
  links.config = [this]() -> GameConfig& { return Config(); };
  links.set_resolution = [this](int32_t width, int32_t height) { SetResolution(width, height); };
  links.recentre_window = [this] { Placement().SetWindowed(true, true); };
  return links;
}

SpriteLinks GameApp::LinksOfSprites() {
  SpriteLinks links;
  links.services = &ServiceTree();
  links.objects = &objects_;
  links.frame_time = [this] { return Config().ftime; };
  links.console_error = [this](const char* text) { ConsoleError(text); };
  links.trace = [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
    AddLeakTrace(context, label, object);
  };
  links.untrace = [this](void* object) { RemoveLeakTrace(object); };
  links.start_service = [this](GameService* service) { StartService(service); };
  links.set_service_priority = [this](GameService* service, int32_t priority) {
    SetServicePriority(service, priority);
  };
  links.pause_service = [this](GameService* service, float time) { PauseService(service, time); };
  links.resume_service = [this](GameService* service) { ResumeService(service); };
  return links;
}

SpriteGame& GameApp::Sprites() { return sprites_->game; }

NetSocket* GameApp::NewNetSocket(GameService* service, int32_t type, QEN_ScriptContext* creator) {
  return net_->NewNetSocket(service, type, creator);
}

bool GameApp::DeleteNetSocket(NetSocket* socket) { return net_->DeleteNetSocket(socket); }

void GameApp::PumpNetEvents() { net_->PumpNetEvents(); }

namespace {

// One waiting window message, handled as the main loop does; true when it
// closes the player (the window's close, or a quit signal taken as one).
bool HandleMessage(GameApp& app, bool* handled) {
  *handled = false;
  if (plat::QuitRequested()) {
    *handled = true;
    app.PumpMessage();
    return true;
  }
  plat::Window* window = app.GetWindow();
  if (app.host_frames || !window || !window->HasMessage()) return false;
  *handled = true;
  plat::WindowMessage m;
  if (!window->NextMessage(m) || m.message == WM_QUIT) return false;
  if (m.message == WM_DROPFILES)
    app.DropFiles(m.files, static_cast<float>(m.x), static_cast<float>(m.y));
  else
    app.WindowProc(m.message, m.first, m.second);
  return m.message == WM_CLOSE;
}

}  // namespace

// The player runs its own loop over the game's frame steps.
bool GameApp::PlayVideo(const QEN_String& path) {
  VideoLinks links;
  links.render = [this] { return GetRender(); };
  links.config = [this]() -> GameConfig& { return Config(); };
  links.music = [this] { return media_.IsSoundEnabled() ? GetMusic() : nullptr; };
  links.input = [this] { return GetInput(); };
  links.quitting = [this] { return quit_; };
  links.handle_message = [this](bool* handled) { return HandleMessage(*this, handled); };
  links.poll_input = [this] { PollInput(true); };
  links.end_frame = [this] { EndFrame(); };
  links.device_reset = [this] {
    OnDeviceReset();
    if (HasInput()) {
      PollInputDevices(false, pause_flags);
      ClearInputKeys();
    }
  };
  return ::PlayVideo(links, path);
}

SceneLinks GameApp::LinksOfScenes() {
  SceneLinks links;
  links.objects = &objects_;
  links.media = &media_;
  links.drawing = &drawing_;
  links.scene_objects = &scene_objects_;
  links.host = LinksOfSceneHost();
  links.render = [this] { return GetRender(); };
  links.music = [this] { return GetMusic(); };
  links.script = [this]() -> QEN_Script* { return GetScript(); };
  links.config = [this]() -> GameConfig& { return Config(); };
  links.input = [this] { return GetInput(); };
  links.game_directory = [this] { return Folders().GetGameDirectory(); };
  links.camera_path = [this] { return Folders().GetCameraPath(); };
  links.console_error = [this](const char* text) { ConsoleError(text); };
  links.trace = [this](QEN_ScriptContext* context, const QEN_String& label, void* object) {
    AddLeakTrace(context, label, object);
  };
  links.untrace = [this](void* object) { RemoveLeakTrace(object); };
  links.show_notice = [this](const QEN_String& text) { hotkeys_.ShowNotice(text); };
  links.load_service = [this](const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments) {
    return LoadService(name, class_name, arguments, nullptr, nullptr);
  };
  links.detach_service = [this](GameService* service) { DetachService(service); };
  links.destroy_service = [this](GameService* service) { DestroyService(service); };
  links.find_class = [this](const QEN_String& name, QEN_ScriptContext* context, const char* caller) {
    return FindScriptClass(name, context, false, caller);
  };
  links.new_context = [this]() -> QEN_ScriptContext* {
    auto* context = new MainScriptContext();
    context->SetScript(GetScript());
    return context;
  };
  links.ray_from_screen = [this](float x, float y, Vec3* origin, Vec3* direction) {
    GetRayFromScreen(x, y, origin, direction);
  };
  return links;
}


SceneHostLinks GameApp::LinksOfSceneHost() {
  SceneHostLinks links = Game::LinksOfSceneHost();
  links.check_actor_collisions = [this](QEN_SceneObj* actor, QEN_SceneObj** last_collision) {
    return scene_objects_.CheckActorCollisions(actor, last_collision);
  };
  return links;
}

QEN_ScriptContext* GameApp::MainContext() const { return main_service_ ? main_service_->context : nullptr; }

void GameApp::Move() {
  if (debugger_) debugger_->RunQueued();
  if (debug_mode) hotkeys_.Poll();
  UpdateSentenceListeners();
  Game::Move();
  PumpNetEvents();
  PumpLogEvents();
  web_host_.Pump();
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

void GameApp::ReleaseServiceScript(QEN_ScriptObject* script_class) {
  ReleaseResource(script_class);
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
  if (main_service_) main_service_->DropFunction(ScriptServiceFunctions::kFinal);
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
  watches_.Clear();
  FreeObjectLists();

  // Statistics.
  hotkeys_.UpdatePlayTime();
  if (const int64_t play_time_ms = hotkeys_.PlayTimeMs(); play_time_ms != 0) {
    int32_t hours, minutes, seconds;
    GameHotkeys::SplitPlayTime(play_time_ms, &hours, &minutes, &seconds, nullptr);
    Log("========================");
    Log("PLAY_TIME: %02d:%02d:%02d", hours, minutes, seconds);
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
