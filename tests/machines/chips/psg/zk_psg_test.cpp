// The PSG on a machine with the real CPU and mixer: its volume tables,
// register masks, tone pitch, period 0, envelope shapes, silence after reset,
// the catch-up before a change, per-channel gains, and the register copies
// it sends to an attached SCC and YM2413.
#include "machines/chips/psg/zk_psg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine.h"

namespace {

// One hundredth of a second of master clock, and the frames it makes.
constexpr uint32_t kTicks = 21477270 / 100;
constexpr uint32_t kFrames = uint32_t(uint64_t(kTicks) * 44100 / 21477270);

class PsgMachine : public ZK_Machine {
 public:
  PsgMachine() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 2) {
    cpu_ = new MSX_CPU(this);
    mixer_->Restart(cpu_->GetTime());
  }
  ZK_AudioMixer& mixer() { return *mixer_; }
  void Advance(uint32_t ticks) { cpu_->AddTime(ticks); }
};

// A chip the PSG copies registers into: keeps the last value of each.
class RegisterSink : public ZK_Device_Interface {
 public:
  explicit RegisterSink(ZK_Machine* machine) : ZK_Device_Interface(machine, "SINK") {}
  void WriteRegister(uint32_t reg, uint32_t value) override {
    values[reg] = value;
    ++writes;
  }
  void Reset() override { ++resets; }
  std::map<uint32_t, uint32_t> values;
  int writes = 0;
  int resets = 0;
};

std::vector<int32_t> RenderSamples(ZK_PSG& psg, uint32_t count) {
  std::vector<int32_t> out;
  while (count > 0) {
    const uint32_t n = count < 4000 ? count : 4000;
    psg.Render(n);
    out.insert(out.end(), psg.samples_.begin(), psg.samples_.begin() + n);
    count -= n;
  }
  return out;
}

// Channel A alone at the amplitude, with the tone period.
void PlayChannelA(ZK_PSG& psg, uint32_t period, uint8_t amplitude) {
  psg.Reset();
  psg.WriteRegister(0, period & 0xFF);
  psg.WriteRegister(1, period >> 8);
  psg.WriteRegister(8, amplitude);
  psg.WriteRegister(7, 0x3E);
}

TEST(PsgTables, FixedAndBothEnvelopeTablesAreExact) {
  PsgMachine m;
  ZK_PSG ay(&m, ZK_PSG::kAY8910);
  ZK_PSG ym(&m, ZK_PSG::kYM2149);
  const int32_t fixed[16] = {0, 4, 6, 9, 13, 19, 27, 39, 55, 77, 109, 155, 219, 310, 437, 618};
  const int32_t ym_envelope[32] = {0,  3,  4,  4,  5,  6,   8,   9,   11,  13,  16,  19,  23,  27,  32,  39,
                                   46, 55, 65, 77, 92, 109, 130, 155, 184, 219, 260, 310, 368, 437, 520, 618};
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(ay.GetFixedVolume(i), fixed[i]) << i;
    EXPECT_EQ(ym.GetFixedVolume(i), fixed[i]) << i;
  }
  // The AY holds each of its 16 levels for two envelope steps; level 0 of
  // the fixed table was 3 before it was cleared.
  for (uint32_t j = 0; j < 32; ++j) {
    const int32_t ay_expected = j == 0 ? 0 : j == 1 ? 3 : fixed[j / 2];
    EXPECT_EQ(ay.GetEnvelopeVolume(j), ay_expected) << j;
    EXPECT_EQ(ym.GetEnvelopeVolume(j), ym_envelope[j]) << j;
  }
}

TEST(PsgRegisters, StoresAreMaskedAndReadBackMasked) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  psg.Reset();
  const uint8_t masks[14] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F};
  for (uint32_t r = 0; r < 14; ++r) {
    psg.WriteRegister(r, 0xFF);
    EXPECT_EQ(psg.ReadRegister(r), masks[r]) << "register " << r;
  }
  // Register numbers wrap at 16.
  psg.WriteRegister(16 + 8, 0x0C);
  EXPECT_EQ(psg.ReadRegister(8), 0x0Cu);
  EXPECT_EQ(psg.GetLatch(), 8);
}

