#include "script/runtime/script_runtime_error.h"

#include "foundation/qen_string.h"
#include "script/runtime/script_host.h"

void ReportScriptRuntimeError(QEN_ScriptContext* context, int, const QEN_String& text) {
  ReportScriptError(context, text.CStr());
}
