// Our SID chip engine: three voices (24-bit phase accumulators, triangle,
// sawtooth, pulse, noise, hard sync, ring modulation), their ADSR envelopes,
// a 6581-like filter and the 4-bit master volume. It is clocked in spans of
// CPU cycles and gives one 16-bit sample every clock / rate cycles, with no
// resampling: everything between two samples is advanced in a few batched
// steps, never one call per cycle.
#pragma once
#include <cstdint>

class SidEngine {
 public:
  // The machine uses the 6581 only; its filter curve and DC offsets are the ones modelled.
  enum ChipModel : int32_t { kMos6581 = 0 };
  enum SamplingMethod : int32_t { kSampleFast = 0 };

  static constexpr uint32_t kRegisters = 32;

  SidEngine();

  void SetChipModel(ChipModel model) { model_ = model; }
  ChipModel GetChipModel() const { return model_; }
  double GetClockFrequency() const { return clock_freq_; }
  // Clock and output rate; pass_freq and filter_scale only shape a resampler,
  // which the fast method does not use. False for rates the engine cannot make.
  bool SetSamplingParameters(double clock_freq, SamplingMethod method, double sample_freq, double pass_freq = -1,
                             double filter_scale = 0.97);

  void Reset();
  // Register 0-31 (higher bits ignored); every byte is accepted.
  void Write(uint32_t reg, uint8_t value);
  // The read-only registers as the chip answers; the others give the last byte written.
  uint8_t Read(uint32_t reg) const;

  // Runs up to *delta cycles, writing at most room samples; lowers *delta by
  // the cycles run and returns the samples written. It stops early only when
  // the room is used up.
  int32_t Clock(int32_t* delta, int16_t* buffer, int32_t room);

  // Voice 3's 12-bit waveform output and its 8-bit envelope.
  uint32_t Osc3Output() const { return WaveOutput(2); }
  uint8_t Env3Output() const { return uint8_t(voices_[2].envelope); }

  // For tests: a voice's accumulator and envelope counter.
  uint32_t GetAccumulator(int voice) const { return voices_[voice].accumulator; }
  uint8_t GetEnvelope(int voice) const { return uint8_t(voices_[voice].envelope); }

 private:
  enum EnvelopeState : uint8_t { kAttack, kDecaySustain, kRelease };

  struct Voice {
    // Oscillator.
    uint32_t accumulator = 0;
    uint32_t shift_register = 0;
    uint32_t frequency = 0;
    uint32_t pulse_width = 0;
    uint8_t control = 0;
    bool msb_rose = false;
    // Envelope.
    EnvelopeState state = kRelease;
    uint32_t envelope = 0;
    uint32_t rate_counter = 0;
    uint32_t rate_period = 9;
    uint32_t exponential_counter = 0;
    uint32_t exponential_period = 1;
    bool hold_zero = true;
    uint8_t attack_decay = 0;
    uint8_t sustain_release = 0;
  };

  void WriteControl(int v, uint8_t value);
  void UpdateRatePeriod(Voice& voice);
  void ClockEnvelope(Voice& voice, uint32_t cycles);
  void StepEnvelope(Voice& voice);
  void ClockOscillators(uint32_t cycles);
  void AdvanceOscillators(uint32_t cycles);
  void ClockFilter(uint32_t cycles, float filtered_input);
  void UpdateFilterCoefficients();
  uint32_t WaveOutput(int v) const;
  int16_t Output();

  ChipModel model_ = kMos6581;
  Voice voices_[3];
  uint8_t bus_value_ = 0;

  // Filter registers and state.
  uint32_t cutoff_ = 0;
  uint8_t resonance_ = 0;
  uint8_t filter_routing_ = 0;
  uint8_t mode_volume_ = 0;
  float cutoff_step_ = 0;  // 2 pi f / clock, per cycle
  float damping_ = 1.4f;
  float low_pass_ = 0, band_pass_ = 0, high_pass_ = 0;
  float unfiltered_ = 0, filtered_ = 0;

  // The output stage's DC blocker.
  float dc_input_ = 0, dc_output_ = 0, dc_pole_ = 0.998f;

  // Sampling: cycles per sample and cycles left to the next one, 16.16 fixed point.
  double clock_freq_ = 985257.0;
  int64_t cycles_per_sample_ = 0;
  int64_t until_sample_ = 0;
};
