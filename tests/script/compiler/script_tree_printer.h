// Prints compiled expression trees and sentences as short texts, so tests can
// compare what the parser built with what a script means, and a fixture that
// compiles texts inside a small hand-built class.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/script_compiler.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/script_compiler_test_support.h"

namespace sc {

inline const char* OpName(int kind) {
  static const char* names[] = {"NOP", "ADD",      "SUB",    "MUL",   "DIV",    "EQUAL", "GREAT", "LESS",    "GE",
                                "LE",  "NOTEQUAL", "LOGAND", "LOGOR", "LOGNOT", "MOD",   "XOR",   "AND",     "OR",
                                "NOT", "RSHIFT",   "LSHIFT", "IN",    "POW",    "NOP1",  "NOP2",  "EQUAL_CS"};
  return kind >= 0 && kind <= 25 ? names[kind] : "?";
}

inline const char* TypeName(int type) {
  switch (type) {
    case TYPE_UNDEFINED: return "undef";
    case TYPE_BOOL: return "bool";
    case TYPE_UBYTE: return "ubyte";
    case TYPE_BYTE: return "byte";
    case TYPE_USHORT: return "ushort";
    case TYPE_SHORT: return "short";
    case TYPE_UINT: return "uint";
    case TYPE_INT: return "int";
    case TYPE_ULONG: return "ulong";
    case TYPE_LONG: return "long";
    case TYPE_FLOAT: return "float";
    case TYPE_DOUBLE: return "double";
    case TYPE_POINTER: return "ptr";
    case TYPE_STRING: return "str";
    case TYPE_LIST_VALUES: return "list";
    default: return "type";
  }
}

std::string PrintExpr(const QEN_ScriptExpression* node);
std::string PrintSentence(const QEN_ScriptSentence* sentence);

inline std::string PrintSentences(const QEN_Array& sentences) {
  std::string out = "[";
  for (uint32_t i = 0; i < sentences.GetCount(); ++i) {
    if (i) out += "; ";
    out += PrintSentence(static_cast<const QEN_ScriptSentence*>(sentences.Get(static_cast<int32_t>(i))));
  }
  return out + "]";
}

inline std::string PrintArguments(const QEN_ScriptSentenceCall& call) {
  std::string out = "(";
  for (uint32_t i = 0; i < call.GetArgumentCount(); ++i) {
    if (i) out += ", ";
    out += PrintExpr(call.arguments->GetExpression(i));
  }
  return out + ")";
}

inline std::string PrintValue(const QEN_ScriptValue* value) {
  if (!value) return "null";
  std::string out;
  uint8_t ref = value->GetRefKind();
  if (ref == SCRIPT_REF_PROPERTY || ref == SCRIPT_REF_GLOBAL) {
    out = ref == SCRIPT_REF_GLOBAL ? "g$" : "$";
  } else if (ref == SCRIPT_REF_FUNCTION) {
    auto* call = dynamic_cast<const QEN_ScriptSentenceCall*>(value->GetReferencedSentence());
    out = call ? "call:" + std::string(call->name.CStr()) + PrintArguments(*call) : "call:?";
  } else if (ref == SCRIPT_REF_SENTENCE) {
    out = "{" + PrintSentence(value->GetReferencedSentence()) + "}";
  } else if (value->GetType() == TYPE_STRING) {
    QEN_String text;
    value->GetString(text);
    out = std::string("str:\"") + text.CStr() + "\"";
  } else if (value->GetType() == TYPE_POINTER) {
    QEN_String class_name;
    value->GetPointerClass(class_name);
    out = std::string("ptr:") + class_name.CStr();
  } else if (value->GetType() == TYPE_FLOAT || value->GetType() == TYPE_DOUBLE) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s:%.9g", TypeName(value->GetType()), value->GetDouble());
    out = buffer;
  } else if (value->GetType() == TYPE_ULONG) {
    out = "ulong:" + std::to_string(value->GetULong());
  } else if (value->GetType() == TYPE_UNDEFINED) {
    out = "undef";
  } else {
    out = std::string(TypeName(value->GetType())) + ":" + std::to_string(value->GetLong());
  }
  const QEN_Array& steps = value->GetAddresses();
  for (uint32_t i = 0; i < steps.GetCount(); ++i) {
    auto* step = static_cast<const QEN_ScriptAddress*>(steps.Get(static_cast<int32_t>(i)));
    // A step without a name holds the indexes of a call's result.
    bool member = !step->name.IsEmpty() || step->call;
    if (member && (i > 0 || ref == SCRIPT_REF_FUNCTION || (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL)))
      out += ".";
    out += step->name.CStr();
    if (step->call) out += PrintArguments(*step->call);
    for (uint32_t j = 0; j < step->indexes.GetCount(); ++j)
      out +=
          "[" + PrintExpr(static_cast<const QEN_ScriptExpression*>(step->indexes.Get(static_cast<int32_t>(j)))) + "]";
  }
  return out;
}

