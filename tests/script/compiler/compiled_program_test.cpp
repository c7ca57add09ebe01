// Programs compiled from files and run through the interpreter: what an
// update leaves behind after an error or a state change, class globals and
// their initialisers with and without the game's global table, and the
// pseudo calls that meet class globals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

int g_seed_calls = 0;

QEN_ScriptValue* Seed(QEN_Array*, QEN_ScriptContext* context) {
  ++g_seed_calls;
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (result) result->SetInt(7);
  return result;
}

class CompiledProgramTest : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    g_seed_calls = 0;
    library_->RegisterFunction(QEN_String("Seed"), Seed, 0, 0, QEN_ScriptType(TYPE_INT, QEN_String()), 0);
  }

  static int Get(const QEN_ScriptContext& context, const char* name) {
    QEN_ScriptObjectProperty* property = context.FindProperty(QEN_String(name));
    return property ? property->GetInt() : -1000;
  }
  static QEN_ScriptObjectState* StateOf(QEN_ScriptObject* c, const char* name) {
    return c->GetStateByName(QEN_String(name));
  }
};

// An increment that fails with "Operator <...> not supported" has freed the
// state's frames, its locals with them: the sentence must not touch its
// target afterwards, and nothing after it runs.
TEST_F(CompiledProgramTest, AFailedIncrementLeavesItsTargetAlone) {
  QEN_ScriptObject* c = Compile("Inc.pi", R"(class Inc {
  properties:
    after : int = 0;
  state "Bool" { k = true; k++; after = 1; }
  state "BoolDown" { k = false; k--; after = 1; }
  state "Unknown" { w++; after = 1; }
  state "Text" { t = "a"; t++; u = 1.5; u--; v = 2; v++; after = v; }
  state "Self" { o = this; o++; after = 1; }
  function _operator_inc(a) { z = true; z++; return a; }
}
)");
  ASSERT_NE(c, nullptr) << Error();
  struct Case {
    const char* state;
    const char* message;  // empty: runs to its end
    int after;
  };
  const std::vector<Case> cases = {
      {"Bool", "Operator <++> not supported", 0},
      {"BoolDown", "Operator <--> not supported", 0},
      {"Unknown", "Operator <++> not supported", 0},
      {"Text", "", 3},
      {"Self", "Operator <++> not supported", 0},
  };
  for (const Case& row : cases) {
    st::RecordingContext context;
    ASSERT_TRUE(context.Init(c, StateOf(c, row.state), nullptr)) << row.state;
    context.Run();
    EXPECT_EQ(Get(context, "after"), row.after) << row.state;
    if (row.message[0]) {
      ASSERT_EQ(context.reports.size(), 1u) << row.state;
      EXPECT_EQ(context.Message(0), row.message) << row.state;
      EXPECT_TRUE(context.reports[0].error) << row.state;
      EXPECT_EQ(context.GetLastError(), SCRIPT_ERROR_OPERATOR_NOT_SUPPORTED) << row.state;
      EXPECT_TRUE(context.GetFrames()->IsEmpty()) << row.state;
    } else {
      EXPECT_TRUE(context.reports.empty()) << row.state << ": " << context.Message(0);
    }
  }
}

// A class global whose initialiser calls something is set by the first
// instance and read as the global, whether the game's global table holds it
// or the class keeps it itself.
TEST_F(CompiledProgramTest, ClassGlobalsAreInitialisedAndReadAsGlobals) {
  const char* text = R"(class Counter {
  globals:
    cnt = Seed();
    fixed : int = 5;
  properties:
    first : int = 99;
    seen : int = 0;
    seenFixed : int = 0;
  state "Run" { seen = cnt; seenFixed = fixed; cnt = cnt + 1; }
}
)";
  for (bool with_table : {true, false}) {
    SCOPED_TRACE(with_table ? "game table" : "no game table");
    g_seed_calls = 0;
    SetScriptHostTables(with_table ? &tables_ : nullptr);
    QEN_ScriptObject* c = Compile(with_table ? "Counter.pi" : "Alone.pi", text);
    ASSERT_NE(c, nullptr) << Error();
    st::RecordingContext first;
    ASSERT_TRUE(first.Init(c, StateOf(c, "Run"), nullptr));
    first.Run();
    EXPECT_EQ(Get(first, "seen"), 7);
    EXPECT_EQ(Get(first, "seenFixed"), 5);
    EXPECT_EQ(Get(first, "first"), 99);
    st::RecordingContext second;
    ASSERT_TRUE(second.Init(c, StateOf(c, "Run"), nullptr));
    second.Run();
    EXPECT_EQ(Get(second, "seen"), 8);
    EXPECT_EQ(g_seed_calls, 1);
    QEN_ScriptObjectProperty* global = c->FindGlobal(QEN_String("cnt"));
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetInt(), 9);
    if (with_table) {
      EXPECT_EQ(FindScriptGlobal(QEN_String("cnt")), global);
    }
    EXPECT_TRUE(first.reports.empty()) << first.Message(0);
    EXPECT_TRUE(second.reports.empty()) << second.Message(0);
    QEN_ScriptObject::ReleaseResource(c);
    compiled_.clear();
  }
  SetScriptHostTables(&tables_);
}

