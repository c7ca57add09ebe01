// Expression evaluation over hand-built trees: the operator tables by
// operation type, text and list semantics, comparisons with and without case,
// short-circuiting, and the integer edge cases that must neither trap nor
// invoke undefined behaviour.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/script_settings.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/script/runtime/script_tree_builders.h"

namespace {

using st::Bool;
using st::Byte;
using st::Double;
using st::Float;
using st::Int;
using st::Leaf;
using st::Long;
using st::Op;
using st::Text;
using st::UByte;
using st::UInt;
using st::ULong;
using st::Undefined;
using st::Values;

struct Outcome {
  bool present = false;
  int type = -1;
  std::string text;
};

class ExpressionTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
    context_.Init(nullptr, nullptr, nullptr);
  }

  // Evaluates a tree inside one interpreter step and reads the result before
  // the step's temporaries go.
  Outcome Eval(QEN_ScriptExpression* node) {
    context_.PushTemporaries();
    QEN_ScriptValue* value = context_.ExecuteExpression(context_.GetFrames(), node);
    Outcome outcome;
    if (value) {
      outcome.present = true;
      outcome.type = value->GetType();
      outcome.text = st::Text(*value);
    }
    context_.PopTemporaries();
    delete node;
    return outcome;
  }

  Outcome Binary(uint8_t kind, const st::Setter& a, const st::Setter& b) {
    return Eval(Op(kind, Leaf(a), Leaf(b)));
  }

  st::RecordingContext context_;
};

struct Row {
  const char* what;
  uint8_t kind;
  st::Setter a;
  st::Setter b;  // null for unary kinds
  int type;
  const char* text;
  const char* report = nullptr;  // the expected message, when one is raised
};

void RunRows(st::RecordingContext& context, const std::vector<Row>& rows,
             const std::function<Outcome(const Row&)>& eval) {
  for (const Row& row : rows) {
    context.reports.clear();
    Outcome outcome = eval(row);
    EXPECT_TRUE(outcome.present) << row.what;
    EXPECT_EQ(outcome.type, row.type) << row.what;
    if (row.type != TYPE_UNDEFINED) {
      EXPECT_EQ(outcome.text, row.text) << row.what;
    }
    if (row.report) {
      ASSERT_EQ(context.reports.size(), 1u) << row.what;
      EXPECT_EQ(context.Message(0), row.report) << row.what;
    } else {
      EXPECT_TRUE(context.reports.empty()) << row.what << ": " << context.Message(0);
    }
  }
}

