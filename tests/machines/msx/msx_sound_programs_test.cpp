// Z80 programs assembled with pasmo drive the sound chips of cartridges the
// way games do: a KONAMISCC cartridge's SCC through its window at 9800h, an
// SCC+ cartridge's through B800h once its mode register asks for it, and the
// FM-PAC's YM2413 through 7FF4h/7FF5h, and an MSX-AUDIO chip through ports
// C0h/C1h with its ADPCM RAM and timer interrupts. What the programs read back
// they store in RAM; what they play is counted in the machine's mixer.
#include <gtest/gtest.h>

#include "machines/chips/sound/msx_scc.h"
#include "machines/chips/sound/msx_y8950.h"
#include "machines/chips/sound/msx_ym2413.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/msx/memory/msx_rom_mappers.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::PatternByte;
using msxtest::PatternImage;
using msxtest::TestMSX;

// Rising zero crossings of one second of the mixer's left side.
int MixedSecondRises(TestMSX& m) {
  ZK_AudioMixer* mixer = m.GetMixer();
  int rises = 0;
  int16_t last = 0;
  for (int block = 0; block < 44; ++block) {
    mixer->pending_ = 0;
    EXPECT_EQ(mixer->Mix(1000), 4000u);
    const int16_t* frames = mixer->GetMixFrames();
    for (int i = 0; i < 1000; ++i) {
      if (last <= 0 && frames[2 * i] > 0) ++rises;
      last = frames[2 * i];
    }
  }
  return rises;
}

// An SCC voice at period 0FEh: 3579545 / (32 x 255) = 438.7 Hz.
void ExpectPeriodFETone(TestMSX& m) {
  const int rises = MixedSecondRises(m);
  EXPECT_GE(rises, 434);
  EXPECT_LE(rises, 443);
}

// Runs the program in slot 0 with the cartridge in slot 1 and RAM in slot 3.
void Boot(TestMSX& m, const char* source) {
  std::vector<uint8_t> code = msxtest::Assemble(source);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> rom(16384, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ASSERT_NE(m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, ""), nullptr);
  m.memory().RefreshAll();
}

constexpr const char* kSccProgram = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a
        ld a, 0D0h          ; page 2 in slot 1 (the cartridge), page 3 in RAM
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
        ld a, 3Fh           ; open the SCC window at 9800h
        ld (9000h), a
        ld hl, wave
        ld de, 9800h        ; voice 0's wave
        ld bc, 32
        ldir
        ld a, 0FEh          ; voice 0 period 0FEh
        ld (9880h), a
        xor a
        ld (9881h), a
        ld a, 0Fh
        ld (988Ah), a       ; volume 15
        ld a, 01h
        ld (988Fh), a       ; voice 0 on
        ld a, (9880h)
        ld (0C000h), a
        ld a, (9805h)
        ld (0C001h), a
        ld a, (98E0h)       ; a deformation read: FFh
        ld (0C002h), a
        xor a
        ld (98E0h), a       ; and back to no deformation
        ld a, 3Eh           ; close the window: ROM at 9800h again
        ld (9000h), a
        ld a, (9800h)
        ld (0C003h), a
        halt
wave:   db 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h, 70h
        db 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h, 90h
)";

TEST(MsxSoundPrograms, KonamiSccCartridgeProgramsTheSccThroughItsWindow) {
  TestMSX m;
  Boot(m, kSccProgram);
  auto* mapper = dynamic_cast<MSX_Mapper_KONAMI5*>(m.Insert("KONAMISCC", PatternImage(8), 1, 0));
  ASSERT_NE(mapper, nullptr);
  auto* scc = dynamic_cast<MSX_SCC*>(m.FindDevice("SCC"));
  ASSERT_NE(scc, nullptr) << "the mapper adds its SCC";
  m.Reset();
  m.RunUntilHalt(0);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  EXPECT_EQ(mapper->GetSccMode(), MSX_SCC::kModeSCC);
  EXPECT_EQ(m.Peek(0xC000), 0xFE) << "period read back";
  EXPECT_EQ(m.Peek(0xC001), 0x70) << "wave read back";
  EXPECT_EQ(m.Peek(0xC002), 0xFF);
  EXPECT_EQ(m.Peek(0xC003), PatternByte(6)) << "3Eh closes the window; 8000h shows bank 3Eh AND 7";
  EXPECT_FALSE(mapper->IsSccEnabled());
  EXPECT_FALSE(scc->skip_);
  ExpectPeriodFETone(m);
}

