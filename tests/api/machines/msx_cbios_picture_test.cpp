// The C-BIOS start-up screen as the picture shows it: an MSX1 booted from
// Debian's cbios ROM with a renderer present, its "bg_tex" read back and
// compared with what the name, pattern and colour tables say, in the first
// generation's palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/msx/msx.h"
#include "render/render.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

constexpr const char* kCbiosMsx1 = "/usr/share/cbios/cbios_main_msx1.rom";

// The TMS99x8 colours, 0xRRGGBB by colour code.
constexpr uint32_t kTmsColours[16] = {0x000000, 0x000000, 0x3EB849, 0x74D07D, 0x5955E0, 0x8076F1, 0xB95E51, 0x65DBEF,
                                      0xDB6559, 0xFF897D, 0xCCC35E, 0xDED087, 0x3AA241, 0xB766B5, 0xCCCCCC, 0xFFFFFF};

class BootedMSX : public MSX {
 public:
  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
  MSX_VDP& vdp() { return *static_cast<MSX_VDP*>(GetVideo()); }
};

class CbiosPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCbiosMsx1)) << "the cbios package is missing";
    static const bool registry_ready = (ResourceSystem::Init(), true);
    (void)registry_ready;
    render.SetVirtualSize(64, 48);
    ASSERT_TRUE(render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false));
    std::filesystem::create_directories(roms.File("msx"));
    std::filesystem::copy_file(kCbiosMsx1, roms.File("msx/msx.rom"));
  }
  void TearDown() override { render.ReleaseAllResources(); }

  Render render;

  ScopedRenderMachineScreen machine_screen;
  kt::TempDir roms;
};

TEST_F(CbiosPicture, StartUpScreenShowsItsTextInTheTmsColours) {
  BootedMSX m;
  m.SetPath("roms", (roms.path() + "/").c_str());
  ASSERT_TRUE(m.CreateMachine(QEN_String("MSX1")));
  MSX_VDP& vdp = m.vdp();
  vdp.visible_ = true;
  for (int i = 0; i < 300; ++i) m.cpu().RunFrame();
  ASSERT_LE(vdp.GetChipType(), int32_t(MSX_VDP::kTMS99x8A));
  ASSERT_EQ(vdp.GetModeIndex(), 1) << "the start-up screen is G1";
  QEN_Texture* bg = vdp.GetBackgroundTexture();
  ASSERT_NE(bg, nullptr);

  const uint8_t* vram = vdp.GetVramData();
  const uint32_t names = vdp.GetNameTable(), patterns = vdp.GetPatternTable(), colours = vdp.GetColourTable();
  const std::string screen(reinterpret_cast<const char*>(vram + names), 768);
  const size_t at = screen.find("C-BIOS");
  ASSERT_NE(at, std::string::npos);
  const uint8_t backdrop = vdp.GetRegister(7) & 15;
  ASSERT_NE(backdrop, 0);
  // 50 Hz: the frame's rows start 27 lines into it.
  const int32_t top = vdp.GetFirstDisplayLine() - 27;

  bg->Lock(TEXTURE_LOCK_READ);
  EXPECT_EQ(bg->GetPixel(0, 5) & 0xFFFFFFu, kTmsColours[backdrop]) << "the border";
  EXPECT_EQ(bg->GetPixel(270, 230) & 0xFFFFFFu, kTmsColours[backdrop]);
  int32_t lit = 0;
  for (size_t i = at; i < at + 6; ++i) {
    const uint32_t row = uint32_t(i / 32), column = uint32_t(i % 32);
    const uint8_t ch = vram[names + i];
    const uint8_t colour = vram[colours + ch / 8];
    for (uint32_t y = 0; y < 8; ++y) {
      const uint8_t bits = vram[patterns + ch * 8u + y];
      for (uint32_t x = 0; x < 8; ++x) {
        uint32_t code = (bits & (0x80 >> x)) ? colour >> 4 : colour & 15u;
        if (bits & (0x80 >> x)) ++lit;
        if (code == 0) code = backdrop;  // transparent shows the backdrop
        const int32_t px = int32_t(8 + column * 8 + x), py = top + int32_t(row * 8 + y);
        ASSERT_EQ(bg->GetPixel(px, py) & 0xFFFFFFu, kTmsColours[code]) << "'" << char(ch) << "' at " << x << "," << y;
      }
    }
  }
  bg->Unlock();
  EXPECT_GT(lit, 20) << "the text has pixels of its own";
}

}  // namespace
