// The YMF262: OPL2-mode register folding, the timers on the 12380 Hz grid and
// their interrupt, 4-operator pairs (keys, frequencies, the four
// connections), the rhythm voices, the skip flag, the waveforms, release
// times, key scaling and a tone's pitch counted over a mixed second.
#include "machines/chips/sound/msx_ymf262.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/machines/chips/sound/sound_test_machine.h"

namespace {

using soundtest::SoundMachine;

// Operator register offset of a channel's operator (0 modulator, 1 carrier).
uint32_t OplOperatorRegister(uint32_t base, uint32_t channel, uint32_t op) {
  const uint32_t i = channel % 9;
  return (channel / 9) * 0x100 + base + (i / 3) * 8 + i % 3 + op * 3;
}

uint32_t OplChannelRegister(uint32_t base, uint32_t channel) { return (channel / 9) * 0x100 + base + channel % 9; }

// An operator that sounds a plain sine at once: multiple 1, attack 15, no
// decay, sustain level 0, release 15. A silent one has attack 0 and never rises.
void OplOperator(MSX_YMF262& fm, uint32_t channel, uint32_t op, bool sounding, uint8_t release = 0x0F) {
  fm.WriteIO(uint16_t(OplOperatorRegister(0x20, channel, op)), 0x21);  // EG type: hold the sustain
  fm.WriteIO(uint16_t(OplOperatorRegister(0x40, channel, op)), 0x00);
  fm.WriteIO(uint16_t(OplOperatorRegister(0x60, channel, op)), sounding ? 0xF0 : 0x00);
  fm.WriteIO(uint16_t(OplOperatorRegister(0x80, channel, op)), release);
  fm.WriteIO(uint16_t(OplOperatorRegister(0xE0, channel, op)), 0x00);
}

void OplFrequency(MSX_YMF262& fm, uint32_t channel, uint32_t fnum, uint32_t block, bool key) {
  fm.WriteIO(uint16_t(OplChannelRegister(0xA0, channel)), uint8_t(fnum));
  fm.WriteIO(uint16_t(OplChannelRegister(0xB0, channel)), uint8_t((key ? 0x20 : 0) | (block << 2) | (fnum >> 8)));
}

// Sums of the absolute left and right samples of n rendered frames.
struct OplSides {
  int64_t left = 0, right = 0;
};

OplSides OplRender(MSX_YMF262& fm, uint32_t frames) {
  OplSides sides;
  fm.Render(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    sides.left += std::abs(fm.samples_[2 * i]);
    sides.right += std::abs(fm.samples_[2 * i + 1]);
  }
  return sides;
}

TEST(Ymf262Registers, Opl2ModeFoldsTheSecondBankButNot105) {
  SoundMachine m;
  MSX_YMF262 fm(&m);
  fm.WriteIO(0x1B0, 0x2A);
  EXPECT_EQ(fm.ReadIO(0x0B0), 0x2A) << "OPL2 mode: 0x1B0 lands at 0x0B0";
  EXPECT_EQ(fm.ReadIO(0x1B0), 0x00);
  fm.WriteIO(0x105, 0x01);
  EXPECT_TRUE(fm.IsOpl3()) << "0x105 is reached in OPL2 mode";
  EXPECT_EQ(fm.ReadIO(0x105), 0x01);
  fm.WriteIO(0x1B0, 0x15);
  EXPECT_EQ(fm.ReadIO(0x1B0), 0x15) << "OPL3 mode reaches the second bank";
  EXPECT_EQ(fm.ReadIO(0x0B0), 0x2A);
  // Waveforms: 2 bits in OPL2 mode, 3 in OPL3 mode.
  fm.WriteIO(0xE0, 0x07);
  EXPECT_EQ(fm.GetSlot(0, 0).wave, 7u);
  fm.WriteIO(0x105, 0x00);
  fm.WriteIO(0xE0, 0x07);
  EXPECT_EQ(fm.GetSlot(0, 0).wave, 3u);
}

TEST(Ymf262Timers, TimersFollowTheGridAndRaiseTheirInterrupt) {
  SoundMachine m;
  MSX_YMF262 fm(&m);
  ZK_CPU* cpu = m.GetCPU();
  ASSERT_NE(fm.GetIrqBit(), 0u);
  // Timer 1 every 10 grid ticks, timer 2 every 4 x 3.
  fm.WriteIO(0x02, 256 - 10);
  fm.WriteIO(0x03, 256 - 3);
  m.Advance(12345);
  fm.WriteIO(0x04, 0x03);
  ASSERT_TRUE(fm.IsTimerRunning(0));
  ASSERT_TRUE(fm.IsTimerRunning(1));
  EXPECT_EQ(fm.GetTimerDue(0), m.GetGridTime(10));
  EXPECT_EQ(fm.GetTimerDue(1), m.GetGridTime(12));
  const uint32_t first_due = fm.GetTimerDue(0);
  fm.WriteIO(0x04, 0x03);
  EXPECT_EQ(fm.GetTimerDue(0), first_due) << "a running timer is not restarted";

  // One second of CPU time in steps shorter than a grid tick.
  uint32_t fired[2] = {};
  uint32_t due[2] = {fm.GetTimerDue(0), fm.GetTimerDue(1)};
  for (uint32_t t = 0; t < 21477270; t += 1000) {
    m.Advance(1000);
    m.RunTimers();
    for (uint32_t i = 0; i < 2; ++i)
      if (fm.GetTimerDue(i) != due[i]) {
        ++fired[i];
        due[i] = fm.GetTimerDue(i);
      }
  }
  EXPECT_NEAR(fired[0], 1238, 1) << "12380 grid ticks a second, one firing every 10";
  EXPECT_NEAR(fired[1], 1032, 1);
  EXPECT_EQ(fm.GetStatus(), 0xE0);
  EXPECT_NE(cpu->TestIRQ(fm.GetIrqBit()), 0u);

  fm.WriteIO(0x04, 0x80);
  EXPECT_EQ(fm.GetStatus(), 0x00) << "0x80 clears the flags";
  EXPECT_EQ(cpu->TestIRQ(fm.GetIrqBit()), 0u) << "and releases the interrupt";

  // Timer 1 masked (bit 6): its flag shows, but no interrupt.
  fm.WriteIO(0x04, 0x41);
  EXPECT_FALSE(fm.IsTimerRunning(1)) << "bit 1 clear stops timer 2";
  m.Advance(1735 * 11);
  m.RunTimers();
  EXPECT_EQ(fm.GetStatus(), 0x40);
  EXPECT_EQ(cpu->TestIRQ(fm.GetIrqBit()), 0u);
  // Masking timer 1 instead drops its flag; timer 2 raises the interrupt.
  fm.WriteIO(0x04, 0x42);
  EXPECT_EQ(fm.GetStatus(), 0x00);
  EXPECT_FALSE(fm.IsTimerRunning(0));
  m.Advance(1735 * 13);
  m.RunTimers();
  EXPECT_EQ(fm.GetStatus(), 0xA0);
  EXPECT_NE(cpu->TestIRQ(fm.GetIrqBit()), 0u);
  fm.Reset();
  EXPECT_EQ(fm.GetStatus() & 0xE0, 0x00);
  EXPECT_FALSE(fm.IsTimerRunning(0));
  EXPECT_FALSE(fm.IsTimerRunning(1));
  EXPECT_EQ(cpu->TestIRQ(fm.GetIrqBit()), 0u);
}

TEST(Ymf262FourOperator, FirstChannelKeysAndDrivesAllFourSlots) {
  SoundMachine m;
  MSX_YMF262 fm(&m);
  fm.WriteIO(0x105, 0x01);
  fm.WriteIO(0x104, 0x01);
  for (uint32_t op = 0; op < 2; ++op) {
    OplOperator(fm, 0, op, true);
    OplOperator(fm, 3, op, true);
  }
  OplFrequency(fm, 3, 0x100, 2, true);
  for (uint32_t op = 0; op < 2; ++op) {
    EXPECT_EQ(fm.GetSlot(3, op).state, MSX_YMF262::kOff) << "the second channel's key does nothing";
    EXPECT_EQ(fm.GetSlot(3, op).block_fnum, 0u) << "nor does its frequency drive its slots";
  }
  OplFrequency(fm, 0, 0x234, 5, true);
  for (uint32_t ch : {0u, 3u})
    for (uint32_t op = 0; op < 2; ++op) {
      EXPECT_EQ(fm.GetSlot(ch, op).state, MSX_YMF262::kAttack) << ch << "/" << op;
      EXPECT_EQ(fm.GetSlot(ch, op).block_fnum, (5u << 10) | 0x234) << ch << "/" << op;
    }
  OplFrequency(fm, 0, 0x234, 5, false);
  for (uint32_t ch : {0u, 3u}) EXPECT_EQ(fm.GetSlot(ch, 1).state, MSX_YMF262::kRelease);

  // In OPL2 mode the bit does not pair: channel 3 is a channel of its own.
  fm.WriteIO(0x105, 0x00);
  OplFrequency(fm, 3, 0x111, 1, true);
  EXPECT_EQ(fm.GetSlot(3, 1).state, MSX_YMF262::kAttack);
  EXPECT_EQ(fm.GetSlot(3, 1).block_fnum, (1u << 10) | 0x111);
}

TEST(Ymf262FourOperator, TheTwoConnectionBitsChooseOneOfFourAlgorithms) {
  using F = MSX_YMF262;
  struct Case {
    uint8_t a, b;  // connection bits of channels 0 and 3
    int32_t targets[4];
    bool left_sounds;  // channel 0 is panned left, channel 3 right
  };
  const Case cases[] = {
      {0, 0, {F::kToModulation1, F::kToModulation2, F::kToModulation1, 3}, false},
      {0, 1, {F::kToModulation1, 0, F::kToModulation1, 3}, true},
      {1, 0, {0, F::kToModulation2, F::kToModulation1, 3}, true},
      {1, 1, {0, F::kToModulation2, 3, 3}, true},
  };
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF262 fm(&m);
    fm.WriteIO(0x105, 0x01);
    fm.WriteIO(0x104, 0x01);
    for (uint32_t op = 0; op < 2; ++op) {
      OplOperator(fm, 0, op, true);
      OplOperator(fm, 3, op, true);
    }
    fm.WriteIO(0xC0, uint8_t(0x10 | c.a));
    fm.WriteIO(0xC3, uint8_t(0x20 | c.b));
    EXPECT_EQ(fm.GetSlotTarget(0, 0), c.targets[0]) << int(c.a) << int(c.b);
    EXPECT_EQ(fm.GetSlotTarget(0, 1), c.targets[1]) << int(c.a) << int(c.b);
    EXPECT_EQ(fm.GetSlotTarget(3, 0), c.targets[2]) << int(c.a) << int(c.b);
    EXPECT_EQ(fm.GetSlotTarget(3, 1), c.targets[3]) << int(c.a) << int(c.b);
    OplFrequency(fm, 0, 0x200, 4, true);
    const OplSides sides = OplRender(fm, 1000);
    EXPECT_GT(sides.right, 100000) << int(c.a) << int(c.b);
    if (c.left_sounds) {
      EXPECT_GT(sides.left, 100000) << int(c.a) << int(c.b);
    } else {
      EXPECT_EQ(sides.left, 0) << int(c.a) << int(c.b);
    }
  }
  // Without the pair each channel is two operators of its own.
  SoundMachine m;
  MSX_YMF262 fm(&m);
  fm.WriteIO(0xC3, 0x00);
  EXPECT_EQ(fm.GetSlotTarget(3, 0), F::kToModulation1);
  EXPECT_EQ(fm.GetSlotTarget(3, 1), 3);
  fm.WriteIO(0xC3, 0x01);
  EXPECT_EQ(fm.GetSlotTarget(3, 0), 3);
}

