// The MSX side of the mapper base: bank changes re-install the page in the
// CPU and are reported to scripts; mappers place themselves in the slot
// table and may follow machine events. Also the factory of the ROM and RAM
// mappers by configuration name.
#pragma once
#include <cstdint>

#include "machines/framework/zk_mapper.h"

class MSX;
class MSX_Memory;
class QEN_ScriptList;

class MSX_Mapper : public ZK_Mapper {
 public:
  MSX_Mapper(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper() override;
  void SelectBank(uint32_t page, uint32_t bank) override;
  void SetPagePointers(uint32_t page, uint8_t* read, uint8_t* write) override;
  // Machine events 6, 10 and 12, for the mappers that joined them.
  virtual void OnMachineEvent(int32_t event, QEN_ScriptList* arguments) {}

  // Bank masks: 32 KB doubled until it holds the real pages, in 8 or 16 KB banks.
  static uint32_t BankMask8K(uint32_t real_pages);
  static uint32_t BankMask16K(uint32_t real_pages);

 protected:
  MSX_Memory* GetMemory() const;
  // Puts this mapper in the slot table at the page of its slot.
  void Install(uint32_t page);
  // Installs the page with direct reads (and writes) on, showing the bank.
  void InstallBank(uint32_t page, uint32_t bank, bool direct_read, bool direct_write = false);
  // Installs the page with no direct pointers: every access comes to Read and Write.
  void InstallIndirect(uint32_t page);
  // A byte of the bank the address's page shows.
  uint8_t ReadBanked(uint16_t address);
  void Listen(int32_t event);

  MSX* msx_;
};

// The mapper of a configuration name over the pages (emptied when taken);
// null for names no mapper class answers (*known false) and for mappers that
// failed to build.
MSX_Mapper* MSX_NewMapper(MSX* machine, const QEN_String& name, QEN_Array* pages, bool* known = nullptr);
// The configuration names MSX_NewMapper knows, by index; null past the last.
const char* MSX_MapperName(uint32_t index);
