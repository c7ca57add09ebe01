// The base of the C64's sound chips: an audio device whose voice settings
// are the base's (one channel, nothing per voice to set).
#pragma once
#include "machines/framework/zk_device.h"

class C64_AudioDevice_Interface : public ZK_AudioDevice_Interface {
 public:
  using ZK_AudioDevice_Interface::ZK_AudioDevice_Interface;

  uint8_t NumChannels() override { return 1; }
  void SetChannelVolume(uint32_t, uint8_t) override {}
  void SetChannelPan(uint32_t, uint8_t) override {}
  void SetChannelMute(uint32_t, bool) override {}
  uint8_t GetChannelVolume(uint32_t) override { return 0; }
  uint8_t GetChannelPan(uint32_t) override { return 0; }
  bool GetChannelMute(uint32_t) override { return false; }
};
