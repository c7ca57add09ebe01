// The processor description read from the system's text.
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

TEST(CpuInfoText, KeysMatchWholeAndOnlyTheFirstProcessorCounts) {
  const std::string text =
      "processor\t: 0\n"
      "vendor_id\t: GenuineIntel\n"
      "cpu family\t: 6\n"
      "model\t\t: 158\n"
      "model name\t: Intel(R) Core(TM) i7\n"
      "stepping\t: 10\n"
      "cpu MHz\t\t: 3191.9996\n"
      "cpu MHz extra\t: 1\n"
      "\n"
      "processor\t: 1\n"
      "model\t\t: 1\n";
  const plat::CpuInfo info = plat::ParseCpuInfo(text);
  EXPECT_EQ(info.vendor, "GenuineIntel");
  EXPECT_EQ(info.family, 6);
  EXPECT_EQ(info.model, 158);  // not the "model name" line after it
  EXPECT_EQ(info.stepping, 10);
  EXPECT_EQ(info.mhz, 3192);

  const plat::CpuInfo empty = plat::ParseCpuInfo("");
  EXPECT_EQ(empty.mhz, -1);
  EXPECT_TRUE(empty.vendor.empty());
}

// Plausibility only: any processor this runs on counts between 50 MHz and
// 20 GHz; without a cycle counter the figure is 0.
TEST(CpuSpeed, MeasuredFigureIsPlausible) {
  const int mhz = plat::MeasureCpuMHz(0.01);
  if (plat::ReadCycleCounter() == 0) {
    EXPECT_EQ(mhz, 0);
    return;
  }
  EXPECT_GT(mhz, 50);
  EXPECT_LT(mhz, 20000);
}
