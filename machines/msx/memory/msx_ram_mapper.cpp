// The memory mapper RAM.
#include "machines/msx/memory/msx_ram_mapper.h"

#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/msx.h"
#include "script/runtime/qen_script_list.h"

MSX_Mapper_RAM::MSX_Mapper_RAM(MSX* machine, QEN_Array* pages) : MSX_Mapper(machine, pages) {
  ClearPages();
  Listen(MSX_EVENT_MEM_CHANGE_RAM_BANK);
  Listen(MSX_EVENT_DRAM_MODE);
}

uint32_t MSX_Mapper_RAM::BankOf(uint16_t address) const {
  MSX_Memory* memory = GetMemory();
  uint32_t reg = memory ? memory->GetMapperRegister(address >> 14) : 3 - (address >> 14);
  return (2 * reg + ((address >> 13) & 1)) & 0xFF;
}

bool MSX_Mapper_RAM::Hidden(uint32_t bank) const { return dram_ && int64_t(bank) >= int64_t(GetSizeKB()) / 8 - 8; }

void MSX_Mapper_RAM::Write(uint16_t address, uint8_t value) {
  uint32_t bank = BankOf(address);
  if (Hidden(bank) || bank >= GetRealPageCount()) return;
  GetBankData(bank)[address & 0x1FFF] = value;
}

uint32_t MSX_Mapper_RAM::Read(uint16_t address) {
  uint32_t bank = BankOf(address);
  if (Hidden(bank) || bank >= GetRealPageCount()) return 0xFF;
  return GetBankData(bank)[address & 0x1FFF];
}

void MSX_Mapper_RAM::SelectFromRegisters() {
  MSX_Memory* memory = GetMemory();
  for (uint32_t page = 0; page < 8; ++page) {
    uint32_t reg = memory ? memory->GetMapperRegister(page / 2) : 3 - page / 2;
    SelectBank(page, reg * 2 + (page & 1));
  }
}

void MSX_Mapper_RAM::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  for (uint32_t page = 0; page < 8; ++page) {
    Install(page);
    read_enable_[page] = write_enable_[page] = 1;
  }
  SelectFromRegisters();
}

void MSX_Mapper_RAM::OnMachineEvent(int32_t event, QEN_ScriptList* arguments) {
  if (event == MSX_EVENT_MEM_CHANGE_RAM_BANK) {
    if (!arguments || arguments->GetCount() < 2) return;
    uint32_t index = uint32_t(arguments->GetInt(0)) & 3;
    uint32_t segment = uint32_t(arguments->GetInt(1));
    bool hide = dram_ && int64_t(segment) >= int64_t(GetSizeKB()) / 16 - 4;
    for (uint32_t page = 2 * index; page < 2 * index + 2; ++page) {
      uint32_t bank = 2 * segment + (page & 1);
      if (hide) {
        banks_[page] = bank;
        SetPagePointers(page, nullptr, nullptr);
      } else {
        SelectBank(page, bank);
      }
    }
  } else if (event == MSX_EVENT_DRAM_MODE) {
    dram_ = arguments && arguments->GetCount() > 0 && arguments->GetBool(0);
    if (!dram_) {
      SelectFromRegisters();
      return;
    }
    for (uint32_t page = 0; page < 8; ++page)
      if (Hidden(GetBank(page))) SetPagePointers(page, nullptr, nullptr);
  }
}
