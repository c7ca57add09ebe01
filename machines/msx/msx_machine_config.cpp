// The MSX machine description and its script-object form.
#include "machines/msx/msx_machine_config.h"

#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"

MSX_MachineConfig::MSX_MachineConfig() = default;

void MSX_MachineConfig::AddDevice(const QEN_String& name, const QEN_String& ports, const QEN_String& parameters) {
  if (device_count_ >= kMaxEntries) {
    Log("AddDevice Error");
    return;
  }
  devices_[device_count_++] = Device{name, ports, parameters};
}

void MSX_MachineConfig::AddMapper(const QEN_String& name, int32_t primary, int32_t secondary, int32_t page,
                                  const QEN_String& file, int32_t size_kb, const QEN_String& patch) {
  if (mapper_count_ >= kMaxEntries) {
    Log("AddMapper Error");
    return;
  }
  Mapper& entry = mappers_[mapper_count_++];
  entry.primary = primary, entry.secondary = secondary, entry.page = page;
  entry.file = file, entry.name = name, entry.size_kb = size_kb, entry.patch = patch;
}

void MSX_MachineConfig::SetCartridgeSlot(uint32_t id, int32_t primary, int32_t secondary) {
  if (id >= 4) {
    Log("SetCartridgeSlot Error");
    return;
  }
  cartridge_primary_[id] = primary;
  cartridge_secondary_[id] = secondary;
}

namespace {

QEN_ScriptValue* FindValue(QEN_ScriptContext* object, const char* name) {
  return object ? object->FindProperty(QEN_String(name)) : nullptr;
}

int32_t PropertyInt(QEN_ScriptContext* object, const char* name) {
  QEN_ScriptValue* value = FindValue(object, name);
  return value ? value->GetInt() : 0;
}

// The objects of a list property; values that are no list, and elements
// that are no object, are passed over.
template <typename Visit>
void ForEachObject(QEN_ScriptContext* object, const char* name, Visit visit) {
  QEN_ScriptValue* value = FindValue(object, name);
  QEN_ScriptList* list = value ? value->GetList() : nullptr;
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    QEN_ScriptValue* element = list->GetValue(i);
    QEN_ScriptContext* element_object = element ? element->GetPointerContext() : nullptr;
    if (element_object) visit(element_object);
  }
}

}  // namespace

QEN_String GetObjectPropertyText(QEN_ScriptContext* object, const char* name) {
  QEN_String text;
  if (QEN_ScriptValue* value = FindValue(object, name)) value->GetString(text);
  return text;
}

void MSX_MachineConfig::ReadObject(QEN_ScriptContext* object) {
  static constexpr const char* kModels[] = {"msx1", "msx2", "msx2+", "msxtr", "msx3"};
  QEN_String model = GetObjectPropertyText(object, "model");
  model_ = 0;
  for (int32_t i = 0; i < 5 && model_ == 0; ++i)
    if (model.CompareNoCase(kModels[i]) == 0) model_ = i + 1;

  QEN_String expansion = GetObjectPropertyText(object, "sslotexp");
  if (!expansion.IsEmpty()) {
    // Up to eight tokens; the first four are the flags, missing ones count as 0.
    int start = 0;
    for (int token = 0; token < 8 && start <= expansion.GetLength(); ++token) {
      int end = start;
      while (end < expansion.GetLength() && expansion[end] != ',') ++end;
      if (token < 4) expanded_[token] = expansion.Mid(start, end - start).ToInt() != 0 ? 1 : 0;
      start = end + 1;
    }
  }

  ForEachObject(object, "cartridgeList", [&](QEN_ScriptContext* slot) {
    int32_t secondary = PropertyInt(slot, "secondary");
    int32_t primary = PropertyInt(slot, "primary");
    SetCartridgeSlot(uint32_t(PropertyInt(slot, "id")), primary, secondary);
  });
  ForEachObject(object, "deviceList", [&](QEN_ScriptContext* device) {
    QEN_String parameters = GetObjectPropertyText(device, "params");
    QEN_String ports = GetObjectPropertyText(device, "ports");
    AddDevice(GetObjectPropertyText(device, "name"), ports, parameters);
  });
  ForEachObject(object, "mapperList", [&](QEN_ScriptContext* mapper) {
    QEN_String patch = GetObjectPropertyText(mapper, "patch");
    QEN_String data = GetObjectPropertyText(mapper, "data");
    QEN_String type = GetObjectPropertyText(mapper, "type");
    int32_t size = PropertyInt(mapper, "size");
    int32_t page = PropertyInt(mapper, "page");
    int32_t secondary = PropertyInt(mapper, "secondary");
    AddMapper(type, PropertyInt(mapper, "primary"), secondary, page, data, size, patch);
  });
}
