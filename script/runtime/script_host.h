// The game object's side of the script runtime. The game owns the tables that
// scripts share across classes (script globals, imported package files and
// package folders) and the error report that natives use; the runtime reaches
// them only through these functions. The application shell installs its own
// tables and reporter; until it does, the lookups find nothing and reports go
// to the calling context's report (to the log without one).
#pragma once

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/qen_string.h"

class QEN_ScriptContext;
class QEN_ScriptObjectProperty;

// The tables, case-insensitive like every table of script names. Destroying
// them destroys the global properties and the package texts they hold.
struct ScriptHostTables {
  ScriptHostTables();
  ~ScriptHostTables();
  ScriptHostTables(const ScriptHostTables&) = delete;
  ScriptHostTables& operator=(const ScriptHostTables&) = delete;

  QEN_HashTable script_globals;   // name -> QEN_ScriptObjectProperty
  QEN_HashTable package_files;    // name -> QEN_String (package path), owned
  QEN_HashTable package_folders;  // name -> QEN_String or null, owned
  // Globals taken out of script_globals: compiled code may still read them.
  QEN_Array retired_globals;  // QEN_ScriptObjectProperty, owned
};

// Installs the tables the runtime uses (null: none).
void SetScriptHostTables(ScriptHostTables* tables);
ScriptHostTables* GetScriptHostTables();

// Null while no tables are installed.
QEN_HashTable* GetScriptGlobalTable();
QEN_HashTable* GetPackageFileTable();
QEN_HashTable* GetPackageFolderTable();
QEN_ScriptObjectProperty* FindScriptGlobal(const QEN_String& name);
// Takes a global's entry out of the table. Classes that declared or bound it
// keep raw pointers to it, so it is freed with the tables, not here.
void RetireScriptGlobal(QEN_HashEntry* entry);

// The natives' way to report a runtime error or warning to the calling context.
using ScriptErrorReporter = void (*)(QEN_ScriptContext* context, const char* text, bool warning);
void SetScriptErrorReporter(ScriptErrorReporter reporter);
void ReportScriptError(QEN_ScriptContext* context, const char* text);
void ReportScriptWarning(QEN_ScriptContext* context, const char* text);

// Background mode: a context whose looping block restarts lets the shell run
// one engine frame (or handle one window message). The shell installs its
// RunIdleFrame here; true from it means the application quits. Without one
// nothing runs and the answer is false.
using ScriptIdleFrame = bool (*)();
void SetScriptIdleFrame(ScriptIdleFrame idle);
bool RunScriptIdleFrame();

// Element-release callback for tables whose values are owned QEN_Strings.
void FreeStringEntryCallback(QEN_HashEntry* entry, void* value, void* user_data);
