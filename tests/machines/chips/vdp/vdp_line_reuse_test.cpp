// Rows left as they are when their line's inputs did not change: two chips
// fed the same, one leaving such rows, the other drawing every line, must
// hold the same frame after every change a program or a script can make.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "machines/chips/vdp/vdp_picture.h"
#include "tests/machines/chips/vdp/vdp_picture_rig.h"

namespace {

using vdptest::L;
using vdptest::PictureRig;

// G4 tables (preset 5): attributes at 0x7600, their colours 512 bytes
// below, patterns at 0x7800. The planar modes (presets 7 and 8) have them
// at 0xFA00, 0xF800 and 0xF000.
struct Tables {
  uint32_t attributes, colours, patterns;
};
Tables TablesOf(uint32_t preset) {
  return preset >= 7 ? Tables{0xFA00, 0xF800, 0xF000} : Tables{0x7600, 0x7400, 0x7800};
}

class Pair {
 public:
  explicit Pair(uint32_t preset) : preset_(preset) {
    redraw_.vdp->GetPicture()->SetLineReuse(false);
    Both([preset](PictureRig& r) { Setup(r, preset); });
  }

  static void Setup(PictureRig& r, uint32_t preset) {
    {
      // Bytes that differ from their neighbours, so a row drawn from the
      // wrong place or time shows.
      uint32_t seed = 12345;
      for (uint32_t a = 0; a < 0x20000; ++a) {
        seed = seed * 1103515245u + 12345u;
        r.Vram()[a] = uint8_t(seed >> 16);
      }
      r.Reg(7, 0x04);
      r.Screen(preset);
      const Tables t = TablesOf(preset);
      for (int32_t n = 0; n < 32; ++n) Sprite(r, preset, n, 0xD0, 0, 0);
      Sprite(r, preset, 0, 40, 30, 0);
      Sprite(r, preset, 1, 44, 100, 0);
      Sprite(r, preset, 2, 216, 0, 0);
      for (uint32_t i = 0; i < 32; ++i) {
        Poke(r, preset, t.patterns + i, 0xFF);
        Poke(r, preset, t.colours + i, 0x0A);
        Poke(r, preset, t.colours + 16 + i, 0x05);
      }
      r.Frame();
    }
  }

  // One step on both chips, then one more whole frame each.
  void Both(const std::function<void(PictureRig&)>& step) {
    step(reuse_);
    step(redraw_);
  }
  // Frames drawn, then the two frame buffers compared row by row.
  void ExpectSameAfter(int32_t frames, const char* what) {
    for (int32_t i = 0; i < frames; ++i) Both([](PictureRig& r) { r.Frame(); });
    const MachineFrameBuffer* a = reuse_.vdp->GetFrameBuffer();
    const MachineFrameBuffer* b = redraw_.vdp->GetFrameBuffer();
    ASSERT_EQ(a->width, b->width) << what;
    for (uint32_t row = 0; row <= 240; ++row)
      ASSERT_EQ(0, std::memcmp(a->pixels + row * a->stride, b->pixels + row * b->stride, a->stride * 4))
          << what << ": row " << row;
  }
  uint64_t Reused() const { return reuse_.vdp->GetPicture()->ReusedLines(); }

  // VRAM as the table addressing sees it: the planar modes interleave the banks.
  static void Poke(PictureRig& r, uint32_t preset, uint32_t address, uint8_t value) {
    if (preset >= 7) address = ((address & 1) << 16) | (address >> 1);
    r.Vram()[address] = value;
  }
  static void Sprite(PictureRig& r, uint32_t preset, int32_t n, uint8_t y, uint8_t x, uint8_t pattern) {
    const uint32_t a = TablesOf(preset).attributes + uint32_t(n) * 4;
    Poke(r, preset, a, y);
    Poke(r, preset, a + 1, x);
    Poke(r, preset, a + 2, pattern);
  }

