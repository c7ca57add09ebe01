#include <bit>
#include <cstring>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "script/compiler/script_compiler.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/qen_script_object.h"
#include "tests/script/compiler/script_compiler_test_support.h"
#include "tests/support/test_support.h"

namespace {

using sc::CompilerTest;

std::string Text(const QEN_String& s) { return s.CStr(); }

TEST_F(CompilerTest, MissingFileReportsError109) {
  EXPECT_EQ(script_.CompileFile(QEN_String("scripts/"), QEN_String("main.pi")), nullptr);
  EXPECT_TRUE(script_.HasCompileError());
  EXPECT_EQ(script_.GetErrorCode(), 109);
  EXPECT_EQ(Text(script_.GetErrorText()), "File not found: <scripts/main.pi>");
  EXPECT_EQ(Text(script_.GetErrorFile()), "scripts/main.pi");
  EXPECT_EQ(script_.GetErrorRecord().line, 1);
}

TEST_F(CompilerTest, DottedNameOpensInTheExtendedFolder) {
  script_.CompileFile(QEN_String("game/"), QEN_String("./sub/enemy.pi"));
  ASSERT_EQ(script_.opened.size(), 1u);
  EXPECT_EQ(script_.opened[0], "game/./sub/enemy.pi");
}

TEST_F(CompilerTest, EmptySourceGivesNullWithoutError) {
  script_.sources["s/empty.pi"] = "";
  EXPECT_EQ(script_.CompileFile(QEN_String("s/"), QEN_String("empty.pi")), nullptr);
  EXPECT_FALSE(script_.HasCompileError());
  EXPECT_EQ(script_.GetErrorCode(), 0);
  EXPECT_EQ(script_.CompileString(QEN_String(""), QEN_String("x.pi")), nullptr);
  EXPECT_EQ(script_.CompileExpression(QEN_String("   "), nullptr), nullptr);
  EXPECT_FALSE(script_.HasCompileError());
  EXPECT_FALSE(script_.IsCompiling());
}

TEST_F(CompilerTest, CompileLeavesTheCallersTextAndNothingAttached) {
  QEN_String text("class A\r\n{ // c\r\n}");
  QEN_ScriptObject* compiled = compiler_.CompileString(text, QEN_String("folder/a.pi"));
  ASSERT_NE(compiled, nullptr);
  QEN_ScriptObject::ReleaseResource(compiled);
  EXPECT_EQ(Text(text), "class A\r\n{ // c\r\n}");
  EXPECT_EQ(compiler_.GetLexer().source, nullptr);
  EXPECT_EQ(compiler_.GetLexer().line_map, nullptr);
  EXPECT_EQ(Text(compiler_.GetLexer().file_name), "a.pi");
  EXPECT_EQ(Text(compiler_.GetLexer().folder), "folder/");
  EXPECT_EQ(compiler_.GetLexer().token.kind, TOKEN_END);  // the unit read the whole text
}

TEST_F(CompilerTest, CompileOnAnotherThreadIsRefusedWhileOneRuns) {
  std::promise<void> inside;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  script_.on_open = [&] {
    inside.set_value();
    released.wait();
  };
  std::thread first([&] { script_.CompileFile(QEN_String("a/"), QEN_String("gone.pi")); });
  inside.get_future().wait();
  EXPECT_TRUE(script_.IsCompiling());
  kt::LogCapture log;
  EXPECT_EQ(script_.CompileString(QEN_String("class B {}"), QEN_String("b.pi")), nullptr);
  EXPECT_FALSE(script_.AddCode(QEN_String("x"), nullptr));
  // The refused calls touched nothing of the running compile.
  EXPECT_FALSE(script_.HasCompileError());
  EXPECT_TRUE(log.Contains("Script compile refused: another compile is running"));
  release.set_value();
  first.join();
  script_.on_open = nullptr;
  EXPECT_EQ(script_.GetErrorCode(), 109);  // the first compile's own result
  EXPECT_FALSE(script_.IsCompiling());
}

TEST_F(CompilerTest, NestedCompileOnTheSameThreadIsAllowed) {
  bool nested_ran = false;
  script_.on_open = [&] {
    script_.on_open = nullptr;
    script_.CompileFile(QEN_String("n/"), QEN_String("inner.pi"));
    nested_ran = script_.opened.size() == 2;
  };
  script_.CompileFile(QEN_String("n/"), QEN_String("outer.pi"));
  EXPECT_TRUE(nested_ran);
  EXPECT_FALSE(script_.IsCompiling());
}

// An entry called while a compile runs on this thread (a class compiled for a
// clause) runs on that compile's compiler; outside one each entry has its own.
TEST_F(CompilerTest, NestedEntryRunsOnTheRunningCompiler) {
  std::vector<ScriptCompiler*> seen;  // the running compiler at each file opened
  bool nest = true;
  script_.on_open = [&] {
    seen.push_back(ScriptCompiler::RunningOn(script_));
    if (!nest) return;
    nest = false;
    script_.CompileFile(QEN_String("n/"), QEN_String("inner.pi"));
  };
  compiler_.CompileFile(QEN_String("n/"), QEN_String("outer.pi"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], &compiler_);
  EXPECT_EQ(seen[1], &compiler_);
  EXPECT_EQ(ScriptCompiler::RunningOn(script_), nullptr);

  // Through the program's entry: a compiler of its own, gone afterwards.
  seen.clear();
  script_.CompileFile(QEN_String("n/"), QEN_String("outer.pi"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0], nullptr);
  EXPECT_NE(seen[0], &compiler_);
  EXPECT_EQ(ScriptCompiler::RunningOn(script_), nullptr);
  script_.on_open = nullptr;
}

TEST_F(CompilerTest, OnlyTheFirstErrorIsKeptAndMessageZeroCounts) {
  QEN_String text("{ x");
  compiler_.BeginSource(text);
  compiler_.GetLexer().file_name = "unit.pi";
  compiler_.GetLexer().folder = "src/";
  compiler_.NextToken();
  compiler_.NextToken();
  compiler_.ReportCompileError(0);
  compiler_.ReportCompileError(34, "Other");
  const ScriptCompileErrorRecord& error = script_.GetErrorRecord();
  EXPECT_TRUE(script_.HasCompileError());
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(Text(error.text), "Waiting for { and found <x>");
  EXPECT_EQ(Text(error.folder), "src/");
  EXPECT_EQ(Text(error.file), "unit.pi");
  EXPECT_EQ(error.column, 4);
  compiler_.ClearError();
  EXPECT_FALSE(script_.HasCompileError());
  EXPECT_TRUE(script_.GetErrorText().IsEmpty());
}

TEST_F(CompilerTest, WarningsReachTheHookUntilAnErrorIsRecorded) {
  static std::vector<std::string> warnings;
  warnings.clear();
  script_.SetCompileWarningHook([](QEN_Script*, const char* text) { warnings.push_back(text); });
  compiler_.ReportCompileWarning(86, "byte", "int");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Truncation in the conversion of a number of type <int> to <byte>");
  EXPECT_FALSE(script_.HasCompileError());
  EXPECT_EQ(script_.GetErrorCode(), 0);
  EXPECT_EQ(Text(script_.GetErrorText()), warnings[0]);
  compiler_.ReportCompileError(89);
  compiler_.ReportCompileWarning(99, "X");
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(Text(script_.GetErrorText()), "Division by zero");
}

TEST_F(CompilerTest, FormatsMessagesByTheirArguments) {
  QEN_String text("(");
  compiler_.BeginSource(text);
  compiler_.NextToken();
  char buffer[1024];
  struct Case {
    int32_t code;
    const char* t1;
    const char* t2;
    const char* expected;
  } cases[] = {
      {2, nullptr, nullptr, "Waiting for an identifier and found <(> TokenType:20"},
      {15, nullptr, nullptr, "Internal Error. Memory not Avalaible"},
      {42, "f", "2", "The function <f> has a min number of <2> arguments"},
      {83, "+", " on lists", "Unexpected operator <+> on lists"},
      {-1, "Macro ", "error", "Macro error"},
      {109, "a/b.pi", nullptr, "File not found: <a/b.pi>"},
      {16, "%s%n", nullptr, "Identifier <%s%n> was not created"},
  };
  for (const Case& c : cases) {
    int32_t n = compiler_.FormatCompileMessage(buffer, sizeof buffer, c.code, c.t1, c.t2);
    EXPECT_STREQ(buffer, c.expected) << c.code;
    EXPECT_EQ(n, static_cast<int32_t>(std::string(c.expected).size()));
  }
  std::strcpy(buffer, "kept");
  for (int32_t code : {23, 24, 36, 110}) {
    EXPECT_EQ(compiler_.FormatCompileMessage(buffer, sizeof buffer, code, "a", "b"), code + 1);
    EXPECT_STREQ(buffer, "kept");
  }
}

TEST_F(CompilerTest, LongMessagesAreCutTo1023Characters) {
  std::string name(3000, 'n');
  compiler_.ReportCompileError(16, name.c_str());
  EXPECT_EQ(script_.GetErrorText().GetLength(), 1023);
  char small[8];
  EXPECT_EQ(compiler_.FormatCompileMessage(small, sizeof small, 89, nullptr, nullptr), 7);
  EXPECT_STREQ(small, "Divisio");
}

TEST_F(CompilerTest, ArgumentArraysComeFromThePoolThenTheHeap) {
  std::vector<QEN_Array*> arrays;
  for (int i = 0; i < 257; ++i) arrays.push_back(compiler_.CompileState().PushArgumentArray());
  arrays[255]->Push(nullptr);
  EXPECT_NE(arrays[256], nullptr);
  for (int i = 256; i >= 0; --i) compiler_.CompileState().PopArgumentArray(arrays[i]);  // the heap one is freed
  QEN_Array* again = compiler_.CompileState().PushArgumentArray();
  EXPECT_EQ(again, arrays[0]);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(compiler_.CompileState().PushArgumentArray(), arrays[i]);
  EXPECT_EQ(arrays[255]->GetCount(), 0u);  // emptied when handed out again
  for (int i = 0; i < 256; ++i) compiler_.CompileState().PopArgumentArray(arrays[255 - i]);
}

// ---- Built-in library ----

QEN_ScriptValue* Call(QEN_Script& script, QEN_ScriptContext& context, const char* name,
                      std::vector<QEN_ScriptValue*> arguments) {
  NativeFunction* native = script.FindNative(QEN_String(name), static_cast<int32_t>(arguments.size()));
  if (!native || !native->GetCallback()) return nullptr;
  QEN_Array list;
  for (QEN_ScriptValue* v : arguments) list.Push(v);
  return native->GetCallback()(&list, &context);
}

TEST_F(CompilerTest, BuiltinLibraryComesFirstWithItsNativesAndConstants) {
  NativeLibrary* builtin = script_.GetLibrary(0);
  ASSERT_NE(builtin, nullptr);
  const char* natives[] = {"byte", "ubyte", "short", "ushort", "int", "uint", "long",
                           "ulong", "float", "double", "string", "bool", "isnan"};
  for (const char* name : natives) {
    NativeFunction* f = builtin->FindFunction(QEN_String(name), 1);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->kind, NATIVE_KIND_PURE) << name;
  }
  EXPECT_NE(builtin->FindFunction(QEN_String("Int"), 1), nullptr);
  EXPECT_NE(builtin->FindFunction(QEN_String("range"), 3), nullptr);
  EXPECT_EQ(builtin->FindFunction(QEN_String("range"), 4), nullptr);
  QEN_ScriptObjectProperty* nan = builtin->FindConstant(QEN_String("FLT_NAN"));
  ASSERT_NE(nan, nullptr);
  EXPECT_EQ(std::bit_cast<uint64_t>(nan->GetDouble()), 0xFFF8000000000000ull);
  EXPECT_EQ(std::bit_cast<uint32_t>(builtin->FindConstant(QEN_String("NUM_PI"))->GetFloat()), 0x40490FDBu);
  EXPECT_EQ(builtin->FindConstant(QEN_String("INT_MIN"))->GetInt(), INT32_MIN);
  struct { const char* name; int32_t value; } types[] = {
      {"TYPE_UNDEFINED", 0}, {"TYPE_UBYTE", 2}, {"TYPE_LIST_VALUES", 16}, {"TYPE_VALUE", 31}};
  for (const auto& t : types) EXPECT_EQ(builtin->FindConstant(QEN_String(t.name))->GetInt(), t.value);
}