// A unit that fails after its globals section takes its globals out of the
// game's table: compiled again, the class declares them afresh and its
// first instance sets them.
TEST_F(CompiledProgramTest, AFailedUnitLeavesNoGlobalBehind) {
  EXPECT_EQ(Compile("Broken.pi", "class Broken {\n  globals:\n    g = Seed();\n  properties:\n    p : int = ;\n}\n"),
            nullptr);
  EXPECT_EQ(Code(), 8) << Error();
  EXPECT_EQ(FindScriptGlobal(QEN_String("g")), nullptr);
  QEN_ScriptObject* c = Compile("Fixed.pi", R"(class Fixed {
  globals:
    g = Seed();
  properties:
    seen : int = 0;
    kinds : int = 0;
  state "Run" { seen = g; kinds = _implements("g"); }
}
)");
  ASSERT_NE(c, nullptr) << Error();
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(c, StateOf(c, "Run"), nullptr));
  context.Run();
  EXPECT_EQ(Get(context, "seen"), 7);
  EXPECT_EQ(Get(context, "kinds"), 4);
  EXPECT_EQ(g_seed_calls, 1);
  EXPECT_EQ(FindScriptGlobal(QEN_String("g")), c->FindGlobal(QEN_String("g")));
}

// _set on a class global is refused with "Constant declared <...>" and 0;
// _implements answers bit 4 for it. The game's table holds the global.
TEST_F(CompiledProgramTest, SetAndImplementsKnowClassGlobals) {
  QEN_ScriptObject* c = Compile("G.pi", R"(class G {
  globals:
    Limit : int = 3;
  properties:
    r1 : int = -1;
    r2 : int = -1;
    r3 : int = -1;
    r4 : int = -1;
    r5 : int = -1;
  state "Probe" {
    r2 = _implements("Limit");
    r3 = Limit;
    r4 = _set("fresh", 1);
    r5 = _implements("fresh");
  }
  state "Set" { r1 = _set("Limit", 9); r2 = 1; }
}
)");
  ASSERT_NE(c, nullptr) << Error();
  ASSERT_NE(FindScriptGlobal(QEN_String("Limit")), nullptr);
  st::RecordingContext probe;
  ASSERT_TRUE(probe.Init(c, StateOf(c, "Probe"), nullptr));
  probe.Run();
  EXPECT_TRUE(probe.reports.empty()) << probe.Message(0);
  EXPECT_EQ(Get(probe, "r2"), 4);
  EXPECT_EQ(Get(probe, "r3"), 3);
  EXPECT_EQ(Get(probe, "r4"), 2);
  EXPECT_EQ(Get(probe, "r5"), 2);

  st::RecordingContext set;
  ASSERT_TRUE(set.Init(c, StateOf(c, "Set"), nullptr));
  set.Run();
  ASSERT_EQ(set.reports.size(), 1u);
  EXPECT_EQ(set.Message(0), "Constant declared <Limit>");
  EXPECT_TRUE(set.reports[0].error);
  EXPECT_EQ(set.GetLastError(), SCRIPT_ERROR_CONSTANT_DECLARED);
  EXPECT_EQ(Get(set, "r2"), -1);  // the error ended the update
  EXPECT_EQ(FindScriptGlobal(QEN_String("Limit"))->GetInt(), 3);
  // No instance property shadows the global.
  EXPECT_EQ(set.FindProperty(QEN_String("Limit")), nullptr);
}

// An update that ended with a state change, a runtime error or exit leaves
// its flags set; a call made from outside the run loop afterwards (an
// engine callback, the shut-down call) still runs its function.
TEST_F(CompiledProgramTest, CallsFromOutsideTheRunLoopRunAfterAnUpdateStopped) {
  QEN_ScriptObject* c = Compile("Mover.pi", R"(class Mover {
  properties:
    moved : int = 0;
    finals : int = 0;
    ticks : int = 0;
  state "Change" { ticks = ticks + 1; _change("Idle"); ticks = 100; }
  state "Fail" { ticks = ticks + 1; _call("nothing"); ticks = 100; }
  state "Exit" { ticks = ticks + 1; exit; }
  state "Idle" { ticks = ticks + 1; }
  function Move() { moved = moved + 1; }
  function Final() { finals = finals + 1; }
}
)");
  ASSERT_NE(c, nullptr) << Error();
  for (const char* start : {"Change", "Fail", "Exit"}) {
    st::RecordingContext context;
    ASSERT_TRUE(context.Init(c, StateOf(c, start), nullptr)) << start;
    context.Run();
    EXPECT_EQ(Get(context, "ticks"), 1) << start;
    context.CallFunctionByName(QEN_String("Move"), nullptr, nullptr, &context);
    EXPECT_EQ(Get(context, "moved"), 1) << start;
    context.Run();
    context.CallFunctionByName(QEN_String("Move"), nullptr, nullptr, &context);
    EXPECT_EQ(Get(context, "moved"), 2) << start;
    context.CallFunctionByName(QEN_String("Final"), nullptr, nullptr, &context);
    EXPECT_EQ(Get(context, "finals"), 1) << start;
  }

  // A call whose arguments cannot be bound still runs nothing.
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(c, StateOf(c, "Idle"), nullptr));
  QEN_ScriptList arguments;
  context.AddIntArgument(&arguments, 1, true);
  context.AddIntArgument(&arguments, 2, true);
  context.CallFunction(c->FindFunction(QEN_String("Move"), 0), &arguments, nullptr, &context);
  EXPECT_EQ(Get(context, "moved"), 0);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Calling function <Move> with incorrect param number: <Not defined as (...)>");
}

}  // namespace
