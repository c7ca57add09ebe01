// The application class: the game made of scripts. Over the game object it
// adds the main script's service, the error and warning lines, the console
// lines and commands, the leak trace, the profile table, screen fitting and
// the drawing back ends the natives reach through NativeHost.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/core/native_host.h"
#include "app/core/game.h"
#include "app/debug/game_console_lines.h"
#include "app/debug/game_console_window.h"
#include "app/debug/game_leak_trace.h"
#include "app/debug/game_profiler.h"
#include "app/debug/game_report.h"
#include "app/media/game_media.h"
#include "app/objects/game_objects.h"
#include "app/scene/game_scene_objects.h"
#include "app/objects/game_script_objects.h"
#include "foundation/core/handle_table.h"
#include "script/runtime/qen_script_context.h"
#include "textdoc/text_doc.h"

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
class DisplayBrowserHost;
class QEN_Font;
class QEN_Texture;
class SpriteGame;
class SpriteManager;
struct GameSprites;
class Mapper;
struct GameScenes;
class Scene;

// A debug watch: while its condition (a function of the object's class,
// run in the object's context) is true, the text is logged at each sentence.
struct WatchRecord {
  QEN_ScriptContext* context = nullptr;
  QEN_ScriptObjectFunction* condition = nullptr;
  std::string text;
  bool once = false;
  EngineHandle handle = 0;  // what the script holds
  ~WatchRecord() {
    if (handle) HandleUnregister(handle);
  }
};

// The host-driven service: its Move and Draw call the host's move and draw
// functions when they are set, and do nothing otherwise.
class ExternalService : public ScriptGameService {
 public:
  explicit ExternalService(Game* game) : ScriptGameService(game, nullptr) {}
  void Move() override;
  void Draw() override;
  bool HasMove() override { return true; }
};

// The context class of the main service: its hooks print script errors and
// messages, trace sentences and time the profiler's functions.
class MainScriptContext : public QEN_ScriptContext {
 public:
  explicit MainScriptContext(GameApp* game) : game_(game) {}
  bool SentenceHook(QEN_Array* frames, QEN_ScriptSentence* sentence) override;
  void MessageHook(const char* text, const char* prefix, bool stack_trace, bool error, QEN_String* out) override;
  void* ProfileBegin(void* subject, const QEN_String& name, bool global) override;
  void ProfileEnd(void* record) override;

 private:
  void TraceLine(QEN_ScriptSentence* sentence);
  GameApp* game_;
};

class GameApp : public Game, public NativeHost {
 public:
  static constexpr size_t kConsoleLineLimit = GameConsoleLines::kLimit;
  static constexpr int kConsoleWordLimit = 16;

  GameApp();
  ~GameApp() override;
  GameApp* AsApp() override { return this; }

  // The pass of the start-up loop.
  bool Init() override;
  void Final() override;
  bool Shutdown() override;
  void Move() override;
  void Draw() override;
  void OnDeviceReset() override;
  void OnWindowMoved() override { media_.WebViews().GameWindowMoved(); }
  // The web views' browser on the display (game_web_views.cpp); its pages
  // run while the game pumps them, once per update.
  void InstallWebHost();
  void UninstallWebHost();
  void PumpWebViews();
  void ReleaseServiceScript(ScriptGameService* service) override;
  bool Initialised() const { return initialised_; }

  // The main script (its service is null when it did not compile).
  void CreateMainService();
  ScriptGameService* MainService() const { return main_service_; }
  QEN_ScriptContext* MainContext() const;

