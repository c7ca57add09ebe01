// Joystick and mouse port devices.
#include "machines/framework/zk_port_device.h"

#include "machines/framework/machine_host.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

int32_t ClampOffset(int32_t value) { return value < -127 ? -127 : value > 127 ? 127 : value; }

}  // namespace

uint8_t MSX_PortDevice_Joystick::Read() {
  MachineHost& host = GetMachineHost();
  uint8_t lines = 0;
  if (host.IsJoyUp(0, true)) lines |= 0x01;
  if (host.IsJoyDown(0, true)) lines |= 0x02;
  if (host.IsJoyLeft(0, true)) lines |= 0x04;
  if (host.IsJoyRight(0, true)) lines |= 0x08;
  if (host.IsJoyButton(0, 0)) lines |= 0x10;
  if (host.IsJoyButton(0, 1)) lines |= 0x20;
  return uint8_t(~lines & 0x3F);
}

uint8_t MSX_PortDevice_Mouse::Read() {
  MachineHost& host = GetMachineHost();
  uint32_t now = machine_->GetCPU()->GetTime();
  int32_t dx = 0, dy = 0;
  bool left = false, right = false;
  host.GetMouseMove(&dx, &dy, &left, &right);
  // A program that strobes without pause never lets a sample through.
  if (now - last_sample_time_ > machine_->GetMasterClock() / 120) {
    x_offset_ = ClampOffset(-(dx / 4));
    y_offset_ = ClampOffset(-(dy / 4));
    last_sample_time_ = now;
  }
  int32_t nibble = 0;
  switch (phase_) {
    case 0: nibble = x_offset_ >> 4; break;
    case 1: nibble = x_offset_; break;
    case 2: nibble = y_offset_ >> 4; break;
    default: nibble = y_offset_; break;
  }
  uint8_t lines = uint8_t(nibble & 0x0F);
  if (!left) lines |= 0x10;
  if (!right) lines |= 0x20;
  return lines;
}

void MSX_PortDevice_Mouse::Write(uint8_t value) {
  uint8_t bits = value & 0x13;
  if ((bits ^ strobe_bits_) & 0x10) {
    uint32_t now = machine_->GetCPU()->GetTime();
    // A long pause starts a new read-out; a quick edge steps to the next nibble.
    if (now - last_sample_time_ > machine_->GetMasterClock() / 2500)
      phase_ = 0;
    else
      phase_ = uint8_t((phase_ + 1) & 3);
    last_sample_time_ = now;
  }
  strobe_bits_ = bits;
}

void MSX_PortDevice_Mouse::Reset() {
  x_offset_ = y_offset_ = 0;
  phase_ = 0;
  last_sample_time_ = 0;
  strobe_bits_ = 0;
}
