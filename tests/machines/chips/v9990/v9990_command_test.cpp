// The command engine through the ports: fills at their per-pixel cost,
// lines, border search, CPU transfers both ways, linear moves, colour
// expansion, single pixels, logical operations with transparency and the
// write mask, and the commands that end at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/machines/chips/v9990/v9990_test_rig.h"

namespace {

using v9990test::kLine;
using v9990test::Rig;
using Command = Rig::Command;

constexpr uint8_t kLmmc = 0x10, kLmmv = 0x20, kLmcm = 0x30, kLmmm = 0x40, kCmmc = 0x50, kCmmm = 0x70,
                  kBmxl = 0x80, kBmlx = 0x90, kBmll = 0xA0, kLineOp = 0xB0, kSrch = 0xC0, kPoint = 0xD0,
                  kPset = 0xE0;

// 8-bit pixels of a 256-wide image (R#6 = 0x82).
uint8_t& Pixel8(Rig& r, uint32_t x, uint32_t y) { return r.Vram()[MSX_V9990::Interleaved(y * 256 + x)]; }

// A 4-bit pixel of a 256-wide B-mode image (R#6 = 0x81).
uint8_t Pixel4(Rig& r, uint32_t x, uint32_t y) {
  const uint8_t byte = r.Vram()[MSX_V9990::Interleaved((y * 256 + x) / 2)];
  return (x & 1) ? byte & 15 : byte >> 4;
}

TEST(V9990Commands, FillWritesPixelKAfterSevenKHalfTicks) {
  // Mode 3, 4 bits, active display with sprites on: 7 half ticks a pixel.
  struct Case {
    uint32_t probe;  // master ticks after the start
    int pixels;
    bool executing;
  };
  const Case cases[] = {{1, 1, true}, {4, 2, true}, {7, 2, true}, {8, 3, true}, {11, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    Rig r;
    r.Mode(0x81);
    r.Reg(8, 0x80);
    r.NextFrame();
    r.RunTo(r.chip->GetFrameStart() + 50 * kLine);
    Command cmd;
    cmd.nx = 4;
    cmd.ny = 1;
    cmd.fc = 0xFFFF;
    r.Start(cmd, kLmmv);
    r.RunFor(c.probe);
    EXPECT_EQ(r.Executing(), c.executing);
    int written = 0;
    for (uint32_t x = 0; x < 6; ++x) written += Pixel4(r, x, 0) == 15;
    EXPECT_EQ(written, c.pixels);
  }
}

TEST(V9990Commands, StatusReadRightAfterAFillStartsSeesItsFirstPixel) {
  Rig r;
  r.Mode(0x81);
  Command cmd;
  cmd.dx = 3;
  cmd.nx = 4;
  cmd.ny = 1;
  cmd.fc = 0x9999;
  r.Start(cmd, kLmmv);
  EXPECT_TRUE(r.Executing());
  EXPECT_EQ(Pixel4(r, 3, 0), 9);
  EXPECT_EQ(Pixel4(r, 4, 0), 0);
  r.Finish();
  for (uint32_t x = 3; x < 7; ++x) EXPECT_EQ(Pixel4(r, x, 0), 9) << x;
  EXPECT_EQ(Pixel4(r, 7, 0), 0);
  EXPECT_EQ(r.In(6) & 4, 4);
}

TEST(V9990Commands, LineStepsAlongTheMajorAxis) {
  struct Case {
    uint8_t arg;
    uint16_t dx, dy;
    std::vector<std::pair<int, int>> points;
  };
  const Case cases[] = {
      {0x00, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {0x01, 0, 0, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},  // MAJ: Y is the long axis
      {0x04, 6, 0, {{6, 0}, {5, 1}, {4, 1}, {3, 2}, {2, 2}}},  // DIX negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.arg));
    Rig r;
    r.Mode(0x82);
    Command cmd;
    cmd.dx = c.dx;
    cmd.dy = c.dy;
    cmd.nx = 4;
    cmd.ny = 2;
    cmd.arg = c.arg;
    cmd.fc = 0x0707;
    r.Start(cmd, kLineOp);
    r.Finish();
    std::vector<std::pair<int, int>> drawn;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (Pixel8(r, uint32_t(x), uint32_t(y)) == 7) drawn.emplace_back(x, y);
    std::vector<std::pair<int, int>> expected = c.points;
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    EXPECT_EQ(drawn, expected);
  }
}

TEST(V9990Commands, LineStopsAtTheImageEdge) {
  Rig r;
  r.Mode(0x82);
  Command cmd;
  cmd.dx = 253;
  cmd.nx = 10;
  cmd.ny = 0;
  cmd.fc = 0x0101;
  r.Start(cmd, kLineOp);
  r.Finish();
  EXPECT_EQ(Pixel8(r, 253, 0), 1);
  EXPECT_EQ(Pixel8(r, 255, 0), 1);
  EXPECT_EQ(Pixel8(r, 0, 0), 0);  // no wrap to the left edge
  EXPECT_EQ(Pixel8(r, 0, 1), 0);
}

TEST(V9990Commands, SearchReportsWhereItStopped) {
  struct Case {
    uint16_t sx;
    uint8_t arg;
    bool border;
    uint16_t result;
  };
  // Row 3 holds colour 5 at X 100 and X 40, 0 elsewhere.
  const Case cases[] = {
      {10, 0x00, true, 40},    // equal, to the right
      {60, 0x00, true, 100},   //
      {99, 0x04, true, 40},    // to the left
      {40, 0x02, true, 41},    // NEQ: the first pixel that differs
      {101, 0x00, false, 256}, // no match: the first X past the edge
      {30, 0x04, false, 0x7FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sx);
    Rig r;
    r.Mode(0x82);
    Pixel8(r, 100, 3) = 5;
    Pixel8(r, 40, 3) = 5;
    Command cmd;
    cmd.sx = c.sx;
    cmd.sy = 3;
    cmd.arg = c.arg;
    cmd.fc = 0x0505;
    r.Start(cmd, kSrch);
    r.Finish();
    EXPECT_EQ((r.In(5) & 0x10) != 0, c.border);
    EXPECT_EQ(r.ReadReg(53), uint8_t(c.result));
    EXPECT_EQ(r.ReadReg(54), uint8_t(c.result >> 8));
    EXPECT_EQ(r.In(6) & 4, 4);
  }
}

TEST(V9990Commands, CpuTransferWithNxZeroFillsRowsOf2048Pixels) {
  Rig r;
  r.Mode(0x8E);  // 8 bits, image 2048 wide
  Command cmd;
  cmd.ny = 2;
  r.Start(cmd, kLmmc);
  for (uint32_t i = 0; i < 4096; ++i) {
    ASSERT_TRUE(r.Executing()) << i;
    ASSERT_EQ(r.In(5) & 0x80, 0x80) << i;
    r.Out(2, uint8_t(i % 251 + 1));
  }
  EXPECT_FALSE(r.Executing());
  for (uint32_t i = 0; i < 4096; ++i)
    ASSERT_EQ(r.Vram()[MSX_V9990::Interleaved(i)], uint8_t(i % 251 + 1)) << i;
  EXPECT_EQ(r.Vram()[MSX_V9990::Interleaved(4096)], 0);
}

TEST(V9990Commands, CpuTransfersPackPixelsMostSignificantFirst) {
  struct Case {
    uint8_t r6;
    std::vector<uint8_t> bytes;  // two rows of four pixels
  };
  const Case cases[] = {
      {0x80, {0x1B}},                     // 2 bits: 0, 1, 2, 3 per row... one byte a row
      {0x81, {0x12, 0x34}},               // 4 bits
      {0x82, {1, 2, 3, 4}},               // 8 bits
      {0x83, {0x01, 0x80, 0x02, 0x40, 0x03, 0x20, 0x04, 0x10}},  // 16 bits, low byte first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.r6));
    Rig r;
    r.Mode(c.r6);
    Command cmd;
    cmd.dx = 4;
    cmd.dy = 1;
    cmd.nx = 4;
    cmd.ny = 2;
    r.Start(cmd, kLmmc);
    for (int row = 0; row < 2; ++row)
      for (uint8_t b : c.bytes) r.Out(2, b);
    EXPECT_FALSE(r.Executing());
    // Read the rectangle back through the CPU.
    cmd.sx = 4;
    cmd.sy = 1;
    r.Start(cmd, kLmcm);
    std::vector<uint8_t> back;
    for (int i = 0; i < 64 && r.Executing(); ++i) back.push_back(r.In(2));
    std::vector<uint8_t> expected = c.bytes;
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(back, expected);
    EXPECT_FALSE(r.Executing());
    EXPECT_EQ(r.In(2), 0xFF);  // nothing ready
  }
}

TEST(V9990Commands, LinearMovesThereAndBackRestoreARectangle) {
  struct Case {
    uint8_t r6;
    uint16_t nx;
  };
  // The 4-bit rectangle ends inside a 16-bit word. Linear bytes are not
  // shifted into place, so the rectangle starts on a byte's first pixel.
  const Case cases[] = {{0x80, 8}, {0x81, 6}, {0x82, 5}, {0x83, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.r6));
    Rig r;
    r.Mode(c.r6);
    std::vector<uint8_t> before(0x80000);
    for (uint32_t i = 0; i < 0x8000; ++i) r.Vram()[i] = r.Vram()[0x40000 + i] = uint8_t(i * 7 + (i >> 8));
    before.assign(r.Vram(), r.Vram() + 0x80000);
    Command cmd;
    cmd.sx = 12;
    cmd.sy = 20;
    cmd.dy = 0x300;
    cmd.nx = c.nx;
    cmd.ny = 3;
    r.Start(cmd, kBmlx);
    r.Finish();
    // Wipe the rectangle, then bring it back.
    Command wipe;
    wipe.dx = 12;
    wipe.dy = 20;
    wipe.nx = c.nx;
    wipe.ny = 3;
    r.Start(wipe, kLmmv);
    r.Finish();
    ASSERT_NE(std::vector<uint8_t>(r.Vram(), r.Vram() + 0x8000), std::vector<uint8_t>(before.begin(), before.begin() + 0x8000));
    Command back;
    back.sy = 0x300;
    back.dx = 12;
    back.dy = 20;
    back.nx = c.nx;
    back.ny = 3;
    r.Start(back, kBmxl);
    r.Finish();
    for (uint32_t i = 0; i < 0x8000; ++i) {
      ASSERT_EQ(r.Vram()[i], before[i]) << i;
      ASSERT_EQ(r.Vram()[0x40000 + i], before[0x40000 + i]) << i;
    }
  }
}

TEST(V9990Commands, LogicalOperationsTransparencyAndWriteMask) {
  struct Case {
    const char* name;
    uint8_t r6, lop;
    uint16_t fc, wm;
    uint8_t before, after;  // the byte at pixel (0, 0) and (1, 0)
  };
  const Case cases[] = {
      {"copy", 0x82, 0x0C, 0x3C3C, 0xFFFF, 0xA5, 0x3C},
      {"invert", 0x82, 0x03, 0x3C3C, 0xFFFF, 0xA5, 0xC3},
      {"keep", 0x82, 0x0A, 0x3C3C, 0xFFFF, 0xA5, 0xA5},
      {"xor", 0x82, 0x06, 0x3C3C, 0xFFFF, 0xA5, 0x99},
      {"and", 0x82, 0x08, 0x3C3C, 0xFFFF, 0xA5, 0x24},
      {"or", 0x82, 0x0E, 0x3C3C, 0xFFFF, 0xA5, 0xBD},
      {"mask", 0x82, 0x0C, 0x3C3C, 0x0F0F, 0xA5, 0xAC},
      {"transparent 0", 0x82, 0x1C, 0x0000, 0xFFFF, 0xA5, 0xA5},
      {"opaque with TP", 0x82, 0x1C, 0x0101, 0xFFFF, 0xA5, 0x01},
      {"4-bit TP per pixel", 0x81, 0x1C, 0x0F0F, 0xFFFF, 0xA5, 0xAF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.Mode(c.r6);
    r.Vram()[0] = c.before;
    Command cmd;
    cmd.nx = c.r6 == 0x82 ? 1 : 2;
    cmd.ny = 1;
    cmd.lop = c.lop;
    cmd.fc = c.fc;
    cmd.wm = c.wm;
    r.Start(cmd, kLmmv);
    r.Finish();
    EXPECT_EQ(r.Vram()[0], c.after);
  }
}

TEST(V9990Commands, PsetInP1PicksTheLayerByXBit9) {
  struct Case {
    uint16_t x;
    uint32_t index;
    uint8_t value;
  };
  // FC 0x3C05, WM 0xF00F: layer A takes the low bytes, layer B the high.
  const Case cases[] = {
      {516, 0x40102, 0x30},  // layer B, even X: high nibble of 0x3C through 0xF0
      {4, 0x00102, 0x00},    // layer A, even X: WM 0x0F hides the high nibble
      {5, 0x00102, 0x05},    // layer A, odd X
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Rig r;
    Command cmd;
    cmd.dx = c.x;
    cmd.dy = 2;
    cmd.fc = 0x3C05;
    cmd.wm = 0xF00F;
    r.Start(cmd, kPset);
    EXPECT_FALSE(r.Executing());
    EXPECT_EQ(r.Vram()[c.index], c.value);
    EXPECT_EQ(r.Vram()[c.index ^ 0x40000], 0);
  }
}

TEST(V9990Commands, CoordinatesWrapWithinTheirWidths) {
  Rig r;
  r.Mode(0x82);
  // DY is 12 bits: the second row of a fill from 4095 is row 0. X stays in
  // the image: 254 + 3 pixels wrap to the row's start.
  Command cmd;
  cmd.dx = 254;
  cmd.dy = 0xFFF;
  cmd.nx = 3;
  cmd.ny = 2;
  cmd.fc = 0x0303;
  r.Start(cmd, kLmmv);
  r.Finish();
  EXPECT_EQ(Pixel8(r, 254, 0), 3);
  EXPECT_EQ(Pixel8(r, 255, 0), 3);
  EXPECT_EQ(Pixel8(r, 0, 0), 3);
  EXPECT_EQ(Pixel8(r, 1, 0), 0);
  EXPECT_EQ(r.Vram()[MSX_V9990::Interleaved((4095u * 256 + 254) & 0x7FFFF)], 3);
}

TEST(V9990Commands, StopCmmkAndAdvanceEndAtOnce) {
  for (uint8_t op : {0x00, 0x60, 0xF0}) {
    SCOPED_TRACE(int(op));
    Rig r;
    r.Out(6, 0x07);
    r.Start({}, op);
    EXPECT_FALSE(r.Executing());
    EXPECT_EQ(r.In(6) & 4, 4);
  }
}

TEST(V9990Commands, CopyColourExpansionAndLinearCopy) {
  Rig r;
  r.Mode(0x82);
  for (uint32_t x = 0; x < 4; ++x) Pixel8(r, x, 0) = uint8_t(x + 1);
  Command copy;
  copy.dx = 3;  // right to left, so the overlap reads sources first
  copy.sx = 3;
  copy.dy = 1;
  copy.nx = 4;
  copy.ny = 1;
  copy.arg = 0x04;
  r.Start(copy, kLmmm);
  r.Finish();
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel8(r, x, 1), x + 1);

  // CPU colour expansion: 1 bits take FC, 0 bits BC.
  Command expand;
  expand.dy = 2;
  expand.nx = 8;
  expand.ny = 1;
  expand.fc = 0x0909;
  expand.bc = 0x0202;
  r.Start(expand, kCmmc);
  r.Out(2, 0xA5);
  EXPECT_FALSE(r.Executing());
  const uint8_t row2[8] = {9, 2, 9, 2, 2, 9, 2, 9};
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel8(r, x, 2), row2[x]) << x;

  // The same from VRAM: the bits of linear 0x30000 on.
  r.Vram()[MSX_V9990::Interleaved(0x30000)] = 0x0F;
  expand.sy = 0x300;
  expand.dy = 3;
  r.Start(expand, kCmmm);
  r.Finish();
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel8(r, x, 3), x < 4 ? 2 : 9) << x;

