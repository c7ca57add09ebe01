// Assignment sentences: "=" with its error and the object's "_operator_set",
// and every compound kind by target type, with the texts of the errors and
// warnings they report.
#include <gtest/gtest.h>

#include <functional>

#include "script/runtime/qen_script_context.h"
#include "tests/script/runtime/script_sentence_builders.h"

namespace {

using namespace st;

struct Row {
  const char* what;
  Setter initial;
  int32_t kind;
  std::function<QEN_ScriptExpression*()> expression;  // null for ++ and --
  uint8_t type;
  const char* text;
  const char* message;  // the one report expected, "" for none
};

class ScriptAssignTest : public RunTest {
 protected:
  // Runs each row as the only sentence of its own state, so an error in one
  // row unwinds nothing of the others.
  void RunRows(const std::vector<Row>& rows) {
    std::vector<QEN_ScriptObjectState*> states;
    for (size_t i = 0; i < rows.size(); ++i) {
      QEN_ScriptObjectProperty* target = Property(("t" + std::to_string(i)).c_str(), rows[i].initial);
      QEN_ScriptExpression* expression = rows[i].expression ? rows[i].expression() : nullptr;
      states.push_back(State(("S" + std::to_string(i)).c_str(), {Assign(rows[i].kind, target, expression)}));
    }
    RecordingContext& context = Start(states[0]);
    for (size_t i = 0; i < rows.size(); ++i) {
      context.reports.clear();
      context.SetState(context.GetFrames(), states[i]);
      context.Run();
      QEN_ScriptObjectProperty* slot = context.FindProperty(QEN_String(("t" + std::to_string(i)).c_str()));
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->GetType(), rows[i].type) << rows[i].what;
      EXPECT_EQ(Text(*slot), rows[i].text) << rows[i].what;
      std::string expected = rows[i].message;
      if (expected.empty()) {
        EXPECT_TRUE(context.reports.empty()) << rows[i].what << ": " << Messages();
      } else {
        ASSERT_EQ(context.reports.size(), 1u) << rows[i].what << ": " << Messages();
        EXPECT_EQ(context.Message(0), expected) << rows[i].what;
      }
    }
  }
};

auto I(int n) { return [n] { return Leaf(Int(n)); }; }
auto F(float x) { return [x] { return Leaf(Float(x)); }; }
auto T(const char* s) { return [s] { return Leaf(Text(s)); }; }
auto B(bool b) { return [b] { return Leaf(Bool(b)); }; }
auto L(std::initializer_list<int> items) {
  std::vector<int> copy(items);
  return [copy] {
    QEN_ScriptValue* value = NewScriptValueFor(nullptr);
    auto* list = new QEN_ScriptList();
    for (int n : copy) {
      QEN_ScriptValue* item = NewScriptValueFor(nullptr);
      item->SetInt(n);
      list->Push(item);
    }
    value->SetListValuesPointer(list);
    auto* leaf = new QEN_ScriptExpressionNOP();
    leaf->SetValue(value);
    return static_cast<QEN_ScriptExpression*>(leaf);
  };
}
Setter List123() { return Values({Int(1), Int(2), Int(3)}); }

constexpr int32_t kPlus = SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL;
constexpr int32_t kMinus = SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL;
constexpr int32_t kMul = SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL;
constexpr int32_t kDiv = SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL;
constexpr int32_t kMod = SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL;
constexpr int32_t kPow = SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL;
constexpr int32_t kShl = SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL;
constexpr int32_t kShr = SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL;
constexpr int32_t kInc = SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS;
constexpr int32_t kDec = SCRIPT_SENTENCE_ASSIGNATION_MINUSMINUS;

