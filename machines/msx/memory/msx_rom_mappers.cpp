// The ROM cartridge mappers.
#include "machines/msx/memory/msx_rom_mappers.h"

#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "machines/chips/sound/msx_scc.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/msx/msx.h"
#include "script/runtime/qen_script_list.h"

namespace {

bool StartsWithAB(const uint8_t* data) { return data[0] == 'A' && data[1] == 'B'; }
uint32_t Word(const uint8_t* data, uint32_t offset) { return data[offset] | uint32_t(data[offset + 1]) << 8; }

}  // namespace

// ---- ROM ----

MSX_Mapper_ROM::MSX_Mapper_ROM(MSX* machine, QEN_Array* pages) : MSX_Mapper(machine, pages) {
  Listen(MSX_EVENT_DRAM_MODE);
}

void MSX_Mapper_ROM::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  uint32_t real = GetRealPageCount();
  if (real == 0) {
    // An image that failed to load, or the filler of empty slots: all FFh.
    for (uint32_t page = 0; page < 8; ++page) AddBlankPage(page);
    for (uint32_t page = 0; page < 8; ++page) InstallBank(page, page, true);
    return;
  }
  for (uint32_t i = 0; i < real && start_page + i < 8; ++i) InstallBank(start_page + i, i, true);
}

uint32_t MSX_Mapper_ROM::Read(uint16_t address) {
  uint32_t page = address >> 13;
  if (dram_ && dram_pages_[page]) return dram_pages_[page][address & 0x1FFF];
  uint32_t image_page = page - start_page_;
  if (page < start_page_ || image_page >= pages_.GetCount()) return 0xFF;
  return GetBankData(image_page)[address & 0x1FFF];
}

void MSX_Mapper_ROM::OnMachineEvent(int32_t event, QEN_ScriptList* arguments) {
  if (event != MSX_EVENT_DRAM_MODE) return;
  dram_ = arguments && arguments->GetCount() > 0 && arguments->GetBool(0);
  // Which of this slot's pages the turbo R serves from the top of its RAM.
  uint32_t first = 0, count = 0, ram_offset = 0;
  if (primary_slot_ == 0 && secondary_slot_ == 0) {
    first = 0, count = 4, ram_offset = 8;
  } else if (primary_slot_ == 3 && secondary_slot_ == 1 && start_page_ == 0) {
    first = 0, count = 2, ram_offset = 4;
  } else if (primary_slot_ == 3 && secondary_slot_ == 1 && start_page_ == 2) {
    first = 2, count = 2, ram_offset = 2;
  }
  if (count == 0) return;
  ZK_Mapper* ram = msx_->GetRamMapper();
  uint32_t ram_pages = ram ? ram->GetRealPageCount() : 0;
  // Without 64 KB of mapper RAM the pages named do not exist.
  if (ram_pages < 8) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t page = first + i;
    if (dram_) {
      dram_pages_[page] = ram->GetBankData(ram_pages - ram_offset + i);
      SetPagePointers(page, dram_pages_[page], nullptr);
    } else {
      dram_pages_[page] = nullptr;
      if (page >= start_page_ && page - start_page_ < GetRealPageCount()) SelectBank(page, page - start_page_);
    }
  }
}

// ---- ASCII8 ----

void MSX_Mapper_ASCII8::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  last_page_index_ = int32_t(BankMask8K(GetRealPageCount()));
  for (uint32_t page = 2; page < 6; ++page) InstallBank(page, page - 2, true);
}

void MSX_Mapper_ASCII8::Write(uint16_t address, uint8_t value) {
  if (address < 0x6000 || address >= 0x8000) return;
  SelectBank(((address / 0x800) & 3) + 2, value & uint32_t(last_page_index_));
}

void MSX_Mapper_ASCII8::Reset() {
  for (uint32_t page = 2; page < 6; ++page) SelectBank(page, page - 2);
}

// ---- ASCII16 ----

void MSX_Mapper_ASCII16::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  if (GetRealPageCount() < 4) return;
  last_page_index_ = int32_t(BankMask16K(GetRealPageCount()));
  for (uint32_t page = 2; page < 6; ++page) InstallBank(page, page & 1, true);
}