TEST_F(CompilerTest, BuiltinNativesConvertAndCount) {
  QEN_ScriptContext context;
  context.SetScript(&script_);
  QEN_ScriptValue text, small, nan, one, five, two;
  text.SetString(QEN_String("12.7"));
  small.SetInt(200);
  nan.SetDouble(std::bit_cast<double>(0xFFF8000000000000ull));
  one.SetInt(1);
  five.SetInt(5);
  two.SetInt(2);
  auto check_int = [&](const char* name, QEN_ScriptValue* arg, int32_t expected) {
    QEN_ScriptValue* r = Call(script_, context, name, {arg});
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->GetInt(), expected) << name;
    script_.ReleaseValue(r);
  };
  check_int("int", &text, 12);
  check_int("byte", &small, -56);
  check_int("isnan", &nan, 1);
  check_int("isnan", &one, 0);
  auto range = [&](std::vector<QEN_ScriptValue*> args) {
    std::vector<int32_t> out;
    QEN_ScriptValue* r = Call(script_, context, "range", args);
    EXPECT_NE(r, nullptr);
    if (!r) return out;
    EXPECT_EQ(r->GetType(), TYPE_LIST_VALUES);
    for (uint32_t i = 0; r->GetList() && i < r->GetList()->GetCount(); ++i)
      out.push_back(r->GetList()->GetValue(i)->GetInt());
    script_.ReleaseValue(r);
    return out;
  };
  EXPECT_EQ(range({&one, &five}), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(range({&five, &one, &two}), (std::vector<int32_t>{5, 3, 1}));
  EXPECT_EQ(range({&five, &five}), std::vector<int32_t>{});
  QEN_ScriptValue zero;
  zero.SetInt(0);
  EXPECT_EQ(range({&one, &five, &zero}), std::vector<int32_t>{});  // a step that never ends
  script_.FlushGarbage();
}

}  // namespace
