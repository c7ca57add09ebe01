// The console's lines and the log hook that feeds them.
#include "app/debug/game_console_lines.h"

#include <utility>

#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr int32_t kSystemEventLog = 18;

// Each thread guards its own log lines against re-entry.
thread_local bool t_in_log_hook = false;

// The log callback is a plain function.
GameConsoleLines* g_target = nullptr;

}  // namespace

int ConsoleLogHook(const char* text) {
  if (GameConsoleLines* lines = g_target) lines->OnLog(text);
  return 0;
}

void SetConsoleLogTarget(GameConsoleLines* lines) { g_target = lines; }

GameConsoleLines* ConsoleLogTarget() { return g_target; }

GameConsoleLines::GameConsoleLines(ConsoleLinesLinks links) : links_(std::move(links)) {}

void GameConsoleLines::OnLog(const char* text) {
  if (!text || t_in_log_hook || !links_.log_open()) return;
  t_in_log_hook = true;
  Add(text);
  if (std::this_thread::get_id() == game_thread_) {
    FireLogEvent(text);
  } else {
    // Scripts run on the game thread only: the event waits for its update.
    std::lock_guard<std::mutex> lock(lock_);
    pending_log_events_.emplace_back(text);
  }
  t_in_log_hook = false;
}

void GameConsoleLines::FireLogEvent(const std::string& text) {
  QEN_ScriptList list;
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetString(QEN_String(text.c_str()));
    list.Push(v);
  }
  links_.fire_event(kSystemEventLog, &list);
  for (uint32_t i = 0; i < list.GetCount(); ++i) ReleaseScriptValue(list.GetValue(i));
}

void GameConsoleLines::PumpLogEvents() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(lock_);
    lines.swap(pending_log_events_);
  }
  if (lines.empty()) return;
  t_in_log_hook = true;
  for (const std::string& line : lines) FireLogEvent(line);
  t_in_log_hook = false;
}

void GameConsoleLines::Add(const char* text) {
  if (!links_.keeping()) return;
  std::lock_guard<std::mutex> lock(lock_);
  lines_.push_back({text ? text : "", last_error_file_, last_error_line_});
  last_error_file_.clear();
  last_error_line_ = 0;
  while (lines_.size() > kLimit) lines_.pop_front();
}

void GameConsoleLines::SetLastError(const std::string& file, int32_t line) {
  std::lock_guard<std::mutex> lock(lock_);
  last_error_file_ = file;
  last_error_line_ = line;
}

std::vector<ConsoleLine> GameConsoleLines::Lines() {
  std::lock_guard<std::mutex> lock(lock_);
  return {lines_.begin(), lines_.end()};
}

size_t GameConsoleLines::Count() {
  std::lock_guard<std::mutex> lock(lock_);
  return lines_.size();
}

void GameConsoleLines::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  lines_.clear();
}

void GameConsoleLines::Free() {
  std::lock_guard<std::mutex> lock(lock_);
  lines_.clear();
  pending_log_events_.clear();
}