void MSX_Mapper_ASCII16::Write(uint16_t address, uint8_t value) {
  uint32_t first;
  if (address >= 0x6000 && address < 0x6800) {
    first = 2;
  } else if (address >= 0x7000 && address < 0x7800) {
    first = 4;
  } else {
    return;
  }
  uint32_t bank = value & uint32_t(last_page_index_);
  SelectBank(first, 2 * bank);
  SelectBank(first + 1, 2 * bank + 1);
}

// ---- KONAMI4 ----

void MSX_Mapper_KONAMI4::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  if (GetRealPageCount() == 0) return;
  last_page_index_ = int32_t(BankMask8K(GetRealPageCount()));
  for (uint32_t page = 2; page < 6; ++page) InstallBank(page, page - 2, true);
}

void MSX_Mapper_KONAMI4::Write(uint16_t address, uint8_t value) {
  // 4000-5FFF is fixed to the first bank.
  if (address < 0x6000 || address >= 0xC000) return;
  SelectBank(address >> 13, value & uint32_t(last_page_index_));
}

// ---- KONAMI5, KONAMISCC, KONAMISCC+ ----

MSX_Mapper_KONAMI5::MSX_Mapper_KONAMI5(MSX* machine, QEN_Array* pages, int32_t kind)
    : MSX_Mapper(machine, pages), kind_(kind) {
  scc_ = ZK_AddDevice(machine, "SCC", "", "");
  chip_ = dynamic_cast<MSX_SCC*>(scc_);
}

int32_t MSX_Mapper_KONAMI5::GetSccMode() const { return chip_ ? chip_->GetMode() : 0; }

uint32_t MSX_Mapper_KONAMI5::SccModeRegister() const { return chip_ ? chip_->GetModeRegister() : 0; }

void MSX_Mapper_KONAMI5::SetSccMode(int32_t mode) {
  if (chip_) chip_->SetMode(mode);
}

MSX_Mapper_KONAMI5::~MSX_Mapper_KONAMI5() {
  Log("DELETING MAPPER KONAMI5 - scc:%x", scc_ ? unsigned(scc_->GetHandle()) : 0u);
  if (scc_) msx_->RemoveDevice(scc_);
}

void MSX_Mapper_KONAMI5::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  Log("KONAMI_5 Slot:%d SSlot:%d", int(primary), int(secondary));
  if (kind_ == 2) {
    QEN_Array ram(32, 8);
    ZK_NewBlankPages(256 * 1024, &ram);
    TakePages(&ram);
    last_page_index_ = 31;
  } else {
    while (pages_.GetCount() < 8) AddBlankPage(pages_.GetCount());
    last_page_index_ = int32_t(BankMask8K(GetRealPageCount()));
  }
  SetSccMode(kind_ == 2 ? MSX_SCC::kModeCompatible : MSX_SCC::kModeSCC);
  for (uint32_t page = 2; page < 6; ++page) {
    bool direct = page < 4 || (page == 4 && kind_ == 2) || (page == 5 && kind_ != 2);
    InstallBank(page, page - 2, direct);
  }
}

void MSX_Mapper_KONAMI5::SccWrite(uint16_t address, uint8_t value) {
  if (scc_) scc_->WriteRegister(address & 0xFF, value);
}

void MSX_Mapper_KONAMI5::Write(uint16_t address, uint8_t value) {
  uint32_t page = address >> 13;
  int32_t scc_mode = GetSccMode();
  if (scc_mode != 0 && (address == 0xBFFE || address == 0xBFFF)) {
    SccWrite(address, value);
    SetSccMode((SccModeRegister() & 0x20) ? 2 : 1);
    return;
  }
  const uint32_t mode_register = SccModeRegister();
  bool ram_write = (mode_register & 0x10) || (page == 4 && scc_mode == 2 && (mode_register & 0x04)) ||
                   (page == 2 && (mode_register & 0x01)) || (page == 3 && (mode_register & 0x02));
  if (ram_write) {
    uint8_t* data = GetBankData(banks_[page]);
    if (data && banks_[page] < GetRealPageCount()) data[address & 0x1FFF] = value;
    return;
  }
  bool in_window = scc_mode == 2 ? address >= 0xB800 && address <= 0xBFFF : address >= 0x9800 && address <= 0x9FFF;
  if (scc_enabled_ && in_window) {
    SccWrite(address, value);
    return;
  }
  if ((address & 0x1800) != 0x1000 || page < 2 || page > 5) return;
  bool enable_register = (page == 4 && scc_mode != 2) || (page == 5 && scc_mode == 2);
  if (enable_register) {
    scc_enabled_ = scc_mode == 2 ? (value & 0x80) != 0 : (value & 0x3F) == 0x3F;
    if (scc_mode != 0) SetSccMode((mode_register & 0x20) ? 2 : 1);
  }
  SelectBank(page, value & uint32_t(last_page_index_));
}

