// The chip's raster: display modes and their sizes, display position, the
// frame's length and vertical blank, the status bits, the line interrupt
// and the interrupt line's rules, the frame rate and the resolution event.
#include <gtest/gtest.h>

#include "machines/framework/machine_host.h"
#include "tests/machines/chips/v9990/v9990_test_rig.h"

namespace {

using v9990test::kLine;
using v9990test::Rig;

TEST(V9990Timing, DisplayModeFollowsR6AndTheClockSelect) {
  struct Case {
    uint8_t r6;
    bool clock;
    int32_t mode;
    uint32_t width, height;
  };
  const Case cases[] = {
      {0x00, false, 0, 256, 212}, {0x40, true, 1, 512, 212},  {0x80, true, 2, 192, 240}, {0x80, false, 3, 256, 212},
      {0x90, true, 4, 384, 240},  {0x90, false, 5, 512, 212}, {0xA0, true, 6, 768, 240}, {0xA0, false, 9, 1024, 212},
      {0xB0, false, 0, 256, 212}, {0xC0, true, 0, 256, 212},
  };
  Rig r;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.r6));
    r.Mode(c.r6, 0, c.clock);
    EXPECT_EQ(r.chip->GetDisplayMode(), c.mode);
    EXPECT_EQ(r.chip->GetWidth(), c.width);
    EXPECT_EQ(r.chip->GetHeight(), c.height);
  }
  // Interlace doubles the height from the next frame on.
  r.Mode(0x80, 0x02);
  r.NextFrame();
  EXPECT_EQ(r.chip->GetHeight(), 424u);
}

TEST(V9990Timing, ModeChangesWaitForTheNextLine) {
  Rig r;
  r.NextFrame();
  r.RunFor(10 * kLine + 100);
  r.Reg(6, 0x81);
  EXPECT_EQ(r.chip->GetDisplayMode(), 0);
  r.RunTo(r.chip->GetFrameStart() + 11 * kLine - 1);
  EXPECT_EQ(r.chip->GetDisplayMode(), 0);
  r.RunFor(1);
  EXPECT_EQ(r.chip->GetDisplayMode(), 3);
}

TEST(V9990Timing, ColourModeAndImageWidthComeFromR6AndR13) {
  struct Case {
    uint8_t r6, r13;
    int32_t colour_mode;
    uint32_t image_width;
  };
  const Case cases[] = {
      {0x00, 0x00, 8, 256}, {0x40, 0x00, 8, 512},  {0x80, 0x00, 9, 256},  {0x85, 0x00, 8, 512},
      {0x8B, 0x00, 5, 1024}, {0x8E, 0x00, 7, 2048}, {0x82, 0x40, 6, 256},  {0x82, 0x80, 3, 256},
      {0x82, 0xC0, 1, 256},
  };
  Rig r;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.r6));
    r.Reg(6, c.r6);
    r.Reg(13, c.r13);
    EXPECT_EQ(r.chip->GetColourMode(), c.colour_mode);
    EXPECT_EQ(r.chip->GetImageWidth(), c.image_width);
  }
}

TEST(V9990Timing, DisplayPositionFollowsR16AndTheHorizontalTable) {
  struct Case {
    uint8_t r6;
    bool clock;
    uint8_t r16;
    int32_t horizontal, vertical;
  };
  const Case cases[] = {
      {0x81, false, 0x00, 364, 28},  // table B, NTSC
      {0x81, false, 0x07, 308, 28},  {0x81, false, 0x0F, 372, 28}, {0x81, false, 0x80, 364, 36},
      {0x81, false, 0x70, 364, 21},  {0x91, true, 0x00, 504, 28},  // table A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.r16));
    Rig r;
    r.Mode(c.r6, 0, c.clock);
    r.Reg(16, c.r16);
    EXPECT_EQ(r.chip->GetHorizontalDisplayStart(), c.horizontal);
    EXPECT_EQ(r.chip->GetVerticalDisplayStart(), c.vertical);
  }
}

TEST(V9990Timing, NtscFrameHasItsVerticalBlankAfter240Lines) {
  Rig r;
  r.Mode(0x81);
  r.NextFrame();
  r.Out(6, 0x07);
  const uint32_t start = r.chip->GetFrameStart();
  r.RunTo(start + 328320 - 1);
  EXPECT_EQ(r.chip->GetInterruptFlags() & 1, 0);
  r.RunTo(start + 328320);
  EXPECT_EQ(r.chip->GetInterruptFlags() & 1, 1);
  EXPECT_FALSE(r.IrqRaised());  // not enabled
  r.RunTo(start + 358416 - 1);
  EXPECT_EQ(r.chip->GetFrameStart(), start);
  r.RunTo(start + 358416);
  EXPECT_EQ(r.chip->GetFrameStart(), start + 358416);
}

