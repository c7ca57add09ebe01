// The application class: the game made of scripts. Over the game object it
// adds the main script's service, the error and warning lines, the console
// lines and commands, the leak trace, the profile table, screen fitting and
// the drawing back ends the natives reach through NativeHost.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/core/native_host.h"
#include "app/core/game.h"
#include "script/runtime/qen_script_context.h"

class GameApp;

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
  GameApp* game_;
};

// One console line: the text and the source location of the error before it.
struct ConsoleLine {
  std::string text;
  std::string file;
  int32_t line = 0;
};

// A leak-trace record: where a script created an object, and what it is.
struct LeakRecord {
  int32_t line = 0;
  std::string folder, file;
  std::string label;
  void* object = nullptr;
};

// A profile record of one script function.
struct ProfileRecord {
  std::string name;  // the function, or class::function
  int32_t calls = 0;
  double start = 0.0, total = 0.0;
};

class GameApp : public Game, public NativeHost {
 public:
  static constexpr size_t kConsoleLineLimit = 100;
  static constexpr int kConsoleWordLimit = 16;

  GameApp();
  ~GameApp() override;

  // The pass of the start-up loop.
  bool Init() override;
  void Final() override;
  bool Shutdown() override;
  void Move() override;
  void Draw() override;
  void OnDeviceReset() override;
  void ReleaseServiceScript(ScriptGameService* service) override;
  bool Initialised() const { return initialised_; }

  // The main script (its service is null when it did not compile).
  void CreateMainService();
  ScriptGameService* MainService() const { return main_service_; }
  QEN_ScriptContext* MainContext() const;

  // Error and warning lines.
  void ConsoleError(const char* text) override;
  void ConsoleWarning(const char* text);
  void ScriptError(const char* text);
  void ScriptWarning(const char* text);
  void ReportException(const char* what) override;
  QEN_String FolderPrefix(const QEN_String& folder) const;
  // The location the next console line takes over (log lines may come from any thread).
  void SetLastError(const std::string& file, int32_t line);

  // Console lines and commands.
  void AddConsoleLine(const char* text);
  std::vector<ConsoleLine> ConsoleLines();
  bool ConsoleCommand(const char* line);
  void OpenConsole();
  void CloseConsole();
  void PumpLogEvents();
  bool console_open = false;
  QEN_ScriptContext* console_context = nullptr;

  // Leak trace.
  bool AddLeakTrace(QEN_ScriptContext* context, const QEN_String& label, void* object);
  bool RemoveLeakTrace(void* object);
  void StartLeakTrace();
  void ReportLeaks();
  size_t LeakCount() const { return leak_records_.size(); }

  // Profiler.
  void ProfileStart();
  void ProfileEnd();
  void PrintProfile();
  ProfileRecord* ProfileBeginRecord(const QEN_String& class_name, const QEN_String& function, bool global);
  double GetAverageFps() const;
  bool Profiling() const { return profiler_on_; }

  // Screen fitting and the 2-D back ends.
  void SetResolution(int32_t width, int32_t height) override;
  void DrawPixel(float x, float y, uint32_t colour);
  void DrawBackgroundCanvas();
  void SetFogEnable(bool on);
  void SetFogStart(float distance);
  void SetFogEnd(float distance);
  void SetFogColor(uint32_t argb);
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
  bool IsKeyPressed(int32_t key) override;
  int32_t GetFramesPerSecond(int32_t which) override;
  float GetFrameTime() override { return Config().ftime; }
  uint32_t GetGameTime() override;
  double GetHiResTime() override { return GetHiResSeconds(); }

  uint32_t max_primitives = 0;
  int64_t play_time_ms = 0, last_play_stamp = 0;

 private:
  friend int ConsoleLogHook(const char* text);
  void FreeConsoleLines();

  bool initialised_ = false;
  bool profiler_on_ = false;
  bool final_ran_ = false;
  ScriptGameService* main_service_ = nullptr;

  std::mutex console_lock_;
  std::string last_error_file_;
  int32_t last_error_line_ = 0;
  std::deque<ConsoleLine> console_lines_;
  // Log lines written on other threads wait here for the game thread.
  std::vector<std::string> pending_log_events_;
  std::thread::id game_thread_;

  std::vector<LeakRecord> leak_records_;
  std::vector<ProfileRecord*> profile_records_;
};

// The log callback of the game: every log line becomes a console line.
int ConsoleLogHook(const char* text);
