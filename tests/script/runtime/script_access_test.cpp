// Member and property access on hand-built references: chains across
// objects, access checks, text, buffer, list and dictionary indexing with
// their errors, writes through element references, globals initialised on
// first use, accessor functions, and operator hooks with their fallbacks.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/script/runtime/script_tree_builders.h"
#include "tests/support/test_support.h"

namespace {

using st::Declare;
using st::Int;
using st::Leaf;
using st::Op;
using st::Ref;
using st::Step;
using st::Text;
using st::Values;
using st::Var;

class AccessTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
    ship_.reset(NewClass("Ship"));
    speed_ = Declare(*ship_, "speed", 1, Int(3));
    other_ = Declare(*ship_, "other", 2, Int(0));
    name_ = Declare(*ship_, "name", 3, Text("hello"));
    dict_ = Declare(*ship_, "dict", 4,
                    Values({Values({Text("Key"), Int(1)}), Values({Text("other"), Int(2)})}));
    bytes_ = Declare(*ship_, "bytes", 5, [](QEN_ScriptValue& v) {
      v.SetBufferSize(4);
      for (uint32_t i = 0; i < 4; ++i) v.GetBuffer()->data[i] = static_cast<uint8_t>(i * 10);
    });
    items_ = Declare(*ship_, "items", 6, Values({Int(10), Int(20)}));
    a_ = std::make_unique<st::RecordingContext>();
    b_ = std::make_unique<st::RecordingContext>();
    ASSERT_TRUE(a_->Init(ship_.get(), nullptr, nullptr));
    ASSERT_TRUE(b_->Init(ship_.get(), nullptr, nullptr));
    // a.other points at b.
    a_->FindProperty(QEN_String("other"))->SetPointer(b_.get(), 0, QEN_String("Ship"));
    b_->FindProperty(QEN_String("speed"))->SetInt(8);
    a_->PushTemporaries();
  }
  void TearDown() override {
    a_->PopTemporaries();
    a_.reset();
    b_.reset();
    ship_.reset();
    st::ScriptTest::TearDown();
  }
  QEN_ScriptObject* NewClass(const char* name) {
    auto* made = new QEN_ScriptObject(&script_);
    made->SetName(QEN_String(name));
    made->SetResourceName(QEN_String(name));
    return made;
  }
  // The value an expression gives on a, as text ("<none>" for no value).
  std::string Read(QEN_ScriptExpression* node) {
    QEN_ScriptValue* value = a_->ExecuteExpression(a_->GetFrames(), node);
    std::string text = value ? st::Text(*value) : "<none>";
    delete node;
    return text;
  }

  std::unique_ptr<QEN_ScriptObject> ship_;
  QEN_ScriptObjectProperty* speed_ = nullptr;
  QEN_ScriptObjectProperty* other_ = nullptr;
  QEN_ScriptObjectProperty* name_ = nullptr;
  QEN_ScriptObjectProperty* dict_ = nullptr;
  QEN_ScriptObjectProperty* bytes_ = nullptr;
  QEN_ScriptObjectProperty* items_ = nullptr;
  std::unique_ptr<st::RecordingContext> a_;
  std::unique_ptr<st::RecordingContext> b_;
};

TEST_F(AccessTest, PropertiesAndChainsAcrossObjects) {
  EXPECT_EQ(Read(Var(speed_)), "3");
  EXPECT_EQ(Read(Ref({Step("other", other_), Step("speed")})), "8");
  // By name, ignoring case, when the record was never resolved.
  EXPECT_EQ(Read(Ref({Step("SPEED")})), "3");
  EXPECT_TRUE(a_->reports.empty());

  // a.speed.x: speed is no object.
  EXPECT_EQ(Read(Ref({Step("speed", speed_), Step("x")})), "0");
  ASSERT_EQ(a_->reports.size(), 1u);
  EXPECT_EQ(a_->Message(0), "Impossible access from object property <x>");
  EXPECT_TRUE(a_->reports[0].error);
  EXPECT_EQ(a_->GetLastError(), 7);
}

TEST_F(AccessTest, UnknownNamesAreError7) {
  EXPECT_EQ(Read(Ref({Step("nothing")})), "0");
  ASSERT_EQ(a_->reports.size(), 1u);
  EXPECT_EQ(a_->Message(0), "Impossible access from object property <nothing>");
}

