// Programs assembled into test KERNALs that use the VIC-II the way C64
// software does: raster bars from a raster interrupt, and a bad line's
// stolen cycles measured by a CIA timer.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/machines/c64/c64_test_machine.h"
#include "tests/machines/c64/c64_vic2_test.h"

namespace {

using c64test::Built;
using c64test::Palette;

TEST(C64VicPrograms, RasterInterruptsPaintBorderBars) {
  Built b("raster_bars");
  C64& m = b.m();
  const uint8_t* ram = m.GetRam().GetData();
  m.Draw();
  m.Draw();
  const uint8_t calls = ram[5];
  m.Draw();
  EXPECT_EQ(uint8_t(ram[5] - calls), 2) << "two raster interrupts a frame";
  const C64_VICPixelPipeline& pipeline = m.GetVic().GetPipeline();
  const MachineFrameBuffer& frame = pipeline.GetFinished();
  auto pixel = [&](uint32_t column, uint32_t line) { return frame.pixels[size_t(line - 17) * frame.stride + column]; };
  // The change lands inside lines 100 and 150; the lines after them are whole.
  for (uint32_t line = 17; line < 300; ++line) {
    if ((line >= 99 && line <= 101) || (line >= 149 && line <= 151)) continue;
    const uint32_t want = Palette(line > 100 && line < 150 ? 2 : 6);
    for (uint32_t column : {0u, 20u, 47u, 380u, 404u}) EXPECT_EQ(pixel(column, line), want) << column << "," << line;
  }
  // Inside the window the background stays.
  EXPECT_EQ(pixel(200, 120), Palette(6));
}

TEST(C64VicPrograms, ABadLineStealsFortyThreeCyclesFromTheCpu) {
  Built b("badline_timing");
  C64& m = b.m();
  const uint8_t* ram = m.GetRam().GetData();
  for (int frame = 0; frame < 5 && !ram[0x14]; ++frame) m.Draw();
  ASSERT_EQ(ram[0x14], 1) << "both measurements taken";
  const uint32_t blank = 0xFFFFu - (ram[0x10] | ram[0x11] << 8);
  const uint32_t shown = 0xFFFFu - (ram[0x12] | ram[0x13] << 8);
  // The loop itself: 40 passes of DEX/BNE, 199 cycles, plus the timer's start and stop.
  EXPECT_GE(blank, 199u);
  EXPECT_LE(blank, 210u);
  // RDY is low from cycle 12 to 54: the CPU, reading every cycle, waits 43.
  EXPECT_EQ(shown - blank, 43u);
}

}  // namespace
