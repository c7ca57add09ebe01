// The mapper base: memory as a list of 8 KB pages that banks switch into the
// eight 8 KB pages of the address space. Cartridge and RAM mappers derive
// from it; the machine keeps and deletes them.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "machines/framework/zk_memory_interface.h"

class Buffer;
class ZK_Machine;

class ZK_Mapper : public ZK_Memory_Interface {
 public:
  static constexpr uint64_t kTypeMask = (1ull << 45) | (1ull << 3);

  // Takes the pages (8192-byte Buffers) of the list; the caller's list is emptied.
  ZK_Mapper(ZK_Machine* machine, QEN_Array* pages);
  void Write(uint16_t address, uint8_t value) override {}
  // The byte the CPU reads through the page's direct pointer: a peek or a
  // debug-mode fetch that comes here must see what the program sees.
  uint32_t Read(uint16_t address) override {
    const uint8_t* page = read_pages_[address >> 13];
    return page ? page[address & 0x1FFF] : 0xFF;
  }
  void Reset() override {}
  // Frees the page buffers.
  ~ZK_Mapper() override;
  virtual void SelectBank(uint32_t page, uint32_t bank);
  virtual uint8_t GetBank(uint32_t page);
  virtual void SetPagePointers(uint32_t page, uint8_t* read, uint8_t* write);
  virtual void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page);
  // Comma-separated hexadecimal bytes written into the page list; "#hex"
  // moves the write offset (bytes of the list, not CPU addresses).
  virtual void ApplyPatch(const QEN_String& patch);

  // The shared page of 0xFF bytes, made on first use; null when out of memory.
  Buffer* GetBlankPage();
  // Inserts the blank page at the index, or appends it past the end.
  void AddBlankPage(uint32_t index);
  // Replaces the page list with the list's pages (the list is emptied).
  void TakePages(QEN_Array* pages);
  void CopyOut(uint8_t* out, uint32_t length) const;
  void ClearPages();
  uint32_t GetRealPageCount() const { return pages_.GetCount() - blank_count_; }
  // The bytes of a bank; banks past the list show the blank page.
  uint8_t* GetBankData(uint32_t bank);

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
  uint32_t blank_count_ = 0;
  Buffer* blank_page_ = nullptr;

 private:
  // Frees the pages this mapper owns (not the shared blank page) and empties the list.
  void FreeOwnPages();

  EngineHandle handle_ = 0;
};
