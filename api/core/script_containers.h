// The containers that scripts create through natives (arrays, keyed arrays,
// dictionaries, byte buffers) and the lists that keep them. Every container
// is reachable by its handle; what a script never deletes is freed when the
// game shuts down (FreeScriptContainers), while the script engine still exists.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_array_class.h"
#include "foundation/containers/qen_hash_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"

class QEN_ScriptContext;

// Keys compared as runs of bytes, a word at a time.
namespace dictionary_keys {

inline uint64_t Load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

inline uint64_t Load32(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// A run of 1 to 7 bytes as one word, every byte of it read (short runs as
// overlapping pieces, a run under four bytes with its middle byte). The
// same bytes give the same word; the words of equal runs are equal.
inline uint64_t ShortWord(const char* text, size_t n) {
  if (n >= 4) return Load32(text) | (Load32(text + n - 4) << 32);
  const auto byte = [text](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(text[i])); };
  return byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
}

// Equal runs of n bytes: the last word (which overlaps the one before)
// first, where numbered names differ.
inline __attribute__((always_inline)) bool SameRun(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    if (Load64(a + n - 8) != Load64(b + n - 8)) return false;
    if (n <= 16) return Load64(a) == Load64(b);
    for (size_t i = 0; i + 8 < n; i += 8)
      if (Load64(a + i) != Load64(b + i)) return false;
    return true;
  }
  return n == 0 || ShortWord(a, n) == ShortWord(b, n);
}

}  // namespace dictionary_keys

// Integer keys in insertion order, duplicates kept.
class ScriptArrayKey : public QEN_HashArray {
 public:
  ScriptArrayKey();
  ~ScriptArrayKey();
  EngineHandle GetHandle() const { return handle_; }

 private:
  EngineHandle handle_ = 0;
};

// Text keys; a new dictionary ignores ASCII case.
class ScriptDictionary : public QEN_HashTable {
 public:
  static constexpr uint64_t kTypeMask = kScriptDictionaryTypeMask;
  ScriptDictionary();
  ~ScriptDictionary();
  EngineHandle GetHandle() const { return handle_; }

  // FindEntry's answer (the first matching entry in bucket order) through an
  // index that grows with the table: the 32 buckets stay, because positions
  // count in their order, but a big table no longer walks long buckets.
  // Out of line; the entry last found answers first (see LastFound).
  QEN_HashEntry* Lookup(const QEN_String& key);
  // The entry last found, when the key is written as that entry's key and
  // the table is as it was then (null otherwise): a key equal to an entry's
  // key finds what that entry's own lookup found. Inline, since a script
  // asks about one key several times in a row (is it there, read it, write it).
  __attribute__((always_inline)) QEN_HashEntry* LastFound(const QEN_String& key) const {
    if (last_found_generation_ != GetGeneration() || static_cast<uint32_t>(key.GetLength()) != last_found_length_ ||
        key.IsWide())
      return nullptr;
    // A key of up to 16 bytes against the words kept of the one last found.
    const char* text = key.GetText();
    const uint32_t n = last_found_length_;
    if (n - 8 <= 8)
      return dictionary_keys::Load64(text) == last_found_words_[0] &&
                     dictionary_keys::Load64(text + n - 8) == last_found_words_[1]
                 ? last_found_
                 : nullptr;
    if (n < 8) return dictionary_keys::ShortWord(text, n) == last_found_words_[0] ? last_found_ : nullptr;
    return dictionary_keys::SameRun(text, last_found_text_, n) ? last_found_ : nullptr;
  }
  // Add, keeping the index current.
  QEN_HashEntry* Insert(const QEN_String& key, void* value);

