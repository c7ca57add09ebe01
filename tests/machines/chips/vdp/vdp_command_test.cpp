// The command engine through the chip's ports: each command with what it
// leaves in VRAM and in the status registers, the logical operations, the
// cost of a step by timing class and the CPU transfers paced by TR.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/machines/chips/vdp/vdp_test_rig.h"

namespace {

using vdptest::L;
using vdptest::Rig;

// Forced 50 Hz: port accesses take no extra time, so the budget arithmetic
// below is exact.
constexpr int32_t kPal = 1;

uint32_t G4Address(int x, int y) { return uint32_t((y << 7) + (x >> 1)); }
uint32_t G7Address(int x, int y) { return uint32_t(((((x & 1) << 9) + y) << 7) + (x >> 1)); }

TEST(VdpCommands, HmmvFillsTheScreenWhileCeIsSet) {
  Rig rig(MSX_VDP::kVDP9938, 8, kPal);
  rig.G4();
  rig.Command(0, 0, 0, 0, 256, 212, 0x11, 0, 0xC0);
  EXPECT_TRUE(rig.Executing());
  rig.RunFor(128 * 212 * 49 / 2);
  EXPECT_TRUE(rig.Executing());
  rig.RunFor(128 * 212 * 65);
  EXPECT_FALSE(rig.Executing());
  for (uint32_t i = 0; i < 128 * 212; ++i) ASSERT_EQ(rig.Vram()[i], 0x11) << i;
  EXPECT_EQ(rig.Vram()[128 * 212], 0);
}

struct CostCase {
  uint8_t r1, r8;
  uint8_t command;
  int32_t cost;
};

TEST(VdpCommands, StepsCostByTimingClass) {
  const CostCase cases[] = {
      {0x00, 0x08, 0xC0, 51},  {0x40, 0x08, 0xC0, 73},  {0x00, 0x0A, 0xC0, 51},  {0x40, 0x0A, 0xC0, 65},
      {0x00, 0x08, 0x80, 101}, {0x40, 0x08, 0x80, 141}, {0x00, 0x0A, 0x80, 101}, {0x40, 0x0A, 0x80, 130},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "R#1 " << int(c.r1) << " R#8 " << int(c.r8) << " cmd " << int(c.command));
    Rig rig(MSX_VDP::kVDP9938, 8, kPal);
    rig.Mode(0x06, c.r1);
    rig.Reg(8, c.r8);
    rig.NextFrame();
    rig.RunTo(rig.vdp->GetFrameStart() + uint32_t(rig.vdp->GetFirstDisplayLine() + 10) * L);
    std::memset(rig.Vram(), 0, 0x10000);
    // Pixel commands step one pixel, byte commands two; 100 pixels per row.
    const bool bytes = c.command == 0xC0;
    rig.Command(0, 0, 0, 0, 200, 4, 0x11, 0, c.command);
    rig.RunFor(uint32_t(10 * c.cost));
    int written = 0;
    for (uint32_t i = 0; i < 0x400; ++i) written += (rig.Vram()[i] & 0xF0) != 0;
    EXPECT_EQ(written, bytes ? 10 : 5);
    rig.RunFor(1);
    written = 0;
    for (uint32_t i = 0; i < 0x400; ++i) written += (rig.Vram()[i] != 0) + (rig.Vram()[i] == 0x11);
    EXPECT_EQ(written, bytes ? 22 : 11);
  }
}

TEST(VdpCommands, LmmvWithTimpAndColourZeroChangesNothingWithImpClears) {
  Rig rig(MSX_VDP::kVDP9938, 8, kPal);
  rig.G4();
  std::memset(rig.Vram(), 0xFF, 0x10000);
  rig.Command(0, 0, 10, 10, 4, 2, 0x00, 0, 0x88);
  rig.RunFor(10000);
  EXPECT_FALSE(rig.Executing());
  for (uint32_t i = 0; i < 0x10000; ++i) ASSERT_EQ(rig.Vram()[i], 0xFF) << i;

  rig.Command(0, 0, 10, 10, 4, 2, 0x00, 0, 0x80);
  rig.RunFor(10000);
  for (int y : {10, 11}) {
    EXPECT_EQ(rig.Vram()[G4Address(9, y)], 0xFF);
    EXPECT_EQ(rig.Vram()[G4Address(10, y)], 0x00);
    EXPECT_EQ(rig.Vram()[G4Address(12, y)], 0x00);
    EXPECT_EQ(rig.Vram()[G4Address(14, y)], 0xFF);
  }
  EXPECT_EQ(rig.Vram()[G4Address(10, 12)], 0xFF);
}

struct LopCase {
  uint8_t lop;
  uint8_t colour;
  int x;
  uint8_t after;
};

