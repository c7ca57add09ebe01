// The VIC-II: registers, the cycle table and its memory accesses, raster and
// sprite bookkeeping, BA/RDY and the frame end.
#include "machines/c64/c64_vic2.h"

#include <cstring>
#include <initializer_list>

#include "foundation/core/log.h"
#include "machines/c64/c64.h"
#include "machines/c64/c64_cpu.h"
#include "machines/chips/mos6510_core.h"
#include "machines/framework/machine_screen.h"

namespace {

constexpr int8_t kNoSprite = -1;
constexpr uint8_t SpriteSet(std::initializer_list<int> sprites) {
  uint8_t mask = 0;
  for (int n : sprites) mask = uint8_t(mask | 1u << n);
  return mask;
}

}  // namespace

// Row 0 is unused: cycles count from 1.
const C64_VIC::CycleRow C64_VIC::kPalTable[kPalCycles + 1] = {
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaNone, 0},
    {2, 3, 3, kNoSprite, kBaSprites, SpriteSet({3, 4})},  // 1
    {kNoSprite, kNoSprite, kNoSprite, 3, kBaSprites, SpriteSet({3, 4, 5})},
    {3, 4, 4, kNoSprite, kBaSprites, SpriteSet({4, 5})},
    {kNoSprite, kNoSprite, kNoSprite, 4, kBaSprites, SpriteSet({4, 5, 6})},
    {4, 5, 5, kNoSprite, kBaSprites, SpriteSet({5, 6})},  // 5
    {kNoSprite, kNoSprite, kNoSprite, 5, kBaSprites, SpriteSet({5, 6, 7})},
    {5, 6, 6, kNoSprite, kBaSprites, SpriteSet({6, 7})},
    {kNoSprite, kNoSprite, kNoSprite, 6, kBaSprites, SpriteSet({6, 7})},
    {6, 7, 7, kNoSprite, kBaSprites, SpriteSet({7})},
    {kNoSprite, kNoSprite, kNoSprite, 7, kBaSprites, SpriteSet({7})},  // 10
    {7, kNoSprite, kNoSprite, kNoSprite, kBaReleased, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 15
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 20
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 25
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 30
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 35
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 40
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 45
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 50
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaSprites, SpriteSet({0})},  // 55
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaSprites, SpriteSet({0})},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaSprites, SpriteSet({0, 1})},
    {kNoSprite, 0, 0, kNoSprite, kBaSprites, SpriteSet({0, 1})},
    {kNoSprite, kNoSprite, kNoSprite, 0, kBaSprites, SpriteSet({0, 1, 2})},
    {kNoSprite, 1, 1, kNoSprite, kBaSprites, SpriteSet({1, 2})},  // 60
    {kNoSprite, kNoSprite, kNoSprite, 1, kBaSprites, SpriteSet({1, 2, 3})},
    {1, 2, 2, kNoSprite, kBaSprites, SpriteSet({2, 3})},
    {kNoSprite, kNoSprite, kNoSprite, 2, kBaSprites, SpriteSet({2, 3, 4})},
};

const C64_VIC::CycleRow C64_VIC::kNtscTable[kNtscCycles + 1] = {
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaNone, 0},
    {kNoSprite, kNoSprite, kNoSprite, 3, kBaSprites, SpriteSet({3, 4, 5})},  // 1
    {3, 4, 4, kNoSprite, kBaSprites, SpriteSet({4, 5})},
    {kNoSprite, kNoSprite, kNoSprite, 4, kBaSprites, SpriteSet({4, 5, 6})},
    {4, 5, 5, kNoSprite, kBaSprites, SpriteSet({5, 6})},
    {kNoSprite, kNoSprite, kNoSprite, 5, kBaSprites, SpriteSet({5, 6, 7})},  // 5
    {5, 6, 6, kNoSprite, kBaSprites, SpriteSet({6, 7})},
    {kNoSprite, kNoSprite, kNoSprite, 6, kBaSprites, SpriteSet({6, 7})},
    {6, 7, 7, kNoSprite, kBaSprites, SpriteSet({7})},
    {kNoSprite, kNoSprite, kNoSprite, 7, kBaSprites, SpriteSet({7})},
    {7, kNoSprite, kNoSprite, kNoSprite, kBaReleased, 0},  // 10
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaReleased, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 15
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 20
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 25
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 30
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 35
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 40
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 45
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},  // 50
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaBadLine, 0},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaReleased, 0},  // 55
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaSprites, SpriteSet({0})},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaSprites, SpriteSet({0})},
    {kNoSprite, kNoSprite, kNoSprite, kNoSprite, kBaSprites, SpriteSet({0, 1})},
    {kNoSprite, 0, 0, kNoSprite, kBaSprites, SpriteSet({0, 1})},
    {kNoSprite, kNoSprite, kNoSprite, 0, kBaSprites, SpriteSet({0, 1, 2})},  // 60
    {kNoSprite, 1, 1, kNoSprite, kBaSprites, SpriteSet({1, 2})},
    {kNoSprite, kNoSprite, kNoSprite, 1, kBaSprites, SpriteSet({1, 2, 3})},
    {1, 2, 2, kNoSprite, kBaSprites, SpriteSet({2, 3})},
    {kNoSprite, kNoSprite, kNoSprite, 2, kBaSprites, SpriteSet({2, 3, 4})},
    {2, 3, 3, kNoSprite, kBaSprites, SpriteSet({3, 4})},  // 65
};

