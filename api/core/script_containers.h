// The containers that scripts create through natives (arrays, keyed arrays,
// dictionaries, byte buffers) and the lists that keep them. Every container
// is reachable by its handle; what a script never deletes is freed when the
// game shuts down (FreeScriptContainers), while the script engine still exists.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_array_class.h"
#include "foundation/containers/qen_hash_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"

class QEN_ScriptContext;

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
  QEN_HashEntry* Lookup(const QEN_String& key);
  // Add, keeping the index current.
  QEN_HashEntry* Insert(const QEN_String& key, void* value);

 private:
  struct IndexSlot {
    uint32_t hash;
    QEN_HashEntry* entry;
  };
  // Lookup without the last entry found.
  QEN_HashEntry* IndexedLookup(const QEN_String& key);
  void Reindex();
  void IndexEntry(QEN_HashEntry* entry);
  uint32_t SlotOf(uint32_t hash) const { return (hash * 0x9E3779B1u) >> index_shift_; }

  EngineHandle handle_ = 0;
  // The entry the last lookup found, while the table is as it was then: a
  // script asks about one key several times in a row (is it there, read it,
  // write it).
  QEN_HashEntry* last_found_ = nullptr;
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
