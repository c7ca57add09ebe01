// The base of the MSX sound chips, so the MSX chips can be told apart from the
// other machines' chips. It adds no slot; it only lets a chip without
// per-voice volume, pan or mute settings leave them out.
#pragma once
#include "machines/framework/zk_device.h"

class MSX_AudioDevice_Interface : public ZK_AudioDevice_Interface {
 public:
  using ZK_AudioDevice_Interface::ZK_AudioDevice_Interface;

  void SetChannelVolume(uint32_t, uint8_t) override {}
  void SetChannelPan(uint32_t, uint8_t) override {}
  void SetChannelMute(uint32_t, bool) override {}
  uint8_t GetChannelVolume(uint32_t) override { return 0; }
  uint8_t GetChannelPan(uint32_t) override { return 0; }
  bool GetChannelMute(uint32_t) override { return false; }
};