TEST_F(AccessTest, PrivateAndProtectedMembersOfAnotherObjectWarnButRead) {
  QEN_ScriptObjectProperty* b_speed = b_->FindProperty(QEN_String("speed"));
  b_speed->SetFlags(b_speed->GetFlags() | SCRIPT_SAFETYPE_PRIVATE);
  EXPECT_EQ(Read(Ref({Step("other", other_), Step("speed")})), "8");
  ASSERT_EQ(a_->reports.size(), 1u);
  EXPECT_EQ(a_->Message(0), "You can not access to this private value <speed>");
  EXPECT_FALSE(a_->reports[0].error);

  b_speed->SetFlags(static_cast<uint8_t>((b_speed->GetFlags() & ~SCRIPT_SAFETYPE_MASK) | SCRIPT_SAFETYPE_PROTECTED));
  EXPECT_EQ(Read(Ref({Step("other", other_), Step("speed")})), "8");
  ASSERT_EQ(a_->reports.size(), 2u);
  EXPECT_EQ(a_->Message(1), "You can not access to this protected value <speed>");
  // Its own private members read without a word.
  QEN_ScriptObjectProperty* own = a_->FindProperty(QEN_String("speed"));
  own->SetFlags(own->GetFlags() | SCRIPT_SAFETYPE_PRIVATE);
  EXPECT_EQ(Read(Var(speed_)), "3");
  EXPECT_EQ(a_->reports.size(), 2u);
}

TEST_F(AccessTest, TextBufferAndListIndexing) {
  struct Case {
    QEN_ScriptExpression* node;
    const char* value;
    const char* report;
  } cases[] = {
      {st::Indexed(name_, Leaf(Int(1))), "101", nullptr},
      {st::Indexed(name_, Leaf(Int(5))), "0", "Index out of bounds in <String> with index <5/5>"},
      {st::Indexed(name_, Leaf(Int(-1))), "0", "Index out of bounds in <String> with index <-1/5>"},
      {st::Indexed(bytes_, Leaf(Int(3))), "30", nullptr},
      {st::Indexed(bytes_, Leaf(Int(4))), "0", "Index out of bounds in <Buffer> with index <4/4>"},
      {st::Indexed(items_, Leaf(Int(1))), "20", nullptr},
      {st::Indexed(items_, Leaf(Int(2))), "0", "Index out of bounds in <items> with index <2/2>"},
      {st::Indexed(dict_, Leaf(Text("KEY"))), "1", nullptr},
      {st::Indexed(dict_, Leaf(Text("missing"))), "0", "Key <missing> not found in the dictionary"},
      {st::Indexed(items_, Leaf(Text("k"))), "0", "It's not a dictionary"},
      {st::Indexed(speed_, Leaf(Int(0))), "0", "Index only on Lists and Strings"},
  };
  // A failed access leaves the reference unresolved, which reads as TYPE_INT 0.
  for (const Case& c : cases) {
    a_->reports.clear();
    EXPECT_EQ(Read(c.node), c.value) << c.value;
    if (c.report) {
      ASSERT_EQ(a_->reports.size(), 1u) << c.report;
      EXPECT_EQ(a_->Message(0), c.report);
    } else {
      EXPECT_TRUE(a_->reports.empty()) << a_->Message(0);
    }
  }
}

TEST_F(AccessTest, ComplementOfAListVariableReversesTheVariable) {
  EXPECT_EQ(Read(Op(SCRIPT_OP_NOT, Var(items_))), "[20, 10]");
  EXPECT_EQ(st::Text(*a_->FindProperty(QEN_String("items"))), "[20, 10]");
  // The result is a copy: changing it leaves the variable alone.
  QEN_ScriptExpression* node = Op(SCRIPT_OP_NOT, Var(items_));
  QEN_ScriptValue* result = a_->ExecuteExpression(a_->GetFrames(), node);
  delete node;
  ASSERT_NE(result, nullptr);
  result->Clear();
  EXPECT_EQ(st::Text(*a_->FindProperty(QEN_String("items"))), "[10, 20]");
}

TEST_F(AccessTest, DictionaryKeysMustBeTexts) {
  QEN_ScriptObjectProperty* table = a_->AddProperty(QEN_String("table"));
  Values({Values({Int(1), Int(2)})})(*table);
  auto* declaration = new QEN_ScriptObjectProperty(QEN_String("table"));
  declaration->SetPropertyIndex(table->GetPropertyIndex());
  EXPECT_EQ(Read(st::Indexed(declaration, Leaf(Text("x")))), "0");
  ASSERT_EQ(a_->reports.size(), 1u);
  EXPECT_EQ(a_->Message(0), "It's not a dictionary key");
  delete declaration;
}