TEST_F(ExpressionTest, ArithmeticByOperationType) {
  std::vector<Row> rows = {
      {"int + float is float", SCRIPT_OP_ADD, Int(3), Float(4.5f), TYPE_FLOAT, "7.500000"},
      {"ubyte + ubyte wraps in ubyte", SCRIPT_OP_ADD, UByte(200), UByte(100), TYPE_UBYTE, "44"},
      {"ubyte + byte computes in byte", SCRIPT_OP_ADD, UByte(200), Byte(100), TYPE_BYTE, "44"},
      {"short wraps", SCRIPT_OP_ADD, st::Short(32767), st::Short(1), TYPE_SHORT, "-32768"},
      {"text + int", SCRIPT_OP_ADD, Text("a"), Int(1), TYPE_STRING, "a1"},
      {"int + text", SCRIPT_OP_ADD, Int(1), Text("a"), TYPE_STRING, "1a"},
      {"bool + bool", SCRIPT_OP_ADD, Bool(true), Bool(true), TYPE_UNDEFINED, ""},
      {"object + object", SCRIPT_OP_ADD, st::Object("A"), st::Object("A"), TYPE_UNDEFINED, ""},
      {"undefined + 5", SCRIPT_OP_ADD, Undefined(), Int(5), TYPE_INT, "5"},
      {"undefined + text", SCRIPT_OP_ADD, Undefined(), Text("a"), TYPE_STRING, "a"},
      {"undefined + undefined", SCRIPT_OP_ADD, Undefined(), Undefined(), TYPE_UNDEFINED, ""},
      {"int wraps", SCRIPT_OP_SUB, Int(INT_MIN), Int(1), TYPE_INT, "2147483647"},
      {"uint wraps", SCRIPT_OP_SUB, UInt(0), UInt(1), TYPE_UINT, "4294967295"},
      {"ulong wraps", SCRIPT_OP_ADD, ULong(UINT64_MAX), ULong(1), TYPE_ULONG, "0"},
      {"int product wraps", SCRIPT_OP_MUL, Int(65536), Int(65536), TYPE_INT, "0"},
      {"truncating division", SCRIPT_OP_DIV, Int(-7), Int(2), TYPE_INT, "-3"},
      {"remainder takes the dividend's sign", SCRIPT_OP_MOD, Int(-7), Int(2), TYPE_INT, "-1"},
      {"INT_MIN / -1 wraps", SCRIPT_OP_DIV, Int(INT_MIN), Int(-1), TYPE_INT, "-2147483648"},
      {"INT_MIN % -1 is 0", SCRIPT_OP_MOD, Int(INT_MIN), Int(-1), TYPE_INT, "0"},
      {"LONG_MIN / -1 wraps", SCRIPT_OP_DIV, Long(INT64_MIN), Long(-1), TYPE_LONG, "-9223372036854775808"},
      {"LONG_MIN % -1 is 0", SCRIPT_OP_MOD, Long(INT64_MIN), Long(-1), TYPE_LONG, "0"},
      {"byte -128 / -1 wraps", SCRIPT_OP_DIV, Byte(-128), Byte(-1), TYPE_BYTE, "-128"},
      {"int / float", SCRIPT_OP_DIV, Int(7), Float(0.5f), TYPE_FLOAT, "14.000000"},
      {"float remainder", SCRIPT_OP_MOD, Float(7.5f), Float(2.0f), TYPE_FLOAT, "1.500000"},
      {"7 / 0", SCRIPT_OP_DIV, Int(7), Int(0), TYPE_INT, "0", "Division by zero"},
      {"7 % 0.0", SCRIPT_OP_MOD, Int(7), Double(0.0), TYPE_INT, "0", "Division by zero"},
      {"text divisor that is 0", SCRIPT_OP_DIV, Int(7), Text("x"), TYPE_INT, "0", "Division by zero"},
      {"2 ** 10", SCRIPT_OP_POW, Int(2), Int(10), TYPE_INT, "1024"},
      {"2 ** -1 keeps the exponent signed", SCRIPT_OP_POW, Int(2), Int(-1), TYPE_INT, "0"},
      {"ubyte power keeps the width", SCRIPT_OP_POW, UByte(2), UByte(10), TYPE_UBYTE, "0"},
      {"double power", SCRIPT_OP_POW, Double(2.0), Double(0.5), TYPE_DOUBLE, "1.414214"},
      {"text minus text", SCRIPT_OP_SUB, Text("abcabc"), Text("b"), TYPE_STRING, "acac"},
      {"text minus count", SCRIPT_OP_SUB, Text("abcdef"), Int(2), TYPE_STRING, "abcd"},
      {"text minus too much", SCRIPT_OP_SUB, Text("ab"), Int(5), TYPE_STRING, "ab",
       "Index out of bounds in <String> with index <5/2>"},
      {"text times", SCRIPT_OP_MUL, Text("ab"), Int(2), TYPE_STRING, ""},
      {"list + list", SCRIPT_OP_ADD, Values({Int(1), Int(2)}), Values({Int(3)}), TYPE_LIST_VALUES, "[1, 2, 3]"},
      {"int + list", SCRIPT_OP_ADD, Int(5), Values({Int(1)}), TYPE_UNDEFINED, "", "Operation with an empty List"},
      {"list minus index", SCRIPT_OP_SUB, Values({Int(1), Int(2), Int(3)}), Int(1), TYPE_LIST_VALUES, "[1, 3]"},
      {"list minus list removes first matches", SCRIPT_OP_SUB, Values({Int(1), Int(2), Int(2)}), Values({Int(2)}),
       TYPE_LIST_VALUES, "[1, 2]"},
      {"list minus bad index", SCRIPT_OP_SUB, Values({Int(1)}), Int(4), TYPE_LIST_VALUES, "[1]",
       "Index out of bounds in <List> with index <4/1>"},
      {"list times", SCRIPT_OP_MUL, Values({Int(1)}), Int(2), TYPE_LIST_VALUES, "[]"},
  };
  RunRows(context_, rows, [this](const Row& row) { return Binary(row.kind, row.a, row.b); });
}

