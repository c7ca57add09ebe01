// The single game object as the shell's start-up sees it: the run routine with
// its options and start-up loop, the parameters and folders it holds, the
// script engine and the class cache, and the host's key and character hooks. What later parts of
// the shell provide (window, devices, services, main loop) is reached through
// virtual operations whose default does the least: nothing, or success.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/config/game_config.h"
#include "app/services/game_service.h"
#include "app/services/game_timer.h"
#include "events/event_manager.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script.h"

class File;
class Game;
class GameApp;
class Input;
class Music;
class Render;
class QEN_Font;
class QEN_Texture;
namespace plat {
class Window;
}
class NativeLibrary;
struct PluginFunctionRecord;
struct ScriptExternValue;
struct SceneHostLinks;
struct ParamLinks;
struct GameSeams;
class GameSignals;
class GamePlugins;
class GameTimers;
class GameUsbEvents;
class GameSystemServices;
class GameParams;
class GameFolders;
class GameCursor;
struct InputHostLinks;
class GameFrameClock;
class GameWindowPlacement;
class GameMessageBoxes;
class QEN_ScriptList;
class QEN_ScriptContext;
class QEN_ScriptObject;
class QEN_ScriptValue;

// The game's script engine: classes that scripts name are compiled through
// the game's class cache.
class MainScript : public QEN_Script {
 public:
  explicit MainScript(Game* game) : game_(game) {}
  Game* GetGame() const { return game_; }
  QEN_ScriptObject* UserCompile(const QEN_String& name, int32_t unused) override;
  // A script may take over opening script sources (the configuration's
  // external file-management context).
  File* OpenFile(const QEN_String& folder, const QEN_String& name) override;
  void CloseFile(File* stream) override;

 private:
  Game* game_;
  std::vector<File*> script_files_;  // handed over by the script, closed through it
};

// Host callbacks (the embedding entry points set them).
using HostVoidCallback = void (*)();
using HostKeyCallback = void (*)(int32_t key, int32_t data, int32_t pressed);
using HostCharCallback = int32_t (*)(int32_t character);

// What a command-line tool left for the program's exit status.
enum class ToolOutcome { kNone, kCompleted, kFailed };

// Pause flags.
constexpr uint32_t PAUSE_KEYBOARD = 0x01;
constexpr uint32_t PAUSE_MOUSE = 0x02;
constexpr uint32_t PAUSE_JOYSTICKS = 0x04;
constexpr uint32_t PAUSE_CLOCK = 0x08;
constexpr uint32_t PAUSE_LOCKED = 0x80000000u;

// Parts of a frame pass.
constexpr uint32_t FRAME_UPDATE = 0x01;
constexpr uint32_t FRAME_DRAW = 0x02;
constexpr uint32_t FRAME_RELEASE = 0x04;
constexpr uint32_t FRAME_ALL = 15;

constexpr int32_t kSystemEventCount = 25;
constexpr int32_t SYSTEM_EVENT_COPYDATA = 0;
constexpr int32_t SYSTEM_EVENT_DRAGFILES = 1;
constexpr int32_t SYSTEM_EVENT_APP_CLOSE = 2;
constexpr int32_t SYSTEM_EVENT_APP_ENTER = 3;
constexpr int32_t SYSTEM_EVENT_APP_LEAVE = 4;
constexpr int32_t SYSTEM_EVENT_OPEN_URL = 19;
constexpr int32_t SYSTEM_EVENT_SIGNAL = 20;

// Argument limits of the run routine.
constexpr int kMaxArguments = 64;
constexpr size_t kMaxArgumentLength = 255;
constexpr size_t kMaxCommandText = 1023;

class Game {
 public:
  Game();
  virtual ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The run routine; argc 0 means argv[0] is one command text.
  bool Run(void* instance, int32_t unused, const char* title, int32_t icon, int argc,
           const char* const* argv);
  // Copies the next argument of text into out (at most kMaxArgumentLength
  // characters); the rest of the text, or null when the argument ended it.
  static const char* NextArgument(std::string& out, const char* text);

  // The system parameters and the configuration's texts.
  GameParams& Params() { return *params_; }
  // The configuration's folders, the paths made of them and the save folder.
  GameFolders& Folders() { return *folders_; }
  // What a 3-D scene's host reaches of this game.
  virtual SceneHostLinks LinksOfSceneHost();