TEST_F(AccessTest, WritesGoThroughElementReferences) {
  auto write = [this](QEN_ScriptExpression* node, const st::Setter& set) {
    auto* leaf = static_cast<QEN_ScriptExpressionNOP*>(node);
    ScriptResolved resolved;
    QEN_ScriptValue* slot = a_->ExecuteValue(a_->GetFrames(), leaf->Value(), &resolved, true);
    ASSERT_NE(slot, nullptr);
    QEN_ScriptValue* value = a_->NewTempValue();
    set(*value);
    ScriptTarget target;
    target.slot = slot;
    target.owner = resolved.owner;
    a_->AssignToTarget(a_->GetFrames(), target, value);
    delete node;
  };
  write(st::Indexed(name_, Leaf(Int(0))), Int('j'));
  EXPECT_EQ(st::Text(*a_->FindProperty(QEN_String("name"))), "jello");
  write(st::Indexed(bytes_, Leaf(Int(2))), Int(0x1FF));
  EXPECT_EQ(a_->FindProperty(QEN_String("bytes"))->GetBuffer()->data[2], 0xFF);
  write(st::Indexed(items_, Leaf(Int(0))), Text("new"));
  EXPECT_EQ(st::Text(*a_->FindProperty(QEN_String("items"))), "[\"new\", 20]");
  write(Var(speed_), Int(12));
  EXPECT_EQ(a_->FindProperty(QEN_String("speed"))->GetInt(), 12);
  write(Ref({Step("other", other_), Step("speed")}), Int(40));
  EXPECT_EQ(b_->FindProperty(QEN_String("speed"))->GetInt(), 40);
  EXPECT_TRUE(a_->reports.empty()) << a_->Message(0);

  // An unknown target name is error 5.
  ScriptTarget unknown;
  const QEN_String ghost("ghost");
  unknown.name = &ghost;
  QEN_ScriptValue* value = a_->NewTempValue();
  value->SetInt(1);
  a_->AssignToTarget(a_->GetFrames(), unknown, value);
  ASSERT_EQ(a_->reports.size(), 1u);
  EXPECT_EQ(a_->Message(0), "Impossible writting in object property <ghost>");
}

TEST_F(AccessTest, GlobalsAreInitialisedOnFirstUse) {
  auto* global = new QEN_ScriptObjectProperty(QEN_String("Score"));
  global->SetFlags(SCRIPT_FLAG_GLOBAL);
  global->SetInitialiser(Op(SCRIPT_OP_ADD, Leaf(Int(40)), Leaf(Int(2))));
  tables_.script_globals.Add(QEN_String("Score"), global);
  EXPECT_NE(global->GetInitialiser(), nullptr);
  EXPECT_EQ(Read(Ref({Step("score")}, SCRIPT_REF_GLOBAL)), "42");
  EXPECT_EQ(global->GetInitialiser(), nullptr);
  global->SetInt(7);
  EXPECT_EQ(Read(Ref({Step("score")}, SCRIPT_REF_GLOBAL)), "7");

  // A global reached as a member is error 38.
  b_->AddProperty(QEN_String("unused"));
  auto* member = new QEN_ScriptObjectProperty(QEN_String("total"));
  member->SetFlags(SCRIPT_FLAG_GLOBAL);
  member->SetInt(1);
  ship_->AddGlobal(member);
  EXPECT_EQ(Read(Ref({Step("other", other_), Step("total")})), "0");
  ASSERT_EQ(a_->reports.size(), 1u);
  EXPECT_EQ(a_->Message(0), "Access to global property <total> should be done without reference");
}

TEST_F(AccessTest, ThisTernaryAndCallReferences) {
  QEN_ScriptValue this_ref;
  this_ref.SetFlags(SCRIPT_REF_THIS);
  kt::LogCapture log;
  QEN_ScriptValue* self = a_->ExecuteValue(a_->GetFrames(), &this_ref, nullptr, false);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->GetPointerContext(), a_.get());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ExecuteValue::WARNING REF THIS!"});

  auto* choice = new QEN_ScriptSentenceValueIfElse();
  choice->condition = Op(SCRIPT_OP_GREAT, Var(speed_), Leaf(Int(1)));
  choice->if_true = Leaf(Text("fast"));
  choice->if_false = Leaf(Text("slow"));
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  value->SetSentenceReference(SCRIPT_REF_SENTENCE, choice);
  auto* leaf = new QEN_ScriptExpressionNOP();
  leaf->SetValue(value);
  EXPECT_EQ(Read(leaf), "fast");

  st::ReturningFunction(&script_, *ship_, "Twice", 1, [](std::vector<QEN_ScriptObjectProperty*>& args) {
    return Op(SCRIPT_OP_MUL, Var(args[0]), Leaf(Int(2)));
  });
  auto* call = new QEN_ScriptSentenceCall();
  call->name = "twice";
  call->flags = SCRIPT_CALL_SCRIPT_FUNCTION;
  call->arguments = new QEN_ScriptList();
  call->arguments->Push(Op(SCRIPT_OP_ADD, Var(speed_), Leaf(Int(1))));
  call->ResetArgumentSlots();
  QEN_ScriptValue* call_value = NewScriptValueFor(nullptr);
  call_value->SetSentenceReference(SCRIPT_REF_FUNCTION, call);
  auto* call_leaf = new QEN_ScriptExpressionNOP();
  call_leaf->SetValue(call_value);
  EXPECT_EQ(Read(Op(SCRIPT_OP_ADD, call_leaf, Leaf(Int(1)))), "9");
  EXPECT_TRUE(a_->reports.empty()) << a_->Message(0);
  log.Clear();
  EXPECT_EQ(a_->ExecuteValue(a_->GetFrames(), nullptr, nullptr, false), nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Error ScriptContext::ExecuteValue -> !v"});
}

