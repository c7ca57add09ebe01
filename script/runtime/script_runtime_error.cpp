#include "script/runtime/script_runtime_error.h"

#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_context.h"

void ReportScriptRuntimeError(QEN_ScriptContext* context, ScriptRuntimeErrorCode code, const QEN_String& text1,
                              const QEN_String& text2) {
  if (context) context->ReportErrorHere(code, text1.CStr(), text2.CStr(), false);
}
