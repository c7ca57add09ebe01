// The game object's construction, its host key hooks and the least behaviour
// of the operations later parts of the shell provide.
#include "app/core/game.h"
#include "app/config/game_folders.h"
#include "app/config/game_params.h"
#include "app/loop/game_cursor.h"
#include "app/loop/game_frame_clock.h"
#include "app/loop/game_message_box.h"
#include "app/loop/game_signals.h"
#include "app/loop/game_window_placement.h"
#include "app/services/game_plugins.h"
#include "app/services/game_timers.h"
#include "app/services/game_usb.h"
#include "app/services/game_system_services.h"
#include "app/input/game_input_host.h"
#include "app/services/game_system_host.h"
#include "app/scene/game_scene_host.h"
#include "app/input/input.h"
#include "app/media/game_screenshot.h"
#include "app/sound/music.h"

#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "platform/window.h"
#include "render/render.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_object.h"

namespace {

// Keys that also reach the character hook as control characters.
struct KeyChar {
  int32_t key;
  int32_t character;
};
constexpr KeyChar kKeyChars[] = {
    {20, 18}, {27, 27}, {33, 11}, {34, 12}, {35, 6},  {36, 5},
    {37, 14}, {38, 16}, {39, 15}, {40, 17}, {45, 10}, {46, 7},
};

Game* g_current_game = nullptr;

}  // namespace

Game* Game::Current() { return g_current_game; }

Game::Game() : script_(std::make_unique<MainScript>(this)) {
  MakeSeams();
  signals_ = std::make_unique<GameSignals>(events_, SYSTEM_EVENT_SIGNAL);
  plugins_ = std::make_unique<GamePlugins>(*script_);
  usb_ = std::make_unique<GameUsbEvents>(events_);
  message_boxes_ = std::make_unique<GameMessageBoxes>(
      events_,
      MessageBoxLinks{[this]() -> GameConfig& { return Config(); },
                      [this](int32_t id, const QEN_String& text) { FireSystemEvent(id, text); },
                      [this](int32_t flags) { Pause(flags); }, [this](int32_t flags) { Resume(flags); },
                      [this] { ApplyCursor(); }, [this] { return render_.get(); },
                      [this](int32_t* width, int32_t* height) {
                        *width = GetScreenWidth();
                        *height = GetScreenHeight();
                      },
                      [this](float* ox, float* oy, float* sx, float* sy) { cursor_->PictureMapping(ox, oy, sx, sy); },
                      [this] { return (pause_flags & PAUSE_LOCKED) != 0; }, &mouse_over_frame});
  cursor_ = std::make_unique<GameCursor>(
      render_, input_, CursorLinks{[this]() -> GameConfig& { return Config(); }, [this] { ApplyCursor(); }});
  frames_ = std::make_unique<GameFrameClock>();
  placement_ = std::make_unique<GameWindowPlacement>(WindowPlacementLinks{
      [this]() -> GameConfig& { return Config(); }, [this] { return render_ != nullptr; },
      [this] { return GetInputWindow(); },
      [this](int32_t* width, int32_t* height) {
        *width = GetScreenWidth();
        *height = GetScreenHeight();
      }});
  system_services_ = std::make_unique<GameSystemServices>(SystemServiceLinks{
      [this]() -> GameConfig& { return Config(); }, [this] { ApplyCursor(); },
      [this] { return window_ && window_->Headless(); },
      [this](int32_t id, QEN_ScriptList* arguments) { FireSystemEventList(id, arguments); },
      [this](const char* file) { return AddFontResource(file); },
      [this](const char* file) { return RemoveFontResource(file); },
      [this](int32_t index, int32_t* bpp, int32_t* width, int32_t* height, int32_t* hz) {
        return EnumDisplayMode(index, bpp, width, height, hz);
      }});
  params_ = std::make_unique<GameParams>(LinksOfParams());
  folders_ = std::make_unique<GameFolders>(
      FolderLinks{[this]() -> GameConfig& { return Config(); },
                  [this](const QEN_String& folder) { script_->SetDefaultScriptFolder(folder); },
                  [this] { return GetHomeFolder(); }, [this] { ApplyFolders(); }});
  timers_ = std::make_unique<GameTimers>(TimerLinks{
      [this](QEN_ScriptContext* c) { return services_.OfContext(c); }, [this](GameTimer* t) { TimerFreed(t); },
      [this] { return level_id; }, [this] { return GetGameMillis(); }, [] { return GetHiResSeconds(); }});
  SetScriptHostTables(&config_.script_tables);
  input_links_ = std::make_unique<InputHostLinks>();
  InputHostLinks& input = *input_links_;
  input.input = [this] { return GetInput(); };
  input.render = [this] { return GetRender(); };
  input.add_char = [this](int32_t character) { OnChar(character, 0); };
  input.cursor_x = [this] { return cursor_->X(); };
  input.cursor_y = [this] { return cursor_->Y(); };
  input.set_cursor_xy = [this](int32_t x, int32_t y) { cursor_->SetXY(x, y); };
  input.set_cursor_size = [this](int32_t width, int32_t height) { cursor_->SetSize(width, height); };
  input.set_cursor_offset = [this](int32_t x, int32_t y) { cursor_->SetOffset(x, y); };
  input.set_cursor_hot_spot = [this](int32_t x, int32_t y) { cursor_->SetHotSpot(x, y); };
  input.set_cursor_texture = [this](QEN_Texture* texture) { cursor_->SetTexture(texture); };
  input.cursor_over_rect = [this](int32_t x, int32_t y, int32_t width, int32_t height) {
    return cursor_->IsMouseInRect(x, y, width, height);
  };
  input.cursor_over_text = [this](QEN_Font* font, float x, float y, const QEN_String& text, uint32_t flags) {
    return cursor_->IsOverText(font, x, y, text, flags);
  };
  g_current_game = this;
  InstallGameSystemHost();
  InstallGameInputHost(
      []() -> InputHostLinks* { return g_current_game ? g_current_game->input_links_.get() : nullptr; });
}

