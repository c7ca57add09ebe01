#include "api/core/script_containers.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_value.h"

FoundScriptContainer g_found_script_dictionary;

namespace {

// One kind of container the game thread keeps: its members in the order
// made, the same by handle (every native call finds its container, which
// must not walk the list; a handle leaves with its container, and a freed
// one's handle never names another), and the one last found, forgotten
// whenever a member leaves. The lists never free their items: the delete
// operations and the final release do.
struct Listed {
  explicit Listed(FoundScriptContainer& last) : found(last) {}
  QEN_Array list{0, 8};
  std::unordered_map<EngineHandle, void*> by_handle;
  FoundScriptContainer& found;
};
FoundScriptContainer g_found_array;
FoundScriptContainer g_found_array_key;
Listed g_script_arrays(g_found_array);
Listed g_script_array_keys(g_found_array_key);
Listed g_script_dictionaries(g_found_script_dictionary);
// Buffers may be made on the loader thread, so their list is locked.
QEN_Array g_script_buffers(0, 8);
std::mutex g_script_buffer_lock;
ScriptContainerTrace g_trace = nullptr;

bool List(Listed& kind, EngineHandle handle, void* object) {
  if (!handle || kind.list.Push(object) < 0) return false;
  kind.by_handle[handle] = object;
  return true;
}

bool Unlist(Listed& kind, EngineHandle handle, void* object) {
  if (kind.list.Remove(object) < 0) return false;
  kind.by_handle.erase(handle);
  kind.found = FoundScriptContainer{};
  return true;
}

void* FindListed(Listed& kind, EngineHandle handle) {
  if (!handle) return nullptr;
  if (handle == kind.found.handle) return kind.found.object;
  auto listed = kind.by_handle.find(handle);
  if (listed == kind.by_handle.end()) return nullptr;
  kind.found = FoundScriptContainer{handle, listed->second};
  return listed->second;
}

// At shutdown: nothing is found any more, and the members go one by one.
void Forget(Listed& kind) {
  kind.by_handle.clear();
  kind.found = FoundScriptContainer{};
}

void Trace(QEN_ScriptContext* context, const char* label, void* object, bool add) {
  if (g_trace) g_trace(context, label, object, add);
}


void ReleaseDictionaryValue(QEN_HashEntry*, void* value, void*) {
  ReleaseScriptValue(static_cast<QEN_ScriptValue*>(value));
}

// At shutdown nothing flushes the release list any more: values go back at once.
int DropContainedValue(void* value, void*) {
  auto* v = static_cast<QEN_ScriptValue*>(value);
  if (!v || v->IsQueued()) return 0;
  if (QEN_Script* script = QEN_Script::GetCurrent())
    script->ReleaseValue(v);
  else
    delete v;
  return 0;
}

void DropDictionaryValue(QEN_HashEntry*, void* value, void*) { DropContainedValue(value, nullptr); }

}  // namespace

ScriptArrayKey::ScriptArrayKey() { handle_ = HandleRegister(this, GetTypeMask()); }

ScriptArrayKey::~ScriptArrayKey() { HandleUnregister(handle_); }

ScriptDictionary::ScriptDictionary() {
  SetCaseSensitive(false);
  // By the table: code below the script API reads dictionaries as tables.
  handle_ = HandleRegister(static_cast<QEN_HashTable*>(this), kTypeMask);
}

ScriptDictionary::~ScriptDictionary() { HandleUnregister(handle_); }

