// Two operands of the same number type (int, long, float, double) take a
// shorter way through the interpreter than mixed ones, and so do conditions
// made of such comparisons. These cases hold both to the general rules:
// 32- and 64-bit wrap, single-precision floats, the smallest value divided
// by -1, division by zero, NaN, and && and || over operands of any type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace typed_ops {

struct TypeInfo {
  const char* name;   // the state prefix and the declared type
  const char* left;   // property names of the operands
  const char* right;
  uint8_t code;
};

const TypeInfo kInt{"int", "i1", "i2", TYPE_INT};
const TypeInfo kLong{"long", "l1", "l2", TYPE_LONG};
const TypeInfo kFloat{"float", "f1", "f2", TYPE_FLOAT};
const TypeInfo kDouble{"double", "d1", "d2", TYPE_DOUBLE};

const char* const kArithmetic[] = {"+", "-", "*", "/", "%"};
const char* const kComparisons[] = {"==", "!=", "<", ">", "<=", ">="};
const char* const kCompound[] = {"+=", "-=", "*="};

// One state per type and operator: the operands copied to locals first, so
// both property and local reads are on the way. "op" keeps the value, "op?"
// tests it as a condition, "op=" changes a local in place.
std::string Program() {
  std::string text =
      "class Ops {\n  properties:\n"
      "    i1 : int = 0; i2 : int = 0; l1 : long = 0; l2 : long = 0;\n"
      "    f1 : float = 0; f2 : float = 0; d1 : double = 0; d2 : double = 0;\n"
      "    t : string = \"\"; r = 0; w = 0; v = 0;\n";
  for (const TypeInfo* type : {&kInt, &kLong, &kFloat, &kDouble}) {
    std::string load = std::string("a = ") + type->left + "; b = " + type->right + "; ";
    for (const char* op : kArithmetic)
      text += std::string("  state \"") + type->name + op + "\" { " + load + "r = a " + op + " b; }\n";
    for (const char* op : kComparisons) {
      text += std::string("  state \"") + type->name + op + "\" { " + load + "r = a " + op + " b; }\n";
      text += std::string("  state \"") + type->name + op + "?\" { " + load + "w = 0; if (a " + op +
              " b) { w = 1; } }\n";
    }
    for (const char* op : kCompound)
      text += std::string("  state \"") + type->name + op + "\" { " + load + "a " + op + " b; r = a; }\n";
  }
  return text + "}\n";
}

// What the general rules give, computed here in the operation's own width.
template <typename T>
T IntegerOutcome(const std::string& op, T x, T y) {
  using U = std::make_unsigned_t<T>;
  if (op == "+" || op == "+=") return static_cast<T>(static_cast<U>(x) + static_cast<U>(y));
  if (op == "-" || op == "-=") return static_cast<T>(static_cast<U>(x) - static_cast<U>(y));
  if (op == "*" || op == "*=") return static_cast<T>(static_cast<U>(x) * static_cast<U>(y));
  if (y == -1) return op == "%" ? 0 : static_cast<T>(U{0} - static_cast<U>(x));
  return op == "%" ? x % y : x / y;
}

template <typename T>
T FloatingOutcome(const std::string& op, T x, T y) {
  if (op == "+" || op == "+=") return x + y;
  if (op == "-" || op == "-=") return x - y;
  if (op == "*" || op == "*=") return x * y;
  return op == "%" ? std::fmod(x, y) : x / y;
}

template <typename T>
bool Holds(const std::string& op, T x, T y) {
  if (op == "==") return x == y;
  if (op == "!=") return !(x == y);
  if (op == "<") return x < y;
  if (op == ">") return x > y;
  if (op == "<=") return x <= y;
  return x >= y;
}

class TypedOperationsTest : public sc::ClassCompileTest {
 protected:
  void SetUp() override {
    sc::ClassCompileTest::SetUp();
    ops_ = Compile(Program(), "Ops.pi");
    ASSERT_NE(ops_, nullptr) << Error();
    ASSERT_TRUE(context_.Init(ops_, nullptr, nullptr));
  }

  // Runs one state; the reports it made are left in the context.
  void Run(const std::string& state) {
    context_.reports.clear();
    QEN_ScriptObjectState* found = ops_->GetStateByName(QEN_String(state.c_str()));
    ASSERT_NE(found, nullptr) << state;
    context_.SetState(context_.GetFrames(), found);
    context_.Run();
  }
  QEN_ScriptObjectProperty* Property(const char* name) { return context_.FindProperty(QEN_String(name)); }