C64_VIC::C64_VIC(C64* machine)
    : C64_VideoDevice_Interface(machine, "VIC-II"),
      c64_(machine),
      core_(&machine->GetC64CPU().GetCore()),
      pipeline_(this) {
  irq_.Acquire(machine);
  MachineScreen& screen = GetMachineScreen();
  screen_owner_ = screen.Current();
  if (screen_owner_)
    texture_ = screen.NewPicture("bg_tex", C64_VICPixelPipeline::kWidth, C64_VICPixelPipeline::kHeight,
                                 MachinePictureKind::kSingleLevelFrame);
  if (!texture_) Log("%s", "C64-VICII :: BG_TEX creation error!");
  SetStandard(1);
  pipeline_.Clear();
}

C64_VIC::~C64_VIC() {
  if (texture_) GetMachineScreen().DeletePicture(texture_, screen_owner_);
  texture_ = nullptr;
  irq_.Release();
}

void C64_VIC::SetStandard(uint32_t standard) {
  DrawPending();
  standard_ = standard;
  const bool pal = standard == 1;
  table_ = pal ? kPalTable : kNtscTable;
  cycles_per_line_ = pal ? kPalCycles : kNtscCycles;
  lines_ = pal ? kPalLines : kNtscLines;
  raster_reset_line_ = pal ? 0 : 238;
  last_drawn_ = pal ? 283 : 234;
  pipeline_.SetStandard(pal);
}

void C64_VIC::Reset() {
  DrawPending();
  ram_ = c64_->GetRam().GetData();
  rom_ = c64_->GetRom().GetData();
  pipeline_.Reset();
  raster_x_ = 0;
  std::memset(sprite_x_, 0, sizeof sprite_x_);
  sprite_x_changed_ = 1;
  shown_.x_expand = shown_.control1 = shown_.control2 = 0;
  shown_.main_border = shown_.vertical_border = 0;
  std::memset(background_, 0, sizeof background_);
  std::memset(sprite_colour_, 0, sizeof sprite_colour_);
  sprite_mc_[0] = sprite_mc_[1] = 0;
  vc_ = vcbase_ = 0;
  rc_ = vmli_ = refresh_ = last_fetched_ = 0;
  bad_line_ = den_latch_ = display_state_ = line_drawn_ = raster_match_ = 0;
  std::memset(regs_, 0, sizeof regs_);
  irq_flags_ = irq_enable_ = 0;
  bank_base_ = 0;
  dma_ = display_ = crunch_ = first_byte_ = second_byte_ = 0;
  std::memset(mc_, 0, sizeof mc_);
  std::memset(mcbase_, 0, sizeof mcbase_);
  std::memset(sprite_address_, 0, sizeof sprite_address_);
  std::memset(sprite_data_, 0, sizeof sprite_data_);
  std::memset(sprite_shift_, 0, sizeof sprite_shift_);
  top_matched_ = bottom_matched_ = 0;
  ba_mask_ = 0;
  ba_low_time_ = 0;
  shown_.graphics = shown_.char_pointer = shown_.colour = 0;
  raster_ = 312;
  border_edge_ = 0;
  regs_[32] = 0x0E;
  regs_[33] = 0x06;
  border_index_ = 14;
  border_color_ = pipeline_.GetColour(border_index_);
  background_[0] = 6;
  regs_[24] = 0x10;
  shown_.control1 = 0x10;
  y_expand_ff_ = 0xFF;
  frame_counter_ = 0;
  line_ = 0;
  cycle_ = 1;
}