TEST_F(ExpressionTest, Comparisons) {
  const double nan = std::nan("");
  std::vector<Row> rows = {
      {"bools equal", SCRIPT_OP_EQUAL, Bool(true), Bool(true), TYPE_BOOL, "true"},
      {"bools have no order", SCRIPT_OP_GREAT, Bool(true), Bool(false), TYPE_UNDEFINED, ""},
      {"objects have no equality", SCRIPT_OP_EQUAL, st::Object("A"), st::Object("A"), TYPE_UNDEFINED, ""},
      {"1 == 1.0", SCRIPT_OP_EQUAL, Int(1), Float(1.0f), TYPE_BOOL, "true"},
      {"uint vs int compares signed", SCRIPT_OP_LESS, UInt(0xFFFFFFFFu), Int(0), TYPE_BOOL, "true"},
      {"uints compare unsigned", SCRIPT_OP_GREAT, UInt(0xFFFFFFFFu), UInt(0), TYPE_BOOL, "true"},
      {"ulongs compare unsigned", SCRIPT_OP_GREATEQUAL, ULong(UINT64_MAX), ULong(1), TYPE_BOOL, "true"},
      {"nan equals nothing", SCRIPT_OP_EQUAL, Double(nan), Double(nan), TYPE_BOOL, "false"},
      {"nan is unequal", SCRIPT_OP_NOTEQUAL, Double(nan), Double(nan), TYPE_BOOL, "true"},
      {"nan is unordered", SCRIPT_OP_LESSEQUAL, Double(nan), Double(1.0), TYPE_BOOL, "false"},
      {"texts ignore case", SCRIPT_OP_EQUAL, Text("abc"), Text("ABC"), TYPE_BOOL, "true"},
      {"=== is exact", SCRIPT_OP_EQUAL_CS, Text("abc"), Text("ABC"), TYPE_BOOL, "false"},
      {"!= ignores case", SCRIPT_OP_NOTEQUAL, Text("abc"), Text("ABC"), TYPE_BOOL, "false"},
      {"ordering ignores case", SCRIPT_OP_LESS, Text("a"), Text("B"), TYPE_BOOL, "true"},
      {"list counts", SCRIPT_OP_GREAT, Values({Int(1), Int(2)}), Values({Int(5)}), TYPE_BOOL, "true"},
      {"list equality", SCRIPT_OP_EQUAL, Values({Int(1), Int(2)}), Values({Int(1), Int(2)}), TYPE_BOOL, "true"},
      {"list order matters", SCRIPT_OP_EQUAL, Values({Int(1), Int(2)}), Values({Int(2), Int(1)}), TYPE_BOOL,
       "false"},
      {"list vs int", SCRIPT_OP_EQUAL, Int(1), Values({Int(1)}), TYPE_BOOL, "false"},
      {"undefined == 0", SCRIPT_OP_EQUAL, Undefined(), Int(0), TYPE_BOOL, "true"},
      {"handle without context", SCRIPT_OP_LESS, st::Handle(5), Int(6), TYPE_BOOL, "true"},
  };
  RunRows(context_, rows, [this](const Row& row) { return Binary(row.kind, row.a, row.b); });
}

TEST_F(ExpressionTest, ExactCompareSwitchAppliesToEveryTextComparison) {
  script_.GetSwitches().string_case_compare = 1;
  EXPECT_EQ(Binary(SCRIPT_OP_EQUAL, Text("abc"), Text("ABC")).text, "false");
  EXPECT_EQ(Binary(SCRIPT_OP_NOTEQUAL, Text("abc"), Text("ABC")).text, "true");
  EXPECT_EQ(Binary(SCRIPT_OP_LESS, Text("a"), Text("B")).text, "false");
  EXPECT_EQ(Binary(SCRIPT_OP_EQUAL, Text("abc"), Text("abc")).text, "true");
  script_.GetSwitches().string_case_compare = 0;
  EXPECT_EQ(Binary(SCRIPT_OP_EQUAL, Text("abc"), Text("ABC")).text, "true");
}

