// The application class: the game made of scripts. Over the game object it
// adds the main script's service and the error and warning lines, and holds
// the concerns of a scripted game (console, debug tools, object lists, media,
// scenes, drawing back ends) as objects, handing each its links.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/core/native_host.h"
#include "app/core/game.h"
#include "app/debug/game_console_commands.h"
#include "app/debug/game_console_lines.h"
#include "app/debug/game_console_window.h"
#include "app/debug/game_hotkeys.h"
#include "app/debug/game_leak_trace.h"
#include "app/debug/game_profiler.h"
#include "app/debug/game_report.h"
#include "app/debug/game_watches.h"
#include "app/media/game_media.h"
#include "app/media/game_web_host.h"
#include "app/objects/game_objects.h"
#include "app/scene/game_scene_objects.h"
#include "app/objects/game_script_objects.h"
#include "app/render/render_backends.h"
#include "app/services/external_service.h"
#include "app/services/game_files.h"
#include "app/services/game_script_services.h"
#include "foundation/core/handle_table.h"
#include "script/runtime/qen_script_context.h"

class GameApp;
namespace plat {
class PlatformHardwareIO;
}
class GameNet;
class NetSocket;
class QEN_Actor;
class ResourceLoader;
struct ResourcePack;
class ScriptDebugger;
class DebugHost;
class QEN_Font;
class SpriteGame;
struct GameSprites;
struct SpriteLinks;
struct GameScenes;
struct SceneLinks;
class Scene;

// The context class of the main service: its hooks print script errors and
// messages, trace sentences and time the profiler's functions. Every script
// object has one, so the game is not stored: it is found through the script.
class MainScriptContext : public QEN_ScriptContext {
 public:
  bool SentenceHook(QEN_Array* frames, QEN_ScriptSentence* sentence) override;
  void MessageHook(const char* text, const char* prefix, bool stack_trace, bool error, QEN_String* out) override;
  void* ProfileBegin(void* subject, const QEN_String& name, bool global) override;
  void ProfileEnd(void* record) override;
  // The game whose script compiled the context's class (the current script's
  // for a context without a class); null outside any game.
  GameApp* App() const;

 private:
  void TraceLine(GameApp* game, QEN_ScriptSentence* sentence);
};
// Every script object's context: malloc rounds to 16 bytes, so 152 is a
// 160-byte chunk where one more field would make it 176.
static_assert(sizeof(MainScriptContext) <= 152, "the main context class grew past 152 bytes");

class GameApp : public Game, public NativeHost {
 public:
  GameApp();
  ~GameApp() override;

  // The pass of the start-up loop.
  bool Init() override;
  void Final() override;
  bool Shutdown() override;
  void Move() override;
  void Draw() override;
  void OnDeviceReset() override;
  void OnWindowMoved() override { media_.WebViews().GameWindowMoved(); }
  // The application's part of what the input natives reach.
  void InstallInputLinks();
  void UninstallInputLinks();
  void ReleaseServiceScript(QEN_ScriptObject* script_class) override;
  bool Initialised() const { return initialised_; }

  // The main script (its service is null when it did not compile).
  void CreateMainService();
  ScriptGameService* MainService() const { return main_service_; }
  QEN_ScriptContext* MainContext() const;

