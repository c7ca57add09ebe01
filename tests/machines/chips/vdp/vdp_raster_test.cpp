// The palette and its port, raster effects (changes mid-line, masking,
// horizontal scroll and page switching), the pixel, VRAM, register and
// preset operations scripts use, and two chips drawing side by side.
#include <gtest/gtest.h>

#include <vector>

#include "tests/machines/chips/vdp/vdp_picture_rig.h"

namespace {

using vdptest::L;
using vdptest::PictureRig;
using vdptest::Rgb;

// ---- Palette ----

TEST(VdpPicturePalette, DefaultPalettesPerChipType) {
  struct Entry {
    int32_t type;
    uint32_t index, colour;
  };
  const Entry entries[] = {
      {MSX_VDP::kTMS9929A, 2, Rgb(62, 184, 73)},   {MSX_VDP::kTMS99x8A, 13, Rgb(183, 102, 181)},
      {MSX_VDP::kVDP9938, 2, Rgb(36, 218, 36)},    {MSX_VDP::kVDP9958, 13, Rgb(218, 72, 182)},
      {MSX_VDP::kVDP9978, 15, Rgb(255, 255, 255)},
  };
  for (const Entry& e : entries) {
    PictureRig r(e.type);
    EXPECT_EQ(r.Pal(e.index), e.colour) << "type " << e.type << " entry " << e.index;
  }
}

TEST(VdpPicturePalette, PortWritesAnEntryAndEntryZeroFollowsTheBackdrop) {
  PictureRig r;
  r.Reg(16, 5);
  r.Out(0x9A, 0x77);
  r.Out(0x9A, 0x07);
  EXPECT_EQ(r.Pal(5), Rgb(255, 255, 255));

  r.Reg(7, 0x04);
  r.Reg(16, 0);
  r.Out(0x9A, 0x00);
  r.Out(0x9A, 0x00);
  EXPECT_EQ(r.Pal(0), r.Pal(4)) << "code 0 shows the backdrop while TP is clear";
  r.Reg(8, 0x28);
  EXPECT_EQ(r.Pal(0), Rgb(0, 0, 0)) << "with TP, colour 0 itself";
}

TEST(VdpPicturePalette, UpperEntriesOfTheV99x8StartBlackAfterA256ColourChip) {
  PictureRig r(MSX_VDP::kVDP9978);
  ASSERT_NE(r.Pal(200), 0u);
  for (int32_t type : {int32_t(MSX_VDP::kVDP9938), int32_t(MSX_VDP::kVDP9958)}) {
    r.vdp->InitChip(type, 8);
    for (uint32_t i : {16u, 200u, 255u}) EXPECT_EQ(r.Pal(i), 0u) << "type " << type << " entry " << i;
  }
}

TEST(VdpPicturePalette, ScriptColoursFireNoBackColourEvent) {
  PictureRig r;
  fwtest::EventRecorder back;
  r.machine.AddEvent(ZK_EVENT_VDP_CHANGE_BACK_COLOR, &fwtest::EventRecorder::Callback, &back);
  r.Reg(7, 0x01);
  back.calls.clear();
  r.vdp->SetPaletteFromScript(1, 0xFF0000);
  EXPECT_EQ(r.vdp->GetPaletteEntry(1), Rgb(255, 0, 0));
  EXPECT_EQ(r.Pal(0), Rgb(255, 0, 0)) << "the backdrop took the new colour";
  EXPECT_TRUE(back.calls.empty());
  r.vdp->SetPaletteFromScript(16, 0x00FF00);  // past the 16 entries: ignored
  EXPECT_EQ(r.vdp->GetPaletteEntry(16), 0u);
  r.Reg(7, 0x02);
  EXPECT_EQ(back.calls.size(), 1u) << "the port path still reports";
}

// ---- Raster effects ----

TEST(VdpRaster, PaletteChangeMidLineShowsFromTheNextBlock) {
  PictureRig r;
  r.Screen(5);
  for (uint32_t i = 0; i < 128 * 212; ++i) r.Vram()[i] = 0x33;
  r.Frame();
  const uint32_t before = r.Pal(3);
  // Half the active area of display line 100 is drawn: 16 blocks of 32 ticks.
  r.RunTo(r.vdp->GetFrameStart() + uint32_t(r.Row(100)) * L + uint32_t(r.vdp->GetLeftBorder()) - 20 + 16 * 32);
  r.Reg(16, 3);
  r.Out(0x9A, 0x70);
  r.Out(0x9A, 0x00);
  r.NextFrame();
  EXPECT_EQ(r.Px(99, 200), before);
  EXPECT_EQ(r.Px(100, 127), before);
  EXPECT_EQ(r.Px(100, 128), Rgb(255, 0, 0));
  EXPECT_EQ(r.Px(101, 0), Rgb(255, 0, 0));
}

TEST(VdpRaster, MaskHidesBlockZeroBehindTheBorder) {
  PictureRig r(MSX_VDP::kVDP9958);
  r.Reg(7, 0x06);
  r.Screen(5);
  for (uint32_t i = 0; i < 128; ++i) r.Vram()[i] = 0xFF;
  r.Reg(25, 0x02);
  r.Frame();
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(r.Px(0, x), r.Pal(6)) << x;
  EXPECT_EQ(r.Px(0, 8), r.Pal(15));
}

// G2 with one solid character per name-table column, each of its own colour.
class ScrollRig : public PictureRig {
 public:
  explicit ScrollRig(uint32_t preset) : PictureRig(MSX_VDP::kVDP9958) {
    Screen(preset);
    const bool g1 = preset == 1;
    for (uint32_t c = 0; c < 32; ++c) {
      Vram()[0x1800 + c] = uint8_t(g1 ? c * 8 : c);
      Vram()[0x9800 + c] = uint8_t(g1 ? 8 * 8 : 32 + c);
    }
    for (uint32_t ch = 0; ch < 64; ++ch) {
      for (uint32_t row = 0; row < 8; ++row) Vram()[ch * 8 + row] = 0xFF;
      // G1 colours by character group, G2 by pattern row.
      const uint8_t colour = uint8_t((ColourOf(ch) << 4) | 1);
      if (g1) {
        if (ch % 8 == 0) Vram()[0x2000 + ch / 8] = colour;
      }
      else
        for (uint32_t row = 0; row < 8; ++row) Vram()[0x2000 + ch * 8 + row] = colour;
    }
  }
  static uint32_t ColourOf(uint32_t ch) { return 2 + ch % 14; }
};

TEST(VdpRaster, HorizontalScrollOfThePatternModes) {
  {
    ScrollRig r(2);
    r.Reg(26, 1);
    r.Frame();
    EXPECT_EQ(r.Px(0, 0), r.Pal(ScrollRig::ColourOf(1))) << "column 1 at the left edge";
    EXPECT_EQ(r.Px(0, 248), r.Pal(ScrollRig::ColourOf(0))) << "without SP2 the row wraps onto itself";
  }
  {
    ScrollRig r(2);
    r.Reg(2, 0x26);
    r.Reg(25, 0x01);
    r.Reg(26, 1);
    r.Frame();
    EXPECT_EQ(r.Px(0, 0), r.Pal(ScrollRig::ColourOf(1)));
    EXPECT_EQ(r.Px(0, 240), r.Pal(ScrollRig::ColourOf(31)));
    EXPECT_EQ(r.Px(0, 248), r.Pal(ScrollRig::ColourOf(32))) << "column 0 of the other page";
  }
  {
    ScrollRig r(1);
    r.Reg(26, 1);
    r.Frame();
    EXPECT_EQ(r.Px(0, 0), r.Pal(ScrollRig::ColourOf(0))) << "G1 takes no R#26";
    EXPECT_EQ(r.Px(0, 8), r.Pal(ScrollRig::ColourOf(8)));
  }
}

TEST(VdpRaster, MaskedBlockKeepsTheFirstCharacterInG1Only) {
  {
    ScrollRig r(1);
    r.Reg(25, 0x02);
    r.Frame();
    EXPECT_EQ(r.Px(0, 8), r.Pal(ScrollRig::ColourOf(0))) << "G1: the line's first character after the mask";
  }
  {
    ScrollRig r(2);
    r.Reg(25, 0x02);
    r.Frame();
    EXPECT_EQ(r.Px(0, 8), r.Pal(ScrollRig::ColourOf(1))) << "G2: the fetch moved on";
  }
}

TEST(VdpRaster, NameBaseChangedMidLineMovesTheBitmapFetch) {
  PictureRig r;
  r.Screen(5);
  r.Reg(8, 0x0A);
  for (uint32_t i = 0; i < 0x8000; ++i) r.Vram()[i] = 0x22, r.Vram()[0x8000 + i] = 0x77;
  r.Frame();
  r.RunTo(r.vdp->GetFrameStart() + uint32_t(r.Row(100)) * L + uint32_t(r.vdp->GetLeftBorder()) - 20 + 16 * 32);
  r.Reg(2, 0x3F);
  r.NextFrame();
  EXPECT_EQ(r.Px(100, 127), r.Pal(2));
  EXPECT_EQ(r.Px(100, 128), r.Pal(7));
  EXPECT_EQ(r.Px(101, 0), r.Pal(7));
}

TEST(VdpRaster, YjkBlinkSwitchesPagesInRunsOfLines) {
  PictureRig r(MSX_VDP::kVDP9958);
  r.Reg(8, 0x0A);
  for (uint32_t i = 0; i < 0x8000; ++i) r.Vram()[i] = r.Vram()[0x10000 + i] = 0xF8;  // page 0: white
  r.Screen(12);
  r.Reg(2, 0x1F);
  r.Reg(13, 0x11);  // ten lines on, ten off
  r.Frame();
  std::vector<int32_t> runs;
  bool white = r.Px(0, 0, 12) == Rgb(255, 255, 255);
  int32_t run = 0;
  for (int32_t line = 0; line < 192; ++line) {
    const uint32_t c = r.Px(line, 0, 12);
    ASSERT_TRUE(c == Rgb(255, 255, 255) || c == Rgb(0, 0, 0)) << line;
    if ((c == Rgb(255, 255, 255)) == white) {
      ++run;
      continue;
    }
    runs.push_back(run);
    white = !white;
    run = 1;
  }
  ASSERT_GE(runs.size(), 10u);
  // A phase is the line that flips it and ten that count down.
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], 11) << i;
}

