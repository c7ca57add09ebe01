// The mapper base: memory as a list of 8 KB pages that banks switch into the
// eight 8 KB pages of the address space. Cartridge and RAM mappers derive
// from it; the machine keeps and deletes them.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "machines/framework/zk_memory_interface.h"

class ZK_Machine;

class ZK_Mapper : public ZK_Memory_Interface {
 public:
  static constexpr uint64_t kTypeMask = 1ull << 42;

  // Takes the pages (8192-byte Buffers) of the list; the caller's list is emptied.
  ZK_Mapper(ZK_Machine* machine, QEN_Array* pages);
  void Write(uint16_t address, uint8_t value) override {}
  uint32_t Read(uint16_t address) override { return 0xFF; }
  void Reset() override {}
  // Frees the page buffers.
  ~ZK_Mapper() override;
  virtual void SelectBank(uint32_t page, uint32_t bank);
  virtual uint8_t GetBank(uint32_t page);
  virtual void SetPagePointers(uint32_t page, uint8_t* read, uint8_t* write);
  virtual void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page);
  // Patch texts belong to the cartridge mappers that know their ROMs.
  virtual void ApplyPatch(const QEN_String& patch) {}

  ZK_Mapper(const ZK_Mapper&) = delete;
  ZK_Mapper& operator=(const ZK_Mapper&) = delete;

  QEN_String GetName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }
  EngineHandle GetHandle() const { return handle_; }

  ZK_Machine* machine_;
  QEN_String name_;
  QEN_Array pages_;
  int32_t last_page_index_ = -1;
  uint32_t start_page_ = 0;
  uint8_t primary_slot_ = 0, secondary_slot_ = 0;
  uint32_t banks_[8] = {};
  uint8_t read_enable_[8] = {};
  uint8_t write_enable_[8] = {};
  uint8_t created_ = 1;

 private:
  EngineHandle handle_ = 0;
};