ParamLinks Game::LinksOfParams() {
  ParamLinks links;
  links.config = [this]() -> GameConfig& { return Config(); };
  links.has_master = [this] { return HasMasterService(); };
  links.script = [this]() -> QEN_Script& { return *script_; };
  links.console_error = [this](const char* text) { ConsoleError(text); };
  links.fields = {&debug_mode, &script_debug,       &debug_level, &debug_hotkeys,   &pool_3d, &pool_3d_alpha,
                  &pool_2d,    &pool_script_values, &editor_path, editor_params,     &single_instance, &cpu_mhz};
  links.set_draw_rate = [this](int32_t rate) { frames_->SetDrawRate(rate); };
  links.set_update_rate = [this](int32_t rate) { frames_->SetUpdateRate(rate); };
  links.set_title = [this](const QEN_String& title) { SetTitle(title); };
  links.set_resolution = [this](int32_t width, int32_t height) { SetResolution(width, height); };
  links.has_renderer = [this] { return HasRenderer(); };
  links.render_offset = [this](int32_t x, int32_t y) { ApplyRenderOffset(x, y); };
  links.render_scale = [this](float x, float y) { ApplyRenderScale(x, y); };
  links.apply_cursor = [this] { ApplyCursor(); };
  links.clip_cursor = [this](bool clip) { ApplyCursorClip(clip); };
  links.set_window_x = [this](int32_t x) { SetWindowX(x); };
  links.set_window_y = [this](int32_t y) { SetWindowY(y); };
  links.set_joystick_count = [this](int32_t count) { SetJoystickCount(count); };
  links.hires_timer = [this] { return hires_timer_; };
  links.set_hires_timer = [this](bool on) { SetHiResTimer(on); };
  links.screen_width = [this] { return GetScreenWidth(); };
  links.screen_height = [this] { return GetScreenHeight(); };
  links.screen_bpp = [this] { return GetScreenBpp(); };
  links.main_window = [this] { return GetMainWindow(); };
  links.os_version = [this] { return GetOSVersion(); };
  links.os_version_number = [this] { return GetOSVersionNumber(); };
  links.product_id = [this] { return GetProductId(); };
  links.mac_address = [this] { return GetMacAddress(); };
  links.user_name = [this] { return GetUserName(); };
  links.computer_name = [this] { return GetComputerName(); };
  return links;
}

