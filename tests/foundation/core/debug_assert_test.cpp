#include "foundation/core/debug_assert.h"

#include <gtest/gtest.h>

namespace {

bool Broken() { return false; }

}  // namespace

TEST(QEN_DebugAssertDeathTest, StopsWithTheConditionAndItsPlace) {
  if (!QEN_DEBUG_ASSERTS_ON) GTEST_SKIP() << "checks are compiled out of this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(QEN_DEBUG_ASSERT(Broken()), "QEN_DEBUG_ASSERT failed: Broken\\(\\) at .*debug_assert_test\\.cpp:[0-9]+");
}

// Active, the condition runs once like any expression; compiled out, it does not
// run at all, so a check can never change what a release build does.
TEST(QEN_DebugAssert, EvaluatesItsConditionOnceOrNotAtAll) {
  int runs = 0;
  QEN_DEBUG_ASSERT(++runs == 1);
  EXPECT_EQ(runs, QEN_DEBUG_ASSERTS_ON ? 1 : 0);
}
