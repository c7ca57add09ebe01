// The game's side of the Debug natives: the debugger's run state, stack
// traces, the debug level, memory figures, and the interface the natives
// reach it through.
#include "api/core/debug_host.h"
#include "app/core/game_app.h"
#include "app/debug/script_debugger.h"
#include "app/loop/game_frame_clock.h"
#include "app/loop/game_window_placement.h"
#include "foundation/core/memory.h"
#include "platform/sysinfo.h"
#include "render/render.h"
#include "script/runtime/qen_script.h"

namespace {

class GameDebugHost final : public DebugHost {
 public:
  GameDebugHost(GameApp& game, GameWatches& watches) : game_(game), watches_(watches) {}
  bool DebugMode() override { return game_.debug_mode; }
  bool SetNoWarnings(bool on) override {
    const bool was = game_.no_warnings;
    game_.no_warnings = on;
    return was;
  }
  void SetTrace(QEN_ScriptContext* context, int32_t counter) override { watches_.SetTrace(context, counter); }
  void SetTraceAll(int32_t counter) override { watches_.SetTraceAll(counter); }
  void DebugStep() override { game_.DebugStep(); }
  void DebugRun() override { game_.DebugRun(); }
  uint32_t AddWatch(QEN_ScriptContext* context, const QEN_String& function, const QEN_String& text,
                    bool once) override {
    WatchRecord* watch = watches_.Add(context, function, text, once);
    if (!watch) return 0;
    watch->handle = HandleRegister(watch, kWatchHandleMask);
    return watch->handle;
  }
  void RemoveWatch(uint32_t handle) override {
    if (auto* watch = static_cast<WatchRecord*>(HandleLookup(handle, kWatchHandleMask))) watches_.Remove(watch);
  }
  void PrintStackTrace(QEN_ScriptContext* context) override { game_.PrintStackTrace(context); }
  void Exit() override { game_.Game::Exit(); }
  void ProfileStart() override { game_.ProfileStart(); }
  void ProfileEnd() override { game_.ProfileEnd(); }
  void StartLeakTrace() override { game_.StartLeakTrace(); }
  void ReportLeaks() override { game_.ReportLeaks(); }
  void Report() override { game_.Report(); }
  void OpenConsole() override { game_.OpenConsole(); }
  void CloseConsole() override { game_.CloseConsole(); }
  void SetDebugLevel(int32_t level) override { game_.SetDebugLevel(level); }
  void GetMemInfo(uint32_t out[8]) override { game_.GetMemInfo(out); }
  QEN_String DebugCommand(const QEN_String& text) override { return game_.Debugger().Command(text); }

 private:
  GameApp& game_;
  GameWatches& watches_;
};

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
  links.exit = [this](bool reset) {
    Game::Exit();
    if (reset) reset_ = true;
  };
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
  links.exit = [this](bool reset) {
    Game::Exit();
    if (reset) reset_ = true;
  };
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
  debug_host_ = std::make_unique<GameDebugHost>(*this, watches_);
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

void GameApp::PrintStackTrace(QEN_ScriptContext* context) {
  if (debug_mode && context) context->MessageHook("", "", true, false, nullptr);
}

void GameApp::SetDebugLevel(int32_t level) {
  debug_mode = level > 0;
  debug_level = level > 0 ? level : 0;
}

void GameApp::GetMemInfo(uint32_t out[8]) {
  const uint64_t vram = GetRender() ? GetRender()->ResourceList().TextureMemory() : 0;
  out[0] = static_cast<uint32_t>(script_->GetLiveValues());
  out[1] = static_cast<uint32_t>(script_->GetPeakValues());
  out[2] = static_cast<uint32_t>(script_->GetFreePoolValues());
  out[3] = MemGetUsed();
  out[4] = static_cast<uint32_t>(plat::AvailablePhysicalMemory() & 0xffffffffu);
  out[5] = static_cast<uint32_t>(plat::TotalPhysicalMemory() & 0xffffffffu);
  out[6] = static_cast<uint32_t>(vram);
  // The overlay shows video memory in Kb.
  out[7] = static_cast<uint32_t>(vram / 1024);
}