  // A linear copy of row 2 through WM 0x00FF: only even addresses change.
  Command linear;
  linear.sy = 2;
  linear.dy = 4;
  linear.nx = 8;
  linear.wm = 0x00FF;
  r.Start(linear, kBmll);
  r.Finish();
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel8(r, x, 4), (x & 1) ? 0 : row2[x]) << x;
}

TEST(V9990Commands, SixteenBitLinearCopyAndExpansionUseWholeWords) {
  Rig r;
  r.Mode(0x83);
  const uint16_t source[3] = {0x1234, 0x0000, 0x5678};
  for (uint32_t i = 0; i < 3; ++i) {
    r.Vram()[i] = uint8_t(source[i]);
    r.Vram()[0x40000 + i] = uint8_t(source[i] >> 8);
    r.Vram()[0x100 + i] = 0xEE;
    r.Vram()[0x40100 + i] = 0xEE;
  }
  // Six bytes from linear 0 to linear 200h: three words, word 0 skipped by TP.
  Command linear;
  linear.dy = 2;
  linear.nx = 6;
  linear.lop = 0x1C;
  r.Start(linear, kBmll);
  r.Finish();
  const uint16_t expected[3] = {0x1234, 0xEEEE, 0x5678};
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(r.Vram()[0x100 + i] | (r.Vram()[0x40100 + i] << 8), expected[i]) << i;

  // Colour expansion from VRAM writes whole FC and BC words.
  r.Vram()[MSX_V9990::Interleaved(0x30000)] = 0x80;
  Command expand;
  expand.sy = 0x300;
  expand.dy = 5;
  expand.nx = 2;
  expand.ny = 1;
  expand.fc = 0x7C1F;
  expand.bc = 0x03E0;
  r.Start(expand, kCmmm);
  r.Finish();
  EXPECT_EQ(r.Vram()[5 * 256] | (r.Vram()[0x40000 + 5 * 256] << 8), 0x7C1F);
  EXPECT_EQ(r.Vram()[5 * 256 + 1] | (r.Vram()[0x40000 + 5 * 256 + 1] << 8), 0x03E0);
}

