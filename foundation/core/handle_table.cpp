#include "foundation/core/handle_table.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Low 20 bits: slot index + 1; high 12 bits: generation (never 0).
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxSlots = kIndexMask;
constexpr uint32_t kGenerationMask = 0xFFFu;

struct Slot {
  void* object = nullptr;
  uint64_t mask = 0;
  uint32_t generation = 1;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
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

Slot* Resolve(Table& t, EngineHandle handle) {
  uint32_t index_plus_one = handle & kIndexMask;
  if (index_plus_one == 0 || index_plus_one > t.slots.size()) return nullptr;
  Slot& slot = t.slots[index_plus_one - 1];
  if (!slot.object || slot.generation != (handle >> kIndexBits)) return nullptr;
  return &slot;
}

}  // namespace

EngineHandle HandleRegister(void* object, uint64_t type_mask) {
  if (!object) return 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  auto known = t.by_object.find(object);
  if (known != t.by_object.end()) {
    t.slots[(known->second & kIndexMask) - 1].mask = type_mask;
    return known->second;
  }
  uint32_t index;
  if (!t.free_slots.empty()) {
    index = t.free_slots.back();
    t.free_slots.pop_back();
  } else {
    if (t.slots.size() >= kMaxSlots) return 0;
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& slot = t.slots[index];
  slot.object = object;
  slot.mask = type_mask;
  EngineHandle handle = MakeHandle(index, slot.generation);
  t.by_object[object] = handle;
  ++t.live;
  return handle;
}

void* HandleLookup(EngineHandle handle, uint64_t mask) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  Slot* slot = Resolve(t, handle);
  if (!slot || (slot->mask & mask) != mask) return nullptr;
  return slot->object;
}

uint64_t HandleTypeMask(EngineHandle handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  Slot* slot = Resolve(t, handle);
  return slot ? slot->mask : 0;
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
  t.by_object.erase(slot->object);
  slot->object = nullptr;
  slot->mask = 0;
  // A slot whose generations are used up is retired rather than wrapped, so an
  // old handle can never name a new object.
  ++slot->generation;
  if (slot->generation <= kGenerationMask) t.free_slots.push_back((handle & kIndexMask) - 1);
  --t.live;
}

uint32_t HandleLiveCount() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.live;
}
