#include "script/runtime/script_name.h"

#include <cstring>
#include <thread>
#include <vector>

const QEN_String& ScriptName::Empty() {
  static const QEN_String* empty = new QEN_String;
  return *empty;
}

// The shared texts by hash; a holder going from one to none and a lookup
// that finds a text both happen under the lock, so a found entry is live.
struct ScriptName::Table {
  std::atomic_flag busy;
  std::vector<Entry*> buckets = std::vector<Entry*>(64, nullptr);
  uint32_t count = 0;
};

// Never destroyed: names may be let go after every static is gone.
ScriptName::Table& ScriptName::TheTable() {
  static Table* table = new Table();
  return *table;
}

namespace {

// Held for a few steps at a time: a spin lock, with no call in the common case.
class Hold {
 public:
  explicit Hold(std::atomic_flag& flag) : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~Hold() { flag_.clear(std::memory_order_release); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  std::atomic_flag& flag_;
};

uint32_t HashOf(const QEN_String& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.GetText());
  size_t n = static_cast<size_t>(text.GetLength()) * (text.IsWide() ? 2 : 1);
  uint32_t h = text.IsWide() ? 0x9e3779b9u : 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

bool SameText(const QEN_String& a, const QEN_String& b) {
  if (a.IsWide() != b.IsWide() || a.GetLength() != b.GetLength()) return false;
  size_t n = static_cast<size_t>(a.GetLength()) * (a.IsWide() ? 2 : 1);
  return std::memcmp(a.GetText(), b.GetText(), n) == 0;
}

}  // namespace

ScriptName::Entry* ScriptName::Intern(const QEN_String& text) {
  // An empty text is no entry at all (and narrow, as an assigned one is).
  if (text.IsEmpty()) return nullptr;
  const uint32_t hash = HashOf(text);
  Table& table = TheTable();
  Hold hold(table.busy);
  size_t mask = table.buckets.size() - 1;
  for (Entry* e = table.buckets[hash & mask]; e; e = e->next) {
    if (e->hash == hash && SameText(e->text, text)) {
      e->holders.fetch_add(1, std::memory_order_relaxed);
      return e;
    }
  }
  auto* entry = new Entry();
  entry->text = text;
  entry->hash = hash;
  if (++table.count > table.buckets.size()) {
    std::vector<Entry*> grown(table.buckets.size() * 2, nullptr);
    mask = grown.size() - 1;
    for (Entry* head : table.buckets) {
      for (Entry* e = head; e;) {
        Entry* next = e->next;
        e->next = grown[e->hash & mask];
        grown[e->hash & mask] = e;
        e = next;
      }
    }
    table.buckets.swap(grown);
  }
  entry->next = table.buckets[hash & mask];
  table.buckets[hash & mask] = entry;
  return entry;
}

void ScriptName::ReleaseLast(Entry* entry) {
  Table& table = TheTable();
  {
    Hold hold(table.busy);
    if (entry->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    Entry** link = &table.buckets[entry->hash & (table.buckets.size() - 1)];
    while (*link != entry) link = &(*link)->next;
    *link = entry->next;
    --table.count;
  }
  delete entry;
}

uint32_t ScriptName::CountShared() {
  Table& table = TheTable();
  Hold hold(table.busy);
  return table.count;
}