QEN_ScriptValue* SpeedGetter(QEN_Array* arguments, QEN_ScriptContext* context) {
  // The first argument is the owner of the property.
  auto* owner = static_cast<QEN_ScriptValue*>(arguments->Get(0));
  QEN_ScriptValue* result = context->NewValue();
  result->SetInt(owner && owner->GetPointerContext() == context ? 77 : -1);
  return result;
}

TEST_F(AccessTest, GettersRunOnRead) {
  auto* accessors = new ScriptPropertyAccessors();
  accessors->getter.name = "Ship_GetSpeed";
  accessors->getter.target = reinterpret_cast<void*>(&SpeedGetter);
  speed_->SetAccessors(accessors);
  EXPECT_EQ(Read(Var(speed_)), "77");
  EXPECT_EQ(a_->FindProperty(QEN_String("speed"))->GetInt(), 77);
  // A member step carries no declaration (a.other.speed): the getter runs
  // all the same, on the object that owns the property.
  EXPECT_EQ(Read(Ref({Step("other", other_), Step("speed")})), "77");
  EXPECT_EQ(b_->FindProperty(QEN_String("speed"))->GetInt(), 77);
  EXPECT_TRUE(a_->reports.empty()) << a_->Message(0);
}

TEST_F(AccessTest, ValueEquality) {
  struct Case {
    st::Setter a, b;
    bool equal;
  } cases[] = {
      {Int(1), st::Float(1.0f), true},
      {Text("A"), Text("a"), true},
      {Values({Int(1), Int(2)}), Values({Int(2), Int(1)}), false},
      {Values({Int(1), Text("x")}), Values({Int(1), Text("X")}), true},
      {Int(1), Text("1"), false},
      {st::UByte(255), Int(-1), true},  // compared in the left operand's width
  };
  for (const Case& c : cases) {
    QEN_ScriptValue* a = a_->NewTempValue();
    QEN_ScriptValue* b = a_->NewTempValue();
    c.a(*a);
    c.b(*b);
    EXPECT_EQ(a_->ValuesEqual(a, b), c.equal) << st::Text(*a) << " vs " << st::Text(*b);
  }
}

// ---- Operator hooks ----

class HookTest : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    money_.reset(NewClass("Money"));
    st::ReturningFunction(&script_, *money_, "_operator_add", 1, [](std::vector<QEN_ScriptObjectProperty*>& args) {
      return Op(SCRIPT_OP_ADD, Var(args[0]), Leaf(Int(100)));
    });
    st::ReturningFunction(&script_, *money_, "_operator_not", 0, [](auto&) { return Leaf(Int(-5)); });
    st::ReturningFunction(&script_, *money_, "_operator_sub", 2, [](auto&) { return Leaf(Int(1)); });
    st::ReturningFunction(&script_, *money_, "_operator_equal", 1, [](auto&) { return Leaf(Int(1)); });
    // A registered user object, so the instance's handle is not 0.
    handle_ = HandleRegister(&user_, 1ull << 62);
    wallet_ = std::make_unique<st::RecordingContext>();
    ASSERT_TRUE(wallet_->Init(money_.get(), nullptr, &user_));
    ASSERT_NE(Handle(), 0u);
  }
  void TearDown() override {
    wallet_.reset();
    HandleUnregister(handle_);
    money_.reset();
    AccessTest::TearDown();
  }
  uint32_t Handle() const { return wallet_->GetUserHandle(); }

  int user_ = 0;
  EngineHandle handle_ = 0;
  std::unique_ptr<QEN_ScriptObject> money_;
  std::unique_ptr<st::RecordingContext> wallet_;
};

