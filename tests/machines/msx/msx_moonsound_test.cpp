// The MoonSound on an MSX: the factory builds it from the wave ROM in the
// ROM folder (or a "rom" file), sizes its RAM from "sram" and makes nothing
// without a ROM; a Z80 program then drives both chips through the ports.
#include "machines/chips/sound/msx_moonsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/machines/chips/sound/moonsound_test_rom.h"
#include "tests/machines/chips/sound/sound_test_machine.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

class MoonSoundFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(roms.File("msx"));
    m.SetPath("roms", (roms.path() + "/").c_str());
  }
  void WriteDefaultRom() { msxtest::WriteBytes(roms.File("msx/moonsound.rom"), moontest::WaveRom()); }
  MSX_MoonSound* Add(const char* parameters) {
    return dynamic_cast<MSX_MoonSound*>(ZK_AddDevice(&m, "MOONSOUND", "", parameters));
  }

  kt::TempDir roms;
  TestMSX m;
};

TEST_F(MoonSoundFactory, DefaultRomAndPortsWithItsChipsOnlyInTheMixer) {
  WriteDefaultRom();
  MSX_MoonSound* moon = Add("");
  ASSERT_NE(moon, nullptr);
  EXPECT_EQ(moon->GetName(), "MOONSOUND");
  EXPECT_EQ(msxtest::PortList(moon), "7E,7F,C4,C5,C6,C7");
  EXPECT_EQ(moon->wave().GetRomSize(), 0x200000u);
  EXPECT_EQ(moon->wave().GetRamSize(), 640u * 1024);
  EXPECT_EQ(moon->wave().ReadMemory(0x1000 + 25), 100) << "the ROM's sine peak";
  EXPECT_EQ(m.FindDevice("YMF262"), nullptr);
  EXPECT_EQ(m.FindDevice("YMF278"), nullptr);
  const auto& channels = m.GetMixer()->GetChannels();
  EXPECT_NE(std::find(channels.begin(), channels.end(), &moon->fm()), channels.end());
  EXPECT_NE(std::find(channels.begin(), channels.end(), &moon->wave()), channels.end());
  EXPECT_TRUE(moon->fm().stereo_);
  EXPECT_TRUE(moon->wave().stereo_);
}

TEST_F(MoonSoundFactory, ParametersChooseRamAndRomAndNoRomMakesNoDevice) {
  EXPECT_EQ(Add(""), nullptr) << "no wave ROM in the ROM folder";
  std::vector<uint8_t> short_rom = moontest::WaveRom();
  short_rom.resize(0x8000);
  msxtest::WriteBytes(roms.File("own.rom"), short_rom);
  msxtest::WriteBytes(roms.File("empty.rom"), {});
  const std::string own = roms.File("own.rom");
  EXPECT_EQ(Add(("rom," + roms.File("missing.rom")).c_str()), nullptr);
  EXPECT_EQ(Add(("rom," + roms.File("empty.rom")).c_str()), nullptr) << "an empty file is no ROM";

  struct Case {
    std::string parameters;
    uint32_t rom_bytes, ram_kb;
  };
  WriteDefaultRom();
  const Case cases[] = {
      {"sram,1024", 0x200000, 1024},
      {"rom," + own, 0x8000, 640},
      {"sram,256,rom," + own, 0x8000, 256},
      {"sram,16777216", 0x200000, 2048},  // 16 GB asked, the chip's 2 MB given
      {"sram,-4", 0x200000, 0},
      {"other,sram,128", 0x200000, 128},
      {"sram,512,rom", 0x200000, 512},  // "rom" without a name keeps the default
  };
  for (const Case& c : cases) {
    TestMSX machine;
    machine.SetPath("roms", (roms.path() + "/").c_str());
    auto* moon = dynamic_cast<MSX_MoonSound*>(ZK_AddDevice(&machine, "MOONSOUND", "", c.parameters.c_str()));
    ASSERT_NE(moon, nullptr) << c.parameters;
    EXPECT_EQ(moon->wave().GetRomSize(), c.rom_bytes) << c.parameters;
    EXPECT_EQ(moon->wave().GetRamSize(), c.ram_kb * 1024) << c.parameters;
  }
}

constexpr const char* kMoonSoundProgram = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a
        ld a, 0C0h          ; page 3 in slot 3 (RAM)
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
        ld a, 05h           ; FM register 105h: OPL3 mode and the wave part
        out (0C6h), a
        ld a, 03h
        out (0C7h), a
        in a, (0C4h)        ; the load bit, once
        ld (0C000h), a
        call wait
        in a, (0C4h)
        ld (0C001h), a
        ld hl, fm_table
        ld b, fm_count
