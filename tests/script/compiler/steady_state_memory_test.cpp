// Loops over numbers and script calls in a steady state take nothing from the
// heap: running the same program with a larger count must not allocate more.
// Counted with the foundation's allocation counters, not timed.
#include <gtest/gtest.h>

#include <string>

#include "foundation/core/memory.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

const char* kProgram = R"(class Steady {
  properties:
    n : int = 0;
    r : double = 0;
    wide : long = 0;
  function Fib(k : int) : int {
    if (k < 2) { return k; }
    return Fib(k - 1) + Fib(k - 2);
  }
  function Twice(x : int) : int { return x + x; }
  state "Count" {
    s = 0;
    for (i = 0; i < n; i++) { s += i; }
    r = s;
  }
  state "CountLong" {
    s = wide;
    i = 0;
    while (i < n) { s += i * 2; i++; }
    r = s;
  }
  state "Float" {
    x = 0.5;
    for (i = 0; i < n; i++) { x = x * 1.0001 + 0.25; }
    r = x;
  }
  state "Calls" {
    t = 0;
    for (i = 0; i < n; i++) { t += Twice(i); }
    r = t;
  }
  state "Recursion" { r = Fib(n); }
}
)";

class SteadyStateMemoryTest : public sc::ClassCompileTest {
 protected:
  // Heap allocations of one run of the state with count n, and its result.
  int32_t AllocationsOf(QEN_ScriptObject* c, const char* state, int n, double* result) {
    st::RecordingContext context;
    EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String(state)), nullptr)) << state;
    context.FindProperty(QEN_String("n"))->SetInt(n);
    // A first run warms what is reused (step arrays, the value cache).
    context.Run();
    context.SetState(context.GetFrames(), c->GetStateByName(QEN_String(state)));
    int32_t before = MemGetMallocCount();
    context.Run();
    int32_t allocations = MemGetMallocCount() - before;
    *result = context.FindProperty(QEN_String("r"))->GetDouble();
    EXPECT_TRUE(context.reports.empty()) << state << ": " << context.Message(0);
    return allocations;
  }
};

TEST_F(SteadyStateMemoryTest, LoopsAndCallsAllocateNothingPerStep) {
  QEN_ScriptObject* c = Compile(kProgram, "Steady.pi");
  ASSERT_NE(c, nullptr) << Error();
  struct Case {
    const char* state;
    int small, large;
    double small_result, large_result;
  };
  const Case cases[] = {
      {"Count", 10, 1000, 45, 499500},
      {"CountLong", 10, 1000, 90, 999000},
      {"Calls", 10, 1000, 90, 999000},
      {"Recursion", 5, 15, 5, 610},
  };
  for (const Case& row : cases) {
    double small_result = 0, large_result = 0;
    int32_t small = AllocationsOf(c, row.state, row.small, &small_result);
    int32_t large = AllocationsOf(c, row.state, row.large, &large_result);
    EXPECT_EQ(small_result, row.small_result) << row.state;
    EXPECT_EQ(large_result, row.large_result) << row.state;
    EXPECT_EQ(large, small) << row.state << ": allocations grow with the count";
  }
  double x_small = 0, x_large = 0;
  EXPECT_EQ(AllocationsOf(c, "Float", 1000, &x_large), AllocationsOf(c, "Float", 10, &x_small));
  EXPECT_GT(x_large, x_small);
}

// A numeric loop in its translated form takes nothing from the heap once
// translated: the whole state runs without an allocation.
TEST_F(SteadyStateMemoryTest, TranslatedLoopsAllocateNothing) {
  QEN_ScriptObject* c = Compile(kProgram, "Steady.pi");
  ASSERT_NE(c, nullptr) << Error();
  for (const char* state : {"Count", "CountLong", "Float"}) {
    double result = 0;
    EXPECT_EQ(AllocationsOf(c, state, 1000, &result), 0) << state;
    EXPECT_GT(result, 0) << state;
  }
}

