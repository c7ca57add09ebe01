#include "script/runtime/qen_script_context.h"

#include <new>

#include "foundation/log.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_value.h"

QEN_ScriptContext::~QEN_ScriptContext() {
  while (!temporaries_.IsEmpty()) PopTemporaries();
  temporaries_.Free();
}

QEN_Script* QEN_ScriptContext::ValueScript() const {
  return script_ ? script_ : QEN_Script::GetCurrent();
}

QEN_ScriptValue* QEN_ScriptContext::NewValue() {
  QEN_Script* script = ValueScript();
  QEN_ScriptValue* value = script ? script->NewValue() : new (std::nothrow) QEN_ScriptValue();
  if (value) value->SetContext(this);
  return value;
}

bool QEN_ScriptContext::PushTemporaries() {
  auto* step = new (std::nothrow) QEN_Array(0, 8);
  if (!step) return false;
  if (temporaries_.Push(step) < 0) {
    delete step;
    return false;
  }
  return true;
}

void QEN_ScriptContext::PopTemporaries() {
  auto* step = static_cast<QEN_Array*>(temporaries_.Pop());
  if (!step) return;
  QEN_Script* script = ValueScript();
  for (uint32_t i = 0; i < step->GetCount(); ++i) {
    auto* value = static_cast<QEN_ScriptValue*>(step->Get(static_cast<int32_t>(i)));
    if (script)
      script->ReleaseValue(value);
    else
      delete value;
  }
  delete step;
}

void QEN_ScriptContext::RegisterTemp(QEN_ScriptValue* value) {
  QEN_Script* script = ValueScript();
  if (temporaries_.IsEmpty()) {
    if (script)
      script->AddGarbage(value);
    else if (value && !value->IsQueued())
      delete value;
    return;
  }
  if (!value || value->IsQueued()) return;
  value->SetFlags(value->GetFlags() | SCRIPT_FLAG_QUEUED);
  // After a memory report values are kept rather than released.
  if (script && script->HasMemoryError()) return;
  auto* step = static_cast<QEN_Array*>(temporaries_.Get(static_cast<int32_t>(temporaries_.GetCount() - 1)));
  if (step->Push(value) < 0) {
    Log("SCRIPT -> CRITICAL ERROR(3) MEMORY PROBLEM!!! GARBAGE COLLECTOR FULL!!!");
    if (script) script->ReportMemory();
  }
}

QEN_ScriptValue* QEN_ScriptContext::NewTempValue() {
  QEN_ScriptValue* value = NewValue();
  RegisterTemp(value);
  return value;
}

QEN_ScriptValue* QEN_ScriptContext::CallFunctionByName(const QEN_String&, QEN_ScriptList*,
                                                       QEN_ScriptList*, QEN_ScriptContext*) {
  // Only a context bound to a class has functions to call, and binding to a
  // class arrives with the interpreter.
  return nullptr;
}
