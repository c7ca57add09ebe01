// The 8255: writes by port, bit set/reset of port C, reads by control word.
#include "machines/msx/devices/msx_i8255.h"

MSX_I8255::MSX_I8255(ZK_Machine* machine, MSX_I8255_Interface* owner)
    : MSX_Device_Interface(machine, "I8255"), owner_(owner) {}

void MSX_I8255::WritePortC(uint8_t value) {
  latch_c_ = value;
  if (!(control_ & 0x01)) owner_->WriteCLow(value & 0x0F);
  if (!(control_ & 0x08)) owner_->WriteCHigh(value >> 4);
}

void MSX_I8255::WriteIO(uint16_t port, uint8_t value) {
  switch (port & 3) {
    case 0:
      latch_a_ = value;
      if (!(control_ & 0x10)) owner_->WriteA(value);
      break;
    case 1:
      latch_b_ = value;
      if (!(control_ & 0x02)) owner_->WriteB(value);
      break;
    case 2: WritePortC(value); break;
    case 3:
      if (value & 0x80) {
        // A new mode re-sends the latches to the ports that are now outputs.
        control_ = value;
        WriteIO(0, latch_a_);
        WriteIO(1, latch_b_);
        WriteIO(2, latch_c_);
      } else {
        uint8_t bit = uint8_t(1u << ((value >> 1) & 7));
        WritePortC((value & 1) ? uint8_t(latch_c_ | bit) : uint8_t(latch_c_ & ~bit));
      }
      break;
  }
}

uint8_t MSX_I8255::ReadIO(uint16_t port) {
  switch (port & 3) {
    case 0:
      if (control_ & 0x60) return 0xFF;
      return (control_ & 0x10) ? owner_->ReadA() : latch_a_;
    case 1:
      if (control_ & 0x04) return 0xFF;
      return (control_ & 0x02) ? owner_->ReadB() : latch_b_;
    case 2: {
      uint8_t value = latch_c_;
      if (control_ & 0x01) value = uint8_t((value & 0xF0) | (owner_->ReadCLow() & 0x0F));
      if (control_ & 0x08) value = uint8_t((value & 0x0F) | ((owner_->ReadCHigh() & 0x0F) << 4));
      return value;
    }
    default: return control_;
  }
}
