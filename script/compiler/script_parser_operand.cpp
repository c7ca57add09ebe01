// Operands: literals, names with their member and index steps, calls, and the
// new and delete forms; also the argument-list and class-path readers. An
// operand is one value: a literal, or a reference to the variable, call or
// sentence it stands for, carrying its member-access records.
#include <new>
#include <optional>
#include <utility>

#include "foundation/containers/buffer.h"
#include "foundation/containers/resource_system.h"
#include "script/compiler/script_parser_internal.h"
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

using script_parser::MakeLeaf;
using script_parser::SameName;

namespace script_parser {

// An 8-bit name's first letter already matched the word's.
bool SameNameAfterFirst(const QEN_String& a, const char* b) {
  if (a.IsWide()) return a.CompareNoCase(QEN_String(b)) == 0;
  return TextCompareNoCase(a.CStr(), b) == 0;
}

}  // namespace script_parser

namespace {

// Owned member-access records while an operand is read; whatever is left
// when the operand fails is deleted. Most operands have one or two steps:
// those stay in the record itself, so a plain name allocates no list here.
struct AddressChain {
  AddressChain() = default;
  AddressChain(const AddressChain&) = delete;
  AddressChain& operator=(const AddressChain&) = delete;
  ~AddressChain() {
    for (uint32_t i = 0; i < count; ++i) delete At(i);
  }
  QEN_ScriptAddress* At(uint32_t i) const {
    return i < kInline ? inline_items[i] : static_cast<QEN_ScriptAddress*>(more.Get(static_cast<int32_t>(i - kInline)));
  }
  QEN_ScriptAddress* Last() const { return count ? At(count - 1) : nullptr; }
  uint32_t GetCount() const { return count; }
  QEN_ScriptAddress* Append(QEN_ScriptObjectProperty* property, const QEN_String& name) {
    auto* address = new (std::nothrow) QEN_ScriptAddress();
    if (!address) return nullptr;
    address->property = property;
    address->name = name;
    if (count < kInline) {
      inline_items[count] = address;
    } else if (more.Push(address) < 0) {
      delete address;
      return nullptr;
    }
    ++count;
    return address;
  }
  // Hands the records to the value, in order.
  void MoveTo(QEN_ScriptValue& value) {
    for (uint32_t i = 0; i < count; ++i) value.AddAddress(At(i));
    more.Clear();
    count = 0;
  }

  static constexpr uint32_t kInline = 4;
  QEN_ScriptAddress* inline_items[kInline] = {};
  QEN_Array more;  // no buffer until a fifth step: made inline, for every operand
  uint32_t count = 0;
};

// An integer literal's value with the sign applied in the literal's width.
void SetIntegerLiteral(QEN_ScriptValue& value, int32_t type, int64_t n, int32_t sign) {
  auto bits = static_cast<uint64_t>(n);
  if (sign < 0) bits = 0 - bits;
  switch (type) {
    case TYPE_UBYTE: value.SetUByte(static_cast<uint8_t>(bits)); break;
    case TYPE_BYTE: value.SetByte(static_cast<int8_t>(bits)); break;
    case TYPE_USHORT: value.SetUShort(static_cast<uint16_t>(bits)); break;
    case TYPE_SHORT: value.SetShort(static_cast<int16_t>(bits)); break;
    case TYPE_UINT: value.SetUInt(static_cast<uint32_t>(bits)); break;
    case TYPE_INT: value.SetInt(static_cast<int32_t>(static_cast<uint32_t>(bits))); break;
    case TYPE_ULONG: value.SetULong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)); break;
    default: value.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)); break;
  }
}

// The class among the current class and the classes it implements (depth
// first) whose name is the qualifier.
QEN_ScriptObject* FindQualifiedClass(QEN_ScriptObject* script_class, const QEN_String& qualifier, int depth = 0) {
  if (!script_class || depth > 64) return nullptr;
  if (script_class->GetName().CompareNoCase(qualifier) == 0) return script_class;
  for (uint32_t i = 0; i < script_class->GetBaseCount(); ++i)
    if (QEN_ScriptObject* found = FindQualifiedClass(script_class->GetBase(i), qualifier, depth + 1)) return found;
  return nullptr;
}

