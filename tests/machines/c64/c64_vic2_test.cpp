// The VIC-II on a built C64: line and frame timing of both standards, the
// RASTER counter, register read values and masks, the raster interrupt, BA
// and RDY for bad lines and sprite DMA, and the c-accesses while BA is fresh.
#include "tests/machines/c64/c64_vic2_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "machines/chips/mos6510_core.h"

namespace {

using c64test::VicMachine;

TEST(C64Vic, FramesOfBothStandardsEndTheRunAndWrapTheLines) {
  struct Case {
    uint32_t standard, cycles, lines;
  } cases[] = {{1, 63, 312}, {0, 65, 263}};
  for (const Case& c : cases) {
    VicMachine b;
    C64& m = b.m();
    b.vic().SetStandard(c.standard);
    m.Draw();  // the first frame of the chosen standard
    const uint32_t before = m.GetCPU()->GetTime();
    m.Draw();
    EXPECT_EQ(m.GetCPU()->GetTime() - before, c.cycles * c.lines) << c.standard;
    EXPECT_EQ(b.vic().GetLine(), 0u);
    EXPECT_EQ(b.vic().GetCycle(), 1u);
    EXPECT_EQ(b.vic().GetFrameCounter(), 2u);
    b.RunTo(c.lines - 1, c.cycles);
    EXPECT_EQ(b.vic().GetLine(), c.lines - 1) << "the last line is counted";
  }
}

TEST(C64Vic, RasterCountsLinesAndNtscRunsTwentyFiveAhead) {
  struct Case {
    uint32_t standard, line, cycle, raster;
  } cases[] = {
      {1, 0, 2, 311},  // PAL line 0 keeps the old value in cycle 1
      {1, 0, 3, 0},   {1, 1, 2, 1},     {1, 255, 40, 255}, {1, 256, 40, 256}, {1, 311, 63, 311},
      {0, 0, 10, 25}, {0, 237, 2, 262}, {0, 238, 2, 262},  {0, 238, 3, 0},    {0, 238, 60, 0},
      {0, 239, 2, 1}, {0, 262, 2, 24},
  };
  // One machine per standard, walked forward through its cases.
  std::unique_ptr<VicMachine> b;
  uint32_t standard = 99;
  for (const Case& c : cases) {
    if (c.standard != standard) {
      standard = c.standard;
      b = std::make_unique<VicMachine>();
      b->vic().SetStandard(c.standard);
      b->Frames(1);
    }
    b->RunTo(c.line, c.cycle);
    EXPECT_EQ(b->vic().GetRaster(), c.raster) << c.standard << " line " << c.line << " cycle " << c.cycle;
    EXPECT_EQ(b->Read(18), c.raster & 0xFF);
    EXPECT_EQ(b->Read(17) & 0x80, c.raster >= 256 ? 0x80 : 0x00);
  }
}

TEST(C64Vic, RegistersReadBackWithTheirMasks) {
  VicMachine b;
  struct Case {
    uint32_t reg;
    uint8_t write, read;
  } cases[] = {
      {0, 0x5A, 0x5A},  {1, 0x33, 0x33},  {16, 0x81, 0x81}, {19, 0x12, 0x12}, {20, 0x34, 0x34}, {21, 0xA5, 0xA5},
      {22, 0x17, 0xD7}, {23, 0x0F, 0x0F}, {24, 0x18, 0x19}, {26, 0x00, 0xF0}, {27, 0x3C, 0x3C}, {28, 0xC3, 0xC3},
      {29, 0x96, 0x96}, {32, 0x35, 0xF5}, {33, 0x27, 0xF7}, {36, 0x1B, 0xFB}, {37, 0x4E, 0xFE}, {38, 0x01, 0xF1},
      {39, 0x2A, 0xFA}, {46, 0xFF, 0xFF}, {47, 0x00, 0xFF}, {50, 0x12, 0xFF}, {63, 0x00, 0xFF},
  };
  for (const Case& c : cases) {
    b.Write(c.reg, c.write);
    EXPECT_EQ(b.Read(c.reg), c.read) << "register " << c.reg;
    // The registers repeat through D000-D3FF.
    EXPECT_EQ(b.m().GetMemoryMap().Read(uint16_t(0xD000 + 0x40 * 5 + c.reg)), c.read) << "mirror of " << c.reg;
  }
  // Control 1 keeps its written bits 0-6; bit 7 is RASTER's bit 8 (312 after reset).
  b.Write(17, 0x7F);
  EXPECT_EQ(b.Read(17), 0xFF);
  // The border colour reaches the machine's box around the picture.
  b.Write(32, 0x02);
  EXPECT_EQ(b.vic().border_color_, c64test::Palette(2));
}

TEST(C64Vic, WithoutARendererTheTextureIsMissingAndTheChipRuns) {
  kt::LogCapture log;
  VicMachine b;
  EXPECT_TRUE(log.Contains("C64-VICII :: BG_TEX creation error!"));
  EXPECT_EQ(b.vic().GetBgTexture(), nullptr);
  b.vic().DrawFrame();  // nothing to upload into
  b.m().Draw();
  EXPECT_EQ(b.vic().GetFrameCounter(), 1u);
}

TEST(C64Vic, ResetValues) {
  VicMachine b;
  EXPECT_EQ(b.Read(32), 0xFE);
  EXPECT_EQ(b.Read(33), 0xF6);
  EXPECT_EQ(b.Read(24), 0x11);
  EXPECT_EQ(b.Read(17) & 0x7F, 0x10);
  EXPECT_EQ(b.Read(25), 0x70);
  EXPECT_EQ(b.vic().border_color_, c64test::Palette(14));
  EXPECT_EQ(b.vic().GetRaster(), 312u);
  EXPECT_EQ(b.vic().GetBankBase(), 0u);
}

TEST(C64Vic, RasterInterruptAtLineZeroFiresOncePerFrame) {
  VicMachine b;
  b.Write(17, 0x1B);
  b.Write(18, 0x00);
  b.Write(26, 0x01);
  b.Frames(1);
  b.Write(25, 0x0F);
  ASSERT_EQ(b.Read(25) & 0x01, 0);
  // Nothing in cycle 1 of line 0; then cycle 2 makes RASTER 0 and fires.
  b.m().CycleStep();
  EXPECT_EQ(b.Read(25) & 0x01, 0);
  b.m().CycleStep();
  EXPECT_EQ(b.Read(25), 0x70 | 0x81);
  EXPECT_TRUE(b.m().GetCPU()->TestIRQ(b.vic().GetIrqBit()));
  // Acknowledged, it stays quiet for the rest of the frame.
  b.Write(25, 0x01);
  EXPECT_EQ(b.Read(25), 0x70);
  EXPECT_FALSE(b.m().GetCPU()->TestIRQ(b.vic().GetIrqBit()));
  b.RunTo(311, 63);
  EXPECT_EQ(b.Read(25) & 0x01, 0);
  b.RunTo(0, 3);
  EXPECT_EQ(b.Read(25) & 0x01, 1) << "again in the next frame";
}

TEST(C64Vic, RasterInterruptFiresInCycleOneOfItsLine) {
  VicMachine b;
  b.Write(18, 100);
  b.Write(26, 0x00);  // the flag rises without the IRQ line
  b.RunTo(100, 1);
  b.Write(25, 0x0F);
  EXPECT_EQ(b.Read(25) & 0x01, 0);
  b.m().CycleStep();
  EXPECT_EQ(b.Read(25), 0x71);
  EXPECT_FALSE(b.m().GetCPU()->TestIRQ(b.vic().GetIrqBit()));
  // Enabling a pending source raises the line at once.
  b.Write(26, 0x01);
  EXPECT_EQ(b.Read(25), 0xF1);
  EXPECT_TRUE(b.m().GetCPU()->TestIRQ(b.vic().GetIrqBit()));
  b.Write(26, 0x00);
  EXPECT_EQ(b.Read(25), 0x71);
  EXPECT_FALSE(b.m().GetCPU()->TestIRQ(b.vic().GetIrqBit()));
}

TEST(C64Vic, WritingTheCurrentLineFiresAtOnceButNotTwice) {
  VicMachine b;
  b.Write(26, 0x01);
  b.RunTo(200, 30);
  b.Write(25, 0x0F);
  b.Write(18, 200);
  EXPECT_EQ(b.Read(25), 0xF1);
  b.Write(25, 0x01);
  b.Write(18, 200);  // unchanged: no new interrupt
  EXPECT_EQ(b.Read(25), 0x70);
  // Bit 8 of the compare value through register 17.
  b.RunTo(300, 30);
  b.Write(18, 300 & 0xFF);
  b.Write(25, 0x0F);
  b.Write(17, 0x9B);
  EXPECT_EQ(b.Read(25), 0xF1);
  b.Write(25, 0x01);
  b.Write(17, 0x9B);  // bit 7 did not change
  EXPECT_EQ(b.Read(25), 0x70);
}

// RDY per cycle of one line.
std::vector<uint8_t> RdyOfLine(VicMachine& b, uint32_t line) {
  b.RunTo(line, 1);
  std::vector<uint8_t> rdy(64, 1);
  for (uint32_t cycle = 1; cycle <= 63; ++cycle) {
    b.m().CycleStep();
    rdy[cycle] = b.m().GetC64CPU().GetCore().RDY;
  }
  return rdy;
}

TEST(C64Vic, BadLinesHoldRdyFromCycleTwelveToFiftyFour) {
  VicMachine b;
  b.Write(17, 0x1B);
  b.Frames(1);
  for (uint32_t line : {51u, 59u, 243u}) {
    const std::vector<uint8_t> rdy = RdyOfLine(b, line);
    for (uint32_t cycle = 1; cycle <= 63; ++cycle)
      EXPECT_EQ(rdy[cycle], cycle >= 12 && cycle <= 54 ? 0 : 1) << "line " << line << " cycle " << cycle;
  }
  for (uint32_t line : {50u, 52u, 251u}) {
    const std::vector<uint8_t> rdy = RdyOfLine(b, line);
    for (uint32_t cycle = 1; cycle <= 63; ++cycle) EXPECT_EQ(rdy[cycle], 1) << "line " << line << " cycle " << cycle;
  }
  // 25 bad lines of 43 cycles each: the frame's trace skips exactly those.
  uint32_t low = 0;
  b.RunTo(0, 1);
  for (uint32_t i = 0; i < 63 * 312; ++i) {
    b.m().CycleStep();
    low += b.m().GetC64CPU().GetCore().RDY ? 0 : 1;
  }
  EXPECT_EQ(low, 25u * 43u);
}

TEST(C64Vic, SpriteDmaPullsBaLowInItsTableCycles) {
  struct Case {
    uint8_t enable;
    uint32_t first, last;  // RDY low, cycles of the line (wrapping past 63)
  } cases[] = {
      {0x01, 55, 59},  // sprite 0: {0} from 55, {0,1,2} up to 59
      {0x02, 57, 61},  // sprite 1
      {0x08, 61, 63 + 2},  // sprite 3 reaches into the next line
  };
  for (const Case& c : cases) {
    VicMachine b;
    b.Write(17, 0x0B);  // blank: no bad lines
    b.Write(21, c.enable);
    for (uint32_t n = 0; n < 8; ++n) b.Write(1 + 2 * n, 100);
    b.RunTo(101, 1);
    std::vector<uint8_t> rdy(70, 1);
    for (uint32_t cycle = 1; cycle <= 63 + 5; ++cycle) {
      b.m().CycleStep();
      rdy[cycle] = b.m().GetC64CPU().GetCore().RDY;
    }
    for (uint32_t cycle = 12; cycle <= 63 + 5; ++cycle)
      EXPECT_EQ(rdy[cycle], cycle >= c.first && cycle <= c.last ? 0 : 1)
          << "sprites " << int(c.enable) << " cycle " << cycle;
  }
}

TEST(C64Vic, CAccessesInTheFirstThreeBaCyclesSeeTheCpusBus) {
  VicMachine b;
  C64& m = b.m();
  // The KERNAL's loop runs from ROM; the RAM below it gives the colour nibble.
  for (uint32_t a = 0xE000; a <= 0xFFFF; ++a) b.ram()[a] = 0x5B;
  for (uint32_t i = 0; i < 40; ++i) {
    b.ram()[c64test::kScreen + i] = uint8_t(0x40 + i);
    b.ram()[c64test::kColourRam + i] = uint8_t(i & 0x0F);
  }
  b.Write(17, 0x1B);
  b.Frames(1);
  // Line 50 is no bad line with YSCROLL 3; YSCROLL 2 makes it one in cycle 20.
  b.RunTo(50, 20);
  EXPECT_FALSE(b.vic().IsBadLine());
  b.Write(17, 0x1A);
  EXPECT_TRUE(b.vic().IsBadLine());
  m.CycleStep();
  EXPECT_EQ(m.GetC64CPU().GetCore().RDY, 0);
  for (int i = 0; i < 40; ++i) m.CycleStep();
  // Cycles 20, 21 and 22 filled VMLI 0-2 while BA was fresh.
  for (uint32_t i = 0; i <= 2; ++i) {
    EXPECT_EQ(b.vic().GetCharLine(i), 0xFF) << i;
    EXPECT_EQ(b.vic().GetColourLine(i), 0x0B) << i;
  }
  for (uint32_t i = 3; i <= 34; ++i) {
    EXPECT_EQ(b.vic().GetCharLine(i), 0x40 + i) << i;
    EXPECT_EQ(b.vic().GetColourLine(i), i & 0x0F) << i;
  }
}

TEST(C64Vic, SpriteExpansionAndCrunchStepMcBase) {
  VicMachine b;
  b.Write(17, 0x0B);
  b.Write(21, 0x03);
  b.Write(1, 60);
  b.Write(3, 60);
  b.Write(23, 0x02);  // sprite 1 Y-expanded
  struct Step {
    uint32_t line;
    uint8_t mcbase0, mcbase1;
  } steps[] = {{61, 3, 0}, {62, 6, 3}, {63, 9, 3}, {64, 12, 6}, {80, 60, 30}};
  for (const Step& s : steps) {
    b.RunTo(s.line, 17);
    EXPECT_EQ(b.vic().GetMCBase(0), s.mcbase0) << s.line;
    EXPECT_EQ(b.vic().GetMCBase(1), s.mcbase1) << s.line << ": expanded, every other line";
  }
  EXPECT_EQ(b.vic().GetDmaMask(), 0x03);
  // Sprite 0 ends after 21 lines, sprite 1 after 42.
  b.RunTo(81, 17);
  EXPECT_EQ(b.vic().GetMCBase(0), 63);
  EXPECT_EQ(b.vic().GetDmaMask(), 0x02);
  b.RunTo(101, 17);
  EXPECT_EQ(b.vic().GetDmaMask(), 0x02);
  b.RunTo(102, 17);
  EXPECT_EQ(b.vic().GetDmaMask(), 0x00);

  // Clearing the expansion between cycles 15 and 16 of a line whose flip-flop
  // is clear crunches MCBASE: MC 6, MCBASE 3 give 7.
  VicMachine c;
  c.Write(17, 0x0B);
  c.Write(21, 0x01);
  c.Write(1, 60);
  c.Write(23, 0x01);
  c.RunTo(63, 16);
  EXPECT_EQ(c.vic().GetMCBase(0), 3);
  c.Write(23, 0x00);
  c.m().CycleStep();
  EXPECT_EQ(c.vic().GetMCBase(0), 7);
}

}  // namespace