inline std::string PrintExpr(const QEN_ScriptExpression* node) {
  if (!node) return "_";
  if (node->IsLeaf()) return PrintValue(node->Value());
  std::string out = std::string(OpName(node->GetKind())) + "(" + PrintExpr(node->Left());
  if (node->Right()) out += ", " + PrintExpr(node->Right());
  return out + ")";
}

inline std::string PrintCondition(const ScriptCondition* condition) {
  if (!condition) return "_";
  return (condition->negate ? "!" : "") + PrintExpr(condition->expression);
}

inline std::string PrintSentence(const QEN_ScriptSentence* sentence) {
  if (!sentence) return "_";
  int kind = sentence->kind;
  if (auto* a = dynamic_cast<const QEN_ScriptSentenceAssignation*>(sentence)) {
    std::string out = "set" + std::to_string(kind) + "(" + PrintValue(a->target);
    if (a->expression) out += ", " + PrintExpr(a->expression);
    return out + ")";
  }
  if (auto* c = dynamic_cast<const QEN_ScriptSentenceCall*>(sentence))
    return std::string("call:") + c->name.CStr() + PrintArguments(*c);
  if (auto* t = dynamic_cast<const QEN_ScriptSentenceValueIfElse*>(sentence))
    return "?(" + PrintExpr(t->condition) + ", " + PrintExpr(t->if_true) + ", " + PrintExpr(t->if_false) + ")";
  if (auto* b = dynamic_cast<const QEN_ScriptSentenceBlock*>(sentence)) return "block" + PrintSentences(b->body);
  if (auto* i = dynamic_cast<const QEN_ScriptSentenceIfElse*>(sentence)) {
    std::string out = "if";
    for (uint32_t n = 0; n < i->branches.GetCount(); ++n) {
      auto* branch = static_cast<const ScriptIfBranch*>(i->branches.Get(static_cast<int32_t>(n)));
      out += "(" + PrintCondition(branch->condition) + ")" + PrintSentences(branch->body);
    }
    if (i->else_body.GetCount()) out += "else" + PrintSentences(i->else_body);
    return out;
  }
  if (auto* r = dynamic_cast<const QEN_ScriptSentenceRepeat*>(sentence)) {
    std::string out = kind == SCRIPT_SENTENCE_DOWHILE ? "do" : "rep";
    if (r->count) out += "#" + PrintExpr(r->count);
    if (r->condition) out += "(" + PrintCondition(r->condition) + ")";
    return out + PrintSentences(r->body);
  }
  if (auto* f = dynamic_cast<const QEN_ScriptSentenceFor*>(sentence))
    return "for(" + PrintSentence(f->initial) + "; " + PrintCondition(f->condition) + ")" + PrintSentences(f->body);
  if (auto* s = dynamic_cast<const QEN_ScriptSentenceSwitch*>(sentence)) {
    std::string out =
        std::string(kind == SCRIPT_SENTENCE_SELECT ? "select" : "switch") + "(" + PrintExpr(s->selector) + ")";
    for (uint32_t n = 0; n < s->case_values.GetCount(); ++n) {
      out +=
          " case " + PrintExpr(static_cast<const QEN_ScriptExpression*>(s->case_values.Get(static_cast<int32_t>(n))));
      auto* body = n < s->case_bodies.GetCount()
                       ? static_cast<const QEN_Array*>(s->case_bodies.Get(static_cast<int32_t>(n)))
                       : nullptr;
      out += ":" + (body ? PrintSentences(*body) : std::string("none"));
    }
    if (s->default_body.GetCount()) out += " default:" + PrintSentences(s->default_body);
    return out;
  }
  if (auto* r = dynamic_cast<const QEN_ScriptSentenceReturn*>(sentence))
    return "return(" + (r->expression ? PrintExpr(r->expression) : std::string()) + ")";
  if (auto* n = dynamic_cast<const QEN_ScriptSentenceNative*>(sentence))
    return std::string("native\"") + n->code.CStr() + "\"";
  switch (kind) {
    case SCRIPT_SENTENCE_NOP: return "nop";
    case SCRIPT_SENTENCE_BREAK: return "break";
    case SCRIPT_SENTENCE_CONTINUE: return "continue";
    case SCRIPT_SENTENCE_EXIT: return "exit";
    case SCRIPT_SENTENCE_BREAKSTATE: return "breakstate";
    default: return "kind" + std::to_string(kind);
  }
}

