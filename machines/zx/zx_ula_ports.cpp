// The ULA's ports: everything the Spectrum's Z80 reads or writes reaches the
// ULA with its full 16-bit number, and the ULA hands the Interface 1's share on.
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/maths/scalar_helpers.h"
#include "machines/framework/machine_screen.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_port_device.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_ay8910.h"
#include "machines/zx/zx_cartridge.h"
#include "machines/zx/zx_interface1.h"
#include "machines/zx/zx_ula.h"

namespace {

// The Kempston interface: active-high right, left, down, up, fire from the
// port device's active-low lines.
uint8_t KempstonBits(uint8_t lines) {
  uint8_t r = 0;
  if (!(lines & 0x08)) r |= 0x01;
  if (!(lines & 0x04)) r |= 0x02;
  if (!(lines & 0x02)) r |= 0x04;
  if (!(lines & 0x01)) r |= 0x08;
  if ((lines & 0x30) != 0x30) r |= 0x10;
  return r;
}

}  // namespace

bool ZX_ULA::ShouldLogPort() {
  ++unhandled_ports_;
  if (unhandled_ports_ <= kPortLinesInFull) return true;
  if ((unhandled_ports_ - kPortLinesInFull) % kPortLineInterval == 0) {
    Log("ULA - %llu unemulated port accesses since reset, one line per %llu", (unsigned long long)unhandled_ports_,
        (unsigned long long)kPortLineInterval);
  }
  return false;
}

uint8_t ZX_ULA::ReadIO(uint16_t port) {
  ZX_Interface1* unit = zx_->GetInterface1();
  if ((port & 0x18) != 0x18 && unit && unit->IsPresent()) return unit->GetMicrodrive().ReadPort(port);
  switch (port & 0xFF) {
    case 0x1F: {
      ZK_PortDevice* joystick = machine_->GetPortDevice(0);
      return joystick ? KempstonBits(joystick->Read()) : 0;
    }
    case 0xFD:
      if ((port >> 8) == 0xFF) {
        ZX_AY8910* psg = zx_->GetPSG();
        return psg ? psg->ReadSelectedRegister() : 0xFF;
      }
      if (ShouldLogPort()) Log("IOPORTREAD(%02xFD) :: TODO :: NOT IMPLEMENTED", unsigned(port >> 8));
      return 0xFF;
    case 0xFE: return ReadKeyboard(port);
    case 0xFF: return 0xFF;
    default:
      if (ShouldLogPort()) Log("IOPORTREAD(%02x) :: TODO :: NOT IMPLEMENTED", unsigned(port));
      return 0xFF;
  }
}

uint8_t ZX_ULA::ReadKeyboard(uint16_t port) {
  uint8_t r = 0xFF;
  ZX_CartridgeInterface* slot = zx_->GetCartridgeInterface();
  for (uint32_t k = 8; k < 16; ++k) {
    if (port & (1u << k)) continue;
    if (slot && k == 11) slot->PollJoystick(1);
    if (slot && k == 12) slot->PollJoystick(0);
    r &= rows_[k - 8];
  }
  r &= 0x1F;
  ZX_Tape* tape = zx_->GetTape();
  uint8_t ear = 0;
  if (!tape || tape->IsHalted())
    ear = RandomInt(0, 32767) < 163 ? 1 : 0;
  else
    ear = tape->GetLevel() ? 1 : 0;
  return uint8_t(r | ear << 6);
}

void ZX_ULA::WriteIO(uint16_t port, uint8_t value) {
  ZX_Interface1* unit = zx_->GetInterface1();
  if ((port & 0x18) != 0x18 && unit && unit->IsPresent()) {
    unit->GetMicrodrive().WritePort(port, value);
    return;
  }
  switch (port & 0xFF) {
    case 0x3B:
      if (palette_present_) WritePalette(port, value);
      return;
    case 0xFD:
      switch ((port | 0x3F00) >> 8) {
        case 0x7F:
          if (paging_128k_ && paging_allowed_) WritePaging(value);
          return;
        case 0xBF:
          if (ZX_AY8910* psg = zx_->GetPSG()) psg->SetRegister(psg->GetSelectedRegister(), value);
          return;
        case 0xFF:
          if (ZX_AY8910* psg = zx_->GetPSG()) psg->SelectRegister(value);
          return;
        default: break;
      }
      break;
    case 0xFE: {
      SetBorder(value & 7);
      ZX_Tape* tape = zx_->GetTape();
      if (!tape || tape->IsHalted()) machine_->SetTapeLevel((value >> 4) & 1);
      return;
    }
    default: break;
  }
  if (ShouldLogPort()) Log("IOPORTWRITE(%02x)=%02x :: TODO :: NOT IMPLEMENTED", unsigned(port), unsigned(value));
}

void ZX_ULA::WritePaging(uint8_t value) {
  ram_bank_ = value & 7;
  rom_select_ = (value >> 4) & 1;
  ApplyPaging();
  screen_offset_ = (value & 0x08) ? kScreenBank7 : kScreenBank5;
  paging_allowed_ = (value & 0x20) ? 0 : 1;
}

void ZX_ULA::WritePalette(uint16_t port, uint8_t value) {
  switch (port >> 8) {
    case 0xBF:
      palette_group_ = value >> 6;
      palette_index_ = value & 0x3F;
      break;
    case 0xFF:
      if (palette_group_ == 1) {
        palette_enabled_ = value & 1;
        palette_mode2_ = (value >> 1) & 1;
      } else {
        const uint32_t colour = ExtensionColour(value);
        palette_[palette_index_] = colour;
        palette_device_[palette_index_] = FramePixel(colour);
      }
      break;
    default: break;
  }
}
