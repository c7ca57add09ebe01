// The SID engine's behaviour checked as properties of what it makes, not as
// recorded audio: voice 3's oscillator and envelope read back, envelope times
// against the chip's documented ones, the pitch of a tone from its spectrum,
// the filter's effect on tones above and below its cutoff, sync and ring
// modulation, and the span clocking that lands writes on the right sample.
#include "machines/c64/sid_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

constexpr double kSidClock = 985257.0;
constexpr double kSidRate = 44100.0;

// Runs the engine for cycles and returns the samples it made.
std::vector<int16_t> SidPlay(SidEngine& sid, int32_t cycles) {
  std::vector<int16_t> out(size_t(cycles / 20 + 4));
  std::vector<int16_t> made;
  while (cycles > 0) {
    const int32_t n = sid.Clock(&cycles, out.data(), int32_t(out.size()));
    made.insert(made.end(), out.begin(), out.begin() + n);
  }
  return made;
}

// Runs the engine for cycles, throwing the samples away.
void SidStep(SidEngine& sid, int32_t cycles) {
  int16_t out[64];
  while (cycles > 0) sid.Clock(&cycles, out, 64);
}

// Frequency register for a tone of hz (the chip's top is about 3.85 kHz).
uint32_t SidFrequencyWord(double hz) {
  const uint32_t word = uint32_t(std::lround(hz * 16777216.0 / kSidClock));
  EXPECT_LE(word, 0xFFFFu) << hz;
  return word;
}

void SidSetVoice(SidEngine& sid, int voice, uint32_t frequency, uint32_t pulse_width, uint8_t control, uint8_t ad,
                 uint8_t sr) {
  const uint32_t base = uint32_t(voice) * 7;
  sid.Write(base + 0, uint8_t(frequency));
  sid.Write(base + 1, uint8_t(frequency >> 8));
  sid.Write(base + 2, uint8_t(pulse_width));
  sid.Write(base + 3, uint8_t(pulse_width >> 8));
  sid.Write(base + 5, ad);
  sid.Write(base + 6, sr);
  sid.Write(base + 4, control);
}

// Magnitudes of the spectrum of a power-of-two run of samples (Hann window).
std::vector<double> SidSpectrum(const std::vector<int16_t>& samples, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
    a[i] = double(samples[i]) * window;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> mag(n / 2);
  for (size_t i = 1; i < n / 2; ++i) mag[i] = std::abs(a[i]);  // bin 0 (DC) left at 0
  return mag;
}

double SidPeakHz(const std::vector<int16_t>& samples, size_t n) {
  const std::vector<double> mag = SidSpectrum(samples, n);
  size_t peak = 1;
  for (size_t i = 1; i < mag.size(); ++i)
    if (mag[i] > mag[peak]) peak = i;
  return double(peak) * kSidRate / double(n);
}

double SidRms(const std::vector<int16_t>& samples, size_t from) {
  double sum = 0;
  for (size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(samples.size() - from));
}

TEST(SidEngine, Osc3RisesOnASawtoothAndWrapsOncePerPeriod) {
  SidEngine sid;
  SidSetVoice(sid, 2, 0x1000, 0, 0x20, 0, 0);  // sawtooth, gate off: OSC3 needs no envelope
  // 2^24 / 0x1000: one ramp every 4096 cycles.
  uint8_t last = sid.Read(0x1B);
  int wraps = 0;
  for (int i = 0; i < 16384 / 64; ++i) {
    SidStep(sid, 64);
    const uint8_t now = sid.Read(0x1B);
    if (now < last) {
      ++wraps;
    } else {
      EXPECT_GT(now, last) << i;
    }
    last = now;
  }
  EXPECT_EQ(wraps, 4);
  // The test bit holds the ramp at zero.
  sid.Write(0x12, 0x28);
  SidStep(sid, 1000);
  EXPECT_EQ(sid.Read(0x1B), 0);
  EXPECT_EQ(sid.GetAccumulator(2), 0u);
}