TEST(VdpRaster, BitmapScrollWithSp2ContinuesOnTheOtherPage) {
  PictureRig r(MSX_VDP::kVDP9958);
  r.Screen(5);
  r.Reg(2, 0x3F);
  r.Vram()[64] = 0x45;        // page 0, byte 64 of line 0
  r.Vram()[0x8000] = 0x9A;    // page 1, byte 0 of line 0
  r.Vram()[0] = 0xCC;         // page 0, byte 0: not reached
  r.Reg(25, 0x01);
  r.Reg(26, 16);  // 128 pixels
  r.Frame();
  EXPECT_EQ(r.Px(0, 0), r.Pal(4));
  EXPECT_EQ(r.Px(0, 1), r.Pal(5));
  EXPECT_EQ(r.Px(0, 128), r.Pal(9));
  EXPECT_EQ(r.Px(0, 129), r.Pal(10));
}

TEST(VdpRaster, TextScrollInsertsBorderPixelsBeforeTheText) {
  PictureRig r(MSX_VDP::kVDP9958);
  r.Reg(7, 0xF4);
  r.Poke(0, {1});
  r.Poke(0x808, {0x80});
  r.Screen(0);
  r.Reg(1, 0x50);
  r.Reg(7, 0xF6);
  r.Reg(26, 1);  // hscroll 8: 2 pixels after mod 6
  r.Frame();
  EXPECT_EQ(r.At(r.Row(0), 18), r.Pal(6)) << "unscrolled, the text would start at 17";
  EXPECT_EQ(r.At(r.Row(0), 19), r.Pal(15));
  EXPECT_EQ(r.At(r.Row(0), 20), r.Pal(6));
}