TEST_F(ScriptAssignTest, NumbersWidenWrapAndComputeInTheTargetType) {
  RunRows({
      {"int += float widens", Int(1), kPlus, F(1.5f), TYPE_FLOAT, "2.500000", ""},
      {"int += text widens", Int(1), kPlus, T("a"), TYPE_STRING, "1a", ""},
      {"float += int stays float", Float(1.5f), kPlus, I(2), TYPE_FLOAT, "3.500000", ""},
      {"ubyte ++ wraps", UByte(255), kInc, nullptr, TYPE_UBYTE, "0", ""},
      {"byte -- wraps", Byte(-128), kDec, nullptr, TYPE_BYTE, "127", ""},
      {"double --", Double(0.5), kDec, nullptr, TYPE_DOUBLE, "-0.500000", ""},
      {"int -=", Int(10), kMinus, I(15), TYPE_INT, "-5", ""},
      {"int *=", Int(6), kMul, I(7), TYPE_INT, "42", ""},
      {"int /= truncates", Int(-7), kDiv, I(2), TYPE_INT, "-3", ""},
      {"int %=", Int(17), kMod, I(5), TYPE_INT, "2", ""},
      {"float %= is fmod", Float(7.5f), kMod, I(2), TYPE_FLOAT, "1.500000", ""},
      {"int **=", Int(2), kPow, I(10), TYPE_INT, "1024", ""},
      {"int /= 0 keeps the target", Int(9), kDiv, I(0), TYPE_INT, "9", "Division by zero"},
      {"int %= 0 keeps the target", Int(9), kMod, I(0), TYPE_INT, "9", "Division by zero"},
      {"float /= 0", Float(2.0f), kDiv, F(0.0f), TYPE_FLOAT, "2.000000", "Division by zero"},
      {"undefined += 1", Undefined(), kPlus, I(1), TYPE_UNDEFINED, "", "Operator <+=> not supported"},
      {"undefined ++", Undefined(), kInc, nullptr, TYPE_UNDEFINED, "", "Operator <++> not supported"},
      {"text %=", Text("ab"), kMod, I(1), TYPE_STRING, "ab", "Operator <%=> not supported"},
      {"text **=", Text("ab"), kPow, I(1), TYPE_STRING, "ab", "Operator <**=> not supported"},
  });
}

TEST_F(ScriptAssignTest, BitsLogicAndShiftsByType) {
  RunRows({
      {"bool |= true", Bool(false), SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL, B(true), TYPE_BOOL, "true", ""},
      {"int &=", Int(12), SCRIPT_SENTENCE_ASSIGNATION_BANDEQUAL, I(10), TYPE_INT, "8", ""},
      {"int ^=", Int(12), SCRIPT_SENTENCE_ASSIGNATION_BXOREQUAL, I(10), TYPE_INT, "6", ""},
      {"float |=", Float(1.0f), SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL, I(1), TYPE_FLOAT, "1.000000",
       "Operator <|=> not supported"},
      {"int ||=", Int(5), SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL, I(0), TYPE_INT, "1", ""},
      {"int &&=", Int(5), SCRIPT_SENTENCE_ASSIGNATION_LANDEQUAL, I(0), TYPE_INT, "0", ""},
      {"text ||=", Text("a"), SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL, I(1), TYPE_STRING, "a",
       "Operator <||=> not supported"},
      {"int >>= keeps the sign", Int(-8), kShr, I(1), TYPE_INT, "-4", ""},
      {"ubyte <<= drops high bits", UByte(0x81), kShl, I(1), TYPE_UBYTE, "2", ""},
      {"uint >>= count modulo 32", UInt(0x80000000u), kShr, I(33), TYPE_UINT, "1073741824", ""},
      {"long <<= 70 gives 0", Long(1), kShl, I(70), TYPE_LONG, "0", ""},
      {"long >>= 200 fills the sign", Long(-8), kShr, I(200), TYPE_LONG, "-1", ""},
      {"ulong <<= 40", ULong(1), kShl, I(40), TYPE_ULONG, "1099511627776", ""},
      {"double <<=", Double(1.0), kShl, I(1), TYPE_DOUBLE, "1.000000", "Operator <<<=> not supported"},
  });
}

