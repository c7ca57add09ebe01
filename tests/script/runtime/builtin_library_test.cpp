// The built-in library every compiler object attaches first (the casts,
// range, isnan and the number and type constants) and the shared token and
// lexer-state records.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_lexer_state.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/script/runtime/script_tree_builders.h"

namespace {

using st::Text;

class BuiltinLibraryTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    context_.Init(nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    for (QEN_ScriptValue* value : made_) ReleaseScriptValue(value);
    context_.Clear();
    ScriptTest::TearDown();
  }
  QEN_ScriptValue* Make(const st::Setter& set) {
    QEN_ScriptValue* value = NewScriptValueFor(nullptr);
    set(*value);
    made_.push_back(value);
    return value;
  }
  // Calls the built-in native of that name with the arguments.
  QEN_ScriptValue* Call(const char* name, std::vector<st::Setter> arguments) {
    NativeFunction* native =
        script_.GetLibrary(0)->FindFunction(QEN_String(name), static_cast<int32_t>(arguments.size()));
    if (!native || !native->GetCallback()) return nullptr;
    QEN_Array items;
    for (const st::Setter& set : arguments) items.Push(Make(set));
    QEN_ScriptValue* result = native->GetCallback()(&items, &context_);
    if (result) made_.push_back(result);
    return result;
  }
  QEN_ScriptObjectProperty* Constant(const char* name) {
    return script_.GetLibrary(0)->FindConstant(QEN_String(name));
  }

  st::RecordingContext context_;
  std::vector<QEN_ScriptValue*> made_;
};

TEST_F(BuiltinLibraryTest, RangeCountsBothWaysAndEndsForEveryStep) {
  struct Row {
    std::vector<st::Setter> arguments;
    const char* items;
  };
  const std::vector<Row> rows = {
      {{st::Int(1), st::Int(5)}, "[1, 2, 3, 4, 5]"},
      {{st::Int(5), st::Int(1)}, "[5, 4, 3, 2, 1]"},
      {{st::Int(0), st::Int(10), st::Int(3)}, "[0, 3, 6, 9]"},
      {{st::Int(10), st::Int(0), st::Int(4)}, "[10, 6, 2]"},
      {{st::Int(3), st::Int(3)}, "[]"},
      {{st::Int(0), st::Int(5), st::Int(0)}, "[]"},
      {{st::Int(0), st::Int(5), st::Int(-1)}, "[]"},
      {{st::Int(2147483646), st::Int(2147483647), st::Int(5)}, "[2147483646]"},
      {{st::Int(-2147483647 - 1), st::Int(-2147483647), st::Int(2147483647)}, "[-2147483648]"},
  };
  for (const Row& row : rows) {
    QEN_ScriptValue* result = Call("range", row.arguments);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetType(), TYPE_LIST_VALUES);
    EXPECT_EQ(Text(*result), row.items);
  }
}

TEST_F(BuiltinLibraryTest, CastsConvertWithTheValueGetters) {
  struct Row {
    const char* name;
    st::Setter argument;
    uint8_t type;
    const char* text;
  };
  const std::vector<Row> rows = {
      {"int", st::Text("12.7"), TYPE_INT, "12"},
      {"uint", st::Float(3.0e9f), TYPE_UINT, "3000000000"},
      {"byte", st::Int(200), TYPE_BYTE, "-56"},
      {"ubyte", st::Int(-1), TYPE_UBYTE, "255"},
      {"short", st::Int(70000), TYPE_SHORT, "4464"},
      {"ushort", st::Int(-1), TYPE_USHORT, "65535"},
      {"long", st::Int(-5), TYPE_LONG, "-5"},
      {"ulong", st::Int(7), TYPE_ULONG, "7"},
      {"double", st::Int(2), TYPE_DOUBLE, "2.000000"},
      {"float", st::Text("0.5"), TYPE_FLOAT, "0.500000"},
      {"string", st::Float(1.5f), TYPE_STRING, "1.500000"},
      {"string", st::Values({st::Int(1), st::Text("a")}), TYPE_STRING, "[1, \"a\"]"},
  };
  for (const Row& row : rows) {
    QEN_ScriptValue* result = Call(row.name, {row.argument});
    ASSERT_NE(result, nullptr) << row.name;
    EXPECT_EQ(result->GetType(), row.type) << row.name;
    EXPECT_EQ(Text(*result), row.text) << row.name;
  }
  for (auto [text, truth] : {std::pair{"true", true}, {"1", true}, {"yes", false}}) {
    QEN_ScriptValue* result = Call("bool", {st::Text(text)});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetType(), TYPE_BOOL);
    EXPECT_EQ(result->GetBool(), truth) << text;
  }
}

