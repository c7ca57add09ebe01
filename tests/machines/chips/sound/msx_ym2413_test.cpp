// The YM2413: the skip flag over a note's life, rhythm mode patches and
// volumes, the data port, attack rate 15, the one-sample output lag, note
// pitches counted over a mixed second, and register numbers past the file.
#include "machines/chips/sound/msx_ym2413.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/machines/chips/sound/sound_test_machine.h"

namespace {

using soundtest::SoundMachine;

// A pure sine: the modulator fully attenuated, the carrier with attack rate
// 15, no decay and a held sustain, at the multiple given.
void SineInstrument(MSX_YM2413& fm, uint8_t multiple) {
  const uint8_t user[8] = {0x20, uint8_t(0x20 | multiple), 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};
  for (uint32_t r = 0; r < 8; ++r) fm.WriteRegister(r, user[r]);
}

void Note(MSX_YM2413& fm, uint32_t channel, uint32_t fnum, uint32_t block, uint8_t instrument_volume, bool key) {
  fm.WriteRegister(0x30 + channel, instrument_volume);
  fm.WriteRegister(0x10 + channel, fnum & 0xFF);
  fm.WriteRegister(0x20 + channel, (key ? 0x10 : 0) | (block << 1) | (fnum >> 8));
}

TEST(Ym2413Skip, KeyOnClearsTheSkipFlagUntilTheReleaseHasFinished) {
  SoundMachine m;
  MSX_YM2413 fm(&m);
  EXPECT_TRUE(fm.skip_);
  Note(fm, 0, 0x120, 4, 0x10, true);  // instrument 1, volume 0
  EXPECT_FALSE(fm.skip_);
  EXPECT_EQ(fm.GetSlot(1).mode, MSX_YM2413::kAttack);
  m.Mix(2000);
  EXPECT_FALSE(fm.skip_) << "held while the key is down";
  Note(fm, 0, 0x120, 4, 0x10, false);
  EXPECT_EQ(fm.GetSlot(1).mode, MSX_YM2413::kRelease);
  EXPECT_FALSE(fm.skip_);
  int frames = 0;
  while (!fm.skip_ && frames < 44100) {
    m.Mix(100);
    frames += 100;
  }
  EXPECT_TRUE(fm.skip_);
  EXPECT_EQ(fm.GetSlot(1).mode, MSX_YM2413::kFinished);
  EXPECT_GT(frames, 100) << "the release takes time";
}

TEST(Ym2413Rhythm, RhythmModeTakesPercussionPatchesAndKeysTheBassDrum) {
  SoundMachine m;
  MSX_YM2413 fm(&m);
  for (uint32_t c = 6; c < 9; ++c) Note(fm, c, 0x150, 3, 0x30, true);
  ASSERT_EQ(fm.GetSlot(13).mode, MSX_YM2413::kAttack);
  for (uint32_t c = 6; c < 9; ++c) Note(fm, c, 0x150, 3, 0x30, false);
  ASSERT_EQ(fm.GetSlot(13).mode, MSX_YM2413::kRelease);
  fm.WriteRegister(0x0E, 0x20);
  for (uint32_t c = 6; c < 9; ++c) {
    EXPECT_EQ(fm.GetPatchNumber(c), 10 + c);
    EXPECT_EQ(fm.GetSlot(2 * c).mode, MSX_YM2413::kFinished) << c;
    EXPECT_EQ(fm.GetSlot(2 * c + 1).mode, MSX_YM2413::kFinished) << c;
  }
  EXPECT_TRUE(fm.skip_);
  fm.WriteRegister(0x0E, 0x30);
  EXPECT_EQ(fm.GetSlot(12).mode, MSX_YM2413::kAttack);
  EXPECT_EQ(fm.GetSlot(13).mode, MSX_YM2413::kAttack);
  EXPECT_FALSE(fm.skip_);
  const std::vector<int32_t> drum = m.Mix(2000);
  EXPECT_GT(soundtest::Loudness(drum), 0);
  // Instrument writes to channels 6-8 do not change their patches in rhythm mode.
  fm.WriteRegister(0x36, 0x50);
  EXPECT_EQ(fm.GetPatchNumber(6), 16u);
  // Leaving rhythm mode with the drums quiet brings back the instruments.
  fm.WriteRegister(0x0E, 0x00);
  m.Mix(44100 / 2);
  fm.WriteRegister(0x0E, 0x00);
  EXPECT_EQ(fm.GetPatchNumber(6), 5u);
  EXPECT_EQ(fm.GetPatchNumber(7), 3u);
}

TEST(Ym2413Rhythm, HighHatAndTomTomVolumesComeFromTheHighNibbles) {
  SoundMachine m;
  MSX_YM2413 fm(&m);
  fm.WriteRegister(0x0E, 0x20);
  fm.WriteRegister(0x37, 0x5A);
  fm.WriteRegister(0x38, 0xC3);
  EXPECT_EQ(fm.GetSlot(14).volume, 20u) << "high hat";
  EXPECT_EQ(fm.GetSlot(15).volume, 40u) << "snare drum";
  EXPECT_EQ(fm.GetSlot(16).volume, 48u) << "tom-tom";
  EXPECT_EQ(fm.GetSlot(17).volume, 12u) << "top cymbal";
  // The volume is the total-level index: 0.75 dB steps, two table units each.
  EXPECT_EQ(fm.GetSlot(15).total_level, 80u);
  // Each percussion key sounds on its own.
  for (uint8_t key : {0x01, 0x02, 0x04, 0x08}) {
    MSX_YM2413 drums(&m);
    drums.WriteRegister(0x0E, 0x20);
    Note(drums, 8, 0x150, 3, 0x00, false);  // the tom-tom needs a pitch
    drums.WriteRegister(0x0E, uint8_t(0x20 | key));
    EXPECT_FALSE(drums.skip_) << int(key);
    drums.Render(2000);
    int64_t sum = 0;
    for (uint32_t i = 0; i < 2000; ++i) sum += std::abs(drums.samples_[i]);
    EXPECT_GT(sum, 0) << int(key);
  }
}

TEST(Ym2413Ports, TheDataPortReadsBackTheLatchedRegister) {
  SoundMachine m;
  MSX_YM2413 fm(&m);
  fm.WriteIO(0x7C, 0x3A);  // a register the chip does not use
  fm.WriteIO(0x7D, 0x99);
  EXPECT_EQ(fm.ReadIO(0x7D), 0x99);
  EXPECT_EQ(fm.ReadIO(0x7C), 0x3A);
  fm.WriteIO(0x7C, 0xD0);  // the latch keeps six bits
  EXPECT_EQ(fm.GetLatch(), 0x10);
  fm.WriteIO(0x7D, 0x42);
  EXPECT_EQ(fm.ReadRegister(0x10), 0x42u);
  fm.WriteRegister(0x40, 0x11);
  fm.WriteRegister(0x13A, 0x11);
  EXPECT_EQ(fm.ReadRegister(0x40), 0u);
  EXPECT_EQ(fm.ReadRegister(0x3A), 0x99u) << "0x13A is not register 0x3A";
}

TEST(Ym2413Envelope, AttackRateFifteenGoesStraightToDecayAtFullLevel) {
  SoundMachine m;
  MSX_YM2413 fm(&m);
  SineInstrument(fm, 1);
  Note(fm, 2, 0x100, 4, 0x00, true);
  ASSERT_EQ(fm.GetSlot(5).mode, MSX_YM2413::kAttack);
  fm.Calc();
  EXPECT_EQ(fm.GetSlot(5).mode, MSX_YM2413::kDecay);
  EXPECT_EQ(fm.GetSlot(5).eg_out, 3u) << "level 0 and total level 0";
  // A slower attack is still rising after one sample.
  MSX_YM2413 slow(&m);
  Note(slow, 2, 0x100, 4, 0x10, true);
  slow.Calc();
  EXPECT_EQ(slow.GetSlot(5).mode, MSX_YM2413::kAttack);
}

TEST(Ym2413Output, ARegisterChangeReachesTheOutputOneSampleLate) {
  SoundMachine m;
  MSX_YM2413 a(&m), b(&m);
  for (MSX_YM2413* fm : {&a, &b}) {
    SineInstrument(*fm, 1);
    Note(*fm, 0, 0x1F0, 7, 0x00, true);
  }
  for (int i = 0; i < 40; ++i) ASSERT_EQ(a.Calc(), b.Calc());
  // Silence one of them: the sample made right after still matches.
  a.WriteRegister(0x30, 0x0F);
  EXPECT_EQ(a.Calc(), b.Calc());
  int differ = 0;
  for (int i = 0; i < 4; ++i) differ += a.Calc() != b.Calc();
  EXPECT_GT(differ, 0);
}

TEST(Ym2413Pitch, NotesPlayFNumberTimesBlockAndMultipleThroughTheMixer) {
  struct Case {
    uint32_t fnum, block;
    uint8_t ml;
  };
  const uint32_t kMultiple[4] = {1, 2, 4, 6};
  const Case cases[] = {{288, 4, 1}, {288, 5, 0}, {432, 3, 2}, {0x1F0, 2, 3}};
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YM2413 fm(&m);
    SineInstrument(fm, c.ml);
    Note(fm, 4, c.fnum, c.block, 0x00, true);
    const double hz = double(c.fnum) * (1 << c.block) * kMultiple[c.ml] * 3579545.0 / (72.0 * 1048576.0);
    const std::vector<int32_t> out = m.Mix(44100);
    const int rises = soundtest::RisingCrossings(out);
    EXPECT_NEAR(rises, hz, hz / 100) << "F " << c.fnum << " block " << c.block << " ML " << int(c.ml);
  }
}

TEST(Ym2413Reset, ResetSilencesEverySlotAndClearsTheRegisters) {
  SoundMachine m;
  MSX_YM2413 fm(&m);
  Note(fm, 3, 0x120, 4, 0x20, true);
  fm.WriteRegister(0x0E, 0x3F);
  fm.Reset();
  EXPECT_TRUE(fm.skip_);
  for (uint32_t s = 0; s < MSX_YM2413::kSlots; ++s) EXPECT_EQ(fm.GetSlot(s).mode, MSX_YM2413::kFinished) << s;
  EXPECT_EQ(fm.ReadRegister(0x23), 0u);
  EXPECT_EQ(fm.ReadRegister(0x0E), 0u);
  EXPECT_EQ(fm.NumChannels(), 0);
}

}  // namespace
