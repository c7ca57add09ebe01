// The Render family: drawing natives queue renderer operations through the game.
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "foundation/containers/qen_array.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

QEN_ScriptValue* RenderArgument(QEN_Array* arguments, int32_t i) {
  return static_cast<QEN_ScriptValue*>(arguments->Get(i));
}

float RenderFloatArgument(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = RenderArgument(arguments, i);
  return v ? v->GetFloat() : 0.0f;
}

QEN_ScriptValue* Render_DrawBox(QEN_Array* arguments, QEN_ScriptContext*) {
  NativeHost* host = GetNativeHost();
  if (!host) return nullptr;
  QEN_ScriptValue* colour = RenderArgument(arguments, 4);
  host->DrawBox(RenderFloatArgument(arguments, 0), RenderFloatArgument(arguments, 1), RenderFloatArgument(arguments, 2),
                RenderFloatArgument(arguments, 3), colour ? static_cast<uint32_t>(colour->GetInt()) : 0u, 0);
  return nullptr;
}

}  // namespace

void RegisterRenderNatives(NativeLibrary* library) {
  const QEN_String none;
  library->RegisterFunction(QEN_String("Render_DrawBox"), Render_DrawBox, 5, 5, QEN_ScriptType(TYPE_VOID, none), 0);
}