TEST(Ymf262Rhythm, DrumBitsKeyTheirSlotsAndSoundOnTheirChannels) {
  struct Case {
    uint8_t drums;
    uint32_t keyed_slots;  // bit n: channel 6 + n / 2, operator n % 2
    bool left, right;      // channel 7 is panned left, 6 and 8 right
  };
  const Case cases[] = {
      {0x10, 0b000011, false, true},  // bass drum
      {0x08, 0b001000, true, false},  // snare drum
      {0x04, 0b010000, false, true},  // tom-tom
      {0x02, 0b100000, false, true},  // top cymbal
      {0x01, 0b000100, true, false},  // high hat
  };
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF262 fm(&m);
    fm.WriteIO(0x105, 0x01);
    for (uint32_t ch = 6; ch < 9; ++ch) {
      OplOperator(fm, ch, 0, true);
      OplOperator(fm, ch, 1, true);
      OplFrequency(fm, ch, 0x1C0, 4, false);
      fm.WriteIO(uint16_t(0xC0 + ch), ch == 7 ? 0x11 : 0x21);
    }
    fm.WriteIO(0xBD, uint8_t(0x20 | c.drums));
    for (uint32_t n = 0; n < 6; ++n) {
      const bool keyed = (c.keyed_slots >> n) & 1;
      EXPECT_EQ(fm.GetSlot(6 + n / 2, n % 2).state != MSX_YMF262::kOff, keyed) << int(c.drums) << " slot " << n;
    }
    const OplSides sides = OplRender(fm, 2000);
    EXPECT_EQ(sides.left > 0, c.left) << int(c.drums);
    EXPECT_EQ(sides.right > 0, c.right) << int(c.drums);
    fm.WriteIO(0xBD, uint8_t(c.drums));
    for (uint32_t n = 0; n < 6; ++n) {
      if ((c.keyed_slots >> n) & 1) {
        EXPECT_EQ(fm.GetSlot(6 + n / 2, n % 2).state, MSX_YMF262::kRelease) << "rhythm mode off releases the drums";
      }
    }
  }
}