TEST_F(HookTest, TheLeftOperandsClassComputesTheOperator) {
  EXPECT_EQ(Read(Op(SCRIPT_OP_ADD, Leaf(st::Pointer(wallet_.get())), Leaf(Int(5)))), "105");
  EXPECT_EQ(Read(Op(SCRIPT_OP_NOT, Leaf(st::Pointer(wallet_.get())))), "-5");
  // Two-argument "_operator_sub" is not a hook: the handle computes as an int.
  EXPECT_EQ(Read(Op(SCRIPT_OP_SUB, Leaf(st::Pointer(wallet_.get())), Leaf(Int(1)))),
            std::to_string(static_cast<int32_t>(Handle() - 1)));
  // As the right operand of an int it is no hook either.
  EXPECT_EQ(Read(Op(SCRIPT_OP_ADD, Leaf(Int(5)), Leaf(st::Pointer(wallet_.get())))),
            std::to_string(static_cast<int32_t>(Handle() + 5)));
  // Without any operator function the fallback table applies.
  EXPECT_EQ(Read(Op(SCRIPT_OP_MUL, Leaf(st::Pointer(wallet_.get())), Leaf(Int(0)))), "0");
  EXPECT_TRUE(a_->reports.empty()) << a_->Message(0);
  EXPECT_TRUE(wallet_->reports.empty()) << wallet_->Message(0);
}

TEST_F(HookTest, TheCachedEqualFunctionIsKept) {
  EXPECT_EQ(Read(Op(SCRIPT_OP_EQUAL, Leaf(st::Pointer(wallet_.get())), Leaf(Int(999)))), "1");
  money_->RemoveFunction(QEN_String("_operator_equal"));
  EXPECT_NE(wallet_->GetCachedEqualOperator(), nullptr);
}

TEST_F(HookTest, FallbacksNeverTrap) {
  struct Case {
    void (QEN_ScriptContext::*hook)(QEN_ScriptValue*, QEN_ScriptValue*, QEN_ScriptValue*);
    uint32_t left;
    int32_t right;
    int type;
    const char* text;
  } cases[] = {
      {&QEN_ScriptContext::OperatorAdd, 0x7FFFFFFF, 1, TYPE_INT, "-2147483648"},
      {&QEN_ScriptContext::OperatorDiv, 0x80000000u, -1, TYPE_INT, "-2147483648"},
      {&QEN_ScriptContext::OperatorMod, 0x80000000u, -1, TYPE_INT, "0"},
      {&QEN_ScriptContext::OperatorDiv, 7, 0, TYPE_INT, "0"},
      {&QEN_ScriptContext::OperatorMod, 7, 0, TYPE_INT, "0"},
      {&QEN_ScriptContext::OperatorMod, static_cast<uint32_t>(-7), 2, TYPE_INT, "-1"},
      {&QEN_ScriptContext::OperatorGreat, 0x80000000u, 1, TYPE_BOOL, "false"},
      {&QEN_ScriptContext::OperatorLess, 0x80000000u, 1, TYPE_BOOL, "true"},
      {&QEN_ScriptContext::OperatorRShift, 0x80000000u, 33, TYPE_INT, "-1073741824"},
      {&QEN_ScriptContext::OperatorLShift, 1, 32, TYPE_INT, "1"},
      {&QEN_ScriptContext::OperatorPow, 2, 10, TYPE_UINT, "1024"},
      {&QEN_ScriptContext::OperatorLogAnd, 0, 1, TYPE_BOOL, "false"},
      {&QEN_ScriptContext::OperatorXor, 6, 3, TYPE_INT, "5"},
  };
  for (const Case& c : cases) {
    QEN_ScriptValue* left = a_->NewTempValue();
    QEN_ScriptValue* right = a_->NewTempValue();
    QEN_ScriptValue* result = a_->NewTempValue();
    left->SetPointer(nullptr, c.left, QEN_String());
    right->SetInt(c.right);
    (a_.get()->*c.hook)(left, right, result);
    EXPECT_EQ(result->GetType(), c.type) << c.text;
    EXPECT_EQ(st::Text(*result), c.text);
  }
}

TEST_F(HookTest, DivisionOfAHandleByAFractionWarnsInsteadOfTrapping) {
  // No hook: the integer fallback would divide by zero for 0.5.
  EXPECT_EQ(Read(Op(SCRIPT_OP_DIV, Leaf(st::Handle(9)), Leaf(st::Float(0.5f)))), "0");
  ASSERT_EQ(a_->reports.size(), 1u);
  EXPECT_EQ(a_->Message(0), "Division by zero");
}

}  // namespace
