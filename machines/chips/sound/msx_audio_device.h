// The base of the MSX sound chips: an audio device with nothing added, so
// the MSX chips can be told apart from the other machines' chips.
#pragma once
#include "machines/framework/zk_device.h"

class MSX_AudioDevice_Interface : public ZK_AudioDevice_Interface {
 public:
  using ZK_AudioDevice_Interface::ZK_AudioDevice_Interface;
};
