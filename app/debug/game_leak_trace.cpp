// The leak trace: objects scripts created, recorded with the script position
// that created them, until they are deleted.
#include "app/debug/game_leak_trace.h"

#include <utility>

#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_sentence.h"

namespace {

const char* const kLeakRule =
    "-----------------------------------------------------------------------------------------------------------------";

}  // namespace

GameLeakTrace::GameLeakTrace(LeakTraceLinks links) : links_(std::move(links)) {}

bool GameLeakTrace::Add(QEN_ScriptContext* context, const QEN_String& label, void* object) {
  if (!links_.enabled() || !object || !context) return false;
  LeakRecord record;
  QEN_ScriptContext* at = context->GetRunningContext() ? context->GetRunningContext() : context;
  if (const ScriptDebugInfo* p = at->GetSourcePosition()) {
    record.line = p->line;
    record.folder = p->PathName().CStr();
    record.file = p->FileName().CStr();
  }
  record.label = label.CStr();
  record.object = object;
  records_.push_back(std::move(record));
  return true;
}

bool GameLeakTrace::Remove(void* object) {
  if (!object) return false;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].object == object) {
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

void GameLeakTrace::Start() {
  if (links_.enabled()) Report();
  links_.enabled() = true;
}

void GameLeakTrace::Report() {
  bool& enabled = links_.enabled();
  if (enabled) {
    Log("%s", kLeakRule);
    Log("LEAKS INFO");
    Log("%s", kLeakRule);
    if (!records_.empty()) {
      for (const LeakRecord& r : records_) {
        // Scripts know objects by their engine handle, not by address.
        Log("%s%s(%d, %d) with ref:%s (%x)", links_.full_path() ? r.folder.c_str() : "", r.file.c_str(), r.line, 0,
            r.label.c_str(), static_cast<unsigned>(HandleOf(r.object)));
      }
      Log("%s", "");
    }
    Log("%-75s\t%10s\t\t%d", "TOTAL:", "", static_cast<int>(records_.size()));
    Log("%s", kLeakRule);
    enabled = false;
  }
  records_.clear();
}