TEST(SidEngine, Osc3FollowsTheNoiseShiftRegister) {
  // The chip's noise: a 23-bit register, taps 22 and 17, seeded all ones but
  // the low three bits, clocked when accumulator bit 19 rises; OSC3 shows
  // register bits 20, 18, 14, 11, 9, 5, 2 and 0.
  uint32_t lfsr = 0x7FFFF8;
  auto noise_byte = [&] {
    const int bits[8] = {20, 18, 14, 11, 9, 5, 2, 0};
    uint32_t v = 0;
    for (int b : bits) v = (v << 1) | ((lfsr >> b) & 1);
    return uint8_t(v);
  };
  SidEngine sid;
  SidSetVoice(sid, 2, 0x1000, 0, 0x80, 0, 0);
  // Bit 19 rises every 256 cycles at this frequency, the first time at 128.
  SidStep(sid, 128 - 1);
  EXPECT_EQ(sid.Read(0x1B), noise_byte());
  std::vector<uint8_t> seen;
  for (int i = 0; i < 200; ++i) {
    SidStep(sid, i == 0 ? 1 : 256);
    lfsr = ((lfsr << 1) | (((lfsr >> 22) ^ (lfsr >> 17)) & 1)) & 0x7FFFFF;
    ASSERT_EQ(sid.Read(0x1B), noise_byte()) << i;
    seen.push_back(sid.Read(0x1B));
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 100);
}

// Documented envelope times in ms: attack per rate; decay and release are three times as long.
constexpr double kSidAttackMs[16] = {2, 8, 16, 24, 38, 56, 68, 80, 100, 250, 500, 800, 1000, 3000, 5000, 8000};

TEST(SidEngine, Env3ClimbsAndFallsInTheTimesOfItsRates) {
  for (int rate : {0, 1, 4, 8, 9}) {
    SidEngine sid;
    SidSetVoice(sid, 2, 0, 0, 0x00, uint8_t(rate << 4 | rate), 0x00);
    sid.Write(0x12, 0x01);  // gate on
    int32_t cycles = 0;
    uint8_t previous = 0;
    // One cycle at a time: at rate 0 the decay leaves 255 after 9 cycles.
    while (sid.Read(0x1C) != 255 && cycles < 20000000) {
      SidStep(sid, 1);
      cycles += 1;
      ASSERT_GE(sid.Read(0x1C), previous) << "attack never falls, rate " << rate;
      previous = sid.Read(0x1C);
    }
    const double attack_ms = cycles * 1000.0 / kSidClock;
    EXPECT_NEAR(attack_ms, kSidAttackMs[rate], kSidAttackMs[rate] * 0.2) << "attack rate " << rate;
    // Sustain 0: the decay runs down to zero and stays there.
    cycles = 0;
    while (sid.Read(0x1C) != 0 && cycles < 60000000) {
      SidStep(sid, 16);
      cycles += 16;
      ASSERT_LE(sid.Read(0x1C), previous) << "decay never climbs, rate " << rate;
      previous = sid.Read(0x1C);
    }
    const double decay_ms = cycles * 1000.0 / kSidClock;
    EXPECT_NEAR(decay_ms, 3 * kSidAttackMs[rate], 3 * kSidAttackMs[rate] * 0.2) << "decay rate " << rate;
    SidStep(sid, 100000);
    EXPECT_EQ(sid.Read(0x1C), 0);
  }
}