namespace {

using dictionary_keys::kOnes;
using dictionary_keys::Load64;
using dictionary_keys::SameRun;
using dictionary_keys::ShortHash;
using dictionary_keys::ShortWord;
using dictionary_keys::ShortWords;
using dictionary_keys::ShortZeros;
using dictionary_keys::ZeroBytes;

// The index's sum over `length` bytes of text: ShortHash up to 16 bytes,
// beyond that eight bytes at a time (the last word overlapping the one
// before). *zero is set non-zero when a byte of the text is zero.
inline __attribute__((always_inline)) uint32_t IndexHash(const char* text, size_t length, bool fold,
                                                         uint64_t* zero) {
  if (length - 1 < 16) {
    uint64_t first, last;
    ShortWords(text, length, &first, &last);
    *zero = ShortZeros(first, last, length);
    return ShortHash(first, last, length, fold);
  }
  const uint64_t keep = fold ? ~(0x20 * kOnes) : ~0ull;
  uint64_t h = length * 0x9E3779B97F4A7C15ull;
  uint64_t zeros = 0;
  uint64_t last = 0;
  if (length > 0) {
    for (size_t i = 0; i + 8 < length; i += 8) {
      const uint64_t word = Load64(text + i);
      zeros |= ZeroBytes(word);
      h = (h ^ (word & keep)) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    last = Load64(text + length - 8);
    zeros |= ZeroBytes(last);
  }
  h = (h ^ (last & keep)) * 0x94D049BB133111EBull;
  h ^= h >> 29;
  *zero = zeros;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

const char* KeyText(const QEN_HashEntry* entry) {
  const char* text = entry->key.GetText();
  return text ? text : "";
}

// The entry's key is the C text of `length` bytes, byte for byte: most keys
// are looked up as they were written. Anything else asks the table's rule.
inline __attribute__((always_inline)) bool SameBytes(const char* text, size_t length, const QEN_HashEntry* entry) {
  const QEN_String& key = entry->key;
  return !key.IsWide() && static_cast<size_t>(key.GetLength()) == length && key.GetText() &&
         SameRun(key.GetText(), text, length);
}

}  // namespace

// An entry FindEntry can reach (in the bucket its sum names; a change of rule
// leaves entries where they were) goes in unless an older one of the same key
// is there: FindEntry finds the first in bucket order.
void ScriptDictionary::IndexEntry(QEN_HashEntry* entry) {
  const char* text = KeyText(entry);
  uint64_t zero;
  const uint32_t hash = IndexHash(text, std::strlen(text), !IsCaseSensitive(), &zero);
  const uint32_t mask = static_cast<uint32_t>(index_.size()) - 1;
  for (uint32_t at = SlotOf(hash);; at = (at + 1) & mask) {
    IndexSlot& slot = index_[at];
    if (!slot.entry) {
      slot = IndexSlot{hash, entry};
      ++indexed_;
      return;
    }
    if (slot.hash == hash && KeyEquals(text, slot.entry)) return;
  }
}

void ScriptDictionary::Reindex() {
  uint32_t size = 64;
  index_shift_ = 26;
  while (size < 2 * GetCount() + 2) {
    size *= 2;
    --index_shift_;
  }
  index_.assign(size, IndexSlot{0, nullptr});
  index_mask_ = size - 1;
  index_keep_ = dictionary_keys::KeptBits(!IsCaseSensitive());
  indexed_ = 0;
  for (uint32_t b = 0; b < kBucketCount; ++b) {
    const QEN_Array* bucket = GetBucketOfHash(b);
    for (uint32_t i = 0; i < bucket->GetCount(); ++i) {
      auto* entry = static_cast<QEN_HashEntry*>(bucket->Get(static_cast<int32_t>(i)));
      if ((entry->hash & (kBucketCount - 1)) == b) IndexEntry(entry);
    }
  }
  index_generation_ = GetGeneration();
}

inline __attribute__((always_inline)) QEN_HashEntry* ScriptDictionary::Probe(uint32_t hash, const char* text,
                                                                            size_t length) const {
  const uint32_t mask = static_cast<uint32_t>(index_.size()) - 1;
  for (uint32_t at = SlotOf(hash);; at = (at + 1) & mask) {
    const IndexSlot& slot = index_[at];
    if (!slot.entry) return nullptr;
    if (slot.hash != hash) continue;
    if (SameBytes(text, length, slot.entry) || KeyEquals(text, slot.entry)) return slot.entry;
  }
}

inline __attribute__((always_inline)) QEN_HashEntry* ScriptDictionary::IndexedLookup(const QEN_String& key) {
  const char* text = key.GetText();
  if (GetCount() < kIndexFrom) return FindEntry(text);
  if (index_generation_ != GetGeneration()) Reindex();
  // A narrow key's C text is its whole length unless it holds a zero byte:
  // summed over its length, the sum is taken again over the text before it.
  size_t length = key.IsWide() ? std::strlen(text) : static_cast<size_t>(key.GetLength());
  uint64_t zero;
  uint32_t hash = IndexHash(text, length, !IsCaseSensitive(), &zero);
  if (zero) {
    length = strnlen(text, length);
    hash = IndexHash(text, length, !IsCaseSensitive(), &zero);
  }
  return Probe(hash, text, length);
}

inline __attribute__((always_inline)) void ScriptDictionary::Remember(QEN_HashEntry* found) {
  if (!found || found->key.IsWide() || found->key.IsEmpty() || !found->key.GetText()) return;
  last_found_ = found;
  last_found_text_ = found->key.GetText();
  last_found_length_ = static_cast<uint32_t>(found->key.GetLength());
  const uint32_t n = last_found_length_;
  if (n - 8 <= 8) {
    last_found_words_[0] = Load64(last_found_text_);
    last_found_words_[1] = Load64(last_found_text_ + n - 8);
  } else if (n < 8) {
    last_found_words_[0] = last_found_words_[1] = ShortWord(last_found_text_, n);
  }
  last_found_generation_ = GetGeneration();
}

__attribute__((noinline)) QEN_HashEntry* ScriptDictionary::LookupAnyKey(const QEN_String& key) {
  const char* text = key.GetText();
  if (!text || !*text) return nullptr;
  QEN_HashEntry* found = IndexedLookup(key);
  Remember(found);
  return found;
}

QEN_HashEntry* ScriptDictionary::Lookup(const QEN_String& key) {
  // Most keys are narrow names of 1 to 16 bytes: their two words are read
  // once, to meet the entry last found, to sum, to compare with the entry's
  // key and to remember, in a table whose index is current. Summed over
  // their whole length, a key with a zero byte may miss what its text
  // before the zero finds: only a miss looks for one. An entry of the same
  // sum spelt otherwise (another case, another key) or anything else goes
  // the whole way.
  const char* text = key.GetText();
  const size_t length = static_cast<size_t>(key.GetLength());
  if (!text || key.IsWide() || length - 1 >= 16) {
    if (QEN_HashEntry* found = LastFound(key)) return found;
    return LookupAnyKey(key);
  }
  uint64_t first, last;
  ShortWords(text, length, &first, &last);
  if (last_found_generation_ == GetGeneration() && length == last_found_length_ && first == last_found_words_[0] &&
      last == last_found_words_[1])
    return last_found_;
  if (GetCount() < kIndexFrom || index_generation_ != GetGeneration()) return LookupAnyKey(key);
  QEN_HashEntry* found;
  return ProbeShort(first, last, length, &found) ? found : LookupAnyKey(key);
}

QEN_HashEntry* ScriptDictionary::Insert(const QEN_String& key, void* value) {
  const bool current = index_generation_ == GetGeneration() && !index_.empty();
  QEN_HashEntry* entry = Add(key, value);
  // Added last to its bucket: indexed unless an older entry of the key is.
  // At half full the next lookup builds a bigger index.
  if (entry && current && 2 * (indexed_ + 1) < index_.size()) {
    IndexEntry(entry);
    index_generation_ = GetGeneration();
  }
  return entry;
}

void HandScriptValueTo(QEN_ScriptContext* context, void* value) {
  auto* v = static_cast<QEN_ScriptValue*>(value);
  if (!v) return;
  if (context)
    context->RegisterTemp(v);
  else
    DropContainedValue(v, nullptr);
}

void SetScriptContainerTrace(ScriptContainerTrace hook) { g_trace = hook; }

void TraceScriptObject(QEN_ScriptContext* context, const char* label, void* object, bool add) {
  Trace(context, label, object, add);
}

QEN_ArrayClass* NewScriptArray(QEN_ScriptContext* context) {
  auto* array = new (std::nothrow) QEN_ArrayClass();
  if (!array) return nullptr;
  if (!List(g_script_arrays, array->GetHandle(), array)) {
    delete array;
    return nullptr;
  }
  Trace(context, "ARRAY", array, true);
  return array;
}

void DeleteScriptArray(QEN_ArrayClass* array, QEN_ScriptContext* context) {
  if (!array || !Unlist(g_script_arrays, array->GetHandle(), array)) return;
  Trace(nullptr, nullptr, array, false);
  for (uint32_t i = 0; i < array->GetCount(); ++i) HandScriptValueTo(context, array->Get(static_cast<int32_t>(i)));
  delete array;
}

QEN_ArrayClass* FindScriptArray(EngineHandle handle) {
  return static_cast<QEN_ArrayClass*>(FindListed(g_script_arrays, handle));
}

ScriptArrayKey* NewScriptArrayKey() {
  auto* table = new (std::nothrow) ScriptArrayKey();
  if (!table) return nullptr;
  if (!List(g_script_array_keys, table->GetHandle(), table)) {
    delete table;
    return nullptr;
  }
  return table;
}

void DeleteScriptArrayKey(ScriptArrayKey* table, QEN_ScriptContext* context) {
  if (!table || !Unlist(g_script_array_keys, table->GetHandle(), table)) return;
  for (uint32_t i = 0; i < table->GetCount(); ++i)
    HandScriptValueTo(context, table->GetValueAt(static_cast<int32_t>(i)));
  delete table;
}

ScriptArrayKey* FindScriptArrayKey(EngineHandle handle) {
  return static_cast<ScriptArrayKey*>(FindListed(g_script_array_keys, handle));
}

ScriptDictionary* NewScriptDictionary(QEN_ScriptContext* context) {
  auto* dictionary = new (std::nothrow) ScriptDictionary();
  if (!dictionary) return nullptr;
  if (!List(g_script_dictionaries, dictionary->GetHandle(), dictionary)) {
    delete dictionary;
    return nullptr;
  }
  Trace(context, "Dictionary", dictionary, true);
  return dictionary;
}

void DeleteScriptDictionary(ScriptDictionary* dictionary) {
  if (!dictionary || !Unlist(g_script_dictionaries, dictionary->GetHandle(), dictionary)) return;
  Trace(nullptr, nullptr, dictionary, false);
  dictionary->Free(ReleaseDictionaryValue);
  delete dictionary;
}

ScriptDictionary* FindOtherScriptDictionary(EngineHandle handle) {
  return static_cast<ScriptDictionary*>(FindListed(g_script_dictionaries, handle));
}

Buffer* NewScriptBuffer(uint32_t n, QEN_ScriptContext* context) {
  auto* buffer = new (std::nothrow) Buffer(n);
  if (!buffer) return nullptr;
  if (buffer->GetSize() != n || !buffer->GetHandle()) {
    delete buffer;
    return nullptr;
  }
  if (n) std::memset(buffer->GetData(), 0, n);
  {
    std::lock_guard<std::mutex> hold(g_script_buffer_lock);
    if (g_script_buffers.Push(buffer) < 0) {
      delete buffer;
      return nullptr;
    }
  }
  Trace(context, ("Buffer::" + std::to_string(n)).c_str(), buffer, true);
  return buffer;
}

int32_t DeleteScriptBuffer(Buffer* buffer) {
  int32_t index = -1;
  {
    std::lock_guard<std::mutex> hold(g_script_buffer_lock);
    if (buffer) index = g_script_buffers.Remove(buffer);
    if (index < 0) return index;
  }
  Trace(nullptr, nullptr, buffer, false);
  delete buffer;
  return index;
}

bool IsScriptBuffer(const Buffer* buffer) {
  std::lock_guard<std::mutex> hold(g_script_buffer_lock);
  return buffer && g_script_buffers.IndexOf(buffer) >= 0;
}

uint32_t ScriptContainerCount() {
  std::lock_guard<std::mutex> hold(g_script_buffer_lock);
  return g_script_arrays.list.GetCount() + g_script_array_keys.list.GetCount() + g_script_dictionaries.list.GetCount() +
         g_script_buffers.GetCount();
}

void FreeScriptContainers() {
  for (Listed* kind : {&g_script_arrays, &g_script_array_keys, &g_script_dictionaries}) Forget(*kind);
  while (!g_script_arrays.list.IsEmpty()) {
    auto* array = static_cast<QEN_ArrayClass*>(g_script_arrays.list.Pop());
    array->ForEach(DropContainedValue);
    delete array;
  }
  while (!g_script_array_keys.list.IsEmpty()) {
    auto* table = static_cast<ScriptArrayKey*>(g_script_array_keys.list.Pop());
    table->ForEach(DropContainedValue);
    delete table;
  }
  while (!g_script_dictionaries.list.IsEmpty()) {
    auto* dictionary = static_cast<ScriptDictionary*>(g_script_dictionaries.list.Pop());
    dictionary->Free(DropDictionaryValue);
    delete dictionary;
  }
  std::lock_guard<std::mutex> hold(g_script_buffer_lock);
  while (!g_script_buffers.IsEmpty()) delete static_cast<Buffer*>(g_script_buffers.Pop());
  g_script_arrays.list.Free();
  g_script_array_keys.list.Free();
  g_script_dictionaries.list.Free();
  g_script_buffers.Free();
}
