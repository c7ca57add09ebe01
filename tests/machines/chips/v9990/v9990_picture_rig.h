// The V9990's picture as the tests read it: whole frames drawn by the
// chip's own timers into its frame buffer, looked up by display line and
// display pixel, with the window position worked out by the renderer.
#pragma once
#include <gtest/gtest.h>

#include "tests/machines/chips/v9990/v9990_test_rig.h"

namespace v9990test {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }
// A 5-bit level as the device shows it.
constexpr uint32_t Level(uint32_t v) { return v * 255 / 31; }

class PictureRig : public Rig {
 public:
  PictureRig() { chip->visible_ = true; }
  // Mode with the display on (R#8 bit 7) and sprites as asked.
  void Screen(uint8_t r6, bool sprites = true, uint8_t r7 = 0) {
    Reg(8, sprites ? 0x80 : 0xC0);
    Mode(r6, r7);
  }
  // The frame in progress is finished and one whole frame drawn.
  void Frame() {
    NextFrame();
    NextFrame();
  }
  V9990Renderer& Renderer() { return chip->Renderer(); }
  uint32_t At(int32_t row, int32_t x) {
    const MachineFrameBuffer& f = chip->Frame();
    return f.pixels[size_t(row) * f.stride + size_t(x)];
  }
  int32_t Row(int32_t display_line) {
    return chip->GetVerticalDisplayStart() + display_line - Renderer().GetWindowTop();
  }
  int32_t Column(int32_t x) {
    const int32_t ratio = V9990Renderer::HalfTicksPerPixel(chip->GetDisplayMode());
    return (chip->GetHorizontalDisplayStart() - Renderer().GetWindowLeft()) / ratio + x;
  }
  uint32_t Px(int32_t display_line, int32_t x) { return At(Row(display_line), Column(x)); }
  uint32_t Pal(uint32_t i) { return Renderer().GetPaletteColour(i); }
  // Palette entry i through P#1.
  void Palette(uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
    Reg(14, uint8_t(i * 4));
    Out(1, r);
    Out(1, g);
    Out(1, b);
  }
  void Poke(uint32_t index, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Vram()[index++] = b;
  }
  // A linear (CPU) byte outside P1.
  uint8_t& Linear(uint32_t address) { return Vram()[MSX_V9990::Interleaved(address)]; }
};

}  // namespace v9990test