// ---- Pixels, VRAM and registers for scripts ----

TEST(VdpScript, G4PixelsTouchOnlyTheirNibble) {
  PictureRig r;
  r.Screen(5);
  r.Vram()[1] = 0xA0;
  r.vdp->SetPixel(3, 0, 5);
  EXPECT_EQ(r.Vram()[1], 0xA5);
  EXPECT_EQ(r.vdp->GetPixel(3, 0), 5u);
  EXPECT_EQ(r.vdp->GetPixel(2, 0), 10u);
  r.vdp->SetPixel(256, 0, 7);  // outside the picture: nothing
  r.vdp->SetPixel(0, 212, 7);
  EXPECT_EQ(r.Vram()[128], 0);
  EXPECT_EQ(r.vdp->GetPixel(256, 0), 0u);
  r.vdp->SetPages(0, 1);
  r.vdp->SetPixel(0, 0, 3);
  EXPECT_EQ(r.Vram()[0x8000], 0x30) << "the second page value picks the page";
}

TEST(VdpScript, G7PokesAndPixelsGoThroughThePlanarSwap) {
  PictureRig r;
  r.Screen(8);
  r.vdp->VPoke(1, 0x5A);
  EXPECT_EQ(r.Vram()[0x10000], 0x5A);
  EXPECT_EQ(r.vdp->VPeek(1), 0x5A);
  r.vdp->SetPixel(1, 0, 0x77);
  EXPECT_EQ(r.Vram()[0x10000], 0x77);
  EXPECT_EQ(r.vdp->GetPixel(1, 0), 0x77u);
}