TEST(V9990Timing, PalBitSetsFrameLengthHzAndTheEngineFrameRate) {
  struct Case {
    uint8_t r7;
    int32_t hz;
    uint32_t lines;
    int32_t vertical_start;
  };
  const Case cases[] = {{0x08, 50, 313, 55}, {0x00, 60, 262, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    Rig r;
    GetMachineHost().SetFrameRate(1);
    GetMachineHost().SetFramePeriod(1.0);
    r.Reg(7, c.r7);
    r.NextFrame();
    const uint32_t start = r.chip->GetFrameStart();
    EXPECT_EQ(r.chip->hz_, c.hz);
    EXPECT_EQ(GetMachineHost().GetFrameRate(), c.hz);
    EXPECT_DOUBLE_EQ(GetMachineHost().GetFramePeriod(), 1.0 / c.hz);
    EXPECT_EQ(r.chip->GetVerticalDisplayStart(), c.vertical_start);
    r.NextFrame();
    EXPECT_EQ(r.chip->GetFrameStart() - start, c.lines * kLine);
  }
}

TEST(V9990Timing, StatusShowsBlankingAndTheEvenOddFlip) {
  Rig r;
  r.Mode(0x81);
  r.NextFrame();
  const uint32_t start = r.chip->GetFrameStart();
  const uint8_t eo = r.In(5) & 0x02;
  struct Case {
    uint32_t at;  // master ticks into the frame
    uint8_t bits;
  };
  // Display lines 28-239, display half ticks 364-2667 of each line.
  // In time order.
  const Case cases[] = {
      {0, 0x60}, {27 * kLine + 200, 0x40}, {30 * kLine + 181, 0x20}, {30 * kLine + 182, 0x00},
      {30 * kLine + 1333, 0x00}, {30 * kLine + 1334, 0x20}, {240 * kLine + 200, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    r.RunTo(start + c.at);
    EXPECT_EQ(r.In(5) & 0x60, c.bits);
  }
  r.NextFrame();
  EXPECT_NE(r.In(5) & 0x02, eo);
}

TEST(V9990Interrupts, LineInterruptAtTheLineOfR10AndR11) {
  Rig r;
  r.NextFrame();
  const uint32_t start = r.chip->GetFrameStart();
  // The reset's schedule has fired in the first frame and waits for its
  // acknowledgement; nothing is queued meanwhile.
  EXPECT_EQ(r.In(6) & 2, 2);
  r.Reg(10, 5);
  EXPECT_EQ(r.chip->GetLineInterruptTime(), 0u);
  r.Reg(9, 0x02);
  EXPECT_TRUE(r.IrqRaised());
  r.Out(6, 0x02);
  EXPECT_FALSE(r.IrqRaised());
  // Line 5 of the display, 28 + 5 lines into the frame.
  EXPECT_EQ(r.chip->GetLineInterruptTime(), start + 33 * kLine);
  r.RunTo(start + 33 * kLine - 1);
  EXPECT_FALSE(r.IrqRaised());
  r.RunTo(start + 33 * kLine);
  EXPECT_TRUE(r.IrqRaised());
  EXPECT_EQ(r.In(6) & 2, 2);
  // Nothing more until it is acknowledged; then again one frame on.
  EXPECT_EQ(r.chip->GetLineInterruptTime(), 0u);
  r.Out(6, 0x02);
  EXPECT_FALSE(r.IrqRaised());
  EXPECT_EQ(r.chip->GetLineInterruptTime(), start + (262 + 33) * kLine);
}

TEST(V9990Interrupts, CurrentLineSelectGivesThisLineOrOneFrameLater) {
  struct Case {
    uint8_t r12;
    uint32_t into_line;    // master ticks into line 40
    uint32_t expected_at;  // master ticks after line 40's start
  };
  const Case cases[] = {
      {0, 0, 262 * kLine},
      {0, 300, 262 * kLine},
      {15, 900, 960},  // 15 x 64 x 2 half ticks: not passed yet
      {15, 960, 262 * kLine + 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.into_line);
    Rig r;
    r.NextFrame();
    const uint32_t line40 = r.chip->GetFrameStart() + 40 * kLine;
    r.RunTo(line40 + c.into_line);
    r.Out(6, 0x02);
    r.Reg(12, c.r12);
    r.Reg(11, 0x80);
    EXPECT_EQ(r.chip->GetLineInterruptTime(), line40 + c.expected_at);
  }
}

TEST(V9990Interrupts, FlagsRaiseWhenEnabledAndFallOnlyThroughP6) {
  Rig r;
  r.NextFrame();
  r.Out(6, 0x07);
  r.RunTo(r.chip->GetFrameStart() + 241 * kLine);
  EXPECT_EQ(r.In(6) & 1, 1);
  EXPECT_FALSE(r.IrqRaised());
  r.Reg(9, 0x01);  // enabling a pending flag raises at once
  EXPECT_TRUE(r.IrqRaised());
  r.Reg(9, 0x00);  // disabling keeps the line
  EXPECT_TRUE(r.IrqRaised());
  r.Reg(9, 0x01);
  r.Out(6, 0x02);  // another flag: the vertical one stays
  EXPECT_TRUE(r.IrqRaised());
  r.Out(6, 0x01);
  EXPECT_FALSE(r.IrqRaised());
  EXPECT_EQ(r.In(6) & 1, 0);
  // A command end raises through its own enable bit.
  r.Reg(9, 0x04);
  r.Start({}, 0x00);
  EXPECT_TRUE(r.IrqRaised());
  EXPECT_EQ(r.In(6) & 4, 4);
}

TEST(V9990Events, ResolutionEventFiresWithTheNewSize) {
  Rig r;
  fwtest::EventRecorder resolution;
  r.machine.AddEvent(ZK_EVENT_VDP_CHANGE_RESOLUTION, &fwtest::EventRecorder::Callback, &resolution);
  r.Mode(0x81);
  ASSERT_EQ(resolution.calls.size(), 1u);
  EXPECT_EQ(resolution.calls[0], (std::vector<int32_t>{256, 212}));
  r.Mode(0x91);  // mode 5
  ASSERT_EQ(resolution.calls.size(), 2u);
  EXPECT_EQ(resolution.calls[1], (std::vector<int32_t>{512, 212}));
  // Same size in another mode: nothing.
  r.Mode(0x41, 0, true);  // P2, 512 x 212
  EXPECT_EQ(resolution.calls.size(), 2u);
}

}  // namespace
