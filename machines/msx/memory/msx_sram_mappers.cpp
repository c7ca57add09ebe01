// The SRAM cartridges and battery-backed memories.
#include "machines/msx/memory/msx_sram_mappers.h"

#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "machines/msx/msx.h"
#include "script/runtime/qen_script_list.h"

// ---- PAC ----

MSX_Mapper_PACSRAM::MSX_Mapper_PACSRAM(MSX* machine, QEN_Array* pages) : MSX_Mapper(machine, pages) {
  std::memset(sram_, 0xFF, sizeof sram_);
}

void MSX_Mapper_PACSRAM::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  for (uint32_t page = start_page; page < start_page + 2 && page < 8; ++page) {
    Install(page);
    MSX_Mapper::SetPagePointers(page, nullptr, nullptr);
  }
}

void MSX_Mapper_PACSRAM::Write(uint16_t address, uint8_t value) {
  const uint32_t offset = address & 0x3FFF;
  if (offset == 0x1FFE || offset == 0x1FFF) {
    (offset == 0x1FFE ? unlock1_ : unlock2_) = value;
    // "Mi" unlocks the SRAM.
    enabled_ = unlock1_ == 0x4D && unlock2_ == 0x69;
    return;
  }
  if (offset < 0x1FFE && enabled_) sram_[offset] = value;
}

uint32_t MSX_Mapper_PACSRAM::Read(uint16_t address) {
  const uint32_t offset = address & 0x3FFF;
  if (offset == 0x1FFE) return unlock1_;
  if (offset == 0x1FFF) return unlock2_;
  return enabled_ ? sram_[address & 0x1FFF] : 0xFF;
}

// ---- Koei ----

MSX_Mapper_KoeiSRAM::MSX_Mapper_KoeiSRAM(MSX* machine, QEN_Array* pages) : MSX_Mapper(machine, pages) {
  std::memset(sram_, 0xFF, sizeof sram_);
}

void MSX_Mapper_KoeiSRAM::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  while (pages_.GetCount() < 4) AddBlankPage(pages_.GetCount());
  const uint32_t real = GetRealPageCount();
  bank_mask_ = real >= 128 ? 127 : BankMask8K(real);
  last_page_index_ = int32_t(bank_mask_);
  for (uint32_t page = 2; page < 6; ++page) InstallBank(page, page - 2, false);
}

bool MSX_Mapper_KoeiSRAM::SramSeen(uint16_t address) const {
  return !(address & 0x2000) && (sram_flags_ >> (address / 0x4000) & 1);
}

uint32_t MSX_Mapper_KoeiSRAM::SramOffset(uint16_t address) const {
  return (banks_[address >> 13] * 0x2000 + (address & 0x1FFF)) & (kSramSize - 1);
}

void MSX_Mapper_KoeiSRAM::Write(uint16_t address, uint8_t value) {
  if (address >= 0x6000 && address < 0x8000) {
    const uint32_t n = (address / 0x800) & 3;
    // A bank number past the ROM selects the SRAM.
    if (value & ~bank_mask_)
      sram_flags_ |= 1u << n;
    else
      sram_flags_ &= ~(1u << n);
    SelectBank(n + 2, value & bank_mask_);
    return;
  }
  if (SramSeen(address)) sram_[SramOffset(address)] = value;
}

uint32_t MSX_Mapper_KoeiSRAM::Read(uint16_t address) {
  if (SramSeen(address)) return sram_[SramOffset(address)];
  return ReadBanked(address);
}

// ---- Panasonic ----

MSX_Mapper_Panasonic::MSX_Mapper_Panasonic(MSX* machine, QEN_Array* pages, uint32_t sram_size, uint32_t covered_pages)
    : MSX_Mapper(machine, pages),
      sram_(sram_size, 0xFF),
      sram_bank_limit_(128 + sram_size / 8192),
      covered_pages_(covered_pages) {
  std::memset(empty_page_, 0xFF, sizeof empty_page_);
  for (uint32_t& reg : registers_) reg = kUnset;
  for (uint8_t*& data : data_) data = empty_page_;
  Listen(MSX_EVENT_DRAM_MODE);
  Reset();
}

MSX_Mapper_Panasonic::~MSX_Mapper_Panasonic() { Log("DELETING MAPPER PANASONIC"); }

MSX_Mapper_Panasonic::Target MSX_Mapper_Panasonic::TargetOf(uint32_t bank, uint8_t** data) {
  *data = empty_page_;
  if (!sram_.empty() && bank >= 128 && bank < sram_bank_limit_) {
    *data = sram_.data() + (((bank - 128) * 0x2000) & (sram_.size() - 1));
    return Target::kSram;
  }
  if (bank < 384) {
    const uint32_t real = GetRealPageCount();
    if (real == 0) return Target::kEmpty;
    *data = GetBankData(bank % real);
    return Target::kRom;
  }
  const uint32_t ram_page = bank - 384;
  // In DRAM mode the RAM's last 64 KB holds the ROM's copy and is hidden.
  if (dram_ && int64_t(ram_page) >= int64_t(msx_->GetRamSize() / 8) - 8) return Target::kEmpty;
  Buffer* page = msx_->GetRamPage(ram_page);
  if (!page) return Target::kEmpty;
  *data = page->GetData();
  return Target::kRam;
}

