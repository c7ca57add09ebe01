// Every screen mode drawn by the chip's own raster into its frame buffer:
// known VRAM set-ups, with the expected pixels worked out from the row
// layout, the table addressing and the colour formulas of each mode.
#include <gtest/gtest.h>

#include <functional>

#include "tests/machines/chips/vdp/vdp_picture_rig.h"

namespace {

using vdptest::PictureRig;
using vdptest::Rgb;

struct ModeCase {
  const char* name;
  int32_t type;
  uint32_t preset;
  uint32_t width;
  std::function<void(PictureRig&)> setup;
  std::function<void(PictureRig&)> check;
};

const ModeCase kModes[] = {
    {"text 1 on a V9938: 9-pixel border, 8 backdrop, then 6-pixel characters", MSX_VDP::kVDP9938, 0, 256,
     [](PictureRig& r) {
       r.Poke(0x000, {1});
       r.Poke(0x808, {0xA8});
     },
     [](PictureRig& r) {
       const int32_t row = r.Row(0);
       for (int32_t x : {0, 8, 16}) EXPECT_EQ(r.At(row, x), r.Pal(4)) << x;
       const uint32_t expected[6] = {15, 4, 15, 4, 15, 4};
       for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(r.At(row, 17 + i), r.Pal(expected[i])) << i;
       EXPECT_EQ(r.At(row, 257), r.Pal(4)) << "the right backdrop block";
     }},
    {"text 1 on a TMS: the same line three pixels further left", MSX_VDP::kTMS99x8A, 0, 256,
     [](PictureRig& r) {
       r.Poke(0x000, {1});
       r.Poke(0x808, {0xA8});
     },
     [](PictureRig& r) {
       const int32_t row = r.Row(0);
       EXPECT_EQ(r.At(row, 13), r.Pal(4));
       EXPECT_EQ(r.At(row, 14), r.Pal(15));
       EXPECT_EQ(r.At(row, 15), r.Pal(4));
       EXPECT_EQ(r.At(row, 16), r.Pal(15));
     }},
    {"G1: name, pattern and the colour byte of ch >> 3", MSX_VDP::kVDP9938, 1, 256,
     [](PictureRig& r) {
       r.Poke(0x1800 + 3, {0x08});
       r.Poke(0x0040, {0xA5});
       r.Poke(0x2001, {0x6C});
     },
     [](PictureRig& r) {
       const uint32_t expected[8] = {6, 12, 6, 12, 12, 6, 12, 6};
       for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(r.Px(0, 24 + i), r.Pal(expected[i])) << i;
     }},
    {"G2: the second third takes patterns and colours 2 KB up", MSX_VDP::kVDP9938, 2, 256,
     [](PictureRig& r) {
       r.Poke(0x1800 + 8 * 32, {5});
       r.Poke(0x0828, {0xF0});
       r.Poke(0x2828, {0x3D});
       r.Poke(0x0028, {0x0F});  // the first third's pattern 5 is not used
     },
     [](PictureRig& r) {
       for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(r.Px(64, i), r.Pal(i < 4 ? 3 : 13)) << i;
     }},
    {"multicolour: two 4-pixel halves from the nibbles of the pattern byte", MSX_VDP::kVDP9938, 3, 256,
     [](PictureRig& r) {
       r.Poke(0x0800 + 2, {3});
       r.Poke(0x0018, {0x7C});
     },
     [](PictureRig& r) {
       for (int32_t line : {0, 3})
         for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(r.Px(line, 16 + i), r.Pal(i < 4 ? 7 : 12)) << line << "," << i;
     }},
    {"G4: two pixels per byte, high nibble first, 128 bytes a line", MSX_VDP::kVDP9938, 5, 256,
     [](PictureRig& r) {
       r.Poke(0, {0x2F, 0xA5});
       r.Poke(128, {0x93});
     },
     [](PictureRig& r) {
       const uint32_t expected[4] = {2, 15, 10, 5};
       for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r.Px(0, i), r.Pal(expected[i])) << i;
       EXPECT_EQ(r.Px(1, 0), r.Pal(9));
       EXPECT_EQ(r.Px(1, 1), r.Pal(3));
     }},
    {"G5: 512 wide, four pixels per byte from bits 7-6", MSX_VDP::kVDP9938, 6, 512,
     [](PictureRig& r) { r.Poke(0, {0xE4}); },
     [](PictureRig& r) {
       const uint32_t expected[4] = {3, 2, 1, 0};
       for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r.Px(0, i, 16), r.Pal(expected[i])) << i;
     }},
    {"G6: 512 wide, bytes alternate between the two banks", MSX_VDP::kVDP9938, 7, 512,
     [](PictureRig& r) {
       r.Poke(0, {0x12});
       r.Poke(0x10000, {0x34});
     },
     [](PictureRig& r) {
       for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r.Px(0, i, 16), r.Pal(uint32_t(i + 1))) << i;
     }},
    {"G7: one GRB 3-3-2 byte a pixel, banks alternating", MSX_VDP::kVDP9938, 8, 256,
     [](PictureRig& r) {
       r.Poke(0, {0xFF, 0x1C});
       r.Poke(0x10000, {0x03, 0xE0});
     },
     [](PictureRig& r) {
       EXPECT_EQ(r.Px(0, 0), Rgb(255, 255, 255));
       EXPECT_EQ(r.Px(0, 1), Rgb(0, 0, 255));
       EXPECT_EQ(r.Px(0, 2), Rgb(255, 0, 0));
       EXPECT_EQ(r.Px(0, 3), Rgb(0, 255, 0));
     }},
    {"mode 9: the byte indexes the 256-colour palette", MSX_VDP::kVDP9978, 9, 256,
     [](PictureRig& r) {
       r.Poke(0, {200});
       r.Poke(0x10000, {17});
     },
     [](PictureRig& r) {
       EXPECT_NE(r.Pal(200), r.Pal(17));
       EXPECT_EQ(r.Px(0, 0), r.Pal(200));
       EXPECT_EQ(r.Px(0, 1), r.Pal(17));
     }},
    {"YJK: Y 31 with J and K 0 is white; a signed J", MSX_VDP::kVDP9958, 12, 256,
     [](PictureRig& r) {
       r.Poke(0, {0xF8, 0xF8, 0x85, 0x85});  // logical bytes 0, 2, 4, 6
       r.Poke(0x10000, {0xF8, 0xF8, 0x80, 0x87});
     },
     [](PictureRig& r) {
       // YJK moves the picture 4 pixels right.
       for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r.Px(0, i, 12), Rgb(255, 255, 255)) << i;
       // Y 16, K 5, J -3.
       EXPECT_EQ(r.Px(0, 4, 12), Rgb(106, 172, 164));
     }},
    {"YJK with YAE: a byte with bit 3 shows the palette", MSX_VDP::kVDP9958, 10, 256,
     [](PictureRig& r) {
       r.Poke(0, {0xF0, 0x58});
       r.Poke(0x10000, {0xF0, 0xF0});
     },
     [](PictureRig& r) {
       EXPECT_EQ(r.Px(0, 0, 12), Rgb(246, 246, 255));
       EXPECT_EQ(r.Px(0, 2, 12), r.Pal(5));
       EXPECT_EQ(r.Px(0, 3, 12), Rgb(246, 246, 255));
     }},
    {"text 2: 18-pixel border, 16 backdrop, 80 characters", MSX_VDP::kVDP9938, 13, 512,
     [](PictureRig& r) {
       r.Poke(0, {0, 1});
       r.Poke(0x1008, {0xFC});
     },
     [](PictureRig& r) {
       EXPECT_EQ(r.At(r.Row(0), 33), r.Pal(4));
       EXPECT_EQ(r.At(r.Row(0), 39), r.Pal(4)) << "character 0 is blank";
       for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(r.At(r.Row(0), 40 + i), r.Pal(15)) << i;
       EXPECT_EQ(r.At(r.Row(0), 46), r.Pal(4));
     }},
    {"80-column colour text: attribute colours, nothing before line 51", MSX_VDP::kVDP9938, 14, 640,
     [](PictureRig& r) {
       // The same character at the start of every row: any line shows it.
       for (uint32_t row = 0; row < 27; ++row) {
         r.Poke(row * 80, {1});
         r.Poke(row * 80 + 0x800, {0x2A});
       }
       for (uint32_t line = 0; line < 8; ++line) r.Poke(0x1008 + line, {0xF0});
     },
     [](PictureRig& r) {
       for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r.At(51, 12 + i), r.Pal(2)) << i;
       for (int32_t i = 4; i < 8; ++i) EXPECT_EQ(r.At(51, 12 + i), r.Pal(10)) << i;
       EXPECT_EQ(r.At(50, 12), r.Pal(4));
     }},
};

