#include "foundation/core/handle_table.h"

#include <atomic>
#include <mutex>
#include <new>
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
// A chunk of 1024 slots (16 KB) leaves at most that much unused past the
// last slot; the table of chunk pointers takes 8 KB.
constexpr uint32_t kChunkBits = 10;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kChunkCount = (kMaxSlots + kChunkSize - 1) / kChunkSize;

// A slot's object and generation share one word (the generation in the top
// 12 bits, above any user-space address), so a reader sees both from one load
// and a slot takes 16 bytes: every script object has one.
constexpr unsigned kGenerationShift = 52;
constexpr uint64_t kAddressMask = (uint64_t{1} << kGenerationShift) - 1;

uint64_t SlotWord(const void* object, uint32_t generation) {
  return (static_cast<uint64_t>(generation & kGenerationMask) << kGenerationShift) |
         static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}
uint32_t WordGeneration(uint64_t word) { return static_cast<uint32_t>(word >> kGenerationShift); }
void* WordObject(uint64_t word) { return reinterpret_cast<void*>(static_cast<uintptr_t>(word & kAddressMask)); }

struct Slot {
  std::atomic<uint64_t> word{SlotWord(nullptr, 1)};
  std::atomic<uint64_t> mask{0};
#if defined(__SANITIZE_ADDRESS__)
  // The word hides the address from the leak checker: an object the table
  // holds is reachable, as its handle is.
  const void* object_seen_by_leak_checker = nullptr;
#endif
};
#if !defined(__SANITIZE_ADDRESS__)
static_assert(sizeof(Slot) == 16, "a handle slot grew past 16 bytes");
#endif

// Object -> handle, for HandleOf and for registering twice: open addressing
// with linear probing in a power-of-two array, a removal shifting the rest of
// its run back instead of leaving a mark. An entry is the handle alone (its
// object is in its slot): 4 bytes and no block of its own, for every script
// object has one.
class ObjectIndex {
 public:
  explicit ObjectIndex(const std::atomic<Slot*>* chunks) : chunks_(chunks) {}
  // 0 when the object is not there.
  EngineHandle Find(const void* object) const {
    if (entries_.empty()) return 0;
    const size_t mask = entries_.size() - 1;
    for (size_t i = Home(object, mask);; i = (i + 1) & mask) {
      if (!entries_[i]) return 0;
      if (ObjectOf(entries_[i]) == object) return entries_[i];
    }
  }
  // The object must not be there yet; its slot need not hold it yet. False
  // when memory runs out.
  bool Insert(const void* object, EngineHandle handle) {
    if ((count_ + 1) * 4 > entries_.size() * 3 && !Grow()) return false;
    Place(Home(object, entries_.size() - 1), handle);
    ++count_;
    return true;
  }
  // Before its slot lets the object go.
  void Erase(const void* object) {
    if (entries_.empty()) return;
    const size_t mask = entries_.size() - 1;
    size_t hole = Home(object, mask);
    while (!entries_[hole] || ObjectOf(entries_[hole]) != object) {
      if (!entries_[hole]) return;
      hole = (hole + 1) & mask;
    }
    // Each later entry of the run whose home does not lie after the hole
    // (cyclically, up to the entry itself) moves into it.
    for (size_t next = (hole + 1) & mask; entries_[next]; next = (next + 1) & mask) {
      const size_t home = Home(ObjectOf(entries_[next]), mask);
      const bool stays = hole <= next ? hole < home && home <= next : hole < home || home <= next;
      if (stays) continue;
      entries_[hole] = entries_[next];
      hole = next;
    }
    entries_[hole] = 0;
    --count_;
  }

