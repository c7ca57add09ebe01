// The slot of a plain variable reference, found without the general walk
// of address records. Inline: the expression evaluator and the assignments
// ask it for most operands before calling the general resolver.
#pragma once
#include <cstdint>

#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

// The slot of a one-step reference to a plain property or local of the
// running object (no call, accessor, global, external or constant) written
// with the given number of indexes, and its address record.
inline QEN_ScriptValue* ScriptPlainSlotIndexed(const QEN_ScriptValue* value, QEN_ScriptObjectProperty* locals,
                                               uint32_t local_count, QEN_ScriptObjectProperty* properties,
                                               uint32_t property_count, uint32_t index_count,
                                               QEN_ScriptAddress** out_record) {
  uint8_t ref = value->GetRefKind();
  if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) return nullptr;
  const QEN_Array& records = value->GetAddresses();
  if (records.GetCount() != 1) return nullptr;
  auto* record = static_cast<QEN_ScriptAddress*>(records.Get(0));
  const QEN_ScriptObjectProperty* declaration = record->property;
  if (!declaration || record->call || record->indexes.GetCount() != index_count) return nullptr;
  if ((declaration->GetFlags() & (SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL)) ||
      declaration->GetRefKind() != SCRIPT_REF_NONE || declaration->IsConstant() || declaration->GetAccessors())
    return nullptr;
  uint16_t address = declaration->GetPropertyIndex();
  QEN_ScriptObjectProperty* slot;
  if (address & SCRIPT_LOCAL_INDEX_BIT) {
    uint32_t index = address & ~SCRIPT_LOCAL_INDEX_BIT & 0xFFFF;
    if (!locals || index >= local_count) return nullptr;
    slot = &locals[index];
  } else {
    if (address >= property_count) return nullptr;
    slot = &properties[address];
  }
  if (slot->GetAccessors()) return nullptr;
  if (out_record) *out_record = record;
  return slot;
}

// The slot of a one-step reference with no index: most variable reads and
// writes are this and need none of the general walk. Null sends the
// reference down the general path.
inline QEN_ScriptValue* ScriptPlainSlot(const QEN_ScriptValue* value, QEN_ScriptObjectProperty* locals,
                                        uint32_t local_count, QEN_ScriptObjectProperty* properties,
                                        uint32_t property_count) {
  return ScriptPlainSlotIndexed(value, locals, local_count, properties, property_count, 0, nullptr);
}
