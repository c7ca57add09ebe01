// Named properties of a class read and written by engine code (the scene
// loader, effects, services): each getter gives the caller's default and each
// setter 0 when the class and its bases have no property of that name.
#include "script/runtime/qen_script_object.h"

#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"

int32_t QEN_ScriptObject::GetPropertyInt(const QEN_String& name, int32_t fallback) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  return property ? property->GetInt() : fallback;
}

float QEN_ScriptObject::GetPropertyFloat(const QEN_String& name, float fallback) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  return property ? property->GetFloat() : fallback;
}

double QEN_ScriptObject::GetPropertyDouble(const QEN_String& name, double fallback) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  return property ? property->GetDouble() : fallback;
}

QEN_String& QEN_ScriptObject::GetPropertyString(QEN_String& out, const QEN_String& name,
                                                const QEN_String& fallback) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  if (property)
    property->GetString(out);
  else
    out = fallback;
  return out;
}

uint32_t QEN_ScriptObject::GetPropertyHandle(const QEN_String& name) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  return property ? property->GetUInt() : 0;
}

int32_t QEN_ScriptObject::SetPropertyInt(const QEN_String& name, int32_t value) {
  QEN_ScriptObjectProperty* property = FindProperty(name);
  if (!property) return 0;
  property->SetInt(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyFloat(const QEN_String& name, float value) {
  QEN_ScriptObjectProperty* property = FindProperty(name);
  if (!property) return 0;
  property->SetFloat(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyDouble(const QEN_String& name, double value) {
  QEN_ScriptObjectProperty* property = FindProperty(name);
  if (!property) return 0;
  property->SetDouble(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyString(const QEN_String& name, const QEN_String& value) {
  QEN_ScriptObjectProperty* property = FindProperty(name);
  if (!property) return 0;
  property->SetString(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyHandle(const QEN_String& name, uint32_t handle) {
  QEN_ScriptObjectProperty* property = FindProperty(name);
  if (!property) return 0;
  property->SetPointer(nullptr, handle, QEN_String());
  return 1;
}

// ---- Items of list properties ----

QEN_ScriptValue* QEN_ScriptObject::FindListItem(const QEN_String& name, uint32_t index) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  const QEN_ScriptList* list = property ? property->GetList() : nullptr;
  if (!list || index >= list->GetCount()) return nullptr;
  if (property->GetType() == TYPE_LIST_VALUES) return list->GetValue(index);
  const QEN_ScriptExpression* node = list->GetExpression(index);
  return node ? node->Value() : nullptr;
}

int32_t QEN_ScriptObject::GetPropertyListCount(const QEN_String& name) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  const QEN_ScriptList* list = property ? property->GetList() : nullptr;
  return list ? static_cast<int32_t>(list->GetCount()) : 0;
}

int32_t QEN_ScriptObject::GetPropertyListInt(const QEN_String& name, uint32_t index, int32_t fallback) const {
  const QEN_ScriptValue* item = FindListItem(name, index);
  return item ? item->GetInt() : fallback;
}

float QEN_ScriptObject::GetPropertyListFloat(const QEN_String& name, uint32_t index, float fallback) const {
  const QEN_ScriptValue* item = FindListItem(name, index);
  return item ? item->GetFloat() : fallback;
}

double QEN_ScriptObject::GetPropertyListDouble(const QEN_String& name, uint32_t index, double fallback) const {
  const QEN_ScriptValue* item = FindListItem(name, index);
  return item ? item->GetDouble() : fallback;
}

QEN_String& QEN_ScriptObject::GetPropertyListString(QEN_String& out, const QEN_String& name, uint32_t index,
                                                    const QEN_String& fallback) const {
  const QEN_ScriptValue* item = FindListItem(name, index);
  if (item)
    item->GetString(out);
  else
    out = fallback;
  return out;
}

int32_t QEN_ScriptObject::SetPropertyListInt(const QEN_String& name, uint32_t index, int32_t value) {
  QEN_ScriptValue* item = FindListItem(name, index);
  if (!item) return 0;
  item->SetInt(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyListFloat(const QEN_String& name, uint32_t index, float value) {
  QEN_ScriptValue* item = FindListItem(name, index);
  if (!item) return 0;
  item->SetFloat(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyListDouble(const QEN_String& name, uint32_t index, double value) {
  QEN_ScriptValue* item = FindListItem(name, index);
  if (!item) return 0;
  item->SetDouble(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyListString(const QEN_String& name, uint32_t index, const QEN_String& value) {
  QEN_ScriptValue* item = FindListItem(name, index);
  if (!item) return 0;
  item->SetString(value);
  return 1;
}

int32_t QEN_ScriptObject::SetPropertyListHandle(const QEN_String& name, uint32_t index, uint32_t handle) {
  QEN_ScriptValue* item = FindListItem(name, index);
  if (!item) return 0;
  item->SetPointer(nullptr, handle, QEN_String());
  return 1;
}

// ---- Whole list properties ----

namespace {

// A deep copy of a list into a value, of the given list type: expression items
// are cloned, value items copied into new values of the value's context. The
// copy is complete before the value lets go of what it held, so the source may
// be the value's own list or one nested in it.
void StoreListCopy(QEN_ScriptValue& to, uint8_t list_type, const QEN_ScriptList& from) {
  if (list_type == TYPE_LIST)
    to.SetList(from, true);
  else
    to.SetListValues(from, true);
}

}  // namespace

QEN_ScriptValue& QEN_ScriptObject::GetPropertyList(QEN_ScriptValue& out, const QEN_String& name,
                                                   const QEN_ScriptList& fallback) const {
  const QEN_ScriptObjectProperty* property = FindProperty(name);
  if (!property) {
    StoreListCopy(out, TYPE_LIST_VALUES, fallback);
    return out;
  }
  const QEN_ScriptList* list = property->GetList();
  if (!list) {
    StoreListCopy(out, TYPE_LIST_VALUES, QEN_ScriptList());
    return out;
  }
  StoreListCopy(out, property->GetType(), *list);
  return out;
}

int32_t QEN_ScriptObject::SetPropertyList(const QEN_String& name, const QEN_ScriptValue& list) {
  QEN_ScriptObjectProperty* property = FindProperty(name);
  const QEN_ScriptList* items = list.GetList();
  if (!property || !items) return 0;
  StoreListCopy(*property, list.GetType(), *items);
  return 1;
}
