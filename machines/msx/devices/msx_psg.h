// The MSX's PSG on ports A0-A2: port A reads the joystick port that port B
// bit 6 selects and the cassette input, port B drives the joystick output
// lines and the "kana" LED.
#pragma once
#include <cstdint>

#include "machines/chips/psg/zk_psg.h"

class MSX;

class MSX_PSG : public ZK_PSG {
 public:
  MSX_PSG(MSX* machine, int32_t chip_type);

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  uint8_t ReadPort(uint32_t port) override;
  void WritePort(uint32_t port, uint8_t value) override;

 private:
  MSX* msx_;
};