bool TypeTakesIndexes(uint8_t type) {
  return type == TYPE_VALUE || type == TYPE_UNDEFINED || type == TYPE_STRING || type == TYPE_LIST ||
         type == TYPE_LIST_VALUES || type == TYPE_POINTER;
}

// A value becomes a constant copy of a variable or constant: the reference
// and member steps are not copied.
void CopyConstant(QEN_ScriptValue& value, const QEN_ScriptObjectProperty& source) {
  value.Assign(source);
  value.ClearAddresses();
  value.SetFlags(value.GetFlags() & ~(SCRIPT_REF_MASK | SCRIPT_FLAG_EXTERNAL | SCRIPT_FLAG_GLOBAL));
  value.SetFlags2(value.GetFlags2() | SCRIPT_FLAG2_CONSTANT);
}

}  // namespace

QEN_ScriptValue* ScriptCompiler::FailOperand(QEN_ScriptValue* value) {
  if (value) program.AddGarbage(value);
  return nullptr;
}

QEN_ScriptValue* ScriptCompiler::ParsePrimary(bool statement, bool write, bool qualified) {
  QEN_ScriptValue* value = program.NewValue();
  if (!value) {
    ReportCompileError(15);
    return nullptr;
  }
  int32_t sign = 1;
  for (;;) {
    int32_t kind = state_.lexer.token.kind;
    if (IsIntegerKind(kind)) {
      SetIntegerLiteral(*value, kind - 1, state_.lexer.token.int_value, sign);
    } else if (kind == TOKEN_FLOAT) {
      value->SetFloat(static_cast<float>(sign < 0 ? -state_.lexer.token.real_value : state_.lexer.token.real_value));
    } else if (kind == TOKEN_DOUBLE) {
      value->SetDouble(sign < 0 ? -state_.lexer.token.real_value : state_.lexer.token.real_value);
    } else if (kind == TOKEN_STRING) {
      value->SetString(state_.lexer.token.text);
    } else if (kind == KEYWORD_TRUE || kind == KEYWORD_FALSE) {
      value->SetBool(kind == KEYWORD_TRUE ? 1 : 0);
    } else if (kind == KEYWORD_NULL) {
      value->SetPointer(nullptr, 0, QEN_String());
    } else if (kind == TOKEN_SUB) {
      NextToken();
      sign = -sign;
      continue;
    } else if (kind == TOKEN_SCOPE) {
      NextToken();
      qualified = true;
      break;
    } else if (kind == TOKEN_DOT || (kind != TOKEN_IDENTIFIER && state_.lexer.directives_as_tokens)) {
      NextToken();
      break;
    } else if (kind == TOKEN_IDENTIFIER) {
      break;
    } else if (kind == TOKEN_LBRACKET) {
      auto* list = new (std::nothrow) QEN_ScriptList();
      if (!list) {
        ReportCompileError(15);
        return FailOperand(value);
      }
      if (!ParseListLiteral(list) || program.HasCompileError()) {
        for (uint32_t i = 0; i < list->GetCount(); ++i) delete list->GetExpression(i);
        delete list;
        return FailOperand(value);
      }
      bool constant = true;
      for (uint32_t i = 0; i < list->GetCount() && constant; ++i) constant = list->GetExpression(i)->IsConstant();
      value->SetListPointer(list);
      if (constant) value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
      return value;
    } else if (kind == TOKEN_LBRACE) {
      auto* buffer = new (std::nothrow) Buffer();
      if (!buffer) {
        ReportCompileError(15);
        return FailOperand(value);
      }
      if (!ParseBufferLiteral(buffer)) {
        delete buffer;
        return FailOperand(value);
      }
      value->SetBufferPointer(buffer);
      value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
      return value;
    } else if (kind == KEYWORD_FUNCTION) {
      return ParseAnonymousFunction(value);
    } else {
      ReportCompileError(17);
      return FailOperand(value);
    }
    value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
    NextToken();
    return value;
  }

  // A name.
  QEN_String name = state_.lexer.token.text;
  // Only "list" may have to be read again.
  std::optional<ScriptLexerState> at_name;
  bool maybe_list = SameName(name, "list");
  if (maybe_list) SaveLexerState(at_name.emplace());
  NextToken();
  QEN_String qualifier;
  bool has_qualifier = false;
  QEN_ScriptObject* current = state_.lexer.current_class;
  if (state_.lexer.token.kind == TOKEN_SCOPE) {
    has_qualifier = true;
    qualifier = name;
    if (!current || current->GetBaseCount() == 0) {
      ReportCompileError(59);
      return FailOperand(value);
    }
    NextToken();
    if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
      ReportCompileError(2);
      return FailOperand(value);
    }
    name = state_.lexer.token.text;
    NextToken();
  }
  if (qualified && (!current || current->GetBaseCount() == 0)) {
    ReportCompileError(59);
    return FailOperand(value);
  }

  if (SameName(name, "new") || SameName(name, "delete")) {
    bool is_new = SameName(name, "new");
    QEN_ScriptSentenceCall* call = is_new ? ParseNew() : ParseDelete();
    if (!call) {
      ReportCompileError(52, is_new ? "new" : "delete");
      return FailOperand(value);
    }
    value->SetSentenceReference(SCRIPT_REF_FUNCTION, call);
    value->SetType(static_cast<uint8_t>(call->declared_type.type_code));
    return value;
  }
  if (!has_qualifier && (SameName(name, "pointer") || (!write && state_.lexer.token.kind == TOKEN_LPAREN &&
                                                        (maybe_list || SameName(name, "object"))))) {
    if (maybe_list) RestoreLexerState(*at_name);
    program.AddGarbage(value);
    return ParseCastOperand(name, write);
  }

  AddressChain chain;
  QEN_ScriptObjectProperty* variable = nullptr;
  QEN_ScriptObjectProperty* constant = nullptr;
  bool resolved = false;
  if (state_.lexer.token.kind == TOKEN_LPAREN) {
    QEN_ScriptSentenceCall* call = ParseCall(name, !statement, true, has_qualifier || qualified, qualifier);
    if (!call) {
      ReportCompileError(52, name.CStr());
      return FailOperand(value);
    }
    if (qualified && !has_qualifier && current) {
      // A bare "::" call must name one implemented class's function.
      int32_t n = static_cast<int32_t>(call->GetArgumentCount());
      int32_t matches = 0;
      for (uint32_t i = 0; i < current->GetBaseCount(); ++i)
        if (current->GetBase(i)->FindFunction(name, n)) ++matches;
      if (matches > 1) {
        delete call;
        QEN_String count(matches);
        ReportCompileError(92, name.CStr(), count.CStr());
        return FailOperand(value);
      }
    }
    value->SetSentenceReference(SCRIPT_REF_FUNCTION, call);
    value->SetType(static_cast<uint8_t>(call->declared_type.type_code));
    resolved = true;
  } else {
    QEN_ScriptObject* search = current;
    if (has_qualifier) {
      search = FindQualifiedClass(current, qualifier);
      if (!search) {
        ReportCompileError(34, qualifier.CStr());
        return FailOperand(value);
      }
    }
    variable = FindVariable(name, search);
    if (!variable) constant = FindOperandConstant(name, search);
    if (!variable && !constant && !write && !state_.macro_argument_scan && state_.lexer.token.kind == TOKEN_DOT &&
        ReadClassConstant(name, *value)) {
      return value;
    }
    if (!variable && !constant && !write && current) {
      if (QEN_ScriptObjectFunction* function = current->FindFunction(name)) {
        value->SetPointer(nullptr, 0, QEN_String("@function_ptr"));
        if (ScriptHandleRecord* record = value->GetHandleRecord()) record->target = function;
        return value;
      }
      if (QEN_ScriptObject* inner = current->FindClassByPath(name)) {
        value->SetPointer(nullptr, 0, QEN_String("@class_ptr"));
        if (ScriptHandleRecord* record = value->GetHandleRecord()) record->target = inner;
        return value;
      }
    }
    if (!variable && !constant) {
      if (has_qualifier) {
        QEN_String full = qualifier + "::" + name;
        ReportCompileError(33, full.CStr());
        return FailOperand(value);
      }
      if (!statement) {
        int32_t type = TypeCodeOfName(name);
        if (type >= 0) {
          SetEmptyValue(*value, QEN_ScriptType(type, QEN_String()));
          return value;
        }
        if (!state_.macro_argument_scan && current) variable = MakeImplicitExternal(name);
      } else {
        if (!current || !state_.lexer.current_body) {
          ReportCompileError(15);
          return FailOperand(value);
        }
        if (state_.lexer.token.kind == TOKEN_DOT || state_.lexer.token.kind == TOKEN_LBRACKET) MakeImplicitExternal(name);
        if (FindOperandConstant(name, current)) ReportCompileWarning(87, name.CStr());
        variable = MakeImplicitLocal(name);
        if (!variable) {
          ReportCompileError(15);
          return FailOperand(value);
        }
      }
    }
    if (constant && write) {
      ReportCompileError(62, name.CStr());
      return FailOperand(value);
    }
    if (variable && variable == state_.initialising_property) {
      ReportCompileError(96, name.CStr());
      return FailOperand(value);
    }
    if (variable && write && variable->IsConstant()) {
      ReportCompileError(62, name.CStr());
      return FailOperand(value);
    }
    resolved = variable || constant;
    if (resolved && !chain.Append(variable ? variable : constant, name)) {
      ReportCompileError(15);
      return FailOperand(value);
    }
  }

  // Member and index steps.
  for (;;) {
    if (state_.lexer.token.kind == TOKEN_LBRACKET) {
      while (state_.lexer.token.kind == TOKEN_LBRACKET) {
        NextToken();
        QEN_ScriptExpression* index = ParseExpression();
        if (!index) return FailOperand(value);
        QEN_ScriptAddress* last = chain.Last();
        // The indexes written straight after a call index its result: they go
        // to a step of their own that names nothing.
        if (!last && value->GetRefKind() == SCRIPT_REF_FUNCTION) {
          last = chain.Append(nullptr, QEN_String());
          if (!last) {
            delete index;
            ReportCompileError(15);
            return FailOperand(value);
          }
        }
        if (!last || last->indexes.Push(index) < 0) delete index;  // nothing to index: dropped
        if (state_.lexer.token.kind != TOKEN_RBRACKET) {
          ReportCompileError(29);
          return FailOperand(value);
        }
        NextToken();
      }
      if (state_.lexer.token.kind != TOKEN_DOT && state_.lexer.token.kind != TOKEN_LPAREN) break;
    }
    if (state_.lexer.token.kind != TOKEN_DOT) {
      // "(" directly after "]" reads like ".".
      if (state_.lexer.token.kind != TOKEN_LPAREN || !chain.Last() || !chain.Last()->indexes.GetCount()) break;
    }
    state_.lexer.raw_identifiers = 1;
    NextToken();
    state_.lexer.raw_identifiers = program.switches_.reserved_are_identifiers;
    if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
      ReportCompileError(2);
      return FailOperand(value);
    }
    QEN_String member = state_.lexer.token.text;
    NextToken();
    if (!resolved && !program.token_cache_writer_) {
      ReportCompileError(16, member.CStr());
      return FailOperand(value);
    }
    QEN_ScriptAddress* step = chain.Append(nullptr, member);
    if (!step) {
      ReportCompileError(15);
      return FailOperand(value);
    }
    if (state_.lexer.token.kind == TOKEN_LPAREN) {
      step->call = ParseCall(member, true, false, false, QEN_String());
      if (!step->call) {
        if (!program.HasCompileError()) ReportCompileError(52, member.CStr());
        return FailOperand(value);
      }
    }
  }
  if (program.HasCompileError()) return FailOperand(value);

  // Complete the operand.
  if (value->GetRefKind() == SCRIPT_REF_FUNCTION) {
    chain.MoveTo(*value);
    return value;
  }
  QEN_ScriptObjectProperty* target = variable ? variable : constant;
  if (!target) {
    chain.MoveTo(*value);  // a name nothing declares: only its member steps
    return value;
  }
  QEN_ScriptAddress* last = chain.Last();
  bool last_indexed = last && last->indexes.GetCount() > 0;
  if (constant && !last_indexed) {
    // A class's own private constants are readable inside the class, and the
    // lookup reaches no other class's private ones.
    if (!(constant->GetFlags() & SCRIPT_FLAG_GLOBAL) && program.switches_.constants_preserve) {
      value->SetReference(SCRIPT_REF_PROPERTY, std::move(name), nullptr, constant);
      value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
      chain.MoveTo(*value);
      return value;
    }
    CopyConstant(*value, *constant);
    return value;
  }
  if (variable && variable->IsConstant() && !variable->IsExternal() && !last_indexed && !variable->GetInitialiser()) {
    CopyConstant(*value, *variable);  // constants declared as variables are inlined
    return value;
  }
  if (!program.switches_.type_juggling && last_indexed && chain.GetCount() > 1 && !TypeTakesIndexes(target->GetType())) {
    ReportCompileError(20);
    return FailOperand(value);
  }
  uint8_t ref = (target->GetFlags() & SCRIPT_FLAG_GLOBAL) ? SCRIPT_REF_GLOBAL : SCRIPT_REF_PROPERTY;
  value->SetReference(ref, std::move(name), nullptr, target);
  chain.MoveTo(*value);
  return value;
}