  uint32_t preset_;
  PictureRig reuse_, redraw_;
};

struct Change {
  const char* what;
  std::function<void(PictureRig&, uint32_t preset)> step;
};

const Change kChanges[] = {
    {"a VRAM byte written through the buffer",
     [](PictureRig& r, uint32_t) { r.Vram()[100 * 128 + 17] ^= 0x5A; }},
    {"a VRAM byte written through the data port",
     [](PictureRig& r, uint32_t) {
       r.WriteAddress(60 * 128 + 3);
       r.Out(0x98, 0x3C);
     }},
    {"a VRAM byte in the second bank of the planar modes",
     [](PictureRig& r, uint32_t) { r.Vram()[0x10000 + 70 * 128 + 9] ^= 0xFF; }},
    {"a palette entry",
     [](PictureRig& r, uint32_t) {
       r.Reg(16, 3);
       r.Out(0x9A, 0x70);
       r.Out(0x9A, 0x05);
     }},
    {"the border colour", [](PictureRig& r, uint32_t) { r.Reg(7, 0x0B); }},
    {"colour 0 made solid", [](PictureRig& r, uint32_t) { r.Reg(8, 0x28); }},
    {"the vertical scroll", [](PictureRig& r, uint32_t) { r.Reg(23, 5); }},
    {"the horizontal scroll",
     [](PictureRig& r, uint32_t) {
       r.Reg(26, 2);
       r.Reg(27, 3);
     }},
    {"two-page scrolling", [](PictureRig& r, uint32_t) { r.Reg(25, 0x01); }},
    {"the first block masked", [](PictureRig& r, uint32_t) { r.Reg(25, 0x02); }},
    {"the shown page", [](PictureRig& r, uint32_t preset) { r.Reg(2, preset >= 7 ? 0x1F : 0x3F); }},
    {"the horizontal adjust", [](PictureRig& r, uint32_t) { r.Reg(18, 0x03); }},
    {"a sprite moved down",
     [](PictureRig& r, uint32_t preset) { Pair::Sprite(r, preset, 0, 43, 30, 0); }},
    {"a sprite moved right",
     [](PictureRig& r, uint32_t preset) { Pair::Sprite(r, preset, 1, 44, 101, 0); }},
    {"a sprite's colour",
     [](PictureRig& r, uint32_t preset) { Pair::Poke(r, preset, TablesOf(preset).colours + 5, 0x0C); }},
    {"a sprite's pattern",
     [](PictureRig& r, uint32_t preset) { Pair::Poke(r, preset, TablesOf(preset).patterns + 3, 0x81); }},
    {"sprites disabled", [](PictureRig& r, uint32_t) { r.Reg(8, 0x0A); }},
    {"the display off", [](PictureRig& r, uint32_t) { r.Reg(1, 0x00); }},
    {"a filled rectangle",
     [](PictureRig& r, uint32_t) {
       r.Command(0, 0, 10, 20, 32, 8, 0x77, 0, 0xC0);
       r.RunFor(20 * L);
     }},
};

TEST(VdpLineReuse, EveryChangeShowsInTheNextFrameInEachBitmapMode) {
  for (const uint32_t preset : {5u, 6u, 7u, 8u}) {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(testing::Message() << "preset " << preset << ", " << change.what);
      Pair pair(preset);
      pair.ExpectSameAfter(1, "before");
      const uint64_t before = pair.Reused();
      pair.ExpectSameAfter(1, "unchanged");
      // A frame with nothing changed is left as it is: the lines it shows
      // at least.
      EXPECT_GE(pair.Reused() - before, 192u);
      pair.Both([&](PictureRig& r) { change.step(r, preset); });
      pair.ExpectSameAfter(1, "the frame after the change");
      pair.ExpectSameAfter(1, "the frame after that");
    }
  }
}

TEST(VdpLineReuse, AModeChangeRedrawsTheRows) {
  Pair pair(5);
  for (const uint32_t preset : {6u, 7u, 8u, 5u, 2u, 5u}) {
    pair.Both([preset](PictureRig& r) { r.Screen(preset); });
    pair.ExpectSameAfter(1, "after the mode change");
  }
}

// A row drawn in two parts with a palette change between them holds both
// colours; when the change is undone the next frame must draw it again,
// though its inputs are the ones it had before.
TEST(VdpLineReuse, ARowDrawnInPartsIsDrawnAgain) {
  Pair pair(5);
  pair.ExpectSameAfter(1, "before");
  const auto palette = [](PictureRig& r, uint8_t rb, uint8_t g) {
    r.Reg(16, 0);
    for (int32_t i = 0; i < 16; ++i) {
      r.Out(0x9A, rb);
      r.Out(0x9A, g);
    }
  };
  pair.Both([&](PictureRig& r) {
    r.NextFrame();
    const uint32_t row_start = r.vdp->GetFrameStart() + uint32_t(r.Row(100)) * L;
    r.RunTo(row_start + 600);
    palette(r, 0x77, 0x07);
    r.RunTo(row_start + L + 100);
    palette(r, 0x00, 0x00);
  });
  pair.ExpectSameAfter(0, "the frame with the split row");
  pair.ExpectSameAfter(1, "the frame after it");
}

TEST(VdpLineReuse, ANewFrameBufferIsDrawnWhole) {
  Pair pair(5);
  pair.ExpectSameAfter(2, "before");
  // The same VRAM and registers again: every line has the inputs its row
  // was drawn from, but the rows are new and cleared.
  pair.Both([](PictureRig& r) {
    r.vdp->InitChip(MSX_VDP::kVDP9938, 8);
    Pair::Setup(r, 5);
  });
  pair.ExpectSameAfter(1, "after the chip was set up again");
  const MachineFrameBuffer* f = pair.reuse_.vdp->GetFrameBuffer();
  EXPECT_NE(f->pixels[size_t(pair.reuse_.Row(10)) * f->stride + 20], 0u) << "the frame holds the picture";
}

}  // namespace