TEST(PsgRegisters, MixerRegisterSetsPortDirections) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  psg.Reset();
  psg.WriteRegister(7, 0xB8);
  EXPECT_EQ(psg.ReadRegister(7), 0xB8u);
  EXPECT_EQ(psg.port_b_direction_, 0);
  EXPECT_EQ(psg.port_a_direction_, 0xFF);
  psg.WriteRegister(7, 0x40);
  EXPECT_EQ(psg.port_a_direction_, 0);
  EXPECT_EQ(psg.port_b_direction_, 0xFF);
}

TEST(PsgRegisters, BasePortsReadTheirDefaults) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  psg.Reset();
  psg.WriteRegister(15, 0xA7);
  EXPECT_EQ(psg.port_b_value_, 0xA7);
  EXPECT_EQ(psg.port_b_bit6_, 0);
  EXPECT_EQ(psg.ReadRegister(15), 0xA0u);  // low nibble cleared
  EXPECT_EQ(psg.ReadRegister(14), 63u);
  psg.WriteRegister(15, 0x40);
  EXPECT_EQ(psg.port_b_bit6_, 1);
}

TEST(PsgTone, Period254PlaysA440HzSquare) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  PlayChannelA(psg, 254, 15);
  // 1789772.5 / (16 x 254) = 440.4 Hz: count the rising zero crossings of
  // one second of output (the output filter takes the level's mean away).
  const std::vector<int32_t> out = RenderSamples(psg, 44100);
  int rises = 0;
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i - 1] <= 0 && out[i] > 0) ++rises;
  EXPECT_GE(rises, 439);
  EXPECT_LE(rises, 441);
}

// The sixteen steps of one sample, counted one by one.
int32_t CountHighSteps(uint32_t counter, uint32_t step) {
  int32_t high = 0;
  for (uint32_t k = 1; k <= 16; ++k) high += int32_t((counter + k * step) >> 31);
  return high;
}

TEST(PsgTone, EverySampleCountsItsHighStepsExactly) {
  // Around each half-period boundary (bit 31 turning on and off, and the
  // counter wrapping) at the steps of real periods, both sides of the step
  // where one sample's steps can reach a second boundary.
  std::vector<uint32_t> steps = {0, 1, 3, (1u << 27) - 1, 1u << 27, (1u << 27) + 1, 0x80000000u, 0xFFFFFFFFu};
  for (uint32_t period = 1; period < 4096; period += period < 40 ? 1 : 37)
    for (uint32_t clock : {ZK_PSG::kClockStepMSX, ZK_PSG::kClockStepCPC}) steps.push_back(clock / period);
  for (const uint32_t step : steps) {
    for (const uint32_t edge : {0u, 0x80000000u}) {
      for (uint32_t k = 0; k <= 17; ++k) {
        for (const int32_t nudge : {-1, 0, 1}) {
          // The counter from which the k-th step lands on the edge, give or take one.
          const uint32_t counter = edge - k * step + uint32_t(nudge);
          ASSERT_EQ(ZK_PSG::HighSteps(counter, step), CountHighSteps(counter, step))
              << "counter " << counter << " step " << step;
        }
      }
    }
    // And from counters spread over the whole range.
    for (uint32_t counter = 0x01234567u, i = 0; i < 512; ++i, counter = counter * 1664525u + 1013904223u)
      ASSERT_EQ(ZK_PSG::HighSteps(counter, step), CountHighSteps(counter, step))
          << "counter " << counter << " step " << step;
  }
}

TEST(PsgTone, PeriodZeroIsAConstantHalfLevelThatTheFilterDecays) {
  PsgMachine m;
  for (uint32_t high : {0u, 0x10u}) {
    ZK_PSG psg(&m, ZK_PSG::kAY8910);
    PlayChannelA(psg, high << 8, 15);
    EXPECT_EQ(psg.ReadRegister(1), high);
    EXPECT_EQ(psg.GetToneStep(0), 0x80000000u);
    const std::vector<int32_t> out = RenderSamples(psg, 8000);
    // Eight of sixteen sub-steps high, at pan 127's gain of 128: one step of
    // 128 x 8 x 618 / 256, filtered.
    EXPECT_EQ(out[0], (2 * 2472 / 3) * 9);
    size_t peak = 0;
    for (size_t i = 1; i < 10; ++i)
      if (out[i] > out[peak]) peak = i;
    for (size_t i = peak + 1; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1]) << i;
    EXPECT_LT(out.back(), out[peak] / 100);
  }
}