  // Scripted services: a service named name running the class class_name,
  // with (property, value) pairs as arguments; null when none was made.
  ScriptGameService* RunService(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                GameService* owner, QEN_ScriptContext* context);
  // Made and initialised, asleep until started.
  ScriptGameService* LoadService(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                 GameService* owner, QEN_ScriptContext* context);
  void EndService(GameService* service, bool cascade);
  ScriptGameService* CreateScriptObject(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                        bool add_to_tree, QEN_ScriptContext* context, const char* caller,
                                        GameService* owner);
  // The class by name: first inside the caller's class (when `inner_first`),
  // then quietly under the caller's package, then by the bare name; on
  // failure "<caller> :: Script Error" on the console. The caller gets a
  // reference.
  QEN_ScriptObject* FindScriptClass(const QEN_String& class_name, QEN_ScriptContext* context, bool inner_first,
                                    const char* caller);
  ScriptGameService* NewScriptService(const QEN_String& name, QEN_ScriptObject* script_class, QEN_ScriptList* arguments,
                                      bool add_to_tree, QEN_ScriptContext* context, const char* caller,
                                      GameService* owner);
  GameService* FindServiceByName(const QEN_String& name) { return FindService(name); }
  bool IsServiceInTree(const GameService* service) const;
  // An object made outside the tree by the current master's own script (or a
  // direct child's) is linked to that master, so it goes when the master goes.
  void LinkToCallersMaster(GameService* made, QEN_ScriptContext* caller);
  ServiceHost* GetServiceHost() override;
  void TimerFreed(GameTimer* timer) override { RemoveLeakTrace(timer); }

  // Error and warning lines.
  void ConsoleError(const char* text) override;
  void ConsoleWarning(const char* text);
  void ScriptError(const char* text);
  void ScriptWarning(const char* text);
  void ReportException(const char* what) override;
  QEN_String FolderPrefix(const QEN_String& folder) const;
  // The location the next console line takes over (log lines may come from any thread).
  void SetLastError(const std::string& file, int32_t line) { console_lines_.SetLastError(file, line); }

  // Console lines and commands.
  void AddConsoleLine(const char* text) { console_lines_.Add(text); }
  std::vector<ConsoleLine> ConsoleLines() { return console_lines_.Lines(); }
  size_t ConsoleLineCount() { return console_lines_.Count(); }
  bool ConsoleCommand(const char* line);
  void OpenConsole();
  void CloseConsole() { console_window_.Close(); }
  // One typed character per update while the console is open.
  void ConsoleInput() { console_window_.ReadInput(); }
  void ConsoleDraw() { console_window_.Draw(); }
  // Opens a source location in the text editor and waits for it.
  virtual void GotoFile(const std::string& file, int32_t line, int32_t column);
  const ConsoleWindow& Console() const { return console_window_.State(); }
  void PumpLogEvents() { console_lines_.PumpLogEvents(); }
  bool console_open = false;
  QEN_ScriptContext* console_context = nullptr;
  uint32_t overlay_colour = 0xFFFFFF00u;

  // Watches and the per-sentence trace.
  WatchRecord* AddWatch(QEN_ScriptContext* context, const QEN_String& function, const QEN_String& text, bool once);
  bool RemoveWatch(WatchRecord* watch);
  size_t WatchCount() const { return watches_.size(); }
  // A non-zero counter traces the context (that many sentences, or always when
  // negative) and lists it among the traced contexts; zero takes it out.
  void SetTrace(QEN_ScriptContext* context, int32_t counter);
  void SetTraceAll(int32_t counter);
  bool TraceSentence(QEN_ScriptContext* context);
  void RunWatches(QEN_ScriptContext* at, QEN_ScriptSentence* sentence);
  // A watch, a traced context or the debugger's breakpoints and requests
  // keep the sentence hook on; without them debug mode runs at full speed.
  void UpdateSentenceListeners() override;

