// The memory mapper RAM: 16 KB segments chosen by the slot system's registers
// on ports FC-FF, with the turbo R's DRAM mode that hides its top 64 KB.
#pragma once
#include <cstdint>

#include "machines/msx/memory/msx_mapper.h"

class MSX_Mapper_RAM : public MSX_Mapper {
 public:
  MSX_Mapper_RAM(MSX* machine, QEN_Array* pages);
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  void OnMachineEvent(int32_t event, QEN_ScriptList* arguments) override;

  uint32_t GetSizeKB() const { return GetRealPageCount() * 8; }
  bool IsDramMode() const { return dram_; }

 private:
  // The 8 KB bank the registers give an address, and whether DRAM mode hides it.
  uint32_t BankOf(uint16_t address) const;
  bool Hidden(uint32_t bank) const;
  void SelectFromRegisters();

  bool dram_ = false;
};
