// The FFEffect family: force-feedback effect sets of a joystick slot, loaded
// from effect files or made empty, played, stopped and released as a whole.
// A null effect is ignored; any other handle must be a live effect set.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/input/input_host.h"
#include "script/runtime/script_types.h"

namespace ff_effect_natives {

namespace {

using native_args::Int;
using native_args::Text;

// The effect handle of argument 0, or 0 for the null one and after the report for a stale or foreign one.
EngineHandle EffectArg(QEN_Array* a, QEN_ScriptContext* c) {
  const EngineHandle h = native_args::Handle(a, 0);
  if (!h) return 0;
  return Native_GetObject(c, h, kFFEffectTypeMask, "FFEffect") ? h : 0;
}

QEN_ScriptValue* FFEffect_Load(QEN_Array* a, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  return native_args::ReturnHandle(c, host ? host->LoadFFEffect(Text(a, 0), Int(a, 1)) : 0);
}

QEN_ScriptValue* FFEffect_New(QEN_Array* a, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  return native_args::ReturnHandle(c, host ? host->NewFFEffect(Text(a, 0), Int(a, 1), Int(a, 2)) : 0);
}

QEN_ScriptValue* FFEffect_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  if (const EngineHandle h = EffectArg(a, c); h && host) host->DeleteFFEffect(h);
  return nullptr;
}

QEN_ScriptValue* FFEffect_Start(QEN_Array* a, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  if (const EngineHandle h = EffectArg(a, c); h && host) host->StartFFEffect(h);
  return nullptr;
}

QEN_ScriptValue* FFEffect_Stop(QEN_Array* a, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  if (const EngineHandle h = EffectArg(a, c); h && host) host->StopFFEffect(h);
  return nullptr;
}

// The other arguments are read before the handle: its report may end the calling frame.
QEN_ScriptValue* FFEffect_SetNodeProperty(QEN_Array* a, QEN_ScriptContext* c) {
  const int32_t node = Int(a, 1), property = Int(a, 2);
  const float value = native_args::Float(a, 3);
  InputHost* host = GetInputHost();
  if (const EngineHandle h = EffectArg(a, c); h && host) host->SetFFEffectNodeProperty(h, node, property, value);
  return nullptr;
}

QEN_ScriptValue* FFEffect_GetNodeProperty(QEN_Array* a, QEN_ScriptContext* c) {
  const int32_t node = Int(a, 1), property = Int(a, 2);
  InputHost* host = GetInputHost();
  const EngineHandle h = EffectArg(a, c);
  return native_args::ReturnFloat(c, h && host ? host->GetFFEffectNodeProperty(h, node, property) : 0.0f);
}

// clang-format off
const native_args::NativeRow kFFEffectNatives[] = {
    {"FFEffect_Load", FFEffect_Load, 1, 2, TYPE_POINTER},
    {"FFEffect_New", FFEffect_New, 2, 3, TYPE_POINTER},
    {"FFEffect_Delete", FFEffect_Delete, 1, 1, TYPE_VOID},
    {"FFEffect_Start", FFEffect_Start, 1, 1, TYPE_VOID},
    {"FFEffect_Stop", FFEffect_Stop, 1, 1, TYPE_VOID},
    {"FFEffect_SetNodeProperty", FFEffect_SetNodeProperty, 4, 4, TYPE_VOID},
    {"FFEffect_GetNodeProperty", FFEffect_GetNodeProperty, 3, 3, TYPE_FLOAT},
};
// clang-format on

}  // namespace

}  // namespace ff_effect_natives

void RegisterFFEffectNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, ff_effect_natives::kFFEffectNatives);
}