TEST(SidEngine, DecayStepsSlowDownAtTheExponentialLevels) {
  SidEngine sid;
  SidSetVoice(sid, 2, 0, 0, 0x01, 0x00, 0x00);  // attack and decay rate 0: a step every 9 cycles
  while (sid.Read(0x1C) != 255) SidStep(sid, 1);
  // The cycle each level is first reached on the way down.
  std::vector<int64_t> reached(256, -1);
  int64_t t = 0;
  while (sid.Read(0x1C) != 0) {
    SidStep(sid, 1);
    ++t;
    if (reached[sid.Read(0x1C)] < 0) reached[sid.Read(0x1C)] = t;
  }
  struct Band {
    int high, low, multiplier;
  };
  // Between these levels the decay takes multiplier x 9 cycles per level.
  const Band bands[] = {{250, 95, 1}, {92, 56, 2}, {53, 28, 4}, {25, 16, 8}, {13, 8, 16}, {5, 1, 30}};
  for (const Band& b : bands) {
    const double per_level = double(reached[b.low] - reached[b.high]) / (b.high - b.low);
    EXPECT_DOUBLE_EQ(per_level, 9.0 * b.multiplier) << b.high << ".." << b.low;
  }
}

TEST(SidEngine, SustainHoldsAtSeventeenTimesItsLevelAndReleaseEndsAtZero) {
  SidEngine sid;
  SidSetVoice(sid, 2, 0, 0, 0x01, 0x00, 0xA0);
  SidStep(sid, 20000);
  EXPECT_EQ(sid.Read(0x1C), 0xAA);
  SidStep(sid, 20000);
  EXPECT_EQ(sid.Read(0x1C), 0xAA);
  sid.Write(0x12, 0x00);  // gate off: release at rate 0
  SidStep(sid, 20000);
  EXPECT_EQ(sid.Read(0x1C), 0);
  // A new gate climbs again from zero.
  sid.Write(0x12, 0x01);
  SidStep(sid, 9 * 10);
  EXPECT_GE(sid.Read(0x1C), 9);  // the rate counter runs on through the gate
  EXPECT_LE(sid.Read(0x1C), 10);
}

TEST(SidEngine, APulseTonePeaksAtTheFrequencyWritten) {
  const size_t n = 8192;
  const double bin = kSidRate / double(n);
  for (double hz : {220.0, 440.0, 1000.0, 2500.0}) {
    SidEngine sid;
    SidSetVoice(sid, 0, SidFrequencyWord(hz), 0x800, 0x41, 0x00, 0xF0);
    sid.Write(0x18, 0x0F);
    SidStep(sid, 5000);  // past the attack
    const std::vector<int16_t> samples = SidPlay(sid, int32_t(double(n) * kSidClock / kSidRate) + 100);
    ASSERT_GE(samples.size(), n);
    EXPECT_NEAR(SidPeakHz(samples, n), hz, 1.5 * bin) << hz;
  }
}

TEST(SidEngine, TheLowPassCutsAHighToneAndKeepsALowOne) {
  struct Case {
    double hz;
    uint32_t cutoff;
    bool kept;
  };
  const Case cases[] = {{3500.0, 0, false}, {3000.0, 100, false}, {150.0, 2047, true}, {300.0, 1600, true}};
  for (const Case& c : cases) {
    double rms[2];
    for (int filtered = 0; filtered < 2; ++filtered) {
      SidEngine sid;
      SidSetVoice(sid, 0, SidFrequencyWord(c.hz), 0, 0x11, 0x00, 0xF0);  // triangle
      sid.Write(0x15, uint8_t(c.cutoff & 7));
      sid.Write(0x16, uint8_t(c.cutoff >> 3));
      sid.Write(0x17, filtered ? 0x01 : 0x00);
      sid.Write(0x18, 0x1F);  // low pass, volume 15
      rms[filtered] = SidRms(SidPlay(sid, 200000), 4000);
    }
    ASSERT_GT(rms[0], 1000.0) << c.hz;
    if (c.kept)
      EXPECT_GT(rms[1], 0.6 * rms[0]) << c.hz;
    else
      EXPECT_LT(rms[1], 0.1 * rms[0]) << c.hz;
  }
}

