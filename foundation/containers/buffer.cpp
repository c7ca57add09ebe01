#include "foundation/containers/buffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/memory.h"

Buffer::Buffer() { handle_ = HandleRegister(this, kTypeMask); }

Buffer::Buffer(uint32_t n) : Buffer() { Allocate(n); }

Buffer::~Buffer() {
  HandleUnregister(handle_);
  MemFree(data);
  data = nullptr;
  size = 0;
}

bool Buffer::Allocate(uint32_t n) {
  MemFree(data);
  data = nullptr;
  size = 0;
  if (n == 0) return true;
  data = static_cast<uint8_t*>(MemAlloc(n));
  if (!data) return false;
  size = n;
  return true;
}

void Buffer::Grow(uint32_t n) {
  if (n == 0) return;
  if (n > UINT32_MAX - size) return;  // the size field cannot hold the result
  Reallocate(size + n);
}

void Buffer::Resize(uint32_t n) {
  if (n > size)
    Grow(n - size);
  else
    size = n;
}

void Buffer::Reallocate(uint32_t n) {
  if (n == size) return;
  uint8_t* block = nullptr;
  if (n != 0) {
    block = static_cast<uint8_t*>(MemAlloc(n));
    if (!block) return;
    if (data) std::memcpy(block, data, std::min(size, n));
  }
  MemFree(data);
  data = block;
  size = n;
}