constexpr const char* kSccPlusProgram = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a
        ld a, 0D0h
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
        ld a, 20h           ; SCC+ mode
        ld (0BFFEh), a
        ld a, 80h           ; open the window at B800h
        ld (0B000h), a
        ld hl, wave
        ld de, 0B880h       ; voice 4's own wave
        ld bc, 32
        ldir
        ld a, 0FEh
        ld (0B8A8h), a      ; voice 4 period
        xor a
        ld (0B8A9h), a
        ld a, 0Fh
        ld (0B8AEh), a
        ld a, 10h
        ld (0B8AFh), a
        ld a, (0B8A8h)
        ld (0C000h), a
        ld a, (0B890h)
        ld (0C001h), a
        halt
wave:   db 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h, 60h
        db 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h
)";

TEST(MsxSoundPrograms, SccPlusCartridgeMovesItsWindowToB800) {
  TestMSX m;
  Boot(m, kSccPlusProgram);
  auto* mapper = dynamic_cast<MSX_Mapper_KONAMI5*>(m.Insert("KONAMISCC+", {}, 1, 0));
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->GetSccMode(), MSX_SCC::kModeCompatible);
  m.Reset();
  m.RunUntilHalt(0);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  EXPECT_EQ(mapper->GetSccMode(), MSX_SCC::kModeSCCPlus);
  EXPECT_TRUE(mapper->IsSccEnabled());
  EXPECT_EQ(m.Peek(0xC000), 0xFE);
  EXPECT_EQ(m.Peek(0xC001), 0xA0) << "byte 16 of voice 4's wave";
  ExpectPeriodFETone(m);
  // A reset puts the chip back in compatible mode.
  m.Reset();
  EXPECT_EQ(mapper->GetSccMode(), MSX_SCC::kModeCompatible);
}

constexpr const char* kFmpacProgram = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a
        ld a, 0C4h          ; page 1 in slot 1 (the FM-PAC), page 3 in RAM
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
        ld hl, notes
        ld b, 3
next:   ld a, (hl)
        ld (7FF4h), a       ; register
        inc hl
        ld a, (hl)
        ld (7FF5h), a       ; data
        inc hl
        djnz next
        halt
notes:  db 30h, 10h         ; channel 0: instrument 1, volume 0
        db 10h, 20h         ; F-number low
        db 20h, 19h         ; key on, block 4, F-number bit 8
)";

TEST(MsxSoundPrograms, FmpacProgramReachesTheYm2413) {
  TestMSX m;
  Boot(m, kFmpacProgram);
  ASSERT_NE(m.Insert("FMPAC", PatternImage(8), 1, 0), nullptr);
  auto* fm = dynamic_cast<MSX_YM2413*>(m.FindDevice("YM2413"));
  ASSERT_NE(fm, nullptr) << "the mapper adds its YM2413";
  m.Reset();
  m.RunUntilHalt(0);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  EXPECT_EQ(fm->ReadRegister(0x30), 0x10u);
  EXPECT_EQ(fm->ReadRegister(0x10), 0x20u);
  EXPECT_EQ(fm->ReadRegister(0x20), 0x19u);
  EXPECT_EQ(fm->GetPatchNumber(0), 1u);
  EXPECT_EQ(fm->GetSlot(1).fnum, 0x120u);
  EXPECT_FALSE(fm->skip_) << "keyed on";
}

