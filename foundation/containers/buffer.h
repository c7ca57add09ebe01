// Buffer: a plain block of bytes with its size, owned by the buffer. Script
// buffers, downloads, compiled scripts held in memory and emulated ROM and RAM
// pages are all Buffers. Growth is exact (no spare capacity).
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"

class Buffer {
 public:
  static constexpr uint64_t kTypeMask = 0x100000;

  Buffer();
  // A block of n bytes (contents undefined), none for 0; a failed allocation
  // leaves the buffer empty.
  explicit Buffer(uint32_t n);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Drops the block and allocates n new bytes; true for 0 or on success, false
  // (the buffer then empty) when the allocation fails.
  bool Allocate(uint32_t n);
  // Adds n undefined bytes after the old ones; on failure nothing changes.
  void Grow(uint32_t n);
  // Enlarges like Grow; shrinking only changes the size and keeps the block.
  void Resize(uint32_t n);
  // A block of exactly n bytes holding the first min(size, n) bytes (none for 0).
  // On failure the buffer keeps its old block and size.
  void Reallocate(uint32_t n);

  uint32_t GetSize() const { return size; }
  uint8_t* GetData() const { return data; }
  EngineHandle GetHandle() const { return handle_; }

  uint64_t typeMask = kTypeMask;
  uint32_t size = 0;
  uint8_t* data = nullptr;

 private:
  EngineHandle handle_ = 0;
};
