// The SN76489: its data-byte decoder (latched registers, period halves,
// attenuations, noise control), pitch over a mixed second, the constant
// level of very short periods, both noise kinds, and a skip flag that no
// data byte clears.
#include "machines/chips/sound/msx_sn76489.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/machines/chips/sound/sound_test_machine.h"

namespace {

using soundtest::SoundMachine;

void Send(MSX_SN76489& sn, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) sn.WriteRegister(0, b);
}

TEST(Sn76489Bytes, LatchAndDataBytesFillTheRegisters) {
  SoundMachine m;
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t reg;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {{0x8E, 0x0F}, 0, 0xFE},      // tone 0 period: low nibble, then the high six bits
      {{0x8E, 0x0F, 0x9A}, 1, 10},  // its attenuation
      {{0xAF, 0x3F}, 2, 0x3FF},     // tone 1 period, all ten bits
      {{0xA5, 0x01, 0x03}, 2, 0x035},  // a second data byte replaces the high bits
      {{0xBF, 0x05}, 3, 5},         // a data byte after an attenuation latch is the attenuation
      {{0xC3, 0x10}, 4, 0x103},
      {{0xE4, 0x07}, 6, 7},          // noise control takes four bits from a data byte
      {{0xF3}, 7, 3},
  };
  for (const Case& c : cases) {
    MSX_SN76489 sn(&m);
    for (uint8_t b : c.bytes) sn.WriteRegister(0, b);
    EXPECT_EQ(sn.ReadRegister(c.reg), c.expected) << "register " << c.reg;
  }
  MSX_SN76489 sn(&m);
  EXPECT_EQ(sn.ReadRegister(8), 0u);
  EXPECT_EQ(sn.ReadRegister(0), 1u) << "periods start at 1";
  EXPECT_EQ(sn.ReadRegister(5), 15u) << "attenuations start silent";
}

TEST(Sn76489Noise, ControlResetsTheShiftRegisterAndPicksThePeriod) {
  SoundMachine m;
  MSX_SN76489 sn(&m);
  sn.skip_ = false;
  Send(sn, {0xF0, 0xE4});
  sn.Render(500);
  ASSERT_NE(sn.GetNoiseShift(), 1u << 14);
  Send(sn, {0xE4});
  EXPECT_EQ(sn.GetNoiseShift(), 1u << 14);
  EXPECT_EQ(sn.GetNoisePeriod(), 16u);
  Send(sn, {0xE6});
  EXPECT_EQ(sn.GetNoisePeriod(), 64u);
  Send(sn, {0xC5, 0x02, 0xE7});
  EXPECT_EQ(sn.GetNoisePeriod(), 0x25u) << "follows tone 2";
  Send(sn, {0xC9});
  EXPECT_EQ(sn.GetNoisePeriod(), 0x29u) << "and keeps following it";
}

TEST(Sn76489Noise, PeriodicNoiseCirclesOneBitAndWhiteNoiseSpreads) {
  SoundMachine m;
  MSX_SN76489 periodic(&m);
  Send(periodic, {0xF0, 0xE0});
  MSX_SN76489 white(&m);
  Send(white, {0xF0, 0xE4});
  int spread = 0;
  for (int i = 0; i < 40; ++i) {
    periodic.Render(50);
    white.Render(50);
    EXPECT_EQ(std::popcount(periodic.GetNoiseShift()), 1) << i;
    if (std::popcount(white.GetNoiseShift()) > 1) ++spread;
  }
  EXPECT_GT(spread, 20);
}

TEST(Sn76489Tone, PeriodFEPlays440HzWhenMixed) {
  SoundMachine m;
  MSX_SN76489 sn(&m);
  Send(sn, {0x8E, 0x0F, 0x90});
  EXPECT_TRUE(sn.skip_) << "no data byte clears the skip flag";
  sn.skip_ = false;
  // 3579545 / 16 / (2 x 254) = 440.4 Hz.
  const std::vector<int32_t> out = m.Mix(44100);
  const int rises = soundtest::RisingCrossings(out);
  EXPECT_GE(rises, 436);
  EXPECT_LE(rises, 445);
}

TEST(Sn76489Tone, PeriodsOneToSixHoldAConstantLevel) {
  SoundMachine m;
  for (uint8_t period = 1; period <= 7; ++period) {
    MSX_SN76489 sn(&m);
    Send(sn, {uint8_t(0x80 | period), 0x00, 0x90});
    sn.Render(4000);
    // A held level only decays through the output filter: after the first
    // edge the samples fall and never cross zero.
    int turns = 0;
    for (uint32_t i = 10; i < 4000; ++i)
      if ((sn.samples_[i] > 0) != (sn.samples_[i - 1] > 0)) ++turns;
    if (period <= 6) {
      EXPECT_EQ(turns, 0) << "period " << int(period);
    } else {
      EXPECT_GT(turns, 100) << "period 7 is an audible tone";
    }
  }
}

TEST(Sn76489Tone, SilentAttenuationRendersNothing) {
  SoundMachine m;
  MSX_SN76489 sn(&m);
  Send(sn, {0x8E, 0x0F});
  sn.Render(1000);
  EXPECT_EQ(soundtest::Loudness(std::vector<int32_t>(sn.samples_.begin(), sn.samples_.begin() + 1000)), 0);
  Send(sn, {0x93});
  sn.Render(1000);
  EXPECT_GT(soundtest::Loudness(std::vector<int32_t>(sn.samples_.begin(), sn.samples_.begin() + 1000)), 0);
}

}  // namespace