TEST(Ymf262Skip, SkipFollowsKeysAndTheQuietReleaseOnRegisterWrites) {
  SoundMachine m;
  MSX_YMF262 fm(&m);
  EXPECT_TRUE(fm.skip_);
  OplOperator(fm, 0, 0, false);
  OplOperator(fm, 0, 1, true, 0x0F);
  fm.WriteIO(0xC0, 0x01);
  OplFrequency(fm, 0, 0x200, 4, true);
  EXPECT_FALSE(fm.skip_);
  fm.Render(10);
  OplFrequency(fm, 0, 0x200, 4, false);
  EXPECT_FALSE(fm.skip_) << "a loud release keeps it";
  m.Mix(44100 / 10);
  EXPECT_EQ(fm.GetSlot(0, 1).state, MSX_YMF262::kOff);
  EXPECT_FALSE(fm.skip_) << "the render does not recompute it";
  fm.WriteIO(0x20, 0x21);
  EXPECT_TRUE(fm.skip_) << "the next register write does";

  // A slow release: skipped once volume + TLL reaches 416, still releasing.
  OplOperator(fm, 0, 1, true, 0x05);
  fm.WriteIO(uint16_t(OplOperatorRegister(0x40, 0, 1)), 0x3F);  // TLL 252
  OplFrequency(fm, 0, 0x200, 4, true);
  fm.Render(10);
  OplFrequency(fm, 0, 0x200, 4, false);
  EXPECT_FALSE(fm.skip_);
  uint32_t frames = 0;
  while (fm.GetSlot(0, 1).volume + 252 < 416 && frames < 44100) {
    fm.Render(1);
    ++frames;
  }
  ASSERT_EQ(fm.GetSlot(0, 1).state, MSX_YMF262::kRelease);
  fm.WriteIO(0x20, 0x21);
  EXPECT_TRUE(fm.skip_);
}

