// The MSX PSG's I/O ports and its two I/O ports' lines.
#include "machines/msx/devices/msx_psg.h"

#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_port_device.h"
#include "machines/msx/msx.h"

MSX_PSG::MSX_PSG(MSX* machine, int32_t chip_type) : ZK_PSG(machine, chip_type), msx_(machine) {}

void MSX_PSG::WriteIO(uint16_t port, uint8_t value) {
  switch (port & 3) {
    case 0: latch_ = value % 16; break;
    case 1: SetRegister(latch_, value); break;
    default: break;
  }
}

uint8_t MSX_PSG::ReadIO(uint16_t port) {
  if ((port & 3) != 2) return 0xFF;
  // The port lines are sampled into the register when it is read.
  if (latch_ >= 14) registers_[latch_] = ReadPort(latch_ - 14u);
  return registers_[latch_];
}

uint8_t MSX_PSG::ReadPort(uint32_t port) {
  if (port == 1) return port_b_value_;
  ZK_PortDevice* device = msx_->GetPortDevice(port_b_bit6_);
  uint8_t lines = device ? device->Read() : 63;
  MSX_Tape* tape = msx_->GetTape();
  const bool tape_high = tape && tape->GetLevel() != 0;
  return uint8_t((lines & 0x3F) | 0x40 | (tape_high ? 0x80 : 0));
}

void MSX_PSG::WritePort(uint32_t port, uint8_t value) {
  if (port == 1) {
    for (uint32_t n = 0; n < 2; ++n)
      if (ZK_PortDevice* device = msx_->GetPortDevice(n)) device->Write(value);
    msx_->SetLed(2, (value & 0x80) == 0);
  }
  ZK_PSG::WritePort(port, value);
}
