// The SN76489: three square tones with 10-bit periods and a 15-bit noise
// shift register, each with a 4-bit attenuation, programmed by a stream of
// data bytes. It answers no ports; bytes arrive through WriteRegister.
#pragma once
#include <cstdint>

#include "machines/chips/sound/msx_audio_device.h"

class MSX_SN76489 : public MSX_AudioDevice_Interface {
 public:
  explicit MSX_SN76489(ZK_Machine* machine);

  // The register number is ignored: the value is the next data byte.
  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override { return reg < 8 ? registers_[reg] : 0; }
  void Reset() override;
  uint8_t NumChannels() override { return 3; }
  void Render(uint32_t count) override;

  uint32_t GetLatchedRegister() const { return latched_; }
  uint32_t GetNoiseShift() const { return noise_shift_; }
  uint32_t GetNoisePeriod() const { return noise_period_; }

 private:
  int32_t volume_set_ = 0;
  uint32_t feedback_mask_ = 3;
  uint32_t width_ = 15;
  float clock_fraction_ = 0.0f;
  uint32_t registers_[8] = {};
  uint32_t latched_ = 0;
  uint32_t noise_shift_ = 0;
  uint32_t noise_period_ = 16;
  int32_t counter_[4] = {};
  int32_t output_[4] = {};
  float position_[3] = {};
  int32_t high_pass_ = 0, previous_ = 0, low_pass_ = 0;
};