  // Scripted services (GameScriptServices); the forwarders serve the hosts
  // of other concerns and the tests.
  GameScriptServices& ScriptServices() { return script_services_; }
  ScriptGameService* RunService(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                GameService* owner, QEN_ScriptContext* context) {
    return script_services_.Run(name, class_name, arguments, owner, context);
  }
  ScriptGameService* LoadService(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                 GameService* owner, QEN_ScriptContext* context) {
    return script_services_.Load(name, class_name, arguments, owner, context);
  }
  void EndService(GameService* service, bool cascade) { script_services_.End(service, cascade); }
  ScriptGameService* CreateScriptObject(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                        bool add_to_tree, QEN_ScriptContext* context, const char* caller,
                                        GameService* owner) {
    return script_services_.CreateObject(name, class_name, arguments, add_to_tree, context, caller, owner);
  }
  QEN_ScriptObject* FindScriptClass(const QEN_String& class_name, QEN_ScriptContext* context, bool inner_first,
                                    const char* caller) {
    return script_services_.FindClass(class_name, context, inner_first, caller);
  }
  bool IsServiceInTree(const GameService* service) const { return script_services_.InTree(service); }
  void LinkToCallersMaster(GameService* made, QEN_ScriptContext* caller) {
    script_services_.LinkToCallersMaster(made, caller);
  }
  ServiceHost* GetServiceHost() override { return service_host_.get(); }
  void TimerFreed(GameTimer* timer) override { RemoveLeakTrace(timer); }

  // Error and warning lines.
  void ConsoleError(const char* text) override;
  void ConsoleWarning(const char* text);
  void ScriptError(const char* text);
  void ScriptWarning(const char* text);
  void ReportException(const char*) override { console_commands_.ReportException(); }
  QEN_String FolderPrefix(const QEN_String& folder) const;
  // The location the next console line takes over (log lines may come from any thread).
  void SetLastError(const std::string& file, int32_t line) { console_lines_.SetLastError(file, line); }

  // Console lines and commands.
  void AddConsoleLine(const char* text) { console_lines_.Add(text); }
  std::vector<ConsoleLine> ConsoleLines() { return console_lines_.Lines(); }
  size_t ConsoleLineCount() { return console_lines_.Count(); }
  GameConsoleCommands& ConsoleCommands() { return console_commands_; }
  void OpenConsole();
  void CloseConsole() { console_window_.Close(); }
  // One typed character per update while the console is open.
  void ConsoleInput() { console_window_.ReadInput(); }
  void ConsoleDraw() { console_window_.Draw(); }
  // Opens a source location in the text editor and waits for it.
  virtual void GotoFile(const std::string& file, int32_t line, int32_t column) {
    OpenInEditor(editor_path, editor_params, file, line, column);
  }
  const ConsoleWindow& Console() const { return console_window_.State(); }
  void PumpLogEvents() { console_lines_.PumpLogEvents(); }
  bool console_open = false;
  QEN_ScriptContext* console_context = nullptr;

  // Watches and the per-sentence trace (app/debug).
  GameWatches& Watches() { return watches_; }
  // A watch, a traced context or the debugger's breakpoints and requests
  // keep the sentence hook on; without them debug mode runs at full speed.
  void UpdateSentenceListeners() override;

  // The debugger's run state and its sentence test (game_debug.cpp), and
  // the Debug natives' host (app/debug).
  void DebugStep();
  void DebugRun();
  ScriptDebugger& Debugger();
  void InstallDebugHost();
  void UninstallDebugHost();
  bool dbg_running = true, dbg_step_requested = false, dbg_local_break = false;
  // Debug hot-keys, the statistics overlay, the notice line and the play time (app/debug).
  GameHotkeys& Hotkeys() { return hotkeys_; }
  // SYSTEM_EVENT_COPYDATA with the sender, the data word and a buffer copy.
  void OnCopyData(uint64_t sender, uint32_t word, uint32_t count, const void* data);
  ExternalService* GetExternalService() const { return external_service_; }

  // Leak trace.
  bool AddLeakTrace(QEN_ScriptContext* context, const QEN_String& label, void* object) {
    return leak_trace_.Add(context, label, object);
  }
  bool RemoveLeakTrace(void* object) { return leak_trace_.Remove(object); }
  void StartLeakTrace() { leak_trace_.Start(); }
  void ReportLeaks() { leak_trace_.Report(); }
  size_t LeakCount() const { return leak_trace_.Count(); }