TEST(VdpScript, G2PixelsKeepTwoColoursPerPatternRow) {
  struct Case {
    const char* name;
    uint8_t pattern, colour;
    uint32_t set;
    uint8_t pattern_after, colour_after;
  };
  // Pixel 0 (bit 7) of a row with foreground 6 and background 1.
  const Case cases[] = {
      {"the background clears the bit", 0x81, 0x61, 1, 0x01, 0x61},
      {"the foreground sets the bit", 0x01, 0x61, 6, 0x81, 0x61},
      {"a third colour becomes the foreground", 0x01, 0x61, 9, 0x81, 0x91},
      {"a third colour with the 7 others in foreground takes the background", 0x7F, 0x61, 9, 0x7F, 0x69},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRig r;
    r.Screen(2);
    r.Vram()[0x1800] = 2;  // character 2 at the top left
    r.Vram()[0x0010] = c.pattern;
    r.Vram()[0x2010] = c.colour;
    r.vdp->SetPixel(0, 0, c.set);
    EXPECT_EQ(r.Vram()[0x0010], c.pattern_after);
    EXPECT_EQ(r.Vram()[0x2010], c.colour_after);
    EXPECT_EQ(r.vdp->GetPixel(0, 0), c.set);
  }
}

TEST(VdpScript, PresetFiveFromText1KeepsTheDisplayOn) {
  PictureRig r;
  r.Screen(0);
  ASSERT_EQ(r.vdp->GetModeIndex(), 0);
  r.vdp->SetScreenMode(5);
  EXPECT_EQ(r.vdp->GetModeIndex(), 5);
  EXPECT_NE(r.vdp->GetRegister(1) & 0x40, 0);
  EXPECT_EQ(r.vdp->GetHeight(), 212u);
  EXPECT_EQ(r.vdp->GetRegister(2), 0x1F);
  EXPECT_EQ(r.vdp->GetNameTable(), 0x0000u);
  EXPECT_EQ(r.vdp->GetSpriteAttributeTable(), 0x7600u);
  EXPECT_EQ(r.vdp->GetSpritePatternTable(), 0x7800u);
}

TEST(VdpScript, TableAddressQueriesPerMode) {
  PictureRig r;
  r.vdp->SetScreenMode(1);
  EXPECT_EQ(r.vdp->GetNameTable(), 0x1800u);
  EXPECT_EQ(r.vdp->GetPatternTable(), 0x0000u);
  EXPECT_EQ(r.vdp->GetColourTable(), 0x2000u);
  EXPECT_EQ(r.vdp->GetSpriteAttributeTable(), 0x1B00u);
  EXPECT_EQ(r.vdp->GetSpritePatternTable(), 0x3800u);
  r.vdp->SetScreenMode(2);
  EXPECT_EQ(r.vdp->GetPatternTable(), 0x0000u);
  EXPECT_EQ(r.vdp->GetColourTable(), 0x2000u);
  r.vdp->SetScreenMode(0);
  EXPECT_EQ(r.vdp->GetColourTable(), 0u) << "text 1 has none";
}