void MSX_Mapper_Panasonic::SetRegister(uint32_t index, uint32_t bank) {
  if (registers_[index] == bank) return;
  registers_[index] = bank;
  TargetOf(bank, &data_[index]);
  // Page 3 holds the registers, so it is never read directly.
  MSX_Mapper::SetPagePointers(index, index == 3 ? nullptr : data_[index], nullptr);
}

void MSX_Mapper_Panasonic::Reset() {
  control_ = 0;
  for (uint32_t page = 0; page < covered_pages_; ++page) SetRegister(page, page);
}

void MSX_Mapper_Panasonic::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  for (uint32_t page = 0; page < covered_pages_; ++page) {
    Install(page);
    MSX_Mapper::SetPagePointers(page, read_pages_[page], nullptr);
  }
}

void MSX_Mapper_Panasonic::OnMachineEvent(int32_t event, QEN_ScriptList* arguments) {
  if (event == MSX_EVENT_DRAM_MODE) dram_ = arguments && arguments->GetCount() > 0 && arguments->GetBool(0);
}

void MSX_Mapper_Panasonic::Write(uint16_t address, uint8_t value) {
  if (address >= 0x6000 && address < 0x7FF0) {
    // 6000h, 6400h, 6800h, 6C00h, 7000h, 7800h, 7400h, 7C00h: registers 0-7.
    static constexpr uint32_t kRegisterOf[8] = {0, 1, 2, 3, 4, 6, 5, 7};
    const uint32_t reg = kRegisterOf[(address >> 10) & 7];
    SetRegister(reg, (registers_[reg] & 0x100) | value);
    return;
  }
  if (address == 0x7FF8) {
    for (uint32_t i = 0; i < 8; ++i) SetRegister(i, (registers_[i] & 0xFF) | ((value >> i) & 1u) << 8);
    return;
  }
  if (address == 0x7FF9) {
    control_ = value;
    return;
  }
  uint8_t* data = nullptr;
  const Target target = TargetOf(registers_[address >> 13], &data);
  if (target == Target::kSram || target == Target::kRam) data[address & 0x1FFF] = value;
}

uint32_t MSX_Mapper_Panasonic::Read(uint16_t address) {
  if (address >= 0x6000 && address < 0x8000) {
    if ((control_ & 0x04) && address >= 0x7FF0 && address < 0x7FF8) return registers_[address & 7] & 0xFF;
    if ((control_ & 0x10) && address == 0x7FF8) {
      uint8_t bits = 0;
      for (uint32_t i = 0; i < 8; ++i) bits = uint8_t(bits | ((registers_[i] >> 8) & 1) << i);
      return bits;
    }
    if ((control_ & 0x08) && address == 0x7FF9) return control_;
  }
  return data_[address >> 13][address & 0x1FFF];
}

// ---- Matsushita switched I/O ----

MSX_SRAMMatsuchita::MSX_SRAMMatsuchita(ZK_Machine* machine) : MSX_Device_Interface(machine, "SRAMMATSUCHITA") {
  std::memset(sram_, 0xFF, sizeof sram_);
}

void MSX_SRAMMatsuchita::WriteIO(uint16_t port, uint8_t value) {
  switch (port & 0x0F) {
    case 1: flag_ = value & 1; break;
    case 3:
      high_nibble_ = value >> 4;
      low_nibble_ = value & 0x0F;
      break;
    case 4: shift_ = value; break;
    case 7: address_ = uint16_t((address_ & 0x1F00) | value); break;
    case 8: address_ = uint16_t((address_ & 0x00FF) | (value & 0x1F) << 8); break;
    case 9:
      if (address_ < kSramSize) sram_[address_] = value;
      address_ = (address_ + 1) & 0x1FFF;
      break;
    default: break;
  }
}

uint8_t MSX_SRAMMatsuchita::ReadIO(uint16_t port) {
  switch (port & 0x0F) {
    case 0: return 0xF7;  // the complement of the device number 08h
    case 3: {
      const uint8_t c = (shift_ & 0x80) ? high_nibble_ : low_nibble_;
      const uint8_t d = (shift_ & 0x40) ? high_nibble_ : low_nibble_;
      shift_ = uint8_t(shift_ << 2 | shift_ >> 6);
      return uint8_t(c << 4 | d);
    }
    case 9: {
      const uint8_t value = address_ < kSramSize ? sram_[address_] : 0xFF;
      address_ = (address_ + 1) & 0x1FFF;
      return value;
    }
    default: return 0xFF;
  }
}
