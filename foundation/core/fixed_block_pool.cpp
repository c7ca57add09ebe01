#include "foundation/core/fixed_block_pool.h"

#include <new>
#include <thread>

#include "foundation/core/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KOLVEN_POOL_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define KOLVEN_POOL_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
constexpr size_t kGapBytes = 16;
#else
#define KOLVEN_POOL_POISON(at, size) ((void)(at), (void)(size))
#define KOLVEN_POOL_UNPOISON(at, size) ((void)(at), (void)(size))
constexpr size_t kGapBytes = 0;
#endif

// At the start of every chunk; the blocks follow it. A chunk is aligned to its
// size, so a block finds its chunk by masking its address.
struct FixedBlockPool::Chunk {
  Chunk* prev = nullptr;
  Chunk* next = nullptr;
  void* free = nullptr;  // released blocks, each holding the next one's address
  uint32_t carved = 0;   // blocks handed out at least once, from the first
  uint32_t live = 0;
  bool listed = false;  // in the room list
};

namespace {

constexpr size_t kHeaderBytes = 48;  // a multiple of 16: the blocks stay aligned

}  // namespace

class FixedBlockPool::Hold {
 public:
  // The wait stays out of line: the uncontended take is one exchange, and the
  // callers keep no registers for a loop they almost never run.
  explicit Hold(std::atomic_flag& flag) : flag_(flag) {
    if (flag_.test_and_set(std::memory_order_acquire)) Wait(flag_);
  }
  ~Hold() { flag_.clear(std::memory_order_release); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  [[gnu::noinline]] static void Wait(std::atomic_flag& flag) {
    do std::this_thread::yield();
    while (flag.test_and_set(std::memory_order_acquire));
  }

  std::atomic_flag& flag_;
};

FixedBlockPool::FixedBlockPool(size_t block_size, uint32_t blocks_per_chunk, size_t alignment) {
  static_assert(sizeof(Chunk) <= kHeaderBytes, "the chunk header outgrew its room");
  if (block_size == 0) block_size = 1;
  if (block_size > 4096) block_size = 4096;
  const size_t round = alignment == 8 ? 7 : 15;
  block_size_ = (block_size + round) & ~round;
  stride_ = block_size_ + kGapBytes;
  uint32_t most = static_cast<uint32_t>((kChunkBytes - kHeaderBytes) / stride_);
  if (blocks_per_chunk == 0 || blocks_per_chunk >= most) {
    chunk_bytes_ = kChunkBytes;
  } else {
    chunk_bytes_ = 64;
    while (chunk_bytes_ < kHeaderBytes + stride_ * blocks_per_chunk) chunk_bytes_ *= 2;
  }
  per_chunk_ = static_cast<uint32_t>((chunk_bytes_ - kHeaderBytes) / stride_);
  if (blocks_per_chunk != 0 && blocks_per_chunk < per_chunk_) per_chunk_ = blocks_per_chunk;
}

FixedBlockPool::~FixedBlockPool() {
  while (room_) {
    Chunk* chunk = room_;
    Unlink(chunk);
    KOLVEN_POOL_UNPOISON(chunk, chunk_bytes_);
    MemFree(chunk);
  }
  if (spare_) {
    KOLVEN_POOL_UNPOISON(spare_, chunk_bytes_);
    MemFree(spare_);
  }
}

FixedBlockPool::Chunk* FixedBlockPool::NewChunk() {
  void* raw = MemAllocAligned(chunk_bytes_, chunk_bytes_);
  if (!raw) return nullptr;
  auto* chunk = new (raw) Chunk();
  ++chunks_;
  PoisonChunk(chunk);
  return chunk;
}

// Everything past the header: no block of a fresh or emptied chunk is out.
void FixedBlockPool::PoisonChunk(Chunk* chunk) const {
  KOLVEN_POOL_POISON(reinterpret_cast<char*>(chunk) + kHeaderBytes, chunk_bytes_ - kHeaderBytes);
}

void FixedBlockPool::Link(Chunk* chunk) {
  chunk->prev = nullptr;
  chunk->next = room_;
  if (room_) room_->prev = chunk;
  room_ = chunk;
  chunk->listed = true;
}

void FixedBlockPool::Unlink(Chunk* chunk) {
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    room_ = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
  chunk->listed = false;
}

void* FixedBlockPool::Allocate() {
  Hold hold(lock_);
  Chunk* chunk = room_;
  if (!chunk) {
    chunk = spare_ ? spare_ : NewChunk();
    if (!chunk) return nullptr;
    spare_ = nullptr;
    Link(chunk);
  }
  void* block;
  if (chunk->free) {
    block = chunk->free;
    KOLVEN_POOL_UNPOISON(block, block_size_);
    chunk->free = *static_cast<void**>(block);
  } else {
    block = reinterpret_cast<char*>(chunk) + kHeaderBytes + stride_ * chunk->carved++;
    KOLVEN_POOL_UNPOISON(block, block_size_);
  }
  ++chunk->live;
  ++live_;
  if (!chunk->free && chunk->carved == per_chunk_) Unlink(chunk);
  return block;
}

void FixedBlockPool::Release(void* block) {
  if (!block) return;
  auto* chunk =
      reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(static_cast<uintptr_t>(chunk_bytes_) - 1));
  Hold hold(lock_);
  // First of all: a block released twice is poisoned, and the sanitizer stops here.
  *static_cast<void**>(block) = chunk->free;
  --chunk->live;
  --live_;
  if (chunk->live == 0) {
    // Emptied: kept as the spare (as good as new), or given back.
    if (chunk->listed) Unlink(chunk);
    if (spare_) {
      KOLVEN_POOL_UNPOISON(chunk, chunk_bytes_);
      MemFree(chunk);
      --chunks_;
      return;
    }
    chunk->free = nullptr;
    chunk->carved = 0;
    PoisonChunk(chunk);
    spare_ = chunk;
    return;
  }
  chunk->free = block;
  KOLVEN_POOL_POISON(block, block_size_);
  if (!chunk->listed) Link(chunk);
}

uint32_t FixedBlockPool::GetChunkCount() const {
  Hold hold(lock_);
  return chunks_;
}

uint32_t FixedBlockPool::GetLiveCount() const {
  Hold hold(lock_);
  return live_;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSharedPerChunk = 1;
#else
constexpr uint32_t kSharedPerChunk = 0;  // as many as a chunk holds
#endif

}  // namespace

// Threads racing to make the same pool each make one; the first stored wins
// and the others drop theirs, which never held a block. Kept out of line so
// the callers stay a load and a jump.
[[gnu::noinline]] FixedBlockPool* FixedBlockPool::MakeShared(size_t index) {
  auto* made = new FixedBlockPool(16 * (index + 1), kSharedPerChunk);
  FixedBlockPool* expected = nullptr;
  if (shared_[index].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  delete made;
  return expected;
}
