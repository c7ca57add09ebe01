// Script functions published as natives of the first library while the engine
// runs, the error record's function name, and a state whose statement fails
// half-way while it still has locals to read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"
#include "tests/script/compiler/script_compiler_test_support.h"

namespace {

std::vector<std::string> g_warnings;
std::vector<int32_t> g_taken;

void RecordWarning(QEN_Script*, const char* text) { g_warnings.push_back(text); }

QEN_ScriptValue* Take(QEN_Array* arguments, QEN_ScriptContext*) {
  for (uint32_t i = 0; i < arguments->GetCount(); ++i)
    g_taken.push_back(static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)))->GetInt());
  return nullptr;
}

class GlobalFunctionsTest : public sc::CompilerTest {
 protected:
  void SetUp() override {
    sc::CompilerTest::SetUp();
    script_.SetCompileWarningHook(RecordWarning);
    g_warnings.clear();
    g_taken.clear();
  }
  void TearDown() override {
    for (QEN_ScriptObject* c : classes_) QEN_ScriptObject::ReleaseResource(c);
    sc::CompilerTest::TearDown();
  }
  QEN_ScriptObject* Compile(const char* text, const char* path) {
    QEN_ScriptObject* c = script_.CompileString(QEN_String(text), QEN_String(path));
    if (c) classes_.push_back(c);
    return c;
  }
  std::vector<QEN_ScriptObject*> classes_;
};

TEST_F(GlobalFunctionsTest, PublishedFunctionsAreCalledInTheirOwnersContext) {
  QEN_ScriptObject* c = Compile(R"(class Counter {
      properties: n : int = 3;
      function Add(k) { n = n + k; return n; }
      function Any(a, b) { return a * b; }
      state "Idle" { nop; }
    })",
                                "counter.pi");
  ASSERT_NE(c, nullptr) << script_.GetErrorText().CStr();
  QEN_ScriptContext owner;
  ASSERT_TRUE(owner.Init(c, c->GetStateByName(QEN_String("Idle")), nullptr));

  EXPECT_FALSE(script_.AddGlobalFunction(QEN_String("Nothing"), &owner, QEN_String("Missing"), -1));
  EXPECT_FALSE(script_.AddGlobalFunction(QEN_String("AddWrong"), &owner, QEN_String("Add"), 2));
  EXPECT_FALSE(script_.AddGlobalFunction(QEN_String("AddNobody"), nullptr, QEN_String("Add"), 1));
  ASSERT_TRUE(script_.AddGlobalFunction(QEN_String("CounterAdd"), &owner, QEN_String("Add"), 1));
  EXPECT_TRUE(g_warnings.empty());
  NativeFunction* entry = script_.FindNative(QEN_String("CounterAdd"), 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, NATIVE_KIND_SCRIPT_FUNCTION);
  EXPECT_EQ(entry->owner_context, &owner);
  EXPECT_EQ(entry->min_args, 1u);
  EXPECT_EQ(entry->max_args, 1u);
  EXPECT_EQ(script_.FindNative(QEN_String("CounterAdd"), 2), nullptr);

  // Another class's code calls it by name; the owner's property changes.
  QEN_ScriptObject* caller = Compile(R"(class Caller {
      state "Idle" { nop; }
    })",
                                     "caller.pi");
  ASSERT_NE(caller, nullptr);
  QEN_ScriptContext calling;
  ASSERT_TRUE(calling.Init(caller, caller->GetStateByName(QEN_String("Idle")), nullptr));
  QEN_Array frames(0, 8);
  QEN_ScriptValue* value = calling.Evaluate(&frames, QEN_String("CounterAdd(4) + 100"));
  ASSERT_NE(value, nullptr) << script_.GetErrorText().CStr();
  EXPECT_EQ(value->GetInt(), 107);
  EXPECT_EQ(owner.FindProperty(QEN_String("n"))->GetInt(), 7);

  // The same name with the same counts warns (message 101) and is shadowed.
  ASSERT_TRUE(script_.AddGlobalFunction(QEN_String("CounterAdd"), &owner, QEN_String("Any"), -1));
  EXPECT_TRUE(g_warnings.empty());  // other counts: an overload, no warning
  ASSERT_TRUE(script_.AddGlobalFunction(QEN_String("counteradd"), &owner, QEN_String("Add"), 1));
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0], "Exists a global function with the same name <counteradd>");
  EXPECT_EQ(script_.GetErrorCode(), 0);
  EXPECT_EQ(script_.FindNative(QEN_String("CounterAdd"), -1), entry);

  // The entries go with their owner.
  EXPECT_TRUE(script_.RemoveGlobalFunctions(QEN_String(), &owner));
  EXPECT_EQ(script_.FindNative(QEN_String("CounterAdd"), -1), nullptr);
}

TEST_F(GlobalFunctionsTest, TheErrorRecordNamesTheFunction) {
  QEN_ScriptObject* c = Compile(R"(class Broken {
      properties: p : int = 0;
      function Reader() { return p.side; }
      state "Idle" { nop; }
    })",
                                "broken.pi");
  ASSERT_NE(c, nullptr) << script_.GetErrorText().CStr();
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Idle")), nullptr));
  script_.ClearError();
  EXPECT_EQ(script_.GetErrorFunction(), QEN_String());
  context.CallFunctionByName(QEN_String("Reader"), nullptr, nullptr, nullptr);
  EXPECT_NE(script_.GetErrorCode(), 0);
  EXPECT_STREQ(script_.GetErrorFunction().CStr(), "Reader");
  script_.ClearError();
  EXPECT_STREQ(script_.GetErrorFunction().CStr(), "");
}

// The error frees the state's frames: the rest of the statement must not
// read the freed locals (the address sanitizer catches it if it does).
TEST_F(GlobalFunctionsTest, AFailedStatementDoesNotReadFreedLocals) {
  script_.GetLibrary(0)->RegisterFunction(QEN_String("Take"), Take, 0, -1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
  QEN_ScriptObject* c = Compile(R"(class Broken {
      properties: p : int = 0;
      state "Run" {
        local = 5;
        Take(local, p.side, local);
      }
    })",
                                "broken.pi");
  ASSERT_NE(c, nullptr) << script_.GetErrorText().CStr();
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_NE(script_.GetErrorCode(), 0);
  // The call whose argument failed is not made.
  EXPECT_TRUE(g_taken.empty());
}

}  // namespace