TEST(VdpModes, EachModeDrawsItsRowLayoutAndTables) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.name);
    PictureRig r(c.type);
    r.Reg(7, 0xF4);
    c.setup(r);
    r.Screen(c.preset);
    EXPECT_EQ(r.vdp->GetWidth(), c.width);
    c.check(r);
  }
}

TEST(VdpModes, TextMixesDrawOnTmsChipsAndAreBlankOnLaterOnes) {
  struct Mix {
    uint8_t r1;
    bool g2_tables;
  };
  for (const Mix mix : {Mix{0x50, true}, Mix{0x58, false}}) {
    for (int32_t type : {int32_t(MSX_VDP::kTMS99x8A), int32_t(MSX_VDP::kVDP9938)}) {
      SCOPED_TRACE(testing::Message() << "R#1 " << int(mix.r1) << " type " << type);
      PictureRig r(type);
      r.Reg(7, 0xF4);
      r.Reg(2, 0x00);
      r.Reg(4, 0x03);
      r.Poke(8 * 40, {1});
      r.Poke(0x0808, {0xFC});  // character 1 of the second third
      r.Poke(0x0008, {0x00});
      r.Mode(0x02, mix.r1);
      r.Frame();
      EXPECT_EQ(r.vdp->GetModeIndex(), 0);
      const int32_t left = type == MSX_VDP::kTMS99x8A ? 14 : 17;
      if (type != MSX_VDP::kTMS99x8A) {
        for (int32_t x : {0, 20, 200}) EXPECT_EQ(r.Px(64, x, 0), r.Pal(0)) << "blank at " << x;
        continue;
      }
      if (mix.g2_tables) {
        for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(r.At(r.Row(64), left + i), r.Pal(15)) << i;
      } else {
        // Fixed stripes: 4 pixels text colour, 2 backdrop, in every cell.
        for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(r.At(r.Row(64), left + i), r.Pal(i % 6 < 4 ? 15 : 4)) << i;
      }
      EXPECT_EQ(r.At(r.Row(64), left - 1), r.Pal(4));
    }
  }
}