inline QEN_ScriptValue* NoNative(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

// A class "Game" with typed properties, a constant, script functions, a state
// and a function body, natives for new, delete and a debug message.
class ParserTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    auto* library = new NativeLibrary(&script_);
    ASSERT_TRUE(script_.AddLibrary(library));
    library->RegisterFunction(QEN_String("Class_New"), NoNative, 1, -1, QEN_ScriptType(TYPE_POINTER, QEN_String()), 0);
    library->RegisterFunction(QEN_String("Class_Delete"), NoNative, 1, 2, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    library->RegisterFunction(QEN_String("DebugMsg"), NoNative, 0, -1, QEN_ScriptType(TYPE_VOID, QEN_String()),
                              NATIVE_FLAG_DEBUG);
    library->RegisterFunction(QEN_String("Beep"), NoNative, 0, 1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    library->RegisterIntConstant(QEN_String("LIB_TEN"), 10);

    class_ = new QEN_ScriptObject(&script_);
    class_->SetName(QEN_String("Game"));
    AddProperty("a", TYPE_INT);
    AddProperty("b", TYPE_INT);
    AddProperty("c", TYPE_INT);
    AddProperty("x", TYPE_INT);
    AddProperty("y", TYPE_INT);
    AddProperty("s", TYPE_STRING);
    AddProperty("fl", TYPE_FLOAT);
    AddProperty("d", TYPE_DOUBLE);
    AddProperty("by", TYPE_BYTE);
    AddProperty("v", TYPE_UNDEFINED);
    auto* limit = new QEN_ScriptObjectProperty(QEN_String("LIMIT"));
    limit->SetInt(3);
    limit->SetFlags2(limit->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
    class_->AddConstant(limit);
    function_ = AddFunction("f", TYPE_INT);
    AddFunction("g", TYPE_VOID);
    state_ = new QEN_ScriptObjectState(&script_);
    state_->name = "Idle";
    class_->AddState(state_);
  }
  void TearDown() override {
    delete class_;
    compiler_.FreeImplicitExternals();
    CompilerTest::TearDown();
  }

  QEN_ScriptObjectProperty* AddProperty(const char* name, int type) {
    auto* property = new QEN_ScriptObjectProperty(QEN_String(name));
    QEN_ScriptValue empty;
    if (type == TYPE_STRING)
      property->SetString(QEN_String());
    else if (type == TYPE_FLOAT)
      property->SetFloat(0);
    else if (type == TYPE_DOUBLE)
      property->SetDouble(0);
    else if (type == TYPE_BYTE)
      property->SetByte(0);
    else if (type == TYPE_INT)
      property->SetInt(0);
    property->SetPropertyIndex(class_->next_property_index++);
    class_->AddProperty(property);
    return property;
  }
  QEN_ScriptObjectFunction* AddFunction(const char* name, int return_type) {
    auto* function = new QEN_ScriptObjectFunction(&script_);
    function->name = name;
    function->body_kind = SCRIPT_BODY_FUNCTION;
    function->return_type = QEN_ScriptType(return_type, QEN_String());
    class_->AddFunctionBody(function);
    class_->AddFunction(function->name, function, 0, false);
    return function;
  }

  // The tree of an expression compiled in the class (empty text on failure).
  std::string Expr(const std::string& text, QEN_ScriptObjectBody* body = nullptr) {
    QEN_ScriptExpression* tree = compiler_.CompileExpressionIn(QEN_String(text.c_str()), class_, body, nullptr);
    std::string out = tree ? PrintExpr(tree) : std::string();
    delete tree;
    return out;
  }
  // The statements of a block compiled into a body of the class ("" on failure).
  std::string Block(const std::string& text, QEN_ScriptObjectBody* body = nullptr) {
    compiler_.SetInsideBody(true);
    QEN_ScriptSentence* block =
        compiler_.CompileBlockIn(QEN_String(text.c_str()), class_, body ? body : function_, nullptr);
    std::string out = block ? PrintSentences(static_cast<QEN_ScriptSentenceBlock*>(block)->body) : std::string();
    delete block;
    return out;
  }
  // A block read as the body of a state (break leaves the state there).
  std::string StateBlock(const std::string& text) {
    QEN_String source(text.c_str());
    compiler_.BeginSource(source);
    compiler_.GetLexer().current_class = class_;
    compiler_.GetLexer().current_body = state_;
    compiler_.GetLexer().statement_context = 2;
    compiler_.SetInsideBody(true);
    compiler_.NextToken();
    QEN_Array body;
    std::string out;
    while (!script_.HasCompileError() && compiler_.GetLexer().token.kind != TOKEN_END) {
      QEN_ScriptSentence* sentence = compiler_.ParseStatement();
      if (sentence) body.Push(sentence);
    }
    if (!script_.HasCompileError()) out = PrintSentences(body);
    for (uint32_t i = 0; i < body.GetCount(); ++i)
      delete static_cast<QEN_ScriptSentence*>(body.Get(static_cast<int32_t>(i)));
    compiler_.GetLexer().current_class = nullptr;
    compiler_.GetLexer().current_body = nullptr;
    compiler_.GetLexer().source = nullptr;
    return out;
  }
  std::string Error() const { return script_.GetErrorText().CStr(); }
  int Code() const { return script_.HasCompileError() ? script_.GetErrorCode() : -100; }

  QEN_ScriptObject* class_ = nullptr;
  QEN_ScriptObjectFunction* function_ = nullptr;
  QEN_ScriptObjectState* state_ = nullptr;
};

// The parser fixture with the compile warnings kept (the hook is a plain
// function, so the list is shared by the fixture class).
class WarningParserTest : public ParserTest {
 protected:
  void SetUp() override {
    ParserTest::SetUp();
    warnings_.clear();
    script_.SetCompileWarningHook(CollectWarning);
  }
  static void CollectWarning(QEN_Script*, const char* text) { warnings_.push_back(text); }

  static inline std::vector<std::string> warnings_;
};

}  // namespace sc