constexpr const char* kY8950Program = R"(
        org 0
        jp main
        ds 38h - $
irq:    push af
        in a, (0C0h)        ; status with the pending timer flag
        ld (0C010h), a
        ld a, 04h
        out (0C0h), a
        ld a, 80h           ; clear the flags: the interrupt goes away
        out (0C1h), a
        ld a, (0C011h)
        inc a
        ld (0C011h), a
        pop af
        ei
        reti

; (register, value) pairs up to register 0FFh
regs:   ld a, (hl)
        cp 0FFh
        ret z
        out (0C0h), a
        inc hl
        ld a, (hl)
        out (0C1h), a
        inc hl
        jr regs

main:   di
        im 1
        ld a, 82h
        out (0ABh), a
        ld a, 0C0h          ; page 3 in slot 3 (RAM)
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
        ld (0C011h), a
        ld hl, tone
        call regs
        ld hl, memory
        call regs
        ld a, 0Fh           ; eight bytes into the ADPCM RAM
        out (0C0h), a
        ld a, 0A0h
        ld b, 8
write:  out (0C1h), a
        inc a
        djnz write
        ld hl, memory       ; the start again, then read ten bytes back
        call regs
        ld a, 0Fh
        out (0C0h), a
        ld hl, 0C000h
        ld b, 10
read:   in a, (0C1h)
        ld (hl), a
        inc hl
        djnz read
        ld hl, timer
        call regs
        ei
wait:   ld a, (0C011h)
        cp 3
        jr c, wait
        di
        ld a, 04h           ; stop the timer
        out (0C0h), a
        ld a, 78h
        out (0C1h), a
        in a, (0C0h)
        ld (0C012h), a
        halt

; channel 0: a silent modulator, a held carrier at F-number 577, block 4
tone:   db 20h, 20h, 40h, 3Fh, 60h, 00h
        db 23h, 21h, 43h, 14h, 63h, 0F0h, 83h, 00h
        db 0C0h, 00h, 0A0h, 41h, 0B0h, 32h, 0FFh
memory: db 09h, 10h, 0Ah, 00h, 0Bh, 11h, 0Ch, 00h, 0FFh
timer:  db 02h, 0FFh, 04h, 80h, 04h, 39h, 0FFh
)";

TEST(MsxSoundPrograms, MsxAudioProgramReachesTheFmTheAdpcmRamAndTimerInterrupts) {
  TestMSX m;
  Boot(m, kY8950Program);
  auto* chip = dynamic_cast<MSX_Y8950*>(ZK_AddDevice(&m, "msxaudio", "", ""));
  ASSERT_NE(chip, nullptr);
  m.Reset();
  m.RunUntilHalt(0, 400000);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);

  EXPECT_EQ(m.Peek(0xC000), 0x00) << "two dummy reads";
  EXPECT_EQ(m.Peek(0xC001), 0x00);
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(m.Peek(uint16_t(0xC002 + i)), 0xA0 + i) << i;
  EXPECT_EQ(chip->GetCore()->GetAdpcm().GetRam()[0x40], 0xA0);
  EXPECT_EQ(m.Peek(0xC011), 3) << "three timer interrupts handled";
  EXPECT_EQ(m.Peek(0xC010), 0xC6) << "interrupt and timer 1 flags, bits 1 and 2";
  EXPECT_EQ(m.Peek(0xC012), 0x06) << "everything masked after the last clear";
  EXPECT_EQ(m.cpu().GetIRQ() & chip->GetIrqBit(), 0u);
  EXPECT_FALSE(chip->IsTimerRunning(0));

  // F-number 577, block 4: 577 x 49715 x 2^-16 = 437.7 Hz.
  EXPECT_NEAR(MixedSecondRises(m), 437.7 * 44000 / 44100, 437.7 * 0.01);
}

}  // namespace
