// The chip's picture as the tests read it: whole frames drawn by the chip's
// own timers into its frame buffer, looked up by display line and active
// pixel (the row layout with no adjust: an 8-pixel left border in the
// 256-pixel modes, 16 in the 512-pixel ones).
#pragma once
#include <gtest/gtest.h>

#include "tests/machines/chips/vdp/vdp_test_rig.h"

namespace vdptest {

constexpr int32_t kNtsc = 2;

// Device colours are ARGB on the reference device.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

class PictureRig : public Rig {
 public:
  explicit PictureRig(int32_t type = MSX_VDP::kVDP9938, int32_t banks = 8) : Rig(type, banks, kNtsc) {
    vdp->visible_ = true;
  }
  // A preset with the display on, then one whole frame drawn with it.
  void Screen(uint32_t preset) {
    Reg(1, 0x40);
    vdp->SetScreenMode(preset);
    Frame();
  }
  // The frame in progress is finished and one whole frame drawn.
  void Frame() {
    NextFrame();
    NextFrame();
  }
  uint32_t At(int32_t row, int32_t x) const {
    const MachineFrameBuffer* f = vdp->GetFrameBuffer();
    return f->pixels[size_t(row) * f->stride + size_t(x)];
  }
  int32_t Row(int32_t display_line) const { return vdp->GetFirstDisplayLine() + display_line; }
  // Active pixel x of a display line, after the given left border.
  uint32_t Px(int32_t display_line, int32_t x, int32_t border = 8) const { return At(Row(display_line), border + x); }
  uint32_t Pal(uint32_t i) const { return vdp->GetPaletteColour(i); }
  void Poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Vram()[address++] = b;
  }
  // A sprite attribute entry.
  void Sprite(uint32_t table, int32_t n, uint8_t y, uint8_t x, uint8_t pattern, uint8_t colour) {
    Poke(table + uint32_t(n) * 4, {y, x, pattern, colour});
  }
};

}  // namespace vdptest