fm_next:
        ld d, (hl)
        inc hl
        ld e, (hl)
        inc hl
        ld a, d
        out (0C4h), a
        call wait
        ld a, e
        out (0C5h), a
        call wait
        djnz fm_next
        ld hl, wave_table
        ld b, wave_count
wave_next:
        ld d, (hl)
        inc hl
        ld e, (hl)
        inc hl
        call wave
        djnz wave_next
        ld a, 06h           ; read the two RAM bytes back
        out (7Eh), a
        call wait
        in a, (7Fh)
        ld (0C002h), a
        call wait
        in a, (7Fh)
        ld (0C003h), a
        ld de, 0200h        ; memory-access mode off
        call wave
        ld a, 02h
        out (7Eh), a
        call wait
        in a, (7Fh)
        ld (0C004h), a
        ld de, 0800h        ; slot 0 plays wave 0: its header loads
        call wave
        ld de, 6880h        ; key on, pan 0
        call wave
        ld a, 0B0h          ; FM latch back at B0h to read the key register
        out (0C4h), a
        call wait
        in a, (0C5h)
        ld (0C005h), a
        halt
wave:   ld a, d
        out (7Eh), a
        call wait
        ld a, e
        out (7Fh), a
wait:   in a, (0C4h)
        and 3
        jr nz, wait
        ret
fm_table:
        db 20h, 21h, 40h, 3Fh, 60h, 00h, 80h, 0Fh   ; modulator: silent
        db 23h, 21h, 43h, 00h, 63h, 0F0h, 83h, 0Fh  ; carrier: a held sine
        db 0C0h, 31h, 0A0h, 00h, 0B0h, 32h          ; both sides; key, block 4, F-number 200h
fm_count equ ($ - fm_table) / 2
wave_table:
        db 02h, 01h                                 ; memory-access mode
        db 03h, 20h, 04h, 00h, 05h, 00h             ; at 200000h, the RAM
        db 06h, 5Ah, 06h, 0A5h
        db 05h, 00h
wave_count equ ($ - wave_table) / 2
)";

TEST_F(MoonSoundFactory, Z80ProgramDrivesBothChipsThroughThePorts) {
  WriteDefaultRom();
  std::vector<uint8_t> code = msxtest::Assemble(kMoonSoundProgram);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> image(16384, 0xFF);
  std::copy(code.begin(), code.end(), image.begin());
  ASSERT_NE(m.Insert("ROM", image, 0, 0, 0), nullptr);
  ASSERT_NE(m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, ""), nullptr);
  m.memory().RefreshAll();
  MSX_MoonSound* moon = Add("");
  ASSERT_NE(moon, nullptr);
  m.Reset();
  m.RunUntilHalt(0);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  EXPECT_EQ(m.Peek(0xC000) & 2, 2) << "the load bit after enabling";
  EXPECT_EQ(m.Peek(0xC001) & 3, 0);
  EXPECT_EQ(m.Peek(0xC002), 0x5A) << "RAM written and read back in memory-access mode";
  EXPECT_EQ(m.Peek(0xC003), 0xA5);
  EXPECT_EQ(m.Peek(0xC004), 0x20);
  EXPECT_EQ(m.Peek(0xC005), 0x32);
  EXPECT_EQ(moon->wave().ReadMemory(0x200000), 0x5A);

  const MSX_YMF278::Slot& slot = moon->wave().GetSlot(0);
  EXPECT_EQ(slot.state, MSX_YMF278::kSustain);
  EXPECT_EQ(slot.start, 0x1000u);
  EXPECT_FALSE(moon->fm().skip_);
  EXPECT_FALSE(moon->wave().skip_);
  // Each chip sounds its own tone: 344.5 Hz and 220.5 Hz.
  const struct {
    ZK_AudioMixerChannel_Interface* chip;
    double hz;
  } tones[] = {{&moon->fm(), 512.0 * 16 * 44100 / 1048576}, {&moon->wave(), 22050.0 / 100}};
  for (const auto& t : tones) {
    std::vector<int32_t> left;
    for (int block = 0; block < 21; ++block) {
      t.chip->Render(2100);
      for (int i = 0; i < 2100; ++i) left.push_back(t.chip->samples_[2 * i]);
    }
    const int rises = soundtest::RisingCrossings(left);
    EXPECT_NEAR(rises, t.hz, t.hz / 100);
  }
}

}  // namespace
