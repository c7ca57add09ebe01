#include "api/core/debug_natives.h"

#include <string>

#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_value.h"

namespace {

// Each argument's text in 8-bit characters and a blank; null arguments add nothing.
std::string ArgumentsText(QEN_Array* arguments) {
  std::string text;
  if (!arguments) return text;
  for (uint32_t i = 0; i < arguments->GetCount(); ++i) {
    auto* value = static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)));
    if (!value) continue;
    QEN_String piece;
    value->GetString(piece);
    if (piece.IsWide()) piece.ToNarrow();
    text += piece.CStr();
    text += ' ';
  }
  return text;
}

}  // namespace

QEN_ScriptValue* DebugLog(QEN_Array* arguments, QEN_ScriptContext*) {
  LogText(ArgumentsText(arguments).c_str());
  return nullptr;
}
