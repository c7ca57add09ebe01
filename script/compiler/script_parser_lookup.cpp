// Name lookup and calls as far as the expression and statement parsers need
// them: variables (locals, properties, externals, script globals), constants
// (libraries, script globals, the class), implicit locals and externals, a
// call's resolution to a script function or a native, and expression types.
//
// Calls are completed or reported when their class ends (script_parser_class.cpp).
#include <new>

#include "script/compiler/script_parser_internal.h"
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace script_parser {

namespace {

void SetLong64(QEN_ScriptValue& value, int64_t n) {
  auto bits = static_cast<uint64_t>(n);
  value.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

void SetULong64(QEN_ScriptValue& value, uint64_t n) {
  value.SetULong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
}

bool ValueHasSideEffects(const QEN_ScriptValue* value) {
  if (!value) return false;
  uint8_t ref = value->GetRefKind();
  if (ref == SCRIPT_REF_FUNCTION || ref == SCRIPT_REF_SENTENCE) return true;
  const QEN_Array& addresses = value->GetAddresses();
  for (uint32_t i = 0; i < addresses.GetCount(); ++i) {
    auto* address = static_cast<const QEN_ScriptAddress*>(addresses.Get(static_cast<int32_t>(i)));
    if (!address) continue;
    if (address->call) return true;
    for (uint32_t j = 0; j < address->indexes.GetCount(); ++j)
      if (HasSideEffects(static_cast<const QEN_ScriptExpression*>(address->indexes.Get(static_cast<int32_t>(j)))))
        return true;
  }
  return false;
}

// A list's size expressions are copied with the compiler's cloner, so the
// leaf values come from its allocator; without a compiler none are copied.
QEN_ScriptList* NewEmptyList(QEN_Script* script, const QEN_ScriptType& type) {
  auto* list = new (std::nothrow) QEN_ScriptList(QEN_ScriptType(type.element_type_code, type.class_name));
  if (!list || !script || type.GetExpressionCount() == 0) return list;
  auto* copies = new (std::nothrow) QEN_Array();
  if (!copies) return list;
  for (uint32_t i = 0; i < type.expressions->GetCount(); ++i) {
    auto* node = static_cast<const QEN_ScriptExpression*>(type.expressions->Get(static_cast<int32_t>(i)));
    QEN_ScriptExpression* clone = script->CloneExpression(node);
    if (clone && copies->Push(clone) < 0) delete clone;
  }
  list->element_type.ClearExpressions();
  list->element_type.expressions = copies;
  return list;
}

}  // namespace

// The one empty-value rule; the compiler's member and the code-only helper
// both come here.
void EmptyValueOfType(QEN_Script* script, QEN_ScriptValue& value, const QEN_ScriptType& type) {
  switch (type.type_code) {
    case TYPE_BOOL: value.SetBool(0); break;
    case TYPE_UBYTE: value.SetUByte(0); break;
    case TYPE_BYTE: value.SetByte(0); break;
    case TYPE_USHORT: value.SetUShort(0); break;
    case TYPE_SHORT: value.SetShort(0); break;
    case TYPE_UINT: value.SetUInt(0); break;
    case TYPE_INT: value.SetInt(0); break;
    case TYPE_ULONG: value.SetULong(0, 0); break;
    case TYPE_LONG: value.SetLong(0, 0); break;
    case TYPE_FLOAT: value.SetFloat(0.0f); break;
    case TYPE_DOUBLE: value.SetDouble(0.0); break;
    case TYPE_POINTER: value.SetPointer(nullptr, 0, type.class_name); break;
    case TYPE_STRING: value.SetString(QEN_String()); break;
    case TYPE_BUFFER: value.SetBufferSize(0); break;
    case TYPE_OBJECT: value.SetObject(type.class_name, 0); break;
    case TYPE_LIST:
      if (QEN_ScriptList* list = NewEmptyList(script, type)) value.SetListPointer(list);
      break;
    case TYPE_LIST_VALUES:
      if (QEN_ScriptList* list = NewEmptyList(script, type)) value.SetListValuesPointer(list);
      break;
    default:
      value.Clear();
      value.SetType(static_cast<uint8_t>(type.type_code));
      break;
  }
}

void ConvertValueToType(QEN_ScriptValue& out, const QEN_ScriptType& type, const QEN_ScriptValue& from) {
  if (&out == &from) {
    // Converting in place: the setters clear the value before reading it.
    QEN_ScriptValue copy;
    copy.Assign(from);
    ConvertValueToType(out, type, copy);
    return;
  }
  const QEN_ScriptValue& source = from;
  switch (type.type_code) {
    case TYPE_BOOL: out.SetBool(source.GetBool()); break;
    case TYPE_UBYTE: out.SetUByte(source.GetUByte()); break;
    case TYPE_BYTE: out.SetByte(source.GetByte()); break;
    case TYPE_USHORT: out.SetUShort(source.GetUShort()); break;
    case TYPE_SHORT: out.SetShort(source.GetShort()); break;
    case TYPE_UINT: out.SetUInt(source.GetUInt()); break;
    case TYPE_INT: out.SetInt(source.GetInt()); break;
    case TYPE_ULONG: SetULong64(out, source.GetULong()); break;
    case TYPE_LONG: SetLong64(out, source.GetLong()); break;
    case TYPE_FLOAT: out.SetFloat(source.GetFloat()); break;
    case TYPE_DOUBLE: out.SetDouble(source.GetDouble()); break;
    case TYPE_STRING: {
      QEN_String text;
      source.GetString(text);
      out.SetString(text);
      break;
    }
    case TYPE_POINTER:
    case TYPE_LIST:
    case TYPE_BUFFER:
    case TYPE_LIST_VALUES:
    case TYPE_OBJECT:
      // The interpreter's own conversion, so a folded cast gives what the
      // running program would; lists and buffers are copies with one owner.
      out.Assign(source);
      out.ConvertTo(static_cast<uint8_t>(type.type_code));
      break;
    default:
      out.Clear();
      out.SetType(static_cast<uint8_t>(type.type_code));
      break;
  }
}

QEN_ScriptExpressionNOP* MakeLeaf(QEN_ScriptValue* value) {
  auto* leaf = new (std::nothrow) QEN_ScriptExpressionNOP();
  if (!leaf) {
    if (value) ReleaseScriptValue(value);
    return nullptr;
  }
  leaf->SetOwnsValue(true);
  leaf->SetValue(value);
  return leaf;
}


void SetEmptyValueOf(QEN_ScriptValue& value, int32_t type_code) {
  // A bare code has no size expressions, so no cloner is needed.
  EmptyValueOfType(nullptr, value, QEN_ScriptType(type_code, QEN_String()));
}

void ConvertValueTo(QEN_ScriptValue& out, const QEN_ScriptValue& source, int32_t type_code) {
  ConvertValueToType(out, QEN_ScriptType(type_code, QEN_String()), source);
}

bool IsConstantLeaf(const QEN_ScriptExpression* node) {
  return node && node->IsLeaf() && node->Value() && node->Value()->GetRefKind() == SCRIPT_REF_NONE;
}

bool HasSideEffects(const QEN_ScriptExpression* node) {
  if (!node) return false;
  if (node->IsLeaf()) return ValueHasSideEffects(node->Value());
  return HasSideEffects(node->Left()) || HasSideEffects(node->Right());
}

}  // namespace script_parser

void ScriptCompiler::SetEmptyValue(QEN_ScriptValue& value, const QEN_ScriptType& type) {
  script_parser::EmptyValueOfType(&program, value, type);
}

void ScriptCompiler::ConvertValue(QEN_ScriptValue& value, const QEN_ScriptType& type, const QEN_ScriptValue& source) {
  script_parser::ConvertValueToType(value, type, source);
}


namespace {

// Call flag bit 5: the call was written with a qualifier.
constexpr uint32_t kCallWrittenQualified = 0x20;

}  // namespace

// The line alone: the file's path is not copied out per sentence.
int32_t ScriptCompiler::MappedLine() const { return GetLine(); }

namespace {

QEN_ScriptObjectProperty* FindClassExternal(const QEN_ScriptObject* script_class, const QEN_String& name,
                                            int depth = 0) {
  if (!script_class || depth > 64) return nullptr;
  if (QEN_ScriptObjectProperty* external = script_class->FindExternal(name)) return external;
  for (uint32_t i = 0; i < script_class->GetBaseCount(); ++i)
    if (QEN_ScriptObjectProperty* external = FindClassExternal(script_class->GetBase(i), name, depth + 1))
      return external;
  return nullptr;
}

}  // namespace

// Locals of the body, properties of the class and its bases, the running
// context's own variables (run-time compiles), externals and class globals,
// then the engine's script globals under the package-qualified name first.
QEN_ScriptObjectProperty* ScriptCompiler::FindVariable(const QEN_String& name, QEN_ScriptObject* script_class) {
  auto* body = static_cast<QEN_ScriptObjectBody*>(state_.lexer.current_body);
  if (body) {
    if (QEN_ScriptObjectProperty* local = body->FindLocal(name)) return local;
  }
  if (!script_class) script_class = state_.lexer.current_class;
  if (!script_class) return nullptr;
  if (QEN_ScriptObjectProperty* property = script_class->FindProperty(name)) return property;
  if (state_.lexer.context)
    if (QEN_ScriptObjectProperty* variable = state_.lexer.context->FindProperty(name)) return variable;
  if (QEN_ScriptObjectProperty* external = FindClassExternal(script_class, name)) return external;
  for (uint32_t i = 0; i < program.implicit_externals_.GetCount(); ++i) {
    QEN_ScriptObjectProperty* external = GetImplicitExternal(i);
    if (external->GetName().CompareNoCase(name) == 0) return external;
  }
  if (QEN_ScriptObjectProperty* global = script_class->FindGlobal(name)) return global;
  if (!script_class->GetPackage().IsEmpty())
    if (QEN_ScriptObjectProperty* global = FindScriptGlobal(script_class->GetPackage() + name)) return global;
  return FindScriptGlobal(name);
}

// The constant lookup of the declarations (libraries, script globals, the
// class and its outer classes) for the class being searched.
QEN_ScriptObjectProperty* ScriptCompiler::FindOperandConstant(const QEN_String& name, QEN_ScriptObject* script_class) {
  return FindConstant(name, true, true, script_class ? script_class : state_.lexer.current_class);
}

QEN_ScriptObjectProperty* ScriptCompiler::MakeImplicitLocal(const QEN_String& name) {
  auto* body = static_cast<QEN_ScriptObjectBody*>(state_.lexer.current_body);
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (!body || !script_class) return nullptr;
  auto* local = new (std::nothrow) QEN_ScriptObjectProperty(name);
  if (!local) return nullptr;
  auto count = static_cast<int32_t>(body->ordered_locals.GetCount());
  local->SetPropertyIndex(static_cast<uint16_t>(count + SCRIPT_LOCAL_INDEX_BIT));
  local->SetFlags2(local->GetFlags2() | SCRIPT_FLAG2_PROPERTY_SLOT);
  script_class->AddLocal(local);
  body->AddLocal(local);
  state_.last_implicit_local = local;
  auto after = static_cast<int32_t>(body->ordered_locals.GetCount());
  if (script_class->max_locals < after) script_class->max_locals = after;
  return local;
}

// A name read as a value that nothing declares: an external of the class
// until the unit ends (ResolveImplicitExternals), remembered with where it
// was first read.
QEN_ScriptObjectProperty* ScriptCompiler::MakeImplicitExternal(const QEN_String& name) {
  for (uint32_t i = 0; i < program.implicit_externals_.GetCount(); ++i) {
    QEN_ScriptObjectProperty* known = GetImplicitExternal(i);
    if (known->GetName().CompareNoCase(name) == 0) return known;
  }
  auto* external = new (std::nothrow) QEN_ScriptObjectProperty(name);
  auto* where = new (std::nothrow) ScriptImplicitLocation();
  if (!external || !where) {
    delete external;
    delete where;
    return nullptr;
  }
  external->SetFlags(external->GetFlags() | SCRIPT_FLAG_EXTERNAL);
  where->line = state_.lexer.line;
  where->column = state_.lexer.column;
  if (program.implicit_externals_.Push(external) < 0) {
    delete external;
    delete where;
    return nullptr;
  }
  program.implicit_locations_.Push(where);
  program.implicit_owner_.Push(state_.lexer.current_class);
  return external;
}

QEN_ScriptObjectProperty* ScriptCompiler::GetImplicitExternal(uint32_t i) const {
  return static_cast<QEN_ScriptObjectProperty*>(program.implicit_externals_.Get(static_cast<int32_t>(i)));
}

void ScriptCompiler::FreeImplicitExternals() {
  for (uint32_t i = 0; i < program.implicit_externals_.GetCount(); ++i) delete GetImplicitExternal(i);
  for (uint32_t i = 0; i < program.implicit_locations_.GetCount(); ++i)
    delete static_cast<ScriptImplicitLocation*>(program.implicit_locations_.Get(static_cast<int32_t>(i)));
  program.implicit_externals_.Clear();
  program.implicit_locations_.Clear();
  program.implicit_owner_.Clear();
}

namespace {

struct PseudoFunction {
  const char* name;
  int32_t kind;
  uint32_t min_args;
  uint32_t max_args;
  int32_t result;
  bool own_arguments;  // the runtime evaluates the argument itself
};

constexpr PseudoFunction kPseudoFunctions[] = {
    {"_call", SCRIPT_SENTENCE_CALL_CALL, 1, 2, TYPE_VALUE, false},
    {"_implements", SCRIPT_SENTENCE_CALL_IMPLEMENTS, 1, 1, TYPE_INT, false},
    {"_change", SCRIPT_SENTENCE_CALL_CHANGE, 1, 1, TYPE_INT, false},
    {"_state", SCRIPT_SENTENCE_CALL_STATE, 0, 0, TYPE_STRING, false},
    {"_set", SCRIPT_SENTENCE_CALL_SET, 2, 2, TYPE_INT, false},
    {"_unset", SCRIPT_SENTENCE_CALL_UNSET, 1, 1, TYPE_BOOL, false},
    {"_clear", SCRIPT_SENTENCE_CALL_CLEAR, 0, 0, TYPE_BOOL, false},
    {"_get", SCRIPT_SENTENCE_CALL_GET, 1, 1, TYPE_VALUE, false},
    {"_instanceof", SCRIPT_SENTENCE_CALL_INSTANCEOF, 1, 1, TYPE_INT, false},
    {"_sizeof", SCRIPT_SENTENCE_CALL_SIZEOF, 1, 1, TYPE_INT, true},
    {"sizeof", SCRIPT_SENTENCE_CALL_SIZEOF, 1, 1, TYPE_INT, true},
    {"_typeof", SCRIPT_SENTENCE_CALL_TYPEOF, 1, 1, TYPE_INT, true},
    {"typeof", SCRIPT_SENTENCE_CALL_TYPEOF, 1, 1, TYPE_INT, true},
    {"_eval", SCRIPT_SENTENCE_CALL_EVAL, 1, 1, TYPE_VALUE, false},
    {"_run", SCRIPT_SENTENCE_CALL_RUN, 1, 1, TYPE_INT, false},
};

const PseudoFunction* FindPseudoFunction(const QEN_String& name) {
  for (const auto& pseudo : kPseudoFunctions)
    if (name.CompareNoCase(QEN_String(pseudo.name)) == 0) return &pseudo;
  return nullptr;
}

bool AllConstantArguments(const QEN_ScriptSentenceCall& call) {
  for (uint32_t i = 0; i < call.GetArgumentCount(); ++i) {
    const QEN_ScriptExpression* node = call.arguments->GetExpression(i);
    if (!script_parser::IsConstantLeaf(node) || !node->Value()->IsConstant()) return false;
  }
  return true;
}

}  // namespace

// A call: a script function of the class (or of a class it implements), a
// native, a pseudo function, or a method bound when the script runs. A name
// not declared yet, or a count the function does not take, leaves the call
// pending until the class ends (CompletePendingCalls).
QEN_ScriptSentenceCall* ScriptCompiler::ParseCall(const QEN_String& name, bool value_use, bool lookup, bool qualified,
                                              const QEN_String& qualifier) {
  int32_t line = MappedLine();
  int32_t column = state_.lexer.column;
  auto* call = new (std::nothrow) QEN_ScriptSentenceCall(SCRIPT_SENTENCE_CALL);
  if (!call) {
    ReportCompileError(15);
    return nullptr;
  }
  call->name = name;
  if (qualified) call->flags |= kCallWrittenQualified;
  QEN_ScriptType result(TYPE_VALUE, QEN_String());
  uint32_t n = 0;
  if (state_.lexer.token.kind != TOKEN_SEMICOLON) {
    call->arguments = ParseArgumentList();
    if (!call->arguments) {
      delete call;
      return nullptr;
    }
    n = call->arguments->GetCount();
  }
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (!script_class && !state_.lexer.directives_as_tokens) {
    delete call;
    return nullptr;
  }
  if (n > 0) call->flags |= SCRIPT_CALL_EVALUATE_ARGUMENTS;
  uint32_t min_args = 0;
  uint32_t max_args = NATIVE_ANY_ARGUMENTS;
  bool unresolved = false;
  NativeFunction* native = nullptr;
  const PseudoFunction* pseudo = nullptr;
  if (lookup) {
    QEN_ScriptObjectFunction* function =
        script_class ? script_class->FindFunction(name, qualified, qualifier, static_cast<int32_t>(n), false, false)
                     : nullptr;
    if (function) {
      min_args = function->min_args;
      max_args = function->GetArgumentCount();
      call->target = function;
      if (qualified) call->flags |= SCRIPT_CALL_DIRECT;
      result.Assign(function->return_type);
    } else if (program.switches_.enable_use_of_api && (native = program.FindNative(name, static_cast<int32_t>(n)))) {
      result.Assign(native->return_type);
      call->target = native->target;
      if (native->plugin) call->flags |= SCRIPT_CALL_PLUGIN;
      if (native->debug) call->flags |= SCRIPT_CALL_DEBUG;
      min_args = native->min_args;
      max_args = native->max_args;
    } else if (qualified) {
      ReportCompileError(58, name.CStr());
      delete call;
      return nullptr;
    } else if (!(pseudo = FindPseudoFunction(name))) {
      unresolved = true;
    }
  } else {
    pseudo = FindPseudoFunction(name);
    if (!pseudo) result = QEN_ScriptType(TYPE_INT, QEN_String());  // a method bound when the script runs
  }
  if (pseudo) {
    call->kind = pseudo->kind;
    min_args = pseudo->min_args;
    max_args = pseudo->max_args;
    result = QEN_ScriptType(pseudo->result, QEN_String());
    if (pseudo->own_arguments) call->flags &= ~SCRIPT_CALL_EVALUATE_ARGUMENTS;
  }
  if (!native) call->flags |= SCRIPT_CALL_SCRIPT_FUNCTION;
  call->declared_type.Assign(result);
  if (call->arguments) call->ResetArgumentSlots();
  AttachSourcePosition(call, line, column);
  if (state_.lexer.directives_as_tokens) return call;

  bool counted = lookup || pseudo;
  if (script_class && (unresolved || (counted && (n < min_args || n > max_args)))) {
    AddPendingCall(call, line, column);
    QEN_HashEntry* entry = script_class->LookupFunction(name, false, QEN_String(), static_cast<int32_t>(n), false, false);
    auto* found = entry ? static_cast<QEN_ScriptObjectFunction*>(entry->value) : nullptr;
    // A placeholder the declaration fills later; an inherited entry is left
    // as it is (it belongs to the base class's table).
    if (!entry || found) script_class->AddFunction(name, nullptr, static_cast<int32_t>(n), false);
    call->kind = SCRIPT_SENTENCE_CALL;
    call->target = nullptr;
    call->declared_type = QEN_ScriptType(TYPE_INT, QEN_String());
  }
  if (value_use && call->declared_type.type_code == TYPE_VOID) {
    ReportCompileError(44, name.CStr());
    DropPendingCall(call);
    delete call;
    return nullptr;
  }
  if (native) {
    if (native->kind == NATIVE_KIND_ALIAS) {
      call->call_mode = NATIVE_KIND_ALIAS;
      call->target = native->alias_global ? native->alias_global
                                          : FindScriptGlobal(QEN_String("__") + name + QEN_String("__"));
    } else if (native->kind == NATIVE_KIND_SCRIPT_FUNCTION) {
      call->call_mode = NATIVE_KIND_SCRIPT_FUNCTION;
    } else if (native->kind != NATIVE_KIND_NATIVE) {
      call->call_mode = n == 0 ? static_cast<uint8_t>(native->kind) : (AllConstantArguments(*call) ? 1 : 0);
    }
  }
  if (script_class && (call->flags & SCRIPT_CALL_SCRIPT_FUNCTION) && call->target &&
      !(call->flags & SCRIPT_CALL_DIRECT) && call->kind == SCRIPT_SENTENCE_CALL)
    script_class->AddCompiledCallFixup(call);
  return call;
}

void ScriptCompiler::GetValueType(QEN_ScriptType& out, QEN_ScriptObject* script_class, const QEN_ScriptValue* value) {
  out = QEN_ScriptType(TYPE_VALUE, QEN_String());
  if (!value) return;
  if (!script_class) script_class = state_.lexer.current_class;
  switch (value->GetRefKind()) {
    case SCRIPT_REF_NONE: {
      QEN_String class_name;
      if (value->GetType() == TYPE_POINTER) value->GetPointerClass(class_name);
      out = QEN_ScriptType(value->GetType(), class_name);
      return;
    }
    case SCRIPT_REF_FUNCTION: {
      auto* call = dynamic_cast<QEN_ScriptSentenceCall*>(value->GetReferencedSentence());
      // An element or member of the result has no type known before the run.
      if (!call || !value->GetAddresses().IsEmpty()) return;
      int32_t code = TypeCodeOfName(call->name);
      if (code >= 0)
        out = QEN_ScriptType(code, QEN_String());
      else
        out.Assign(call->declared_type);
      return;
    }
    case SCRIPT_REF_THIS:
      out = QEN_ScriptType(TYPE_POINTER, script_class ? script_class->GetName() : QEN_String());
      return;
    case SCRIPT_REF_SENTENCE:
      if (QEN_ScriptSentence* sentence = value->GetReferencedSentence()) sentence->GetType(out);
      return;
    case SCRIPT_REF_PROPERTY:
    case SCRIPT_REF_GLOBAL: break;
    default: return;
  }
  // Walk the member steps from the class; a step that leaves the known
  // classes gives TYPE_VALUE.
  const QEN_Array& addresses = value->GetAddresses();
  QEN_ScriptObject* walking = script_class;
  for (uint32_t i = 0; i < addresses.GetCount(); ++i) {
    auto* address = static_cast<const QEN_ScriptAddress*>(addresses.Get(static_cast<int32_t>(i)));
    QEN_ScriptObjectProperty* property = address->property;
    if (!property && i == 0) property = value->GetReferencedProperty();
    if (!property && walking) property = walking->FindProperty(address->name);
    if (!property) {
      out = QEN_ScriptType(TYPE_VALUE, QEN_String());
      return;
    }
    uint8_t type = property->GetType();
    if (type == TYPE_LIST || type == TYPE_LIST_VALUES) {
      QEN_ScriptList* list = property->GetList();
      if (address->indexes.GetCount() && list)
        out.Assign(list->element_type);
      else
        out = QEN_ScriptType(type, list ? list->element_type.type_code : 0, QEN_String());
      continue;
    }
    QEN_String class_name;
    if (type == TYPE_POINTER) property->GetPointerClass(class_name);
    if (type == TYPE_OBJECT) property->GetObjectClass(class_name);
    out = QEN_ScriptType(type, class_name);
    if (!class_name.IsEmpty() && walking) walking = walking->FindClassByPath(class_name);
  }
  if (addresses.GetCount() == 0) {
    if (QEN_ScriptObjectProperty* property = value->GetReferencedProperty())
      out = QEN_ScriptType(property->GetType(), QEN_String());
  }
}

void ScriptCompiler::GetExpressionType(QEN_ScriptType& out, QEN_ScriptObject* script_class,
                                   const QEN_ScriptExpression* node) {
  while (node && !node->IsLeaf()) node = node->Left() ? node->Left() : node->Right();
  if (!node) {
    out = QEN_ScriptType(TYPE_VALUE, QEN_String());
    return;
  }
  GetValueType(out, script_class, node->Value());
}
