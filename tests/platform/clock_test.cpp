#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sysinfo.h"

TEST(Clock, SleepWaitsAtLeastTheRequestedTime) {
  uint64_t before = plat::MonotonicNanos();
  plat::SleepMicros(3000);
  uint64_t elapsed = plat::MonotonicNanos() - before;
  EXPECT_GE(elapsed, 3000000u);
  EXPECT_LT(elapsed, 1000000000u);
}

TEST(SysInfo, SaturatesInsteadOfKeepingLowBits) {
  EXPECT_EQ(plat::Saturate32(0x1'0000'0005ull), 0xFFFFFFFFu);
  EXPECT_EQ(plat::Saturate32(12345u), 12345u);
  EXPECT_GT(plat::TotalPhysicalMemory(), 0u);
  EXPECT_LE(plat::AvailablePhysicalMemory(), plat::TotalPhysicalMemory());
}

// The test clock stands still until advanced, and the wall clock is the set
// date plus the advance; an unreadable setting leaves the real clock.
class TestClockTest : public testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  static void Use(const char* text) {
    setenv("KOLVEN_TEST_CLOCK", text, 1);
    plat::ReloadTestClock();
  }
};

TEST_F(TestClockTest, MovesOnlyWhenAdvanced) {
  Use("2024-05-17 12:30:00");
  ASSERT_TRUE(plat::TestClockActive());
  uint64_t before = plat::MonotonicNanos();
  plat::SleepMicros(2000);
  EXPECT_EQ(plat::MonotonicNanos(), before);
  EXPECT_EQ(plat::WallClockMillis(), 1715949000000);
  plat::AdvanceTestClock(1500000000ull);
  EXPECT_EQ(plat::MonotonicNanos() - before, 1500000000ull);
  EXPECT_EQ(plat::MonotonicMillis(), 1500u);
  EXPECT_EQ(plat::WallClockMillis(), 1715949001500);
}

TEST_F(TestClockTest, ReadsTheDateForms) {
  struct Case {
    const char* text;
    bool active;
    int64_t millis;
  };
  const Case cases[] = {
      {"2000-01-01", true, 946684800000},
      {"2000-01-01T00:00:01Z", true, 946684801000},
      {"1970-01-01 00:00:00", true, 0},
      {"yesterday", false, 0},
      {"2000-01-01 25:99", false, 0},
  };
  for (const Case& c : cases) {
    Use(c.text);
    EXPECT_EQ(plat::TestClockActive(), c.active) << c.text;
    if (c.active) {
      EXPECT_EQ(plat::WallClockMillis(), c.millis) << c.text;
    }
  }
}

TEST_F(TestClockTest, RealClockIgnoresAdvance) {
  unsetenv("KOLVEN_TEST_CLOCK");
  plat::ReloadTestClock();
  EXPECT_FALSE(plat::TestClockActive());
  int64_t wall = plat::WallClockMillis();
  EXPECT_GT(wall, 1600000000000);  // after 2020
  uint64_t before = plat::MonotonicNanos();
  plat::AdvanceTestClock(3600ull * 1000000000ull);
  EXPECT_LT(plat::MonotonicNanos() - before, 3600ull * 1000000000ull);
}
