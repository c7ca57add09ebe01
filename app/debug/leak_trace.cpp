// The leak trace: objects scripts created, recorded with the script position
// that created them, until they are deleted.
#include "app/core/game_app.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_sentence.h"

namespace {

const char* const kLeakRule =
    "-----------------------------------------------------------------------------------------------------------------";

}  // namespace

bool GameApp::AddLeakTrace(QEN_ScriptContext* context, const QEN_String& label, void* object) {
  if (!leaks || !object || !context) return false;
  LeakRecord record;
  QEN_ScriptContext* at = context->GetRunningContext() ? context->GetRunningContext() : context;
  if (const ScriptDebugInfo* p = at->GetSourcePosition()) {
    record.line = p->line;
    record.folder = p->PathName().CStr();
    record.file = p->FileName().CStr();
  }
  record.label = label.CStr();
  record.object = object;
  leak_records_.push_back(std::move(record));
  return true;
}

bool GameApp::RemoveLeakTrace(void* object) {
  if (!object) return false;
  for (size_t i = 0; i < leak_records_.size(); ++i) {
    if (leak_records_[i].object == object) {
      leak_records_.erase(leak_records_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

void GameApp::StartLeakTrace() {
  if (leaks) ReportLeaks();
  leaks = true;
}

void GameApp::ReportLeaks() {
  if (leaks) {
    Log("%s", kLeakRule);
    Log("LEAKS INFO");
    Log("%s", kLeakRule);
    if (!leak_records_.empty()) {
      for (const LeakRecord& r : leak_records_) {
        // Scripts know objects by their engine handle, not by address.
        Log("%s%s(%d, %d) with ref:%s (%x)", debug_full_path ? r.folder.c_str() : "", r.file.c_str(), r.line, 0,
            r.label.c_str(), static_cast<unsigned>(HandleOf(r.object)));
      }
      Log("%s", "");
    }
    Log("%-75s\t%10s\t\t%d", "TOTAL:", "", static_cast<int>(leak_records_.size()));
    Log("%s", kLeakRule);
    leaks = false;
  }
  leak_records_.clear();
}