TEST(SidEngine, CutoffSweepsUpAndResonancePeaksAtIt) {
  // A 1 kHz triangle through the low pass, cutoff swept over the 11-bit range.
  auto level = [](uint32_t cutoff, uint8_t resonance) {
    SidEngine sid;
    SidSetVoice(sid, 0, SidFrequencyWord(1000.0), 0, 0x11, 0x00, 0xF0);
    sid.Write(0x15, uint8_t(cutoff & 7));
    sid.Write(0x16, uint8_t(cutoff >> 3));
    sid.Write(0x17, uint8_t(resonance << 4 | 0x01));
    sid.Write(0x18, 0x1F);
    return SidRms(SidPlay(sid, 60000), 1500);
  };
  double previous = 0, best_ratio = 0;
  for (uint32_t cutoff = 0; cutoff < 2048; cutoff += 128) {
    const double plain = level(cutoff, 0);
    EXPECT_GE(plain, previous * 0.98) << "a higher cutoff lets more through, " << cutoff;
    previous = plain;
    best_ratio = std::max(best_ratio, level(cutoff, 15) / plain);
  }
  // Near the tone the resonant filter rings well above the plain one.
  EXPECT_GT(best_ratio, 1.8);
}

TEST(SidEngine, TheHighPassCutsALowTone) {
  double rms[2];
  for (int mode = 0; mode < 2; ++mode) {
    SidEngine sid;
    SidSetVoice(sid, 0, SidFrequencyWord(100.0), 0, 0x11, 0x00, 0xF0);
    sid.Write(0x16, 0xFF);  // cutoff near the top
    sid.Write(0x17, 0x01);
    sid.Write(0x18, mode ? 0x4F : 0x1F);
    rms[mode] = SidRms(SidPlay(sid, 200000), 4000);
  }
  EXPECT_LT(rms[1], 0.1 * rms[0]);
}

TEST(SidEngine, Voice3OffSilencesItUnlessItGoesThroughTheFilter) {
  auto level = [](uint8_t routing, uint8_t mode) {
    SidEngine sid;
    SidSetVoice(sid, 2, SidFrequencyWord(500.0), 0, 0x21, 0x00, 0xF0);
    sid.Write(0x16, 0xFF);
    sid.Write(0x17, routing);
    sid.Write(0x18, mode);
    // Past the DC step of the first volume write.
    return SidRms(SidPlay(sid, 200000), 4000);
  };
  const double on = level(0x00, 0x0F);
  EXPECT_GT(on, 1000.0);
  EXPECT_LT(level(0x00, 0x8F), 0.01 * on);
  EXPECT_GT(level(0x04, 0x9F), 0.5 * on);  // routed into the low pass it still sounds
}

TEST(SidEngine, VolumeScalesTheOutput) {
  double rms[2];
  const uint8_t volumes[2] = {0x0F, 0x05};
  for (int i = 0; i < 2; ++i) {
    SidEngine sid;
    SidSetVoice(sid, 0, SidFrequencyWord(440.0), 0x800, 0x41, 0x00, 0xF0);
    sid.Write(0x18, volumes[i]);
    rms[i] = SidRms(SidPlay(sid, 100000), 2000);
  }
  EXPECT_NEAR(rms[1] / rms[0], 5.0 / 15.0, 0.03);
  SidEngine quiet;
  SidSetVoice(quiet, 0, SidFrequencyWord(440.0), 0x800, 0x41, 0x00, 0xF0);
  for (int16_t s : SidPlay(quiet, 50000)) ASSERT_EQ(s, 0);  // volume 0
}

TEST(SidEngine, HardSyncRestartsTheVoiceWhenItsSourceMsbRises) {
  // Voice 1 is synced by voice 3, whose MSB first rises at cycle 0x800000 / 0x1000 = 2048.
  for (int32_t cycles : {2047, 2048, 2049, 2048 + 4096}) {
    SidEngine sid;
    SidSetVoice(sid, 2, 0x1000, 0, 0x00, 0, 0);
    SidSetVoice(sid, 0, 0x0123, 0, 0x02, 0, 0);
    SidStep(sid, cycles);
    const uint32_t since_sync = cycles < 2048 ? uint32_t(cycles) : uint32_t(cycles - 2048) % 4096;
    EXPECT_EQ(sid.GetAccumulator(0), since_sync * 0x123u) << cycles;
  }
  // Without the sync bit the voice runs on.
  SidEngine free_running;
  SidSetVoice(free_running, 2, 0x1000, 0, 0x00, 0, 0);
  SidSetVoice(free_running, 0, 0x0123, 0, 0x00, 0, 0);
  SidStep(free_running, 4000);
  EXPECT_EQ(free_running.GetAccumulator(0), 4000u * 0x123u);
}