TEST_F(ScriptAssignTest, TextsFollowTheirOwnRules) {
  RunRows({
      {"s += 3", Text("ab"), kPlus, I(3), TYPE_STRING, "ab   ", ""},
      {"s += text", Text("ab"), kPlus, T("cd"), TYPE_STRING, "abcd", ""},
      {"s += [n] empties", Text("ab"), kPlus, L({10}), TYPE_STRING, "", ""},
      {"s += [] keeps", Text("ab"), kPlus, L({}), TYPE_STRING, "ab", ""},
      {"s -= 1", Text("ab"), kMinus, I(1), TYPE_STRING, "a", ""},
      {"s -= 9", Text("ab"), kMinus, I(9), TYPE_STRING, "", ""},
      {"s -= text", Text("abab"), kMinus, T("b"), TYPE_STRING, "aa", ""},
      {"s *= 1", Text("ab"), kMul, I(1), TYPE_STRING, "a b", ""},
      {"s *= 5", Text("ab"), kMul, I(5), TYPE_STRING, "ab", "Index out of bounds in <String> with index <5/2>"},
      {"s /= 0", Text("ab"), kDiv, I(0), TYPE_STRING, "b", ""},
      {"s /= 2", Text("ab"), kDiv, I(2), TYPE_STRING, "ab", "Index out of bounds in <String> with index <2/2>"},
      {"s <<= 5 one step", Text("ab"), kShl, I(5), TYPE_STRING, "b ", ""},
      {"s >>= 1", Text("ab"), kShr, I(1), TYPE_STRING, " a", ""},
      {"s ++", Text("ab"), kInc, nullptr, TYPE_STRING, "ab ", ""},
      {"s --", Text("ab"), kDec, nullptr, TYPE_STRING, "a", ""},
      {"empty --", Text(""), kDec, nullptr, TYPE_STRING, "", ""},
  });
}

TEST_F(ScriptAssignTest, ValueListsGrowShrinkAndRotate) {
  RunRows({
      {"l -= [2, 9]", List123(), kMinus, L({2, 9}), TYPE_LIST_VALUES, "[1, 3]", ""},
      {"l -= 2", List123(), kMinus, I(2), TYPE_LIST_VALUES, "[1]", ""},
      {"l += 2", List123(), kPlus, I(2), TYPE_LIST_VALUES, "[1, 2, 3, 0, 0]", ""},
      {"l += [4]", List123(), kPlus, L({4}), TYPE_LIST_VALUES, "[1, 2, 3, 4]", ""},
      {"l *= 0", List123(), kMul, I(0), TYPE_LIST_VALUES, "[0, 1, 2, 3]", ""},
      {"l *= 3", List123(), kMul, I(3), TYPE_LIST_VALUES, "[1, 2, 3]",
       "Index out of bounds in <List> with index <3/3>"},
      {"l /= 1", List123(), kDiv, I(1), TYPE_LIST_VALUES, "[1, 3]", ""},
      {"l /= 7", List123(), kDiv, I(7), TYPE_LIST_VALUES, "[1, 2, 3]",
       "Index out of bounds in <List> with index <7/3>"},
      {"l <<= 1", List123(), kShl, I(1), TYPE_LIST_VALUES, "[2, 3, 0]", ""},
      {"l >>= 2", List123(), kShr, I(2), TYPE_LIST_VALUES, "[0, 0, 1]", ""},
      {"l <<= a huge count ends", List123(), kShl, I(2000000000), TYPE_LIST_VALUES, "[0, 0, 0]", ""},
      {"l <<= -1 does nothing", List123(), kShl, I(-1), TYPE_LIST_VALUES, "[1, 2, 3]", ""},
      {"l ++", List123(), kInc, nullptr, TYPE_LIST_VALUES, "[1, 2, 3, 0]", ""},
      {"l --", List123(), kDec, nullptr, TYPE_LIST_VALUES, "[1, 2]", ""},
      {"l %=", List123(), kMod, I(1), TYPE_LIST_VALUES, "[1, 2, 3]", "Operator <%=> not supported"},
  });
}

