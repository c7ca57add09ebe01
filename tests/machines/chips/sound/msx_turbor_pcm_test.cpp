// The turbo R PCM: reads after reset, the 15750 Hz counter, direct and
// held D/A values with the falling-edge hand-over, the comparator, and a
// square wave written in emulated time that the mixer turns into sound.
#include "machines/chips/sound/msx_turbor_pcm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/machines/chips/sound/sound_test_machine.h"

namespace {

using soundtest::SoundMachine;

TEST(TurboRPcm, ResetReadsSilenceAndAStoppedCounter) {
  SoundMachine m;
  MSX_TurboRPCM pcm(&m);
  EXPECT_EQ(pcm.ReadIO(0xA5), 0x80) << "0x80 held against the DAC value 0x80";
  EXPECT_EQ(pcm.ReadIO(0xA4), 0x00);
  EXPECT_FALSE(pcm.GetDAC()->skip_);
  pcm.WriteIO(0xA5, 0x13);
  pcm.WriteIO(0xA4, 0x20);
  pcm.Reset();
  EXPECT_EQ(pcm.GetControl(), 0);
  EXPECT_EQ(pcm.GetDacValue(), 0x80);
  EXPECT_EQ(pcm.GetDAC()->level_, 0);
}

TEST(TurboRPcm, CounterAdvancesAt15750HzAndCarriesItsRemainder) {
  SoundMachine m;
  struct Case {
    uint32_t ticks;
    uint8_t counter;
  };
  // One count every 21477270 / 15750 = 1363.6 master ticks.
  const Case cases[] = {{1363, 0}, {1364, 1}, {2728, 2}, {21477270 / 100, 157 & 3}};
  for (const Case& c : cases) {
    MSX_TurboRPCM pcm(&m);
    m.Advance(c.ticks);
    EXPECT_EQ(pcm.ReadIO(0xA4), c.counter) << c.ticks;
  }
  // Many short steps lose nothing: 2000 steps of 682 ticks make 1000 counts.
  MSX_TurboRPCM pcm(&m);
  for (int i = 0; i < 2000; ++i) {
    m.Advance(682);
    pcm.ReadIO(0xA4);
  }
  EXPECT_EQ(pcm.GetCounter(), uint8_t(uint64_t(2000) * 682 * 15750 / 21477270));
  // A write restarts the count without moving its time base.
  pcm.WriteIO(0xA4, 0x80);
  EXPECT_EQ(pcm.GetCounter(), 0);
}

TEST(TurboRPcm, ControlDecidesWhenValuesReachTheDac) {
  SoundMachine m;
  MSX_TurboRPCM pcm(&m);
  ZK_DAC* dac = pcm.GetDAC();
  // Bit 1 set: straight out, audible.
  pcm.WriteIO(0xA5, 0x03);
  EXPECT_FALSE(dac->skip_);
  pcm.WriteIO(0xA4, 0x40);
  EXPECT_EQ(dac->level_, 0x40 * 256);
  // Bit 1 clear: held until bit 0 falls, and silent.
  pcm.WriteIO(0xA5, 0x01);
  EXPECT_TRUE(dac->skip_);
  pcm.WriteIO(0xA4, 0x50);
  EXPECT_EQ(dac->level_, 0x40 * 256);
  pcm.WriteIO(0xA5, 0x00);
  EXPECT_EQ(dac->level_, 0x50 * 256);
  EXPECT_TRUE(dac->skip_);
  // A rising edge hands nothing over; 03h then 02h does, audibly.
  pcm.WriteIO(0xA4, 0x60);
  pcm.WriteIO(0xA5, 0x03);
  EXPECT_EQ(dac->level_, 0x50 * 256);
  pcm.WriteIO(0xA4, 0x70);  // bit 1 set: out at once
  pcm.WriteIO(0xA5, 0x01);
  pcm.WriteIO(0xA4, 0x10);
  pcm.WriteIO(0xA5, 0x03);
  pcm.WriteIO(0xA5, 0x02);
  EXPECT_EQ(dac->level_, 0x10 * 256);
  EXPECT_FALSE(dac->skip_);
}

TEST(TurboRPcm, ComparatorMeasuresTheHeldValueAgainstTheDacValue) {
  SoundMachine m;
  MSX_TurboRPCM pcm(&m);
  pcm.WriteIO(0xA5, 0x10);
  struct Case {
    uint8_t dac_value;
    uint8_t read;
  };
  const Case cases[] = {{0x81, 0x10}, {0x80, 0x90}, {0x00, 0x90}, {0xFF, 0x10}};
  for (const Case& c : cases) {
    pcm.WriteIO(0xA4, c.dac_value);
    EXPECT_EQ(pcm.ReadIO(0xA5), c.read) << int(c.dac_value);
  }
  // Without bit 4 the comparator sees 0x80 too; control bits above 4 do not read back.
  pcm.WriteIO(0xA5, 0xE2);
  pcm.WriteIO(0xA4, 0x81);
  EXPECT_EQ(pcm.ReadIO(0xA5), 0x02);
}

TEST(TurboRPcm, ASquareWrittenInEmulatedTimeSoundsAtItsRate) {
  SoundMachine m;
  MSX_TurboRPCM pcm(&m);
  pcm.WriteIO(0xA5, 0x03);
  // 441 Hz: a level change every 50 frames of master ticks.
  const uint32_t half = 21477270 / 882;
  std::vector<int32_t> out;
  for (int i = 0; i < 882; ++i) {
    m.Advance(half);
    pcm.WriteIO(0xA4, (i & 1) ? 0x40 : 0xC0);
    const int16_t* frames = m.mixer().GetMixFrames();
    for (uint32_t f = 0; f < m.mixer().pending_ / 4; ++f) out.push_back(frames[2 * f]);
    m.mixer().pending_ = 0;
  }
  ASSERT_GT(out.size(), 44000u);
  const int rises = soundtest::RisingCrossings(out);
  EXPECT_GE(rises, 436);
  EXPECT_LE(rises, 446);
}

}  // namespace
