// Function declarations: name (or a hidden name inside an expression),
// parameters with types, references and defaults, the return type, the body
// or a prototype, the hidden return local, and the filing in the class with
// its clash checks. Also the class part of pointer types and the call of the
// base version that an overriding virtual function receives.
#include <new>

#include "script/compiler/script_parser_internal.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr uint8_t kFunctionHidden = 3;
constexpr uint8_t kFunctionInline = 0x10;
constexpr uint8_t kFunctionVirtual = 0x80;
constexpr int32_t kMemberFunctionBodies = 32;

// Errors that registering a function raises come back as compile errors,
// with the text the class already formatted.
// The class reaches the compile running on this thread through the program;
// outside one, a compiler made for the call stands in.
void ReportClassError(QEN_Script* script, int code, const QEN_String& text) {
  if (!script) return;
  bool had = script->HasCompileError();
  if (ScriptCompiler* running = ScriptCompiler::RunningOn(*script)) {
    running->ReportCompileError(code);
  } else {
    ScriptCompiler(*script).ReportCompileError(code);
  }
  if (!had && script->HasCompileError()) script->GetErrorRecord().text = text;
}

bool CheckClassOverride(QEN_Script* script, QEN_ScriptObject* base, QEN_ScriptObjectFunction* function,
                        QEN_ScriptObjectFunction* base_function) {
  if (!script) return false;
  if (ScriptCompiler* running = ScriptCompiler::RunningOn(*script))
    return running->InsertBaseCall(base, function, base_function);
  return ScriptCompiler(*script).InsertBaseCall(base, function, base_function);
}

const ScriptClassCompilerHooks kHooks = {ReportClassError, CheckClassOverride};

const bool g_hooks_installed = [] {
  SetScriptClassCompilerHooks(&kHooks);
  return true;
}();

bool IsNumberCode(int32_t code) { return code >= TYPE_BOOL && code <= TYPE_DOUBLE; }

}  // namespace

// A new local of a body (a parameter or the hidden return local), owned by
// the class's locals list.
QEN_ScriptObjectProperty* ScriptCompiler::NewBodyLocal(QEN_ScriptObjectBody* body, const QEN_String& name) {
  (void)g_hooks_installed;
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (!body || !script_class) return nullptr;
  auto* local = new (std::nothrow) QEN_ScriptObjectProperty(name);
  if (!local) return nullptr;
  auto count = static_cast<int32_t>(body->ordered_locals.GetCount());
  local->SetPropertyIndex(static_cast<uint16_t>(count | SCRIPT_LOCAL_INDEX_BIT));
  local->SetFlags2(local->GetFlags2() | SCRIPT_FLAG2_PROPERTY_SLOT);
  if (!script_class->AddLocal(local)) {
    delete local;
    return nullptr;
  }
  body->AddLocal(local);
  if (script_class->max_locals < count + 1) script_class->max_locals = count + 1;
  return local;
}

bool ScriptCompiler::ParsePointerClass(QEN_String& class_name, int32_t& levels) {
  if (state_.lexer.token.kind != TOKEN_LPAREN) {
    class_name.Clear();
    return true;
  }
  NextToken();
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    ReportCompileError(2);
    return false;
  }
  if (state_.lexer.token.text.CompareNoCase(QEN_String("pointer")) == 0) {
    NextToken();
    ++levels;
    if (!ParsePointerClass(class_name, levels)) return false;
  } else {
    class_name.Clear();
    if (state_.lexer.token.text.CompareNoCase(QEN_String("void")) == 0) {
      NextToken();
    } else {
      while (state_.lexer.token.kind != TOKEN_RPAREN && state_.lexer.token.kind != TOKEN_END) {
        class_name += state_.lexer.token.kind == TOKEN_DOT ? QEN_String(".") : state_.lexer.token.text;
        NextToken();
      }
    }
  }
  if (state_.lexer.token.kind != TOKEN_RPAREN) {
    ReportCompileError(14);
    return false;
  }
  NextToken();
  return true;
}

