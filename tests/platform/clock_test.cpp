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