// Class.NAME: a constant of another compiled class, found in the resource
// registry or compiled on demand with only its constants, defines and
// nested classes. The operand becomes a copy of the constant; false (and
// the lexer back at the ".") when there is none.
bool ScriptCompiler::ReadClassConstant(const QEN_String& name, QEN_ScriptValue& value) {
  ScriptLexerState snapshot;
  SaveLexerState(snapshot);
  NextToken();
  // A unit already failed (a directive after the ".") compiles no other class.
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER || program.HasCompileError()) {
    RestoreLexerState(snapshot);
    return false;
  }
  QEN_String member = state_.lexer.token.text;
  QEN_String folder;
  QEN_String file = name;
  ResolveClassFile(folder, file);
  auto* other = static_cast<QEN_ScriptObject*>(ResourceSystem::Find(file.CStr(), kScriptClassResourceCategory));
  bool referenced = other != nullptr;
  if (!other) {
    // Compiled on demand, constants, defines and nested classes only; the
    // class stays filed for later users.
    ScriptOuterUnit outer;
    SuspendUnit(outer);
    state_.member_mask = state_.saved_member_mask = 0x83;
    other = program.UserCompile(folder + file, 0);
    if (!other && !program.HasCompileError()) other = program.UserCompile(QEN_String("$") + folder + file, 0);
    ResumeUnit(outer);
  }
  QEN_ScriptObjectProperty* constant = other && !program.HasCompileError() ? other->FindConstant(member) : nullptr;
  if (constant) {
    value.Assign(*constant);
    value.ClearAddresses();
    value.SetFlags(value.GetFlags() & ~(SCRIPT_REF_MASK | SCRIPT_FLAG_EXTERNAL | SCRIPT_FLAG_GLOBAL));
    value.SetFlags2(value.GetFlags2() | SCRIPT_FLAG2_CONSTANT);
  }
  RestoreLexerState(snapshot);
  if (constant) {
    NextToken();  // to the member
    NextToken();  // past it
  }
  if (referenced) QEN_ScriptObject::ReleaseResource(other);
  return constant != nullptr;
}