  // The debugger's run state and its sentence test (game_debug.cpp).
  void DebugStep();
  void DebugRun();
  ScriptDebugger& Debugger();
  void InstallDebugHost();
  void UninstallDebugHost();
  bool dbg_running = true, dbg_step_requested = false, dbg_local_break = false;
  // In debug mode: the context prints its stack listing.
  void PrintStackTrace(QEN_ScriptContext* context);
  // Debug mode on for a positive level; the level, or 0.
  void SetDebugLevel(int32_t level);
  void GetMemInfo(uint32_t out[8]);
  // The debug report.
  void Report() { report_.Write(); }
  // Debug hot-keys and the statistics overlay (game_hotkeys.cpp).
  void DebugHotkeys();
  void UpdatePlayTime();
  static void SplitPlayTime(int64_t ms, int32_t* hours, int32_t* minutes, int32_t* seconds, int32_t* rest);
  // The draw steps after the services: the overlay, the notice and the software cursor.
  virtual void DrawOverlay();
  // The overlay's text: its first line (it brings the play time up to date),
  // then the current scene's and the resources' lines.
  std::string OverlayText();
  void DrawRoutes(Scene* scene, QEN_Font* font);
  // F9: the current scene's orbit view from its camera, switched.
  void ToggleOrbitView();
  template <class Action>
  void ForEachScene(Action action);
  // Counted by the sprite managers and scenes during a frame; the overlay clears them.
  uint32_t sprites_drawn = 0, sprites_total = 0, skinned_vertices = 0;
  void DrawNotice();
  // The notice line at the bottom of the screen, for 100 frame units.
  void ShowNotice(const QEN_String& text);
  QEN_String notice_text;
  float notice_timer = 0.0f;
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
  void PrintProfile() { profiler_.Print(); }
  ProfileRecord* ProfileBeginRecord(const QEN_String& class_name, const QEN_String& function, bool global) {
    return profiler_.BeginRecord(class_name, function, global);
  }
  double GetAverageFps() const;
  bool Profiling() const { return profiler_.On(); }