// A declared type: pointer with its class part, list with its element part
// and size expressions, a type name, or a class name.
bool ScriptCompiler::ParseTypeDescriptor(QEN_ScriptType& out) {
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    ReportCompileError(2);
    return false;
  }
  const QEN_String& word = state_.lexer.token.text;
  if (script_parser::SameName(word, "pointer")) {
    NextToken();
    QEN_String class_name;
    int32_t levels = 0;
    if (!ParsePointerClass(class_name, levels)) return false;
    out = QEN_ScriptType(TYPE_POINTER, class_name);
    return true;
  }
  if (script_parser::SameName(word, "list")) {
    NextToken();
    QEN_String element;
    int32_t levels = 0;
    if (!ParsePointerClass(element, levels)) return false;
    int32_t code = TypeCodeOfName(element);
    QEN_String element_class;
    if (levels > 0) {
      code = TYPE_POINTER;
      element_class = element;
    } else if (element.IsEmpty()) {
      code = TYPE_VALUE;
    } else if (code < 0) {
      code = TYPE_OBJECT;
      element_class = element;
    }
    out = QEN_ScriptType(TYPE_LIST, code, element_class);
    while (state_.lexer.token.kind == TOKEN_LBRACKET) {
      NextToken();
      QEN_ScriptExpression* size = ParseExpression();
      if (!size) return false;
      if (!out.expressions) out.expressions = new (std::nothrow) QEN_Array(0, 2);
      if (!out.expressions || out.expressions->Push(size) < 0) {
        delete size;
        ReportCompileError(15);
        return false;
      }
      if (state_.lexer.token.kind != TOKEN_RBRACKET) {
        ReportCompileError(29);
        return false;
      }
      NextToken();
    }
    return true;
  }
  QEN_String path;
  ParseClassPath(path);
  if (program.HasCompileError()) return false;
  int32_t code = TypeCodeOfName(path);
  out = code >= 0 ? QEN_ScriptType(code, QEN_String()) : QEN_ScriptType(TYPE_OBJECT, path);
  return true;
}

// The empty value of a declared type in a property or value.
bool ScriptCompiler::ParseDeclarationType(QEN_ScriptObjectProperty* property) {
  QEN_ScriptType type;
  if (!ParseTypeDescriptor(type)) return false;
  SetEmptyValue(*property, type);
  return true;
}

bool ScriptCompiler::ReadDefaultValue(ScriptArgument* argument) {
  QEN_ScriptExpression* node = ParseExpression();
  if (!node) return false;
  bool ok = script_parser::IsConstantLeaf(node);
  if (ok && argument->type.type_code != 0) {
    const QEN_ScriptValue* value = node->Value();
    QEN_String class_name;
    if (value->GetType() == TYPE_POINTER) value->GetPointerClass(class_name);
    QEN_ScriptType value_type(value->GetType(), class_name);
    bool a = IsNumberCode(argument->type.type_code);
    bool b = IsNumberCode(value->GetType());
    ok = argument->type.IsCompatible(value_type) || a == b;
  }
  if (!ok) {
    delete node;
    ReportCompileError(82, argument->name.CStr());
    return false;
  }
  argument->default_value = program.NewValue();
  if (argument->default_value) argument->default_value->Assign(*node->Value());
  delete node;
  if (!argument->default_value) {
    ReportCompileError(15);
    return false;
  }
  return true;
}

