// The quick paths of script function calls against what a call must still
// do: a linked callee replaced or removed at run time, arguments of every
// numeric type, by-reference write-back, and methods of another object.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

class CallPathsTest : public sc::ClassCompileTest {
 protected:
  QEN_ScriptObjectProperty* Slot(QEN_ScriptContext& context, const char* name) {
    QEN_ScriptObjectProperty* slot = context.FindProperty(QEN_String(name));
    EXPECT_NE(slot, nullptr) << name;
    return slot;
  }
};

// A function removed and compiled anew at run time: calls linked to the old
// body, and _call's cached lookup, reach the new one.
TEST_F(CallPathsTest, CodeAddedAfterARemovalIsWhatLinkedCallsReach) {
  QEN_ScriptObject* c = Compile(R"(class Swap {
      properties: r : int = 0;
      function Value() : int { return 1; }
      state "Run" { r = Value() * 100 + _call("Value") * 10 + Value(); }
    })");
  ASSERT_NE(c, nullptr) << Error();
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_EQ(Slot(context, "r")->GetInt(), 111);
  ASSERT_TRUE(c->RemoveFunction(QEN_String("Value")));
  ASSERT_TRUE(context.AddCode(QEN_String("function Value() : int { return 2; }"))) << Error();
  context.Run();
  EXPECT_EQ(Slot(context, "r")->GetInt(), 222);
  EXPECT_TRUE(context.reports.empty()) << context.Message(0);
  // Removed with nothing in its place: the linked call finds no function.
  ASSERT_TRUE(c->RemoveFunction(QEN_String("Value")));
  context.SetState(context.GetFrames(), c->GetStateByName(QEN_String("Run")));
  context.Run();
  ASSERT_FALSE(context.reports.empty());
  EXPECT_NE(context.Message(0).find("::Value> not exists with args number <0>"), std::string::npos)
      << context.Message(0);
  EXPECT_TRUE(context.reports[0].error);
}

// Each numeric type goes into a parameter and comes back out as it went in;
// a narrow type keeps only its own bits.
TEST_F(CallPathsTest, ArgumentsOfEveryNumericTypeReachTheBodyAndComeBack) {
  QEN_ScriptObject* c = Compile(R"(class Kinds {
      properties:
        b : byte = 0; ub : ubyte = 0; s : short = 0; us : ushort = 0;
        i : int = 0; ui : uint = 0; l : long = 0; ul : ulong = 0;
        f : float = 0; d : double = 0; t : bool = false;
        rb : byte = 0; rub : ubyte = 0; rs : short = 0; rus : ushort = 0;
        ri : int = 0; rui : uint = 0; rl : long = 0; rul : ulong = 0;
        rf : float = 0; rd : double = 0; rt : bool = false;
        low : int = 0; high : int = 0;
      function Same(x) { return x; }
      function Kind(x) { return _typeof(x); }
      state "Run" {
        rb = Same(b); rub = Same(ub); rs = Same(s); rus = Same(us);
        ri = Same(i); rui = Same(ui); rl = Same(l); rul = Same(ul);
        rf = Same(f); rd = Same(d); rt = Same(t);
        // One hex digit per parameter: the type the body saw.
        high = Kind(b); high = high * 16 + Kind(ub); high = high * 16 + Kind(s);
        high = high * 16 + Kind(us); high = high * 16 + Kind(i); high = high * 16 + Kind(ui);
        low = Kind(l); low = low * 16 + Kind(ul); low = low * 16 + Kind(f);
        low = low * 16 + Kind(d); low = low * 16 + Kind(t);
      }
    })");
  ASSERT_NE(c, nullptr) << Error();
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  Slot(context, "b")->SetByte(-5);
  Slot(context, "ub")->SetUByte(250);
  Slot(context, "s")->SetShort(-30000);
  Slot(context, "us")->SetUShort(65000);
  Slot(context, "i")->SetInt(-2000000000);
  Slot(context, "ui")->SetUInt(4000000000u);
  Slot(context, "l")->SetLong(0x89abcdefu, 0x80000001u);
  Slot(context, "ul")->SetULong(0xffffffffu, 0xfffffffeu);
  Slot(context, "f")->SetFloat(1.5f);
  Slot(context, "d")->SetDouble(-2.25e300);
  Slot(context, "t")->SetBool(1);
  context.Run();
  EXPECT_TRUE(context.reports.empty()) << context.Message(0);
  EXPECT_EQ(Slot(context, "rb")->GetByte(), -5);
  EXPECT_EQ(Slot(context, "rub")->GetUByte(), 250);
  EXPECT_EQ(Slot(context, "rs")->GetShort(), -30000);
  EXPECT_EQ(Slot(context, "rus")->GetUShort(), 65000);
  EXPECT_EQ(Slot(context, "ri")->GetInt(), -2000000000);
  EXPECT_EQ(Slot(context, "rui")->GetUInt(), 4000000000u);
  EXPECT_EQ(Slot(context, "rl")->GetLong(), static_cast<int64_t>(0x8000000189abcdefull));
  EXPECT_EQ(Slot(context, "rul")->GetULong(), 0xfffffffeffffffffull);
  EXPECT_EQ(Slot(context, "rf")->GetFloat(), 1.5f);
  EXPECT_EQ(Slot(context, "rd")->GetDouble(), -2.25e300);
  EXPECT_TRUE(Slot(context, "rt")->GetBool());
  EXPECT_EQ(Slot(context, "high")->GetInt(), 0x325476);
  EXPECT_EQ(Slot(context, "low")->GetInt(), 0x98ab1);
}

