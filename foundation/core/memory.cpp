// The counting allocator and the global operator new/delete replacements.
#include "foundation/core/memory.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "foundation/core/critical_section.h"
#include "foundation/core/log.h"
#include "platform/sysinfo.h"

namespace {

std::atomic<bool> g_accounting{false};
std::atomic<uint32_t> g_used{0};
std::atomic<int32_t> g_mallocs{0};
std::atomic<int32_t> g_frees{0};
bool g_multithreading = false;
int32_t g_mt_count = 0;
CriticalSection* g_alloc_lock = nullptr;

void DefaultOutOfMemory(void*) {}
MemOutOfMemoryCallback g_oom_callback = DefaultOutOfMemory;
void* g_oom_argument = nullptr;

inline uint32_t UsableSize(void* block) {
  return static_cast<uint32_t>(malloc_usable_size(block));
}

inline void CountAlloc(void* block) {
  g_used.fetch_add(UsableSize(block), std::memory_order_relaxed);
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
}

inline void CountFree(void* block) {
  g_used.fetch_sub(UsableSize(block), std::memory_order_relaxed);
  g_frees.fetch_add(1, std::memory_order_relaxed);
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
  if (g_accounting.load()) DestroyAllocLock();
  g_mallocs = 0;
  g_frees = 0;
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

void* MemCalloc(size_t count, size_t size) {
  if (size == 0) return nullptr;
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  void* block = std::calloc(count, size);
  if (block) g_used.fetch_add(UsableSize(block), std::memory_order_relaxed);
  return block;
}

void* MemRealloc(void* block, size_t size) {
  if (block) g_used.fetch_sub(UsableSize(block), std::memory_order_relaxed);
  void* moved = std::realloc(block, size);
  if (moved) g_used.fetch_add(UsableSize(moved), std::memory_order_relaxed);
  return moved;
}

void MemDecoderFree(void* block) { MemFree(block); }

uint32_t MemGetUsed() { return g_used.load(); }
int32_t MemGetMallocCount() { return g_mallocs.load(); }
int32_t MemGetFreeCount() { return g_frees.load(); }

void MemResetCounts() {
  g_mallocs = 0;
  g_frees = 0;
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