// Calls of functions whose bodies run translated: a recursion and a method
// of another object in a loop, the whole state without an allocation.
TEST_F(SteadyStateMemoryTest, TranslatedCallsAllocateNothing) {
  QEN_ScriptObject* c = Compile(kProgram, "Steady.pi");
  ASSERT_NE(c, nullptr) << Error();
  double result = 0;
  EXPECT_EQ(AllocationsOf(c, "Recursion", 18, &result), 0);
  EXPECT_EQ(result, 2584);
  EXPECT_EQ(AllocationsOf(c, "Calls", 1000, &result), 0);
  EXPECT_EQ(result, 999000);
  QEN_ScriptObject* tally = Compile(R"(class Tally {
  properties: total : long = 0;
  function Add(x : int) : int { total += x; return x; }
}
)",
                                    "Tally.pi");
  ASSERT_NE(tally, nullptr) << Error();
  QEN_ScriptObject* user = Compile(R"(class User {
  properties: n : int = 0; r : double = 0; o : pointer(Tally);
  state "Bare" { for (i = 0; i < n; i++) { o.Add(i); } r = o.total; }
}
)",
                                   "User.pi");
  ASSERT_NE(user, nullptr) << Error();
  st::RecordingContext tally_context;
  st::RecordingContext context;
  ASSERT_TRUE(StartWithCallee(context, user, "Bare", tally_context, tally));
  context.FindProperty(QEN_String("n"))->SetInt(1000);
  context.Run();
  context.SetState(context.GetFrames(), user->GetStateByName(QEN_String("Bare")));
  int32_t before = MemGetMallocCount();
  context.Run();
  EXPECT_EQ(MemGetMallocCount() - before, 0);
  // The total holds both runs' sums.
  EXPECT_EQ(context.FindProperty(QEN_String("r"))->GetDouble(), 999000);
  EXPECT_TRUE(context.reports.empty()) << context.Message(0);
}

// Calls of another object's functions: their results are freed with the
// calling sentence, so the release list does not grow with the call count,
// and each result is still whole when the caller reads it.
TEST_F(SteadyStateMemoryTest, CallsOnAnotherObjectLeaveNothingQueued) {
  QEN_ScriptObject* tally = Compile(R"(class Tally {
  properties:
    total : long = 0;
  function Add(x : int) : int { total += x; return x; }
  function Label(x : int) : string { return "n" + x; }
}
)",
                                    "Tally.pi");
  ASSERT_NE(tally, nullptr) << Error();
  QEN_ScriptObject* c = Compile(R"(class User {
  properties:
    n : int = 0;
    r : double = 0;
    text : string = "";
    o : pointer(Tally);
  state "Bare" {
    for (i = 0; i < n; i++) { o.Add(i); }
    r = o.total;
  }
  state "Read" {
    t = 0;
    for (i = 0; i < n; i++) { t += o.Add(i) + o.Add(1); }
    r = t;
  }
  state "Texts" {
    for (i = 0; i < n; i++) { text = o.Label(i) + o.Label(i + 1); }
    r = _sizeof(text);
  }
}
)",
                                "User.pi");
  ASSERT_NE(c, nullptr) << Error();
  struct Case {
    const char* state;
    int n;
    double result;
    const char* text;
  };
  const Case cases[] = {
      {"Bare", 10, 45, ""},       {"Bare", 1000, 499500, ""}, {"Read", 10, 55, ""},
      {"Read", 1000, 500500, ""}, {"Texts", 10, 5, "n9n10"},  {"Texts", 1000, 9, "n999n1000"},
  };
  for (const Case& row : cases) {
    st::RecordingContext tally_context;
    st::RecordingContext context;
    ASSERT_TRUE(StartWithCallee(context, c, row.state, tally_context, tally));
    context.FindProperty(QEN_String("n"))->SetInt(row.n);
    script_.FlushGarbage();
    int32_t queued = script_.GetGarbageCount();
    context.Run();
    EXPECT_EQ(context.FindProperty(QEN_String("r"))->GetDouble(), row.result) << row.state << " " << row.n;
    QEN_String text;
    context.FindProperty(QEN_String("text"))->GetString(text);
    EXPECT_STREQ(text.CStr(), row.text) << row.state << " " << row.n;
    EXPECT_LT(script_.GetGarbageCount() - queued, 10) << row.state << " " << row.n;
    EXPECT_TRUE(context.reports.empty()) << row.state << ": " << context.Message(0);
    EXPECT_TRUE(tally_context.reports.empty()) << row.state << ": " << tally_context.Message(0);
  }
}

}  // namespace
