// A one-level sound device: the tape signal and sampled sound are written to
// it as bytes; it turns them into a waveform through a high-pass (no held
// level sounds) and a low-pass (softer edges).
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class ZK_DAC : public ZK_AudioDevice_Interface {
 public:
  explicit ZK_DAC(ZK_Machine* machine);

  void Reset() override;
  uint8_t NumChannels() override { return 1; }
  // The single level takes the volume whatever the channel number.
  void SetChannelVolume(uint32_t, uint8_t volume) override { dac_volume_ = volume; }
  void SetChannelPan(uint32_t, uint8_t) override {}
  void SetChannelMute(uint32_t, bool) override {}
  uint8_t GetChannelVolume(uint32_t) override { return 0; }
  uint8_t GetChannelPan(uint32_t) override { return 0; }
  bool GetChannelMute(uint32_t) override { return false; }
  void Render(uint32_t count) override;

  // A new level: the byte scaled by the volume, read as a signed sample.
  void WriteSample(uint8_t value);
  // A new level as a 16-bit sample, summed with the others since the last render.
  void WriteLevel(int32_t level);

  int32_t active_ = 0;
  int32_t level_ = 0;
  int32_t previous_input_ = 0;
  int32_t level_sum_ = 0;
  int32_t level_count_ = 0;
  int32_t high_pass_ = 0;
  int32_t low_pass_ = 0;
  uint8_t dac_volume_ = 255;  // scales the written bytes; the channel volume is the mixer's
};