TEST(Ymf262Pitch, ToneCountedOverAMixedSecondMatchesItsFrequency) {
  struct Case {
    uint32_t fnum, block, multiple;
  };
  const Case cases[] = {{0x200, 4, 1}, {0x2C0, 3, 1}, {0x158, 5, 2}};
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF262 fm(&m);
    OplOperator(fm, 0, 0, false);
    OplOperator(fm, 0, 1, true);
    fm.WriteIO(0x23, uint8_t(0x20 | c.multiple));
    fm.WriteIO(0xC0, 0x01);
    OplFrequency(fm, 0, c.fnum, c.block, true);
    // One chip step per 44100 Hz frame: 1024 phase steps a cycle.
    const double hz = double(c.fnum) * (1u << c.block) * c.multiple * 44100.0 / 1048576.0;
    const int rises = soundtest::RisingCrossings(m.Mix(44100));
    EXPECT_NEAR(rises, hz, hz / 100) << c.fnum;
  }
}

TEST(Ymf262Waveforms, EachWaveformHasItsShape) {
  struct Case {
    uint8_t wave;
    bool negative;        // any sample below 0
    bool silent_stretch;  // some samples exactly 0 inside a cycle
    bool square;          // every sample at full level
  };
  const Case cases[] = {
      {0, true, false, false}, {1, false, true, false}, {2, false, false, false}, {3, false, true, false},
      {4, true, true, false},  {5, false, true, false}, {6, true, false, true},   {7, true, true, false},
  };
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF262 fm(&m);
    fm.WriteIO(0x105, 0x01);
    OplOperator(fm, 0, 0, false);
    OplOperator(fm, 0, 1, true);
    fm.WriteIO(0xE3, c.wave);
    fm.WriteIO(0xC0, 0x31);
    OplFrequency(fm, 0, 0x200, 4, true);
    fm.Render(2);  // the attack completes
    fm.Render(2000);
    bool negative = false, zero = false, square = true;
    int32_t peak = 0;
    for (uint32_t i = 0; i < 2000; ++i) {
      const int32_t s = fm.samples_[2 * i];
      negative |= s < 0;
      zero |= s == 0;
      square &= s == 4084 || s == -4085;
      peak = std::max(peak, std::abs(s));
    }
    EXPECT_EQ(negative, c.negative) << int(c.wave);
    EXPECT_EQ(zero, c.silent_stretch) << int(c.wave);
    EXPECT_EQ(square, c.square) << int(c.wave);
    EXPECT_GE(peak, 4000) << int(c.wave);
    EXPECT_LE(peak, 4085) << int(c.wave);
  }
}