QEN_ScriptList* ScriptCompiler::ParseArgumentList() {
  if (state_.lexer.token.kind != TOKEN_LPAREN) {
    ReportCompileError(13);
    return nullptr;
  }
  NextToken();
  auto* list = new (std::nothrow) QEN_ScriptList();
  if (!list) {
    ReportCompileError(15);
    return nullptr;
  }
  bool failed = false;
  while (!program.HasCompileError() && state_.lexer.token.kind != TOKEN_RPAREN) {
    QEN_ScriptExpression* argument = ParseExpression();
    if (!argument || list->Push(argument) < 0) {
      delete argument;
      failed = true;
      break;
    }
    if (state_.lexer.token.kind == TOKEN_RPAREN) break;
    if (state_.lexer.token.kind != TOKEN_COMMA) {
      ReportCompileError(18);
      failed = true;
      break;
    }
    NextToken();
  }
  if (!failed && !program.HasCompileError() && state_.lexer.token.kind == TOKEN_RPAREN) {
    NextToken();
    return list;
  }
  for (int32_t i = static_cast<int32_t>(list->GetCount()) - 1; i >= 0; --i) delete list->GetExpression(i);
  delete list;
  return nullptr;
}

QEN_String& ScriptCompiler::ParseClassPath(QEN_String& out) {
  out = state_.lexer.token.text;
  NextToken();
  if (state_.lexer.token.kind == TOKEN_SCOPE) {
    NextToken();
    if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
      ReportCompileError(2);
      out.Clear();
      return out;
    }
    out += QEN_String(":") + state_.lexer.token.text;
    NextToken();
  }
  while (state_.lexer.token.kind == TOKEN_DOT) {
    NextToken();
    if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
      ReportCompileError(2);
      out.Clear();
      return out;
    }
    out += QEN_String(".") + state_.lexer.token.text;
    NextToken();
  }
  return out;
}