  // Every arithmetic and compound operator of a type on the operands set,
  // each result handed to the check.
  template <typename Check>
  void AllOperators(const TypeInfo& type, Check check_value) {
    for (const char* op : kArithmetic) {
      Run(std::string(type.name) + op);
      check_value(std::string(op), Property("r"));
    }
    for (const char* op : kCompound) {
      Run(std::string(type.name) + op);
      check_value(std::string(op), Property("r"));
    }
  }

  QEN_ScriptObject* ops_ = nullptr;
  st::RecordingContext context_;
};

// A division or remainder by zero is a warning and an int 0 in every type.
bool ExpectDivisionByZero(const std::string& op, QEN_ScriptObjectProperty* r, bool divisor_zero,
                          const std::string& where, const st::RecordingContext& context) {
  if (!divisor_zero || (op != "/" && op != "%")) return false;
  EXPECT_EQ(r->GetType(), TYPE_INT) << where << op;
  EXPECT_EQ(r->GetInt(), 0) << where << op;
  EXPECT_EQ(context.reports.size(), 1u) << where << op;
  return true;
}

TEST_F(TypedOperationsTest, IntOperationsWrapAndDivideAsTheGeneralRulesSay) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t pairs[][2] = {{7, 2}, {-7, 2}, {7, -2}, {kMax, 1}, {kMin, -1}, {kMin, 1}, {65536, 65536}, {5, 0}, {0, 0}};
  for (const auto& pair : pairs) {
    int32_t x = pair[0], y = pair[1];
    Property("i1")->SetInt(x);
    Property("i2")->SetInt(y);
    std::string where = std::to_string(x) + " " + std::to_string(y) + ": ";
    AllOperators(kInt, [&](const std::string& op, QEN_ScriptObjectProperty* r) {
      if (ExpectDivisionByZero(op, r, y == 0, where, context_)) return;
      EXPECT_EQ(r->GetType(), TYPE_INT) << where << op;
      EXPECT_EQ(r->GetInt(), IntegerOutcome<int32_t>(op, x, y)) << where << op;
      EXPECT_TRUE(context_.reports.empty()) << where << op << ": " << context_.Message(0);
    });
    for (const char* op : kComparisons) {
      Run(std::string("int") + op);
      EXPECT_EQ(Property("r")->GetType(), TYPE_BOOL) << where << op;
      EXPECT_EQ(Property("r")->GetBool(), Holds(op, x, y)) << where << op;
      Run(std::string("int") + op + "?");
      EXPECT_EQ(Property("w")->GetInt(), Holds(op, x, y) ? 1 : 0) << where << op;
    }
  }
}

TEST_F(TypedOperationsTest, LongOperationsKeepSixtyFourBits) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t pairs[][2] = {{7, 2}, {-7, 2}, {int64_t{1} << 40, 3}, {kMax, 1}, {kMin, -1}, {kMin, kMax}, {int64_t{3} << 33, 0}};
  for (const auto& pair : pairs) {
    int64_t x = pair[0], y = pair[1];
    auto set = [](QEN_ScriptObjectProperty* p, int64_t n) {
      auto bits = static_cast<uint64_t>(n);
      p->SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    };
    set(Property("l1"), x);
    set(Property("l2"), y);
    std::string where = std::to_string(x) + " " + std::to_string(y) + ": ";
    AllOperators(kLong, [&](const std::string& op, QEN_ScriptObjectProperty* r) {
      if (ExpectDivisionByZero(op, r, y == 0, where, context_)) return;
      EXPECT_EQ(r->GetType(), TYPE_LONG) << where << op;
      EXPECT_EQ(r->GetLong(), IntegerOutcome<int64_t>(op, x, y)) << where << op;
    });
    for (const char* op : kComparisons) {
      Run(std::string("long") + op);
      EXPECT_EQ(Property("r")->GetBool(), Holds(op, x, y)) << where << op;
      Run(std::string("long") + op + "?");
      EXPECT_EQ(Property("w")->GetInt(), Holds(op, x, y) ? 1 : 0) << where << op;
    }
  }
}