  // Packs, broadcasts, files and the screen ray for scripts (game_files.cpp).
  // ".pak" mounts the scrambled form, any other name a plain pack.
  bool AddPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner, const QEN_String& tag,
                  int32_t position);
  // Unmounts every pack but a first "data.pak", mounts this one and ends the
  // pass so the next one starts the game found in it.
  bool RunPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner, const QEN_String& tag,
                  int32_t position);
  void BroadcastCall(const QEN_String& name);
  void FlushGarbage();
  // The native of that name with the argument values; int 0 for an unknown name.
  QEN_ScriptValue* RunScriptFunction(const QEN_String& name, QEN_Array* arguments, QEN_ScriptContext* context);
  bool FileExists(const QEN_String& path);
  bool FileIsOpened(const QEN_String& path);
  uint32_t FileGetAttributes(const QEN_String& path);
  bool FileSetAttributes(const QEN_String& path, uint32_t flags);
  // Method 0 only; a failure leaves the file as it was.
  int32_t CompressFile(const QEN_String& path, uint32_t method);
  int32_t UnCompressFile(const QEN_String& path, uint32_t method);
  void GetRayFromScreen(float x, float y, Vec3* origin, Vec3* direction);

  // Screen fitting and the 2-D back ends.
  void SetResolution(int32_t width, int32_t height) override;
  void DrawPixel(float x, float y, uint32_t colour);
  void DrawBackgroundCanvas();
  void SetFogEnable(bool on);
  void SetFogStart(float distance);
  void SetFogEnd(float distance);
  void SetFogColor(uint32_t argb);
  void DrawTex(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
               float pivot_x, float pivot_y, uint32_t flags);
  void DrawTexUV(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
                 float u, float v, float du, float dv, float pivot_x, float pivot_y, uint32_t flags);
  void DrawMultiTex(QEN_Texture* t0, QEN_Texture* t1, QEN_Texture* t2, float x, float y, float width, float height,
                    float angle, uint32_t colour, float pivot_x, float pivot_y, uint32_t flags);
  void DrawPoly(QEN_Texture* texture, const float corners[8], const uint32_t colours[4], float u, float v, float du,
                float dv, uint32_t flags, float depth);
  void DrawCircle(float x, float y, float radius, uint32_t colour);
  void SetRenderProperty(int32_t id, const QEN_ScriptValue& value);
  void GetRenderProperty(int32_t id, QEN_ScriptValue& out);
  void GetRenderCapability(int32_t id, QEN_ScriptValue& out);
  bool draw_tex_aa = true;       // RP_DRAWTEXAA
  uint32_t draw_tex_effect = 0;  // RP_DRAWTEXEFF
  uint32_t ambient_colour = 0;   // RP_AMBIENT_COLOR: the renderer keeps none of its own yet

  // What the natives reach.
  void Exit() override { Game::Exit(); }
  void DrawBox(float x, float y, float width, float height, uint32_t colour, int32_t kind) override;
  int32_t GetFramesPerSecond(int32_t which) override;
  float GetFrameTime() override { return Config().ftime; }
  uint32_t GetGameTime() override;
  double GetHiResTime() override { return GetHiResSeconds(); }

  // The release pass and the service operations over the object lists
  // (game_objects.cpp, game_accessors.cpp).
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
  // The modal video player (game_video.cpp): false when the file cannot be
  // opened or decoded, true once it played to its end or was skipped.
  virtual bool PlayVideo(const QEN_String& path);
  // The back ends of the SceneObj and Actor natives, footprints among them.
  GameSceneObjects& SceneObjects() { return scene_objects_; }
  // Sprite managers (game_sprites.cpp): started as services, listed in order.
  SpriteManager* NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context);
  void DeleteSpriteManager(SpriteManager* manager);
  // 3-D scenes (game_scenes.cpp): listed while top-level; the current one is
  // what the debug tools act on.
  Scene* NewScene(const QEN_String& name, const Vec3& cell_size, const Vec3& unused, const Vec3& grid_cell,
                  QEN_ScriptContext* context);
  void DeleteScene(Scene* scene);
  void DeleteSceneStart(Scene* scene);
  bool DeleteSceneNext(Scene* scene);
  Scene* FindScene(const QEN_String& name);
  void SetShadowMode(Scene* scene, int32_t mode, bool announce);
  void FreeScenes();
  Scene* current_scene = nullptr;
  // The listed scenes, top-level ones only.
  QEN_Array& Scenes() { return scenes_; }
  SpriteGame& Sprites();
  // The game's tile maps (game_mappers.cpp): made traced, deleted untraced,
  // and all freed, the last first, by the final step.
  Mapper* NewMapper(const QEN_String& name, QEN_ScriptContext* context);
  void DeleteMapper(Mapper* mapper);
  void FreeMappers();
  // Null: the default manager.
  void SetSpriteManagerPriority(SpriteManager* manager, int32_t priority);
  void SetSpriteManagerVisible(SpriteManager* manager, bool on);
  void PauseSpriteManager(SpriteManager* manager);
  void ResumeSpriteManager(SpriteManager* manager);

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
  int64_t play_time_ms = 0, last_play_stamp = 0;

 private:
  // Before the object lists: whatever they free still leaves the trace.
  GameLeakTrace leak_trace_{{[this]() -> bool& { return leaks; }, [this] { return debug_full_path; }}};
  // Next, so they go after all the others but the trace, as bases did.
  GameObjects objects_{LinksOfObjects()};
  ObjectLinks LinksOfObjects();
  uint64_t TypeMaskOf(void* object);
  QEN_Array scenes_{0, 8};
  GameMedia media_;
  std::unique_ptr<GameSprites> sprites_;
  std::unique_ptr<GameScenes> scene_hosts_;
  void DestroyListedScene(Scene* scene);
  std::unique_ptr<GameNet> net_;
  std::unique_ptr<ResourceLoader> loader_;
  // The pin, SPI, I2C and PWM back end lives as long as the game.
  std::unique_ptr<plat::PlatformHardwareIO> hardware_io_;
  ScriptGameService* StartScriptService(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                        GameService* owner, QEN_ScriptContext* context, bool run);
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
  GameReport report_{LinksOfReport()};
  ReportLinks LinksOfReport();
  std::unique_ptr<ScriptDebugger> debugger_;
  std::unique_ptr<DebugHost> debug_host_;
  // One latch per hot-key group: F1, F2, F6, F7, F8, F9, G/J, C, R.
  bool hotkey_latch_[9] = {};
  int overlay_colour_index_ = 0;
  std::vector<WatchRecord*> watches_;
  bool in_watch_ = false;
  bool trace_all_ = false;
  std::vector<QEN_ScriptContext*> traced_contexts_;
  ExternalService* external_service_ = nullptr;
  GameScriptObjects script_objects_{*this};
  GameSceneObjects scene_objects_{{[this] { return GetMusic(); }, [this]() -> GameConfig& { return Config(); }}};
  std::unique_ptr<DisplayBrowserHost> web_host_;
};

