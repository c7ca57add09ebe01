// The AY-3-8910 / YM2149 sound generator: three square-wave tones, one noise
// source and one envelope over sixteen registers and two I/O ports. It is a
// mono channel of its machine's mixer, rendered on demand. The MSX, the ZX
// Spectrum 128 and the CPC build their own PSGs on it; the MSX one may drive
// an attached SCC and YM2413 that copy its tone registers.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class ZK_PSG : public ZK_AudioDevice_Interface {
 public:
  enum ChipType : int32_t { kAY8910 = 1, kYM2149 = 2 };
  // K = F x 2^24 / 44100 for the input clock F.
  static constexpr uint32_t kClockStepMSX = 680893229;  // 1789772.5 Hz
  static constexpr uint32_t kClockStepCPC = 380435736;  // 1 MHz
  static constexpr uint32_t kNoiseOne = 1u << 28;

  ZK_PSG(ZK_Machine* machine, int32_t chip_type);
  // Deletes the attached chips.
  ~ZK_PSG() override;

  void WriteRegister(uint32_t reg, uint32_t value) override;  // slot 3
  uint32_t ReadRegister(uint32_t reg) override;               // slot 4
  void Reset() override;                                      // slot 5
  uint8_t NumChannels() override { return 3; }
  void SetChannelVolume(uint32_t channel, uint8_t volume) override;
  void SetChannelPan(uint32_t channel, uint8_t pan) override;
  void SetChannelMute(uint32_t channel, bool mute) override;
  uint8_t GetChannelVolume(uint32_t channel) override { return channel < 3 ? channel_volume_[channel] : 0; }
  uint8_t GetChannelPan(uint32_t channel) override { return channel < 3 ? channel_pan_[channel] : 0; }
  bool GetChannelMute(uint32_t channel) override { return channel < 3 && channel_mute_[channel] != 0; }
  void Render(uint32_t count) override;
  virtual uint8_t ReadPort(uint32_t port);               // slot 18: 0 = A, 1 = B
  virtual void WritePort(uint32_t port, uint8_t value);  // slot 19

  // The register store itself; the ZX and CPC owners call it directly.
  void SetRegister(uint32_t reg, uint8_t value);
  uint8_t ReadSelectedRegister();

  // The chips that enrich the tone channels. Each takes ownership of the chip
  // and is ignored while one is attached; the chip is reset with the PSG.
  void AttachSCC(ZK_Device_Interface* scc);
  void AttachYM2413(ZK_Device_Interface* ym2413);
  // Up to 32 hexadecimal pairs into the attached SCC's wave of voice 0-4;
  // missing bytes are 0.
  void SetSCCWave(uint32_t voice, const QEN_String& text);
  ZK_Device_Interface* GetSCC() const { return scc_; }
  ZK_Device_Interface* GetYM2413() const { return ym2413_; }

  // Of the sixteen steps a sample advances a tone counter by, starting from
  // the counter, how many end with bit 31 (the square wave) high.
  // Here so that the sample loop inlines it.
  [[gnu::always_inline]] static int32_t HighSteps(uint32_t counter, uint32_t step) {
    if (step < (1u << 27)) {
      // The sixteen steps span less than half a period: bit 31 changes at
      // most once among them, at the first step that reaches the next
      // half-period boundary.
      const uint64_t first = uint64_t(counter) + step, last = uint64_t(counter) + 16 * uint64_t(step);
      const int32_t half = int32_t(first >> 31) & 1;
      if ((first >> 31) == (last >> 31)) return half ? 16 : 0;
      const uint32_t distance = uint32_t(((last >> 31) << 31) - counter);
      const int32_t turn = int32_t((distance + step - 1) / step);
      return half ? turn - 1 : 17 - turn;
    }
    // Short periods: the steps in four interleaved chains.
    uint32_t t0 = counter + step, t1 = counter + 2 * step, t2 = counter + 3 * step, t3 = counter + 4 * step;
    const uint32_t step4 = 4 * step;
    uint32_t count = 0;
    for (int s = 0; s < 4; ++s) {
      count += (t0 >> 31) + (t1 >> 31) + (t2 >> 31) + (t3 >> 31);
      t0 += step4, t1 += step4, t2 += step4, t3 += step4;
    }
    return int32_t(count);
  }
  static uint16_t FmFrequency(uint32_t period) { return fm_frequency_[period < 4096 ? period : 0]; }
  uint8_t GetRegisterValue(uint32_t reg) const { return registers_[reg & 15]; }
  uint8_t GetLatch() const { return latch_; }
  int32_t GetChipType() const { return chip_type_; }
  int32_t GetFixedVolume(uint32_t i) const { return fixed_volume_[i & 15]; }
  int32_t GetEnvelopeVolume(uint32_t i) const { return envelope_volume_[i & 31]; }
  int32_t GetChannelGain(uint32_t channel) const { return channel < 3 ? channel_gain_[channel] : 0; }
  uint32_t GetToneStep(uint32_t channel) const { return tone_step_[channel % 3]; }
  uint32_t GetNoiseStep() const { return noise_step_; }
  uint32_t GetEnvelopeStep() const { return envelope_step_; }
  uint8_t GetEnvelopeShape() const { return envelope_shape_; }

  uint8_t port_a_direction_ = 0xFF, port_b_direction_ = 0xFF;
  uint8_t port_b_bit6_ = 0;
  uint8_t port_a_value_ = 0, port_b_value_ = 0;
  // The FM instruments of the attached YM2413's six voices (high nibbles).
  uint8_t fm_instrument_[6] = {1, 1, 1, 1, 1, 1};
  uint32_t clock_step_ = kClockStepMSX;

 protected:
  void MirrorToSCC(uint32_t reg, uint8_t value);
  void MirrorToYM2413();

  int32_t fixed_volume_[16] = {};
  int32_t envelope_volume_[32] = {};
  uint8_t latch_ = 0;
  uint8_t registers_[16] = {};
  uint32_t tone_counter_[3] = {};
  uint32_t tone_step_[3] = {};
  uint32_t noise_counter_ = 0, noise_step_ = 0;
  uint32_t noise_register_ = 1;
  uint16_t noise_output_ = 1;
  uint8_t envelope_shape_ = 0;
  uint32_t envelope_step_ = 0, envelope_counter_ = 0;
  uint8_t mixer_copy_ = 0;  // register 7
  uint8_t amplitude_[3] = {};
  int32_t high_pass_ = 0, previous_input_ = 0, low_pass_ = 0;
  int32_t chip_type_;
  uint8_t channel_mute_[3] = {};
  uint8_t channel_pan_[3] = {};
  uint8_t channel_volume_[3] = {};
  int32_t channel_gain_[3] = {};
  ZK_Device_Interface* scc_ = nullptr;
  ZK_Device_Interface* ym2413_ = nullptr;

 private:
  static void BuildFmTable();
  static uint16_t fm_frequency_[4096];
};
