// The application's debug concerns and their links: the debugger and its
// run state, the Debug natives' host, the report, the console, the hot-keys.
#include "app/core/game_app.h"
#include "app/scene/game_scenes.h"
#include "app/debug/game_debug_host.h"
#include "app/debug/script_debugger.h"
#include "app/loop/game_frame_clock.h"
#include "app/loop/game_window_placement.h"
#include "script/runtime/qen_script.h"

namespace {

// The frame rates of the last whole second.
ReportFrameRates RatesOf(const FrameStats& stats) {
  return {stats.draws_per_second, stats.updates_per_second, stats.passes_per_second};
}

}  // namespace

ReportLinks GameApp::LinksOfReport() {
  return {[this] { return GetRender(); },
          [this]() -> QEN_Script* { return GetScript(); },
          [this]() -> GameScriptObjects& { return script_objects_; },
          [this]() -> const std::vector<GameService*>& { return Services(); },
          [this]() -> GameTimers& { return Timers(); },
          [this] {
            return RatesOf(Frames().Stats());
          },
          [this]() -> SpriteGame& { return Sprites(); },
          [this]() -> QEN_Array& { return scene_hosts_->Scenes(); }};
}

void GameApp::OpenConsole() {
  if (console_open || !main_service_) return;
  console_context = MainContext();
  console_window_.Open();
}

ConsoleLinesLinks GameApp::LinksOfConsoleLines() {
  return {[this] { return debug_mode && !quit_; },
          [this] {
            if (Game::ThreadReportsOff()) return false;
            {
              std::lock_guard<std::mutex> lock(error_switch_lock);
              if (!log_events) return false;
            }
            return !quit_;
          },
          [this](int32_t id, QEN_ScriptList* arguments) { Events().FireList(id, arguments, false, 0); }};
}

ConsoleWindowLinks GameApp::LinksOfConsoleWindow() {
  return {
      [this]() -> bool& { return console_open; },
      [this] { return GetRender(); },
      [this] { return GetInput(); },
      [this]() -> GameObjects& { return objects_; },
      [this] { return ConsoleLineCount(); },
      [this] { return ConsoleLines(); },
      [this](const char* line) { console_commands_.Run(line); },
      [this](const std::string& file, int32_t line) { GotoFile(file, line, 0); },
      [this] { Placement().BringToFront(); },
      [this](float x, float y, float width, float height, uint32_t colour) { DrawBox(x, y, width, height, colour, 0); },
      [this] { return hotkeys_.overlay_colour; }};
}

ConsoleCommandLinks GameApp::LinksOfConsoleCommands() {
  ConsoleCommandLinks links;
  links.lines = &console_lines_;
  links.script = [this]() -> QEN_Script* { return GetScript(); };
  links.render = [this] { return GetRender(); };
  links.debug_mode = [this] { return debug_mode; };
  links.context = [this]() -> QEN_ScriptContext*& { return console_context; };
  links.main_context = [this] { return MainContext(); };
  links.find_service = [this](const QEN_String& name) { return FindService(name); };
  links.services = [this]() -> const std::vector<GameService*>& { return Services(); };
  links.timers = [this]() -> GameTimers& { return Timers(); };
  links.debugger = [this]() -> ScriptDebugger& { return Debugger(); };
  links.debug_step = [this] { DebugStep(); };
  links.debug_run = [this] { DebugRun(); };
  links.close_console = [this] { CloseConsole(); };
  links.report = [this] { report_.Write(); };
  links.frames_per_second = [this] { return Frames().Stats().draws_per_second; };
  links.average_fps = [this] { return GetAverageFps(); };
  links.exit = [this](bool reset) { ExitPass(reset); };
  return links;
}

HotkeyLinks GameApp::LinksOfHotkeys() {
  HotkeyLinks links;
  links.input = [this] { return GetInput(); };
  links.render = [this] { return GetRender(); };
  links.script = [this]() -> QEN_Script* { return GetScript(); };
  links.config = [this]() -> GameConfig& { return Config(); };
  links.enabled = [this] { return debug_hotkeys; };
  links.debug_mode = [this] { return debug_mode; };
  links.debug_level = [this]() -> int32_t& { return debug_level; };
  links.scenes = scene_hosts_.get();
  links.profiler = &profiler_;
  links.report = [this] { report_.Write(); };
  links.console_lines = &console_lines_;
  links.console_open = [this] { return console_open; };
  links.open_console = [this] { OpenConsole(); };
  links.close_console = [this] { CloseConsole(); };
  links.debugger_running = [this] { return dbg_running; };
  links.debug_step = [this] { DebugStep(); };
  links.debug_run = [this] { DebugRun(); };
  links.has_editor = [this] { return !editor_path.IsEmpty(); };
  links.go_to = [this](const std::string& file, int32_t line, int32_t column) { GotoFile(file, line, column); };
  links.exit = [this](bool reset) { ExitPass(reset); };
  links.frame_rates = [this] { return RatesOf(Frames().Stats()); };
  links.game_millis = [this] { return GetGameMillis(); };
  links.font = [this] { return objects_.DefaultFont(); };
  links.draw_box = [this](float x, float y, float width, float height, uint32_t colour) {
    DrawBox(x, y, width, height, colour, 0);
  };
  links.draw_safe_frame = [this] { DrawSafeFrame(); };
  return links;
}

ScriptDebugger& GameApp::Debugger() {
  if (!debugger_)
    debugger_ = std::make_unique<ScriptDebugger>(DebuggerLinks{
        [this] { return debug_remote_port; }, [this] { return quit_; }, [this] { return PumpMessage(); },
        [this]() -> QEN_Script* { return GetScript(); }, [this] { return dbg_running; }, [this] { DebugRun(); },
        [this] { DebugStep(); }, [this] { Game::Exit(); }, [this] { UpdateSentenceListeners(); },
        [this](int32_t id, QEN_ScriptList* arguments) { FireSystemEventList(id, arguments); }});
  return *debugger_;
}

void GameApp::InstallDebugHost() {
  DebugHostLinks links;
  links.debug_mode = [this]() -> bool& { return debug_mode; };
  links.debug_level = [this]() -> int32_t& { return debug_level; };
  links.no_warnings = [this]() -> bool& { return no_warnings; };
  links.watches = &watches_;
  links.profiler = &profiler_;
  links.leak_trace = &leak_trace_;
  links.report = &report_;
  links.debugger = [this]() -> ScriptDebugger& { return Debugger(); };
  links.debug_step = [this] { DebugStep(); };
  links.debug_run = [this] { DebugRun(); };
  links.exit = [this] { Game::Exit(); };
  links.open_console = [this] { OpenConsole(); };
  links.close_console = [this] { CloseConsole(); };
  links.script = [this]() -> QEN_Script* { return GetScript(); };
  links.render = [this] { return GetRender(); };
  debug_host_ = std::make_unique<GameDebugHost>(std::move(links));
  SetDebugHost(debug_host_.get());
}

void GameApp::UninstallDebugHost() {
  if (GetDebugHost() == debug_host_.get()) SetDebugHost(nullptr);
  debug_host_.reset();
  debugger_.reset();
}

void GameApp::DebugStep() {
  dbg_running = false;
  dbg_step_requested = true;
  if (debug_remote_port == 0) dbg_local_break = true;
}

void GameApp::DebugRun() {
  dbg_running = true;
  dbg_step_requested = false;
  dbg_local_break = false;
}
