// The Y8950: the shared tables' lifetime, its timers on the machine's timer
// list and the interrupt they raise, the status byte, the D/A register, CPU
// access to the ADPCM RAM, the ADPCM decoder checked against a decoder written
// here from the step tables, the resampling to 44100 Hz and FM pitch counted
// over a mixed second.
#include "machines/chips/sound/msx_y8950.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/machines/chips/sound/sound_test_machine.h"
#include "tests/machines/framework/run_timers_to.h"

namespace {

constexpr uint32_t kUnit = 1728;  // four chip samples of the MSX master clock

class Y8950Machine : public soundtest::SoundMachine {
 public:
  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
  uint32_t Now() { return cpu().GetTime(); }
  // Emulated time up to t, firing the timers due on the way at their times.
  void RunTo(uint32_t t) { machinetest::RunTimersTo(*this, cpu().GetCore(), t); }
};

struct Rig {
  Y8950Machine machine;
  MSX_Y8950 chip{&machine};
  Y8950Core& core = *chip.GetCore();

  Rig() {
    machine.cpu().SetTime(5000);  // not on the timers' grid
    machine.RunTimers();
    machine.mixer().Restart(5000);
  }
  void Reg(uint8_t reg, uint8_t value) {
    chip.WriteIO(0xC0, reg);
    chip.WriteIO(0xC1, value);
  }
  uint8_t Read(uint8_t reg) {
    chip.WriteIO(0xC0, reg);
    return chip.ReadIO(0xC1);
  }
  uint8_t Status() { return chip.ReadIO(0xC0); }
  bool IrqRaised() { return (machine.cpu().GetIRQ() & chip.GetIrqBit()) != 0; }
};

TEST(Y8950Tables, BuiltWithTheFirstCoreSharedAndFreedWithTheLast) {
  ASSERT_EQ(Y8950Core::SharedTables(), nullptr);
  soundtest::SoundMachine m;
  auto first = std::make_unique<MSX_Y8950>(&m);
  const Y8950Tables* tables = Y8950Core::SharedTables();
  ASSERT_NE(tables, nullptr);
  auto second = std::make_unique<MSX_Y8950>(&m);
  EXPECT_EQ(Y8950Core::SharedTables(), tables);
  first.reset();
  EXPECT_EQ(Y8950Core::SharedTables(), tables) << "still used by the second chip";
  second.reset();
  EXPECT_EQ(Y8950Core::SharedTables(), nullptr);
}

TEST(Y8950Timers, StartAlignedToTheirGridAndFireAfterTheirCount) {
  struct Case {
    uint8_t count_register, count, start;
    uint32_t timer, grid, ticks;
  };
  const Case cases[] = {
      {0x02, 0xFF, 0x01, 0, kUnit, kUnit},          // timer 1: one unit
      {0x02, 0xF0, 0x01, 0, kUnit, 16 * kUnit},     // sixteen units
      {0x03, 0xFF, 0x02, 1, 4 * kUnit, 4 * kUnit},  // timer 2 counts in fours
      {0x03, 0xFE, 0x02, 1, 4 * kUnit, 8 * kUnit},
  };
  for (const Case& c : cases) {
    Rig r;
    r.Reg(c.count_register, c.count);
    r.Reg(0x04, c.start);
    const uint32_t start = r.machine.Now() - r.machine.Now() % c.grid;
    ASSERT_TRUE(r.chip.IsTimerRunning(c.timer));
    EXPECT_EQ(r.chip.GetTimer(c.timer).due, start + c.ticks) << int(c.count);
    const uint8_t flag = c.timer == 0 ? 0x40 : 0x20;
    r.machine.RunTo(start + c.ticks - 1);
    EXPECT_EQ(r.core.GetStatus() & flag, 0) << "not before its time";
    r.machine.RunTo(start + c.ticks);
    EXPECT_EQ(r.core.GetStatus() & flag, flag);
    EXPECT_TRUE(r.IrqRaised());
    EXPECT_EQ(r.chip.GetTimer(c.timer).due, start + 2 * c.ticks) << "raised: it runs on";
  }
}

TEST(Y8950Timers, ASecondStartDoesNotRestartAndClearingReleasesTheInterrupt) {
  Rig r;
  r.Reg(0x02, 0xFF);
  r.Reg(0x04, 0x01);
  const uint32_t due = r.chip.GetTimer(0).due;
  r.machine.RunTo(due - 100);
  r.Reg(0x04, 0x01);
  EXPECT_EQ(r.chip.GetTimer(0).due, due);
  r.machine.RunTo(due);
  ASSERT_TRUE(r.IrqRaised());
  EXPECT_EQ(r.core.GetStatus() & 0xC0, 0xC0);
  r.Reg(0x04, 0x80);
  EXPECT_EQ(r.core.GetStatus() & 0x7F, 0);
  EXPECT_EQ(r.core.GetStatus() & 0x80, 0);
  EXPECT_FALSE(r.IrqRaised());
  EXPECT_TRUE(r.chip.IsTimerRunning(0)) << "clearing the flags leaves the timer alone";
  // Stopping unlinks it.
  r.Reg(0x04, 0x00);
  EXPECT_FALSE(r.chip.IsTimerRunning(0));
  EXPECT_FALSE(r.chip.GetTimer(0).IsScheduled());
}

TEST(Y8950Timers, AMaskedTimerFiresOnceWithoutAnInterrupt) {
  Rig r;
  r.Reg(0x02, 0xFF);
  r.Reg(0x04, 0x41);  // timer 1 started, its flag masked out
  const uint32_t due = r.chip.GetTimer(0).due;
  r.machine.RunTo(due + 10 * kUnit);
  EXPECT_EQ(r.core.GetStatus() & 0x40, 0x40);
  EXPECT_FALSE(r.IrqRaised());
  EXPECT_FALSE(r.chip.IsTimerRunning(0));
  EXPECT_FALSE(r.chip.GetTimer(0).IsScheduled());
  // Unmasking the flag that is set raises the interrupt at once.
  r.Reg(0x04, 0x00);
  EXPECT_TRUE(r.IrqRaised());
  r.Reg(0x04, 0x40);  // masked again: released
  EXPECT_FALSE(r.IrqRaised());
  EXPECT_EQ(r.core.GetStatus() & 0x40, 0) << "a write without bit 7 clears the flags it masks";
}

TEST(Y8950Timers, TimerOneInCompositeSineModeKeysEveryChannel) {
  Rig r;
  r.Reg(0x08, 0x80);
  for (uint8_t c = 0; c < 9; ++c) r.Reg(uint8_t(0xA0 + c), 0x40);
  r.Reg(0x40, 0x10);  // TL of channel 0's modulator: not taken until the timer
  EXPECT_EQ(r.core.GetChannel(0).slots[0].tll, 0);
  r.Reg(0x02, 0xFF);
  r.Reg(0x04, 0x01);
  const uint32_t due = r.chip.GetTimer(0).due;
  r.machine.RunTo(due);
  EXPECT_EQ(r.machine.mixer().last_time_, due) << "the sound before the keys was rendered first";
  for (uint32_t c = 0; c < 9; ++c) {
    EXPECT_EQ(r.core.GetChannel(c).slots[0].mode, Y8950Core::kAttack) << c;
    EXPECT_EQ(r.core.GetChannel(c).slots[1].mode, Y8950Core::kAttack) << c;
  }
  EXPECT_EQ(r.core.GetChannel(0).slots[0].tll, 0x10 * 32);
}

TEST(Y8950Status, BitsOneAndTwoAlwaysReadSetAndTheMaskHidesFlags) {
  struct Case {
    uint8_t control;  // register 4
    uint8_t status;   // what the read shows
  };
  // Every read sets the buffer-ready flag (bit 3); it shows, and interrupts,
  // only where the mask lets it.
  const Case cases[] = {
      {0x78, 0x06},  // all masked
      {0x70, 0x8E},  // buffer ready unmasked: shown and raised
      {0x80, 0x06},  // after reset the mask is empty
  };
  for (const Case& c : cases) {
    Rig r;
    EXPECT_EQ(r.Status(), 0x06);
    r.Reg(0x04, c.control);
    EXPECT_EQ(r.Status(), c.status) << int(c.control);
    EXPECT_EQ(r.IrqRaised(), (c.status & 0x80) != 0);
  }
  Rig r;
  r.Reg(0x04, 0x70);
  ASSERT_TRUE(r.Status() & 0x80);
  r.chip.Reset();
  EXPECT_FALSE(r.IrqRaised()) << "the reset releases the interrupt";
  EXPECT_EQ(r.Status(), 0x06);
}

TEST(Y8950Status, ARemovedChipLeavesNoInterruptBehind) {
  Y8950Machine m;
  auto chip = std::make_unique<MSX_Y8950>(&m);
  const uint32_t bit = chip->GetIrqBit();
  ASSERT_NE(bit, 0u);
  chip->WriteRegister(0, 0x04);
  chip->WriteRegister(1, 0x70);
  chip->ReadRegister(0);  // buffer ready, unmasked
  ASSERT_EQ(m.cpu().GetIRQ() & bit, bit);
  chip.reset();
  EXPECT_EQ(m.cpu().GetIRQ() & bit, 0u);
  EXPECT_EQ(m.irq_source_mask_ & bit, 0u) << "the source bit is free again";
}

TEST(Y8950Status, FixedRegisterReads) {
  Rig r;
  const uint8_t expected[][2] = {{0x13, 0x00}, {0x1A, 0x00}, {0x19, 0xFB}, {0x05, 0xFF},
                                 {0x01, 0xFF}, {0x1B, 0xFF}, {0xB0, 0xFF}, {0x14, 0x00}};
  for (const auto& e : expected) EXPECT_EQ(r.Read(e[0]), e[1]) << std::hex << int(e[0]);
}

TEST(Y8950Dac, HighByteWithModeBitTwoGivesTheScaledSignedValue) {
  struct Case {
    uint8_t low, high, shift;
    int32_t output;
  };
  const Case cases[] = {
      {0x40, 0x12, 0, (0x1240 * 128) / 256},
      {0x40, 0x92, 0, (int16_t(0x9240) * 128) / 256},
      {0xC0, 0x7F, 3, (0x7FC0 * 128) / 332},
      {0x00, 0x80, 7, (-32768 * 128) / 470},
  };
  for (const Case& c : cases) {
    Rig r;
    r.Reg(0x17, c.shift);
    r.Reg(0x16, uint8_t(c.low | 0x3F));  // only the top two bits count
    r.Reg(0x15, c.high);
    EXPECT_EQ(r.core.GetDacOutput(), 0) << "D/A disabled";
    r.Reg(0x08, 0x04);
    r.Reg(0x15, c.high);
    EXPECT_EQ(r.core.GetDacOutput(), c.output);
    r.Reg(0x15, c.high);
    EXPECT_EQ(r.core.GetDacOutput(), c.output) << "the low bits are kept";
  }
  // The step reaches the output through the filters.
  Rig r;
  r.Reg(0x08, 0x04);
  r.Reg(0x16, 0x40);
  r.Reg(0x15, 0x12);
  const int32_t dac = (0x1240 * 128) / 256;
  const int64_t lp = (2 * dac) / 3;
  EXPECT_EQ(r.core.Calc(), int32_t(((lp * 16384 / 1024) * 9) / 10));
}

void SetAdpcmRange(Rig& r, uint16_t start, uint16_t end) {
  r.Reg(0x09, uint8_t(start));
  r.Reg(0x0A, uint8_t(start >> 8));
  r.Reg(0x0B, uint8_t(end));
  r.Reg(0x0C, uint8_t(end >> 8));
}

TEST(Y8950AdpcmMemory, TwoDummyReadsThenTheBytesAndWrapAtTheEnd) {
  Rig r;
  r.Reg(0x04, 0x68);                 // only the end-of-memory flag unmasked
  SetAdpcmRange(r, 0x0010, 0x0011);  // bytes 0x40-0x47
  for (uint8_t i = 0; i < 8; ++i) r.Reg(0x0F, uint8_t(0xA0 + i));
  EXPECT_TRUE(r.core.GetAdpcm().EndOfMemory()) << "the eighth write reached the end";
  EXPECT_EQ(r.core.GetAdpcm().GetRam()[0x40], 0xA0);
  EXPECT_EQ(r.core.GetAdpcm().GetRam()[0x47], 0xA7);
  EXPECT_EQ(r.core.GetAdpcm().GetRam()[0x48], 0xFF) << "nothing past the end";
  EXPECT_EQ(r.Status() & 0x90, 0x90);
  r.Reg(0x04, 0x80);
  EXPECT_FALSE(r.IrqRaised());
  EXPECT_EQ(r.Status() & 0x10, 0);

  SetAdpcmRange(r, 0x0010, 0x0011);
  EXPECT_EQ(r.Read(0x0F), 0x00);
  EXPECT_EQ(r.Read(0x0F), 0x00);
  for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(r.Read(0x0F), 0xA0 + i) << int(i);
  EXPECT_TRUE(r.core.GetAdpcm().EndOfMemory());
  EXPECT_EQ(r.Read(0x0F), 0xA0) << "the pointer wrapped to the start";
}

// The decoder as the step tables describe it, one nibble at a time.
struct ReferenceDecoder {
  int32_t accumulator = 0, step_size = 127, sample = 0, previous = 0;
  void Nibble(uint32_t n) {
    static const int32_t kDelta[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
    static const int32_t kStep[8] = {57, 57, 57, 57, 77, 102, 128, 153};
    accumulator = std::clamp(accumulator + kDelta[n] * step_size / 8, -32768, 32767);
    step_size = std::clamp(step_size * kStep[n & 7] / 64, 127, 24576);
    previous = sample;
    sample += (accumulator - sample) / 2;
  }
};

const uint8_t kAdpcmBytes[8] = {0x77, 0x77, 0x77, 0x77, 0x8F, 0x0C, 0x31, 0xA5};

void LoadAdpcm(Rig& r, bool repeat, uint8_t volume) {
  SetAdpcmRange(r, 0x0100, 0x0101);  // bytes 0x400-0x407
  for (uint8_t b : kAdpcmBytes) r.Reg(0x0F, b);
  r.Reg(0x04, 0x80);
  r.Reg(0x10, 0x00);
  r.Reg(0x11, 0x80);  // half a nibble per chip sample
  r.Reg(0x12, volume);
  r.Reg(0x07, repeat ? 0x90 : 0x80);
}

TEST(Y8950AdpcmDecode, PlaysTheNibblesThroughTheStepTablesAndStopsAtTheEnd) {
  Rig r;
  r.Reg(0x04, 0x68);
  LoadAdpcm(r, false, 0x40);
  ASSERT_TRUE(r.core.GetAdpcm().IsPlaying());
  ReferenceDecoder ref;
  uint32_t counter = 0;
  uint32_t nibble = 0;
  bool clamped = false, top_step = false;
  for (int s = 0; s < 32; ++s) {
    counter += 0x8000;
    if (counter >= 0x10000) {
      counter -= 0x10000;
      const uint8_t byte = kAdpcmBytes[nibble / 2];
      ref.Nibble((nibble & 1) ? byte & 15 : byte >> 4);
      ++nibble;
    }
    const int64_t between = ref.previous + int64_t(ref.sample - ref.previous) * counter / 0x10000;
    const int64_t out = between * 0x40 * 8;
    EXPECT_EQ(r.core.Calc(), int32_t(((out / 1024) * 9) / 10)) << s;
    EXPECT_EQ(r.core.GetAdpcm().GetAccumulator(), ref.accumulator) << s;
    EXPECT_EQ(r.core.GetAdpcm().GetStepSize(), ref.step_size) << s;
    clamped = clamped || ref.accumulator == 32767;
    top_step = top_step || ref.step_size == 24576;
  }
  EXPECT_TRUE(clamped && top_step) << "the bytes drive both limits";
  EXPECT_EQ(r.Read(0x14), uint8_t(ref.accumulator / 256));
  EXPECT_TRUE(r.core.GetAdpcm().IsPlaying());
  EXPECT_FALSE(r.core.GetAdpcm().EndOfMemory());
  r.core.Calc();
  r.core.Calc();  // a seventeenth nibble would be past the end
  EXPECT_FALSE(r.core.GetAdpcm().IsPlaying());
  EXPECT_EQ(r.core.Calc(), 0);
  EXPECT_EQ(r.Status() & 0x90, 0x90) << "end of memory flagged and raised";
}

TEST(Y8950AdpcmDecode, RepeatRestartsWithAFreshDecoder) {
  Rig r;
  LoadAdpcm(r, true, 0x10);
  std::vector<int32_t> accumulators;
  for (int s = 0; s < 2 * 16 * 3; ++s) {
    r.core.Calc();
    if (s % 2 == 1) accumulators.push_back(r.core.GetAdpcm().GetAccumulator());
  }
  ASSERT_EQ(accumulators.size(), 48u);
  ReferenceDecoder ref;
  for (uint32_t n = 0; n < 48; ++n) {
    if (n % 16 == 0) {
      ref.accumulator = 0;
      ref.step_size = 127;
    }
    const uint8_t byte = kAdpcmBytes[(n % 16) / 2];
    ref.Nibble((n & 1) ? byte & 15 : byte >> 4);
    EXPECT_EQ(accumulators[n], ref.accumulator) << n;
  }
  EXPECT_TRUE(r.core.GetAdpcm().IsPlaying());
  EXPECT_TRUE(r.core.GetAdpcm().EndOfMemory());
}

TEST(Y8950AdpcmDecode, ADeltaOfZeroDoesNotStartAndTheResetBitStops) {
  Rig r;
  SetAdpcmRange(r, 0, 0xFFFF);
  r.Reg(0x07, 0x80);
  EXPECT_FALSE(r.core.GetAdpcm().IsPlaying());
  r.Reg(0x10, 0x34);
  r.Reg(0x11, 0x12);
  r.Reg(0x07, 0x80);
  EXPECT_TRUE(r.core.GetAdpcm().IsPlaying());
  r.Reg(0x07, 0x01);
  EXPECT_FALSE(r.core.GetAdpcm().IsPlaying());
}

// An FM voice: a silent modulator and a carrier at full attack that holds.
void Tone(Rig& r, uint32_t channel, uint32_t fnum, uint32_t block, uint8_t multiple, uint8_t tl) {
  static const uint8_t kModulator[] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  const uint8_t mod = kModulator[channel];
  const uint8_t car = uint8_t(mod + 3);
  r.Reg(uint8_t(0x20 + mod), 0x20);
  r.Reg(uint8_t(0x40 + mod), 0x3F);
  r.Reg(uint8_t(0x60 + mod), 0x00);  // attack rate 0: never sounds
  r.Reg(uint8_t(0x20 + car), uint8_t(0x20 | multiple));
  r.Reg(uint8_t(0x40 + car), tl);
  r.Reg(uint8_t(0x60 + car), 0xF0);
  r.Reg(uint8_t(0x80 + car), 0x00);
  r.Reg(uint8_t(0xC0 + channel), 0x00);
  r.Reg(uint8_t(0xA0 + channel), uint8_t(fnum));
  r.Reg(uint8_t(0xB0 + channel), uint8_t(0x20 | block << 2 | fnum >> 8));
}

TEST(Y8950Fm, TonePitchCountedOverAMixedSecond) {
  struct Case {
    uint32_t channel, fnum, block;
    uint8_t multiple;
  };
  const Case cases[] = {{0, 577, 4, 1}, {4, 0x200, 5, 2}, {8, 0x3FF, 2, 1}, {3, 300, 3, 4}};
  for (const Case& c : cases) {
    Rig r;
    Tone(r, c.channel, c.fnum, c.block, c.multiple, 0x14);
    // f = F-number x 49715 x 2^(block - 20) x multiple
    const double expected = c.fnum * 49715.0 * std::ldexp(1.0, int(c.block) - 20) * c.multiple;
    const int rises = soundtest::RisingCrossings(r.machine.Mix(44100));
    EXPECT_NEAR(rises, expected, expected * 0.01) << c.fnum << " block " << c.block;
  }
}

TEST(Y8950Fm, RegisterNumbersWithoutASlotOrChannelChangeNothing) {
  Rig r;
  std::vector<uint8_t> unused;
  for (uint32_t base : {0x20u, 0x40u, 0x60u, 0x80u})
    for (uint32_t off : {6u, 7u, 14u, 15u, 22u, 23u, 24u, 31u}) unused.push_back(uint8_t(base + off));
  for (uint32_t c = 9; c < 16; ++c)
    for (uint32_t base : {0xA0u, 0xC0u}) unused.push_back(uint8_t(base + c));
  for (uint32_t c : {9u, 10u, 11u, 12u, 14u, 15u}) unused.push_back(uint8_t(0xB0 + c));
  for (uint32_t reg = 0xE0; reg <= 0xF5; ++reg) unused.push_back(uint8_t(reg));
  for (uint8_t reg : unused) r.Reg(reg, 0xFF);
  for (uint32_t c = 0; c < 9; ++c) {
    const Y8950Core::Channel& channel = r.core.GetChannel(c);
    EXPECT_EQ(channel.fnum_block, 0u) << c;
    EXPECT_FALSE(channel.connection) << c;
    EXPECT_EQ(channel.feedback_shift, 0) << c;
    for (const Y8950Core::Slot& slot : channel.slots) {
      EXPECT_EQ(slot.multiple, 1u) << c;
      EXPECT_EQ(slot.tl, 0) << c;
      EXPECT_EQ(slot.ar, 0) << c;
      EXPECT_EQ(slot.rr, 0) << c;
      EXPECT_EQ(slot.envelope, Y8950Core::kSilent) << c;
    }
  }
  EXPECT_EQ(soundtest::Loudness(r.machine.Mix(500)), 0);
}

TEST(Y8950Fm, KeyOffReleasesAndTheVoiceFallsSilent) {
  Rig r;
  Tone(r, 0, 577, 4, 1, 0x10);
  r.Reg(0x80 + 3, 0x0F);  // fastest release
  EXPECT_GT(soundtest::Loudness(r.machine.Mix(1000)), 0);
  r.Reg(0xB0, 0x00 | 4 << 2 | 577 >> 8);
  EXPECT_EQ(r.core.GetChannel(0).slots[1].mode, Y8950Core::kRelease);
  r.machine.Mix(4410);
  EXPECT_EQ(soundtest::Loudness(r.machine.Mix(1000)), 0);
}

TEST(Y8950Fm, ReleaseTimeFollowsTheRateTableWithKeyScaling) {
  struct Case {
    uint8_t rr;
    bool key_scale;
    uint32_t block, fnum;
  };
  const Case cases[] = {
      {8, false, 4, 0x100},  // key code 8, scaled by a quarter: rate 34
      {8, true, 4, 0x300},   // key code 9 in full: rate 41
      {5, false, 1, 0x3FF},  // rate 20
      {13, true, 7, 0x3FF},  // rate 67: past the table's top, at its fastest
  };
  for (const Case& c : cases) {
    Rig r;
    Tone(r, 0, c.fnum, c.block, 1, 0);
    r.Reg(0x23, c.key_scale ? 0x31 : 0x21);
    r.Reg(0x83, c.rr);
    for (int i = 0; i < 64; ++i) r.core.Calc();
    const Y8950Core::Slot& carrier = r.core.GetChannel(0).slots[1];
    ASSERT_EQ(carrier.mode, Y8950Core::kDecay);
    ASSERT_EQ(carrier.envelope, 0) << "held at full level";
    r.Reg(0xB0, uint8_t(c.block << 2 | c.fnum >> 8));
    const uint32_t key_code = (c.block << 1 | c.fnum >> 9);
    const uint32_t rate = std::min<uint32_t>(4 * c.rr + (c.key_scale ? key_code : key_code >> 2), 63);
    const double factor = rate >= 60 ? 1.0 : 1.0 + (rate & 3) / 4.0;
    const uint32_t step = uint32_t(std::ldexp(factor, int(rate >> 2) - 1 + 28) / 1956000.0);
    const uint32_t expected = (4095u * 65536u + step - 1) / step;
    uint32_t samples = 0;
    while (carrier.envelope < Y8950Core::kSilent && samples < 1000000) {
      r.core.Calc();
      ++samples;
    }
    EXPECT_EQ(samples, expected) << "release rate " << int(c.rr) << " key code " << key_code;
  }
}

TEST(Y8950Fm, DrumKeysChangeOnlyOnAChangeOfTheirBit) {
  Rig r;
  for (uint8_t off = 16; off < 22; ++off) {
    r.Reg(uint8_t(0x20 + off), 0x21);  // held at the sustain level
    r.Reg(uint8_t(0x60 + off), 0xF4);
    r.Reg(uint8_t(0x80 + off), 0x35);
  }
  for (uint8_t c = 6; c < 9; ++c) {
    r.Reg(uint8_t(0xA0 + c), 0x80);
    r.Reg(uint8_t(0xB0 + c), 0x0A);
  }
  r.Reg(0xBD, 0x10);  // bass drum bit without rhythm mode: nothing
  EXPECT_EQ(r.core.GetChannel(6).slots[1].mode, Y8950Core::kRelease);
  r.Reg(0xBD, 0x3F);
  for (uint32_t c = 6; c < 9; ++c)
    for (uint32_t s = 0; s < 2; ++s) EXPECT_EQ(r.core.GetChannel(c).slots[s].mode, Y8950Core::kAttack) << c << s;
  EXPECT_GT(soundtest::Loudness(r.machine.Mix(2000)), 0);
  const uint32_t bass = r.core.GetChannel(6).slots[1].eg_counter;
  const uint32_t cymbal = r.core.GetChannel(8).slots[1].eg_counter;
  ASSERT_EQ(r.core.GetChannel(6).slots[1].mode, Y8950Core::kDecay);
  r.Reg(0xBD, 0x37);  // snare drum off, the others unchanged
  EXPECT_EQ(r.core.GetChannel(7).slots[1].mode, Y8950Core::kRelease);
  EXPECT_EQ(r.core.GetChannel(6).slots[1].mode, Y8950Core::kDecay);
  EXPECT_EQ(r.core.GetChannel(6).slots[1].eg_counter, bass) << "not keyed again";
  EXPECT_EQ(r.core.GetChannel(8).slots[1].eg_counter, cymbal);
  r.Reg(0xBD, 0x20);  // every drum off
  for (uint32_t c = 6; c < 9; ++c)
    for (uint32_t s = 0; s < 2; ++s) EXPECT_EQ(r.core.GetChannel(c).slots[s].mode, Y8950Core::kRelease) << c << s;
}

TEST(Y8950Resampling, FramesBlendTwoChipSamplesAndASecondUsesExactly49715) {
  Rig a;
  Rig b;
  for (Rig* r : {&a, &b}) {
    Tone(*r, 0, 700, 5, 3, 0x08);
    Tone(*r, 1, 300, 4, 1, 0x00);
  }
  // Device a renders; b's core is resampled here.
  int32_t position = 0, previous = 0, current = 0;
  for (int block = 0; block < 44; ++block) {
    const uint32_t frames = block == 43 ? 1100 : 1000;
    a.chip.Render(frames);
    for (uint32_t i = 0; i < frames; ++i) {
      position += 44100 - 49715;
      previous = current;
      current = b.core.Calc();
      if (position < 0) {
        position += 44100;
        previous = current;
        current = b.core.Calc();
      }
      const int32_t frame =
          int32_t((int64_t((49715 - position) / 256) * current + int64_t(position / 256) * previous) / 194);
      ASSERT_EQ(a.chip.samples_[i], frame) << block << ":" << i;
    }
  }
  EXPECT_EQ(position, 0) << "44100 frames took 49715 chip samples";
  EXPECT_EQ(a.core.Calc(), b.core.Calc()) << "both cores are at the same chip sample";
}

TEST(Y8950Reset, SilencesEveryVoiceAndClearsTheChipState) {
  Rig r;
  Tone(r, 2, 500, 4, 1, 0);
  r.Reg(0x08, 0x04);
  r.Reg(0x15, 0x40);
  r.Reg(0x02, 0x80);
  r.Reg(0x04, 0x03);
  LoadAdpcm(r, true, 0x80);
  r.chip.Reset();
  EXPECT_FALSE(r.chip.IsTimerRunning(0));
  EXPECT_FALSE(r.chip.GetTimer(1).IsScheduled());
  EXPECT_EQ(r.core.GetMode(), 0);
  EXPECT_EQ(r.core.GetDacOutput(), 0);
  EXPECT_FALSE(r.core.GetAdpcm().IsPlaying());
  EXPECT_EQ(r.core.GetStatusMask(), 0);
  EXPECT_EQ(r.core.GetAdpcm().GetRam()[0x400], 0x77) << "the sample RAM survives";
  for (uint32_t c = 0; c < 9; ++c)
    for (uint32_t s = 0; s < 2; ++s) EXPECT_EQ(r.core.GetChannel(c).slots[s].envelope, Y8950Core::kSilent);
  EXPECT_EQ(soundtest::Loudness(r.machine.Mix(1000)), 0);
  // Timer counts restart from registers 2 and 3 at 0.
  r.Reg(0x04, 0x01);
  const uint32_t start = r.machine.Now() - r.machine.Now() % kUnit;
  EXPECT_EQ(r.chip.GetTimer(0).due, start + 256 * kUnit);
}

}  // namespace