// ---- Registers ----

void C64_VIC::WriteRegister(uint32_t reg, uint32_t value) {
  reg &= 0x3F;
  const uint8_t v = uint8_t(value);
  // The cycles drawn so far read the controls, the border and the
  // backgrounds as they were.
  if (reg == 17 || reg == 22 || (reg >= 32 && reg <= 36)) DrawPending();
  if (reg <= 16) sprite_x_changed_ = 1;
  if (reg < 16) {
    regs_[reg] = v;
    if ((reg & 1) == 0) sprite_x_[reg >> 1] = uint16_t((regs_[16] >> (reg >> 1) & 1) << 8 | v);
    return;
  }
  switch (reg) {
    case 16:
      regs_[16] = v;
      for (uint32_t n = 0; n < 8; ++n) sprite_x_[n] = uint16_t((v >> n & 1) << 8 | regs_[n * 2]);
      break;
    case 17: {
      const uint8_t changed = shown_.control1 ^ v;
      shown_.control1 = v;
      if ((changed & 0x80) && Compare() == raster_) RasterInterrupt();
      if (raster_ == 48 && (v & 0x10)) den_latch_ = 1;
      RecomputeBadLine();
      break;
    }
    case 18: {
      const bool changed = regs_[18] != v;
      regs_[18] = v;
      if (changed && Compare() == raster_) RasterInterrupt();
      break;
    }
    case 22: shown_.control2 = v; break;
    case 23:
      regs_[23] = v;
      crunch_ = uint8_t(~(v | y_expand_ff_));
      y_expand_ff_ = uint8_t(~v | y_expand_ff_);
      break;
    case 25:
      irq_flags_ = uint8_t(irq_flags_ & ~v & 0x0F);
      UpdateIrqLine();
      break;
    case 26:
      irq_enable_ = v & 0x0F;
      UpdateIrqLine();
      break;
    case 29: shown_.x_expand = v; break;
    case 30:
    case 31: break;
    case 32:
      border_index_ = v & 0x0F;
      border_color_ = pipeline_.GetColour(border_index_);
      break;
    case 33:
    case 34:
    case 35:
    case 36: background_[reg - 33] = v & 0x0F; break;
    case 37:
    case 38: sprite_mc_[reg - 37] = v & 0x0F; break;
    default:
      if (reg >= 39 && reg <= 46)
        sprite_colour_[reg - 39] = v & 0x0F;
      else
        regs_[reg] = v;
      break;
  }
}

uint32_t C64_VIC::ReadRegister(uint32_t reg) {
  reg &= 0x3F;
  switch (reg) {
    case 17: return (raster_ >= 256 ? 0x80u : 0u) | (shown_.control1 & 0x7Fu);
    case 18: return raster_ & 0xFF;
    case 22: return shown_.control2 | 0xC0u;
    case 24: return regs_[24] | 0x01u;
    case 25: return irq_flags_ | 0x70u;
    case 26: return irq_enable_ | 0xF0u;
    case 29: return shown_.x_expand;
    case 30:
    case 31: {
      const uint8_t collisions = regs_[reg];
      regs_[reg] = 0;
      return collisions;
    }
    case 32: return border_index_ | 0xF0u;
    case 33:
    case 34:
    case 35:
    case 36: return background_[reg - 33] | 0xF0u;
    case 37:
    case 38: return sprite_mc_[reg - 37] | 0xF0u;
    default:
      if (reg >= 39 && reg <= 46) return sprite_colour_[reg - 39] | 0xF0u;
      if (reg >= 47) return 0xFF;
      return regs_[reg];
  }
}

// ---- Interrupts ----

void C64_VIC::UpdateIrqLine() {
  ZK_CPU* cpu = c64_->GetCPU();
  if (irq_flags_ & irq_enable_) {
    irq_flags_ |= 0x80;
    cpu->SetIRQ(irq_.GetBit());
  } else {
    irq_flags_ &= 0x7F;
    cpu->ClearIRQ(irq_.GetBit());
  }
}

void C64_VIC::RaiseFlag(uint8_t bit) {
  irq_flags_ |= bit;
  if (irq_enable_ & bit) {
    irq_flags_ |= 0x80;
    c64_->GetCPU()->SetIRQ(irq_.GetBit());
  }
}

void C64_VIC::RasterInterrupt() { RaiseFlag(0x01); }