uint32_t MSX_Mapper_KONAMI5::Read(uint16_t address) {
  bool in_window = GetSccMode() != 0 ? address >= 0xB800 && address <= 0xBFFD : address >= 0x9800 && address <= 0x9FFF;
  if (scc_enabled_ && in_window) return scc_ ? scc_->ReadRegister(address & 0xFF) & 0xFF : 0xFF;
  return ReadBanked(address);
}

void MSX_Mapper_KONAMI5::Reset() {
  if (kind_ == 2) {
    for (uint32_t i = 0; i < pages_.GetCount(); ++i) {
      auto* page = static_cast<Buffer*>(pages_.Get(int32_t(i)));
      if (page != blank_page_) std::memset(page->GetData(), 0xFF, page->GetSize());
    }
  }
  for (uint32_t page = 2; page < 6; ++page) SelectBank(page, page - 2);
}

// ---- FMPAC ----

MSX_Mapper_FMPAC::MSX_Mapper_FMPAC(MSX* machine, QEN_Array* pages) : MSX_Mapper(machine, pages) {
  std::memset(sram_, 0xFF, sizeof sram_);
  if (pages_.GetCount() == 0) {
    QEN_Array loaded(8, 8);
    ZK_LoadPagesFromFile(machine->GetPath("roms") + "msx/fmpac.rom", &loaded);
    TakePages(&loaded);
  }
  if (pages_.GetCount() != 8) {
    Log("ERROR - FMPAC ROM Size must be 64Kb");
    created_ = 0;
    return;
  }
  opll_ = machine->FindDevice("YM2413");
  if (opll_) {
    ++opll_->reference_count_;
  } else {
    opll_ = ZK_AddDevice(machine, "YM2413", "", "");
  }
}

MSX_Mapper_FMPAC::~MSX_Mapper_FMPAC() {
  if (opll_) msx_->RemoveDevice(opll_);
}

void MSX_Mapper_FMPAC::SetSlot(uint8_t primary, uint8_t secondary, uint32_t) {
  ZK_Mapper::SetSlot(primary, secondary, 2);
  for (uint32_t page = 2; page < 6; ++page) InstallBank(page, page, false);
}

void MSX_Mapper_FMPAC::Write(uint16_t address, uint8_t value) {
  uint32_t offset = address & 0x3FFF;
  switch (offset) {
    case 0x3FF4: opll_latch_ = value; return;
    case 0x3FF5:
      if (opll_) opll_->WriteRegister(opll_latch_, value);
      return;
    case 0x3FF6:
      control_ = value & 0x11;
      if (control_ & 0x10) {
        unlock1_ = unlock2_ = 0;
        sram_enabled_ = false;
      }
      return;
    case 0x3FF7: bank_ = value & 3; return;
    case 0x1FFE:
    case 0x1FFF:
      if (control_ & 0x10) return;
      (offset == 0x1FFE ? unlock1_ : unlock2_) = value;
      sram_enabled_ = unlock1_ == 0x4D && unlock2_ == 0x69;
      return;
    default:
      if (offset < 0x1FFE && sram_enabled_) sram_[offset] = value;
  }
}

uint32_t MSX_Mapper_FMPAC::Read(uint16_t address) {
  uint32_t offset = address & 0x3FFF;
  if (offset == 0x3FF6) return control_;
  if (offset == 0x3FF7) return bank_;
  if (sram_enabled_) {
    if (offset < 0x1FFE) return sram_[offset];
    if (offset == 0x1FFE) return unlock1_;
    if (offset == 0x1FFF) return unlock2_;
    return 0xFF;
  }
  const uint8_t* data = GetBankData(bank_ * 2u + offset / 0x2000);
  return data ? data[address & 0x1FFF] : 0xFF;
}