  // Script engine.
  bool SetupScriptEngine(NativeLibrary* defines);
  virtual QEN_ScriptObject* CompileScript(const QEN_String& folder, const QEN_String& name,
                                          QEN_Array* referring, QEN_ScriptContext* context);
  virtual void ReleaseResource(QEN_ScriptObject* script_class);
  void ResolveScriptPath(QEN_String& folder, QEN_String& name);
  void* CreateSceneObjectFromType(QEN_ScriptObject* script_class, void* placement) { return nullptr; }
  MainScript* GetScript() { return script_.get(); }

  // Host hooks: the window procedure calls these.
  virtual void OnKey(int32_t key, int32_t data, bool pressed);
  // Tells the script whether anything listens to single sentences (the
  // trace here; watches and the debugger too in the application).
  virtual void UpdateSentenceListeners();
  virtual int32_t OnChar(int32_t character, int32_t data);

  // System start and end, around each pass of the start-up loop.
  virtual bool InitSystem();
  virtual bool Shutdown();
  // The base game has no main script to run: it asks to quit at once.
  virtual bool Init() {
    Exit();
    return true;
  }
  virtual void Final() {}

  // The main loop and one frame pass.
  virtual void RunMainLoop();
  virtual void Frame(uint32_t parts);
  int32_t FramePass(int32_t parts) {
    Frame(static_cast<uint32_t>(parts));
    return quit_ ? 1 : 0;
  }
  // Handles one waiting window message; true when none was waiting.
  bool PumpMessage();
  // Posts WM_QUIT (exit code 0) unless the window is a host's.
  virtual void Quit();
  virtual void Move();
  virtual void Draw();
  virtual void ReleasePendingObjects();
  virtual void OnDeviceReset() {}
  void EndFrame();
  void PollInput(bool fire_events);
  virtual void Pause(int32_t flags);
  virtual void Resume(int32_t flags);
  void SetPlayFrames(int32_t n);
  void SetMoveFrames(int32_t n);
  // An exception escaped a frame pass.
  virtual void ReportException(const char* what);
  // The quit request: a current master's "OnSystemExit" decides.
  void Exit();

  // The input object and the sound device in the system's start, the pass
  // and the pause.
  virtual bool InitInput();
  virtual bool InitSound();
  virtual void ShutdownInput();
  virtual void ShutdownSound();
  virtual bool HasInput() const { return input_ != nullptr; }
  virtual void PollInputDevices(bool fire_events, uint32_t pause_flags);
  virtual void ClearInputKeys();
  virtual void PauseSound();
  virtual void ResumeSound();
  virtual void UpdateMusic();
  virtual void LoadDefaultFont() {}

  // Signals from worker threads, dispatched in the update.
  GameSignals& Signals() { return *signals_; }

  // The service tree; the forwarders serve the entry points, the hosts of
  // other concerns and the tests.
  GameServices& ServiceTree() { return services_; }
  const std::vector<GameService*>& Services() const { return services_.List(); }
  int32_t AddService(GameService* service) { return services_.Add(service); }
  int32_t StartService(GameService* service) { return services_.Start(service); }
  void DetachService(GameService* service) { services_.Detach(service); }
  int32_t CountServices() { return services_.Count(); }
  void SetCurrentService(GameService* service) { services_.SetCurrent(service); }
  GameService* CurrentMaster() const { return services_.CurrentMaster(); }
  void MakeMaster(GameService* service) { services_.MakeMaster(service); }
  virtual void PauseService(GameService* service, float time);
  virtual void ResumeService(GameService* service);
  virtual void SetConfiguration(GameConfig* config);
  virtual void DestroyService(GameService* service);
  virtual void ReleaseServiceObjects(GameService* service) {}
  virtual void ReleaseServiceScript(QEN_ScriptObject* script_class) {}

  // Clocks.
  uint32_t GetEngineTicks() const;
  int64_t GetGameMillis() const;
  static double GetHiResSeconds();

  // Timers.
  GameTimers& Timers() { return *timers_; }
  // A timer is about to be freed (its leak-trace entry goes with it).
  virtual void TimerFreed(GameTimer* timer) {}