void C64_VIC::RecomputeBadLine() {
  bad_line_ = raster_ >= 48 && raster_ <= 247 && (raster_ & 7) == (shown_.control1 & 7u) && den_latch_;
}

// ---- The cycle ----

// Only four raster lines have an edge; the others leave the compares
// nothing to do, so the cycle skips them.
void C64_VIC::FindBorderEdge() {
  border_edge_ = raster_ == 51 || raster_ == 55 || raster_ == 247 || raster_ == 251;
}

void C64_VIC::BorderCompares() {
  const uint32_t rsel = shown_.control1 & 0x08;
  const uint32_t top = rsel ? 51 : 55, bottom = rsel ? 251 : 247;
  if (raster_ == top && (shown_.control1 & 0x10)) top_matched_ = 1;
  if (top_matched_) shown_.vertical_border = 0;
  if (raster_ == bottom) bottom_matched_ = 1;
}

void C64_VIC::SetBA(uint16_t mask) {
  if (ba_mask_ == 0 && mask != 0) ba_low_time_ = core_->cycleCounter;
  ba_mask_ = mask;
  core_->RDY = mask ? 0 : 1;
}

void C64_VIC::SpriteAccess(uint32_t n, uint32_t byte) {
  const uint8_t bit = uint8_t(1u << n);
  if (!(dma_ & bit)) return;
  uint8_t value = 0;
  if (ba_mask_ && core_->cycleCounter - ba_low_time_ > 2) value = Fetch(sprite_address_[n] | mc_[n]);
  mc_[n] = uint8_t((mc_[n] + 1) & 0x3F);
  sprite_data_[n][byte] = value;
}

void C64_VIC::SpriteWork(const CycleRow& row) {
  if (row.pack > 0) {
    const uint32_t n = uint32_t(row.pack);
    sprite_shift_[n] = uint32_t(sprite_data_[n][0]) << 16 | uint32_t(sprite_data_[n][1]) << 8 | sprite_data_[n][2];
    second_byte_ = 0;
  }
  if (row.p_access >= 0) {
    const uint32_t n = uint32_t(row.p_access);
    sprite_address_[n] = uint16_t(Fetch(uint32_t(regs_[24] & 0xF0) << 6 | 0x3F8 | n) << 6);
    if (n > 0) second_byte_ = 0;
  }
  if (row.s1 >= 0) {
    const uint32_t n = uint32_t(row.s1);
    SpriteAccess(n, 0);
    first_byte_ = uint8_t(1u << n);
  }
  if (row.s23 >= 0) {
    const uint32_t n = uint32_t(row.s23);
    SpriteAccess(n, 1);
    second_byte_ = uint8_t(1u << n);
    first_byte_ = 0;
    SpriteAccess(n, 2);
  }
}

void C64_VIC::RefreshAccess() {
  Fetch(0x3F00u | refresh_);
  --refresh_;
}

void C64_VIC::CAccess() {
  if (!bad_line_) return;
  const uint32_t i = vmli_ & 0x3F;
  if (ba_mask_ == 0 || core_->cycleCounter - ba_low_time_ <= 2) {
    // The CPU still holds the bus: the VIC-II sees its open lines.
    char_line_[i] = 0xFF;
    colour_line_[i] = ram_[core_->PC] & 0x0F;
    return;
  }
  char_line_[i] = Fetch(uint32_t(regs_[24] & 0xF0) << 6 | vc_);
  colour_line_[i] = ram_[0xD800 + vc_] & 0x0F;
}

// Inline: the cycle step calls it in 40 cycles of every line.
inline __attribute__((always_inline)) void C64_VIC::GAccess() {
  if (!display_state_) {
    shown_.graphics = Fetch((shown_.control1 & 0x40) ? 0x39FF : 0x3FFF);
    shown_.char_pointer = shown_.colour = 0;
    return;
  }
  const uint32_t i = vmli_ & 0x3F;
  uint32_t address = (shown_.control1 & 0x20) ? (uint32_t(regs_[24] & 0x08) << 10 | uint32_t(vc_) << 3 | rc_)
                                              : (uint32_t(regs_[24] & 0x0E) << 10 | uint32_t(char_line_[i]) << 3 | rc_);
  if (shown_.control1 & 0x40) address &= 0xF9FF;
  shown_.graphics = Fetch(address);
  shown_.char_pointer = char_line_[i];
  shown_.colour = colour_line_[i];
  vc_ = uint16_t((vc_ + 1) & 0x3FF);
  vmli_ = uint8_t((vmli_ + 1) & 0x3F);
}

