// The chip's I/O side: construction and sizing, the four ports with their
// two-byte protocols, register writes with their side effects, status reads
// and VRAM addressing.
#include "machines/chips/vdp/msx_vdp.h"

#include <cstring>

#include "foundation/core/log.h"
#include "machines/chips/vdp/vdp_command_engine.h"
#include "machines/chips/vdp/vdp_picture.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

constexpr uint8_t kTmsMasks[64] = {0x03, 0xFB, 0x0F, 0xFF, 0x07, 0x7F, 0xF7, 0xFF};

// R#0-R#23 are shared by the V99x8 types; they differ in R#16 and R#24-R#31.
constexpr uint8_t kMasksLow[24] = {0x7E, 0x7B, 0x7F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0xFB, 0xBF, 0x07, 0x03,
                                   0xFF, 0xFF, 0x07, 0x0F, 0x0F, 0xBF, 0xFF, 0xFF, 0x3F, 0x3F, 0x3F, 0xFF};

struct MaskTables {
  uint8_t v9938[64], v9958[64], v9978[64];
  MaskTables() {
    for (int i = 0; i < 64; ++i) v9938[i] = i < 24 ? kMasksLow[i] : i < 32 ? 0x00 : 0xFF;
    std::memcpy(v9958, v9938, 64);
    v9958[25] = 0x7F;
    v9958[26] = 0x3F;
    v9958[27] = 0x07;
    std::memcpy(v9978, v9958, 64);
    v9978[16] = 0xFF;
  }
};

const MaskTables& Masks() {
  static const MaskTables tables;
  return tables;
}

}  // namespace

MSX_VDP::MSX_VDP(ZK_Machine* machine) : MSX_VideoDevice_Interface(machine, "VDP") {
  frame_irq_.Acquire(machine);
  line_irq_.Acquire(machine);
  write_masks_ = kTmsMasks;
  text_colour_ = 15;
  backdrop_colour_ = 4;
  picture_ = std::make_unique<VdpPicture>(*this);
  CreateBackgroundTexture();
}

MSX_VDP::~MSX_VDP() {
  // A dying chip leaves no interrupt line held.
  SetIrq(frame_irq_, false);
  SetIrq(line_irq_, false);
  for (ZK_Timer& timer : timers_) timer.Unlink();
  ReleaseTextures();
}

void MSX_VDP::SetChip(int32_t type, int32_t vram_kb) {
  chip_type_copy_ = type;
  if (vram_kb <= 0) vram_kb = type <= kTMS99x8A ? 16 : 128;
  InitChip(type, vram_kb / 16);
}

void MSX_VDP::InitChip(int32_t type, int32_t banks16k) {
  for (ZK_Timer& timer : timers_) timer.Unlink();
  engine_.reset();
  renderer_ = picture_.get();
  SetVramSize(banks16k);
  chip_type_ = type < kTMS9929A || type > kVDP9978 ? kVDP9938 : type;
  pal_mask_ = 0xFF;
  forced_pal_ = 0;
  const bool tms = chip_type_ <= kTMS99x8A;
  write_masks_ = tms                      ? kTmsMasks
                 : chip_type_ == kVDP9938 ? Masks().v9938
                 : chip_type_ == kVDP9958 ? Masks().v9958
                                          : Masks().v9978;
  index_mask_ = tms ? 7 : 63;
  text_shift_ = tms ? -2 : 1;
  palette_entries_ = chip_type_ == kVDP9978 ? 256 : 16;
  // Entries past the first 16 are reachable only in mode 9: start them black.
  std::memset(palette_, 0, sizeof palette_);
  if (!picture_->Frame().Allocate(VdpPicture::kFrameWidth, VdpPicture::kFrameHeight))
    Log("VDP Error - frame buffer allocation error!");
  picture_->ForgetLines();
  picture_->BuildColourTables();
  // The engine exists before the first reset, so the reset's mode reaches it.
  if (!tms) engine_ = std::make_unique<VdpCommandEngine>(this, Now());
  ResetState();
}

void MSX_VDP::SetVramSize(int32_t banks16k) {
  // Below one bank there would be no VRAM to address; past 128 KB the chip
  // knows only the 64 KB expansion.
  if (banks16k < 1) banks16k = 1;
  if (banks16k > 8) banks16k = 12;
  const uint32_t size = uint32_t(banks16k) * 0x4000;
  // The same buffer is resized: a script's handle to it stays valid.
  if (!vram_.Allocate(size)) Log("VDP Error - VRAM allocation error!");
  if (vram_.GetData()) std::memset(vram_.GetData(), 0, vram_.GetSize());
  expansion_present_ = banks16k == 12;
  only_16k_ = banks16k == 1;
  bank_offsets_[0] = 0;
  bank_offsets_[1] = size > 0x20000 ? 0x20000 : 0;
  address_masks_[0] = address_masks_[1] = size <= 0x8000 ? int32_t(size - 1) : 0x7FFF;
  address_masks_[2] = size <= 0x20000 ? int32_t(size - 1) : 0x1FFFF;
  address_masks_[3] = size <= 0x20000 ? int32_t(size - 1) : 0xFFFF;
  read_base_offset_ = 0;
  address_mask_ = address_masks_[2];
  vram_access_ = vram_.GetSize() == size ? 1 : 0;
  bank_count_ = banks16k < 4 ? 4 : banks16k > 8 ? 8 : banks16k;
  table_mask_ = bank_count_ * 0x4000 - 1;
}

