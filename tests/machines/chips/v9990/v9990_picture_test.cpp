// The picture: P1's two layers and their priority split, sprites and their
// per-line limit, the bitmap colour codings, vertical scroll origins,
// cursors, borders and the backdrop event.
#include <gtest/gtest.h>

#include "tests/machines/chips/v9990/v9990_picture_rig.h"
#include "tests/support/test_support.h"

namespace {

using v9990test::kLine;
using v9990test::Level;
using v9990test::PictureRig;
using v9990test::Rgb;

// P1 with layer A solid in colour 1 and layer B solid in colour 2.
void TwoSolidLayers(PictureRig& r) {
  r.Palette(1, 31, 0, 0);
  r.Palette(2, 0, 31, 0);
  for (uint32_t row = 0; row < 8; ++row)
    for (uint32_t i = 0; i < 4; ++i) {
      r.Vram()[row * 128 + i] = 0x11;
      r.Vram()[0x40000 + row * 128 + i] = 0x22;
    }
}

TEST(V9990Picture, P1PrioritySplitPutsBBehindAInTheTopLeftCorner) {
  PictureRig r;
  r.Screen(0x00, false);
  TwoSolidLayers(r);
  r.Reg(27, 0x05);
  r.Frame();
  const uint32_t a = Rgb(255, 0, 0), b = Rgb(0, 255, 0);
  struct Case {
    int32_t line, x;
    uint32_t colour;
  };
  const Case cases[] = {{0, 0, a}, {63, 63, a}, {10, 64, b}, {63, 200, b}, {64, 0, b}, {200, 10, b}};
  for (const Case& c : cases) EXPECT_EQ(r.Px(c.line, c.x), c.colour) << c.line << "," << c.x;
  // Without a split A is behind B everywhere but for the default 256 x 256.
  r.Reg(27, 0x00);
  r.Frame();
  EXPECT_EQ(r.Px(100, 100), a);
  EXPECT_EQ(r.Px(100, 260), b);
}

TEST(V9990Picture, P1LayersScrollAndShowTheBackdropThroughPixel0) {
  struct Case {
    uint8_t r19, r20;
    int32_t x;  // where the tile's first pixel lands
  };
  const Case cases[] = {{0, 0, 8}, {2, 0, 6}, {0, 1, 0}, {7, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    PictureRig r;
    r.Screen(0x00, false);
    r.Palette(3, 0, 0, 31);
    r.Palette(4, 31, 31, 0);
    r.Palette(5, 0, 31, 31);
    r.Reg(15, 3);
    // Layer A, tile 1 at column 1 of row 0; its top row starts with pixels 4 and 5.
    r.Poke(0x7C000 + 2, {1, 0});
    r.Poke(4, {0x45, 0x00, 0x00, 0x00});
    r.Reg(19, c.r19);
    r.Reg(20, c.r20);
    r.Frame();
    const uint32_t backdrop = Rgb(0, 0, Level(31));
    EXPECT_EQ(r.Px(0, c.x), Rgb(Level(31), Level(31), 0));
    EXPECT_EQ(r.Px(0, c.x + 1), Rgb(0, Level(31), Level(31)));
    EXPECT_EQ(r.Px(0, c.x + 2), backdrop);
    EXPECT_EQ(r.Px(1, c.x), backdrop);
  }
}

TEST(V9990Picture, SixteenSpritesALineAndHiddenOnesTakeAPlace) {
  struct Case {
    int hidden;  // entry with the hidden bit, or -1
    int drawn;
  };
  const Case cases[] = {{-1, 16}, {5, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    PictureRig r;
    r.Screen(0x00);
    r.Palette(3, 31, 0, 31);
    // Sprite pattern 1, solid colour 3.
    for (uint32_t row = 0; row < 16; ++row)
      for (uint32_t i = 0; i < 8; ++i) r.Vram()[row * 128 + 8 + i] = 0x33;
    for (int i = 0; i < 17; ++i)
      r.Poke(0x3FE00 + uint32_t(i) * 4, {9, 1, uint8_t(i * 16), uint8_t(i == c.hidden ? 0x10 : 0)});
    r.Frame();
    const uint32_t sprite = Rgb(Level(31), 0, Level(31));
    int drawn = 0;
    for (int i = 0; i < 17; ++i) {
      const bool on = r.Px(12, i * 16) == sprite && r.Px(12, i * 16 + 15) == sprite;
      drawn += on;
      if (i == c.hidden || i == 16) {
        EXPECT_FALSE(on) << i;
      }
    }
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_NE(r.Px(9, 0), sprite);  // Y 9 starts on line 10
    EXPECT_EQ(r.Px(10, 0), sprite);
    EXPECT_EQ(r.Px(25, 0), sprite);
    EXPECT_NE(r.Px(26, 0), sprite);
  }
}

TEST(V9990Picture, SpritesWrapAtTheTopAndTheLeftEdge) {
  PictureRig r;
  r.Screen(0x00);
  r.Palette(3, 31, 0, 31);
  r.Palette(4, 0, 31, 0);
  // Pattern 1: pixels 0-3 colour 4, the rest colour 3.
  for (uint32_t row = 0; row < 16; ++row) {
    r.Poke(row * 128 + 8, {0x44, 0x44, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33});
  }
  r.Poke(0x3FE00, {255, 1, 0xFC, 0x03});  // Y 255, X 1020
  r.Frame();
  const uint32_t body = Rgb(Level(31), 0, Level(31));
  EXPECT_EQ(r.Px(0, 0), body);  // pixels 0-3 are left of the display
  EXPECT_EQ(r.Px(0, 11), body);
  EXPECT_NE(r.Px(0, 12), body);
  EXPECT_EQ(r.Px(15, 0), body);
  EXPECT_NE(r.Px(16, 0), body);
}

TEST(V9990Picture, SpritesBehindTheFrontLayerAndOff) {
  PictureRig r;
  r.Screen(0x00);
  TwoSolidLayers(r);
  r.Palette(3, 31, 0, 31);
  for (uint32_t row = 0; row < 16; ++row)
    for (uint32_t i = 0; i < 8; ++i) r.Vram()[row * 128 + 8 + i] = 0x33;
  // Layer A, the front layer here, is transparent in columns 136-151 of
  // tile row 1 (pattern 5 is empty): B shows there.
  r.Poke(0x7C000 + 128 + 34, {5, 0, 5, 0});
  r.Poke(0x3FE00, {9, 1, 100, 0x00});  // in front
  r.Poke(0x3FE04, {9, 1, 140, 0x20});  // behind the front layer, over the back one
  r.Poke(0x3FE08, {9, 1, 60, 0x20});   // behind, and covered
  r.Frame();
  const uint32_t sprite = Rgb(Level(31), 0, Level(31)), a = Rgb(255, 0, 0), b = Rgb(0, 255, 0);
  EXPECT_EQ(r.Px(12, 100), sprite);
  EXPECT_EQ(r.Px(12, 140), sprite);
  EXPECT_EQ(r.Px(12, 60), a);
  r.Reg(8, 0xC0);  // sprites off
  r.Frame();
  EXPECT_EQ(r.Px(12, 100), a);
  EXPECT_EQ(r.Px(12, 140), b);
}

TEST(V9990Picture, P2TilesAndSpritesComeFromTheInterleavedImage) {
  PictureRig r;
  r.Screen(0x40);
  r.Palette(6, 31, 0, 0);
  r.Palette(7, 0, 31, 0);
  r.Palette(9, 0, 0, 31);
  r.Palette(4, 9, 9, 9);
  r.Reg(15, 4);
  r.RunFor(kLine);
  // Name table at linear 7C000h: column 2 of row 0 shows pattern 1, whose
  // top row is at linear 4 in a 512-wide pattern image.
  r.Poke(0x7C004, {1, 0});
  r.Linear(4) = 0x67;
  // Sprite 0 at Y 9, X 40, pattern 1: its row 3 is at linear (3 x 32 + 1) x 8.
  r.Poke(0x3FE00, {9, 1, 40, 0});
  r.Linear((3 * 32 + 1) * 8) = 0x90;
  r.Frame();
  const uint32_t backdrop = r.Pal(4);
  EXPECT_EQ(r.Px(0, 16), r.Pal(6));
  EXPECT_EQ(r.Px(0, 17), r.Pal(7));
  EXPECT_EQ(r.Px(0, 18), backdrop);
  EXPECT_EQ(r.Px(1, 16), backdrop);
  EXPECT_EQ(r.Px(13, 40), r.Pal(9));
  EXPECT_EQ(r.Px(13, 41), backdrop);
  EXPECT_EQ(r.Px(12, 40), backdrop);
  // The layer scrolls over 1024 pixels.
  r.Reg(20, 2);
  r.Frame();
  EXPECT_EQ(r.Px(0, 0), r.Pal(6));
}

TEST(V9990Picture, BitmapColourCodings) {
  struct Case {
    const char* name;
    uint8_t r6, r13;
    std::vector<uint8_t> bytes;  // linear from 0
    int32_t x;
    uint32_t r, g, b;  // 5-bit levels
  };
  const Case cases[] = {
      {"16 bits white", 0x83, 0x00, {0xFF, 0x7F}, 0, 31, 31, 31},
      {"16 bits, bit 15 only: black", 0x83, 0x00, {0x00, 0x00, 0x00, 0x80}, 1, 0, 0, 0},
      {"16 bits green red blue", 0x83, 0x00, {0x00, 0x00, 0x00, 0x00, 0x23, 0x10}, 2, 1, 4, 3},
      {"8-bit direct", 0x82, 0x40, {0xFF, 0x49}, 1, 9, 9, 11},
      {"YJK white", 0x82, 0x80, {0xF8, 0xF8, 0xF8, 0xF8}, 2, 31, 31, 31},
      {"YJK q", 0x82, 0x80, {0x84, 0x80, 0x80, 0x80}, 3, 16, 20, 19},
      {"YUV q", 0x82, 0xC0, {0x84, 0x80, 0x80, 0x80}, 3, 16, 19, 20},
      {"YJK negative p", 0x82, 0x80, {0x80, 0x80, 0x80, 0x87}, 0, 8, 16, 24},
      {"YJK clamps", 0x82, 0x80, {0x03, 0x00, 0x00, 0x00}, 1, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRig r;
    r.Screen(c.r6, false);
    r.Reg(13, c.r13);
    r.RunFor(kLine);
    for (size_t i = 0; i < c.bytes.size(); ++i) r.Linear(uint32_t(i)) = c.bytes[i];
    r.Frame();
    EXPECT_EQ(r.Px(0, c.x), Rgb(Level(c.r), Level(c.g), Level(c.b)));
  }
}

TEST(V9990Picture, PaletteModesAddTheirOffsets) {
  struct Case {
    const char* name;
    uint8_t r6, r13, byte;
    int32_t x;
    uint32_t index;
  };
  const Case cases[] = {
      {"2 bits", 0x80, 0x03, 0x1B, 3, 15},           // pixel 3 + 3 x 4
      {"4 bits", 0x81, 0x08, 0x5A, 1, 42},           // pixel 10 + 2 x 16
      {"8-bit palette", 0x82, 0x00, 0xC7, 0, 7},     // 0xC7 AND 0x3F
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRig r;
    r.Screen(c.r6, false);
    r.Reg(13, c.r13);
    r.Palette(uint8_t(c.index), 7, 17, 27);
    r.Linear(0) = c.byte;
    r.Frame();
    EXPECT_EQ(r.Px(0, c.x), Rgb(Level(7), Level(17), Level(27)));
  }
}

TEST(V9990Picture, WritingR17WhileDisplayingRestartsScrollAtTheNextLine) {
  PictureRig r;
  r.Screen(0x82, false);
  for (uint8_t i = 0; i < 64; ++i) r.Palette(i, i & 31, uint8_t(i >> 5), 0);
  for (uint32_t y = 0; y < 256; ++y) r.Linear(y * 256) = uint8_t(y & 63);
  r.NextFrame();
  const uint32_t start = r.chip->GetFrameStart();
  r.RunTo(start + uint32_t(r.chip->GetVerticalDisplayStart() + 40) * kLine + 100);
  r.Reg(17, 7);
  r.NextFrame();
  EXPECT_EQ(r.Px(39, 0), r.Pal(39));
  EXPECT_EQ(r.Px(40, 0), r.Pal(7));
  EXPECT_EQ(r.Px(41, 0), r.Pal(8));
  // The next frame counts from the display start again.
  r.NextFrame();
  EXPECT_EQ(r.Px(0, 0), r.Pal(7));
  EXPECT_EQ(r.Px(40, 0), r.Pal(47));
}

TEST(V9990Picture, CursorsDrawOverTheBitmap) {
  PictureRig r;
  r.Screen(0x82);
  r.Palette(6, 31, 31, 0);
  r.Reg(28, 1);  // cursor colours from entry 4
  // Cursor 0: Y 19 (shows from line 20), X 300 - 256 = 44 + bits 9-8 = 1, colour 2.
  r.Linear(0x7FE00) = 19;
  r.Linear(0x7FE02) = 0;
  r.Linear(0x7FE04) = 44;
  r.Linear(0x7FE06) = 0x80;
  r.Linear(0x7FF00) = 0xA0;  // row 0: bits 31 and 29
  // Cursor 1 hidden.
  r.Linear(0x7FE0E) = 0x10;
  r.Linear(0x7FF80) = 0xFF;
  r.Frame();
  const uint32_t cursor = Rgb(Level(31), Level(31), 0);
  EXPECT_EQ(r.Px(20, 44), cursor);
  EXPECT_NE(r.Px(20, 45), cursor);
  EXPECT_EQ(r.Px(20, 46), cursor);
  EXPECT_NE(r.Px(19, 44), cursor);
  EXPECT_NE(r.Px(21, 44), cursor);
  EXPECT_NE(r.Px(0, 0), cursor);  // cursor 1 is hidden
}

TEST(V9990Picture, BordersAreTheBackdropOrBlackInTheWideModes) {
  struct Case {
    uint8_t r6;
    bool clock;
    bool black;
  };
  const Case cases[] = {{0x81, false, false}, {0x91, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.r6));
    PictureRig r;
    r.Reg(8, 0x80);
    r.Mode(c.r6, 0, c.clock);
    r.Palette(9, 31, 0, 0);
    r.Reg(15, 9);
    r.Frame();
    const uint32_t border = c.black ? Rgb(0, 0, 0) : Rgb(255, 0, 0);
    EXPECT_EQ(r.At(0, 0), border);
    // The line past the display (the wide modes' display starts above the window).
    EXPECT_EQ(r.Px(c.black ? 240 : -1, 0), border);
    EXPECT_EQ(r.Px(10, -1), border);
  }
}

TEST(V9990Picture, DisplayOffShowsOnlyTheBorder) {
  PictureRig r;
  r.Reg(8, 0x00);
  r.Mode(0x82);
  r.Palette(9, 31, 0, 0);
  r.Reg(15, 9);
  r.Linear(0) = 1;
  r.Frame();
  EXPECT_EQ(r.Px(0, 0), Rgb(255, 0, 0));
}

TEST(V9990Events, BackdropEventFiresOncePerChange) {
  PictureRig r;
  fwtest::EventRecorder back;
  r.machine.AddEvent(ZK_EVENT_VDP_CHANGE_BACK_COLOR, &fwtest::EventRecorder::Callback, &back);
  r.Palette(0, 0, 31, 31);  // only the red byte changes the colour
  ASSERT_EQ(back.calls.size(), 1u);
  EXPECT_EQ(back.calls[0], (std::vector<int32_t>{int32_t(Rgb(0, 255, 255))}));
  EXPECT_EQ(r.chip->border_color_, Rgb(0, 255, 255));
  r.Palette(5, 1, 2, 3);  // not the backdrop
  r.Reg(15, 0);           // the same entry
  EXPECT_EQ(back.calls.size(), 1u);
  r.Reg(15, 1);  // entry 1 is still white
  ASSERT_EQ(back.calls.size(), 2u);
  EXPECT_EQ(back.calls[1], (std::vector<int32_t>{int32_t(Rgb(255, 255, 255))}));
}

TEST(V9990Picture, UnknownColourModesOnlyLog) {
  PictureRig r;
  r.Screen(0x83);
  EXPECT_EQ(r.Renderer().GetColourMode(), 5);
  kt::LogCapture log;
  r.Renderer().SetColourMode(12);
  EXPECT_TRUE(log.Contains("V9990_COLORMODE = 12"));
  EXPECT_EQ(r.Renderer().GetColourMode(), 5);
}

TEST(V9990Picture, InterlacedFieldSelectDrawsEveryOtherImageLine) {
  PictureRig r;
  r.Screen(0x82, false, 0x06);  // interlace with field select
  for (uint8_t i = 0; i < 64; ++i) r.Palette(i, i & 31, uint8_t(i >> 5), 0);
  for (uint32_t y = 0; y < 512; ++y) r.Linear(y * 256) = uint8_t(y & 63);
  r.Frame();
  // The frame just drawn had the field before the new frame's flip.
  const uint32_t field = r.chip->IsEvenOdd() ? 0 : 1;
  for (int32_t n : {0, 1, 10, 30}) EXPECT_EQ(r.Px(n, 0), r.Pal((2 * uint32_t(n) + field) & 63)) << n;
}

}  // namespace
