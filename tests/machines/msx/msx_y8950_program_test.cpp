// A Z80 program assembled with pasmo drives an MSX-AUDIO chip through ports
// C0h/C1h as a player would: it sets up an FM tone, fills and reads back the
// ADPCM RAM, and counts timer 1 interrupts in an interrupt handler that reads
// the status and clears the flags. What it reads it stores in RAM; what it
// plays is counted in the machine's mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machines/chips/sound/msx_y8950.h"
#include "machines/framework/zk_audio_mixer.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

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

TEST(MsxY8950Program, PortsReachTheFmAdpcmRamAndTimerInterrupts) {
  TestMSX m;
  std::vector<uint8_t> code = msxtest::Assemble(kY8950Program);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> rom(16384, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ASSERT_NE(m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, ""), nullptr);
  m.memory().RefreshAll();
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
  ZK_AudioMixer* mixer = m.GetMixer();
  int rises = 0;
  int16_t last = 0;
  for (int block = 0; block < 44; ++block) {
    mixer->pending_ = 0;
    ASSERT_EQ(mixer->Mix(1000), 4000u);
    const int16_t* frames = mixer->GetMixFrames();
    for (int i = 0; i < 1000; ++i) {
      if (last <= 0 && frames[2 * i] > 0) ++rises;
      last = frames[2 * i];
    }
  }
  EXPECT_NEAR(rises, 437.7 * 44000 / 44100, 437.7 * 0.01);
}

}  // namespace