uint32_t MSX_VDP::Now() const { return machine_ && machine_->GetCPU() ? machine_->GetCPU()->GetTime() : 0; }

void MSX_VDP::SetIrq(const ZK_IrqSource& source, bool on) {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (!cpu || !source.GetBit()) return;
  if (on)
    cpu->SetIRQ(source.GetBit());
  else
    cpu->ClearIRQ(source.GetBit());
}

// ---- Ports ----

void MSX_VDP::WriteIO(uint16_t port, uint8_t value) {
  AccessTiming(port);
  const bool tms = chip_type_ <= kTMS99x8A;
  switch (port & 3) {
    case 0: WriteData(value); break;
    case 1: WriteControl(value); break;
    case 2:
      if (!tms) WritePalette(value);
      break;
    default:
      if (!tms) WriteIndirect(value);
      break;
  }
}

uint8_t MSX_VDP::ReadIO(uint16_t port) {
  AccessTiming(port);
  switch (port & 3) {
    case 0: return ReadData();
    case 1: return ReadStatus();
    default: return 0xFF;
  }
}

uint32_t MSX_VDP::VramIndex() {
  int32_t a = (int32_t(registers_[14]) << 14) | address_;
  last_vram_address_ = a;
  // The bitmap modes from G6 up interleave the two 64 KB halves.
  if (mode_index_ >= 7 && mode_index_ <= 12) a = ((a & 1) << 16) | (a >> 1);
  return uint32_t(a);
}

void MSX_VDP::AdvanceAddress() {
  address_ = uint16_t((address_ + 1) & 0x3FFF);
  if (address_ == 0 && mode_index_ > 3) registers_[14] = uint8_t((registers_[14] + 1) & (bank_count_ - 1));
}

void MSX_VDP::WriteData(uint8_t value) {
  Sync(Now());
  if (vram_access_) {
    const uint32_t a = VramIndex();
    if ((a & ~uint32_t(address_mask_)) == 0) vram_.GetData()[read_base_offset_ + a] = value;
  }
  read_ahead_ = value;
  control_phase_ = 0;
  AdvanceAddress();
}

uint8_t MSX_VDP::ReadData() {
  if (engine_) engine_->RunCommand(Now());
  const uint8_t result = read_ahead_;
  read_ahead_ = vram_access_ ? vram_.GetData()[read_base_offset_ + (VramIndex() & uint32_t(address_mask_))] : 0xFF;
  AdvanceAddress();
  control_phase_ = 0;
  return result;
}

void MSX_VDP::WriteControl(uint8_t value) {
  if (chip_type_ <= kTMS99x8A) {
    if (control_phase_ == 0) {
      // The first generation takes the low address byte at once.
      address_ = uint16_t((address_ & 0x3F00) | value);
      latched_ = value;
      control_phase_ = 1;
      return;
    }
    address_ = uint16_t(((value << 8) | (address_ & 0xFF)) & 0x3FFF);
    control_phase_ = 0;
    if (value & 0x40) return;
    if (value & 0x80)
      WriteReg(value, latched_);
    else
      ReadData();
    return;
  }
  if (control_phase_ == 0) {
    latched_ = value;
    control_phase_ = 1;
    return;
  }
  control_phase_ = 0;
  if (value & 0x80) {
    if (!(value & 0x40)) WriteReg(value, latched_);
    return;
  }
  address_ = uint16_t(((value << 8) | latched_) & 0x3FFF);
  if (!(value & 0x40)) ReadData();
}

void MSX_VDP::WriteIndirect(uint8_t value) {
  latched_ = value;
  const uint8_t n = registers_[17];
  if ((n & 0x3F) != 17) WriteReg(n, value);
  if (!(n & 0x80)) registers_[17] = uint8_t((n + 1) & 0x3F);
}

// ---- Registers ----

void MSX_VDP::RecomputeTables() {
  const uint8_t* reg = registers_;
  name_base_ = (((int32_t(reg[2]) << 10) & ~(int32_t(reg[25] & 1) << 15)) | 0x3FF) & table_mask_;
  colour_base_ = ((((int32_t(reg[10]) << 8) | reg[3]) << 6) | 0x3F) & table_mask_;
  pattern_base_ = ((int32_t(reg[4]) << 11) | 0x7FF) & table_mask_;
  sprite_attribute_base_ = ((((int32_t(reg[11]) << 8) | reg[5]) << 7) | 0x7F) & table_mask_;
  sprite_pattern_base_ = ((int32_t(reg[6]) << 11) | 0x7FF) & table_mask_;
}