 private:
  const void* ObjectOf(EngineHandle handle) const {
    const uint32_t index = (handle & kIndexMask) - 1;
    const Slot* chunk = chunks_[index >> kChunkBits].load(std::memory_order_relaxed);
    return WordObject(chunk[index & (kChunkSize - 1)].word.load(std::memory_order_relaxed));
  }
  static size_t Home(const void* object, size_t mask) {
    auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<size_t>(x) & mask;
  }
  void Place(size_t home, EngineHandle handle) {
    const size_t mask = entries_.size() - 1;
    size_t i = home;
    while (entries_[i]) i = (i + 1) & mask;
    entries_[i] = handle;
  }
  bool Grow() {
    std::vector<EngineHandle> old;
    try {
      std::vector<EngineHandle> grown(entries_.empty() ? 16 : entries_.size() * 2);
      old.swap(entries_);
      entries_.swap(grown);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const size_t mask = entries_.size() - 1;
    for (EngineHandle e : old)
      if (e) Place(Home(ObjectOf(e), mask), e);
    return true;
  }

  const std::atomic<Slot*>* chunks_;
  std::vector<EngineHandle> entries_;
  size_t count_ = 0;
};

struct Table {
  std::mutex lock;  // for the writers and the object index
  std::atomic<Slot*> chunks[kChunkCount] = {};
  std::atomic<uint32_t> slot_count{0};
  std::vector<uint32_t> free_slots;
  ObjectIndex by_object{chunks};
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
  const uint64_t word = slot.word.load(std::memory_order_acquire);
  if (WordGeneration(word) != (handle >> kIndexBits) || !WordObject(word)) return nullptr;
  return &slot;
}

}  // namespace

EngineHandle HandleRegister(void* object, uint64_t type_mask) {
  // An address the slot word cannot hold is refused like a full table.
  if (!object || (reinterpret_cast<uintptr_t>(object) & ~kAddressMask)) return 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  if (EngineHandle known = t.by_object.Find(object)) {
    SlotAt(t, (known & kIndexMask) - 1).mask.store(type_mask, std::memory_order_release);
    return known;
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
  const uint32_t generation = WordGeneration(slot.word.load(std::memory_order_relaxed));
  EngineHandle handle = MakeHandle(index, generation);
  if (!t.by_object.Insert(object, handle)) {
    if (!fresh) t.free_slots.push_back(index);
    return 0;
  }
  slot.mask.store(type_mask, std::memory_order_relaxed);
#if defined(__SANITIZE_ADDRESS__)
  slot.object_seen_by_leak_checker = object;
#endif
  slot.word.store(SlotWord(object, generation), std::memory_order_release);
  if (fresh) t.slot_count.store(index + 1, std::memory_order_release);
  ++t.live;
  return handle;
}

void* HandleLookup(EngineHandle handle, uint64_t mask) {
  // Resolve's checks in one pass, each slot field read once before the
  // word is read again: every native call comes here.
  Table& t = TheTable();
  const uint32_t index_plus_one = handle & kIndexMask;
  if (index_plus_one == 0 || index_plus_one > t.slot_count.load(std::memory_order_acquire)) return nullptr;
  Slot& slot = SlotAt(t, index_plus_one - 1);
  const uint64_t word = slot.word.load(std::memory_order_acquire);
  void* object = WordObject(word);
  if (WordGeneration(word) != handle >> kIndexBits || !object) return nullptr;
  if ((slot.mask.load(std::memory_order_acquire) & mask) != mask) return nullptr;
  // Unregistered meanwhile: the handle no longer names it.
  if (slot.word.load(std::memory_order_acquire) != word) return nullptr;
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
  return t.by_object.Find(object);
}

void HandleUnregister(EngineHandle handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  Slot* slot = Resolve(t, handle);
  if (!slot) return;
  const uint64_t word = slot->word.load(std::memory_order_relaxed);
  t.by_object.Erase(WordObject(word));
  // The generation and the object change in one store: a reader that still
  // saw the object fails its second look at the word. A slot whose
  // generations are used up keeps generation 0, which no handle carries.
  uint32_t generation = WordGeneration(word) + 1;
  slot->word.store(SlotWord(nullptr, generation), std::memory_order_release);
  slot->mask.store(0, std::memory_order_release);
#if defined(__SANITIZE_ADDRESS__)
  slot->object_seen_by_leak_checker = nullptr;
#endif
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