TEST_F(BuiltinLibraryTest, ConstantsHaveTheirExactValuesAndBits) {
  EXPECT_EQ(std::bit_cast<uint32_t>(Constant("NUM_PI")->GetFloat()), 0x40490FDBu);
  EXPECT_EQ(Constant("NUM_PI")->GetType(), TYPE_FLOAT);
  EXPECT_EQ(std::bit_cast<uint32_t>(Constant("FLT_MAX")->GetFloat()), 0x7F7FFFFFu);
  EXPECT_EQ(std::bit_cast<uint32_t>(Constant("FLT_MIN")->GetFloat()), 0x00800000u);
  EXPECT_EQ(Constant("DBL_MAX")->GetDouble(), 1.7976931348623157e308);
  EXPECT_EQ(Constant("DBL_MIN")->GetDouble(), 2.2250738585072014e-308);
  EXPECT_TRUE(std::isinf(Constant("FLT_INFINITY")->GetDouble()));
  EXPECT_EQ(std::bit_cast<uint64_t>(Constant("FLT_NAN")->GetDouble()), 0xFFF8000000000000ull);
  EXPECT_EQ(Constant("INT_MAX")->GetInt(), 2147483647);
  EXPECT_EQ(Constant("INT_MIN")->GetInt(), -2147483647 - 1);
  const std::pair<const char*, int> types[] = {
      {"TYPE_BOOL", 1},        {"TYPE_BYTE", 3},     {"TYPE_UBYTE", 2},   {"TYPE_SHORT", 5},
      {"TYPE_USHORT", 4},      {"TYPE_INT", 7},      {"TYPE_UINT", 6},    {"TYPE_LONG", 9},
      {"TYPE_ULONG", 8},       {"TYPE_STRING", 13},  {"TYPE_FLOAT", 10},  {"TYPE_DOUBLE", 11},
      {"TYPE_LIST", 14},       {"TYPE_LIST_VALUES", 16}, {"TYPE_POINTER", 12}, {"TYPE_OBJECT", 17},
      {"TYPE_BUFFER", 15},     {"TYPE_VOID", 30},    {"TYPE_VALUE", 31},  {"TYPE_UNDEFINED", 0}};
  for (auto [name, code] : types) {
    ASSERT_NE(Constant(name), nullptr) << name;
    EXPECT_EQ(Constant(name)->GetInt(), code) << name;
  }
}

TEST_F(BuiltinLibraryTest, IsnanAndPurity) {
  EXPECT_TRUE(Call("isnan", {st::Double(std::bit_cast<double>(0xFFF8000000000000ull))})->GetBool());
  EXPECT_FALSE(Call("isnan", {st::Double(HUGE_VAL)})->GetBool());
  EXPECT_FALSE(Call("isnan", {st::Int(0)})->GetBool());
  for (const char* name : {"byte", "int", "string", "bool", "range", "isnan"}) {
    NativeFunction* native = script_.GetLibrary(0)->FindFunction(QEN_String(name), -1);
    ASSERT_NE(native, nullptr) << name;
    EXPECT_EQ(native->kind, NATIVE_KIND_PURE) << name;
  }
  EXPECT_NE(script_.GetLibrary(0)->FindFunction(QEN_String("range"), 3), nullptr);
  EXPECT_EQ(script_.GetLibrary(0)->FindFunction(QEN_String("range"), 4), nullptr);
}

