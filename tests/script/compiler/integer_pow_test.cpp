// The ** operator folded by the compiler and computed by the interpreter must
// agree: each case is compiled once as constants (folded to a leaf) and once
// through properties set at run time, and the two results are compared.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "tests/script/compiler/script_compiler_test_support.h"

namespace {

struct PowCase {
  const char* cast;  // the operation type's cast
  const char* base;
  const char* exponent;
  int32_t type;
  int64_t expected;  // read back with GetLong
};

const PowCase kCases[] = {
    {"int", "2", "10", TYPE_INT, 1024},
    {"int", "2", "-1", TYPE_INT, 0},  // signed exponent: 0.5 truncates to 0
    {"int", "-2", "-2", TYPE_INT, 0},
    {"int", "-3", "3", TYPE_INT, -27},
    {"int", "2", "31", TYPE_INT, INT32_MIN},  // does not fit: the indefinite pattern
    {"int", "0", "-1", TYPE_INT, INT32_MIN},  // infinity
    {"int", "16777217", "1", TYPE_INT, 16777216},  // through single precision
    {"byte", "-2", "7", TYPE_BYTE, -128},
    {"byte", "3", "-1", TYPE_BYTE, 0},
    {"ubyte", "2", "10", TYPE_UBYTE, 0},  // cut to the width
    {"short", "-3", "5", TYPE_SHORT, -243},
    {"ushort", "2", "15", TYPE_USHORT, 32768},
    {"uint", "2", "31", TYPE_UINT, 2147483648LL},
    {"uint", "2", "32", TYPE_UINT, 0},
    {"long", "-2", "40", TYPE_LONG, 1099511627776LL},
    {"long", "2", "-3", TYPE_LONG, 0},
    {"ulong", "10", "30", TYPE_ULONG, INT64_MIN},
};

class IntegerPowTest : public sc::CompilerTest {
 protected:
  void TearDown() override {
    if (class_) QEN_ScriptObject::ReleaseResource(class_);
    sc::CompilerTest::TearDown();
  }
  std::string Error() const { return script_.GetErrorText().CStr(); }
  QEN_ScriptObject* class_ = nullptr;
};

std::string Operand(const PowCase& c, const char* text) { return std::string(c.cast) + "(" + text + ")"; }

TEST_F(IntegerPowTest, FoldedAndInterpretedPowersAgree) {
  // One class computes every case from properties, so nothing can be folded.
  std::string props, body;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    std::string n = std::to_string(i);
    props += "x" + n + "; y" + n + "; r" + n + ";\n";
    body += "x" + n + " = " + Operand(kCases[i], kCases[i].base) + "; y" + n + " = " +
            Operand(kCases[i], kCases[i].exponent) + "; r" + n + " = x" + n + " ** y" + n + ";\n";
  }
  std::string text = "class P { properties:\n" + props + "state \"Run\" {\n" + body + "} }";
  class_ = script_.CompileString(QEN_String(text.c_str()), QEN_String("pow.pi"));
  ASSERT_NE(class_, nullptr) << Error();
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(class_, class_->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();

  for (size_t i = 0; i < std::size(kCases); ++i) {
    const PowCase& c = kCases[i];
    std::string expression = Operand(c, c.base) + " ** " + Operand(c, c.exponent);
    SCOPED_TRACE(expression);
    QEN_ScriptValue* run = context.FindProperty(QEN_String(("r" + std::to_string(i)).c_str()));
    ASSERT_NE(run, nullptr);
    QEN_ScriptExpression* folded = script_.CompileExpressionIn(QEN_String(expression.c_str()), class_, nullptr, nullptr);
    ASSERT_NE(folded, nullptr) << Error();
    ASSERT_TRUE(folded->IsLeaf());  // really folded
    EXPECT_EQ(folded->Value()->GetType(), c.type);
    EXPECT_EQ(run->GetType(), c.type);
    EXPECT_EQ(folded->Value()->GetLong(), c.expected);
    EXPECT_EQ(run->GetLong(), c.expected);
    delete folded;
  }
}

}  // namespace
