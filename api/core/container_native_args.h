// Argument reading and result building shared by the container natives.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

inline QEN_ScriptValue* ContainerArg(QEN_Array* arguments, int32_t i) {
  return static_cast<QEN_ScriptValue*>(arguments->Get(i));
}

inline int32_t ContainerArgInt(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = ContainerArg(arguments, i);
  return v ? v->GetInt() : 0;
}

inline EngineHandle ContainerArgHandle(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = ContainerArg(arguments, i);
  return v ? v->GetPointer() : 0;
}

inline QEN_String ContainerArgText(QEN_Array* arguments, int32_t i) {
  QEN_String text;
  if (QEN_ScriptValue* v = ContainerArg(arguments, i)) v->GetString(text);
  return text;
}

inline QEN_ScriptValue* ContainerIntResult(QEN_ScriptContext* context, int32_t n) {
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetInt(n);
  return r;
}

// A new value of the context holding a deep copy; null when memory runs out.
inline QEN_ScriptValue* ContainerCopy(QEN_ScriptContext* context, const QEN_ScriptValue* source) {
  QEN_ScriptValue* copy = context->NewValue();
  if (copy && source) copy->Assign(*source);
  if (copy && !source) copy->SetInt(0);
  return copy;
}

// A null handle with an empty class name, the failed creation's result.
inline QEN_ScriptValue* ContainerHandleResult(QEN_ScriptContext* context, EngineHandle handle,
                                              const char* class_name = "") {
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetPointer(nullptr, handle, QEN_String(class_name));
  return r;
}

inline void RegisterContainerNative(NativeLibrary* library, const char* name, NativeCallback callback, int32_t min_args,
                                    int32_t max_args, int32_t type) {
  library->RegisterFunction(QEN_String(name), callback, min_args, max_args, QEN_ScriptType(type, QEN_String()), 0);
}
