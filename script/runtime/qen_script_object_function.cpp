#include "script/runtime/qen_script_object_function.h"

#include <new>

#include "foundation/files/file.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compact_loop.h"
#include "script/runtime/script_record_io.h"

namespace {

// By-reference flag, name, a type record (1 + 1 + 4 + 4) and the default flag.
constexpr uint32_t kMinArgumentRecord = 16;
const char kResultLocalPrefix[] = "__#hiddenvar#__";

int DeleteArgumentCallback(void* argument, void*) {
  delete static_cast<ScriptArgument*>(argument);
  return 0;
}

}  // namespace

ScriptArgument::~ScriptArgument() {
  ForgetProgramHandle(this);
  ReleaseScriptValue(default_value);
}

QEN_ScriptObjectFunction::QEN_ScriptObjectFunction(QEN_Script* script) : script(script) {
  body_kind = SCRIPT_BODY_FUNCTION;
  // Ids come from the compiler object's counter: an address cut to the 32 bits
  // a lookup used to keep could name two functions at once.
  function_id = script ? script->NextFunctionId() : static_cast<int64_t>(reinterpret_cast<intptr_t>(this));
}

QEN_ScriptObjectFunction::~QEN_ScriptObjectFunction() {
  DeleteCompactLoop(compact);
  DeleteCompactLoop(stale_compact);
  arguments.Items().Free(DeleteArgumentCallback);
}

ScriptArgument* QEN_ScriptObjectFunction::GetArgument(uint32_t i) const {
  return i < arguments.GetCount() ? static_cast<ScriptArgument*>(arguments.Items().Get(static_cast<int32_t>(i)))
                                  : nullptr;
}

bool QEN_ScriptObjectFunction::AddArgument(ScriptArgument* argument) {
  return argument && arguments.Push(argument) >= 0;
}

void QEN_ScriptObjectFunction::Save(File& stream, QEN_ScriptObject& owner) const {
  QEN_ScriptObjectBody::Save(stream, owner);
  stream.WriteByte(flags);
  stream.WriteSizedString(annotation);
  stream.WriteInt(min_args);
  stream.WriteInt(max_args);
  stream.WriteInt(static_cast<int32_t>(GetArgumentCount()));
  for (uint32_t i = 0; i < GetArgumentCount(); ++i) {
    const ScriptArgument* argument = GetArgument(i);
    stream.WriteByte(argument->by_reference ? 1 : 0);
    stream.WriteSizedString(argument->name);
    argument->type.Save(stream, &owner);
    stream.WriteByte(argument->default_value ? 1 : 0);
    if (argument->default_value) argument->default_value->Save(stream, &owner);
  }
  return_type.Save(stream, &owner);
  stream.WriteLong(function_id);
}

bool QEN_ScriptObjectFunction::Load(File& stream, QEN_ScriptObject& owner) {
  int32_t min_word, max_word;
  uint32_t count;
  if (!QEN_ScriptObjectBody::Load(stream, owner) || !ScriptReadByte(stream, flags) ||
      !ScriptReadSizedString(stream, annotation) || !ScriptReadInt(stream, min_word) ||
      !ScriptReadInt(stream, max_word) || !ScriptReadCount(stream, count, kMinArgumentRecord)) {
    ScriptLogBadRecord("function");
    return false;
  }
  min_args = static_cast<uint16_t>(min_word);
  max_args = static_cast<uint16_t>(max_word);
  for (uint32_t i = 0; i < count; ++i) {
    auto* argument = new (std::nothrow) ScriptArgument();
    if (!argument) return false;
    if (!AddArgument(argument)) {
      delete argument;
      return false;
    }
    uint8_t by_reference, has_default;
    if (!ScriptReadByte(stream, by_reference) || !ScriptReadSizedString(stream, argument->name) ||
        !argument->type.Load(stream, &owner) || !ScriptReadByte(stream, has_default)) {
      ScriptLogBadRecord("function");
      return false;
    }
    argument->by_reference = by_reference ? 1 : 0;
    if (argument->by_reference) ++by_reference_count;
    if (has_default) {
      QEN_Script* maker = owner.GetScript();
      argument->default_value = maker ? maker->NewValue() : new (std::nothrow) QEN_ScriptValue();
      if (!argument->default_value || !argument->default_value->Load(stream, &owner)) return false;
    }
  }
  owner_class = &owner;
  int64_t id;
  if (!return_type.Load(stream, &owner) || !ScriptReadLong(stream, id)) {
    ScriptLogBadRecord("function");
    return false;
  }
  function_id = id;
  if (owner.GetScript()) owner.GetScript()->NoteFunctionId(id);
  if (return_type.type_code != TYPE_VOID) {
    QEN_String hidden(kResultLocalPrefix);
    hidden += name;
    QEN_ScriptObjectProperty* local = FindLocal(hidden);
    result_local = local ? (local->GetPropertyIndex() & 0x7fff) : -1;
  }
  return true;
}
