// Hand-built sentences for the interpreter tests, made the way the compiler
// makes them: assignment targets, loops with their trailing nop, if, switch
// and select, jumps, calls of natives, script functions and pseudo calls, and
// a class with states to run them in. A "Trace" native records the order in
// which sentences ran.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/script/runtime/script_tree_builders.h"

namespace st {

using Sentences = std::initializer_list<QEN_ScriptSentence*>;

inline void Fill(QEN_Array& array, Sentences sentences) {
  for (QEN_ScriptSentence* sentence : sentences) array.Push(sentence);
}

// The target of an assignment: a reference value to a declaration.
inline QEN_ScriptValue* TargetOf(QEN_ScriptObjectProperty* declaration, QEN_ScriptExpression* index = nullptr) {
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  value->SetReference(SCRIPT_REF_PROPERTY, declaration->GetName(), nullptr, declaration);
  QEN_ScriptAddress* step = Step(declaration->GetName().CStr(), declaration);
  if (index) step->indexes.Push(index);
  value->AddAddress(step);
  return value;
}

inline QEN_ScriptSentence* Assign(int32_t kind, QEN_ScriptObjectProperty* target, QEN_ScriptExpression* expression,
                                  QEN_ScriptExpression* index = nullptr) {
  auto* sentence = new QEN_ScriptSentenceAssignation(kind);
  sentence->target = TargetOf(target, index);
  sentence->expression = expression;
  return sentence;
}
inline QEN_ScriptSentence* Set(QEN_ScriptObjectProperty* target, QEN_ScriptExpression* expression) {
  return Assign(SCRIPT_SENTENCE_ASSIGNATION_NORMAL, target, expression);
}
inline QEN_ScriptSentence* Inc(QEN_ScriptObjectProperty* target) {
  return Assign(SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS, target, nullptr);
}
inline QEN_ScriptSentence* AddTo(QEN_ScriptObjectProperty* target, int n) {
  return Assign(SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL, target, Leaf(Int(n)));
}

inline ScriptCondition* Condition(QEN_ScriptExpression* expression, bool negate = false) {
  auto* condition = new ScriptCondition();
  condition->expression = expression;
  condition->negate = negate ? 1 : 0;
  return condition;
}

inline QEN_ScriptSentence* Simple(int32_t kind) { return new QEN_ScriptSentence(kind); }

// rep (count) { body } with the nop the compiler appends; no count: null.
inline QEN_ScriptSentence* Rep(QEN_ScriptExpression* count, Sentences body) {
  auto* sentence = new QEN_ScriptSentenceRepeat();
  sentence->count = count;
  Fill(sentence->body, body);
  sentence->body.Push(Simple(SCRIPT_SENTENCE_NOP));
  return sentence;
}
inline QEN_ScriptSentence* While(QEN_ScriptExpression* condition, Sentences body) {
  auto* sentence = new QEN_ScriptSentenceRepeat();
  sentence->condition = Condition(condition);
  Fill(sentence->body, body);
  sentence->body.Push(Simple(SCRIPT_SENTENCE_NOP));
  return sentence;
}
inline QEN_ScriptSentence* DoWhile(QEN_ScriptExpression* condition, Sentences body) {
  auto* sentence = new QEN_ScriptSentenceRepeat(SCRIPT_SENTENCE_DOWHILE);
  sentence->condition = Condition(condition);
  Fill(sentence->body, body);
  sentence->body.Push(Simple(SCRIPT_SENTENCE_NOP));
  return sentence;
}
// for (initial; condition; step) { body }: the step closes the body.
inline QEN_ScriptSentence* For(QEN_ScriptSentence* initial, QEN_ScriptExpression* condition,
                               QEN_ScriptSentence* step, Sentences body) {
  auto* sentence = new QEN_ScriptSentenceFor();
  sentence->initial = initial;
  sentence->condition = Condition(condition);
  Fill(sentence->body, body);
  sentence->body.Push(step);
  return sentence;
}
inline QEN_ScriptSentence* Block(Sentences body) {
  auto* sentence = new QEN_ScriptSentenceBlock();
  Fill(sentence->body, body);
  return sentence;
}
// if (condition) { then } else { otherwise }
inline QEN_ScriptSentence* If(QEN_ScriptExpression* condition, Sentences then, Sentences otherwise = {}) {
  auto* sentence = new QEN_ScriptSentenceIfElse();
  auto* branch = new ScriptIfBranch();
  branch->condition = Condition(condition);
  Fill(branch->body, then);
  sentence->branches.Push(branch);
  Fill(sentence->else_body, otherwise);
  return sentence;
}

struct Case {
  QEN_ScriptExpression* value;  // an operator node with an empty left side, or a constant leaf (select)
  std::vector<QEN_ScriptSentence*> body;
  bool missing = false;  // select: no case for this index
};

inline QEN_ScriptSentence* Switch(int32_t kind, QEN_ScriptExpression* selector, std::vector<Case> cases,
                                  Sentences default_body) {
  auto* sentence = new QEN_ScriptSentenceSwitch(kind);
  sentence->selector = selector;
  for (Case& one : cases) {
    sentence->case_values.Push(one.value);
    if (one.missing) {
      sentence->case_bodies.Push(nullptr);
      continue;
    }
    auto* body = new QEN_Array(0, 8);
    for (QEN_ScriptSentence* item : one.body) body->Push(item);
    sentence->case_bodies.Push(body);
  }
  Fill(sentence->default_body, default_body);
  return sentence;
}
// A switch case "case <op> value": the compiler leaves the left side empty.
inline QEN_ScriptExpression* CaseOp(uint8_t op, int n) { return Op(op, nullptr, Leaf(Int(n))); }

inline QEN_ScriptSentence* Return(QEN_ScriptExpression* expression = nullptr) {
  auto* sentence = new QEN_ScriptSentenceReturn();
  sentence->expression = expression;
  return sentence;
}

inline QEN_ScriptSentenceCall* MakeCall(int32_t kind, const char* name, void* target, uint32_t flags,
                                        std::initializer_list<QEN_ScriptExpression*> arguments) {
  auto* call = new QEN_ScriptSentenceCall(kind);
  call->name = name;
  call->target = target;
  call->flags = flags;
  if (arguments.size()) {
    call->arguments = new QEN_ScriptList();
    for (QEN_ScriptExpression* argument : arguments) call->arguments->Push(argument);
    call->flags |= SCRIPT_CALL_EVALUATE_ARGUMENTS;
  }
  call->ResetArgumentSlots();
  return call;
}
inline QEN_ScriptSentenceCall* NativeCall(const char* name, NativeCallback native,
                                          std::initializer_list<QEN_ScriptExpression*> arguments) {
  return MakeCall(SCRIPT_SENTENCE_CALL, name, reinterpret_cast<void*>(native), 0, arguments);
}
// A call of a script function by name (resolved at run time), or of a linked one.
inline QEN_ScriptSentenceCall* ScriptCall(const char* name, std::initializer_list<QEN_ScriptExpression*> arguments,
                                          QEN_ScriptObjectFunction* linked = nullptr) {
  return MakeCall(SCRIPT_SENTENCE_CALL, name, linked, SCRIPT_CALL_SCRIPT_FUNCTION, arguments);
}
inline QEN_ScriptSentenceCall* Pseudo(int32_t kind, const char* name,
                                      std::initializer_list<QEN_ScriptExpression*> arguments) {
  return MakeCall(kind, name, nullptr, SCRIPT_CALL_SCRIPT_FUNCTION, arguments);
}
// A call used as a value inside an expression.
inline QEN_ScriptExpression* CallValue(QEN_ScriptSentenceCall* call) {
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  value->SetSentenceReference(SCRIPT_REF_FUNCTION, call);
  auto* leaf = new QEN_ScriptExpressionNOP();
  leaf->SetValue(value);
  return leaf;
}

// The order sentences ran in: Trace(n) appends n.
inline std::vector<int>& TraceLog() {
  static std::vector<int> log;
  return log;
}
inline QEN_ScriptValue* TraceNative(QEN_Array* arguments, QEN_ScriptContext*) {
  if (arguments && arguments->GetCount()) TraceLog().push_back(static_cast<QEN_ScriptValue*>(arguments->Get(0))->GetInt());
  return nullptr;
}
inline QEN_ScriptSentence* Trace(int n) { return NativeCall("Trace", TraceNative, {Leaf(Int(n))}); }

// A test fixture with one class and helpers to give it states, properties,
// locals and functions, and a recording context bound to it.
class RunTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    TraceLog().clear();
    class_.reset(new QEN_ScriptObject(&script_));
    class_->SetName(QEN_String("Thing"));
    class_->SetResourceName(QEN_String("Thing"));
  }
  void TearDown() override {
    context_.reset();
    class_.reset();
    ScriptTest::TearDown();
  }

  QEN_ScriptObjectProperty* Property(const char* name, const Setter& set = Int(0)) {
    return Declare(*class_, name, next_index_++, set);
  }
  QEN_ScriptObjectState* State(const char* name, Sentences sentences) {
    auto* state = new QEN_ScriptObjectState(&script_);
    state->name = name;
    Fill(state->sentences, sentences);
    class_->AddState(state);
    return state;
  }
  // A function with parameters a0..a(n-1), then the result local; its body is
  // filled by the caller with these locals at hand.
  QEN_ScriptObjectFunction* Function(const char* name, int n, uint8_t return_type = TYPE_INT) {
    auto* function = new QEN_ScriptObjectFunction(&script_);
    function->name = name;
    function->function_id = script_.NextFunctionId();
    function->owner_class = class_.get();
    for (int i = 0; i < n; ++i) {
      auto* argument = new ScriptArgument();
      argument->name = ("a" + std::to_string(i)).c_str();
      function->AddArgument(argument);
      Local(*class_, *function, "a" + std::to_string(i), static_cast<uint16_t>(i));
    }
    if (return_type != TYPE_VOID)
      Local(*class_, *function, std::string("__#hiddenvar#__") + name, static_cast<uint16_t>(n));
    function->min_args = static_cast<uint16_t>(n);
    function->max_args = static_cast<uint16_t>(n);
    function->return_type = QEN_ScriptType(return_type, QEN_String());
    class_->AddFunctionBody(function);
    return function;
  }
  // Registers a function under its name once its arguments are final.
  void Publish(QEN_ScriptObjectFunction* function) {
    class_->AddFunction(function->name, function, static_cast<int32_t>(function->GetArgumentCount()), false);
  }
  QEN_ScriptObjectProperty* ArgumentLocal(QEN_ScriptObjectFunction* function, uint32_t i) {
    return static_cast<QEN_ScriptObjectProperty*>(function->ordered_locals.Get(static_cast<int32_t>(i)));
  }
  RecordingContext& Start(QEN_ScriptObjectState* state) {
    context_ = std::make_unique<RecordingContext>();
    context_->Init(class_.get(), state, nullptr);
    return *context_;
  }
  int Get(const char* name) {
    QEN_ScriptObjectProperty* slot = context_->FindProperty(QEN_String(name));
    return slot ? slot->GetInt() : -999;
  }
  std::string Messages() const {
    std::string all;
    for (size_t i = 0; i < context_->reports.size(); ++i) all += context_->Message(i) + "\n";
    return all;
  }

  std::unique_ptr<QEN_ScriptObject> class_;
  std::unique_ptr<RecordingContext> context_;
  uint16_t next_index_ = 1;
};

}  // namespace st