TEST(PsgTone, AllTonesOffIsSilentEvenAtFullAmplitude) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  psg.Reset();
  for (uint32_t r = 8; r <= 10; ++r) psg.WriteRegister(r, 15);
  psg.WriteRegister(7, 0x3F);
  EXPECT_TRUE(psg.skip_);
  psg.WriteRegister(7, 0x37);  // noise on channel A, tones off: still silent
  EXPECT_TRUE(psg.skip_);
  psg.WriteRegister(7, 0x3B);
  EXPECT_FALSE(psg.skip_);
}

TEST(PsgEnvelope, LowShapesActAsNineAndFifteenAndRewritingRestarts) {
  PsgMachine m;
  auto envelope = [&](uint8_t shape) {
    ZK_PSG psg(&m, ZK_PSG::kYM2149);
    PlayChannelA(psg, 0, 0x10);
    psg.WriteRegister(11, 4);
    psg.WriteRegister(13, shape);
    return RenderSamples(psg, 600);
  };
  const std::vector<int32_t> nine = envelope(9), fifteen = envelope(15);
  for (uint8_t shape = 0; shape < 8; ++shape) EXPECT_EQ(envelope(shape), shape < 4 ? nine : fifteen) << int(shape);
  EXPECT_NE(nine, fifteen);

  ZK_PSG psg(&m, ZK_PSG::kYM2149);
  PlayChannelA(psg, 0, 0x10);
  psg.WriteRegister(11, 4);
  psg.WriteRegister(13, 9);
  RenderSamples(psg, 300);
  EXPECT_EQ(psg.GetEnvelopeShape(), 9);
  // Writing the same shape again starts the fall from the top: the level
  // jumps back up, which the first samples after the write show.
  const int32_t before = RenderSamples(psg, 1)[0];
  psg.WriteRegister(13, 9);
  const int32_t after = RenderSamples(psg, 1)[0];
  EXPECT_GT(after, before);
}

TEST(PsgEnvelope, ShapeNineFallsOnceThenStaysSilent) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kYM2149);
  PlayChannelA(psg, 0, 0x10);
  psg.WriteRegister(11, 1);  // 16 x 1 / F per level: the fall ends in under 1 ms
  psg.WriteRegister(13, 9);
  RenderSamples(psg, 100);
  // Held at level 0: no input any more, so the filter only decays.
  const std::vector<int32_t> tail = RenderSamples(psg, 2000);
  // One unit of the low-pass state is 9 at the output.
  for (size_t i = 1; i < tail.size(); ++i) ASSERT_LE(std::abs(tail[i]), std::abs(tail[i - 1]) + 9) << i;
}

TEST(PsgMixer, NothingRendersAfterResetUntilRegister7EnablesATone) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  EXPECT_FALSE(psg.skip_);  // construction leaves it audible
  psg.Reset();
  EXPECT_TRUE(psg.skip_);
  psg.WriteRegister(0, 254);
  psg.WriteRegister(8, 15);
  m.Advance(kTicks);
  m.mixer().Update();
  const int16_t* frames = m.mixer().GetMixFrames();
  for (uint32_t i = 0; i < kFrames * 2; ++i) ASSERT_EQ(frames[i], 0) << i;
  psg.WriteRegister(7, 0x3E);
  m.mixer().Restart(m.GetCPU()->GetTime());
  m.Advance(kTicks);
  m.mixer().Update();
  int nonzero = 0;
  for (uint32_t i = 0; i < kFrames * 2; ++i) nonzero += frames[i] != 0;
  EXPECT_GT(nonzero, 400);
}

TEST(PsgMixer, ARegisterChangeFirstRendersTheSoundSoFar) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  PlayChannelA(psg, 254, 15);
  m.mixer().Restart(m.GetCPU()->GetTime());
  m.Advance(kTicks);
  EXPECT_EQ(m.mixer().pending_, 0u);
  psg.WriteRegister(8, 10);
  EXPECT_EQ(m.mixer().pending_, kFrames * 4);
  // The port registers do not catch up.
  m.Advance(kTicks);
  psg.WriteRegister(15, 0);
  EXPECT_EQ(m.mixer().pending_, kFrames * 4);
}