TEST(VdpScript, RegisterWritesTakeTheIndirectPathAndReadsHaveNoSideEffects) {
  PictureRig r;
  r.vdp->SetRegister(7, 0x1F);
  EXPECT_EQ(r.vdp->GetRegister(7), 0x1F);
  EXPECT_EQ(r.vdp->GetRegister(17), 8);
  r.vdp->SetRegister(0x80 | 7, 0x2F);
  EXPECT_EQ(r.vdp->GetRegister(17), 0x87) << "bit 7: no increment";
  r.In(0x99);
  r.NextFrame();
  const uint8_t s0 = r.vdp->ReadRegisterFile(64);
  EXPECT_NE(s0 & 0x80, 0);
  EXPECT_EQ(r.vdp->ReadRegisterFile(64), s0) << "reading the file leaves F set";
  EXPECT_EQ(r.vdp->ReadStatusRegister(0), s0);
  EXPECT_EQ(r.vdp->ReadRegisterFile(64) & 0x80, 0) << "the status read clears it";
  EXPECT_EQ(r.vdp->GetRegister(15), 0);
}

// ---- Per-chip state ----

// A frame of one chip, row by row as the buffer holds it.
std::vector<uint32_t> Snapshot(const PictureRig& r) {
  const MachineFrameBuffer* f = r.vdp->GetFrameBuffer();
  std::vector<uint32_t> rows;
  for (uint32_t row = 0; row < 240; ++row) rows.insert(rows.end(), f->pixels + row * f->stride, f->pixels + row * f->stride + 544);
  return rows;
}

void SetUpText2(PictureRig& r) {
  r.Reg(7, 0xF4);
  for (uint32_t i = 0; i < 80 * 24; ++i) r.Vram()[i] = uint8_t(i & 3);
  for (uint32_t i = 0; i < 32; ++i) r.Vram()[0x1000 + i] = uint8_t(0x5A + i * 7);
  r.Screen(13);
}

void SetUpG2(PictureRig& r) {
  r.Reg(7, 0x24);
  r.Screen(2);
  for (uint32_t i = 0; i < 0x1800; ++i) r.Vram()[i] = uint8_t(i * 13);
  for (uint32_t i = 0; i < 0x1800; ++i) r.Vram()[0x2000 + i] = uint8_t(0x3C + i);
  for (uint32_t i = 0; i < 768; ++i) r.Vram()[0x1800 + i] = uint8_t(255 - i);
  // Sprites scrolled across by the other chip's lines would show here.
  for (int32_t n = 0; n < 4; ++n) r.Sprite(0x1B00, n, uint8_t(20 * n), uint8_t(40 * n), 0, uint8_t(n + 8));
  r.Sprite(0x1B00, 4, 208, 0, 0, 0);
}

TEST(VdpPictureState, TwoChipsDrawingInTurnGetTheirOwnPictures) {
  PictureRig alone_a, alone_b;
  SetUpText2(alone_a);
  SetUpG2(alone_b);
  alone_a.Frame();
  alone_b.Frame();
  const std::vector<uint32_t> expected_a = Snapshot(alone_a), expected_b = Snapshot(alone_b);

  PictureRig a, b;
  SetUpText2(a);
  SetUpG2(b);
  a.NextFrame();
  b.NextFrame();
  // The two beams advance in small steps, one chip after the other.
  const uint32_t start_a = a.vdp->GetFrameStart(), start_b = b.vdp->GetFrameStart();
  const uint32_t frame = uint32_t(a.vdp->GetLinesPerFrame()) * L;
  for (uint32_t t = 0; t <= frame; t += 200) {
    a.RunTo(start_a + t);
    b.RunTo(start_b + t);
  }
  EXPECT_TRUE(Snapshot(a) == expected_a);
  EXPECT_TRUE(Snapshot(b) == expected_b);
}

}  // namespace
