// Sprites of both modes over the chip's own frames: per-line limits, the
// end-of-table marks, colour 0, the CC and IC bits, collisions with their
// coordinates, magnification and the early clock.
#include <gtest/gtest.h>

#include "tests/machines/chips/vdp/vdp_picture_rig.h"

namespace {

using vdptest::L;
using vdptest::PictureRig;
using vdptest::Rgb;

// G1 tables (preset 1): attributes at 0x1B00, patterns at 0x3800.
constexpr uint32_t kAttr1 = 0x1B00, kPatterns1 = 0x3800;
// G4 tables (preset 5): attributes at 0x7600, their colours 512 bytes below, patterns at 0x7800.
constexpr uint32_t kAttr2 = 0x7600, kColours2 = 0x7400, kPatterns2 = 0x7800;

class SpriteRig : public PictureRig {
 public:
  explicit SpriteRig(uint32_t preset, int32_t type = MSX_VDP::kVDP9938) : PictureRig(type) {
    Reg(7, 0x04);
    Screen(preset);
    patterns_ = preset == 1 ? kPatterns1 : kPatterns2;
    for (uint32_t i = 0; i < 8; ++i) Vram()[patterns_ + i] = 0xFF;  // pattern 0 solid
    // Every entry past the ones a test sets ends nothing and shows nowhere.
    for (int32_t n = 0; n < 32; ++n) Sprite(preset == 1 ? kAttr1 : kAttr2, n, 0xC0, 0, 0, 0);
  }
  // Mode 2: the colour byte of each of the sprite's 16 lines.
  void Colour2(int32_t n, uint8_t colour) {
    for (uint32_t row = 0; row < 16; ++row) Vram()[kColours2 + uint32_t(n) * 16 + row] = colour;
  }
  // One frame with S#0 cleared at its start, stopped after the display
  // line given: the status the sprites of the lines above left.
  uint8_t StatusAfter(int32_t display_line) {
    Frame();
    Status(0);
    RunTo(vdp->GetFrameStart() + uint32_t(Row(display_line) + 1) * L);
    return vdp->GetStatusRegister(0);
  }
  uint32_t patterns_ = 0;
};

TEST(VdpSprites, ModeOneShowsFourPerLineAndFlagsTheFifth) {
  SpriteRig r(1);
  for (int32_t n = 0; n < 5; ++n) r.Sprite(kAttr1, n, 9, uint8_t(n * 20), 0, uint8_t(2 + n));
  const uint8_t s0 = r.StatusAfter(12);
  EXPECT_EQ(s0 & 0x5F, 0x40 | 4);
  r.Frame();
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(r.Px(10, n * 20), r.Pal(uint32_t(2 + n))) << n;
  EXPECT_EQ(r.Px(10, 80), r.Pal(4)) << "the fifth is not shown";
  EXPECT_EQ(r.Px(9, 0), r.Pal(4)) << "a sprite shows from the line after its Y";
  EXPECT_EQ(r.Px(17, 0), r.Pal(2));
  EXPECT_EQ(r.Px(18, 0), r.Pal(4));
}

TEST(VdpSprites, ModeOneY208EndsTheTable) {
  SpriteRig r(1);
  r.Sprite(kAttr1, 0, 9, 0, 0, 2);
  r.Sprite(kAttr1, 3, 208, 0, 0, 0);
  r.Sprite(kAttr1, 4, 9, 100, 0, 6);
  EXPECT_EQ(r.StatusAfter(12) & 0x5F, 3) << "the terminating entry's number";
  r.Frame();
  EXPECT_EQ(r.Px(10, 0), r.Pal(2));
  EXPECT_EQ(r.Px(10, 100), r.Pal(4));
}

TEST(VdpSprites, ModeOneColourZeroIsInvisibleButCollides) {
  SpriteRig r(1);
  r.Sprite(kAttr1, 0, 9, 0, 0, 0);
  r.Sprite(kAttr1, 1, 9, 4, 0, 5);
  EXPECT_EQ(r.StatusAfter(12) & 0x20, 0x20);
  // The first collision: the leftmost sprite pixel + 12, the line + 8.
  EXPECT_EQ(r.vdp->GetStatusRegister(3), 12);
  EXPECT_EQ(r.vdp->GetStatusRegister(4), 0);
  EXPECT_EQ(r.vdp->GetStatusRegister(5), 9 + 8);
  EXPECT_EQ(r.vdp->GetStatusRegister(6), 0);
  r.Frame();
  EXPECT_EQ(r.Px(10, 0), r.Pal(4));
  EXPECT_EQ(r.Px(10, 4), r.Pal(5));
}

TEST(VdpSprites, ModeTwoShowsEightPerLineAndFlagsTheNinth) {
  SpriteRig r(5);
  for (int32_t n = 0; n < 9; ++n) {
    r.Sprite(kAttr2, n, 9, uint8_t(n * 20), 0, 0);
    r.Colour2(n, uint8_t(2 + n));
  }
  EXPECT_EQ(r.StatusAfter(12) & 0x5F, 0x40 | 8);
  r.Frame();
  for (int32_t n = 0; n < 8; ++n) EXPECT_EQ(r.Px(10, n * 20), r.Pal(uint32_t(2 + n))) << n;
  EXPECT_EQ(r.Px(10, 160), r.Pal(0)) << "the ninth is not shown";
}

TEST(VdpSprites, ModeTwoY216EndsTheTable) {
  SpriteRig r(5);
  r.Sprite(kAttr2, 0, 9, 0, 0, 0);
  r.Colour2(0, 3);
  r.Sprite(kAttr2, 1, 216, 0, 0, 0);
  r.Sprite(kAttr2, 2, 9, 100, 0, 0);
  r.Colour2(2, 6);
  r.Frame();
  EXPECT_EQ(r.Px(10, 0), r.Pal(3));
  EXPECT_EQ(r.Px(10, 100), r.Pal(0));
}

TEST(VdpSprites, ModeTwoCcSpriteOrsIntoTheOneBeforeAndNeverCollides) {
  SpriteRig r(5);
  r.Sprite(kAttr2, 0, 9, 0, 0, 0);
  r.Colour2(0, 0x02);
  r.Sprite(kAttr2, 1, 9, 4, 0, 0);
  r.Colour2(1, 0x40 | 0x04);
  EXPECT_EQ(r.StatusAfter(12) & 0x20, 0);
  r.Frame();
  EXPECT_EQ(r.Px(10, 0), r.Pal(2));
  EXPECT_EQ(r.Px(10, 4), r.Pal(6)) << "2 OR 4 where they overlap";
  EXPECT_EQ(r.Px(10, 8), r.Pal(4));
}

TEST(VdpSprites, ModeTwoCcSpriteFirstOnItsLineIsNotShown) {
  SpriteRig r(5);
  r.Sprite(kAttr2, 0, 9, 100, 0, 0);
  r.Colour2(0, 0x40 | 0x05);
  r.Sprite(kAttr2, 1, 50, 0, 0, 0);  // keeps the frame's CC mask open
  r.Colour2(1, 0x03);
  r.Frame();
  EXPECT_EQ(r.Px(10, 100), r.Pal(0));
  EXPECT_EQ(r.Px(51, 0), r.Pal(3));
}

TEST(VdpSprites, ModeTwoCollisionRulesForIcColourZeroAndTp) {
  struct Case {
    const char* name;
    uint8_t first_colour;
    bool tp;
    bool collides;
  };
  const Case cases[] = {
      {"two opaque sprites", 0x03, false, true},
      {"IC never collides", 0x20 | 0x03, false, false},
      {"colour 0 neither shows nor collides", 0x00, false, false},
      {"colour 0 with TP collides", 0x00, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpriteRig r(5);
    if (c.tp) r.Reg(8, 0x28);
    r.Sprite(kAttr2, 0, 29, 50, 0, 0);
    r.Colour2(0, c.first_colour);
    r.Sprite(kAttr2, 1, 29, 54, 0, 0);
    r.Colour2(1, 0x05);
    EXPECT_EQ(r.StatusAfter(40) & 0x20, c.collides ? 0x20 : 0);
    if (c.collides) {
      EXPECT_EQ(r.vdp->GetStatusRegister(3), 50 + 12);
      EXPECT_EQ(r.Status(5), 29 + 8) << "S#5 reads the low byte of the line + 8";
      EXPECT_EQ(r.vdp->GetStatusRegister(6), 0);
    }
    r.Frame();
    if ((c.first_colour & 15) == 0 && !c.tp) {
      EXPECT_EQ(r.Px(30, 50), r.Pal(0));
      EXPECT_EQ(r.Px(30, 54), r.Pal(5));
    }
  }
}

TEST(VdpSprites, MovedSpritesLeaveNeitherPixelsNorCollisionsBehind) {
  for (const uint32_t preset : {1u, 5u}) {
    SCOPED_TRACE(preset);
    SpriteRig r(preset);
    const uint32_t attr = preset == 1 ? kAttr1 : kAttr2;
    const uint32_t background = preset == 1 ? r.Pal(4) : r.Pal(0);
    const auto put = [&](int32_t n, uint8_t x, uint8_t colour) {
      r.Sprite(attr, n, 9, x, 0, preset == 1 ? colour : 0);
      if (preset != 1) r.Colour2(n, colour);
    };
    // Two overlapping sprites on the right, then both moved: the first stays
    // where the pair was alone and the second goes to the left edge.
    put(0, 200, 2);
    put(1, 204, 3);
    ASSERT_EQ(r.StatusAfter(12) & 0x20, 0x20);
    r.Frame();
    ASSERT_EQ(r.Px(10, 209), r.Pal(3));
    put(0, 196, 2);
    put(1, 0, 3);
    EXPECT_EQ(r.StatusAfter(12) & 0x20, 0) << "no collision where the pair was";
    r.Frame();
    for (const int32_t line : {10, 11, 17})
      for (const int32_t x : {204, 208, 211}) EXPECT_EQ(r.Px(line, x), background) << line << " " << x;
    EXPECT_EQ(r.Px(10, 196), r.Pal(2));
    EXPECT_EQ(r.Px(10, 0), r.Pal(3));
  }
}

TEST(VdpSprites, MagnificationDoublesAndEarlyClockMovesLeft) {
  for (uint32_t preset : {1u, 5u}) {
    SCOPED_TRACE(preset);
    SpriteRig r(preset);
    const uint32_t table = preset == 1 ? kAttr1 : kAttr2;
    r.Vram()[r.patterns_ + 8] = 0x80;  // pattern 1: the left pixel of its first row
    r.Sprite(table, 0, 9, 100, 1, preset == 1 ? 0x07 : 0);
    r.Sprite(table, 1, 59, 40, 0, preset == 1 ? 0x80 | 0x09 : 0);
    if (preset == 5) {
      r.Colour2(0, 0x07);
      r.Colour2(1, 0x80 | 0x09);
    }
    r.Reg(1, 0x41);  // MAG
    r.Frame();
    const uint32_t back = preset == 1 ? r.Pal(4) : r.Pal(0);
    // One set bit becomes 2 x 2 pixels.
    for (int32_t line : {10, 11})
      for (int32_t x : {100, 101}) EXPECT_EQ(r.Px(line, x), r.Pal(7)) << line << "," << x;
    EXPECT_EQ(r.Px(10, 102), back);
    EXPECT_EQ(r.Px(12, 100), back);
    // EC: X 40 starts at 8, and the magnified 8 columns cover 16 pixels.
    EXPECT_EQ(r.Px(60, 7), back);
    EXPECT_EQ(r.Px(60, 8), r.Pal(9));
    EXPECT_EQ(r.Px(60, 23), r.Pal(9));
    EXPECT_EQ(r.Px(60, 24), back);
  }
}

TEST(VdpSprites, SixteenWideSpritesTakeFourQuarters) {
  SpriteRig r(5);
  uint8_t* vram = r.Vram();
  // Pattern 4 (asked as 6: the low two bits are dropped): left column rows
  // 0-15 then right column rows 0-15.
  vram[kPatterns2 + 4 * 8 + 0] = 0x80;
  vram[kPatterns2 + 4 * 8 + 16 + 0] = 0x01;
  vram[kPatterns2 + 4 * 8 + 15] = 0x01;
  r.Sprite(kAttr2, 0, 9, 0, 6, 0);
  r.Colour2(0, 0x0C);
  r.Reg(1, 0x42);
  r.Frame();
  EXPECT_EQ(r.Px(10, 0), r.Pal(12));
  EXPECT_EQ(r.Px(10, 15), r.Pal(12));
  EXPECT_EQ(r.Px(10, 7), r.Pal(0));
  EXPECT_EQ(r.Px(25, 7), r.Pal(12));
}

// G7 sprites take the fixed sprite colours; the YJK modes (with and without
// YAE) over the same G7 tables take the palette.
TEST(VdpSprites, G7SpritesTakeTheFixedColoursAndYjkSpritesThePalette) {
  for (const uint8_t r25 : {0x00, 0x08, 0x18}) {
    SCOPED_TRACE(int(r25));
    PictureRig r(MSX_VDP::kVDP9958);
    r.Screen(8);
    r.Reg(25, r25);
    // G7 tables: attributes at 0xFA00, colours at 0xF800, patterns at 0xF000,
    // all through the planar swap.
    const auto poke = [&](uint32_t a, uint8_t v) { r.vdp->VPoke(a, v); };
    for (uint32_t i = 0; i < 8; ++i) poke(0xF000 + i, 0xFF);
    for (int32_t n = 0; n < 32; ++n) poke(0xFA00 + uint32_t(n) * 4, 0xD8);
    poke(0xFA00, 9);
    poke(0xFA01, 20);
    poke(0xFA02, 0);
    for (uint32_t row = 0; row < 16; ++row) poke(0xF800 + row, 8);
    r.Frame();
    // YJK moves the whole picture 4 pixels right.
    const int32_t border = r25 ? 12 : 8;
    EXPECT_EQ(r.Px(10, 20, border), r25 ? r.Pal(8) : Rgb(0xFF, 0x91, 0x48));
    EXPECT_EQ(r.Px(10, 19, border), Rgb(0, 0, 0)) << "VRAM 0 is black in G7 and YJK alike";
    EXPECT_NE(r.Pal(8), Rgb(0xFF, 0x91, 0x48)) << "the two colours must differ for the test to tell";
  }
}

}  // namespace
