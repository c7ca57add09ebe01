// The Debug natives' host: what the natives reach of the game's debug
// switches, watches and traces, debugger, profiler, leak trace, report,
// console and memory figures.
#pragma once
#include <cstdint>
#include <functional>

#include "api/core/debug_host.h"

class GameLeakTrace;
class GameProfiler;
class GameReport;
class GameWatches;
class QEN_Script;
class Render;
class ScriptDebugger;

// What the host reaches of the game: its debug switches, the concerns it
// hands the natives' requests to, the debugger's run state and command
// interpreter, the end of the pass, the console's opening and closing, and
// the script engine and renderer (null before the system starts) it reads
// the memory figures of.
struct DebugHostLinks {
  std::function<bool&()> debug_mode;
  std::function<int32_t&()> debug_level;
  std::function<bool&()> no_warnings;
  GameWatches* watches = nullptr;
  GameProfiler* profiler = nullptr;
  GameLeakTrace* leak_trace = nullptr;
  GameReport* report = nullptr;
  std::function<ScriptDebugger&()> debugger;
  std::function<void()> debug_step, debug_run;
  std::function<void()> exit;
  std::function<void()> open_console, close_console;
  std::function<QEN_Script*()> script;
  std::function<Render*()> render;
};

class GameDebugHost final : public DebugHost {
 public:
  explicit GameDebugHost(DebugHostLinks links);

  bool DebugMode() override { return links_.debug_mode(); }
  bool SetNoWarnings(bool on) override;
  void SetTrace(QEN_ScriptContext* context, int32_t counter) override;
  void SetTraceAll(int32_t counter) override;
  void DebugStep() override { links_.debug_step(); }
  void DebugRun() override { links_.debug_run(); }
  uint32_t AddWatch(QEN_ScriptContext* context, const QEN_String& function, const QEN_String& text,
                    bool once) override;
  void RemoveWatch(uint32_t handle) override;
  // In debug mode: the context prints its stack listing.
  void PrintStackTrace(QEN_ScriptContext* context) override;
  void Exit() override { links_.exit(); }
  void ProfileStart() override;
  void ProfileEnd() override;
  void StartLeakTrace() override;
  void ReportLeaks() override;
  void Report() override;
  void OpenConsole() override { links_.open_console(); }
  void CloseConsole() override { links_.close_console(); }
  // Debug mode on for a positive level; the level, or 0.
  void SetDebugLevel(int32_t level) override;
  void GetMemInfo(uint32_t out[8]) override;
  QEN_String DebugCommand(const QEN_String& text) override;

 private:
  DebugHostLinks links_;
};