TEST(VdpCommands, PsetAppliesEachLogicalOperation) {
  const LopCase cases[] = {
      {0, 3, 4, 0x3A},  {1, 3, 4, 0x1A}, {2, 3, 4, 0x7A},  {3, 3, 4, 0x6A}, {4, 3, 4, 0xCA},   {8, 0, 4, 0x5A},
      {10, 3, 4, 0x7A}, {5, 3, 4, 0x5A}, {13, 3, 4, 0x5A}, {0, 3, 5, 0x53}, {3, 0xF, 5, 0x55}, {0, 0x13, 4, 0x3A},
  };
  for (const LopCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "LOP " << int(c.lop) << " colour " << int(c.colour) << " x " << c.x);
    Rig rig(MSX_VDP::kVDP9938, 8, kPal);
    rig.G4();
    rig.Vram()[G4Address(c.x, 7)] = 0x5A;
    rig.Command(0, 0, c.x, 7, 0, 0, c.colour, 0, uint8_t(0x50 | c.lop));
    EXPECT_EQ(rig.Vram()[G4Address(c.x, 7)], c.after);
    EXPECT_FALSE(rig.Executing());
  }
}

TEST(VdpCommands, LineDrawsNxPlusOnePixels) {
  Rig rig(MSX_VDP::kVDP9938, 8, kPal);
  rig.G7();
  rig.Command(0, 0, 0, 0, 10, 5, 0x2A, 0, 0x70);
  rig.RunFor(20000);
  EXPECT_FALSE(rig.Executing());
  int drawn = 0;
  for (uint32_t i = 0; i < rig.vdp->GetVramSize(); ++i) drawn += rig.Vram()[i] != 0;
  EXPECT_EQ(drawn, 11);
  EXPECT_EQ(rig.Vram()[G7Address(0, 0)], 0x2A);
  EXPECT_EQ(rig.Vram()[G7Address(10, 5)], 0x2A);

  // Y major with MAJ: the same count along Y.
  std::memset(rig.Vram(), 0, rig.vdp->GetVramSize());
  rig.Command(0, 0, 3, 0, 7, 2, 0x11, 0x01, 0x70);
  rig.RunFor(20000);
  drawn = 0;
  for (uint32_t i = 0; i < rig.vdp->GetVramSize(); ++i) drawn += rig.Vram()[i] != 0;
  EXPECT_EQ(drawn, 8);
  EXPECT_EQ(rig.Vram()[G7Address(3, 0)], 0x11);
  EXPECT_EQ(rig.Vram()[G7Address(3, 7)], 0x00);
}

TEST(VdpCommands, SearchReportsTheBorderOrItsFailure) {
  Rig rig(MSX_VDP::kVDP9938, 8, kPal);
  rig.G4();
  rig.Command(10, 0, 0, 0, 0, 0, 5, 0, 0x60);
  rig.RunFor(100000);
  EXPECT_FALSE(rig.Executing());
  EXPECT_EQ(rig.Status(2) & 0x10, 0);
  EXPECT_EQ(rig.Status(8), 0x00);
  EXPECT_EQ(rig.Status(9), 0xFF);

  rig.Vram()[G4Address(20, 0)] = 0x50;  // colour 5 at x 20
  rig.Command(10, 0, 0, 0, 0, 0, 5, 0, 0x60);
  rig.RunFor(100000);
  EXPECT_EQ(rig.Status(2) & 0x10, 0x10);
  EXPECT_EQ(rig.Status(8), 20);
  EXPECT_EQ(rig.Status(9), 0xFE);

  // EQ: stop at the first pixel that is not the colour.
  rig.Command(20, 0, 0, 0, 0, 0, 5, 0x02, 0x60);
  rig.RunFor(100000);
  EXPECT_EQ(rig.Status(8), 21);
}

TEST(VdpCommands, NyZeroRunsTheFull1024Rows) {
  Rig rig(MSX_VDP::kVDP9938, 8, kPal);
  rig.G4();
  rig.Command(0, 0, 0, 0, 2, 0, 0x77, 0, 0xC0);
  rig.RunFor(1023 * 51);
  EXPECT_TRUE(rig.Executing());
  rig.RunFor(2000);
  EXPECT_FALSE(rig.Executing());
  for (int y = 0; y < 1024; ++y) ASSERT_EQ(rig.Vram()[G4Address(0, y)], 0x77) << y;
  EXPECT_EQ(rig.Vram()[G4Address(2, 0)], 0);
}

TEST(VdpCommands, YmmmUpwardsStopsWhenTheSourcePassesTheTop) {
  Rig rig(MSX_VDP::kVDP9938, 8, kPal);
  rig.G4();
  for (int y = 0; y < 32; ++y) std::memset(rig.Vram() + G4Address(0, y), y, 128);
  rig.Command(0, 10, 0, 20, 0, 100, 0, 0x08, 0xE0);
  rig.RunFor(200000);
  EXPECT_FALSE(rig.Executing());
  for (int y = 0; y < 32; ++y) {
    const int expected = y >= 10 && y <= 20 ? y - 10 : y;
    for (int x = 0; x < 256; x += 2) ASSERT_EQ(rig.Vram()[G4Address(x, y)], expected) << x << "," << y;
  }
}

