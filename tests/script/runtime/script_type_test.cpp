// Declared-type descriptors: their texts, compatibility, the typed-slot check
// and the integer powers of the ** operator.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/script_integer_pow.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/script/runtime/script_runtime_test_support.h"

namespace {

std::string TextOf(const QEN_ScriptType& type) {
  QEN_String out("stale");
  type.ToText(out);
  return out.CStr();
}

TEST(ScriptTypeText, EveryCodeHasItsDeclarationText) {
  struct Case {
    int32_t code, element;
    const char* class_name;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "", "@undefined"},         {1, 0, "", "bool"},
      {2, 0, "", "ubyte"},              {3, 0, "", "byte"},
      {4, 0, "", "ushort"},             {5, 0, "", "short"},
      {6, 0, "", "uint"},               {7, 0, "", "int"},
      {8, 0, "", "ulong"},              {9, 0, "", "long"},
      {10, 0, "", "float"},             {11, 0, "", "double"},
      {12, 0, "", "pointer"},           {12, 0, "Foo", "pointer(Foo)"},
      {13, 0, "", "string"},            {14, 10, "", "list(float)"},
      {14, 0, "", "list(@undefined)"},  {16, 7, "", "list(int)"},
      {16, 7, "Vec3", "list(Vec3)"},    {15, 0, "", "buffer"},
      {17, 0, "", "object"},            {17, 0, "Bar", "object(Bar)"},
      {30, 0, "", "void"},              {31, 0, "", "@value"},
      {20, 0, "", ""},                  {18, 0, "", ""},
      {29, 0, "", ""},                  {32, 0, "", ""},
  };
  for (const Case& c : cases) {
    QEN_ScriptType type(c.code, c.element, QEN_String(c.class_name));
    EXPECT_EQ(TextOf(type), c.text) << "code " << c.code;
  }
}

TEST(ScriptTypeCompatibility, RulesFollowTheOtherDescriptorsCode) {
  auto with_expressions = [](QEN_ScriptType type, int n) {
    type.expressions = new QEN_Array(0, 8);
    for (int i = 0; i < n; ++i) type.expressions->Push(new QEN_ScriptExpressionOP(SCRIPT_OP_ADD));
    return type;
  };
  struct Case {
    QEN_ScriptType self, other;
    bool compatible;
    const char* what;
  };
  std::vector<Case> cases;
  cases.push_back({{TYPE_LIST, TYPE_INT, QEN_String()}, {TYPE_LIST_VALUES, TYPE_INT, QEN_String()}, true,
                   "list against value list, same elements"});
  cases.push_back({{TYPE_INT, QEN_String()}, {TYPE_UINT, QEN_String()}, false, "int against uint"});
  cases.push_back({{TYPE_POINTER, QEN_String("foo")}, {TYPE_POINTER, QEN_String("FOO")}, true,
                   "pointer class names differing in case"});
  cases.push_back({{TYPE_POINTER, QEN_String()}, {TYPE_POINTER, QEN_String("Foo")}, true, "unnamed pointer"});
  cases.push_back({{TYPE_POINTER, QEN_String("Foo")}, {TYPE_POINTER, QEN_String("Bar")}, false,
                   "pointers of other classes"});
  cases.push_back({{TYPE_LIST_VALUES, TYPE_INT, QEN_String()}, {TYPE_LIST, TYPE_FLOAT, QEN_String()}, false,
                   "other is a list: elements compared"});
  cases.push_back({{TYPE_LIST, TYPE_INT, QEN_String()}, {TYPE_LIST_VALUES, TYPE_FLOAT, QEN_String()}, true,
                   "other is a value list: elements not compared"});
  cases.push_back({{TYPE_LIST, TYPE_POINTER, QEN_String("A")}, {TYPE_LIST, TYPE_POINTER, QEN_String("B")}, false,
                   "lists of pointers to other classes"});
  cases.push_back({with_expressions({TYPE_LIST, TYPE_INT, QEN_String()}, 2), {TYPE_LIST, TYPE_INT, QEN_String()},
                   false, "lists with different expression counts"});
  cases.push_back({{TYPE_STRING, QEN_String()}, {TYPE_STRING, QEN_String()}, true, "same scalar"});
  for (const Case& c : cases) EXPECT_EQ(c.self.IsCompatible(c.other), c.compatible) << c.what;
}

