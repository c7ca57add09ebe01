// The ULA's picture read back from "bg_tex": pixels, attributes, bright,
// flash, the border, the shadow screen and the palette extension colours.
#include <gtest/gtest.h>

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "machines/zx/zx_ula.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "tests/machines/zx/zx_test_machine.h"

namespace {

using zxtest::Assemble;
using zxtest::Rom;
using zxtest::RomFolder;
using zxtest::TestZX;

class ZxPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registry_ready = (ResourceSystem::Init(), true);
    (void)registry_ready;
    render.SetVirtualSize(64, 48);
    ASSERT_TRUE(render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false));
    ASSERT_TRUE(zx.Build(roms));
    zx.core().regs.iff1 = zx.core().regs.iff2 = 0;
    zx.Place(0x8000, {0x18, 0xFE});  // jr $: a spin in uncontended RAM
    zx.core().regs.pc = 0x8000;
  }
  void TearDown() override { render.ReleaseAllResources(); }

  // Two whole ULA frames, then the copy into the texture.
  void Frame() {
    zx.RunToLine(0);
    zx.RunToLine(1);
    zx.RunToLine(0);
    zx.ula().DrawFrame();
  }
  uint32_t Pixel(int x, int y) {
    QEN_Texture* texture = zx.ula().GetTexture(nullptr);
    if (!texture || !texture->Lock(TEXTURE_LOCK_READ)) return 0;
    const uint32_t p = texture->GetPixel(x, y);
    texture->Unlock();
    return p & 0xFFFFFFu;
  }
  // Screen byte of (column, pixel row) in the bank at the offset.
  void Screen(uint32_t bank_offset, uint32_t c, uint32_t y, uint8_t bits) {
    zx.GetRam()[bank_offset + ((y & 0xC0) << 5) + ((y & 7) << 8) + ((y & 0x38) << 2) + c] = bits;
  }
  void Attribute(uint32_t bank_offset, uint32_t c, uint32_t y, uint8_t a) {
    zx.GetRam()[bank_offset + 0x1800 + (y >> 3) * 32 + c] = a;
  }
  // Frame-buffer position of a picture pixel.
  static int X(uint32_t c, int bit) { return int(48 + c * 8 + (7 - bit)); }
  static int Y(uint32_t y) { return int(48 + y); }

  RomFolder roms{Rom(Assemble(zxtest::kCountingRom), 0), Rom({}, 0xB1)};
  TestZX zx;
  Render render;
  ScopedRenderMachineScreen machine_screen;
};

TEST_F(ZxPicture, PixelsAttributesBrightAndBorder) {
  ASSERT_NE(zx.ula().GetTexture(nullptr), nullptr);
  const uint32_t bank5 = 0x14000;
  const struct {
    uint32_t c, y;
    uint8_t bits, attribute;
    int bit;
    uint32_t ink, paper;
  } cells[] = {
      {0, 0, 0x80, 0x0A, 7, 0xD70000, 0x0000D7},     // red on blue
      {3, 9, 0x01, 0x46, 0, 0xFFFF00, 0x000000},     // bright yellow on black
      {31, 100, 0x10, 0x38, 4, 0x000000, 0xD7D7D7},  // black on white
      {17, 191, 0x02, 0x65, 1, 0x00FFFF, 0x00FF00},  // bright cyan on bright green
  };
  for (const auto& cell : cells) {
    Screen(bank5, cell.c, cell.y, cell.bits);
    Attribute(bank5, cell.c, cell.y, cell.attribute);
  }
  zx.cpu().Out(0x00FE, 0x04);  // green border
  Frame();
  for (const auto& cell : cells) {
    EXPECT_EQ(Pixel(X(cell.c, cell.bit), Y(cell.y)), cell.ink) << cell.c << "," << cell.y;
    const int other_bit = cell.bit == 0 ? 1 : cell.bit - 1;
    EXPECT_EQ(Pixel(X(cell.c, other_bit), Y(cell.y)), cell.paper) << cell.c << "," << cell.y;
  }
  for (auto [x, y] : {std::pair{0, 0}, std::pair{351, 295}, std::pair{47, 100}, std::pair{304, 100}, std::pair{100, 47},
                      std::pair{100, 240}}) {
    EXPECT_EQ(Pixel(x, y), 0x00D700u) << x << "," << y;
  }
  EXPECT_EQ(Pixel(48, 240 - 1), 0x000000u) << "the last picture row, paper black";
}

TEST_F(ZxPicture, FlashSwapsInkAndPaperEverySixteenFrames) {
  const uint32_t bank5 = 0x14000;
  Screen(bank5, 5, 20, 0xF0);
  Attribute(bank5, 5, 20, 0x80 | (2 << 3) | 1);  // flash, blue on red
  Frame();
  const uint8_t phase = zx.ula().GetFlashPhase();
  const uint32_t ink = phase ? 0xD70000u : 0x0000D7u;
  EXPECT_EQ(Pixel(X(5, 7), Y(20)), ink);
  for (int i = 0; i < 16; ++i) {
    zx.RunToLine(1);
    zx.RunToLine(0);
  }
  zx.RunToLine(1);
  zx.RunToLine(0);
  zx.ula().DrawFrame();
  ASSERT_NE(zx.ula().GetFlashPhase(), phase);
  EXPECT_EQ(Pixel(X(5, 7), Y(20)), phase ? 0x0000D7u : 0xD70000u);
  EXPECT_EQ(Pixel(X(5, 0), Y(20)), phase ? 0xD70000u : 0x0000D7u);
}

TEST_F(ZxPicture, ScreenFromBankSevenAndPaletteExtensionColours) {
  const uint32_t bank7 = 0x1C000;
  Screen(bank7, 0, 0, 0xFF);
  Attribute(bank7, 0, 0, 0x07);
  Screen(bank7, 1, 0, 0x0F);
  Attribute(bank7, 1, 0, 0xC7);
  zx.cpu().Out(0x7FFD, 0x08);
  Frame();
  EXPECT_EQ(Pixel(X(0, 3), Y(0)), 0xD7D7D7u) << "white ink from bank 7";
  // Attribute C7 takes ink from entry 55 and paper from entry 56.
  zx.cpu().Out(0xBF3B, 55);
  zx.cpu().Out(0xFF3B, 0x1C);  // red 7
  zx.cpu().Out(0xBF3B, 56);
  zx.cpu().Out(0xFF3B, 0x03);  // blue 3
  zx.cpu().Out(0xBF3B, 0x40);
  zx.cpu().Out(0xFF3B, 0x01);
  Frame();
  EXPECT_EQ(Pixel(X(1, 0), Y(0)), 0xE00000u);
  EXPECT_EQ(Pixel(X(1, 7), Y(0)), 0x0000C0u);
  // Attribute 07 is group 0: ink entry 7, paper entry 8, as they were made.
  EXPECT_EQ(Pixel(X(0, 0), Y(0)), ZX_ULA::ExtensionColour(7) & 0xFFFFFFu);
}

TEST_F(ZxPicture, MachineDrawRunsAFrameAndQueuesTheTexture) {
  const uint32_t start = zx.core().time;
  zx.Draw();
  // One 50 Hz frame of the 128's master clock (six ticks a T-state at 3.5469 MHz).
  EXPECT_GE(zx.core().time - start, ZX::kMasterClock128 / 50 - 100u) << "one emulated frame per draw";
  EXPECT_EQ(zx.GetCurrentVideoDevice(), static_cast<ZK_VideoDevice_Interface*>(&zx.ula()));
}

}  // namespace