// Floats compute in single precision (0.1 + 0.2 differs from the double
// sum); NaN is unordered and unequal to itself, as value and as condition.
TEST_F(TypedOperationsTest, FloatAndDoubleOperationsStayInTheirPrecision) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double pairs[][2] = {{0.1, 0.2}, {-7.5, 2.0}, {1e30, 1e30}, {3.0, 0.0}, {nan, 1.0}, {nan, nan}, {2.5, 2.5}};
  for (const auto& pair : pairs) {
    std::string where = std::to_string(pair[0]) + " " + std::to_string(pair[1]) + ": ";
    // float
    auto fx = static_cast<float>(pair[0]), fy = static_cast<float>(pair[1]);
    Property("f1")->SetFloat(fx);
    Property("f2")->SetFloat(fy);
    AllOperators(kFloat, [&](const std::string& op, QEN_ScriptObjectProperty* r) {
      if (ExpectDivisionByZero(op, r, fy == 0, where, context_)) return;
      EXPECT_EQ(r->GetType(), TYPE_FLOAT) << where << op;
      float expected = FloatingOutcome<float>(op, fx, fy);
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(r->GetFloat())) << where << op;
      else
        EXPECT_EQ(r->GetFloat(), expected) << where << op;
    });
    for (const char* op : kComparisons) {
      Run(std::string("float") + op);
      EXPECT_EQ(Property("r")->GetBool(), Holds(op, fx, fy)) << where << op;
      Run(std::string("float") + op + "?");
      EXPECT_EQ(Property("w")->GetInt(), Holds(op, fx, fy) ? 1 : 0) << where << op;
    }
    // double
    double dx = pair[0], dy = pair[1];
    Property("d1")->SetDouble(dx);
    Property("d2")->SetDouble(dy);
    AllOperators(kDouble, [&](const std::string& op, QEN_ScriptObjectProperty* r) {
      if (ExpectDivisionByZero(op, r, dy == 0, where, context_)) return;
      EXPECT_EQ(r->GetType(), TYPE_DOUBLE) << where << op;
      double expected = FloatingOutcome<double>(op, dx, dy);
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(r->GetDouble())) << where << op;
      else
        EXPECT_EQ(r->GetDouble(), expected) << where << op;
    });
    for (const char* op : kComparisons) {
      Run(std::string("double") + op);
      EXPECT_EQ(Property("r")->GetBool(), Holds(op, dx, dy)) << where << op;
      Run(std::string("double") + op + "?");
      EXPECT_EQ(Property("w")->GetInt(), Holds(op, dx, dy) ? 1 : 0) << where << op;
    }
  }
  Property("f1")->SetFloat(0.1f);
  Property("f2")->SetFloat(0.2f);
  Run("float+");
  EXPECT_NE(Property("r")->GetDouble(), 0.1 + 0.2);
}

// A condition joins comparisons and other operands with && and ||: it must
// hold exactly when the same expression, kept as a value, is true.
TEST_F(TypedOperationsTest, ConditionsAgreeWithTheSameExpressionAsAValue) {
  const char* const forms[] = {
      "a < b && t", "t && a < b", "a < b || t", "t || a < b", "a < b && b < c", "a > b || b > c && t",
      "(a < b) && (c < a || t)", "a < b && x < y", "x < y || a > b",
  };
  const char* const texts[] = {"", "0", "1", "true", "abc"};
  std::string text = "class Cond {\n  properties:\n    t : string = \"\"; a : int = 0; b : int = 0; c : long = 5;"
                     "\n    x : double = 0.5; y : double = 0; w = 0; v = 0;\n";
  int n = 0;
  for (const char* form : forms)
    text += "  state \"S" + std::to_string(n++) + "\" { w = 0; if (" + form + ") { w = 1; } v = " + form + "; }\n";
  text += "}\n";
  QEN_ScriptObject* c = Compile(text, "Cond.pi");
  ASSERT_NE(c, nullptr) << Error();
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(c, nullptr, nullptr));
  int held = 0, failed = 0;
  for (int i = 0; i < n; ++i) {
    for (const char* t : texts) {
      for (int a : {1, 3}) {
        for (double y : {0.0, 1.0}) {
          context.FindProperty(QEN_String("t"))->SetString(QEN_String(t));
          context.FindProperty(QEN_String("a"))->SetInt(a);
          context.FindProperty(QEN_String("b"))->SetInt(2);
          context.FindProperty(QEN_String("y"))->SetDouble(y);
          context.SetState(context.GetFrames(), c->GetStateByName(QEN_String(("S" + std::to_string(i)).c_str())));
          context.Run();
          QEN_ScriptObjectProperty* v = context.FindProperty(QEN_String("v"));
          bool truth = v->GetType() == TYPE_BOOL ? v->GetBool() : v->GetInt() != 0;
          int w = context.FindProperty(QEN_String("w"))->GetInt();
          EXPECT_EQ(w, truth ? 1 : 0) << forms[i] << " with t=\"" << t << "\" a=" << a << " y=" << y;
          (w ? held : failed)++;
        }
      }
    }
  }
  EXPECT_TRUE(context.reports.empty()) << context.Message(0);
  // The table reaches both outcomes, so agreement is not a constant.
  EXPECT_GT(held, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace typed_ops