  // Profiler.
  void ProfileStart() { profiler_.Start(); }
  void ProfileEnd() { profiler_.End(); }
  ProfileRecord* ProfileBeginRecord(const QEN_String& class_name, const QEN_String& function, bool global) {
    return profiler_.BeginRecord(class_name, function, global);
  }
  double GetAverageFps() const;
  bool Profiling() const { return profiler_.On(); }

  // Packs, file queries and packed files for scripts.
  GameFiles& Files() { return files_; }
  // Broadcasts, the garbage pass, natives by name and the screen ray for
  // scripts (game_calls.cpp).
  void BroadcastCall(const QEN_String& name);
  void FlushGarbage();
  // The native of that name with the argument values; int 0 for an unknown name.
  QEN_ScriptValue* RunScriptFunction(const QEN_String& name, QEN_Array* arguments, QEN_ScriptContext* context);
  void GetRayFromScreen(float x, float y, Vec3* origin, Vec3* direction);

  // Screen fitting, the 2-D back ends, the render properties and the fog
  // (app/render).
  void SetResolution(int32_t width, int32_t height) override { drawing_.FitScreen(width, height); }
  GameDrawing& Drawing() { return drawing_; }
  void DrawBackgroundCanvas();

  // What the natives reach.
  void Exit() override { Game::Exit(); }
  void DrawBox(float x, float y, float width, float height, uint32_t colour, int32_t kind) override;
  int32_t GetFramesPerSecond(int32_t which) override;
  float GetFrameTime() override { return Config().ftime; }
  uint32_t GetGameTime() override;
  double GetHiResTime() override { return GetHiResSeconds(); }

  // The release pass and the service operations over the object lists
  // (game_objects.cpp, game_service_control.cpp).
  void ReleasePendingObjects() override;
  void DestroyService(GameService* service) override;
  void ReleaseServiceObjects(GameService* service) override;
  void PauseService(GameService* service, float time) override;
  void ResumeService(GameService* service) override;
  void LoadDefaultFont() override;
  void ShutdownSound() override {
    media_.ForgetCurrentMusic();
    Game::ShutdownSound();
  }

  // Any object by its type mask, over every concern: the lowest set bit
  // decides (game_app_objects.cpp).
  void ReleaseObjectByType(void* object);
  void PauseObjectByType(void* object, bool pause);
  // The final step: the object lists and what the other concerns keep of
  // them, in the order they must go.
  void FreeObjectLists();

  // Script objects and containers (the Class and Container natives).
  GameScriptObjects& ScriptObjects() { return script_objects_; }
  // The per-kind lists of the objects scripts make, the texture and font
  // back ends, and the text documents' host.
  GameObjects& Objects() { return objects_; }
  // The sound, music, force-feedback, video and web-view back ends.
  GameMedia& Media() { return media_; }
  // The modal video player (app/media): false when the file cannot be
  // opened or decoded, true once it played to its end or was skipped.
  virtual bool PlayVideo(const QEN_String& path);
  // The back ends of the SceneObj and Actor natives, footprints among them.
  GameSceneObjects& SceneObjects() { return scene_objects_; }
  // A scene's host also runs the actor collision check of these objects.
  SceneHostLinks LinksOfSceneHost() override;
  // Sprite managers and tile maps (app/scene): the managers started as
  // services and listed in order.
  GameSprites& SpriteManagers() { return *sprites_; }
  // 3-D scenes (app/scene): listed while top-level; the current one is
  // what the debug tools act on.
  GameScenes& SceneList() { return *scene_hosts_; }
  SpriteGame& Sprites();

  // Script sockets (app/net): made, deleted, and their events pumped once per update.
  NetSocket* NewNetSocket(GameService* service, int32_t type, QEN_ScriptContext* creator);
  bool DeleteNetSocket(NetSocket* socket);
  void PumpNetEvents();
  GameNet& Net() { return *net_; }

