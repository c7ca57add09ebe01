// The chip's I/O side: the eight ports, the register file with its write
// masks and side effects, the palette RAM and the CPU's view of VRAM.
#include "machines/chips/v9990/msx_v9990.h"

#include <cstring>

#include "machines/chips/v9990/v9990_command_engine.h"
#include "machines/chips/v9990/v9990_renderer.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

enum : uint8_t { kW = 1, kR = 2, kRW = 3 };

struct RegisterAccess {
  uint8_t access, mask;
};

struct RegisterTable {
  RegisterAccess entries[64] = {};
  RegisterTable() {
    const RegisterAccess low[29] = {
        {kW, 0xFF},  {kW, 0xFF},  {kW, 0xFF},  {kW, 0xFF},  {kW, 0xFF},  {kW, 0xFF},  {kRW, 0xFF}, {kRW, 0xFF},
        {kRW, 0xFF}, {kRW, 0x87}, {kRW, 0xFF}, {kRW, 0x83}, {kRW, 0x0F}, {kW, 0xFF},  {kW, 0xFF},  {kRW, 0xFF},
        {kRW, 0xFF}, {kRW, 0xFF}, {kRW, 0xDF}, {kRW, 0x07}, {kRW, 0xFF}, {kRW, 0xFF}, {kRW, 0xC1}, {kRW, 0x07},
        {kRW, 0x3F}, {kRW, 0xCF}, {kRW, 0xFF}, {kRW, 0xFF}, {kW, 0xFF},
    };
    for (int i = 0; i < 29; ++i) entries[i] = low[i];
    for (int i = 32; i <= 52; ++i) entries[i] = {kW, 0xFF};
    entries[53] = entries[54] = {kR, 0xFF};
  }
};

const RegisterAccess& Access(uint32_t n) {
  static const RegisterTable table;
  return table.entries[n & 63];
}

uint32_t Address19(uint8_t low, uint8_t mid, uint8_t high) {
  return uint32_t(low) | (uint32_t(mid) << 8) | (uint32_t(high & 7) << 16);
}

}  // namespace

uint32_t MSX_V9990::VramIndexFor(int32_t display_mode, uint32_t linear) {
  linear &= 0x7FFFF;
  if (display_mode == 0) return linear;
  if (display_mode == 1) {
    if (linear >= 0x7C000) return linear;
    if (linear >= 0x78000) return linear - 0x3C000;
  }
  return Interleaved(linear);
}

uint32_t MSX_V9990::Now() const { return machine_ && machine_->GetCPU() ? machine_->GetCPU()->GetTime() : 0; }

int32_t MSX_V9990::GetColourMode() const {
  const uint8_t r6 = registers_[6];
  if (!(r6 & 0x80)) return 8;
  switch (r6 & 3) {
    case 0: return 9;
    case 1: return 8;
    case 3: return 5;
    default: break;
  }
  static constexpr int32_t kEightBit[4] = {7, 6, 3, 1};
  return kEightBit[registers_[13] >> 6];
}

uint32_t MSX_V9990::GetImageWidth() const {
  const uint8_t r6 = registers_[6];
  if (r6 < 0x40) return 256;
  if (r6 < 0x80) return 512;
  return 256u << ((r6 >> 2) & 3);
}

// ---- Ports ----

void MSX_V9990::WriteIO(uint16_t port, uint8_t value) {
  switch (port & 15) {
    case 0: WriteVramData(value); break;
    case 1:
      if (system_reset_) {
        WritePalette(0);
        break;
      }
      WritePalette(value);
      StepPalettePointer();
      break;
    case 2: engine_->WriteData(value, Now()); break;
    case 3: {
      const uint32_t n = register_select_ & 63;
      WriteRegister(n, system_reset_ ? 0 : value);
      if (!(register_select_ & 0x80)) register_select_ = uint8_t((register_select_ & 0xC0) | ((n + 1) & 63));
      break;
    }
    case 4: register_select_ = system_reset_ ? 0 : value; break;
    case 6: WriteInterruptFlags(value); break;
    case 7: WriteSystemControl(value); break;
    default: break;  // P#5 and P#8-P#F take nothing
  }
}

uint8_t MSX_V9990::ReadIO(uint16_t port) {
  switch (port & 15) {
    case 0: return ReadVramData();
    case 1: {
      const uint8_t value = palette_ram_[registers_[14]];
      if (!system_reset_ && !(registers_[13] & 0x10)) StepPalettePointer();
      return value;
    }
    case 2: return engine_->ReadData(Now());
    case 3: {
      const uint8_t value = ReadRegisterPort();
      if (!system_reset_ && !(register_select_ & 0x40))
        register_select_ = uint8_t((register_select_ & 0x80) | (((register_select_ & 63) + 1) & 63));
      return value;
    }
    case 5: return ReadStatus();
    case 6: return interrupt_flags_;
    default: return 0xFF;
  }
}

void MSX_V9990::WriteVramData(uint8_t value) {
  if (system_reset_) return;
  engine_->CatchUp(Now());
  const uint32_t address = Address19(registers_[0], registers_[1], registers_[2]);
  vram_[CpuVramIndex(address)] = value;
  if (registers_[2] & 0x80) return;
  const uint32_t next = (address + 1) & 0x7FFFF;
  registers_[0] = uint8_t(next);
  registers_[1] = uint8_t(next >> 8);
  registers_[2] = uint8_t((registers_[2] & 0x80) | (next >> 16));
}

