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

}  // namespace