TEST_F(ScriptAssignTest, AListLiteralTargetIsEvaluatedIntoValuesFirst) {
  QEN_ScriptObjectProperty* l = Property("l", Undefined());
  QEN_ScriptObjectProperty* k = Property("k", Undefined());
  auto literal = [] {
    QEN_ScriptValue* value = NewScriptValueFor(nullptr);
    auto* list = new QEN_ScriptList();
    list->Push(Leaf(Int(5)));
    list->Push(Op(SCRIPT_OP_ADD, Leaf(Int(1)), Leaf(Int(1))));
    value->SetListPointer(list);
    return value;
  };
  l->Clear();
  QEN_ScriptValue* first = literal();
  l->Assign(*first);
  ReleaseScriptValue(first);
  QEN_ScriptValue* second = literal();
  k->Assign(*second);
  ReleaseScriptValue(second);
  RecordingContext& context =
      Start(State("Initial", {Assign(kPlus, l, Leaf(Int(1))), Assign(kInc, k, nullptr)}));
  context.Run();
  QEN_ScriptObjectProperty* slot = context.FindProperty(QEN_String("l"));
  EXPECT_EQ(slot->GetType(), TYPE_LIST_VALUES);
  EXPECT_EQ(Text(*slot), "[5, 2, 0]");
  QEN_ScriptObjectProperty* grown = context.FindProperty(QEN_String("k"));
  ASSERT_EQ(grown->GetType(), TYPE_LIST);
  EXPECT_EQ(grown->GetList()->GetCount(), 3u);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptAssignTest, DivisionByZeroLeavesTheDivisorVariableAlone) {
  QEN_ScriptObjectProperty* x = Property("x", Int(9));
  QEN_ScriptObjectProperty* d = Property("d", Int(0));
  RecordingContext& context = Start(State("Initial", {Assign(kDiv, x, Var(d)), Assign(kMod, x, Var(d))}));
  context.Run();
  EXPECT_EQ(Get("x"), 9);
  QEN_ScriptObjectProperty* divisor = context.FindProperty(QEN_String("d"));
  EXPECT_EQ(divisor->GetType(), TYPE_INT);
  EXPECT_EQ(divisor->GetInt(), 0);
  ASSERT_EQ(context.reports.size(), 2u);
  EXPECT_FALSE(context.reports[0].error);
}

TEST_F(ScriptAssignTest, PlainAssignmentCopiesAndAVoidValueIsError16) {
  QEN_ScriptObjectProperty* x = Property("x", Int(1));
  QEN_ScriptObjectProperty* y = Property("y", Text("v"));
  QEN_ScriptObjectFunction* nothing = Function("nothing", 0, TYPE_VOID);
  nothing->sentences.Push(Simple(SCRIPT_SENTENCE_NOP));
  Publish(nothing);
  RecordingContext& context =
      Start(State("Initial", {Set(x, Var(y)), Set(y, Leaf(Int(5))), Set(x, CallValue(ScriptCall("nothing", {})))}));
  context.Run();
  EXPECT_EQ(Text(*context.FindProperty(QEN_String("x"))), "v");
  EXPECT_EQ(Get("y"), 5);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0),
            "Some function has returned a void value or you are reading from an unknown property");
  EXPECT_TRUE(context.reports[0].error);
}

TEST_F(ScriptAssignTest, LogicalOrAssignmentStillEvaluatesItsValue) {
  QEN_ScriptObjectProperty* x = Property("x", Int(1));
  RecordingContext& context = Start(State(
      "Initial", {Assign(SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL, x,
                         CallValue(NativeCall("Trace", TraceNative, {Leaf(Int(7))})))}));
  context.Run();
  EXPECT_EQ(TraceLog(), (std::vector<int>{7}));
  EXPECT_EQ(Get("x"), 1);
}

// ---- Objects: _operator_set and _operator_inc ----

