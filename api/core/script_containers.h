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

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when a byte of the word is zero.
inline uint64_t ZeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighs; }

// The index's sum of a key of 1 to 16 bytes from its words: the first and
// last eight bytes (the same word for eight), or its ShortWord for fewer.
// One wide multiply mixes every bit of both words into the middle of the
// product. Ignoring case, bit 5 of every byte is left out: it is all that
// tells the two cases of an ASCII letter apart, so keys that compare equal
// sum equal (other bytes that differ only there merely share a sum). The
// bucket sum stays what it was: only positions depend on it.
// The bits of every byte a sum keeps: all of them, or all but bit 5 when case is ignored.
inline uint64_t KeptBits(bool fold) { return fold ? ~(0x20 * kOnes) : ~0ull; }

inline __attribute__((always_inline)) uint32_t ShortHashOf(uint64_t first, uint64_t last, size_t length,
                                                           uint64_t keep) {
  const uint64_t a = (first & keep) ^ (0x9E3779B97F4A7C15ull + length);
  const uint64_t b = (last & keep) ^ 0xBF58476D1CE4E5B9ull;
#ifdef __SIZEOF_INT128__
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  const uint64_t h = static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
  uint64_t h = a * 0x94D049BB133111EBull;
  h = (h ^ (h >> 31) ^ b) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
#endif
  return static_cast<uint32_t>(h ^ (h >> 32));
}

inline __attribute__((always_inline)) uint32_t ShortHash(uint64_t first, uint64_t last, size_t length, bool fold) {
  return ShortHashOf(first, last, length, KeptBits(fold));
}

// A key of 1 to 16 bytes as ShortHash's words.
inline __attribute__((always_inline)) void ShortWords(const char* text, size_t length, uint64_t* first,
                                                      uint64_t* last) {
  if (length >= 8) {
    *first = Load64(text);
    *last = Load64(text + length - 8);
    return;
  }
  *first = *last = ShortWord(text, length);
}

// Non-zero when a byte of the key whose ShortWords these are is zero.
inline uint64_t ShortZeros(uint64_t first, uint64_t last, size_t length) {
  if (length >= 8) return ZeroBytes(first) | ZeroBytes(last);
  // ShortWord's bytes above the three a short run gives are no text.
  return ZeroBytes(length >= 4 ? first : first | (~0ull << 24));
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
  // Lookup's answer for a key that is most likely not the one last found (a
  // script asking whether a key is there asks about a new one each time),
  // when a current index settles it inline: a narrow key of 1 to 16 bytes.
  // False for anything else: Lookup answers then.
  __attribute__((always_inline)) bool LookupIndexed(const QEN_String& key, QEN_HashEntry** found) {
    const char* text = key.GetText();
    const uint32_t length = static_cast<uint32_t>(key.GetLength());
    if (!text || key.IsWide() || length - 1 >= 16 || GetCount() < kIndexFrom || index_generation_ != GetGeneration())
      return false;
    uint64_t first, last;
    dictionary_keys::ShortWords(text, length, &first, &last);
    return ProbeShort(first, last, length, found);
  }
  // Add, keeping the index current.
  QEN_HashEntry* Insert(const QEN_String& key, void* value);

 private:
  // Small tables are walked as they are: their buckets are short.
  static constexpr uint32_t kIndexFrom = 16;
  struct IndexSlot {
    uint32_t hash;
    QEN_HashEntry* entry;
  };
  // The current index's answer for a narrow key of 1 to 16 bytes given as
  // its ShortWords: its entry, remembered as the one last found, or null
  // when it has none. False when the index cannot settle it (an entry of
  // the same sum spelt otherwise, or a key holding a zero byte that finds
  // nothing): Lookup's whole way answers then.
  __attribute__((always_inline)) bool ProbeShort(uint64_t first, uint64_t last, size_t length,
                                                 QEN_HashEntry** found) {
    const uint32_t hash = dictionary_keys::ShortHashOf(first, last, length, index_keep_);
    const IndexSlot* slots = index_.data();
    for (uint32_t at = SlotOf(hash);; at = (at + 1) & index_mask_) {
      QEN_HashEntry* entry = slots[at].entry;
      if (!entry) {
        *found = nullptr;
        return !dictionary_keys::ShortZeros(first, last, length);
      }
      if (slots[at].hash != hash) continue;
      // Spelt byte for byte as the key (zero bytes too): the entry indexed
      // is the first of its text in bucket order, as FindEntry finds it.
      const QEN_String& stored = entry->key;
      const char* spelt = stored.GetText();
      if (stored.IsWide() || static_cast<size_t>(stored.GetLength()) != length || !spelt) return false;
      const bool same = length >= 8 ? dictionary_keys::Load64(spelt) == first &&
                                          dictionary_keys::Load64(spelt + length - 8) == last
                                    : dictionary_keys::ShortWord(spelt, length) == first;
      if (!same) return false;
      last_found_ = entry;
      last_found_text_ = spelt;
      last_found_words_[0] = first;
      last_found_words_[1] = last;
      last_found_length_ = static_cast<uint32_t>(length);
      last_found_generation_ = GetGeneration();
      *found = entry;
      return true;
    }
  }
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
  // While the index is current: its size less one, and the bits of a key's
  // bytes its sums keep under the table's case rule.
  uint32_t index_mask_ = 0;
  uint64_t index_keep_ = ~0ull;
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
