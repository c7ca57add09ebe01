// The Timer natives: named game timers that call a script function of one
// parameter every period, on the game clock (milliseconds) or the
// high-resolution clock (seconds).
#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "api/core/service_host.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace timer_natives {
namespace {

using namespace native_args;

// Script objects carry this bit in the high word of their type mask.
constexpr uint32_t kScriptObjectMaskHigh = 0x2000;

ServiceHost* Host() {
  NativeHost* host = GetNativeHost();
  return host ? host->GetServiceHost() : nullptr;
}

// The timer argument 0 names, or null after "Timer is Bad Pointer".
void* TimerArg(QEN_Array* a, QEN_ScriptContext* c) {
  if (!Host()) return nullptr;
  return Native_GetObject(c, Handle(a, 0), kTimerHandleMask, "Timer");
}

void ReportMissingFunction(QEN_ScriptContext* c, const QEN_String& function) {
  ReportScriptError(c, (QEN_String("Event function: ") + function + " not found with 1 parameter").CStr());
}

QEN_ScriptValue* Timer_New(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  if (!host) return ReturnHandle(c, 0);
  QEN_ScriptValue* object = Value(a, 1);
  QEN_ScriptContext* target = object ? object->GetPointerContext() : nullptr;
  const QEN_String function = Text(a, 2);
  if (!target) {
    ReportMissingFunction(c, function);
    return ReturnHandle(c, 0);
  }
  QEN_ScriptValue* period = Value(a, 3);
  void* t = host->NewTimer(Text(a, 0), target, function, period ? period->GetDouble() : 0.0, Int(a, 4) != 0);
  return ReturnHandle(c, t ? HandleOf(t) : 0);
}

QEN_ScriptValue* Timer_Get(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  void* t = host ? host->FindTimer(Text(a, 0)) : nullptr;
  return ReturnHandle(c, t ? HandleOf(t) : 0);
}

#define TIMER_OR(neutral)   \
  void* t = TimerArg(a, c); \
  if (!t) return neutral;   \
  ServiceHost* host = Host();

QEN_ScriptValue* Timer_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(nullptr);
  host->DeleteTimer(t);
  return nullptr;
}

QEN_ScriptValue* Timer_DeleteAll(QEN_Array*, QEN_ScriptContext*) {
  if (ServiceHost* host = Host()) host->DeleteAllTimers();
  return nullptr;
}

QEN_ScriptValue* Timer_Start(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(nullptr);
  host->StartTimer(t);
  return nullptr;
}

QEN_ScriptValue* Timer_Stop(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(nullptr);
  host->StopTimer(t);
  return nullptr;
}

QEN_ScriptValue* Timer_Reset(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(nullptr);
  host->ResetTimer(t);
  return nullptr;
}

QEN_ScriptValue* Timer_SetFrequency(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(nullptr);
  QEN_ScriptValue* period = Value(a, 1);
  host->SetTimerPeriod(t, period ? period->GetDouble() : 0.0);
  return nullptr;
}

QEN_ScriptValue* Timer_GetFrequency(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(ReturnInt(c, 0));
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetDouble(host->GetTimerPeriod(t));
  return v;
}

QEN_ScriptValue* Timer_IsStopped(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(ReturnInt(c, 0));
  return ReturnInt(c, host->IsTimerStopped(t) ? 1 : 0);
}

QEN_ScriptValue* Timer_SetUserData(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(nullptr);
  const EngineHandle object = Handle(a, 1);
  const bool script_object = Value(a, 2) ? Int(a, 2) != 0 : true;
  QEN_ScriptContext* owner = nullptr;
  if (script_object && object && Native_HasTypeMask(object, 0, kScriptObjectMaskHigh))
    owner = Value(a, 1)->GetPointerContext();
  host->SetTimerUserData(t, object, owner);
  return nullptr;
}

QEN_ScriptValue* Timer_GetUserData(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(ReturnHandle(c, 0));
  QEN_ScriptContext* owner = nullptr;
  const EngineHandle object = host->GetTimerUserData(t, &owner);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(owner, object, QEN_String());
  return v;
}

QEN_ScriptValue* Timer_SetCallback(QEN_Array* a, QEN_ScriptContext* c) {
  TIMER_OR(nullptr);
  QEN_ScriptValue* object = Value(a, 1);
  QEN_ScriptContext* target = object ? object->GetPointerContext() : nullptr;
  host->SetTimerCallback(t, target, Text(a, 2), c);
  return nullptr;
}

#undef TIMER_OR

}  // namespace
}  // namespace timer_natives

void RegisterTimerNatives(NativeLibrary* library) {
  using namespace timer_natives;
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"Timer_New", Timer_New, 4, 5, TYPE_POINTER},
      {"Timer_Get", Timer_Get, 1, 1, TYPE_POINTER},
      {"Timer_Delete", Timer_Delete, 1, 1, TYPE_VOID},
      {"Timer_DeleteAll", Timer_DeleteAll, 0, 0, TYPE_VOID},
      {"Timer_Start", Timer_Start, 1, 1, TYPE_VOID},
      {"Timer_Stop", Timer_Stop, 1, 1, TYPE_VOID},
      {"Timer_Reset", Timer_Reset, 1, 1, TYPE_VOID},
      {"Timer_SetFrequency", Timer_SetFrequency, 2, 2, TYPE_VOID},
      {"Timer_GetFrequency", Timer_GetFrequency, 1, 1, TYPE_INT},
      {"Timer_IsStopped", Timer_IsStopped, 1, 1, TYPE_INT},
      {"Timer_SetUserData", Timer_SetUserData, 2, 3, TYPE_VOID},
      {"Timer_GetUserData", Timer_GetUserData, 1, 1, TYPE_INT},
      {"Timer_SetCallback", Timer_SetCallback, 3, 3, TYPE_VOID},
  };
  for (const Row& r : kRows) native_args::Register(library, r.name, r.callback, r.min_args, r.max_args, r.type);
}