TEST(ScriptTypeCopy, AnEmptyExpressionListCopiesAsNone) {
  QEN_ScriptType type(TYPE_LIST, TYPE_INT, QEN_String());
  type.expressions = new QEN_Array(0, 8);
  QEN_ScriptType copy(type);
  EXPECT_EQ(copy.expressions, nullptr);
  EXPECT_TRUE(copy.IsScalar() == false && QEN_ScriptType(TYPE_DOUBLE, QEN_String()).IsScalar());
}

class TypedAssignmentTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
  }
  static void Typed(QEN_ScriptValue& value) { value.SetFlags2(value.GetFlags2() | SCRIPT_FLAG2_TYPED); }
  // The messages of the context's runtime reports, each an error.
  std::vector<std::string> Reports() const {
    std::vector<std::string> texts;
    for (size_t i = 0; i < context_.reports.size(); ++i) {
      EXPECT_TRUE(context_.reports[i].error);
      texts.push_back(context_.Message(i));
    }
    return texts;
  }
  st::RecordingContext context_;
};

TEST_F(TypedAssignmentTest, MismatchesReportErrorTwentyFourAndChangeNothing) {
  QEN_ScriptValue slot, source;
  slot.SetInt(5);
  Typed(slot);
  source.SetFloat(1.5f);
  EXPECT_FALSE(CheckTypedAssignment(slot, source, &context_));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Type mismatch accesing to value - Type1:<int> Type2:<float>");
  EXPECT_EQ(slot.GetInt(), 5);
  EXPECT_EQ(source.GetType(), TYPE_FLOAT);

  // Without a context the check still fails but reports nothing.
  context_.reports.clear();
  EXPECT_FALSE(CheckTypedAssignment(slot, source, nullptr));
  EXPECT_TRUE(context_.reports.empty());
}

TEST_F(TypedAssignmentTest, AcceptedPairs) {
  QEN_ScriptList ints(QEN_ScriptType(TYPE_INT, QEN_String()));
  QEN_ScriptValue list_slot, value_list;
  list_slot.SetList(ints, false);
  Typed(list_slot);
  value_list.SetListValues(ints, false);
  EXPECT_TRUE(CheckTypedAssignment(list_slot, value_list, &context_));

  QEN_ScriptValue untyped, text;
  untyped.SetInt(1);
  text.SetString(QEN_String("x"));
  EXPECT_TRUE(CheckTypedAssignment(untyped, text, &context_));

  QEN_ScriptValue foo_slot, foo, bar;
  foo_slot.SetPointer(nullptr, 0, QEN_String("Foo"));
  Typed(foo_slot);
  foo.SetPointer(nullptr, 0, QEN_String("foo"));
  bar.SetPointer(nullptr, 0, QEN_String("Bar"));
  EXPECT_TRUE(CheckTypedAssignment(foo_slot, foo, &context_));
  EXPECT_TRUE(context_.reports.empty());
  EXPECT_FALSE(CheckTypedAssignment(foo_slot, bar, &context_));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Type mismatch accesing to value - Type1:<pointer(Foo)> Type2:<pointer(Bar)>");

  // Two lists of one type code compare their element types; a list and a
  // value list are accepted whatever their elements.
  QEN_ScriptValue floats_slot;
  floats_slot.SetListValues(QEN_ScriptList(QEN_ScriptType(TYPE_FLOAT, QEN_String())), false);
  Typed(floats_slot);
  EXPECT_FALSE(CheckTypedAssignment(floats_slot, value_list, &context_));
  EXPECT_TRUE(CheckTypedAssignment(list_slot, floats_slot, &context_));
}