TEST(VdpModes, Text2BlinkAlternatesTheColoursOfMarkedCharacters) {
  PictureRig r(MSX_VDP::kVDP9938);
  r.Reg(7, 0xF4);
  r.Reg(12, 0x1A);
  r.Reg(13, 0x11);
  r.Poke(0, {1, 0, 0, 0, 0, 0, 0, 0, 1});
  r.Poke(0x1008, {0xF8});
  r.Poke(0x800, {0x80});  // blink bit of character 0 only
  r.Screen(13);
  bool normal = false, blinking = false;
  for (int32_t frame = 0; frame < 25; ++frame) {
    const uint32_t first = r.At(r.Row(0), 34), ninth = r.At(r.Row(0), 34 + 48);
    EXPECT_EQ(ninth, r.Pal(15)) << "character 8 has no blink bit";
    EXPECT_EQ(r.At(r.Row(0), 34 + 5), first == r.Pal(1) ? r.Pal(10) : r.Pal(4)) << "its background follows";
    if (first == r.Pal(15)) normal = true;
    if (first == r.Pal(1)) blinking = true;
    r.NextFrame();
  }
  EXPECT_TRUE(normal);
  EXPECT_TRUE(blinking);
}

TEST(VdpModes, BorderColoursPerMode) {
  struct Border {
    uint32_t preset;
    int32_t type;
    uint8_t r7;
    uint32_t even, odd;  // palette indexes, or a direct colour when marked
    bool direct;
  };
  const Border cases[] = {
      {5, MSX_VDP::kVDP9938, 0x07, 7, 7, false},         // backdrop
      {6, MSX_VDP::kVDP9938, 0x09, 2, 1, false},         // G5 alternates (R#7 >> 2) & 3 and R#7 & 3
      {8, MSX_VDP::kVDP9938, 0x1C, 0, 0, true},          // G7 colour of R#7
      {9, MSX_VDP::kVDP9978, 0x30, 0x30, 0x30, false},  // mode 9: palette[R#7]
  };
  for (const Border& c : cases) {
    SCOPED_TRACE(c.preset);
    PictureRig r(c.type);
    r.Reg(7, c.r7);
    r.Screen(c.preset);
    const int32_t row = r.Row(10);
    if (c.direct) {
      EXPECT_EQ(r.At(row, 0), Rgb(255, 0, 0));
      EXPECT_EQ(r.At(row, 270), Rgb(255, 0, 0));
      continue;
    }
    EXPECT_EQ(r.At(row, 0), r.Pal(c.even));
    EXPECT_EQ(r.At(row, 1), r.Pal(c.odd));
  }
}

TEST(VdpModes, DisplayOffShowsTheBorderEverywhere) {
  PictureRig r;
  r.Reg(7, 0x05);
  r.Screen(5);
  r.Poke(0, {0xFF, 0xFF, 0xFF, 0xFF});
  r.Frame();
  ASSERT_EQ(r.Px(0, 0), r.Pal(15));
  r.Reg(1, 0x00);
  r.Frame();
  for (int32_t x : {0, 3, 100, 255}) EXPECT_EQ(r.Px(0, x), r.Pal(5)) << x;
}

TEST(VdpModes, WidthAndHeightFollowTheModeAndLines) {
  PictureRig r;
  r.Screen(5);
  EXPECT_EQ(r.vdp->GetHeight(), 212u);
  r.Reg(9, 0x88);  // LN and IL
  EXPECT_EQ(r.vdp->GetHeight(), 424u);
  r.Reg(9, 0x08);
  EXPECT_EQ(r.vdp->GetHeight(), 384u);
  r.Screen(13);
  EXPECT_EQ(r.vdp->GetWidth(), 512u);
}

}  // namespace
