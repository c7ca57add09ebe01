// The VIC-II's pictures, compared pixel by pixel with what the chip's rules
// give for the same video memory: the eight display modes, border edges and
// XSCROLL, colour and mode changes inside a cycle, the side fill, sprites with
// expansion, multicolour and priority, both collision kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "tests/machines/c64/c64_vic2_test.h"

namespace {

using c64test::kSpriteMulticolour;
using c64test::kSprites;
using c64test::kWindowColumn;
using c64test::kWindowRow;
using c64test::ModePixel;
using c64test::Palette;
using c64test::SpriteSetup;
using c64test::VicMachine;

using c64test::kBackground;
using c64test::kBorder;
using c64test::SetUpScreen;

std::string CompareWindow(VicMachine& b, uint32_t mode, uint32_t column = kWindowColumn, uint32_t row = kWindowRow) {
  return c64test::CompareModeWindow(b, kBackground, mode, column, row);
}

TEST(C64VicPicture, EveryDisplayModeDrawsByTheModeTable) {
  VicMachine b;
  SetUpScreen(b);
  for (uint32_t mode = 0; mode < 0x80; mode += 0x10) {
    b.Write(17, uint8_t(0x1B | (mode & 0x60)));
    b.Write(22, uint8_t(0x08 | (mode & 0x10)));
    b.Frames(1);
    EXPECT_EQ(CompareWindow(b, mode), "") << "mode " << std::hex << mode;
    // The border frames the window on all four sides.
    for (uint32_t row : {0u, 33u, 100u, 234u, 282u}) {
      EXPECT_EQ(b.Pixel(47, row), Palette(kBorder)) << row;
      EXPECT_EQ(b.Pixel(kWindowColumn + 320, row), Palette(kBorder)) << row;
    }
    EXPECT_EQ(b.Pixel(200, kWindowRow - 1), Palette(kBorder));
    EXPECT_EQ(b.Pixel(200, kWindowRow + 200), Palette(kBorder));
  }
}

TEST(C64VicPicture, BorderEdgesAndHorizontalScroll) {
  struct Case {
    uint8_t csel, rsel, xscroll;
  } cases[] = {{1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 7}, {1, 1, 3}};
  VicMachine b;
  SetUpScreen(b);
  for (const Case& c : cases) {
    b.Write(17, uint8_t(0x13 | c.rsel << 3));
    b.Write(22, uint8_t(c.csel << 3 | c.xscroll));
    b.Frames(1);
    // 40 columns: raster X 24-343; 38 columns: 31-334. 25 rows: lines 51-250; 24 rows: 55-246.
    const uint32_t first_column = c.csel ? 48 : 55, last_column = c.csel ? 367 : 358;
    const uint32_t first_row = c.rsel ? 34 : 38, last_row = c.rsel ? 233 : 229;
    uint32_t bad = 0;
    for (uint32_t row = 20; row < 250; ++row) {
      for (uint32_t column = 16; column < 400; ++column) {
        uint32_t want = Palette(kBorder);
        if (row >= first_row && row <= last_row && column >= first_column && column <= last_column) {
          const uint32_t x = column - kWindowColumn;
          // The pixels before the first character come from an emptied shift byte.
          want = x < c.xscroll ? Palette(kBackground[0])
                               : ModePixel(b.ram(), kBackground, 0, x - c.xscroll, row - kWindowRow).colour;
        }
        if (b.Pixel(column, row) != want && bad++ == 0)
          ADD_FAILURE() << "csel " << int(c.csel) << " rsel " << int(c.rsel) << " xscroll " << int(c.xscroll)
                        << " first difference at column " << column << " row " << row;
      }
    }
    EXPECT_EQ(bad, 0u);
    // The side fill repeats the edge columns; beyond it the clear value stays.
    for (uint32_t row : {10u, 100u}) {
      for (uint32_t column = 0; column < 16; ++column) EXPECT_EQ(b.Pixel(column, row), b.Pixel(16, row));
      for (uint32_t column = 400; column < 405; ++column) EXPECT_EQ(b.Pixel(column, row), b.Pixel(399, row));
      for (uint32_t column = 405; column < 428; ++column) EXPECT_EQ(b.Pixel(column, row), 0u);
    }
  }
}

TEST(C64VicPicture, NtscShiftsTheLineSevenColumnsAndStartsTwentyFiveLinesEarlier) {
  VicMachine b;
  b.vic().SetStandard(0);
  SetUpScreen(b);
  b.Write(17, 0x1B);
  b.Write(22, 0x08);
  // The first NTSC frame after reset counts RASTER from 312: two more settle it.
  b.Frames(2);
  // Raster X 24 is column 55; RASTER 51 is line 26, row 9.
  EXPECT_EQ(CompareWindow(b, 0, 55, 9), "");
  for (uint32_t row : {0u, 100u, 233u}) {
    EXPECT_EQ(b.Pixel(54, row), Palette(kBorder)) << row;
    for (uint32_t column = 0; column < 23; ++column) EXPECT_EQ(b.Pixel(column, row), b.Pixel(23, row));
    for (uint32_t column = 407; column < 428; ++column) EXPECT_EQ(b.Pixel(column, row), b.Pixel(406, row));
  }
  // Lines 16-250 are drawn: rows up to 233; the rest keep the clear value.
  EXPECT_EQ(b.Pixel(100, 233), Palette(kBorder));
  EXPECT_EQ(b.Pixel(100, 234), 0u);
}

TEST(C64VicPicture, LinesSixteenAndSeventeenShareRowZero) {
  VicMachine b;
  SetUpScreen(b);
  b.Frames(1);
  // Border colour 1 from line 17 on: line 16 drew row 0 in 14, line 17 overdrew it.
  b.RunTo(17, 1);
  b.Write(32, 1);
  b.RunTo(18, 1);
  b.Write(32, 2);
  b.Frames(1);
  EXPECT_EQ(b.Pixel(100, 0), Palette(1));
  EXPECT_EQ(b.Pixel(100, 1), Palette(2));
  // The last drawn line, 299, lands in row 282; row 283 is never drawn.
  EXPECT_EQ(b.Pixel(100, 282), Palette(2));
  EXPECT_EQ(b.Pixel(100, 283), 0u);
}

TEST(C64VicPicture, BorderColourChangesOnePixelIntoTheNextCycle) {
  VicMachine b;
  SetUpScreen(b);
  b.Frames(1);
  b.RunTo(40, 30);  // a top border line: row 23
  b.Write(32, 2);
  b.Frames(1);
  const uint32_t column = 16 + (30 - 14) * 8;
  EXPECT_EQ(b.Pixel(column - 1, 23), Palette(kBorder));
  EXPECT_EQ(b.Pixel(column, 23), Palette(kBorder));
  EXPECT_EQ(b.Pixel(column + 1, 23), Palette(2));
  EXPECT_EQ(b.Pixel(column + 100, 23), Palette(2));
  EXPECT_EQ(b.Pixel(column + 1, 22), Palette(kBorder));
  EXPECT_EQ(b.Pixel(10, 24), Palette(2));
}

TEST(C64VicPicture, ExtendedColourTurnsOnAtPixelFourAndOffAtPixelSix) {
  VicMachine b;
  SetUpScreen(b);
  // Characters n and n AND 3F look alike, so the ECM fetch address does not matter.
  for (uint32_t i = 0x200; i < 0x800; ++i) b.ram()[c64test::kCharset + i] = b.ram()[c64test::kCharset + (i & 0x1FF)];
  b.Write(17, 0x1B);
  b.Write(22, 0x08);
  b.Frames(1);
  const uint32_t line = 51 + 8 * 5 + 2, y = line - 51;
  b.RunTo(line, 30);
  b.Write(17, 0x5B);
  b.RunTo(line, 40);
  b.Write(17, 0x1B);
  b.Frames(1);
  auto expect_cycle = [&](uint32_t cycle, uint32_t ecm_from, uint32_t ecm_to) {
    const uint32_t cell = (y / 8) * 40 + (cycle - 18);
    for (uint32_t p = 0; p < 8; ++p) {
      const uint32_t x = (cycle - 18) * 8 + p;
      const bool ecm = p >= ecm_from && p < ecm_to;
      const uint8_t pointer = b.ram()[c64test::kScreen + cell];
      const uint8_t byte = b.ram()[c64test::kCharset + pointer * 8 + y % 8];
      const uint32_t colour = b.ram()[c64test::kColourRam + cell] & 15;
      const uint32_t want = (byte >> (7 - p) & 1) ? colour : kBackground[ecm ? pointer >> 6 : 0];
      EXPECT_EQ(b.WindowPixel(x, y), Palette(want)) << "cycle " << cycle << " pixel " << p;
    }
  };
  expect_cycle(29, 8, 8);
  expect_cycle(30, 4, 8);
  expect_cycle(35, 0, 8);
  expect_cycle(40, 0, 6);
  expect_cycle(41, 8, 8);
}

TEST(C64VicPicture, SpritesOverTextWithPriorityAndBothCollisions) {
  VicMachine b;
  SetUpScreen(b);
  b.Write(17, 0x1B);
  b.Write(22, 0x08);
  uint8_t enable = 0, high = 0, x_expand = 0, y_expand = 0, multi = 0, behind = 0;
  for (const SpriteSetup& s : kSprites) {
    const uint8_t bit = uint8_t(1u << s.n);
    b.ram()[c64test::kScreen + 0x3F8 + s.n] = uint8_t(0xC0 + s.n);
    b.Write(s.n * 2, uint8_t(s.x));
    b.Write(s.n * 2 + 1, s.y);
    b.Write(39 + s.n, s.colour);
    enable |= bit;
    if (s.x > 255) high |= bit;
    if (s.x_expand) x_expand |= bit;
    if (s.y_expand) y_expand |= bit;
    if (s.multicolour) multi |= bit;
    if (s.behind) behind |= bit;
  }
  b.Write(16, high);
  b.Write(21, enable);
  b.Write(23, y_expand);
  b.Write(27, behind);
  b.Write(28, multi);
  b.Write(29, x_expand);
  b.Write(37, kSpriteMulticolour[0]);
  b.Write(38, kSpriteMulticolour[1]);
  b.Write(26, 0x06);
  b.Frames(2);

  const c64test::SpriteFrame frame = c64test::CompareSpriteFrame(b, kBackground, kBorder);
  EXPECT_EQ(frame.difference, "");
  const uint8_t sprite_sprite = frame.sprite_sprite, sprite_data = frame.sprite_data;
  ASSERT_NE(sprite_sprite, 0) << "the sprites are placed to overlap";
  EXPECT_EQ(b.Read(30), sprite_sprite);
  EXPECT_EQ(b.Read(30), 0) << "cleared by the read";
  EXPECT_EQ(b.Read(31), sprite_data);
  EXPECT_EQ(b.Read(31), 0);
  EXPECT_EQ(b.Read(25) & 0x86, 0x86) << "both collision sources, and the IRQ bit";
  EXPECT_TRUE(b.m().GetCPU()->TestIRQ(b.vic().GetIrqBit()));
}

}  // namespace
