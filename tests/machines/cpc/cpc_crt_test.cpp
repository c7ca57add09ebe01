// The 6845 CRTC: sync widths against the monitor line model, frame length,
// register masks and reads, and the last-raster flag on an R9 write.
#include "machines/cpc/cpc_crt.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Registers as the firmware leaves them, with the given R3.
void Program(CPC_CRT& crt, uint8_t r3) {
  const uint8_t values[16] = {63, 40, 46, r3, 38, 0, 25, 30, 0, 7, 0, 0, 0x30, 0, 0, 0};
  crt.Reset();
  for (uint32_t i = 0; i < 16; ++i) {
    crt.WriteIO(0xBC00, uint8_t(i));
    crt.WriteIO(0xBD00, values[i]);
  }
}

TEST(CpcCrt, SyncWidthsMonitorLinesAndPorts) {
  // One frame of the firmware's layout is 39 rows x 8 lines x 64 clocks.
  constexpr uint32_t kFrame = 312 * 64;
  const struct {
    const char* what;
    uint8_t r3;
    uint64_t hsync_ends, monitor_lines;
    int monitor_hcc;  // the HCC at which each monitor line starts; -1: not checked
    uint32_t vsync_clocks;
  } cases[] = {
      {"14-clock HSYNC, monitor 6 clocks into it", 0x8E, 312, 312, 46 + 6, 8 * 64},
      {"no HSYNC: the monitor free-runs, no HSYNC ends", 0x80, 0, 312, -1, 8 * 64},
      {"2-clock HSYNC: the monitor never locks", 0x82, 312, 0, -1, 8 * 64},
      {"VSYNC nibble 0 lasts 16 lines", 0x0E, 312, 312, 46 + 6, 16 * 64},
      // The vertical check runs at every line end: a VSYNC shorter than the R7
      // row starts again while VCC still equals R7, so 4 lines give the row's 8.
      {"3-clock HSYNC, monitor 3 clocks in; short VSYNC restarts", 0x43, 312, 312, 46 + 3, 8 * 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CPC_CRT crt(nullptr);
    Program(crt, c.r3);
    crt.Run(2 * kFrame);  // settle
    const uint64_t hsync = crt.GetHsyncEnds(), lines = crt.GetMonitorLinesStarted(), frames = crt.GetFrameStarts();
    std::set<int> starts;
    uint32_t vsync_clocks = 0;
    for (uint32_t i = 0; i < kFrame; ++i) {
      const uint64_t before = crt.GetMonitorLinesStarted();
      crt.Run(1);
      if (crt.GetMonitorLinesStarted() != before) starts.insert(crt.GetHcc());
      vsync_clocks += crt.GetVsyncOutput();
    }
    EXPECT_EQ(crt.GetHsyncEnds() - hsync, c.hsync_ends);
    EXPECT_EQ(crt.GetMonitorLinesStarted() - lines, c.monitor_lines);
    EXPECT_EQ(crt.GetFrameStarts() - frames, 1u);
    EXPECT_EQ(vsync_clocks, c.vsync_clocks);
    if (c.monitor_hcc >= 0) {
      EXPECT_EQ(starts, std::set<int>{c.monitor_hcc});
    }
    EXPECT_EQ(crt.GetStartAddress(), 0x3000);
  }

  // Reads: R12-R15 through BFxx, every other register 0, the status port 0xFF.
  CPC_CRT crt(nullptr);
  Program(crt, 0x8E);
  const struct {
    uint8_t reg, written, read;
  } reads[] = {{12, 0x3F, 0x3F}, {13, 0x5A, 0x5A}, {14, 0xFF, 0x3F}, {15, 0x81, 0x81},
               {0, 63, 0},       {4, 38, 0},       {9, 7, 0},        {31, 0xFF, 0}};
  for (const auto& r : reads) {
    crt.WriteIO(0xBC00, r.reg);
    crt.WriteIO(0xBD00, r.written);
    EXPECT_EQ(crt.ReadIO(0xBF00), r.read) << "R" << int(r.reg);
  }
  EXPECT_EQ(crt.ReadIO(0xBE00), 0xFF);
  EXPECT_EQ(crt.ReadIO(0xBA00), 0xFF);
}

TEST(CpcCrt, WriteMasksAndDerivedWidths) {
  const uint8_t masks[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F, 0x7F, 0x7F,
                             0xF3, 0x1F, 0x7F, 0x1F, 0x3F, 0xFF, 0x3F, 0xFF};
  CPC_CRT crt(nullptr);
  crt.Reset();
  EXPECT_EQ(crt.GetSelected(), 15) << "the reset writes leave R15 selected";
  for (uint32_t i = 0; i < 16; ++i) {
    crt.SetRegister(i, 0xFF);
    EXPECT_EQ(crt.GetRegister(i), masks[i]) << "R" << i;
  }
  crt.SetRegister(3, 0x05);
  EXPECT_EQ(crt.GetHsyncWidth(), 5);
  EXPECT_EQ(crt.GetMonitorHsyncWidth(), 5);
  EXPECT_EQ(crt.GetVsyncWidth(), 16);
  crt.SetRegister(3, 0x3F);
  EXPECT_EQ(crt.GetMonitorHsyncWidth(), 6);
  EXPECT_EQ(crt.GetVsyncWidth(), 3);
}

TEST(CpcCrt, R9WrittenAtTheCurrentRasterSetsLastRasterAtOnce) {
  CPC_CRT crt(nullptr);
  Program(crt, 0x8E);
  crt.Run(3 * 64 + 10);  // three lines into the frame, early in the fourth
  ASSERT_EQ(crt.GetRa(), 3);
  EXPECT_FALSE(crt.IsLastRaster());
  crt.SetRegister(9, 3);
  EXPECT_TRUE(crt.IsLastRaster());
  crt.SetRegister(9, 7);
  EXPECT_FALSE(crt.IsLastRaster());
  // Interlace mode 3 drops RA's bit 0.
  crt.SetRegister(8, 3);
  EXPECT_EQ(crt.GetInterlaceMode(), 3);
  EXPECT_EQ(crt.GetRa(), 2);
}

TEST(CpcCrt, VerticalAdjustLengthensTheFrame) {
  CPC_CRT crt(nullptr);
  Program(crt, 0x8E);
  crt.SetRegister(5, 4);  // four more lines after the last row
  crt.Run(64);
  const uint64_t frames = crt.GetFrameStarts();
  uint32_t clocks = 0;
  while (crt.GetFrameStarts() == frames) {
    crt.Run(1);
    ++clocks;
  }
  const uint64_t second = crt.GetFrameStarts();
  clocks = 0;
  while (crt.GetFrameStarts() == second) {
    crt.Run(1);
    ++clocks;
  }
  EXPECT_EQ(clocks, (312u + 4u) * 64u);
}

TEST(CpcCrt, LongRunsMatchClockByClockRuns) {
  // Runs of many clocks skip the quiet ones; they must end in the same state.
  for (uint8_t r3 : {0x8E, 0x80, 0x82, 0x05, 0x00}) {
    for (uint8_t r8 : {0, 3}) {
      CPC_CRT step(nullptr), bulk(nullptr);
      for (CPC_CRT* crt : {&step, &bulk}) {
        Program(*crt, r3);
        crt->SetRegister(8, r8);
      }
      for (uint32_t chunk : {1u, 7u, 63u, 64u, 200u, 1000u, 5000u, 19968u}) {
        for (uint32_t i = 0; i < chunk; ++i) step.Run(1);
        bulk.Run(chunk);
        SCOPED_TRACE(::testing::Message() << "R3 " << int(r3) << " R8 " << int(r8) << " chunk " << chunk);
        ASSERT_EQ(bulk.GetHcc(), step.GetHcc());
        ASSERT_EQ(bulk.GetRa(), step.GetRa());
        ASSERT_EQ(bulk.GetVcc(), step.GetVcc());
        ASSERT_EQ(bulk.GetMonitorLine(), step.GetMonitorLine());
        ASSERT_EQ(bulk.GetMonitorClock(), step.GetMonitorClock());
        ASSERT_EQ(bulk.GetVsyncOutput(), step.GetVsyncOutput());
        ASSERT_EQ(bulk.GetHsyncEnds(), step.GetHsyncEnds());
        ASSERT_EQ(bulk.GetMonitorLinesStarted(), step.GetMonitorLinesStarted());
        ASSERT_EQ(bulk.GetFrameStarts(), step.GetFrameStarts());
        ASSERT_EQ(bulk.GetField(), step.GetField());
      }
    }
  }
}

}  // namespace
