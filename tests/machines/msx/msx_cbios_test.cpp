// A whole MSX1 on the free C-BIOS ROM (Debian's cbios package): it boots
// headless with the video chip's interrupts driving the BIOS, shows its
// start-up text in the name table, and starts a cartridge assembled here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machines/chips/vdp/msx_vdp.h"
#include "machines/msx/msx.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

constexpr const char* kCbiosRom = "/usr/share/cbios/cbios_main_msx1.rom";

class CbiosMSX : public MSX {
 public:
  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
  MSX_VDP& vdp() { return *static_cast<MSX_VDP*>(GetVideo()); }
  // The name table where R#2 puts it (960 cells cover every text layout).
  std::string NameTable() {
    const uint32_t base = uint32_t(vdp().GetRegister(2) & 0x0F) << 10;
    std::string text;
    for (uint32_t i = 0; i < 960; ++i) text += char(vdp().GetVramData()[(base + i) & 0x3FFF]);
    return text;
  }
  // Halted inside the cartridge's code, not in the BIOS's wait for a frame.
  bool HaltedInCartridge() {
    const chips::Z80Core& core = cpu().GetCore();
    return core.regs.halted && core.regs.pc >= 0x4000 && core.regs.pc < 0x8000;
  }
};

class CbiosBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCbiosRom)) << "the cbios package is missing";
    std::filesystem::create_directories(roms.File("msx"));
    std::filesystem::copy_file(kCbiosRom, roms.File("msx/msx.rom"));
    m.SetPath("roms", (roms.path() + "/").c_str());
  }
  void Build() {
    ASSERT_TRUE(m.CreateMachine(QEN_String("MSX1")));
    ASSERT_NE(m.GetVideo(), nullptr);
  }
  void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) m.cpu().RunFrame();
  }

  kt::TempDir roms;
  CbiosMSX m;
};

TEST_F(CbiosBoot, BootsToItsStartUpTextInTheNameTable) {
  Build();
  RunFrames(300);
  const std::string screen = m.NameTable();
  EXPECT_NE(screen.find("C-BIOS"), std::string::npos) << screen;
  // The BIOS runs on the chip's frame interrupt: it has enabled it.
  EXPECT_NE(m.vdp().GetRegister(1) & 0x20, 0);
}

TEST_F(CbiosBoot, StartsACartridgeThatWritesThroughTheDataPort) {
  std::vector<uint8_t> cart = msxtest::Assemble(R"(
        org 4000h
        db "AB"
        dw start
        ds 12, 0
start:  di
        ld a, 0C8h          ; VRAM 3BC8h: a write set-up
        out (99h), a
        ld a, 7Bh
        out (99h), a
        ld hl, text
        ld b, textend - text
next:   ld a, (hl)
        out (98h), a
        inc hl
        djnz next
        halt
text:   db "KOLVEN CARTRIDGE"
textend:
)");
  ASSERT_FALSE(cart.empty());
  cart.resize(16384, 0xFF);
  msxtest::WriteBytes(roms.File("cart.rom"), cart);
  Build();
  ASSERT_NE(m.AddConfiguredMapper("ROM", uint8_t(m.GetCartridgePrimary(0)), uint8_t(m.GetCartridgeSecondary(0)), 2,
                                  "cart.rom", 0, ""),
            nullptr);
  for (int i = 0; i < 600 && !m.HaltedInCartridge(); ++i) RunFrames(1);
  ASSERT_TRUE(m.HaltedInCartridge()) << "the cartridge never ran";
  const uint8_t* vram = m.vdp().GetVramData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vram + 0x3BC8), 16), "KOLVEN CARTRIDGE");
  EXPECT_EQ(vram[0x3BC8 + 16], 0);
}

}  // namespace