// ---- Tokenizer records ----

TEST(ScriptTokenTest, ANewTokenIsEmptyAndAssignmentCopiesEveryField) {
  ScriptToken token;
  EXPECT_EQ(token.kind, 0);
  EXPECT_TRUE(token.text.IsEmpty());
  EXPECT_EQ(token.real_value, 0.0);
  EXPECT_EQ(token.int_value, 0);
  ScriptToken literal;
  literal.kind = TOKEN_STRING;
  literal.text = "quoted";
  literal.real_value = 2.5;
  literal.int_value = 99;
  token = literal;
  EXPECT_EQ(token.kind, TOKEN_STRING);
  EXPECT_EQ(Text(token.text), "quoted");
  EXPECT_EQ(token.real_value, 2.5);
  EXPECT_EQ(token.int_value, 99);
}

TEST(ScriptTokenTest, ClassSectionTokens) {
  for (int32_t kind : {14, 15, 16, 80, 81, 82, 83, 84, 85, 99, 100, 101, 110}) EXPECT_TRUE(IsClassSectionToken(kind)) << kind;
  for (int32_t kind : {0, 17, 19, 24, 86, 102, 109, 111}) EXPECT_FALSE(IsClassSectionToken(kind)) << kind;
}

TEST(ScriptTokenTest, ResettingTheLexerStateClearsEverythingButFreesNoRecord) {
  ScriptLexerState state;
  QEN_String source("text");
  QEN_Array line_map;
  QEN_Array cache;
  state.source = &source;
  state.position = 7;
  state.line = 3;
  state.token.kind = TOKEN_INT;
  state.token.int_value = 5;
  state.token.text = "5";
  state.file_name = "a.pi";
  state.folder = "scripts/";
  state.function_name = "Run";
  state.metadata = "meta";
  state.line_map = &line_map;
  state.token_cache = &cache;
  state.block_depth = 2;
  state.replay = 1;
  state.Reset();
  EXPECT_EQ(state.source, nullptr);
  EXPECT_EQ(state.position, 0);
  EXPECT_EQ(state.line, 0);
  EXPECT_EQ(state.token.kind, 0);
  EXPECT_EQ(state.token.int_value, 0);
  EXPECT_TRUE(state.token.text.IsEmpty());
  EXPECT_TRUE(state.file_name.IsEmpty());
  EXPECT_TRUE(state.folder.IsEmpty());
  EXPECT_TRUE(state.function_name.IsEmpty());
  EXPECT_TRUE(state.metadata.IsEmpty());
  EXPECT_EQ(state.file_name.GetCapacity(), 0);  // buffers are freed, not kept
  EXPECT_EQ(state.metadata.GetCapacity(), 0);
  EXPECT_EQ(state.token.text.GetCapacity(), 0);
  EXPECT_EQ(state.line_map, nullptr);
  EXPECT_EQ(state.token_cache, nullptr);
  EXPECT_EQ(state.block_depth, 0);
  EXPECT_EQ(state.replay, 0);
  EXPECT_EQ(Text(source), "text");  // the records named stay as they were
}

TEST(ScriptTokenTest, GetLibraryIsNullUntilInitAttachesTheBuiltinLibrary) {
  QEN_Script script;
  EXPECT_EQ(script.GetLibrary(0), nullptr);
  script.Init();
  ASSERT_NE(script.GetLibrary(0), nullptr);
  EXPECT_NE(script.GetLibrary(0)->FindConstant(QEN_String("NUM_PI")), nullptr);
  EXPECT_EQ(script.GetLibrary(1), nullptr);
}

}  // namespace
