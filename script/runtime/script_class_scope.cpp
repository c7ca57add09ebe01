#include "script/runtime/script_class_scope.h"

#include <new>

#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_value.h"

QEN_Script* ScopeScript(ScriptClassScope* scope) {
  QEN_Script* script = scope ? scope->GetScopeScript() : nullptr;
  return script ? script : QEN_Script::GetCurrent();
}

QEN_ScriptValue* NewScopeValue(ScriptClassScope* scope) {
  QEN_Script* script = ScopeScript(scope);
  return script ? script->NewValue() : new (std::nothrow) QEN_ScriptValue();
}

NativeFunction* FindScopeNative(ScriptClassScope* scope, const QEN_String& name) {
  QEN_Script* script = ScopeScript(scope);
  NativeFunction* native = script ? script->FindNative(name, -1) : nullptr;
  if (!native) Log("Compiled class -> native function <%s> is not registered!", name.CStr());
  return native;
}
