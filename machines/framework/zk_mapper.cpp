// The mapper base's bank switching and page ownership.
#include "machines/framework/zk_mapper.h"

#include "foundation/containers/buffer.h"
#include "machines/framework/zk_rom_pages.h"

ZK_Mapper::ZK_Mapper(ZK_Machine* machine, QEN_Array* pages) : machine_(machine), pages_(8, 8) {
  if (pages) {
    for (uint32_t i = 0; i < pages->GetCount(); ++i) pages_.Push(pages->Get(int32_t(i)));
    pages->Clear();
  }
  last_page_index_ = int32_t(pages_.GetCount()) - 1;
  handle_ = HandleRegister(this, kTypeMask);
}

ZK_Mapper::~ZK_Mapper() {
  HandleUnregister(handle_);
  ZK_FreePages(&pages_);
}

void ZK_Mapper::SelectBank(uint32_t page, uint32_t bank) {
  if (page >= 8) return;
  banks_[page] = bank;
  auto* buffer = bank < pages_.GetCount() ? static_cast<Buffer*>(pages_.Get(int32_t(bank))) : nullptr;
  uint8_t* data = buffer ? buffer->GetData() : nullptr;
  read_pages_[page] = read_enable_[page] ? data : nullptr;
  write_pages_[page] = write_enable_[page] ? data : nullptr;
}

uint8_t ZK_Mapper::GetBank(uint32_t page) { return page < 8 ? uint8_t(banks_[page]) : 0; }

void ZK_Mapper::SetPagePointers(uint32_t page, uint8_t* read, uint8_t* write) {
  if (page >= 8) return;
  read_pages_[page] = read;
  write_pages_[page] = write;
}

void ZK_Mapper::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  primary_slot_ = primary;
  secondary_slot_ = secondary;
  start_page_ = start_page;
}