class ScriptObjectAssignTest : public ScriptAssignTest {
 protected:
  // A second class "Box" whose instance the main context holds in "o".
  void SetUp() override {
    ScriptAssignTest::SetUp();
    box_class_.reset(new QEN_ScriptObject(&script_));
    box_class_->SetName(QEN_String("Box"));
    box_class_->SetResourceName(QEN_String("Box"));
    Declare(*box_class_, "stored", 1, Int(0));
  }
  void TearDown() override {
    box_.reset();
    ScriptAssignTest::TearDown();
    box_class_.reset();
  }
  QEN_ScriptObjectFunction* BoxFunction(const char* name, int n) {
    auto* function = new QEN_ScriptObjectFunction(&script_);
    function->name = name;
    function->function_id = script_.NextFunctionId();
    function->owner_class = box_class_.get();
    for (int i = 0; i < n; ++i) {
      auto* argument = new ScriptArgument();
      argument->name = ("b" + std::to_string(i)).c_str();
      function->AddArgument(argument);
      Local(*box_class_, *function, "b" + std::to_string(i), static_cast<uint16_t>(i));
    }
    Local(*box_class_, *function, std::string("__#hiddenvar#__") + name, static_cast<uint16_t>(n));
    function->min_args = function->max_args = static_cast<uint16_t>(n);
    function->return_type = QEN_ScriptType(TYPE_INT, QEN_String());
    box_class_->AddFunctionBody(function);
    return function;
  }
  void Register(QEN_ScriptObjectFunction* function) {
    box_class_->AddFunction(function->name, function, static_cast<int32_t>(function->GetArgumentCount()), false);
  }
  QEN_ScriptObjectProperty* Param(QEN_ScriptObjectFunction* function, uint32_t i) {
    return static_cast<QEN_ScriptObjectProperty*>(function->ordered_locals.Get(static_cast<int32_t>(i)));
  }
  void MakeBox() {
    box_ = std::make_unique<RecordingContext>();
    box_->Init(box_class_.get(), nullptr, nullptr);
  }

  std::unique_ptr<QEN_ScriptObject> box_class_;
  std::unique_ptr<RecordingContext> box_;
};

TEST_F(ScriptObjectAssignTest, IndexedAssignmentCallsOperatorSetWithIndexAndValue) {
  QEN_ScriptObjectFunction* set = BoxFunction("_operator_set", 2);
  QEN_ScriptObjectProperty* stored = box_class_->FindProperty(QEN_String("stored"));
  set->sentences.Push(Set(stored, Op(SCRIPT_OP_ADD, Op(SCRIPT_OP_MUL, Var(Param(set, 0)), Leaf(Int(100))),
                                     Var(Param(set, 1)))));
  Register(set);
  MakeBox();
  QEN_ScriptObjectProperty* o = Property("o", Undefined());
  QEN_ScriptObjectProperty* i = Property("i", Int(3));
  RecordingContext& context =
      Start(State("Initial", {Assign(SCRIPT_SENTENCE_ASSIGNATION_NORMAL, o, Leaf(Int(7)), Var(i))}));
  context.FindProperty(QEN_String("o"))->SetPointer(box_.get(), 0, QEN_String("Box"));
  context.Run();
  EXPECT_EQ(box_->FindProperty(QEN_String("stored"))->GetInt(), 307);
  EXPECT_EQ(context.FindProperty(QEN_String("o"))->GetPointerContext(), box_.get());
  EXPECT_TRUE(context.reports.empty()) << Messages();
  EXPECT_TRUE(box_->reports.empty());
}

TEST_F(ScriptObjectAssignTest, IncrementOfAnObjectTakesOperatorIncResult) {
  QEN_ScriptObjectFunction* inc = BoxFunction("_operator_inc", 1);
  inc->sentences.Push(Return(Leaf(Int(77))));
  Register(inc);
  MakeBox();
  QEN_ScriptObjectProperty* o = Property("o", Undefined());
  QEN_ScriptObjectProperty* stale = Property("stale", Undefined());
  RecordingContext& context = Start(State("Initial", {Inc(o), Inc(stale)}));
  context.FindProperty(QEN_String("o"))->SetPointer(box_.get(), 0, QEN_String("Box"));
  RecordingContext gone;
  context.FindProperty(QEN_String("stale"))->SetPointer(&gone, 0, QEN_String("Box"));
  context.Run();
  EXPECT_EQ(Get("o"), 77);
  EXPECT_EQ(context.FindProperty(QEN_String("stale"))->GetPointerContext(), &gone);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Context wrong! (id:4)");
  EXPECT_FALSE(context.reports[0].error);
}

}  // namespace