TEST(ScriptTypeLists, ConcatSharesTheItemsAndDropsTheElementType) {
  QEN_ScriptList a(QEN_ScriptType(TYPE_INT, QEN_String()));
  QEN_ScriptList b;
  int x = 0, y = 0, z = 0;
  a.Push(&x);
  b.Push(&y);
  b.Push(&z);
  std::unique_ptr<QEN_ScriptList> joined(a.Concat(b));
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(joined->GetCount(), 3u);
  EXPECT_EQ(joined->Items().Get(0), &x);
  EXPECT_EQ(joined->Items().Get(2), &z);
  EXPECT_EQ(joined->element_type.type_code, TYPE_UNDEFINED);
  EXPECT_EQ(joined->kind_word, 16u);
}

// A value of an integer type holding n (narrowed to the type's width).
void SetInType(QEN_ScriptValue& v, int32_t type, int64_t n) {
  auto bits = static_cast<uint64_t>(n);
  auto low = static_cast<uint32_t>(bits);
  switch (type) {
    case TYPE_UBYTE: v.SetUByte(static_cast<int>(low & 0xFF)); break;
    case TYPE_BYTE: v.SetByte(static_cast<int>(low & 0xFF)); break;
    case TYPE_USHORT: v.SetUShort(static_cast<int>(low & 0xFFFF)); break;
    case TYPE_SHORT: v.SetShort(static_cast<int>(low & 0xFFFF)); break;
    case TYPE_UINT: v.SetUInt(low); break;
    case TYPE_INT: v.SetInt(static_cast<int32_t>(low)); break;
    case TYPE_ULONG: v.SetULong(low, static_cast<uint32_t>(bits >> 32)); break;
    default: v.SetLong(low, static_cast<uint32_t>(bits >> 32)); break;
  }
}

TEST(ScriptTypePow, IntegerPowersPassThroughSinglePrecision) {
  struct Case {
    int32_t type;
    int64_t base, exponent, expected;
  } cases[] = {
      {TYPE_BYTE, -2, 3, -8},
      {TYPE_UBYTE, 3, 4, 81},
      {TYPE_UBYTE, 2, 8, 0},  // cut to the type's width
      {TYPE_SHORT, -3, 3, -27},
      {TYPE_USHORT, 2, 15, 32768},
      {TYPE_INT, 16777217, 1, 16777216},  // the base is narrowed to float first
      {TYPE_INT, 2, 30, 1073741824},
      {TYPE_INT, 2, -1, 0},   // the exponent keeps its sign: 0.5 truncates to 0
      {TYPE_INT, -2, -1, 0},
      {TYPE_INT, 2, 31, INT32_MIN},  // out of range: the indefinite pattern
      {TYPE_INT, 0, -1, INT32_MIN},  // infinity
      {TYPE_UINT, 2, 31, 2147483648LL},
      {TYPE_UINT, 2, 32, 0},  // through 64 bits, low half kept
      {TYPE_LONG, -2, 40, 1099511627776LL},
      {TYPE_LONG, 2, -2, 0},
      {TYPE_ULONG, 10, 30, INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ": " << c.base << " ** " << c.exponent);
    QEN_ScriptValue base, exponent, result;
    SetInType(base, c.type, c.base);
    SetInType(exponent, c.type, c.exponent);
    ASSERT_TRUE(ScriptIntegerPow(c.type, base, exponent, result));
    EXPECT_EQ(result.GetType(), c.type);
    EXPECT_EQ(result.GetLong(), c.expected);
  }
  QEN_ScriptValue two, result;
  two.SetFloat(2.0f);
  EXPECT_FALSE(ScriptIntegerPow(TYPE_FLOAT, two, two, result));
  EXPECT_EQ(result.GetType(), TYPE_UNDEFINED);
}

}  // namespace
