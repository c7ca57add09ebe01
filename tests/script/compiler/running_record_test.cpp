// The running record: an object called from a running one takes it for the
// call and gives it back after, however the call ended, and the record a
// later call takes starts empty.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

class RunningRecordTest : public sc::ClassCompileTest {
 protected:
  static int64_t Int(QEN_ScriptContext& context, const char* name) {
    QEN_ScriptObjectProperty* slot = context.FindProperty(QEN_String(name));
    EXPECT_NE(slot, nullptr) << name;
    return slot ? slot->GetLong() : -1;
  }
};

// Locals, temporaries, recursion, a call back into the caller and an error
// that unwinds through two nested runs: each callee ends idle, with nothing
// held, and the values are what they were before the record moved out of
// the object.
TEST_F(RunningRecordTest, CalledObjectsEndIdleWhateverTheirCallsDid) {
  QEN_ScriptObject* callee_class = Compile(R"(class Callee {
  properties: seen : int = 0; q : pointer(Callee);
  function Text(n) { t = "ab" + n; k = [n, n + 1, n + 2]; return _sizeof(t) + k[2]; }
  function Fact(n) { if (n <= 1) { return 1; } return n * Fact(n - 1); }
  function Back(p, n) { x = n * 2; y = p.Twice(x); return x + y; }
  function Deeper(n) { return Broken(n) + 1; }
  function Broken(n) { return n + q.Fact(n); }
}
)",
                                           "Callee.pi");
  ASSERT_NE(callee_class, nullptr) << Error();
  QEN_ScriptObject* c = Compile(R"(class Caller {
  properties: a = 0; b = 0; d = 0; e = 0; f = 0; o : pointer(Callee);
  function Twice(n) { m = n + n; return m; }
  state "Run" {
    a = o.Text(7);
    b = o.Fact(6);
    for (i = 0; i < 3; i++) { d = d + o.Fact(i + 2); }
    e = o.Back(this, 5);
    f = 1;
  }
  state "Fail" {
    a = o.Deeper(2);
    f = 2;
  }
}
)",
                                "Caller.pi");
  ASSERT_NE(c, nullptr) << Error();
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact form" : "tree walker");
    st::RecordingContext callee;
    callee.SetCompactForm(compact);
    st::RecordingContext caller;
    caller.SetCompactForm(compact);
    ASSERT_TRUE(StartWithCallee(caller, c, "Run", callee, callee_class));
    caller.Run();
    EXPECT_TRUE(caller.reports.empty()) << caller.Message(0);
    EXPECT_EQ(Int(caller, "a"), 3 + 9);
    EXPECT_EQ(Int(caller, "b"), 720);
    EXPECT_EQ(Int(caller, "d"), 2 + 6 + 24);
    EXPECT_EQ(Int(caller, "e"), 10 + 20);
    EXPECT_EQ(Int(caller, "f"), 1);
    EXPECT_FALSE(callee.HasRunning());
    EXPECT_EQ(callee.GetRunDepth(), 0);
    EXPECT_EQ(callee.GetTemporaryDepth(), 0u);
    EXPECT_EQ(caller.GetRunDepth(), 0);
    EXPECT_EQ(caller.GetTemporaryDepth(), 0u);

    // The error two calls down ends the callee's call, is reported once and
    // leaves the callee idle; the caller goes on, and runs again next time.
    ASSERT_TRUE(caller.SetState(caller.GetFrames(), c->GetStateByName(QEN_String("Fail"))));
    caller.Run();
    // Reported by the object whose code failed.
    st::RecordingContext& reporter = callee.reports.empty() ? caller : callee;
    ASSERT_EQ(reporter.reports.size(), 1u) << reporter.Message(1);
    EXPECT_TRUE(reporter.reports[0].error);
    EXPECT_EQ(Int(caller, "f"), 2);
    EXPECT_FALSE(callee.HasRunning());
    EXPECT_EQ(callee.GetRunDepth(), 0);
    EXPECT_EQ(callee.GetTemporaryDepth(), 0u);
    EXPECT_FALSE(callee.IsUnwindingError());
    EXPECT_FALSE(caller.IsUnwindingError());
    EXPECT_EQ(caller.GetRunDepth(), 0);

    caller.reports.clear();
    callee.reports.clear();
    ASSERT_TRUE(caller.SetState(caller.GetFrames(), c->GetStateByName(QEN_String("Run"))));
    caller.Run();
    EXPECT_TRUE(caller.reports.empty()) << caller.Message(0);
    EXPECT_TRUE(callee.reports.empty()) << callee.Message(0);
    EXPECT_EQ(Int(caller, "b"), 720);
    EXPECT_EQ(Int(caller, "f"), 1);
    EXPECT_FALSE(callee.HasRunning());
  }
}

}  // namespace
