// Blocks of one size carved from chunks (64 KB unless asked otherwise): for
// small objects made and dropped by the million (script values), where the C
// library's per-block bookkeeping and header cost more than the object itself.
//
// Chunks come from the counting allocator (MemAllocAligned) and go back to it
// when their last block is released, except one empty chunk kept for the next
// allocation; so the used total counts whole chunks while blocks are out.
// Any thread may allocate and release; a short spin lock guards the pool.
// Under AddressSanitizer a released block and a gap after every block stay
// poisoned, so a use after release or a write past the block is reported.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/core/memory.h"

class FixedBlockPool {
 public:
  static constexpr size_t kChunkBytes = size_t{64} * 1024;

  // block_size is rounded up to a multiple of the alignment (16, or 8 for
  // blocks of pointers and words only: arrays of 56-byte slots waste no
  // tail then); at most 4 KB. With
  // blocks_per_chunk 0 a chunk takes 64 KB; else it holds that many blocks
  // (at most what 64 KB holds) in the least power of two of bytes. One block per chunk makes each block its own
  // heap block, which a leak checker can follow.
  explicit FixedBlockPool(size_t block_size, uint32_t blocks_per_chunk = 0, size_t alignment = 16);
  // Frees the chunks: every block must be back.
  ~FixedBlockPool();
  FixedBlockPool(const FixedBlockPool&) = delete;
  FixedBlockPool& operator=(const FixedBlockPool&) = delete;

  // A block of the pool's size and alignment, or null when the heap fails.
  void* Allocate();
  // Gives back a block of this pool (null is ignored).
  void Release(void* block);

  size_t GetBlockSize() const { return block_size_; }
  uint32_t GetBlocksPerChunk() const { return per_chunk_; }
  size_t GetChunkBytes() const { return chunk_bytes_; }
  // Chunks held (with blocks out, or the one kept empty) and blocks out.
  uint32_t GetChunkCount() const;
  uint32_t GetLiveCount() const;

  // The process's pool of blocks of this size (rounded up to 16), shared by
  // every class that takes its blocks here; null above kSharedMost bytes.
  // Never destroyed: pooled objects may be freed after every static is gone.
  // Under AddressSanitizer a chunk holds one block, so a lost one is a leak.
  static constexpr size_t kSharedMost = 128;
  static FixedBlockPool* Shared(size_t size) {
    if (size > kSharedMost) return nullptr;
    size_t index = size ? (size - 1) / 16 : 0;
    FixedBlockPool* pool = shared_[index].load(std::memory_order_acquire);
    return pool ? pool : MakeShared(index);
  }
  // A block of the shared pool of this size, or a heap block above
  // kSharedMost; null when the heap fails. ReleaseShared takes it back, given
  // the same size. Inline: most callers pass a constant size, which picks the
  // pool at compile time.
  static void* AllocateShared(size_t size) noexcept {
    FixedBlockPool* pool = Shared(size);
    return pool ? pool->Allocate() : MemAlloc(size);
  }
  static void ReleaseShared(void* block, size_t size) noexcept {
    if (FixedBlockPool* pool = Shared(size))
      pool->Release(block);
    else
      MemFree(block);
  }

 private:
  struct Chunk;
  class Hold;

  static FixedBlockPool* MakeShared(size_t index);

  // The shared pools by steps of 16 bytes, made on first use; zero before
  // any constructor runs, so objects made by static constructors find them.
  static inline std::atomic<FixedBlockPool*> shared_[kSharedMost / 16] = {};

  Chunk* NewChunk();
  void Link(Chunk* chunk);
  void Unlink(Chunk* chunk);
  void PoisonChunk(Chunk* chunk) const;

  size_t block_size_;
  size_t stride_;       // block and, under the sanitizer, its poisoned gap
  size_t chunk_bytes_;  // a power of two: a chunk is aligned to its size
  uint32_t per_chunk_;
  Chunk* room_ = nullptr;   // chunks with a free block, most recent first
  Chunk* spare_ = nullptr;  // the empty chunk kept
  uint32_t chunks_ = 0;
  uint32_t live_ = 0;
  mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};

// A base for small objects made by the thousand (tree nodes, records): they
// and their derived classes take blocks of the shared pool of their size, a
// larger derived class a heap block. Deleting through a base needs a virtual
// destructor, as always, so that the size freed is the object's own.
struct PooledObject {
  static void* operator new(size_t size) {
    void* block = FixedBlockPool::AllocateShared(size);
    if (!block) throw std::bad_alloc();
    return block;
  }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return FixedBlockPool::AllocateShared(size);
  }
  static void* operator new(size_t, void* at) noexcept { return at; }
  static void operator delete(void* block, size_t size) noexcept { FixedBlockPool::ReleaseShared(block, size); }
  static void operator delete(void*, void*) noexcept {}
};