QEN_ScriptObjectFunction* ScriptCompiler::ParseFunction(bool in_expression) {
  if (program.HasCompileError()) return nullptr;
  int32_t word = state_.lexer.token.kind;
  if (word != KEYWORD_FUNCTION && word != KEYWORD_VIRTUAL && word != KEYWORD_INLINE) return nullptr;
  auto* function = new (std::nothrow) QEN_ScriptObjectFunction(&program);
  if (!function) {
    ReportCompileError(15);
    return nullptr;
  }
  state_.lexer.current_body = function;
  state_.lexer.function_name.Clear();
  function->return_type = QEN_ScriptType(TYPE_UNDEFINED, QEN_String());
  function->flags = static_cast<uint8_t>((state_.lexer.access_level & SCRIPT_FUNCTION_ACCESS_MASK) |
                                         SCRIPT_FUNCTION_REPLACEABLE);
  function->annotation = state_.lexer.metadata;
  if (word == KEYWORD_VIRTUAL) function->flags |= kFunctionVirtual;
  if (word == KEYWORD_INLINE) function->flags |= kFunctionInline;
  auto drop = [&](int32_t code, const char* text1 = nullptr, const char* text2 = nullptr)
      -> QEN_ScriptObjectFunction* {
    if (code >= 0) ReportCompileError(code, text1, text2);
    delete function;
    state_.lexer.current_body = nullptr;
    return nullptr;
  };
  state_.lexer.raw_identifiers = 1;
  NextToken();
  state_.lexer.raw_identifiers = program.switches_.reserved_are_identifiers;
  if (in_expression) {
    function->name = QEN_String("__#hiddenfun#__") + QEN_String(static_cast<unsigned int>(state_.lexer.hidden_function_counter));
    ++state_.lexer.hidden_function_counter;
    function->flags = static_cast<uint8_t>((function->flags & ~SCRIPT_FUNCTION_ACCESS_MASK) | kFunctionHidden);
  } else {
    if (state_.lexer.token.kind != TOKEN_IDENTIFIER) return drop(2);
    function->name = state_.lexer.token.text;
    NextToken();
  }
  state_.lexer.function_name = function->name;
  if (state_.lexer.token.kind != TOKEN_LPAREN) return drop(13);
  NextToken();

  bool had_default = false;
  uint16_t max_args = 0;
  bool variadic = false;
  for (;;) {
    bool by_reference = false;
    if (state_.lexer.token.kind == TOKEN_BIT_AND) {
      by_reference = true;
      ++function->by_reference_count;
      NextToken();
    } else if (state_.lexer.token.kind == TOKEN_ELLIPSIS) {
      variadic = true;
      NextToken();
      break;
    } else if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
      break;
    }
    if (state_.lexer.token.kind != TOKEN_IDENTIFIER) return drop(2);
    QEN_String name = state_.lexer.token.text;
    for (uint32_t i = 0; i < function->GetArgumentCount(); ++i)
      if (function->GetArgument(i)->name.CompareNoCase(name) == 0)
        return drop(74, name.CStr(), function->name.CStr());
    NextToken();
    auto* argument = new (std::nothrow) ScriptArgument();
    if (!argument) return drop(15);
    argument->by_reference = by_reference ? 1 : 0;
    argument->name = name;
    if (state_.lexer.token.kind == TOKEN_COLON) {
      NextToken();
      if (!ParseTypeDescriptor(argument->type)) {
        delete argument;
        return drop(-1);
      }
    } else if (!program.switches_.type_juggling) {
      delete argument;
      return drop(81, function->name.CStr());
    }
    if (FindConstant(name)) ReportCompileWarning(87, name.CStr());
    if (QEN_ScriptObjectProperty* local = NewBodyLocal(function, name)) SetEmptyValue(*local, argument->type);
    if (!function->AddArgument(argument)) {
      delete argument;
      return drop(15);
    }
    ++max_args;
    if (state_.lexer.token.kind == TOKEN_ASSIGN) {
      NextToken();
      had_default = true;
      if (!ReadDefaultValue(argument)) return drop(-1);
    } else if (had_default) {
      return drop(60);
    } else {
      ++function->min_args;
    }
    if (state_.lexer.token.kind == TOKEN_RPAREN) break;
    if (state_.lexer.token.kind != TOKEN_COMMA) return drop(18);
    NextToken();
  }
  function->max_args = variadic ? SCRIPT_ANY_ARGUMENTS : max_args;
  if (state_.lexer.token.kind != TOKEN_RPAREN) return drop(14);
  NextToken();

  if (state_.lexer.token.kind == TOKEN_COLON) {
    NextToken();
    if (state_.lexer.token.kind != TOKEN_IDENTIFIER) return drop(2);
    if (!ParseTypeDescriptor(function->return_type)) return drop(-1);
  } else if (!program.switches_.type_juggling) {
    function->return_type = QEN_ScriptType(TYPE_VOID, QEN_String());
  }

  bool has_body = false;
  if (state_.lexer.token.kind == TOKEN_SEMICOLON) {
    NextToken();
  } else if (!(state_.member_mask & kMemberFunctionBodies)) {
    // Bodies are not read in this pass: skip to the brace that closes the first one.
    int32_t depth = 0;
    while (state_.lexer.token.kind != TOKEN_END) {
      int32_t kind = state_.lexer.token.kind;
      NextToken();
      if (kind == TOKEN_LBRACE) ++depth;
      if (kind == TOKEN_RBRACE && --depth <= 0) break;
    }
    return drop(-1);
  } else {
    if (state_.lexer.token.kind != TOKEN_LBRACE) return drop(0);
    NextToken();
    uint8_t inside = state_.inside_body;
    QEN_ScriptObjectFunction* outer_function = state_.current_function;
    uint8_t outer_return = state_.has_return;
    int32_t depth = state_.lexer.block_depth;
    state_.inside_body = 1;
    state_.current_function = function;
    state_.lexer.block_depth = 0;
    state_.has_return = 0;
    bool failed = false;
    while (state_.lexer.token.kind != TOKEN_RBRACE) {
      if (state_.lexer.token.kind == TOKEN_END) {
        ReportCompileError(5);
        failed = true;
        break;
      }
      QEN_ScriptSentence* sentence = ParseStatement();
      if (program.HasCompileError()) {
        delete sentence;
        failed = true;
        break;
      }
      if (sentence && function->sentences.Push(sentence) < 0) delete sentence;
    }
    bool returned = state_.has_return != 0;
    state_.inside_body = inside;
    state_.current_function = outer_function;
    state_.has_return = outer_return;
    state_.lexer.block_depth = depth;
    if (failed) return drop(-1);
    int32_t code = function->return_type.type_code;
    if (!returned) {
      if (code == TYPE_UNDEFINED || code == TYPE_VOID) {
        function->return_type = QEN_ScriptType(TYPE_VOID, QEN_String());
      } else if (program.switches_.error_if_no_return) {
        QEN_String text;
        function->return_type.ToText(text);
        return drop(76, text.CStr(), function->name.CStr());
      }
    }
    NextToken();
    has_body = true;
  }

  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (function->return_type.type_code != TYPE_VOID && script_class && !function->FindLocal(function->name)) {
    QEN_ScriptObjectProperty* result = NewBodyLocal(function, QEN_String("__#hiddenvar#__") + function->name);
    if (result) {
      result->SetInt(0);
      result->SetFlags(static_cast<uint8_t>((result->GetFlags() & ~SCRIPT_SAFETYPE_MASK) | SCRIPT_SAFETYPE_HIDDEN));
      function->result_local = result->GetPropertyIndex() & 0x7fff;
    }
  }
  if (!script_class) return function;
  if (has_body) function->flags &= static_cast<uint8_t>(~SCRIPT_FUNCTION_REPLACEABLE);
  return FileFunction(function) ? function : nullptr;
}