TEST(Ymf262Envelope, ReleaseRatesTakeTheirFramesToSilence) {
  struct Case {
    uint8_t rr;
    uint32_t frames;  // from full level to off, key code 0
  };
  const Case cases[] = {{15, 128}, {14, 256}, {13, 511}, {12, 1022}, {11, 2044}};
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF262 fm(&m);
    OplOperator(fm, 0, 0, false);
    OplOperator(fm, 0, 1, true, c.rr);
    fm.WriteIO(0xC0, 0x01);
    OplFrequency(fm, 0, 0x100, 0, true);
    fm.Render(2);
    ASSERT_EQ(fm.GetSlot(0, 1).state, MSX_YMF262::kSustain);
    ASSERT_EQ(fm.GetSlot(0, 1).volume, 0);
    OplFrequency(fm, 0, 0x100, 0, false);
    uint32_t frames = 0;
    while (fm.GetSlot(0, 1).state != MSX_YMF262::kOff && frames < 10000) {
      fm.Render(1);
      ++frames;
    }
    EXPECT_NEAR(frames, c.frames, 2) << int(c.rr);
    EXPECT_EQ(fm.GetSlot(0, 1).volume, 511);
  }
}

TEST(Ymf262Envelope, KeyScaleLevelFollowsTheNote) {
  SoundMachine m;
  MSX_YMF262 fm(&m);
  fm.WriteIO(0x43, 0xC4);  // KSL 3 (full), TL 4
  OplFrequency(fm, 0, 0x3FF, 7, false);
  EXPECT_EQ(fm.GetSlot(0, 1).tll, 16u + 224);
  OplFrequency(fm, 0, 0x3FF, 0, false);
  EXPECT_EQ(fm.GetSlot(0, 1).tll, 16u) << "a lower note, no key scaling";
  fm.WriteIO(0x43, 0x44);  // KSL 1: half the table
  OplFrequency(fm, 0, 0x200, 5, false);
  EXPECT_EQ(fm.GetSlot(0, 1).tll, 16u + (128u >> 1));
}

}  // namespace