TEST(VdpCommands, BlockCopiesMoveTheRectangle) {
  for (uint8_t command : {uint8_t(0x90), uint8_t(0xD0)}) {
    SCOPED_TRACE(int(command));
    Rig rig(MSX_VDP::kVDP9938, 8, kPal);
    rig.G4();
    for (int i = 0; i < 4; ++i) {
      rig.Vram()[G4Address(2 * i, 1)] = uint8_t(0x12 + i);
      rig.Vram()[G4Address(2 * i, 2)] = uint8_t(0x34 + i);
    }
    rig.Command(0, 1, 100, 50, 8, 2, 0, 0, command);
    rig.RunFor(10000);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(rig.Vram()[G4Address(100 + 2 * i, 50)], 0x12 + i);
      EXPECT_EQ(rig.Vram()[G4Address(100 + 2 * i, 51)], 0x34 + i);
    }
    EXPECT_EQ(rig.Vram()[G4Address(108, 50)], 0);
    EXPECT_EQ(rig.Vram()[G4Address(100, 52)], 0);
  }
}

TEST(VdpCommands, PointAndLmcmHandPixelsThroughS7) {
  Rig rig(MSX_VDP::kVDP9938, 8, kPal);
  rig.G4();
  rig.Vram()[G4Address(20, 3)] = 0xCB;
  rig.Command(21, 3, 0, 0, 0, 0, 0, 0, 0x40);
  EXPECT_EQ(rig.Status(7), 0x0B);

  rig.Command(20, 3, 0, 0, 2, 1, 0, 0, 0xA0);
  rig.RunFor(100);
  EXPECT_EQ(rig.Status(2) & 0x80, 0x80);
  rig.RunFor(1000);                // nothing moves until the CPU takes the pixel
  EXPECT_EQ(rig.Status(7), 0x0C);  // still the first pixel
  // Taking it lets the engine fetch the last one at its next step; that
  // pixel waits in S#7 while the command is already over.
  EXPECT_EQ(rig.Status(2) & 0x81, 0x80);
  EXPECT_EQ(rig.Status(7), 0x0B);
}

TEST(VdpCommands, LmmcAndHmmcTakeOneUnitPerR44Write) {
  struct TransferCase {
    uint8_t command;
    int nx;
    uint8_t values[4];
    uint8_t row0, row1;
  };
  const TransferCase cases[] = {
      {0xB0, 2, {0x1, 0x2, 0x3, 0x4}, 0x12, 0x34},
      {0xF0, 4, {0xA1, 0xB2, 0xC3, 0xD4}, 0xA1, 0xC3},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(int(c.command));
    Rig rig(MSX_VDP::kVDP9938, 8, kPal);
    rig.G4();
    rig.Command(0, 0, 0, 0, c.nx, 2, c.values[0], 0, c.command);
    for (int i = 1; i < 4; ++i) {
      rig.RunFor(200);
      EXPECT_EQ(rig.Status(2) & 0x81, 0x81);
      rig.RunFor(1000);
      rig.Reg(44, c.values[i]);
    }
    rig.RunFor(200);
    EXPECT_EQ(rig.Status(2) & 0x81, 0x80);
    EXPECT_EQ(rig.Vram()[G4Address(0, 0)], c.row0);
    EXPECT_EQ(rig.Vram()[G4Address(0, 1)], c.row1);
    if (c.command == 0xF0) {
      EXPECT_EQ(rig.Vram()[G4Address(2, 0)], 0xB2);
      EXPECT_EQ(rig.Vram()[G4Address(2, 1)], 0xD4);
    }
  }
}

TEST(VdpCommands, CommandsAreOffOutsideTheBitmapModes) {
  Rig rig(MSX_VDP::kVDP9958, 8, kPal);
  rig.Mode(0x00, 0x00);  // G1
  rig.Command(0, 0, 0, 0, 256, 10, 0x11, 0, 0xC0);
  EXPECT_FALSE(rig.Executing());
  rig.RunFor(100000);
  for (uint32_t i = 0; i < 0x1000; ++i) ASSERT_EQ(rig.Vram()[i], 0) << i;

  rig.Reg(25, 0x40);  // CMD: the engine works in G6 terms
  rig.RunFor(L);
  rig.Command(0, 0, 0, 0, 4, 1, 0x11, 0, 0xC0);
  rig.RunFor(10000);
  EXPECT_EQ(rig.Vram()[0], 0x11);
  EXPECT_EQ(rig.Vram()[0x10000], 0x11);

  // Switching to a non-bitmap mode stops a running command.
  rig.Reg(25, 0x00);
  rig.G4();
  rig.Command(0, 0, 0, 0, 256, 200, 0x22, 0, 0xC0);
  EXPECT_TRUE(rig.Executing());
  rig.Mode(0x00, 0x00);
  EXPECT_FALSE(rig.Executing());
}

}  // namespace