void MSX_Mapper_FMPAC::Reset() {
  unlock1_ = unlock2_ = 0xFF;
  control_ = bank_ = opll_latch_ = 0;
  sram_enabled_ = false;
}

// ---- MSXDOS2 and ROOKIEDRIVENX ----

void MSX_Mapper_MSXDOS2::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  uint32_t banks = GetRealPageCount() / 2;
  registers_[0] = 0;
  registers_[1] = banks > 0 ? banks - 1 : 0;
  for (uint32_t page = 2; page < 6; ++page) InstallBank(page, 2 * registers_[(page - 2) / 2] + (page & 1), false);
}

void MSX_Mapper_MSXDOS2::SetRegister(uint32_t index, uint32_t value) {
  if (value == registers_[index]) return;
  uint32_t banks = GetRealPageCount() / 2;
  if (banks == 0) return;
  if (value >= banks) value %= banks;
  registers_[index] = value;
  SelectBank(2 + 2 * index, 2 * value);
  SelectBank(3 + 2 * index, 2 * value + 1);
}

void MSX_Mapper_MSXDOS2::Write(uint16_t address, uint8_t value) {
  if (address < 0x4000 || address >= 0xC000) return;
  SetRegister(address < 0x8000 ? 0 : 1, value);
}

MSX_Mapper_RookieDriveNX::MSX_Mapper_RookieDriveNX(MSX* machine, QEN_Array* pages)
    : MSX_Mapper_MSXDOS2(machine, pages) {
  QEN_Array loaded(64, 8);
  if (ZK_LoadPagesFromFile(machine->GetPath("roms") + "msx/rookiedrivenx.rom", &loaded) && loaded.GetCount() > 0)
    TakePages(&loaded);
  ZK_FreePages(&loaded);
  while (pages_.GetCount() < 64) AddBlankPage(pages_.GetCount());
  controller_ = ZK_AddDevice(machine, "CH376DS", "", "");
  PlaceController(0x20);
}

MSX_Mapper_RookieDriveNX::~MSX_Mapper_RookieDriveNX() {
  if (!controller_) return;
  ZK_CPU* cpu = msx_->GetCPU();
  for (uint16_t port = 0x20; port < 0x24; ++port)
    if (cpu && cpu->GetPortDevice(port) == controller_) cpu->RemovePortDevice(port);
  controller_->ports_.clear();
  msx_->RemoveDevice(controller_);
}

void MSX_Mapper_RookieDriveNX::PlaceController(uint16_t base) {
  ZK_CPU* cpu = msx_->GetCPU();
  if (!controller_ || !cpu) return;
  // The ports go with the device, so a device freed first leaves none behind.
  for (uint16_t port : controller_->ports_) cpu->RemovePortDevice(port);
  controller_->ports_.clear();
  for (uint16_t port = base; port < base + 2; ++port) {
    if (cpu->HasPortDevice(port)) continue;
    cpu->SetPortDevice(port, controller_);
    controller_->ports_.push_back(port);
  }
}

void MSX_Mapper_RookieDriveNX::Write(uint16_t address, uint8_t value) {
  if (address < 0x6000 || address >= 0x7000) return;
  if (value == registers_[0]) return;
  PlaceController((value & 0x80) ? 0x22 : 0x20);
  registers_[0] = value & 0x1F;
  SelectBank(2, 2 * registers_[0]);
  SelectBank(3, 2 * registers_[0] + 1);
}

// ---- GENERIC, BASIC, ROMPLAIN ----

void MSX_Mapper_GENERIC::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  uint32_t count = GetRealPageCount();
  if (count >= 1 && count <= 4) {
    const uint8_t* first = GetBankData(0);
    if (StartsWithAB(first) && Word(first, 2) == 0) {
      // A BASIC program: it runs from 8000h.
      while (pages_.GetCount() < 2) AddBlankPage(pages_.GetCount());
      InstallBank(4, 0, true);
      InstallBank(5, 1, true);
    } else {
      for (uint32_t page = 2; page < 6; ++page) InstallBank(page, (page - 2) % count, true);
    }
  } else if (count >= 6 && count <= 8) {
    for (uint32_t page = 0; page < count; ++page) InstallBank(page, page, true);
  }
}

