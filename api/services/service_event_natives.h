// The add- and remove-event natives of the service families: arguments
// (object, event, owner, function name), the owner being any engine object
// with a script context.
#pragma once
#include <string>

#include "api/core/native_args.h"
#include "events/event_manager.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_host.h"

namespace service_natives {

inline QEN_ScriptContext* OwnerContext(QEN_Array* arguments) {
  QEN_ScriptValue* owner = native_args::Value(arguments, 2);
  return owner ? owner->GetPointerContext() : nullptr;
}

// A function the owner lacks: the manager's log line, and the report to the caller.
inline void AddEvent(EventManager* events, QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptContext* owner = OwnerContext(arguments);
  if (!events || !owner) return;
  const QEN_String name = native_args::Text(arguments, 3);
  if (events->AddEvent(native_args::Int(arguments, 1), owner, name) || owner->FindFunctionByArgs(name, nullptr)) return;
  const std::string text = std::string("Any function <") + name.CStr() + "> found in context";
  ReportScriptError(context, text.c_str());
}

inline void RemoveEvent(EventManager* events, QEN_Array* arguments) {
  QEN_ScriptContext* owner = OwnerContext(arguments);
  if (events && owner) events->RemoveEvent(native_args::Int(arguments, 1), owner);
}

// Natives that read an object and do nothing more without one.
template <class T>
using ObjectArg = T* (*)(QEN_Array*, QEN_ScriptContext*);

template <class T, ObjectArg<T> Get>
QEN_ScriptValue* AddEventNative(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (T* object = Get(arguments, context)) AddEvent(&object->Events(), arguments, context);
  return nullptr;
}

template <class T, ObjectArg<T> Get>
QEN_ScriptValue* RemoveEventNative(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (T* object = Get(arguments, context)) RemoveEvent(&object->Events(), arguments);
  return nullptr;
}

}  // namespace service_natives