TEST_F(ExpressionTest, LogicBitsShiftsAndIn) {
  const double nan = std::nan("");
  std::vector<Row> rows = {
      {"0 && x", SCRIPT_OP_LOGAND, Int(0), Int(1), TYPE_BOOL, "false"},
      {"2 && 3", SCRIPT_OP_LOGAND, Int(2), Int(3), TYPE_BOOL, "true"},
      {"byte family reads the right as a byte", SCRIPT_OP_LOGAND, Byte(1), Int(256), TYPE_BOOL, "false"},
      {"nan is true", SCRIPT_OP_LOGAND, Double(nan), Int(1), TYPE_BOOL, "true"},
      {"text && reads an int", SCRIPT_OP_LOGAND, Text("a"), Text("5"), TYPE_BOOL, "true"},
      {"text && non-number", SCRIPT_OP_LOGAND, Text("a"), Text("x"), TYPE_BOOL, "false"},
      {"text || reads a text", SCRIPT_OP_LOGOR, Text(""), Text("x"), TYPE_BOOL, "true"},
      {"undefined left", SCRIPT_OP_LOGOR, Undefined(), Int(1), TYPE_UNDEFINED, ""},
      {"list && empty list", SCRIPT_OP_LOGAND, Values({Int(1)}), Values({}), TYPE_BOOL, "false"},
      {"handle || ", SCRIPT_OP_LOGOR, st::Handle(0), Int(3), TYPE_BOOL, "true"},
      {"bool xor", SCRIPT_OP_XOR, Bool(true), Bool(true), TYPE_BOOL, "false"},
      {"int and", SCRIPT_OP_AND, Int(12), Int(10), TYPE_INT, "8"},
      {"left type decides", SCRIPT_OP_OR, UByte(0xF0), Int(0x10F), TYPE_UBYTE, "255"},
      {"float and", SCRIPT_OP_AND, Float(7.9f), Int(3), TYPE_FLOAT, "3.000000"},
      {"text and keeps equal positions", SCRIPT_OP_AND, Text("abcd"), Text("abxd"), TYPE_STRING, "abd"},
      {"text or", SCRIPT_OP_OR, Text("a"), Text("b"), TYPE_INT, "0"},
      {"list and", SCRIPT_OP_AND, Values({Int(1), Int(2), Int(3)}), Values({Int(1), Int(5), Int(3), Int(4)}),
       TYPE_LIST_VALUES, "[1, 3]"},
      {"signed right shift", SCRIPT_OP_RSHIFT, Int(-8), Int(1), TYPE_INT, "-4"},
      {"unsigned right shift", SCRIPT_OP_RSHIFT, UInt(0x80000000u), Int(31), TYPE_UINT, "1"},
      {"count modulo 32", SCRIPT_OP_LSHIFT, Int(1), Int(33), TYPE_INT, "2"},
      {"negative count", SCRIPT_OP_LSHIFT, Int(1), Int(-1), TYPE_INT, "-2147483648"},
      {"narrow left shift", SCRIPT_OP_LSHIFT, UByte(0x81), Int(1), TYPE_UBYTE, "2"},
      {"long sign fill", SCRIPT_OP_RSHIFT, Long(-1), Int(70), TYPE_LONG, "-1"},
      {"long 64 gives 0", SCRIPT_OP_LSHIFT, ULong(1), Int(64), TYPE_ULONG, "0"},
      {"ulong top bit", SCRIPT_OP_RSHIFT, ULong(1ull << 63), Int(63), TYPE_ULONG, "1"},
      {"count's low 8 bits", SCRIPT_OP_LSHIFT, Long(1), Int(257), TYPE_LONG, "2"},
      {"float shift", SCRIPT_OP_RSHIFT, Float(-8.0f), Int(1), TYPE_FLOAT, "-4.000000"},
      {"bool shift", SCRIPT_OP_RSHIFT, Bool(true), Int(1), TYPE_UNDEFINED, ""},
      {"text >> 1", SCRIPT_OP_RSHIFT, Text("ab"), Int(1), TYPE_STRING, " a"},
      {"text << 1", SCRIPT_OP_LSHIFT, Text("ab"), Int(1), TYPE_STRING, "b "},
      {"text >> past the end", SCRIPT_OP_RSHIFT, Text("ab"), Int(3), TYPE_STRING, "   "},
      {"list >> 1", SCRIPT_OP_RSHIFT, Values({Int(1), Int(2), Int(3)}), Int(1), TYPE_LIST_VALUES, "[0, 1, 2]"},
      {"list << 1", SCRIPT_OP_LSHIFT, Values({Int(1), Int(2), Int(3)}), Int(1), TYPE_LIST_VALUES, "[2, 3, 0]"},
      {"in text ignores case", SCRIPT_OP_IN, Text("bc"), Text("ABCD"), TYPE_BOOL, "true"},
      {"empty text never occurs", SCRIPT_OP_IN, Text(""), Text("abc"), TYPE_BOOL, "false"},
      {"in list", SCRIPT_OP_IN, Int(2), Values({Int(1), Float(2.0f)}), TYPE_BOOL, "true"},
      {"in a number", SCRIPT_OP_IN, Int(1), Int(5), TYPE_INT, "0", "IN Operation. Second value must be a list"},
  };
  RunRows(context_, rows, [this](const Row& row) { return Binary(row.kind, row.a, row.b); });
}