void MSX_Mapper_BASIC::SetSlot(uint8_t primary, uint8_t secondary, uint32_t) {
  ZK_Mapper::SetSlot(primary, secondary, 4);
  while (pages_.GetCount() < 2) AddBlankPage(pages_.GetCount());
  InstallBank(4, 0, false);
  InstallBank(5, 1, false);
}

uint32_t MSX_Mapper_ROMPlain::GuessStartAddress() {
  uint32_t counters[3] = {};
  for (uint32_t block = 0; block < 2; ++block) {
    if (2 * block >= GetRealPageCount()) break;
    const uint8_t* data = GetBankData(2 * block);
    if (!StartsWithAB(data)) continue;
    for (uint32_t offset = 2; offset <= 8; offset += 2) {
      uint32_t word = Word(data, offset);
      if (word == 0) continue;
      int32_t region = int32_t(word / 0x4000) - int32_t(block);
      if (region >= 0 && region <= 2) ++counters[region];
    }
  }
  if (counters[1] > 0 && counters[1] >= counters[0] && counters[1] >= counters[2]) return 0x4000;
  if (counters[0] > 0 && counters[0] >= counters[2]) return 0;
  if (counters[2] > 0) return 0x8000;
  return 0x4000;
}

void MSX_Mapper_ROMPlain::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  uint32_t size = GetRealPageCount() * 8;  // KB
  bool at_4000 = size > 16 && size <= 48 && GuessStartAddress() == 0x4000;
  static constexpr uint8_t kLayout32At4000[8] = {0, 1, 0, 1, 2, 3, 2, 3};
  static constexpr uint8_t kLayout48At4000[8] = {0, 1, 0, 1, 2, 3, 4, 5};
  static constexpr uint8_t kLayout48[8] = {0, 1, 2, 3, 4, 5, 0, 1};
  for (uint32_t page = 0; page < 8; ++page) {
    uint32_t bank;
    if (size <= 8) {
      bank = 0;
    } else if (size <= 16) {
      bank = page & 1;
    } else if (size <= 32) {
      bank = at_4000 ? kLayout32At4000[page] : page & 3;
    } else if (size <= 48) {
      bank = at_4000 ? kLayout48At4000[page] : kLayout48[page];
    } else if (size <= 64) {
      bank = page;
    } else {
      // Too large to lay out: every page shows the first bank.
      Install(page);
      continue;
    }
    InstallBank(page, bank, false);
  }
}

// ---- SUPER LODE RUNNER ----

void MSX_Mapper_SuperLodeRunner::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  uint32_t banks = GetRealPageCount() / 2;
  last_page_index_ = banks > 0 ? int32_t(banks - 1) : 0;
  InstallBank(4, 0, true);
  InstallBank(5, 1, true);
  Listen(MSX_EVENT_MEM_WRITE);
}

void MSX_Mapper_SuperLodeRunner::Switch(uint8_t value) {
  uint32_t bank = value & uint32_t(last_page_index_);
  SelectBank(4, 2 * bank);
  SelectBank(5, 2 * bank + 1);
}

void MSX_Mapper_SuperLodeRunner::Write(uint16_t address, uint8_t value) {
  if (address == 0) Switch(value);
}

void MSX_Mapper_SuperLodeRunner::OnMachineEvent(int32_t event, QEN_ScriptList* arguments) {
  if (event != MSX_EVENT_MEM_WRITE || !arguments || arguments->GetCount() < 2) return;
  if (arguments->GetInt(0) == 0) Switch(uint8_t(arguments->GetInt(1)));
}

// ---- R-TYPE ----

void MSX_Mapper_RTYPE::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  static constexpr uint32_t kBanks[4] = {46, 47, 0, 1};
  for (uint32_t page = 2; page < 6; ++page) InstallBank(page, kBanks[page - 2], true);
}

void MSX_Mapper_RTYPE::Write(uint16_t address, uint8_t value) {
  if (address < 0x7000 || address >= 0x8000) return;
  uint32_t bank = value & ((value & 0x10) ? 0x17u : 0x0Fu);
  SelectBank(4, 2 * bank);
  SelectBank(5, 2 * bank + 1);
}