namespace {

// A call of the native that new and delete compile to, with its registration
// copied in; null when no library registers it.
QEN_ScriptSentenceCall* MakeNativeCall(ScriptCompiler& script, const char* name, NativeFunction** native) {
  *native = script.program.FindNative(QEN_String(name), -1);
  if (!*native) return nullptr;
  auto* call = new (std::nothrow) QEN_ScriptSentenceCall(SCRIPT_SENTENCE_CALL);
  if (!call) return nullptr;
  call->name = name;
  call->declared_type.Assign((*native)->return_type);
  call->target = (*native)->target;
  if ((*native)->plugin) call->flags |= SCRIPT_CALL_PLUGIN;
  if ((*native)->debug) call->flags |= SCRIPT_CALL_DEBUG;
  call->call_mode = 0;
  return call;
}

// The count checks shared by new and delete; false after an error.
bool CheckNativeCount(ScriptCompiler& script, const char* name, const NativeFunction& native, uint32_t n) {
  if (n < native.min_args) {
    QEN_String min(static_cast<unsigned int>(native.min_args));
    script.ReportCompileError(42, name, min.CStr());
    return false;
  }
  if (n > native.max_args) {
    QEN_String max(static_cast<int>(native.max_args));
    script.ReportCompileError(43, name, max.CStr());
    return false;
  }
  return true;
}

void FinishNativeCall(QEN_ScriptSentenceCall* call) {
  uint32_t n = call->GetArgumentCount();
  if (n) call->flags |= SCRIPT_CALL_EVALUATE_ARGUMENTS;
  if (call->arguments && n == 0) {
    delete call->arguments;
    call->arguments = nullptr;
  }
  if (call->arguments) call->ResetArgumentSlots();
}

}  // namespace

