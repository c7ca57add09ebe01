#include "machines/c64/c64_via.h"

#include <cstdio>

#include "machines/c64/c64.h"
#include "machines/c64/c64_drive1541.h"
#include "machines/c64/c64_serial_bus.h"

// --- The common 6522

void C64_VIA6522::Reset() {
  ddra_ = ddrb_ = ira_ = ora_ = orb_ = 0;
  for (uint8_t& r : regs_) r = 0;
  t1_counter_ = t2_counter_ = 0;
  t1_latch_low_ = t1_latch_high_ = t2_latch_low_ = 0;
  t1_fired_ = t2_fired_ = false;
}

void C64_VIA6522::UpdateInterrupt() {
  if (regs_[kIER] & regs_[kIFR] & 0x7F)
    drive_->GetCore().RaiseIrq();
  else
    drive_->GetCore().ReleaseIrq();
}

void C64_VIA6522::FireT1() {
  t1_fired_ = false;
  regs_[kIFR] |= kT1;
  UpdateInterrupt();
  if (regs_[kACR] & 0x40) t1_counter_ = uint16_t(t1_latch_high_ << 8 | t1_latch_low_);
}

void C64_VIA6522::FireT2() {
  t2_fired_ = false;
  regs_[kIFR] |= kT2;
  UpdateInterrupt();
}

void C64_VIA6522::TouchPort(uint32_t reg) {
  const uint8_t pcr = regs_[kPCR];
  if (reg == 0) {
    ClearFlag(kCB1);
    // Independent-interrupt modes keep CB2's flag.
    const uint8_t cb2_mode = uint8_t(pcr >> 5 & 7);
    if (cb2_mode != 1 && cb2_mode != 3) ClearFlag(kCB2);
  } else if (reg == 1 || reg == 15) {
    ClearFlag(kCA1);
    const uint8_t ca2_mode = uint8_t(pcr >> 1 & 7);
    if (ca2_mode != 1 && ca2_mode != 3) ClearFlag(kCA2);
  }
}

uint8_t C64_VIA6522::Read(uint32_t reg) {
  reg &= 15;
  TouchPort(reg);
  switch (reg) {
    case 2: return ddrb_;
    case 3: return ddra_;
    case 4: ClearFlag(kT1); return uint8_t(t1_counter_);
    case 5: return uint8_t(t1_counter_ >> 8);
    case 6: return t1_latch_low_;
    case 7: return t1_latch_high_;
    case 8: ClearFlag(kT2); return uint8_t(t2_counter_);
    case 9: return uint8_t(t2_counter_ >> 8);
    case 10: ClearFlag(kSR); return regs_[10];
    case kIFR: {
      const uint8_t flags = regs_[kIFR] & 0x7F;
      regs_[kIFR] = flags;
      return uint8_t(flags | ((flags & regs_[kIER]) ? 0x80 : 0));
    }
    case kIER: return uint8_t(regs_[kIER] | 0x80);
    default: return regs_[reg];
  }
}

void C64_VIA6522::Write(uint32_t reg, uint8_t value) {
  reg &= 15;
  TouchPort(reg);
  switch (reg) {
    case 2: ddrb_ = value; break;
    case 3: ddra_ = value; break;
    case 4:
    case 6: t1_latch_low_ = value; break;
    case 5:
      t1_latch_high_ = value;
      t1_counter_ = uint16_t(t1_latch_high_ << 8 | t1_latch_low_);
      ClearFlag(kT1);
      drive_->GetCore().ReleaseIrq();
      break;
    case 7: t1_latch_high_ = value; break;
    case 8: t2_latch_low_ = value; break;
    case 9:
      t2_counter_ = uint16_t(value << 8 | t2_latch_low_);
      ClearFlag(kT2);
      drive_->GetCore().ReleaseIrq();
      break;
    case 10:
      ClearFlag(kSR);
      regs_[10] = value;
      break;
    case kIFR: regs_[kIFR] &= uint8_t(~value); break;
    case kIER:
      if (value & 0x80)
        regs_[kIER] |= uint8_t(value & 0x7F);
      else
        regs_[kIER] &= uint8_t(~value);
      break;
    default: regs_[reg] = value; break;
  }
}

