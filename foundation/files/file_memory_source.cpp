// The memory source.
#include "foundation/files/file_memory_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/core/memory.h"

namespace {

uint32_t ClampToCount(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

}  // namespace

FileMemorySource* FileMemorySource::Create(void* block, uint32_t size, bool writing) {
  if (size == 0) return nullptr;
  bool owned = block == nullptr;
  if (owned) {
    block = MemAlloc(size);
    if (!block) return nullptr;
    std::memset(block, 0, size);
    writing = true;
  }
  auto* source = new (std::nothrow) FileMemorySource(static_cast<uint8_t*>(block), size, writing, owned);
  if (!source && owned) MemFree(block);
  return source;
}

FileMemorySource::~FileMemorySource() {
  if (!shallow_ && owned_) MemFree(block_);
}

FileSource* FileMemorySource::ShallowCopy() const {
  auto* copy = new (std::nothrow) FileMemorySource(block_, block_size_, writing_, owned_);
  if (!copy) return nullptr;
  copy->cursor_ = cursor_;
  copy->shallow_ = true;
  return copy;
}

uint32_t FileMemorySource::Read(uint8_t* out, uint32_t n, uint8_t key) {
  uint32_t got = static_cast<uint32_t>(std::min<uint64_t>(n, block_ + block_size_ - cursor_));
  std::memcpy(out, cursor_, got);
  cursor_ += got;
  FileRemoveKey(out, got, key);
  return got;
}

void FileMemorySource::PushBack(uint8_t /*byte*/, uint8_t /*key*/) {
  if (cursor_ > block_) --cursor_;
}

uint32_t FileMemorySource::Write(const void* buffer, uint32_t size, uint32_t count) {
  uint32_t n = ClampToCount(static_cast<uint64_t>(size) * count);
  if (!buffer || n == 0) return 0;
  // The block has a fixed size: what does not fit is dropped.
  uint32_t room = static_cast<uint32_t>(block_ + block_size_ - cursor_);
  uint32_t put = std::min(n, room);
  std::memcpy(cursor_, buffer, put);
  cursor_ += put;
  return put;
}

int FileMemorySource::SeekTo(int64_t offset) {
  // The cursor never leaves the block.
  int64_t target = std::clamp<int64_t>(offset, 0, block_size_);
  cursor_ = block_ + target;
  return static_cast<int>(target);
}

int FileMemorySource::Seek(int64_t offset, int origin) {
  int64_t base = -1;
  if (origin == 0) base = 0;
  if (origin == 1) base = cursor_ - block_;
  if (origin == 2) base = block_size_;
  if (base < 0) {
    cursor_ = block_;
    return 0;
  }
  return SeekTo(base + offset);
}
