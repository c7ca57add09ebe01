#include "foundation/core/handle_table.h"

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Low 20 bits: slot index + 1; high 12 bits: generation (never 0).
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxSlots = kIndexMask;
constexpr uint32_t kGenerationMask = 0xFFFu;

// Slots live in chunks that never move, so a lookup reads them without the
// lock: every native call resolves a handle, and the writers (register,
// unregister) are rare. A reader sees a slot either before or after a change.
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kChunkCount = (kMaxSlots + kChunkSize - 1) / kChunkSize;

struct Slot {
  std::atomic<void*> object{nullptr};
  std::atomic<uint64_t> mask{0};
  std::atomic<uint32_t> generation{1};
};

struct Table {
  std::mutex lock;  // for the writers and the object index
  std::atomic<Slot*> chunks[kChunkCount] = {};
  std::atomic<uint32_t> slot_count{0};
  std::vector<uint32_t> free_slots;
  std::unordered_map<const void*, EngineHandle> by_object;
  uint32_t live = 0;
};

// Built on first use and never destroyed, so objects that outlive main can still
// unregister themselves.
Table& TheTable() {
  static Table* table = new Table();
  return *table;
}

EngineHandle MakeHandle(uint32_t index, uint32_t generation) {
  return (generation << kIndexBits) | (index + 1);
}

Slot& SlotAt(Table& t, uint32_t index) {
  return t.chunks[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
}

Slot* Resolve(Table& t, EngineHandle handle) {
  uint32_t index_plus_one = handle & kIndexMask;
  if (index_plus_one == 0 || index_plus_one > t.slot_count.load(std::memory_order_acquire)) return nullptr;
  Slot& slot = SlotAt(t, index_plus_one - 1);
  if (slot.generation.load(std::memory_order_acquire) != (handle >> kIndexBits) ||
      !slot.object.load(std::memory_order_acquire))
    return nullptr;
  return &slot;
}

}  // namespace

EngineHandle HandleRegister(void* object, uint64_t type_mask) {
  if (!object) return 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  auto known = t.by_object.find(object);
  if (known != t.by_object.end()) {
    SlotAt(t, (known->second & kIndexMask) - 1).mask.store(type_mask, std::memory_order_release);
    return known->second;
  }
  uint32_t index;
  bool fresh = false;
  if (!t.free_slots.empty()) {
    index = t.free_slots.back();
    t.free_slots.pop_back();
  } else {
    index = t.slot_count.load(std::memory_order_relaxed);
    if (index >= kMaxSlots) return 0;
    if (!t.chunks[index >> kChunkBits].load(std::memory_order_relaxed)) {
      Slot* chunk = new (std::nothrow) Slot[kChunkSize];
      if (!chunk) return 0;
      t.chunks[index >> kChunkBits].store(chunk, std::memory_order_release);
    }
    fresh = true;
  }
  Slot& slot = SlotAt(t, index);
  slot.mask.store(type_mask, std::memory_order_relaxed);
  slot.object.store(object, std::memory_order_release);
  if (fresh) t.slot_count.store(index + 1, std::memory_order_release);
  EngineHandle handle = MakeHandle(index, slot.generation.load(std::memory_order_relaxed));
  t.by_object[object] = handle;
  ++t.live;
  return handle;
}

void* HandleLookup(EngineHandle handle, uint64_t mask) {
  // Resolve's checks in one pass, each slot field read once before the
  // generation is read again: every native call comes here.
  Table& t = TheTable();
  const uint32_t index_plus_one = handle & kIndexMask;
  if (index_plus_one == 0 || index_plus_one > t.slot_count.load(std::memory_order_acquire)) return nullptr;
  Slot& slot = SlotAt(t, index_plus_one - 1);
  const uint32_t generation = handle >> kIndexBits;
  if (slot.generation.load(std::memory_order_acquire) != generation) return nullptr;
  void* object = slot.object.load(std::memory_order_acquire);
  if (!object || (slot.mask.load(std::memory_order_acquire) & mask) != mask) return nullptr;
  // Unregistered meanwhile: the handle no longer names it.
  if (slot.generation.load(std::memory_order_acquire) != generation) return nullptr;
  return object;
}

uint64_t HandleTypeMask(EngineHandle handle) {
  Table& t = TheTable();
  Slot* slot = Resolve(t, handle);
  return slot ? slot->mask.load(std::memory_order_acquire) : 0;
}

EngineHandle HandleOf(const void* object) {
  if (!object) return 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  auto known = t.by_object.find(object);
  return known == t.by_object.end() ? 0 : known->second;
}

void HandleUnregister(EngineHandle handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  Slot* slot = Resolve(t, handle);
  if (!slot) return;
  t.by_object.erase(slot->object.load(std::memory_order_relaxed));
  // The generation first: a reader that still sees the object then fails
  // its generation check.
  uint32_t generation = slot->generation.load(std::memory_order_relaxed) + 1;
  slot->generation.store(generation, std::memory_order_release);
  slot->object.store(nullptr, std::memory_order_release);
  slot->mask.store(0, std::memory_order_release);
  // A slot whose generations are used up is retired rather than wrapped, so an
  // old handle can never name a new object.
  if (generation <= kGenerationMask) t.free_slots.push_back((handle & kIndexMask) - 1);
  --t.live;
}

uint32_t HandleLiveCount() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.live;
}
