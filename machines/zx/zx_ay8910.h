// The Spectrum 128's AY-3-8910: the shared PSG, driven by the ULA's ports.
#pragma once
#include <cstdint>

#include "machines/chips/psg/zk_psg.h"

class ZX_AY8910 : public ZK_PSG {
 public:
  explicit ZX_AY8910(ZK_Machine* machine) : ZK_PSG(machine, kAY8910) {}
  void SelectRegister(uint8_t value) { latch_ = uint8_t(value & 0x0F); }
  uint8_t GetSelectedRegister() const { return latch_; }
};