TEST_F(CallPathsTest, ByReferenceArgumentsAreWrittenBackOnlyIntoVariables) {
  QEN_ScriptObject* c = Compile(R"(class Refs {
      properties: p : int = 1; q : int = 0; r : int = 0;
      function Bump(&x : int, by : int) : int { x = x + by; return x; }
      state "Run" {
        v = 10;
        q = Bump(p, 5);
        w = Bump(v, 1);
        Bump(7, 1);
        r = v * 100 + w;
      }
    })");
  ASSERT_NE(c, nullptr) << Error();
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_TRUE(context.reports.empty()) << context.Message(0);
  EXPECT_EQ(Slot(context, "p")->GetInt(), 6);
  EXPECT_EQ(Slot(context, "q")->GetInt(), 6);
  EXPECT_EQ(Slot(context, "r")->GetInt(), 1111);
}

// o.Add(i) runs on the other object, changes its property and hands its
// result to the calling sentence; results do not pile up anywhere.
TEST_F(CallPathsTest, MethodsOfAnotherObjectChangeItAndReturnTheirResults) {
  QEN_ScriptObject* counter_class = Compile(R"(class Counter {
      properties: total : long = 0;
      function Add(x : int) : int { total += x; return x * 2; }
    })",
                                            "Counter.pi");
  ASSERT_NE(counter_class, nullptr) << Error();
  QEN_ScriptObject* c = Compile(R"(class Caller {
      properties: o : pointer(Counter); n : int = 0; s : int = 0; r : long = 0;
      state "Run" {
        for (i = 0; i < n; i++) { s += o.Add(i); }
        r = o.total;
      }
    })",
                                "Caller.pi");
  ASSERT_NE(c, nullptr) << Error();
  st::RecordingContext counter;
  st::RecordingContext context;
  ASSERT_TRUE(StartWithCallee(context, c, "Run", counter, counter_class));
  Slot(context, "n")->SetInt(100);
  QEN_Script* script = c->GetScript();
  ASSERT_NE(script, nullptr);
  const int32_t garbage_before = script->GetGarbageCount();
  context.Run();
  EXPECT_EQ(script->GetGarbageCount(), garbage_before);
  EXPECT_TRUE(context.reports.empty()) << context.Message(0);
  EXPECT_TRUE(counter.reports.empty()) << counter.Message(0);
  EXPECT_EQ(Slot(context, "s")->GetInt(), 9900);
  EXPECT_EQ(Slot(context, "r")->GetLong(), 4950);
  EXPECT_EQ(Slot(counter, "total")->GetLong(), 4950);
  EXPECT_EQ(context.GetTemporaryDepth(), 0u);
  EXPECT_EQ(counter.GetTemporaryDepth(), 0u);
}

}  // namespace
