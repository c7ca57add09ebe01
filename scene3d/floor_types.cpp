#include "scene3d/floor_types.h"

#include <cstdint>

#include "foundation/containers/qen_hash_table.h"

namespace {

// Values are kept in the entries themselves: a table of small integers.
QEN_HashTable& FloorTable() {
  static QEN_HashTable* table = [] {
    static QEN_HashTable names;
    names.SetCaseSensitive(false);
    return &names;
  }();
  return *table;
}

}  // namespace

void AddFloorType(const QEN_String& name, int32_t value) {
  FloorTable().Add(name, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

bool FindFloorType(const QEN_String& name, int32_t* value) {
  QEN_HashEntry* entry = FloorTable().FindEntry(name);
  if (!entry) return false;
  if (value) *value = static_cast<int32_t>(reinterpret_cast<intptr_t>(entry->value));
  return true;
}

void ClearFloorTypes() { FloorTable().Free(nullptr); }

void FreeFloorTypes() { FloorTable().Free(nullptr); }