  EventManager& Events() { return events_; }
  // The renderer's events (reset, resolution, released resources...).
  EventManager& RenderEvents() { return render_events_; }
  // The one game object of the program (null outside its life).
  static Game* Current();
  // Keeps the game alive while a script blocks: one waiting window message,
  // or else one frame pass; true when the game is to quit.
  static bool RunIdleFrame();
  // Switches of the error reports natives make.
  bool report_errors = true, report_warnings = true, log_events = true;
  std::mutex error_switch_lock;
  // The same three switches for the calling thread alone, over the game's:
  // the loader's thread silences its own calls without silencing the game.
  static void SetThreadReportsOff(bool off);
  static bool ThreadReportsOff();
  Render* GetRender() { return render_.get(); }
  plat::Window* GetWindow() { return window_.get(); }
  plat::Window* GetInputWindow() { return input_window_ ? input_window_.get() : window_.get(); }
  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
  // Window messages; 1 where the message goes on to the system's handling.
  virtual int32_t WindowProc(uint32_t message, uint64_t first, int64_t second);
  // The game window moved on the screen.
  virtual void OnWindowMoved() {}
  virtual bool OnClose();
  // Fires SYSTEM_EVENT_DRAGFILES: a list of the names, then the drop point.
  virtual void OnDropFiles(int32_t count, const QEN_String* names, float x, float y);
  void DropFiles(const std::vector<std::string>& names, float x, float y);
  virtual void ConsoleError(const char* text);
  virtual void SetResolution(int32_t width, int32_t height);
  // Another process runs this game's executable (SP_CHECKACTIVEAPP).
  virtual bool IsAlreadyRunning();
  // At least two running processes have that executable file name (any case).
  static bool IsAlreadyRunning(const QEN_String& exe_name);
  // The display mode nearest to the asked one (sum of the four differences).
  virtual bool FindClosestDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t hz, int32_t* found_width,
                                      int32_t* found_height, int32_t* found_bpp);

  // The clipboard, programs, addresses and mail, the file dialog, locale and
  // fonts asked for by scripts.
  GameSystemServices& SystemServices() { return *system_services_; }

  // The engine's own message boxes over the game.
  GameMessageBoxes& MessageBoxes() { return *message_boxes_; }

  // USB hot-plug events and the USB MIDI manager.
  GameUsbEvents& Usb() { return *usb_; }
  virtual void MoveWindowTo(int32_t x, int32_t y);
  virtual void SetTitle(const QEN_String& title);
  virtual void FireSystemEvent(int32_t id, const QEN_String& text);
  void FireSystemEventByName(const QEN_String& name, const QEN_String& text);
  void FireSystemEventList(int32_t id, QEN_ScriptList* arguments);
  // The back buffer as a picture; an empty name makes a time-stamped one.
  bool SaveScreenshot(const QEN_String& name);
  // The cursor and the mouse in render pixels.
  GameCursor& Cursor() { return *cursor_; }
  // What the input natives reach of this game while it is current.
  InputHostLinks& InputLinks() { return *input_links_; }
  // The frame scheduler's periods and the frame statistics.
  GameFrameClock& Frames() { return *frames_; }
  const GameFrameClock& Frames() const { return *frames_; }
  bool AddSystemEvent(int32_t id, QEN_ScriptContext* context, const QEN_String& function);
  void RemoveSystemEvent(int32_t id, QEN_ScriptContext* context);
  bool HasSystemEventHandlers(int32_t id) const;
  virtual void ApplyRenderOffset(int32_t x, int32_t y) {}
  virtual void ApplyRenderScale(float x, float y) {}
  virtual void ApplyFolders() {}
  virtual void ApplyCursor();
  virtual void ApplyCursorClip(bool clip);
  virtual void SetWindowX(int32_t x);
  virtual void SetWindowY(int32_t y);
  virtual void SetJoystickCount(int32_t count);
  virtual void SetHiResTimer(bool on) { hires_timer_ = on; }
  virtual bool HasMasterService() const { return services_.CurrentMaster() != nullptr; }
  virtual bool HasRenderer() const { return render_ != nullptr; }
  virtual QEN_String GetHomeFolder();
  virtual int32_t GetScreenWidth();
  virtual int32_t GetScreenHeight();
  virtual int32_t GetScreenBpp();

  // Window placement (the input window; a host's window keeps its style).
  GameWindowPlacement& Placement() { return *placement_; }
  // The display's modes by index; false past the last.
  bool EnumDisplayMode(int32_t index, int32_t* bpp, int32_t* width, int32_t* height, int32_t* hz);
  static const char* GetMachineName(int32_t id);

  // The garbage-collection id objects made by scripts record (level_id).
  void PushGarbageCollection();
  void PopGarbageCollection();
  // In debug mode: "<file>(<line>) :: <text>", the file without its folder.
  void Trace(const char* file, int32_t line, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // A "WARNING" box with an OK button (a log line on standard error headless).
  void WarningBox(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The red outline 10% inside the renderer's area.
  void DrawSafeFrame();

  // The processor as InitSystem reports it.
  struct CpuRecord {
    QEN_String type, vendor;
    int32_t registry_mhz = -1, measured_mhz = 0, processors = 1, model = 0, step = 0;
    bool mmx = false;
  };
  void GetCpuInfo();
  // Cycles per microsecond over a short span of the monotonic clock; 0
  // where the processor has no readable cycle counter.
  virtual int32_t MeasureCpuMHz();
  // A font file the face lookups see from now on, for this process; false
  // when it is no font. Removal undoes one addition.
  virtual bool AddFontResource(const char* file);
  virtual bool RemoveFontResource(const char* file);
  CpuRecord cpu;
  QEN_String build_version{"1.0.0.0"};
  virtual uint64_t GetMainWindow() { return 0; }
  // OS_LINUX; the kernel's version is kept as the number major.minor.
  virtual int32_t GetOSVersion();
  virtual float GetOSVersionNumber() { return os_version_; }
  // An application-specific hash of the machine's identifier, never the identifier.
  virtual QEN_String GetProductId();
  virtual QEN_String GetMacAddress();
  virtual QEN_String GetUserName();
  virtual QEN_String GetComputerName();
  // Services: the embedding entry points reach a service's script context.
  GameService* FindService(const QEN_String& name) { return services_.Find(name); }
  QEN_ScriptContext* GetServiceContext(void* service) {
    return service ? static_cast<GameService*>(service)->GetContext() : nullptr;
  }
  void SetServicePriority(void* service, int32_t priority) {
    services_.SetPriority(static_cast<GameService*>(service), priority);
  }
  // The compile and test tools; false when a tool failed.
  // The method comes from -compile_method.
  virtual bool CompileTool(const QEN_String& pattern, const QEN_String& destination, bool recursive);
  virtual bool TestTool(const QEN_String& pattern);
  // Each "name, native class" line of the file registers an alias of the class.
  virtual void LoadClassAliases(const QEN_String& file);

  // Plug-in libraries and the natives they add.
  GamePlugins& Plugins() { return *plugins_; }

  // The input object and the sound device; the system initialisation makes them.
  Input* GetInput() { return input_.get(); }
  Music* GetMusic() { return music_.get(); }
  void SetInput(std::unique_ptr<Input> input);
  void SetMusic(std::unique_ptr<Music> music);

  GameConfig& Config() { return *current_config_; }
  GameConfig& OwnConfig() { return config_; }

  // Life-cycle flags.
  uint8_t started = 0;
  bool quit_ = false;
  bool active_ = true;
  uint32_t pause_flags = 0;
  int64_t pause_start = 0, paused_total = 0;
  bool in_move = false, in_draw = false;
  int32_t pending_width = 0, pending_height = 0;
  int32_t level_id = 0;
  bool headless = false;
  bool mouse_over_frame = false;
  // The engine paused the sound; the music was paused already then.
  bool sound_paused_by_engine = false, music_was_paused = false;
  bool screenshot_latch = false;
  bool reset_ = false;

  // Host callback slots.
  HostVoidCallback host_move = nullptr;
  HostVoidCallback host_draw = nullptr;
  HostVoidCallback host_init = nullptr;
  HostVoidCallback host_run_end = nullptr;
  HostKeyCallback host_key = nullptr;
  HostCharCallback host_char = nullptr;
  void* external_service = nullptr;

  // Fields the options set.
  bool debug_mode = false;
  bool script_debug = false;
  int32_t debug_level = 0;
  int32_t debug_remote_port = 0;
  bool debug_full_path = false;
  bool trace = false;
  bool profiler = false;
  bool leaks = false;
  bool stop_on_errors = false;
  // A script error ended the run (-stopwhenerrors): the program exits with 1.
  bool stopped_by_error = false;
  bool no_sound = false;
  bool no_warnings = false;
  bool hosted_window = false;
  bool host_frames = false;
  bool debug_hotkeys = true;
  bool single_instance = false;
  int32_t pool_3d = 0x20000, pool_3d_alpha = 0x20000, pool_2d = 0x20000;
  int32_t pool_script_values = 0;
  int32_t cpu_mhz = 0;
  QEN_String editor_path, editor_params[3];
  QEN_String start_folder;
  void* instance = nullptr;
  int32_t icon = 0;
  uint64_t window = 0, draw_window = 0;
  bool hires_timer_ = false;
  ToolOutcome tool = ToolOutcome::kNone;

  // The run routine's settings (they survive a reset).
  struct RunSettings {
    QEN_String config_name{"config.pi"};
    int32_t width = 1024, height = 768;
    bool full_screen = true;
    bool window_position_given = false;
    int32_t window_x = 0, window_y = 0;
    uint64_t host_window = 0, second_host_window = 0;
    std::unique_ptr<NativeLibrary> defines;
    bool test_batch = false;
    bool leaks = false;
    int32_t compile_method = 0;
    QEN_String class_alias_file;
    QEN_String package_folder;
    QEN_String open_url;
    bool from_vector = false;
    std::vector<std::string> arguments;  // slot 0 is the program path or empty
  };
  RunSettings& Settings() { return settings_; }

  // Copies of the defines library the passes hand to the script engine.
  std::unique_ptr<NativeLibrary> CopyDefines();

 protected:
  // Reading the options; false when a tool ended the run.
  bool ReadOptions();
  bool RunOption(const std::string& option, size_t& i);
  void TakeArgumentsFromText(const char* text);
  void TakeDefaultSources();
  bool StartUpLoop();
  void RunConfigScript();
  void ApplyDebugOption(bool level_zero);
  // The compile tool over one folder (game_tools.cpp); false when a file failed.
  bool CompileFolder(const std::string& pattern, const std::string& destination, bool recursive, int32_t method);
  bool CompileOne(const std::string& folder, const std::string& name, const std::string& target, int32_t method);
  void AddDefine(const QEN_String& name, const QEN_String* text);

  bool InitRender();

  std::unique_ptr<MainScript> script_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Music> music_;
  EventManager events_;
  EventManager render_events_;
  std::unique_ptr<GameSignals> signals_;
  GameSeams* seams_ = nullptr;  // owned
  // Made with the game and released last (game_seams.cpp).
  void MakeSeams();
  void ReleaseSeams();
  std::unique_ptr<Render> render_;
  std::unique_ptr<plat::Window> window_;
  // The second host window (-shwnd with -hwnd); null when the main window
  // takes input, placement, activation and drops itself.
  std::unique_ptr<plat::Window> input_window_;
  bool CreateAppWindow();
  GameServices services_{LinksOfServices()};
  ServiceLinks LinksOfServices();
  ParamLinks LinksOfParams();
  std::unique_ptr<GameTimers> timers_;
  uint64_t time_base_ = 0;

  bool quit_signal_taken_ = false;  // the process's quit request became a close
  GameConfig config_;
  GameConfig* current_config_ = &config_;
  RunSettings settings_;
  std::vector<std::string> ref_chain_;  // classes whose reference is being followed
  std::unique_ptr<GamePlugins> plugins_;
  float os_version_ = 0.0f;
  std::unique_ptr<GameUsbEvents> usb_;
  std::unique_ptr<GameMessageBoxes> message_boxes_;
  std::unique_ptr<GameCursor> cursor_;
  std::unique_ptr<InputHostLinks> input_links_;
  std::unique_ptr<GameFrameClock> frames_;
  std::unique_ptr<GameWindowPlacement> placement_;
  std::unique_ptr<GameSystemServices> system_services_;
  std::unique_ptr<GameParams> params_;
  std::unique_ptr<GameFolders> folders_;
};