TEST(PsgChannels, PanIsASecondVolumeAndMuteSilences) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  struct Case {
    uint8_t volume, pan;
    bool mute;
    int32_t gain;
  };
  const Case cases[] = {
      {255, 127, false, 128}, {255, 0, false, 256}, {128, 0, false, 128}, {255, 255, false, 0}, {255, 0, true, 0}};
  for (const Case& c : cases) {
    psg.SetChannelMute(1, c.mute);
    psg.SetChannelVolume(1, c.volume);
    psg.SetChannelPan(1, c.pan);
    EXPECT_EQ(psg.GetChannelGain(1), c.gain) << int(c.volume) << "/" << int(c.pan) << "/" << c.mute;
  }
  psg.SetChannelVolume(3, 7);  // no fourth channel: ignored
  EXPECT_EQ(psg.GetChannelVolume(3), 0);
  EXPECT_EQ(psg.GetChannelGain(0), 128);
}

TEST(PsgAttached, TheSccGetsCopiesOfTheToneRegisters) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  auto* scc = new RegisterSink(&m);
  psg.AttachSCC(scc);
  RegisterSink second(&m);
  psg.AttachSCC(&second);  // one is attached: refused, not taken
  EXPECT_EQ(psg.GetSCC(), scc);
  psg.Reset();
  EXPECT_EQ(scc->resets, 1);
  psg.WriteRegister(7, 0xF8);
  EXPECT_EQ(scc->values[0x8F], 0x1Fu);
  psg.WriteRegister(7, 0xFD);  // only B enabled: SCC voices 1 and 3
  EXPECT_EQ(scc->values[0x8F], 0x0Au);
  struct Case {
    uint32_t reg;
    uint8_t value;
    uint32_t first, second;
  };
  const Case cases[] = {{0, 0x12, 0x80, 0x86}, {1, 0x03, 0x81, 0x87}, {3, 0x0F, 0x83, 0x89}, {5, 0x01, 0x85, 0},
                        {6, 0x3F, 0xA0, 0},    {8, 0x1F, 0x8A, 0x8D}, {10, 0x07, 0x8C, 0}};
  for (const Case& c : cases) {
    psg.WriteRegister(c.reg, c.value);
    const uint8_t masked = uint8_t(psg.ReadRegister(c.reg));
    EXPECT_EQ(scc->values[c.first], masked) << c.reg;
    if (c.second) {
      EXPECT_EQ(scc->values[c.second], masked) << c.reg;
    }
  }
  const int writes = scc->writes;
  psg.WriteRegister(11, 9);  // envelope registers are not copied
  EXPECT_EQ(scc->writes, writes);
}

TEST(PsgAttached, TheYm2413PlaysEachToneOnTwoVoices) {
  PsgMachine m;
  ZK_PSG psg(&m, ZK_PSG::kAY8910);
  EXPECT_EQ(ZK_PSG::FmFrequency(254), 1826);
  EXPECT_EQ(ZK_PSG::FmFrequency(0), 3910);
  EXPECT_EQ(ZK_PSG::FmFrequency(5000), 3910);  // past the table: as period 0
  auto* fm = new RegisterSink(&m);
  psg.AttachYM2413(fm);
  EXPECT_EQ(fm->values[14], 0u);
  for (int i = 0; i < 6; ++i) psg.fm_instrument_[i] = uint8_t((i + 1) << 4);
  PlayChannelA(psg, 254, 15);
  psg.WriteRegister(9, 2);  // channel B: tone off, amplitude 2
  psg.Render(1);
  EXPECT_EQ(fm->values[0x10], 0x22u);
  EXPECT_EQ(fm->values[0x13], 0x22u);
  EXPECT_EQ(fm->values[0x20], 0x17u);
  EXPECT_EQ(fm->values[0x23], 0x17u);
  EXPECT_EQ(fm->values[0x30], 0x10u);
  EXPECT_EQ(fm->values[0x33], 0x40u);
  // Channel B: key off, attenuation 13 for amplitude 2.
  EXPECT_EQ(fm->values[0x21] & 0x10, 0u);
  EXPECT_EQ(fm->values[0x31], 0x20u | 13u);
  EXPECT_EQ(fm->values[0x34], 0x50u | 13u);
}

}  // namespace