// --- VIA 1: the serial bus

uint8_t C64_VIA1::Read(uint32_t reg) {
  reg &= 15;
  switch (reg) {
    case 0: {
      TouchPort(reg);
      const C64_SerialBus& bus = drive_->GetMachine()->GetSerialBus();
      const uint8_t lines = uint8_t((bus.GetAtn() ? 0 : 0x80) | (bus.GetClk() ? 0 : 0x04) | (bus.GetData() ? 0 : 0x01));
      // Bits 5 and 6 are the device-number jumpers: both open is device 8.
      return uint8_t(((lines & ~ddrb_) | (orb_ & ddrb_)) & 0x9F);
    }
    case 1:
    case 15: TouchPort(reg); return ora_;
    default: return C64_VIA6522::Read(reg);
  }
}

void C64_VIA1::Write(uint32_t reg, uint8_t value) {
  reg &= 15;
  switch (reg) {
    case 0:
      TouchPort(reg);
      orb_ = value;
      drive_->GetMachine()->GetSerialBus().SetDrivePort(orb_, ddrb_);
      break;
    case 2:
      ddrb_ = value;
      drive_->GetMachine()->GetSerialBus().SetDrivePort(orb_, ddrb_);
      break;
    case 1:
    case 15:
      TouchPort(reg);
      std::fprintf(stderr, "VIA:pokeORA %02X\n", unsigned(ora_));
      ora_ = value;
      break;
    default: C64_VIA6522::Write(reg, value); break;
  }
}

// --- VIA 2: the disk

uint8_t C64_VIA2::Read(uint32_t reg) {
  reg &= 15;
  switch (reg) {
    case 0: {
      TouchPort(reg);
      const uint8_t byte = drive_->PeekByte();
      drive_->AdvanceByte();
      const C64_DiskTracks& tracks = drive_->GetTracks();
      const uint8_t inputs =
          uint8_t((drive_->IsLedOn() ? 0 : 0x08) | (drive_->IsMotorOn() ? 0 : 0x04) |
                  (drive_->IsChanging() || tracks.IsWriteProtected() ? 0 : 0x10) | (byte != 0xFF ? 0x80 : 0));
      return uint8_t((inputs & ~ddrb_) | (orb_ & ddrb_));
    }
    case 1:
    case 15: {
      TouchPort(reg);
      drive_->NextByte();
      if (!(regs_[kACR] & 0x01)) return 0;
      return uint8_t((ira_ & ~ddra_) | (ora_ & ddra_));
    }
    case 4: drive_->GetCore().ReleaseIrq(); return C64_VIA6522::Read(reg);
    default: return C64_VIA6522::Read(reg);
  }
}

void C64_VIA2::Write(uint32_t reg, uint8_t value) {
  reg &= 15;
  switch (reg) {
    case 0: {
      TouchPort(reg);
      const uint8_t c = uint8_t(value & ddrb_);
      drive_->SetSpeedZone(uint8_t(c >> 5 & 3));
      drive_->SetLed(c & 0x08);
      drive_->SetMotor(c & 0x04);
      // The stepper's two phases: one phase forward moves in, one back moves out.
      if ((c ^ orb_) & 3) {
        if ((c & 3) == ((orb_ + 1) & 3))
          drive_->StepIn();
        else if ((c & 3) == ((orb_ - 1) & 3))
          drive_->StepOut();
      }
      orb_ = c;
      break;
    }
    case 1:
    case 15:
      TouchPort(reg);
      ora_ = value;
      break;
    case 3: ddra_ = value; break;
    case kPCR: regs_[kPCR] = value; break;
    default: C64_VIA6522::Write(reg, value); break;
  }
}