 private:
  struct IndexSlot {
    uint32_t hash;
    QEN_HashEntry* entry;
  };
  // Lookup without the last entry found.
  QEN_HashEntry* IndexedLookup(const QEN_String& key);
  // The index's entry of the given sum whose key is the text (null when none).
  QEN_HashEntry* Probe(uint32_t hash, const char* text, size_t length) const;
  // Lookup past the entry last found, for any key (Lookup's own path takes
  // short narrow ones); what it finds becomes the one last found.
  QEN_HashEntry* LookupAnyKey(const QEN_String& key);
  void Remember(QEN_HashEntry* found);
  void Reindex();
  void IndexEntry(QEN_HashEntry* entry);
  uint32_t SlotOf(uint32_t hash) const { return (hash * 0x9E3779B1u) >> index_shift_; }

  EngineHandle handle_ = 0;
  // The entry the last lookup found, with its key's narrow text, while the
  // table is as it was then (an entry's key never changes while it is in the
  // table; a wide key is not kept, and no key found is empty).
  QEN_HashEntry* last_found_ = nullptr;
  const char* last_found_text_ = nullptr;
  // Its first and last eight bytes when it has 8 to 16, its ShortWord twice when fewer.
  uint64_t last_found_words_[2] = {0, 0};
  uint32_t last_found_length_ = 0;
  uint64_t last_found_generation_ = ~0ull;
  std::vector<IndexSlot> index_;
  uint32_t index_shift_ = 32;
  uint32_t indexed_ = 0;
  uint64_t index_generation_ = ~0ull;  // the table's generation the index shows
};

// The game's leak trace: add records an object with the calling script's
// place under a label, remove forgets it. Without a hook nothing is recorded.
using ScriptContainerTrace = void (*)(QEN_ScriptContext* context, const char* label, void* object, bool add);
void SetScriptContainerTrace(ScriptContainerTrace hook);
// The same record for the other objects the core natives make.
void TraceScriptObject(QEN_ScriptContext* context, const char* label, void* object, bool add);

// Null when memory runs out.
QEN_ArrayClass* NewScriptArray(QEN_ScriptContext* context);
// Every item becomes a temporary of the context (released at once without
// one); the array leaves its list and is destroyed. Unlisted arrays are left alone.
void DeleteScriptArray(QEN_ArrayClass* array, QEN_ScriptContext* context);
QEN_ArrayClass* FindScriptArray(EngineHandle handle);

ScriptArrayKey* NewScriptArrayKey();
void DeleteScriptArrayKey(ScriptArrayKey* table, QEN_ScriptContext* context);
ScriptArrayKey* FindScriptArrayKey(EngineHandle handle);

ScriptDictionary* NewScriptDictionary(QEN_ScriptContext* context);
// Every stored value goes to the release list; the table is destroyed.
void DeleteScriptDictionary(ScriptDictionary* dictionary);
// The dictionary last found by its handle: a script works on one dictionary
// for many calls in a row. Forgotten whenever a dictionary leaves its list,
// so it never names a freed one (a freed one's handle never resolves again).
// Like the lists, it belongs to the game thread.
struct FoundScriptContainer {
  EngineHandle handle = 0;
  void* object = nullptr;
};
extern FoundScriptContainer g_found_script_dictionary;
// FindScriptDictionary for any handle but the one last found.
ScriptDictionary* FindOtherScriptDictionary(EngineHandle handle);
inline ScriptDictionary* FindScriptDictionary(EngineHandle handle) {
  if (handle && handle == g_found_script_dictionary.handle)
    return static_cast<ScriptDictionary*>(g_found_script_dictionary.object);
  return FindOtherScriptDictionary(handle);
}

// A buffer of n zeroed bytes in the locked buffer list; null when the block
// cannot be allocated.
Buffer* NewScriptBuffer(uint32_t n, QEN_ScriptContext* context);
// Frees a listed buffer and answers its index; negative (and nothing done)
// for any other.
int32_t DeleteScriptBuffer(Buffer* buffer);
bool IsScriptBuffer(const Buffer* buffer);

uint32_t ScriptContainerCount();
// Frees every container still listed, with the values it holds.
void FreeScriptContainers();

// Hands a value that leaves a container to the calling context as a
// temporary, or releases it when there is no context.
void HandScriptValueTo(QEN_ScriptContext* context, void* value);
