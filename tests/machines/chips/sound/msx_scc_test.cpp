// The SCC and SCC+: register maps of the three modes for writes and reads,
// pitch over a mixed second, the skip flag, the shared wave of voices 3 and
// 4, deformation (rotation, write protection, restarts, effective period),
// per-voice gains and reset.
#include "machines/chips/sound/msx_scc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/machines/chips/sound/sound_test_machine.h"

namespace {

using soundtest::SoundMachine;

// A wave whose byte i is i + 1: every index is told apart by its value.
void FillRamp(MSX_SCC& scc, uint32_t voice) {
  uint8_t bytes[32];
  for (uint32_t i = 0; i < 32; ++i) bytes[i] = uint8_t(i + 1);
  scc.SetWave(voice, bytes);
}

// The offset of a voice's sound registers in the mode.
uint32_t SoundBase(int32_t mode) { return mode == MSX_SCC::kModeSCCPlus ? 0xA0 : 0x80; }

TEST(SccRegisters, WritesLandWhereEachModesMapPutsThem) {
  SoundMachine m;
  struct Case {
    int32_t mode;
    uint32_t write_offset;
    uint32_t read_offset;  // where the byte reads back
    uint32_t expected;
  };
  const Case cases[] = {
      // Waves of voices 0-3 at 00-7F in every mode.
      {0, 0x25, 0x25, 0x5A}, {1, 0x45, 0x45, 0x5A}, {2, 0x65, 0x65, 0x5A},
      // Sound registers: voice 1's period low at 82 (mode 0/1) or A2 (mode 2),
      // mirrored in the area's second half.
      {0, 0x82, 0x92, 0x5A}, {1, 0x92, 0x82, 0x5A}, {2, 0xA2, 0xB2, 0x5A},
      // Period high keeps four bits; volume four; enable the whole byte.
      {0, 0x83, 0x83, 0x0A}, {2, 0xAC, 0xAC, 0x0A}, {1, 0x8F, 0x8F, 0x5A},
      // Voice 4's own wave: 80-9F in SCC+ mode, read at A0-BF in mode 1.
      {2, 0x85, 0x85, 0x5A},
      // Ignored areas keep the sound registers untouched.
      {0, 0xA2, 0x82, 0x00}, {1, 0xA2, 0x82, 0x00}, {2, 0x82, 0xA2, 0x00},
  };
  for (const Case& c : cases) {
    MSX_SCC scc(&m);
    scc.WriteRegister(MSX_SCC::kModeRegisterNumber, uint32_t(c.mode));
    scc.WriteRegister(c.write_offset, 0x5A);
    EXPECT_EQ(scc.ReadRegister(c.read_offset), c.expected)
        << "mode " << c.mode << " write " << std::hex << c.write_offset << " read " << c.read_offset;
  }
  // In mode 1 offsets A0-BF read voice 4's wave.
  MSX_SCC scc(&m);
  scc.WriteRegister(MSX_SCC::kModeRegisterNumber, 1);
  FillRamp(scc, 4);
  EXPECT_EQ(scc.ReadRegister(0xA5), 6u);
  // Unanswered areas read 0xFF.
  scc.WriteRegister(MSX_SCC::kModeRegisterNumber, 0);
  EXPECT_EQ(scc.ReadRegister(0xA5), 0xFFu);
  EXPECT_EQ(scc.ReadRegister(0xC0), 0xFFu);
}

TEST(SccRegisters, ModeRegisterAndDeformationAreasFollowTheMode) {
  SoundMachine m;
  MSX_SCC scc(&m);
  // Mode 0: E0-FF is deformation; there is no mode register.
  scc.WriteRegister(0xF0, 0x05);
  EXPECT_EQ(scc.GetDeformation(), 0x05);
  EXPECT_EQ(scc.GetModeRegister(), 0);
  // Reading E0 in mode 0 writes 0xFF to the deformation register.
  EXPECT_EQ(scc.ReadRegister(0xE0), 0xFFu);
  EXPECT_EQ(scc.GetDeformation(), 0xFF);

  for (int32_t mode : {1, 2}) {
    MSX_SCC plus(&m);
    plus.WriteRegister(MSX_SCC::kModeRegisterNumber, uint32_t(mode));
    plus.WriteRegister(0xC3, 0x02);
    EXPECT_EQ(plus.GetDeformation(), 0x02) << mode;
    plus.WriteRegister(0xFE, 0x20);
    EXPECT_EQ(plus.GetModeRegister(), 0x20) << mode;
    EXPECT_EQ(plus.GetDeformation(), 0x02) << mode;
    // EE-FF read 0xFF without touching the deformation.
    EXPECT_EQ(plus.ReadRegister(0xF0), 0xFFu);
    EXPECT_EQ(plus.GetDeformation(), 0x02);
    // C0-DF read as a 0xFF deformation write in both SCC+ modes.
    EXPECT_EQ(plus.ReadRegister(0xC4), 0xFFu);
    EXPECT_EQ(plus.GetDeformation(), 0xFF);
  }
  // E0-ED: the deformation read in mode 2, a plain 0xFF in mode 1.
  MSX_SCC one(&m);
  one.WriteRegister(MSX_SCC::kModeRegisterNumber, 1);
  EXPECT_EQ(one.ReadRegister(0xE2), 0xFFu);
  EXPECT_EQ(one.GetDeformation(), 0x00);
  MSX_SCC two(&m);
  two.WriteRegister(MSX_SCC::kModeRegisterNumber, 2);
  EXPECT_EQ(two.ReadRegister(0xE2), 0xFFu);
  EXPECT_EQ(two.GetDeformation(), 0xFF);
}

TEST(SccVoices, VoiceThreeSharesItsWaveWithFourOutsideSccPlusMode) {
  SoundMachine m;
  for (int32_t mode : {0, 1, 2}) {
    MSX_SCC scc(&m);
    scc.WriteRegister(MSX_SCC::kModeRegisterNumber, uint32_t(mode));
    scc.WriteRegister(0x60, 0x33);
    // Voice 4's wave reads at 80 in mode 2, at A0 in mode 1; mode 0 has no
    // read of it: switch to mode 1 to look.
    if (mode == 0) scc.WriteRegister(MSX_SCC::kModeRegisterNumber, 1);
    const uint32_t voice4 = mode == 2 ? 0x80 : 0xA0;
    EXPECT_EQ(scc.ReadRegister(voice4), mode == 2 ? 0u : 0x33u) << mode;
  }
}

TEST(SccPitch, Period0FEPlays438HzThroughTheMixer) {
  SoundMachine m;
  for (int32_t mode : {0, 2}) {
    MSX_SCC scc(&m);
    scc.WriteRegister(MSX_SCC::kModeRegisterNumber, uint32_t(mode));
    // Voice 2 with a square wave.
    for (uint32_t i = 0; i < 32; ++i) scc.WriteRegister(0x40 + i, i < 16 ? 0x70 : 0x90);
    const uint32_t base = SoundBase(mode);
    scc.WriteRegister(base + 4, 0xFE);
    scc.WriteRegister(base + 5, 0x00);
    EXPECT_EQ(scc.GetStep(2), 170223355u / 255);
    scc.WriteRegister(base + 12, 15);
    scc.WriteRegister(base + 15, 0x04);
    ASSERT_FALSE(scc.skip_);
    // 3579545 / (32 x 255) = 438.7 Hz.
    const std::vector<int32_t> out = m.Mix(44100);
    const int rises = soundtest::RisingCrossings(out);
    EXPECT_GE(rises, 434) << mode;
    EXPECT_LE(rises, 443) << mode;
  }
}

TEST(SccSkip, VolumeAndEnableWritesSetAndClearTheSkipFlag) {
  SoundMachine m;
  MSX_SCC scc(&m);
  EXPECT_TRUE(scc.skip_) << "silent after reset";
  scc.WriteRegister(0x8B, 9);  // voice 1 volume, enable 0xFF
  EXPECT_FALSE(scc.skip_);
  scc.WriteRegister(0x8F, 0x1D);  // voice 1 off, others on: volume of 1 still counts
  EXPECT_FALSE(scc.skip_);
  scc.WriteRegister(0x8F, 0xE0);  // no voice enabled
  EXPECT_TRUE(scc.skip_);
  scc.WriteRegister(0x8F, 0x01);
  EXPECT_FALSE(scc.skip_);
  scc.WriteRegister(0x8B, 0x30);  // every volume 0 (only four bits kept)
  EXPECT_TRUE(scc.skip_);
  EXPECT_EQ(scc.ReadRegister(0x8B), 0u);
}

TEST(SccSkip, PeriodWritesCatchUpAndVolumeWritesDoNot) {
  SoundMachine m;
  MSX_SCC scc(&m);
  scc.WriteRegister(0x80, 0x10);
  m.Advance(soundtest::kTicks);
  scc.WriteRegister(0x8A, 15);
  EXPECT_NE(m.mixer().last_time_, m.GetCPU()->GetTime()) << "a volume write waits for the next wave step";
  scc.WriteRegister(0x81, 0x01);
  EXPECT_EQ(m.mixer().last_time_, m.GetCPU()->GetTime());
  EXPECT_EQ(m.mixer().pending_, 4u * uint32_t(uint64_t(soundtest::kTicks) * 44100 / 21477270));
}

TEST(SccDeformation, RotationReadsFromThePlayingPositionAndRefusesWaveWrites) {
  SoundMachine m;
  MSX_SCC scc(&m);
  FillRamp(scc, 0);
  scc.WriteRegister(0x80, 0x1F);  // a step of 170223355 / 32 per sub-sample
  scc.WriteRegister(0x8A, 15);
  m.mixer().Mix(3);  // twelve sub-samples
  const uint32_t at_write = scc.GetWaveIndex(0);
  scc.WriteRegister(0xE0, 0x40);
  EXPECT_EQ(scc.ReadRegister(0x05), 6u) << "no turn yet: offset 5 reads byte 5";
  scc.WriteRegister(0x05, 0x77);
  EXPECT_EQ(scc.ReadRegister(0x05), 6u) << "wave writes are refused";
  m.mixer().Mix(2);
  const uint32_t turned = (scc.GetWaveIndex(0) - at_write) & 31;
  ASSERT_NE(turned, 0u);
  for (uint32_t r : {0u, 5u, 31u}) EXPECT_EQ(scc.ReadRegister(r), ((turned + r) & 31) + 1) << r;
  // Back to 0x00: plain reads and writes again.
  scc.WriteRegister(0xE0, 0x00);
  scc.WriteRegister(0x05, 0x77);
  EXPECT_EQ(scc.ReadRegister(0x05), 0x77u);
}

TEST(SccDeformation, TheSameValueTwiceKeepsTheSavedIndexes) {
  SoundMachine m;
  MSX_SCC scc(&m);
  FillRamp(scc, 1);
  scc.WriteRegister(0x82, 0x1F);
  scc.WriteRegister(0x8B, 15);
  m.mixer().Mix(2);
  const uint32_t saved = scc.GetWaveIndex(1);
  scc.WriteRegister(0xE0, 0x40);
  m.mixer().Mix(3);
  // Taking the indexes again here would reset the turn to zero.
  scc.WriteRegister(0xE0, 0x40);
  const uint32_t turned = (scc.GetWaveIndex(1) - saved) & 31;
  ASSERT_NE(turned, 0u);
  EXPECT_EQ(scc.ReadRegister(0x20), turned + 1);
}

TEST(SccDeformation, ProtectionGroupsFollowTheTopBitsPerMode) {
  SoundMachine m;
  struct Case {
    int32_t mode;
    uint8_t value;
    bool protected_voice[4];  // voices 0-3 refusing writes
  };
  const Case cases[] = {
      {0, 0x00, {false, false, false, false}}, {0, 0x40, {true, true, true, true}},
      {0, 0x80, {false, false, false, true}},  {0, 0xC0, {true, true, true, true}},
      // SCC+ modes drop bit 7: 0x80 is 0x00 and 0xC0 is 0x40.
      {1, 0x80, {false, false, false, false}}, {2, 0xC0, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    MSX_SCC scc(&m);
    scc.WriteRegister(MSX_SCC::kModeRegisterNumber, uint32_t(c.mode));
    const uint32_t deform = c.mode == 0 ? 0xE0 : 0xC0;
    scc.WriteRegister(deform, c.value);
    for (uint32_t v = 0; v < 4; ++v) {
      scc.WriteRegister(v * 32 + 3, 0x44);
      // Voices not rotating read the plain byte; rotating ones read the byte
      // at the same offset because nothing played since the write.
      EXPECT_EQ(scc.ReadRegister(v * 32 + 3), c.protected_voice[v] ? 0u : 0x44u)
          << "mode " << c.mode << " value " << int(c.value) << " voice " << v;
    }
  }
}

TEST(SccDeformation, BitFiveRestartsVoicesAndLowBitsShortenThePeriod) {
  SoundMachine m;
  MSX_SCC scc(&m);
  scc.WriteRegister(0x8A, 15);
  scc.WriteRegister(0x80, 0x10);
  m.mixer().Mix(50);
  ASSERT_NE(scc.GetPhase(0), 0u);
  scc.WriteRegister(0xE0, 0x20);
  scc.WriteRegister(0x80, 0x10);
  EXPECT_EQ(scc.GetPhase(0), 0u) << "restarted at wave index 0";
  EXPECT_EQ(scc.GetWaveIndex(0), 0xFFu);
  // Without bit 5 a period write keeps the wave index.
  m.mixer().Mix(50);
  scc.WriteRegister(0xE0, 0x00);
  const uint32_t phase = scc.GetPhase(0);
  scc.WriteRegister(0x80, 0x10);
  EXPECT_EQ(scc.GetPhase(0), phase & 0x0F800000u);

  // Bit 1 takes the low 8 bits of the period, bit 0 the part above them.
  scc.WriteRegister(0x82, 0x34);
  scc.WriteRegister(0xE0, 0x02);
  scc.WriteRegister(0x83, 0x02);
  EXPECT_EQ(scc.GetStep(1), 170223355u / (0x34 + 1));
  scc.WriteRegister(0xE0, 0x01);
  scc.WriteRegister(0x83, 0x02);
  EXPECT_EQ(scc.GetStep(1), 170223355u / 3);
  scc.WriteRegister(0x82, 0x00);
  scc.WriteRegister(0xE0, 0x02);
  scc.WriteRegister(0x83, 0x02);
  EXPECT_EQ(scc.GetStep(1), 0u) << "period 0 freezes the voice";
}

TEST(SccReset, AnSccPlusReturnsToCompatibleModeWithItsWavesKept) {
  SoundMachine m;
  MSX_SCC scc(&m);
  scc.WriteRegister(MSX_SCC::kModeRegisterNumber, 2);
  scc.WriteRegister(0xFF, 0x30);
  scc.WriteRegister(0x07, 0x21);
  scc.WriteRegister(0xA0, 0x12);
  scc.WriteRegister(0xAA, 7);
  scc.Reset();
  EXPECT_EQ(scc.GetMode(), MSX_SCC::kModeCompatible);
  EXPECT_EQ(scc.GetModeRegister(), 0);
  EXPECT_EQ(scc.ReadRegister(0x07), 0x21u) << "wave memory kept";
  EXPECT_EQ(scc.ReadRegister(0x80), 0x12u) << "period kept";
  EXPECT_EQ(scc.ReadRegister(0x8A), 0u) << "volume cleared";
  EXPECT_EQ(scc.ReadRegister(0x8F), 0xFFu);
  EXPECT_TRUE(scc.skip_);
  MSX_SCC plain(&m);
  plain.Reset();
  EXPECT_EQ(plain.GetMode(), MSX_SCC::kModeSCC);
}

TEST(SccGains, VoicePanAndVolumeSetTheGainsAndStrayVoicesAreIgnored) {
  SoundMachine m;
  MSX_SCC scc(&m);
  EXPECT_EQ(scc.GetVoiceGain(0, false), 128);
  EXPECT_EQ(scc.GetVoiceGain(0, true), 127);
  scc.SetChannelPan(2, 255);
  EXPECT_EQ(scc.GetVoiceGain(2, false), 0);
  EXPECT_EQ(scc.GetVoiceGain(2, true), 256);
  scc.SetChannelVolume(2, 128);
  EXPECT_EQ(scc.GetVoiceGain(2, true), 128);
  EXPECT_EQ(scc.GetChannelVolume(2), 128);
  EXPECT_EQ(scc.GetChannelPan(2), 255);
  scc.SetChannelVolume(5, 10);
  scc.SetChannelPan(7, 10);
  EXPECT_EQ(scc.GetChannelVolume(5), 0);
  EXPECT_EQ(scc.GetChannelPan(7), 0);
  EXPECT_EQ(scc.NumChannels(), 5);

  // A stereo chip with voice 0 fully left: the right side stays silent.
  scc.stereo_ = true;
  scc.SetChannelPan(0, 0);
  for (uint32_t i = 0; i < 32; ++i) scc.WriteRegister(i, i < 16 ? 0x70 : 0x90);
  scc.WriteRegister(0x80, 0x40);
  scc.WriteRegister(0x8A, 15);
  scc.WriteRegister(0x8F, 0x01);
  scc.Render(2000);
  int64_t left = 0, right = 0;
  for (uint32_t i = 0; i < 2000; ++i) {
    left += std::abs(scc.samples_[2 * i]);
    right += std::abs(scc.samples_[2 * i + 1]);
  }
  EXPECT_GT(left, 0);
  EXPECT_EQ(right, 0);
}

}  // namespace
