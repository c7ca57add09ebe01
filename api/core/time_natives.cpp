#include "api/core/time_natives.h"

#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "foundation/files/file_system.h"

namespace time_natives {

// Hours are not folded into days. The count is read as unsigned, so a
// negative one counts from 2^32.
QEN_ScriptValue* GetTimeInfo(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t ms = native_args::UInt(a, 0);
  uint32_t seconds = ms / 1000;
  uint32_t hours = seconds / 3600;
  uint32_t minutes = (seconds - hours * 3600) / 60;
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  ScriptList_AddInt(static_cast<int32_t>(hours), list, c);
  ScriptList_AddInt(static_cast<int32_t>(minutes), list, c);
  ScriptList_AddInt(static_cast<int32_t>(seconds % 60), list, c);
  ScriptList_AddInt(static_cast<int32_t>(ms % 1000), list, c);
  return v;
}

// Milliseconds since 1970 as a 64-bit value.
QEN_ScriptValue* GetLocalTime(QEN_Array*, QEN_ScriptContext* c) {
  uint64_t ms = GetTimeMilliseconds();
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetLong(static_cast<uint32_t>(ms), static_cast<uint32_t>(ms >> 32));
  return v;
}

// No argument means updates; a kind other than 0-2 leaves the result unset.
QEN_ScriptValue* GetFPS(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t which = a && a->GetCount() > 0 ? native_args::Int(a, 0) : 1;
  if (which < 0 || which > 2) return NewScriptValueFor(c);
  NativeHost* host = GetNativeHost();
  return native_args::ReturnInt(c, host ? host->GetFramesPerSecond(which) : 0);
}

QEN_ScriptValue* GetFTime(QEN_Array*, QEN_ScriptContext* c) {
  NativeHost* host = GetNativeHost();
  return native_args::ReturnFloat(c, host ? host->GetFrameTime() : 0.0f);
}

QEN_ScriptValue* GetTime(QEN_Array*, QEN_ScriptContext* c) {
  NativeHost* host = GetNativeHost();
  return native_args::ReturnUInt(c, host ? host->GetGameTime() : 0u);
}

QEN_ScriptValue* GetHiResTime(QEN_Array*, QEN_ScriptContext* c) {
  NativeHost* host = GetNativeHost();
  return native_args::ReturnFloat(c, host ? static_cast<float>(host->GetHiResTime()) : 0.0f);
}

}  // namespace time_natives
