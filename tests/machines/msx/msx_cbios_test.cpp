// A whole MSX1 on the free C-BIOS ROM (Debian's cbios package): it boots
// headless with the video chip's interrupts driving the BIOS, shows its
// start-up text in the name table, and starts a cartridge assembled here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine_actions.h"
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
  // Boots with the cartridge (a 16 KB image at 4000h) in cartridge slot 0.
  void BootCartridge(const std::string& source) {
    std::vector<uint8_t> cart = msxtest::Assemble(source);
    ASSERT_FALSE(cart.empty());
    cart.resize(16384, 0xFF);
    msxtest::WriteBytes(roms.File("cart.rom"), cart);
    Build();
    ASSERT_NE(m.AddConfiguredMapper("ROM", uint8_t(m.GetCartridgePrimary(0)), uint8_t(m.GetCartridgeSecondary(0)), 2,
                                    "cart.rom", 0, ""),
              nullptr);
  }
  bool RunUntilHalted(int frames) {
    for (int i = 0; i < frames && !m.HaltedInCartridge(); ++i) RunFrames(1);
    return m.HaltedInCartridge();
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

// Waits for A (keyboard row 2, bit 6) through the PPI, then keeps the row.
TEST_F(CbiosBoot, ACartridgeReadsAKeyPressedThroughTheAction) {
  BootCartridge(R"(
        org 4000h
        db "AB"
        dw start
        ds 12, 0
start:  di
wait:   in a, (0AAh)
        and 0F0h
        or 2
        out (0AAh), a
        in a, (0A9h)
        bit 6, a
        jr nz, wait
        ld (0E000h), a
        halt
)");
  EXPECT_FALSE(RunUntilHalted(300)) << "no key is down yet";
  msxtest::Action().Int(0x1E).Run(m, ZK_ACTION_PRESS_KEY);
  ASSERT_TRUE(RunUntilHalted(5));
  EXPECT_EQ(m.cpu().ReadMem(0xE000), 0xBF);
}

// A host whose gamepad 0 holds right and the first button.
class PadHost : public HeadlessMachineHost {
 public:
  bool IsJoyRight(int pad, bool) override { return pad == 0; }
  bool IsJoyButton(int pad, int button) override { return pad == 0 && button == 0; }
};

TEST_F(CbiosBoot, ACartridgeReadsAJoystickThroughPsgPortA) {
  PadHost host;
  SetMachineHost(&host);
  BootCartridge(R"(
        org 4000h
        db "AB"
        dw start
        ds 12, 0
start:  di
        ld a, 15
        out (0A0h), a
        ld a, 8Fh           ; port B: bit 6 clear selects joystick port 1
        out (0A1h), a
        ld a, 14
        out (0A0h), a
        in a, (0A2h)
        ld (0E000h), a
        ld a, 15
        out (0A0h), a
        ld a, 0CFh          ; bit 6 set: joystick port 2, where nothing is
        out (0A1h), a
        ld a, 14
        out (0A0h), a
        in a, (0A2h)
        ld (0E001h), a
        halt
)");
  ASSERT_NE(m.PlugPortDevice(0, "joystick"), nullptr);
  const bool halted = RunUntilHalted(600);
  SetMachineHost(nullptr);
  ASSERT_TRUE(halted);
  EXPECT_EQ(m.cpu().ReadMem(0xE000), 0x40 | (0x3F & ~0x18));  // right and trigger A pressed
  EXPECT_EQ(m.cpu().ReadMem(0xE001), 0x7F);
}

// Channel A at period 254: 1789772.5 / (16 x 254) = 440.4 Hz reaches the mixer.
TEST_F(CbiosBoot, PsgTonesTheCartridgeProgramsReachTheMixer) {
  BootCartridge(R"(
        org 4000h
        db "AB"
        dw start
        ds 12, 0
start:  di
        ld hl, regs
        ld b, 0
next:   ld a, b
        out (0A0h), a
        ld a, (hl)
        out (0A1h), a
        inc hl
        inc b
        ld a, b
        cp 14
        jr nz, next
        halt
regs:   db 254, 0, 0, 0, 0, 0, 0, 0BEh, 15, 0, 0, 0, 0, 0
)");
  ZK_AudioMixer& mixer = *m.GetMixer();
  for (int i = 0; i < 600 && !m.HaltedInCartridge(); ++i) {
    RunFrames(1);
    mixer.Update();
  }
  ASSERT_TRUE(m.HaltedInCartridge());
  for (int i = 0; i < 30; ++i) {
    RunFrames(1);
    mixer.Update();
  }
  // The stream's ring holds the newest 4096 frames, oldest at the write position.
  auto& stream = *static_cast<HeadlessMachineHost::Stream*>(mixer.GetStream());
  const size_t frames = stream.ring.size() / 4;
  std::vector<int16_t> left(frames);
  for (size_t i = 0; i < frames; ++i) {
    const size_t at = (stream.write_position + 4 * i) % stream.ring.size();
    left[i] = int16_t(stream.ring[at] | (stream.ring[at + 1] << 8));
  }
  int rises = 0;
  for (size_t i = 1; i < frames; ++i)
    if (left[i - 1] <= 0 && left[i] > 0) ++rises;
  const double expected = 440.4 * double(frames) / 44100.0;
  EXPECT_NEAR(rises, expected, 2.0);
}

}  // namespace