TEST(SidEngine, RingModulationFlipsTheTriangleWithTheSourceMsb) {
  SidEngine sid;
  SidSetVoice(sid, 1, 0x1000, 0, 0x00, 0, 0);  // the source: MSB set from cycle 2048 to 4095
  SidSetVoice(sid, 2, 0x0000, 0, 0x14, 0, 0);  // a still triangle at zero, ring-modulated
  SidStep(sid, 1000);
  EXPECT_EQ(sid.Read(0x1B), 0x00);
  SidStep(sid, 2000);
  EXPECT_EQ(sid.Read(0x1B), 0xFF);
  sid.Write(0x12, 0x10);  // ring off: the plain triangle
  EXPECT_EQ(sid.Read(0x1B), 0x00);
}

TEST(SidEngine, SamplesComeOncePerClockOverRateCycles) {
  SidEngine sid;
  // One emulated second in uneven spans gives 44100 samples, to one.
  int32_t total = 0;
  std::vector<int16_t> out(4096);
  for (int32_t done = 0; done < 985257;) {
    int32_t span = std::min<int32_t>(985257 - done, int32_t(1 + (int64_t(done) * 7919) % 30000));
    done += span;
    while (span > 0) total += sid.Clock(&span, out.data(), int32_t(out.size()));
  }
  EXPECT_NEAR(total, 44100, 1);
}

TEST(SidEngine, ClockStopsWhenTheRoomIsUsedUp) {
  SidEngine sid;
  int16_t out[10];
  int32_t delta = 10000;
  EXPECT_EQ(sid.Clock(&delta, out, 10), 10);
  // Ten samples' worth of cycles ran, the rest is left to the caller.
  EXPECT_GT(delta, 10000 - 11 * 23);
  EXPECT_LT(delta, 10000 - 9 * 22);
  EXPECT_EQ(sid.Clock(&delta, out, 0), 0);
}

TEST(SidEngine, AWriteSoundsFromTheSampleOfItsCycle) {
  SidEngine sid;
  SidSetVoice(sid, 0, SidFrequencyWord(440.0), 0x800, 0x41, 0x00, 0xF0);
  // Volume 0 up to cycle 1000: the samples due by then are silent.
  std::vector<int16_t> before = SidPlay(sid, 1000);
  sid.Write(0x18, 0x0F);
  std::vector<int16_t> after = SidPlay(sid, 1000);
  ASSERT_EQ(before.size(), size_t(1000 * kSidRate / kSidClock));
  for (int16_t s : before) EXPECT_EQ(s, 0);
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after[0], 0);
}

TEST(SidEngine, EveryByteInEveryRegisterIsTaken) {
  SidEngine sid;
  std::vector<int16_t> out(64);
  for (uint32_t reg = 0; reg < 40; ++reg) {
    for (uint32_t value = 0; value < 256; value += 3) {
      sid.Write(reg, uint8_t(value));
      // Outside the four read-only registers a read gives the byte just written.
      if (reg % 32 < 0x19 || reg % 32 > 0x1C) {
        EXPECT_EQ(sid.Read(reg), value) << reg;
      }
      int32_t delta = 200;
      while (delta > 0) sid.Clock(&delta, out.data(), int32_t(out.size()));
    }
  }
  EXPECT_EQ(sid.Read(0x19), 0xFF);
  EXPECT_EQ(sid.Read(0x1A), 0xFF);
}

}  // namespace