void MSX_VDP::SetEngineTimingClass(int32_t display) {
  if (engine_) engine_->SetTimingClass((display & 1) | (registers_[8] & 2));
}

void MSX_VDP::WriteReg(uint8_t reg, uint8_t value) {
  reg &= index_mask_;
  value &= write_masks_[reg];
  const uint32_t now = Now();
  Sync(now);
  const uint8_t changed = registers_[reg] ^ value;
  registers_[reg] = value;
  if (reg >= 32) {
    if (reg == 45 && (changed & 0x40)) {
      const int32_t mxc = (value >> 6) & 1;
      read_base_offset_ = uint32_t(bank_offsets_[mxc]);
      address_mask_ = address_masks_[mxc + ((registers_[8] >> 2) & 2)];
      vram_access_ = expansion_present_ || mxc == 0;
    }
    if (engine_) engine_->WriteCommandRegister(reg - 32u, value, now);
    return;
  }
  switch (reg) {
    case 0:
      if (!(value & 0x10)) SetIrq(line_irq_, false);
      if (changed & 0x0E) ScheduleModeChange();
      if (changed & 0x40) UpdateBackdrop();
      break;
    case 1:
      if (status_[0] & 0x80) SetIrq(frame_irq_, (value & 0x20) != 0);
      if (changed & 0x58) ScheduleModeChange();
      SetEngineTimingClass(((value >> 6) & 1) & display_area_);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 10:
    case 11: RecomputeTables(); break;
    case 7:
      text_colour_ = value >> 4;
      backdrop_colour_ = value & 15;
      UpdateBackdrop();
      break;
    case 8:
      address_mask_ = address_masks_[((registers_[45] >> 6) & 1) + ((value >> 2) & 2)];
      SetEngineTimingClass(((registers_[1] >> 6) & 1) & display_area_);
      if (changed & 0xB0) UpdateBackdrop();
      break;
    case 9:
      if (changed & 0x80) ScheduleVblank();
      if (changed & 0x30) UpdateBackdrop();
      break;
    case 14:
      if (only_16k_) vram_access_ = (value & (bank_count_ - 1)) == 0;
      break;
    case 16: palette_phase_ = 0; break;
    case 18:
    case 25:
      if (changed) ScheduleModeChange();
      break;
    case 19:
      SetIrq(line_irq_, false);
      if (changed) ScheduleLineIrq();
      break;
    case 23:
      if (changed) {
        ScheduleLineIrq();
        last_r23_line_ = int32_t((now - frame_start_) / uint32_t(kLineTicks)) - first_display_line_;
      }
      if (!(registers_[0] & 0x10)) SetIrq(line_irq_, false);
      break;
    default: break;
  }
}

// ---- Status ----

uint8_t MSX_VDP::ReadStatus() {
  const uint32_t now = Now();
  Sync(now);
  control_phase_ = 0;
  if (chip_type_ <= kTMS99x8A) {
    const uint8_t result = status_[0];
    status_[0] &= 0x1F;
    SetIrq(frame_irq_, false);
    return result;
  }
  const uint8_t n = registers_[15] & 15;
  uint8_t result = status_[n];
  switch (n) {
    case 0:
      status_[0] &= 0x1F;
      SetIrq(frame_irq_, false);
      break;
    case 1:
      if (registers_[0] & 0x10) {
        ZK_CPU* cpu = machine_->GetCPU();
        if (cpu && line_irq_.GetBit() && cpu->TestIRQ(line_irq_.GetBit())) {
          cpu->ClearIRQ(line_irq_.GetBit());
          result |= 1;
        }
      } else if (now - line_irq_time_ < uint32_t(kLineTicks - display_width_)) {
        result |= 1;
      }
      break;
    case 2: {
      const uint32_t d = now - frame_start_;
      result = uint8_t(status_[2] | 0x60 | (engine_ ? engine_->GetStatus() : 0));
      const uint32_t from_display = d - uint32_t(first_display_line_ * kLineTicks) - uint32_t(left_border_) + 1378;
      if (display_area_ || from_display < 5472u) result &= uint8_t(~0x40);
      const uint32_t in_line = (d % uint32_t(kLineTicks)) - uint32_t(left_border_) - 30;
      if (in_line < uint32_t(display_width_ + 30)) result &= uint8_t(~0x20);
      break;
    }
    case 7: result = engine_ ? engine_->ReadColour() : 0; break;
    case 8: result = engine_ ? uint8_t(engine_->GetBorderX() & 0xFF) : 0; break;
    case 9: result = engine_ ? uint8_t(engine_->GetBorderX() >> 8) : 0; break;
    default: break;
  }
  return result;
}