void C64_VIC::McBaseUpdate() {
  for (uint32_t n = 0; n < 8; ++n) {
    const uint8_t bit = uint8_t(1u << n);
    if (!(y_expand_ff_ & bit)) continue;
    if (crunch_ & bit)
      mcbase_[n] = uint8_t((((mc_[n] & 0x2A) | 0x15) & mcbase_[n]) | (mc_[n] & 0x15));
    else
      mcbase_[n] = mc_[n];
    if (mcbase_[n] == 63) dma_ &= uint8_t(~bit);
  }
}

void C64_VIC::SpriteDmaCheck() {
  const uint8_t y = uint8_t(raster_);
  for (uint32_t n = 0; n < 8; ++n) {
    const uint8_t bit = uint8_t(1u << n);
    if (regs_[n * 2 + 1] != y || !(regs_[21] & bit) || (dma_ & bit)) continue;
    mcbase_[n] = 0;
    y_expand_ff_ |= bit;
    dma_ |= bit;
  }
}

void C64_VIC::SpriteDisplayAndRC() {
  const uint8_t y = uint8_t(raster_);
  uint8_t starting = 0;
  for (uint32_t n = 0; n < 8; ++n) {
    mc_[n] = mcbase_[n];
    if (regs_[n * 2 + 1] == y) starting |= uint8_t(1u << n);
  }
  display_ = dma_ & (display_ | (starting & regs_[21]));
  if (rc_ == 7) {
    vcbase_ = vc_;
    display_state_ = bad_line_;
  } else if (bad_line_) {
    display_state_ = 1;
  }
  if (display_state_) rc_ = (rc_ + 1) & 7;
}

// The state the next cycle's pixels are drawn from, kept for the span too.
inline void C64_VIC::HandOver(uint32_t cycle) {
  C64_VICCycleState& state = states_[cycle];
  static_cast<C64_VICLatches&>(state) = shown_;
  state.raster_x = raster_x_;
  C64_VICSnapshot& s = pipeline_.snapshot_;
  if (sprite_x_changed_) {
    std::memcpy(s.sprite_x, sprite_x_, sizeof s.sprite_x);
    sprite_x_changed_ = 0;
  }
  if (!pending_from_) static_cast<C64_VICCycleState&>(s) = state;
}

// A cycle whose sprite pass has nothing to do joins the span drawn later;
// any other draws the span first and then itself.
inline __attribute__((always_inline)) void C64_VIC::DrawOrDefer(uint32_t cycle) {
  if (span_drawing_ && pipeline_.SpritesIdle()) {
    if (!pending_from_) pending_from_ = uint8_t(cycle);
    pending_to_ = uint8_t(cycle);
    HandOver(cycle);
    return;
  }
  DrawPending();
  pipeline_.DrawCycle(cycle);
  if (cycle <= 60) HandOver(cycle);
}

void C64_VIC::DrawPendingSpan() {
  pipeline_.DrawSpan(states_, pending_from_, pending_to_);
  pending_from_ = 0;
}

void C64_VIC::LineStart() {
  if (line_ == 0) {
    vcbase_ = 0;
    refresh_ = 0xFF;
  }
  top_matched_ = bottom_matched_ = 0;
  line_drawn_ = uint16_t(line_ - 16) <= last_drawn_;
  if (line_ != raster_reset_line_) raster_ = (raster_ + 1) & 0x1FF;
  if (line_ == 48) den_latch_ = (shown_.control1 >> 4) & 1;
  RecomputeBadLine();
  FindBorderEdge();
  if (line_drawn_) pipeline_.StartLine();
}

void C64_VIC::LineEnd() {
  if (bottom_matched_) shown_.vertical_border = 1;
  DrawPending();
  if (line_drawn_) pipeline_.EndLine(line_);
  cycle_ = 1;
  if (++line_ < lines_) return;
  line_ = 0;
  pipeline_.SwapBuffers();
  ++frame_counter_;
  c64_->FrameEnd();
}

// Cycles 19-54, more than half the line, do the same work every time: the
// border compares, the pixels, a bad line's BA, a graphics and a character
// access. They skip the cycle table's tests.
inline __attribute__((always_inline)) void C64_VIC::MiddleStep(uint32_t cycle) {
  if (border_edge_) BorderCompares();
  if (line_drawn_) DrawOrDefer(cycle);
  SetBA(bad_line_);
  GAccess();
  CAccess();
  if (bad_line_) display_state_ = 1;
  raster_x_ = uint16_t(raster_x_ + 8);
  cycle_ = cycle + 1;
}

