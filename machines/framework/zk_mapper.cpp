// The mapper base's bank switching and page ownership.
#include "machines/framework/zk_mapper.h"

#include <cstring>
#include <new>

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
  FreeOwnPages();
  delete blank_page_;
}

void ZK_Mapper::FreeOwnPages() {
  for (uint32_t i = 0; i < pages_.GetCount(); ++i) {
    auto* page = static_cast<Buffer*>(pages_.Get(int32_t(i)));
    if (page != blank_page_) delete page;
  }
  pages_.Clear();
  blank_count_ = 0;
}

Buffer* ZK_Mapper::GetBlankPage() {
  if (!blank_page_) {
    auto* page = new (std::nothrow) Buffer(kZKPageSize);
    if (!page || page->GetSize() != kZKPageSize) {
      delete page;
      return nullptr;
    }
    std::memset(page->GetData(), 0xFF, kZKPageSize);
    blank_page_ = page;
  }
  return blank_page_;
}

void ZK_Mapper::AddBlankPage(uint32_t index) {
  Buffer* blank = GetBlankPage();
  if (!blank) return;
  int32_t added = index < pages_.GetCount() ? pages_.Insert(blank, int32_t(index)) : pages_.Push(blank);
  if (added >= 0) ++blank_count_;
}

void ZK_Mapper::TakePages(QEN_Array* pages) {
  FreeOwnPages();
  if (pages) {
    for (uint32_t i = 0; i < pages->GetCount(); ++i) pages_.Push(pages->Get(int32_t(i)));
    pages->Clear();
  }
  last_page_index_ = int32_t(pages_.GetCount()) - 1;
}

void ZK_Mapper::CopyOut(uint8_t* out, uint32_t length) const {
  for (uint32_t i = 0; i < pages_.GetCount() && length > 0; ++i) {
    uint32_t n = length < kZKPageSize ? length : kZKPageSize;
    std::memcpy(out, static_cast<Buffer*>(pages_.Get(int32_t(i)))->GetData(), n);
    out += n;
    length -= n;
  }
}

void ZK_Mapper::ClearPages() {
  for (uint32_t i = 0; i < pages_.GetCount(); ++i) {
    auto* page = static_cast<Buffer*>(pages_.Get(int32_t(i)));
    if (page != blank_page_) std::memset(page->GetData(), 0, kZKPageSize);
  }
}

uint8_t* ZK_Mapper::GetBankData(uint32_t bank) {
  if (bank < pages_.GetCount()) return static_cast<Buffer*>(pages_.Get(int32_t(bank)))->GetData();
  Buffer* blank = GetBlankPage();
  return blank ? blank->GetData() : nullptr;
}

namespace {

// Hexadecimal digits; any other character makes the whole item 0.
uint32_t ParsePatchHex(const char* text, int length) {
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return 0;
    value = value * 16 + uint32_t(digit);
  }
  return value;
}

}  // namespace

void ZK_Mapper::ApplyPatch(const QEN_String& patch) {
  constexpr int kMaxItems = 8;
  if (patch.IsEmpty()) return;
  const char* chars = patch.CStr();
  int length = patch.GetLength();
  uint64_t offset = 0;
  int start = 0;
  for (int item = 0; item < kMaxItems && start <= length; ++item) {
    int end = start;
    while (end < length && chars[end] != ',') ++end;
    if (end > start && chars[start] == '#') {
      offset = ParsePatchHex(chars + start + 1, end - start - 1);
    } else {
      uint8_t value = uint8_t(ParsePatchHex(chars + start, end - start));
      uint64_t page = offset / kZKPageSize;
      // The blank page is shared by every blank entry: a patch never reaches it.
      if (page < pages_.GetCount()) {
        auto* buffer = static_cast<Buffer*>(pages_.Get(int32_t(page)));
        if (buffer != blank_page_) buffer->GetData()[offset % kZKPageSize] = value;
      }
      ++offset;
    }
    start = end + 1;
  }
}

void ZK_Mapper::SelectBank(uint32_t page, uint32_t bank) {
  if (page >= 8) return;
  banks_[page] = bank;
  // A bank past the list shows the blank page and takes no direct writes.
  bool real = bank < pages_.GetCount() && pages_.Get(int32_t(bank)) != blank_page_;
  uint8_t* data = GetBankData(bank);
  read_pages_[page] = read_enable_[page] ? data : nullptr;
  write_pages_[page] = write_enable_[page] && real ? data : nullptr;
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