TEST_F(ExpressionTest, UnaryOperators) {
  std::vector<Row> rows = {
      {"!0", SCRIPT_OP_LOGNOT, Int(0), nullptr, TYPE_BOOL, "true"},
      {"!\"\"", SCRIPT_OP_LOGNOT, Text(""), nullptr, TYPE_BOOL, "true"},
      {"![1]", SCRIPT_OP_LOGNOT, Values({Int(1)}), nullptr, TYPE_BOOL, "false"},
      {"!object", SCRIPT_OP_LOGNOT, st::Object("A"), nullptr, TYPE_UNDEFINED, ""},
      {"!handle 0", SCRIPT_OP_LOGNOT, st::Handle(0), nullptr, TYPE_BOOL, "true"},
      {"~0", SCRIPT_OP_NOT, Int(0), nullptr, TYPE_INT, "-1"},
      {"~ubyte", SCRIPT_OP_NOT, UByte(0), nullptr, TYPE_UBYTE, "255"},
      {"~true", SCRIPT_OP_NOT, Bool(true), nullptr, TYPE_BOOL, "false"},
      {"~text reverses", SCRIPT_OP_NOT, Text("abc"), nullptr, TYPE_STRING, "cba"},
      {"~float", SCRIPT_OP_NOT, Float(2.5f), nullptr, TYPE_FLOAT, "-3.000000"},
      {"~list", SCRIPT_OP_NOT, Values({Int(1), Int(2)}), nullptr, TYPE_LIST_VALUES, "[2, 1]"},
  };
  RunRows(context_, rows, [this](const Row& row) { return Eval(Op(row.kind, Leaf(row.a))); });
}

TEST_F(ExpressionTest, MissingOperandsLeavesAndKinds) {
  // A missing operand gives TYPE_INT 0; a kind past the table gives nothing.
  Outcome missing = Eval(Op(SCRIPT_OP_ADD, Leaf(Int(1)), nullptr));
  EXPECT_EQ(missing.type, TYPE_INT);
  EXPECT_EQ(missing.text, "0");
  EXPECT_EQ(Eval(Op(SCRIPT_OP_NOT, nullptr)).type, TYPE_INT);
  EXPECT_FALSE(Eval(Op(26, Leaf(Int(1)), Leaf(Int(2)))).present);

  Outcome copy = Eval(Op(SCRIPT_OP_NOP1, Leaf(Int(5))));
  EXPECT_EQ(copy.type, TYPE_INT);
  EXPECT_EQ(copy.text, "5");
  EXPECT_EQ(Eval(Op(SCRIPT_OP_NOP2, nullptr, Leaf(Text("x")))).text, "x");

  // A list literal evaluates its items into a value list; nested literals too.
  Outcome list = Eval(st::ListLiteral({Leaf(Int(1)), Op(SCRIPT_OP_ADD, Leaf(Int(1)), Leaf(Int(1))),
                                       st::ListLiteral({Leaf(Text("x"))})}));
  EXPECT_EQ(list.type, TYPE_LIST_VALUES);
  EXPECT_EQ(list.text, "[1, 2, [\"x\"]]");
}

TEST_F(ExpressionTest, ShortCircuitSkipsTheRightChild) {
  // The right child would raise error 12 if it ran.
  auto failing = [] { return Op(SCRIPT_OP_IN, Leaf(Int(1)), Leaf(Int(5))); };
  EXPECT_EQ(Eval(Op(SCRIPT_OP_LOGAND, Leaf(Int(0)), failing())).text, "false");
  EXPECT_EQ(Eval(Op(SCRIPT_OP_LOGOR, Leaf(Int(1)), failing())).text, "true");
  EXPECT_EQ(Eval(Op(SCRIPT_OP_LOGOR, Leaf(Undefined()), failing())).type, TYPE_UNDEFINED);
  EXPECT_TRUE(context_.reports.empty());
  EXPECT_EQ(Eval(Op(SCRIPT_OP_LOGAND, Leaf(Int(1)), failing())).text, "false");
  ASSERT_EQ(context_.reports.size(), 1u);
  EXPECT_TRUE(context_.reports[0].error);
}

TEST_F(ExpressionTest, ResultsAreTemporariesOfTheStep) {
  script_.SetValueCounting(true);
  int32_t before = script_.GetLiveValues();
  context_.PushTemporaries();
  for (int i = 0; i < 50; ++i) {
    QEN_ScriptExpression* node = Op(SCRIPT_OP_ADD, Leaf(Text("a")), Leaf(Int(i)));
    context_.ExecuteExpression(context_.GetFrames(), node);
    delete node;
  }
  context_.PopTemporaries();
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetLiveValues(), before);
}

}  // namespace
