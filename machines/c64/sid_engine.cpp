// The SID engine's voices, envelopes, filter and output stage.
#include "machines/c64/sid_engine.h"

#include <algorithm>
#include <cmath>

namespace {

// Cycles per envelope step for the 16 rate settings (attack 2 ms ... 8 s at 1 MHz).
constexpr uint32_t kRatePeriods[16] = {9,   32,  63,   95,   149,  220,   267,   313,
                                       392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

constexpr uint32_t kNoiseSeed = 0x7FFFF8;
constexpr uint8_t kGate = 0x01, kSync = 0x02, kRing = 0x04, kTest = 0x08;

// The 6581's waveform DACs idle above zero and every voice adds a DC level,
// which is what makes volume writes audible. Our own figures.
constexpr int32_t kWaveZero = 0x380;
constexpr float kVoiceDc = float(0x600 * 255);
// Three full voices at volume 15 come to about half of the 16-bit range,
// leaving room for resonance and the DC steps of volume writes.
constexpr float kOutputScale = 1.0f / (15.0f * 96.0f);
// The longest filter step: keeps the integrators stable at the highest cutoff.
constexpr uint32_t kFilterStep = 4;

// Steps of the decay and release between two envelope decrements at a level.
uint32_t ExponentialPeriod(uint32_t level) {
  if (level > 93) return 1;
  if (level > 54) return 2;
  if (level > 26) return 4;
  if (level > 14) return 8;
  if (level > 6) return 16;
  if (level > 0) return 30;
  return 1;
}

// Floor of x / 2^shift for the crossing counts below (x is never negative).
inline uint64_t Crossings(uint64_t from, uint64_t to, uint32_t shift, uint64_t offset) {
  return ((to + offset) >> shift) - ((from + offset) >> shift);
}

}  // namespace

SidEngine::SidEngine() {
  SetSamplingParameters(clock_freq_, kSampleFast, 44100.0);
  Reset();
}

bool SidEngine::SetSamplingParameters(double clock_freq, SamplingMethod method, double sample_freq, double, double) {
  if (method != kSampleFast || !(clock_freq > 0) || !(sample_freq > 0) || sample_freq > clock_freq) return false;
  clock_freq_ = clock_freq;
  cycles_per_sample_ = std::llround(clock_freq / sample_freq * 65536.0);
  until_sample_ = cycles_per_sample_;
  // About 16 Hz: the C64's output coupling lets no held level through.
  dc_pole_ = float(1.0 - 2.0 * M_PI * 16.0 / sample_freq);
  UpdateFilterCoefficients();
  return true;
}

void SidEngine::Reset() {
  for (Voice& voice : voices_) {
    voice = Voice();
    voice.shift_register = kNoiseSeed;
    UpdateRatePeriod(voice);
  }
  bus_value_ = 0;
  cutoff_ = 0;
  resonance_ = filter_routing_ = mode_volume_ = 0;
  low_pass_ = band_pass_ = high_pass_ = 0;
  unfiltered_ = filtered_ = 0;
  dc_input_ = dc_output_ = 0;
  until_sample_ = cycles_per_sample_;
  UpdateFilterCoefficients();
}

void SidEngine::Write(uint32_t reg, uint8_t value) {
  reg &= kRegisters - 1;
  bus_value_ = value;
  if (reg < 21) {
    const int v = int(reg / 7);
    Voice& voice = voices_[v];
    switch (reg % 7) {
      case 0: voice.frequency = (voice.frequency & 0xFF00) | value; break;
      case 1: voice.frequency = (voice.frequency & 0x00FF) | uint32_t(value) << 8; break;
      case 2: voice.pulse_width = (voice.pulse_width & 0xF00) | value; break;
      case 3: voice.pulse_width = (voice.pulse_width & 0x0FF) | uint32_t(value & 0x0F) << 8; break;
      case 4: WriteControl(v, value); break;
      case 5:
        voice.attack_decay = value;
        UpdateRatePeriod(voice);
        break;
      case 6:
        voice.sustain_release = value;
        UpdateRatePeriod(voice);
        break;
    }
    return;
  }
  switch (reg) {
    case 0x15: cutoff_ = (cutoff_ & 0x7F8) | (value & 7); break;
    case 0x16: cutoff_ = (cutoff_ & 7) | uint32_t(value) << 3; break;
    case 0x17:
      resonance_ = value >> 4;
      filter_routing_ = value & 0x0F;
      break;
    case 0x18: mode_volume_ = value; break;
    default: return;  // the read-only registers only take the bus value
  }
  UpdateFilterCoefficients();
}

uint8_t SidEngine::Read(uint32_t reg) const {
  switch (reg & (kRegisters - 1)) {
    case 0x19:
    case 0x1A: return 0xFF;
    case 0x1B: return uint8_t(Osc3Output() >> 4);
    case 0x1C: return Env3Output();
    default: return bus_value_;
  }
}

void SidEngine::WriteControl(int v, uint8_t value) {
  Voice& voice = voices_[v];
  const uint8_t was = voice.control;
  voice.control = value;
  if ((value & kTest) && !(was & kTest)) {
    // The test bit holds the oscillator at zero and refills the noise register.
    voice.accumulator = 0;
    voice.shift_register = kNoiseSeed;
  }
  if ((value & kGate) && !(was & kGate)) {
    voice.state = kAttack;
    voice.hold_zero = false;
  } else if (!(value & kGate) && (was & kGate)) {
    voice.state = kRelease;
  }
  UpdateRatePeriod(voice);
}

void SidEngine::UpdateRatePeriod(Voice& voice) {
  switch (voice.state) {
    case kAttack: voice.rate_period = kRatePeriods[voice.attack_decay >> 4]; break;
    case kDecaySustain: voice.rate_period = kRatePeriods[voice.attack_decay & 0x0F]; break;
    case kRelease: voice.rate_period = kRatePeriods[voice.sustain_release & 0x0F]; break;
  }
}

void SidEngine::ClockEnvelope(Voice& voice, uint32_t cycles) {
  while (cycles > 0) {
    // The rate counter is 15 bits: a period lowered below the count runs it
    // round through 0x7FFF first, as the chip does.
    const uint32_t to_step = voice.rate_counter < voice.rate_period ? voice.rate_period - voice.rate_counter
                                                                    : 0x8000 - voice.rate_counter + voice.rate_period;
    if (cycles < to_step) {
      voice.rate_counter = (voice.rate_counter + cycles) & 0x7FFF;
      return;
    }
    cycles -= to_step;
    voice.rate_counter = 0;
    StepEnvelope(voice);
  }
}

void SidEngine::StepEnvelope(Voice& voice) {
  if (voice.state == kAttack) {
    // The attack climbs linearly, without the exponential counter.
    voice.exponential_counter = 0;
    voice.envelope = (voice.envelope + 1) & 0xFF;
    if (voice.envelope == 0xFF) {
      voice.state = kDecaySustain;
      UpdateRatePeriod(voice);
    }
  } else {
    if (voice.state == kDecaySustain && voice.envelope == (voice.sustain_release >> 4) * 17u) return;
    if (++voice.exponential_counter < voice.exponential_period) return;
    voice.exponential_counter = 0;
    if (voice.hold_zero) return;
    --voice.envelope;
  }
  voice.exponential_period = ExponentialPeriod(voice.envelope);
  if (voice.envelope == 0) voice.hold_zero = true;
}

void SidEngine::ClockOscillators(uint32_t cycles) {
  while (cycles > 0) {
    // Run up to the next rising MSB of a voice that syncs another one.
    uint32_t step = cycles;
    for (int v = 0; v < 3; ++v) {
      const Voice& source = voices_[v];
      if (!(voices_[(v + 1) % 3].control & kSync) || (source.control & kTest) || source.frequency == 0) continue;
      const uint32_t target = source.accumulator < 0x800000 ? 0x800000 : 0x1800000;
      const uint32_t n = (target - source.accumulator + source.frequency - 1) / source.frequency;
      step = std::min(step, n);
    }
    AdvanceOscillators(step);
    cycles -= step;
    // Any rise inside the step fell on its last cycle.
    bool reset[3] = {};
    for (int v = 0; v < 3; ++v) reset[v] = (voices_[v].control & kSync) && voices_[(v + 2) % 3].msb_rose;
    for (int v = 0; v < 3; ++v)
      if (reset[v]) voices_[v].accumulator = 0;
  }
}

void SidEngine::AdvanceOscillators(uint32_t cycles) {
  for (Voice& voice : voices_) {
    voice.msb_rose = false;
    if (voice.control & kTest) continue;
    const uint64_t from = voice.accumulator;
    const uint64_t to = from + uint64_t(voice.frequency) * cycles;
    // The MSB rises where the sum passes k * 2^24 + 2^23; bit 19 (the noise
    // clock) where it passes k * 2^20 + 2^19.
    voice.msb_rose = Crossings(from, to, 24, 0x800000) > 0;
    for (uint64_t n = Crossings(from, to, 20, 0x80000); n > 0; --n) {
      const uint32_t feedback = ((voice.shift_register >> 22) ^ (voice.shift_register >> 17)) & 1;
      voice.shift_register = ((voice.shift_register << 1) | feedback) & 0x7FFFFF;
    }
    voice.accumulator = uint32_t(to & 0xFFFFFF);
  }
}

uint32_t SidEngine::WaveOutput(int v) const {
  const Voice& voice = voices_[v];
  const uint32_t waveform = voice.control >> 4;
  if (waveform == 0) return 0;
  const uint32_t acc = voice.accumulator;
  uint32_t out = 0xFFF;
  if (waveform & 1) {
    uint32_t msb = acc & 0x800000;
    if (voice.control & kRing) msb ^= voices_[(v + 2) % 3].accumulator & 0x800000;
    out &= ((msb ? ~acc : acc) >> 11) & 0xFFF;
  }
  if (waveform & 2) out &= acc >> 12;
  if (waveform & 4) out &= ((voice.control & kTest) || (acc >> 12) >= voice.pulse_width) ? 0xFFF : 0;
  if (waveform & 8) {
    const uint32_t sr = voice.shift_register;
    out &= ((sr >> 9) & 0x800) | ((sr >> 8) & 0x400) | ((sr >> 5) & 0x200) | ((sr >> 3) & 0x100) | ((sr >> 2) & 0x080) |
           ((sr << 1) & 0x040) | ((sr << 3) & 0x020) | ((sr << 4) & 0x010);
  }
  // Combined waveforms come out as the AND of their parts: close to the
  // chip's quieter mixtures without its measured tables.
  return out;
}

void SidEngine::UpdateFilterCoefficients() {
  // A 6581-like cutoff curve: flat near 220 Hz at the bottom, rising steeply
  // through the upper half of the 11-bit range to about 18 kHz.
  const double x = double(cutoff_) / 2047.0;
  const double hz = 220.0 + 17800.0 * std::pow(x, 2.2);
  cutoff_step_ = float(2.0 * M_PI * hz / clock_freq_);
  // Resonance 0-15: Q from 0.707 to about 2.4, the 6581's gentle peak.
  damping_ = float(1.0 / (0.707 + 1.7 * resonance_ / 15.0));
}

void SidEngine::ClockFilter(uint32_t cycles, float input) {
  if (filter_routing_ & 0x07) {
    while (cycles > 0) {
      const uint32_t step = std::min(cycles, kFilterStep);
      const float w = cutoff_step_ * float(step);
      low_pass_ += w * band_pass_;
      high_pass_ = input - low_pass_ - damping_ * band_pass_;
      band_pass_ += w * high_pass_;
      cycles -= step;
    }
  } else {
    // Nothing routed in: the filter is quiet (and kept out of denormals).
    low_pass_ = band_pass_ = high_pass_ = 0;
  }
  float out = 0;
  if (mode_volume_ & 0x10) out += low_pass_;
  if (mode_volume_ & 0x20) out += band_pass_;
  if (mode_volume_ & 0x40) out += high_pass_;
  filtered_ = out;
}

int16_t SidEngine::Output() {
  const float level = (unfiltered_ + filtered_) * float(mode_volume_ & 0x0F);
  float y = level - dc_input_ + dc_pole_ * dc_output_;
  if (std::fabs(y) < 1e-6f) y = 0;
  dc_input_ = level;
  dc_output_ = y;
  const float scaled = y * kOutputScale;
  return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

int32_t SidEngine::Clock(int32_t* delta, int16_t* buffer, int32_t room) {
  int32_t written = 0;
  while (*delta > 0) {
    const int64_t need = (until_sample_ + 0xFFFF) >> 16;
    const bool sample = need <= *delta;
    if (sample && written >= room) break;
    const uint32_t cycles = uint32_t(sample ? need : *delta);
    for (Voice& voice : voices_) ClockEnvelope(voice, cycles);
    ClockOscillators(cycles);
    float into_filter = 0, direct = 0;
    for (int v = 0; v < 3; ++v) {
      const Voice& voice = voices_[v];
      const float out = float(int32_t(WaveOutput(v)) - kWaveZero) * float(voice.envelope) + kVoiceDc;
      if (filter_routing_ & (1 << v))
        into_filter += out;
      else if (v != 2 || !(mode_volume_ & 0x80))
        direct += out;
    }
    unfiltered_ = direct;
    ClockFilter(cycles, into_filter);
    *delta -= int32_t(cycles);
    until_sample_ -= int64_t(cycles) << 16;
    if (sample) {
      until_sample_ += cycles_per_sample_;
      buffer[written++] = Output();
    }
  }
  return written;
}