QEN_ScriptSentenceCall* ScriptCompiler::ParseNew() {
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) return nullptr;
  QEN_String path;
  ParseClassPath(path);
  if (program.HasCompileError()) return nullptr;
  NativeFunction* native = nullptr;
  QEN_ScriptSentenceCall* call = MakeNativeCall(*this, "Class_New", &native);
  if (!call) return nullptr;
  call->declared_type.class_name = path;
  if (state_.lexer.token.kind == TOKEN_LPAREN) {
    call->arguments = ParseArgumentList();
    if (!call->arguments) {
      delete call;
      return nullptr;
    }
  } else {
    call->arguments = new (std::nothrow) QEN_ScriptList();
  }
  if (call->arguments) {
    // The class path goes first, as a text.
    QEN_ScriptValue* text = program.NewValue();
    if (text) text->SetString(path);
    QEN_ScriptExpressionNOP* leaf = text ? MakeLeaf(text) : nullptr;
    if (!leaf || call->arguments->Insert(leaf, 0) < 0) {
      delete leaf;
      delete call;
      ReportCompileError(15);
      return nullptr;
    }
  }
  if (!CheckNativeCount(*this, "Class_New", *native, call->GetArgumentCount())) {
    delete call;
    return nullptr;
  }
  if (native->return_type.type_code == TYPE_VOID) {
    ReportCompileError(44, "Class_New");
    delete call;
    return nullptr;
  }
  FinishNativeCall(call);
  return call;
}

QEN_ScriptSentenceCall* ScriptCompiler::ParseDelete() {
  QEN_ScriptExpression* operand = ParseExpression();
  if (!operand) return nullptr;
  NativeFunction* native = nullptr;
  QEN_ScriptSentenceCall* call = MakeNativeCall(*this, "Class_Delete", &native);
  if (!call) {
    delete operand;
    return nullptr;
  }
  call->arguments = new (std::nothrow) QEN_ScriptList();
  if (!call->arguments || call->arguments->Push(operand) < 0) {
    delete operand;
    delete call;
    ReportCompileError(15);
    return nullptr;
  }
  if (!CheckNativeCount(*this, "Class_Delete", *native, 1)) {
    delete call;
    return nullptr;
  }
  if (native->return_type.type_code != TYPE_VOID) {
    ReportCompileError(44, "Class_Delete");
    delete call;
    return nullptr;
  }
  FinishNativeCall(call);
  return call;
}
