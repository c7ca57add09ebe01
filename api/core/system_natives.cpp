// The System family. Its registrar grows with the family; the application
// rows come first.
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/script_types.h"

namespace {

QEN_ScriptValue* System_Exit(QEN_Array*, QEN_ScriptContext*) {
  if (NativeHost* host = GetNativeHost()) host->Exit();
  return nullptr;
}

}  // namespace

void RegisterSystemNatives(NativeLibrary* library) {
  const QEN_String none;
  library->RegisterFunction(QEN_String("System_Exit"), System_Exit, 0, 0, QEN_ScriptType(TYPE_VOID, none), 0);
}