  // The background resource loader (app/loader): packs of native calls run
  // on its worker thread.
  void StartResourceLoader();
  void StopResourceLoader();
  ResourcePack* CreateResourcePack(QEN_ScriptContext* context, QEN_Actor* held);
  bool StartResourcePack(ResourcePack* pack);
  void DestroyResourcePack(ResourcePack* pack);
  int32_t CheckResourcePack(ResourcePack* pack);
  int32_t AddToResourcePack(ResourcePack* pack, const QEN_String& name, const QEN_ScriptList* arguments);
  ResourceLoader& Loader() { return *loader_; }
  // A script object's context is going: event handlers and loader packs in
  // it are dropped before it is freed.
  void ScriptContextEnding(QEN_ScriptContext* context);

  uint32_t max_primitives = 0;

 private:
  // Before the object lists: whatever they free still leaves the trace.
  GameLeakTrace leak_trace_{{[this]() -> bool& { return leaks; }, [this] { return debug_full_path; }}};
  // Next, so they go after all the others but the trace, as bases did.
  GameObjects objects_{LinksOfObjects()};
  ObjectLinks LinksOfObjects();
  uint64_t TypeMaskOf(void* object);
  GameMedia media_;
  GameDrawing drawing_{LinksOfDrawing()};
  DrawingLinks LinksOfDrawing();
  std::unique_ptr<GameSprites> sprites_;
  SpriteLinks LinksOfSprites();
  std::unique_ptr<GameScenes> scene_hosts_;
  SceneLinks LinksOfScenes();
  std::unique_ptr<GameNet> net_;
  std::unique_ptr<ResourceLoader> loader_;
  // The pin, SPI, I2C and PWM back end lives as long as the game.
  std::unique_ptr<plat::PlatformHardwareIO> hardware_io_;
  void FreeConsoleLines() { console_lines_.Free(); }

  bool initialised_ = false;
  bool final_ran_ = false;
  ScriptGameService* main_service_ = nullptr;
  bool quiet_compile_ = false;  // a service class tried under its package name

  GameConsoleLines console_lines_{LinksOfConsoleLines()};
  ConsoleLinesLinks LinksOfConsoleLines();

  GameProfiler profiler_{{[this]() -> QEN_Script* { return GetScript(); }, [] { return GetHiResSeconds(); }}};

  GameConsoleWindow console_window_{LinksOfConsoleWindow()};
  ConsoleWindowLinks LinksOfConsoleWindow();
  GameConsoleCommands console_commands_{LinksOfConsoleCommands()};
  ConsoleCommandLinks LinksOfConsoleCommands();
  GameReport report_{LinksOfReport()};
  ReportLinks LinksOfReport();
  std::unique_ptr<ScriptDebugger> debugger_;
  std::unique_ptr<DebugHost> debug_host_;
  GameHotkeys hotkeys_{LinksOfHotkeys()};
  HotkeyLinks LinksOfHotkeys();
  GameWatches watches_{LinksOfWatches()};
  WatchLinks LinksOfWatches();
  ExternalService* external_service_ = nullptr;
  GameScriptServices script_services_{LinksOfScriptServices()};
  ScriptServiceLinks LinksOfScriptServices();
  GameScriptObjects script_objects_{LinksOfScriptObjects()};
  // The Service and Timer natives' host, over the tree and the timers.
  std::unique_ptr<ServiceHost> service_host_;
  ScriptObjectLinks LinksOfScriptObjects();
  GameSceneObjects scene_objects_{{[this] { return GetMusic(); }, [this]() -> GameConfig& { return Config(); }}};
  // The web views' browser on the display.
  GameWebHost web_host_{media_.WebViews(),
                        {[this] { return GetWindow(); }, [this]() -> EventManager& { return Events(); }}};
  // Running a game from a pack ends this pass and starts the next.
  GameFiles files_{{[this] { ExitPass(true); }}};
  // Ends this pass; with reset the game starts again with the next.
  void ExitPass(bool reset) {
    Game::Exit();
    if (reset) reset_ = true;
  }
};

