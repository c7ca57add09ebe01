// The debug console's commands, typed into its window or run by the game,
// and the report of an exception that ends the pass.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/qen_string.h"

class GameConsoleLines;
class GameService;
class GameTimers;
class QEN_Script;
class QEN_ScriptContext;
class Render;
class ScriptDebugger;

// What the commands reach of the game: the console's lines, the script
// engine, the renderer (null before the system starts), the debug mode, the
// console's current context (null for the main one) and the main context,
// the service tree and timers, the debugger and its run state, the console
// window's close, the debug report, the frame rates, and the end of the pass
// (with or without a reset).
struct ConsoleCommandLinks {
  GameConsoleLines* lines = nullptr;
  std::function<QEN_Script*()> script;
  std::function<Render*()> render;
  std::function<bool()> debug_mode;
  std::function<QEN_ScriptContext*&()> context;
  std::function<QEN_ScriptContext*()> main_context;
  std::function<GameService*(const QEN_String& name)> find_service;
  std::function<const std::vector<GameService*>&()> services;
  std::function<GameTimers&()> timers;
  std::function<ScriptDebugger&()> debugger;
  std::function<void()> debug_step, debug_run;
  std::function<void()> close_console;
  std::function<void()> report;
  std::function<int32_t()> frames_per_second;
  std::function<double()> average_fps;
  std::function<void(bool reset)> exit;
};

class GameConsoleCommands {
 public:
  // Words past this many are dropped.
  static constexpr int kWordLimit = 16;

  explicit GameConsoleCommands(ConsoleCommandLinks links);
  GameConsoleCommands(const GameConsoleCommands&) = delete;
  GameConsoleCommands& operator=(const GameConsoleCommands&) = delete;

  // False for an empty line or an unknown command.
  bool Run(const char* line);
  // The script's stack in debug mode and the memory figures, then the pass ends.
  void ReportException();

 private:
  ConsoleCommandLinks links_;
};
