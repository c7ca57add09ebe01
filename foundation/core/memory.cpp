// The counting allocator and the global operator new/delete replacements.
#include "foundation/core/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "foundation/core/critical_section.h"
#include "foundation/core/log.h"
#include "platform/sysinfo.h"

namespace {

std::atomic<bool> g_accounting{false};
bool g_multithreading = false;
int32_t g_mt_count = 0;
CriticalSection* g_alloc_lock = nullptr;

void DefaultOutOfMemory(void*) {}
MemOutOfMemoryCallback g_oom_callback = DefaultOutOfMemory;
void* g_oom_argument = nullptr;

inline int64_t UsableSize(void* block) { return static_cast<int64_t>(malloc_usable_size(block)); }

// Each thread counts into its own record with plain loads and stores (no
// read-modify-write: only the owner writes); readers sum every record.
// Records of finished threads fold into the retired totals.
struct ThreadCounts {
  std::atomic<int64_t> used{0};
  std::atomic<int64_t> mallocs{0};
  std::atomic<int64_t> frees{0};
  ThreadCounts* next = nullptr;
  bool linked = false;
  bool retired = false;
};

std::mutex g_counts_lock;
ThreadCounts* g_threads = nullptr;
// What finished threads counted, and what threads count after their record
// retired (their last destructors); touched rarely, so atomics are fine.
std::atomic<int64_t> g_retired_used{0};
std::atomic<int64_t> g_retired_mallocs{0};
std::atomic<int64_t> g_retired_frees{0};
// MemResetCounts moves these instead of writing into other threads' records.
int64_t g_malloc_base = 0;
int64_t g_free_base = 0;

thread_local ThreadCounts t_counts;

void RetireThreadCounts();

struct ThreadCountsRetirer {
  ~ThreadCountsRetirer() { RetireThreadCounts(); }
  bool armed = false;
};
thread_local ThreadCountsRetirer t_retirer;

void RetireThreadCounts() {
  std::lock_guard<std::mutex> hold(g_counts_lock);
  ThreadCounts& own = t_counts;
  for (ThreadCounts** link = &g_threads; *link; link = &(*link)->next) {
    if (*link != &own) continue;
    *link = own.next;
    break;
  }
  g_retired_used.fetch_add(own.used.load(std::memory_order_relaxed), std::memory_order_relaxed);
  g_retired_mallocs.fetch_add(own.mallocs.load(std::memory_order_relaxed), std::memory_order_relaxed);
  g_retired_frees.fetch_add(own.frees.load(std::memory_order_relaxed), std::memory_order_relaxed);
  own.retired = true;
}

// The calling thread's record, linked on first use; null once it retired.
ThreadCounts* OwnCounts() {
  ThreadCounts& own = t_counts;
  if (own.linked) return own.retired ? nullptr : &own;
  std::lock_guard<std::mutex> hold(g_counts_lock);
  t_retirer.armed = true;  // registers the retirer, so the record folds at thread exit
  own.next = g_threads;
  g_threads = &own;
  own.linked = true;
  return &own;
}

inline void Bump(std::atomic<int64_t>& own, std::atomic<int64_t>& retired, int64_t by, ThreadCounts* counts) {
  if (counts)
    own.store(own.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
  else
    retired.fetch_add(by, std::memory_order_relaxed);
}

inline void CountUsed(int64_t bytes) {
  ThreadCounts* counts = OwnCounts();
  Bump(counts ? counts->used : g_retired_used, g_retired_used, bytes, counts);
}

inline void CountAlloc(void* block) {
  ThreadCounts* counts = OwnCounts();
  int64_t bytes = UsableSize(block);
  Bump(counts ? counts->used : g_retired_used, g_retired_used, bytes, counts);
  Bump(counts ? counts->mallocs : g_retired_mallocs, g_retired_mallocs, 1, counts);
}

inline void CountFree(void* block) {
  ThreadCounts* counts = OwnCounts();
  int64_t bytes = UsableSize(block);
  Bump(counts ? counts->used : g_retired_used, g_retired_used, -bytes, counts);
  Bump(counts ? counts->frees : g_retired_frees, g_retired_frees, 1, counts);
}

struct Totals {
  int64_t used, mallocs, frees;
};

Totals SumCounts() {
  std::lock_guard<std::mutex> hold(g_counts_lock);
  Totals sum{g_retired_used.load(), g_retired_mallocs.load(), g_retired_frees.load()};
  for (ThreadCounts* t = g_threads; t; t = t->next) {
    sum.used += t->used.load(std::memory_order_relaxed);
    sum.mallocs += t->mallocs.load(std::memory_order_relaxed);
    sum.frees += t->frees.load(std::memory_order_relaxed);
  }
  return sum;
}

void DestroyAllocLock() {
  if (!g_alloc_lock) return;
  CriticalSection* lock = g_alloc_lock;
  g_alloc_lock = nullptr;
  lock->~CriticalSection();
  std::free(lock);
}

// operator new must never return null; a zero-byte request still gets a unique block.
void* NewOrThrow(size_t size) {
  void* block = MemAlloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

int MemInit() {
  // Fixed thresholds: with glibc's moving ones, a text rebuilt by copying
  // (t = t + "ab" in a loop) maps fresh pages, or trims and regrows the heap
  // top, on every step once it passes the mapping threshold. Blocks up to
  // 32 MB come from the heap, and up to 64 MB of free heap top is kept.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  if (g_accounting.load()) DestroyAllocLock();
  MemResetCounts();
  g_accounting = true;
  MemSetOutOfMemoryCallback(nullptr, nullptr);
  // The lock itself lives outside the count so MemEnd can drop it without skew.
  void* raw = std::malloc(sizeof(CriticalSection));
  if (raw) {
    g_alloc_lock = new (raw) CriticalSection();
    g_alloc_lock->Create();
  }
  g_multithreading = false;
  return 0;
}

void MemEnd() {
  if (!g_accounting.load()) return;
  g_accounting = false;
  DestroyAllocLock();
}

bool MemIsAccounting() { return g_accounting.load(std::memory_order_relaxed); }

void* MemAlloc(size_t size) {
  if (!g_accounting.load(std::memory_order_relaxed)) return std::malloc(size);
  if (size == 0) return nullptr;
  void* block = std::malloc(size);
  if (block) CountAlloc(block);
  return block;
}

void MemFree(void* block) {
  if (block && g_accounting.load(std::memory_order_relaxed)) CountFree(block);
  std::free(block);
}

void* MemAllocAligned(size_t alignment, size_t size) {
  if (size == 0) return nullptr;
  void* block = nullptr;
  if (posix_memalign(&block, alignment, size) != 0) return nullptr;
  if (g_accounting.load(std::memory_order_relaxed)) CountAlloc(block);
  return block;
}

void* MemResize(void* block, size_t size) {
  if (!block) return MemAlloc(size);
  if (size == 0) return nullptr;
  if (!g_accounting.load(std::memory_order_relaxed)) return std::realloc(block, size);
  int64_t old_bytes = UsableSize(block);
  void* moved = std::realloc(block, size);
  if (!moved) return nullptr;
  ThreadCounts* counts = OwnCounts();
  Bump(counts ? counts->used : g_retired_used, g_retired_used, UsableSize(moved) - old_bytes, counts);
  Bump(counts ? counts->mallocs : g_retired_mallocs, g_retired_mallocs, 1, counts);
  Bump(counts ? counts->frees : g_retired_frees, g_retired_frees, 1, counts);
  return moved;
}

void* MemCalloc(size_t count, size_t size) {
  if (size == 0) return nullptr;
  void* block = std::calloc(count, size);
  if (block) {
    CountAlloc(block);
  } else if (ThreadCounts* counts = OwnCounts()) {
    Bump(counts->mallocs, g_retired_mallocs, 1, counts);  // a failed request still counts as a call
  } else {
    g_retired_mallocs.fetch_add(1, std::memory_order_relaxed);
  }
  return block;
}

void* MemRealloc(void* block, size_t size) {
  if (block) CountUsed(-UsableSize(block));
  void* moved = std::realloc(block, size);
  if (moved) CountUsed(UsableSize(moved));
  return moved;
}

void MemDecoderFree(void* block) { MemFree(block); }

uint32_t MemGetUsed() { return static_cast<uint32_t>(SumCounts().used); }
int32_t MemGetMallocCount() { return static_cast<int32_t>(SumCounts().mallocs - g_malloc_base); }
int32_t MemGetFreeCount() { return static_cast<int32_t>(SumCounts().frees - g_free_base); }

void MemResetCounts() {
  Totals now = SumCounts();
  g_malloc_base = now.mallocs;
  g_free_base = now.frees;
}

uint32_t MemGetTotalPhysical() { return plat::Saturate32(plat::TotalPhysicalMemory()); }
uint32_t MemGetAvailablePhysical() { return plat::Saturate32(plat::AvailablePhysicalMemory()); }

void MemSetOutOfMemoryCallback(MemOutOfMemoryCallback callback, void* argument) {
  g_oom_callback = callback ? callback : DefaultOutOfMemory;
  g_oom_argument = argument;
}

MemOutOfMemoryCallback MemGetOutOfMemoryCallback(void** argument) {
  if (argument) *argument = g_oom_argument;
  return g_oom_callback == DefaultOutOfMemory ? nullptr : g_oom_callback;
}

void EnableMutitheading(bool on) {
  if (on) {
    if (!g_multithreading) {
      if (g_alloc_lock) g_alloc_lock->Enter();
      g_multithreading = true;
      if (g_alloc_lock) g_alloc_lock->Leave();
    }
    ++g_mt_count;
    return;
  }
  --g_mt_count;
  if (g_mt_count == 0) {
    if (g_alloc_lock) g_alloc_lock->Enter();
    g_multithreading = false;
    if (g_alloc_lock) g_alloc_lock->Leave();
  } else if (g_mt_count == -1) {
    Log("%s", "EnableMutitheading g_mt_count < 0");
  }
}

bool MemIsMultithreading() { return g_multithreading; }
int32_t MemGetMultithreadingCount() { return g_mt_count; }

// Global allocation operators, counted like MemAlloc/MemFree.
void* operator new(size_t size) { return NewOrThrow(size); }
void* operator new[](size_t size) { return NewOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size ? size : 1); }
// The loader forms with two extra integers; the integers take no part.
void* operator new(size_t size, int, int) { return NewOrThrow(size); }
void* operator new[](size_t size, int, int) { return NewOrThrow(size); }
void operator delete(void* block, int, int) noexcept { MemFree(block); }
void operator delete[](void* block, int, int) noexcept { MemFree(block); }

void operator delete(void* block) noexcept { MemFree(block); }
void operator delete[](void* block) noexcept { MemFree(block); }
void operator delete(void* block, size_t) noexcept { MemFree(block); }
void operator delete[](void* block, size_t) noexcept { MemFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MemFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemFree(block); }