uint8_t MSX_V9990::ReadVramData() {
  const uint8_t value = read_ahead_;
  if (system_reset_ || (registers_[5] & 0x80)) return value;
  const uint32_t next = (Address19(registers_[3], registers_[4], registers_[5]) + 1) & 0x7FFFF;
  registers_[3] = uint8_t(next);
  registers_[4] = uint8_t(next >> 8);
  registers_[5] = uint8_t((registers_[5] & 0x80) | (next >> 16));
  LoadReadAhead();
  return value;
}

void MSX_V9990::LoadReadAhead() {
  engine_->CatchUp(Now());
  read_ahead_ = vram_[CpuVramIndex(Address19(registers_[3], registers_[4], registers_[5]))];
}

// ---- Palette ----

void MSX_V9990::StepPalettePointer() {
  const uint8_t p = registers_[14];
  const int step = (p & 3) == 2 ? 2 : (p & 3) == 3 ? -3 : 1;
  registers_[14] = uint8_t(p + step);
}

void MSX_V9990::WritePalette(uint8_t value) {
  const uint8_t p = registers_[14];
  static constexpr uint8_t kMasks[4] = {0x9F, 0x1F, 0x1F, 0x00};
  palette_ram_[p] = value & kMasks[p & 3];
  const uint32_t entry = p / 4u;
  const uint8_t* rgb = palette_ram_ + entry * 4;
  renderer_->SetPaletteEntry(entry, rgb[0] & 0x1F, rgb[1], rgb[2]);
  if (entry == (registers_[15] & 0x3Fu)) renderer_->UpdateBackdrop();
}

// ---- Registers ----

uint8_t MSX_V9990::ReadRegisterPort() {
  const uint32_t n = register_select_ & 63;
  if (system_reset_ || !(Access(n).access & kR)) return 0xFF;
  if (n == 53 || n == 54) {
    engine_->CatchUp(Now());
    const uint16_t found = engine_->GetSearchResult();
    return n == 53 ? uint8_t(found) : uint8_t(found >> 8);
  }
  return registers_[n];
}

void MSX_V9990::WriteRegister(uint32_t n, uint8_t value) {
  const RegisterAccess& access = Access(n);
  if (!(access.access & kW)) return;
  value &= access.mask;
  if (n >= 32) {
    engine_->CatchUp(Now());
    registers_[n] = value;
    engine_->WriteRegister(n, value, Now());
    return;
  }
  // The picture so far is drawn with the old value.
  switch (n) {
    case 6:
    case 7:
    case 13:
    case 15:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24: renderer_->Sync(Now()); break;
    default: break;
  }
  registers_[n] = value;
  switch (n) {
    case 5: LoadReadAhead(); break;
    case 6:
    case 7: QueueModeChange(); break;
    case 9:
      if (interrupt_flags_ & value & 7) SetIrqLine(true);
      break;
    case 10:
    case 11:
    case 12: ScheduleLineInterrupt(); break;
    case 13: renderer_->SetColourMode(GetColourMode()); break;
    case 15: renderer_->UpdateBackdrop(); break;
    case 16: UpdateDisplayPosition(); break;
    case 17: renderer_->SetScrollOrigin(0); break;
    case 21: renderer_->SetScrollOrigin(1); break;
    default: break;
  }
}

// ---- Status and interrupts ----

uint8_t MSX_V9990::ReadStatus() {
  const uint32_t now = Now();
  engine_->CatchUp(now);
  const uint32_t t = HalfTicksIntoFrame(now);
  const int32_t line = int32_t(t / kLineHalfTicks), x = int32_t(t % kLineHalfTicks);
  uint8_t value = uint8_t((status_ & 0x06) | engine_->GetStatus());
  if (line < vertical_display_start_ || line >= vertical_display_start_ + vertical_->display) value |= 0x40;
  if (x < horizontal_display_start_ || x >= horizontal_display_start_ + horizontal_->display) value |= 0x20;
  return value;
}

void MSX_V9990::SetIrqLine(bool on) {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (!cpu || !irq_.GetBit()) return;
  if (on)
    cpu->SetIRQ(irq_.GetBit());
  else
    cpu->ClearIRQ(irq_.GetBit());
}

void MSX_V9990::RaiseFlags(uint8_t flags) {
  interrupt_flags_ |= flags;
  if (interrupt_flags_ & registers_[9] & 7) SetIrqLine(true);
}

void MSX_V9990::WriteInterruptFlags(uint8_t value) {
  interrupt_flags_ &= uint8_t(~value);
  if (!(interrupt_flags_ & registers_[9] & 7)) SetIrqLine(false);
  ScheduleLineInterrupt();
}

void MSX_V9990::WriteSystemControl(uint8_t value) {
  status_ = uint8_t((status_ & ~0x04) | ((value & 1) << 2));
  QueueModeChange();
  const bool reset = (value & 2) != 0;
  if (reset == system_reset_) return;
  system_reset_ = reset;
  if (!reset) return;
  std::memset(registers_, 0, sizeof registers_);
  WriteInterruptFlags(0xFF);
}
