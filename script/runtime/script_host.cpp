#include "script/runtime/script_host.h"

#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_property.h"

namespace {
ScriptHostTables* g_tables = nullptr;
ScriptErrorReporter g_reporter = nullptr;
ScriptIdleFrame g_idle_frame = nullptr;

void DeleteGlobal(QEN_HashEntry*, void* value, void*) {
  delete static_cast<QEN_ScriptObjectProperty*>(value);
}

void Report(QEN_ScriptContext* context, const char* text, bool warning) {
  if (!text) return;
  if (g_reporter) {
    g_reporter(context, text, warning);
    return;
  }
  // Without the shell's reporter the calling context reports it as a free text.
  if (context) {
    context->ReportErrorHere(SCRIPT_ERROR_TEXT, text, nullptr, warning);
    return;
  }
  Log("%s", text);
}
}  // namespace

ScriptHostTables::ScriptHostTables() {
  script_globals.SetCaseSensitive(false);
  package_files.SetCaseSensitive(false);
  package_folders.SetCaseSensitive(false);
}

ScriptHostTables::~ScriptHostTables() {
  if (g_tables == this) g_tables = nullptr;
  script_globals.Free(DeleteGlobal);
  for (uint32_t i = 0; i < retired_globals.GetCount(); ++i)
    delete static_cast<QEN_ScriptObjectProperty*>(retired_globals.Get(static_cast<int32_t>(i)));
  retired_globals.Free();
  package_files.Free(FreeStringEntryCallback);
  package_folders.Free(FreeStringEntryCallback);
}

void SetScriptHostTables(ScriptHostTables* tables) { g_tables = tables; }
ScriptHostTables* GetScriptHostTables() { return g_tables; }

QEN_HashTable* GetScriptGlobalTable() { return g_tables ? &g_tables->script_globals : nullptr; }
QEN_HashTable* GetPackageFileTable() { return g_tables ? &g_tables->package_files : nullptr; }
QEN_HashTable* GetPackageFolderTable() { return g_tables ? &g_tables->package_folders : nullptr; }

QEN_ScriptObjectProperty* FindScriptGlobal(const QEN_String& name) {
  QEN_HashTable* table = GetScriptGlobalTable();
  return table ? static_cast<QEN_ScriptObjectProperty*>(table->Find(name)) : nullptr;
}

void RetireScriptGlobal(QEN_HashEntry* entry) {
  if (!g_tables || !entry) return;
  auto* global = static_cast<QEN_ScriptObjectProperty*>(entry->value);
  g_tables->script_globals.RemoveEntry(entry);
  // Without room to keep it, it leaks rather than be freed under its readers.
  if (global) (void)g_tables->retired_globals.Push(global);
}

void SetScriptErrorReporter(ScriptErrorReporter reporter) { g_reporter = reporter; }
void ReportScriptError(QEN_ScriptContext* context, const char* text) { Report(context, text, false); }
void ReportScriptWarning(QEN_ScriptContext* context, const char* text) { Report(context, text, true); }

void SetScriptIdleFrame(ScriptIdleFrame idle) { g_idle_frame = idle; }
bool RunScriptIdleFrame() { return g_idle_frame ? g_idle_frame() : false; }

void FreeStringEntryCallback(QEN_HashEntry*, void* value, void*) {
  delete static_cast<QEN_String*>(value);
}