void C64_VIC::Step() {
  const uint32_t cycle = cycle_;
  if (cycle - 19u <= 54u - 19u) {
    MiddleStep(cycle);
    return;
  }
  if (cycle == 1) LineStart();
  if (border_edge_) BorderCompares();
  // What the pipeline must see in this cycle's pixels.
  const bool csel = shown_.control2 & 0x08;
  switch (cycle) {
    case 1:
      if (bottom_matched_) shown_.vertical_border = 1;
      break;
    case 17:
      if (csel && !shown_.vertical_border && !bottom_matched_) shown_.main_border = 0;
      break;
    case 18:
      if (!csel && !shown_.vertical_border && !bottom_matched_) shown_.main_border = 0;
      pipeline_.load_enable_ = 1;
      break;
    case 56:
      if (!csel) shown_.main_border = 1;
      break;
    case 57:
      if (csel) shown_.main_border = 1;
      break;
    default: break;
  }

  if (line_drawn_ && cycle - 10u <= 51u) {
    if (cycle >= 14) {
      if (cycle == 14) pipeline_.sprites_on_ = 1;
      DrawOrDefer(cycle);
      if (cycle == 61) pipeline_.sprites_on_ = 0;
    } else {
      if (cycle >= 11) pipeline_.SpriteCycle();
      HandOver(cycle);
      if (cycle == 13) pipeline_.TakeColours(border_index_, background_);
    }
  }

  // A sprite switched on in cycle 55 pulls BA low in that cycle, and sprite
  // 0's fetches in cycle 58 start from the MC the display update reloads.
  if (cycle - 55u <= 3u) {
    if (cycle <= 56)
      SpriteDmaCheck();
    else if (cycle == 58)
      SpriteDisplayAndRC();
  }

  const CycleRow& row = table_[cycle];
  switch (row.ba_kind) {
    case kBaSprites: SetBA(dma_ & row.ba_set); break;
    case kBaBadLine: SetBA(bad_line_); break;
    case kBaReleased: SetBA(0); break;
    default: break;
  }
  if ((row.pack & row.p_access & row.s1 & row.s23) != kNoSprite) SpriteWork(row);

  switch (cycle) {
    case 1:
      if (line_ != 0) {
        const bool match = Compare() == raster_;
        if (match && !raster_match_) RasterInterrupt();
        raster_match_ = match;
      }
      break;
    case 2:
      if (line_ == raster_reset_line_) {
        raster_ = 0;
        FindBorderEdge();
      }
      if (raster_ == 0 && Compare() == 0 && !raster_match_) RasterInterrupt();
      break;
    case 11:
    case 12:
    case 13: RefreshAccess(); break;
    case 14:
      RefreshAccess();
      vc_ = vcbase_;
      vmli_ = 0;
      if (bad_line_) rc_ = 0;
      break;
    case 15:
      RefreshAccess();
      CAccess();
      crunch_ = 0;
      break;
    case 16:
      GAccess();
      McBaseUpdate();
      CAccess();
      break;
    case 55: GAccess(); break;
    case 56: y_expand_ff_ ^= regs_[23]; break;
    case 57: pipeline_.load_enable_ = 0; break;
    default:
      if (cycle >= 17 && cycle <= 54) {
        GAccess();
        CAccess();
      }
      break;
  }

  if (bad_line_) display_state_ = 1;
  raster_x_ = cycle == 13 ? 0 : uint16_t(raster_x_ + 8);
  if (cycle == cycles_per_line_) {
    raster_match_ = Compare() == raster_;
    LineEnd();
  } else {
    cycle_ = cycle + 1;
  }
}

// ---- Picture ----

void C64_VIC::DrawFrame() {
  MachineScreen& screen = GetMachineScreen();
  if (!screen.Current() || !texture_) return;
  DrawPending();
  pipeline_.GetCurrent().CopyToTexture(texture_, 0, -1, 1, 0);
  const ZK_Viewport view =
      machine_->FitViewport(C64_VICPixelPipeline::kWidth, C64_VICPixelPipeline::kHeight, adjust_, align_);
  MachinePictureQuad quad;
  quad.x = float(view.x + 23);
  quad.y = float(view.y);
  quad.width = float(view.width);
  quad.height = float(view.height);
  screen.DrawPicture(texture_, quad);
}
