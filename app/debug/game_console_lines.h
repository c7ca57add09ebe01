// The console's lines: every log line while debug mode is on, with the source
// location of the error before it, and the log event each line fires for the
// scripts (on the game thread; lines logged on other threads fire theirs at
// the next update).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QEN_ScriptList;

// One console line: the text and the source location of the error before it.
struct ConsoleLine {
  std::string text;
  std::string file;
  int32_t line = 0;
};

// What the lines reach of the game: whether lines are kept (debug mode, and
// the game not quitting), whether the log reaches the console at all (the
// game's and the calling thread's switches, and not quitting), and the
// firing of a system event for the scripts.
struct ConsoleLinesLinks {
  std::function<bool()> keeping;
  std::function<bool()> log_open;
  std::function<void(int32_t id, QEN_ScriptList* arguments)> fire_event;
};

class GameConsoleLines {
 public:
  static constexpr size_t kLimit = 100;

  explicit GameConsoleLines(ConsoleLinesLinks links);
  GameConsoleLines(const GameConsoleLines&) = delete;
  GameConsoleLines& operator=(const GameConsoleLines&) = delete;

  void Add(const char* text);
  // The location the next line takes over (log lines may come from any thread).
  void SetLastError(const std::string& file, int32_t line);
  std::vector<ConsoleLine> Lines();
  size_t Count();
  // The lines go; log events still waiting stay.
  void Clear();
  // The lines and the waiting log events go.
  void Free();
  // The thread that runs the scripts, and fires log events at once.
  void SetGameThread(std::thread::id id) { game_thread_ = id; }
  // Fires the log events other threads left (game thread).
  void PumpLogEvents();
  // One log line: kept, and its event fired or left for the game thread.
  void OnLog(const char* text);

 private:
  void FireLogEvent(const std::string& text);

  ConsoleLinesLinks links_;
  std::mutex lock_;
  std::string last_error_file_;
  int32_t last_error_line_ = 0;
  std::deque<ConsoleLine> lines_;
  // Log lines written on other threads wait here for the game thread.
  std::vector<std::string> pending_log_events_;
  std::thread::id game_thread_;
};

// The log callback of the game: every log line becomes a console line of the
// lines set here (null: none; the game sets its own while it lives).
int ConsoleLogHook(const char* text);
void SetConsoleLogTarget(GameConsoleLines* lines);
GameConsoleLines* ConsoleLogTarget();