// Files a read function in the class: an overlapping function of the class
// is error 41; a prototype after a defined function is dropped silently.
bool ScriptCompiler::FileFunction(QEN_ScriptObjectFunction* function) {
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  bool has_body = !(function->flags & SCRIPT_FUNCTION_REPLACEABLE);
  auto drop = [&]() {
    delete function;
    state_.lexer.current_body = nullptr;
    return false;
  };
  QEN_ScriptObjectFunction* existing =
      script_class->FindFunction(function->name, false, QEN_String(), function->min_args, true, false);
  if (existing && existing->owner_class == script_class && !(existing->flags & SCRIPT_FUNCTION_REPLACEABLE) &&
      (!state_.lexer.reentry || existing != function)) {
    QEN_String name = function->name;
    drop();
    ReportCompileError(41, name.CStr());
    return false;
  }
  if (!has_body && existing) return drop();
  QEN_String name = function->name;
  if (!script_class->AddFunction(name, function, static_cast<int32_t>(function->GetArgumentCount()),
                                 (function->flags & kFunctionVirtual) != 0)) {
    if (!program.HasCompileError()) ReportCompileError(56, name.CStr());
    // A failed override check already filed the function in the tables.
    if (function->owner_class == script_class) {
      script_class->AddFunctionBody(function);
      state_.lexer.current_body = nullptr;
      return false;
    }
    return drop();
  }
  if (!script_class->AddFunctionBody(function)) {
    ReportCompileError(15);
    state_.lexer.current_body = nullptr;
    return false;
  }
  state_.lexer.current_body = nullptr;
  return true;
}