TEST(V9990Commands, PointReadsOnePixelsByteOrBothBytes) {
  Rig r;
  r.Mode(0x83);  // 16 bits
  r.Vram()[5] = 0x34;
  r.Vram()[0x40005] = 0x12;
  Command cmd;
  cmd.sx = 5;
  r.Start(cmd, kPoint);
  EXPECT_EQ(r.In(2), 0x34);
  EXPECT_TRUE(r.Executing());
  EXPECT_EQ(r.In(2), 0x12);
  EXPECT_FALSE(r.Executing());

  r.Mode(0x82);
  Pixel8(r, 7, 1) = 0x66;
  cmd.sx = 7;
  cmd.sy = 1;
  r.Start(cmd, kPoint);
  EXPECT_EQ(r.In(2), 0x66);
  EXPECT_FALSE(r.Executing());
}

TEST(V9990Commands, SixteenBitCpuReadDeliversTheRectangleAndEnds) {
  Rig r;
  r.Mode(0x83);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      const uint32_t i = y * 256 + 8 + x;
      r.Vram()[i] = uint8_t(0x10 + i);
      r.Vram()[0x40000 + i] = uint8_t(0x80 + x + y);
    }
  Command cmd;
  cmd.sx = 8;
  cmd.nx = 3;
  cmd.ny = 2;
  r.Start(cmd, kLmcm);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 20 && r.Executing(); ++i) bytes.push_back(r.In(2));
  std::vector<uint8_t> expected;
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      const uint32_t i = y * 256 + 8 + x;
      expected.push_back(uint8_t(0x10 + i));
      expected.push_back(uint8_t(0x80 + x + y));
    }
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(r.Executing());
  EXPECT_EQ(r.In(6) & 4, 4);
}

}  // namespace