SceneHostLinks Game::LinksOfSceneHost() {
  SceneHostLinks links;
  links.frame_time = [this] { return Config().ftime; };
  links.script_directory = [this] { return folders_->GetScriptDirectory(); };
  links.mesh_path = [this] { return folders_->GetMeshPath(); };
  links.kinematic_path = [this] { return folders_->GetKinematicPath(); };
  links.texture_path = [this] { return folders_->GetTexturePath(); };
  links.sound_path = [this] { return folders_->GetSoundPath(); };
  return links;
}

ServiceLinks Game::LinksOfServices() {
  ServiceLinks links;
  links.pause = [this](GameService* s, float time) { PauseService(s, time); };
  links.resume = [this](GameService* s) { ResumeService(s); };
  links.destroy = [this](GameService* s) { DestroyService(s); };
  links.release_objects = [this](GameService* s) { ReleaseServiceObjects(s); };
  links.release_script = [this](QEN_ScriptObject* c) { ReleaseServiceScript(c); };
  links.set_configuration = [this](GameConfig* record) { SetConfiguration(record); };
  links.config = [this]() -> GameConfig& { return Config(); };
  links.own_config = [this]() -> GameConfig& { return config_; };
  links.level_id = [this] { return level_id; };
  return links;
}

void Game::PauseService(GameService* s, float time) { services_.Sleep(s, time); }
void Game::ResumeService(GameService* s) { services_.Wake(s); }
void Game::DestroyService(GameService* s) { services_.Remove(s); }

void Game::SetConfiguration(GameConfig* record) {
  GameConfig& own = config_;
  if (own.play_frames) record->ftime = static_cast<float>(record->play_frames) * own.ftime / own.play_frames;
  current_config_ = record;
  if (!record->main_service) record->main_service = FindService(QEN_String("main"));
}

void Game::SetInput(std::unique_ptr<Input> input) { input_ = std::move(input); }
void Game::SetMusic(std::unique_ptr<Music> music) { music_ = std::move(music); }

// SP_INPUT_NUM_JOYSTICKS writes the count directly; the input object's walks
// never leave its 16 records whatever it says.
void Game::SetJoystickCount(int32_t count) {
  if (input_) input_->joystick_count = static_cast<uint32_t>(count);
}

Game::~Game() {
  usb_->Unregister();
  if (g_current_game == this) {
    g_current_game = nullptr;
    UninstallGameSystemHost();
  }
  services_.DestroyTopLevel();
  timers_->DeleteAll();
  plugins_->UnloadAll();
  signals_->Clear();
  // Cached classes belong to the engine that compiled them.
  ResourceSystem::DeleteCategory(RESOURCE_SCRIPT);
  script_->Release();
  settings_.defines.reset();
  if (GetScriptHostTables() == &config_.script_tables) SetScriptHostTables(nullptr);
  ReleaseSeams();
}

void Game::OnKey(int32_t key, int32_t data, bool pressed) {
  if (pressed) {
    for (const KeyChar& k : kKeyChars)
      if (k.key == key) OnChar(k.character, data);
  }
  if (host_key) host_key(key, data, pressed ? 1 : 0);
}

int32_t Game::OnChar(int32_t character, int32_t data) {
  // The next keyboard poll fires it.
  if (input_) input_->QueueChar(static_cast<uint32_t>(character));
  if (host_char) return host_char(character);
  return 0;
}

void Game::ApplyCursor() { cursor_->Apply(); }

bool Game::SaveScreenshot(const QEN_String& name) { return ::SaveScreenshot(render_.get(), name); }

void Game::ConsoleError(const char* text) { Log("%s", text); }

void Game::SetResolution(int32_t width, int32_t height) {
  Config().width = width;
  Config().height = height;
}

QEN_String Game::GetHomeFolder() { return QEN_String(); }

void Game::SetTitle(const QEN_String& title) {
  if (window_ && !hosted_window) window_->SetTitle(title.CStr());
}