QEN_ScriptList* ScriptCompiler::MakeParameterReferences(const QEN_ScriptList& parameters) {
  if (parameters.GetCount() == 0) return nullptr;
  auto* list = new (std::nothrow) QEN_ScriptList();
  if (!list) return nullptr;
  for (uint32_t i = 0; i < parameters.GetCount(); ++i) {
    auto* parameter = static_cast<ScriptArgument*>(parameters.Items().Get(static_cast<int32_t>(i)));
    QEN_ScriptObjectProperty* variable = FindVariable(parameter->name, nullptr);
    QEN_ScriptValue* value = program.NewValue();
    if (!value) break;
    if (variable) {
      uint8_t kind = (variable->GetFlags() & SCRIPT_FLAG_GLOBAL) ? SCRIPT_REF_GLOBAL : SCRIPT_REF_PROPERTY;
      value->SetReference(kind, parameter->name, nullptr, variable);
      if (auto* address = new (std::nothrow) QEN_ScriptAddress()) {
        address->property = variable;
        address->name = parameter->name;
        value->AddAddress(address);
      }
    }
    QEN_ScriptExpressionNOP* leaf = script_parser::MakeLeaf(value);
    if (!leaf || list->Push(leaf) < 0) {
      delete leaf;
      break;
    }
  }
  return list;
}

// The call of the base version put first in an overriding virtual function.
bool ScriptCompiler::InsertBaseCall(QEN_ScriptObject* script_class, QEN_ScriptObjectFunction* function,
                                QEN_ScriptObjectFunction* base_function) {
  if (function->GetArgumentCount() != base_function->GetArgumentCount()) {
    ReportCompileError(57, function->name.CStr(), script_class ? script_class->GetResourceName().CStr() : "");
    return false;
  }
  auto* call = new (std::nothrow) QEN_ScriptSentenceCall(SCRIPT_SENTENCE_CALL);
  if (!call) {
    ReportCompileError(15);
    return false;
  }
  call->name = function->name;
  call->target = base_function;
  call->arguments = MakeParameterReferences(function->arguments);
  call->flags = SCRIPT_CALL_DIRECT | SCRIPT_CALL_SCRIPT_FUNCTION;
  if (call->GetArgumentCount()) call->flags |= SCRIPT_CALL_EVALUATE_ARGUMENTS;
  call->declared_type.Assign(base_function->return_type);
  if (call->arguments) call->ResetArgumentSlots();
  AttachSourcePosition(call, MappedLine(), state_.lexer.column);
  if (function->sentences.Insert(call, 0) < 0) {
    delete call;
    ReportCompileError(15);
    return false;
  }
  return true;
}
