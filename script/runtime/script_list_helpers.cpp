#include "script/runtime/script_list_helpers.h"

#include <new>

#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

// Appends a fresh value of the context, filled by the caller's setter.
template <class Fill>
int32_t AddValue(QEN_ScriptList* list, QEN_ScriptContext* context, Fill fill) {
  if (!list) return -1;
  QEN_ScriptValue* value = NewScriptValueFor(context);
  if (!value) return -1;
  fill(*value);
  int32_t index = list->Push(value);
  if (index < 0) ReleaseScriptValue(value);
  return index;
}

int32_t AddFloats(const float* values, int n, QEN_ScriptList* list, QEN_ScriptContext* context) {
  int32_t index = -1;
  for (int i = 0; i < n; ++i) {
    index = ScriptList_AddFloat(values[i], list, context);
    if (index < 0) return -1;
  }
  return index;
}

QEN_ScriptList* SetValueFloats(const float* values, int n, QEN_ScriptValue* value,
                               QEN_ScriptContext* context) {
  QEN_ScriptList* list = ScriptList_MakeValue(value);
  if (list) AddFloats(values, n, list, context);
  return list;
}

}  // namespace

int32_t ScriptList_AddBool(bool b, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetBool(b ? 1 : 0); });
}

int32_t ScriptList_AddInt(int32_t n, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetInt(n); });
}

int32_t ScriptList_AddUInt(uint32_t n, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetUInt(n); });
}

int32_t ScriptList_AddLong(uint32_t low, uint32_t high, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetLong(low, high); });
}

int32_t ScriptList_AddULong(uint32_t low, uint32_t high, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetULong(low, high); });
}

int32_t ScriptList_AddFloat(float x, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetFloat(x); });
}

int32_t ScriptList_AddFloat2(float x, float y, QEN_ScriptList* list, QEN_ScriptContext* context) {
  const float values[] = {x, y};
  return AddFloats(values, 2, list, context);
}

int32_t ScriptList_AddFloat3(float x, float y, float z, QEN_ScriptList* list, QEN_ScriptContext* context) {
  const float values[] = {x, y, z};
  return AddFloats(values, 3, list, context);
}

int32_t ScriptList_AddFloat4(float x, float y, float z, float w, QEN_ScriptList* list,
                             QEN_ScriptContext* context) {
  const float values[] = {x, y, z, w};
  return AddFloats(values, 4, list, context);
}

int32_t ScriptList_AddVec2(const Vec2& v, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return ScriptList_AddFloat2(v.x, v.y, list, context);
}

int32_t ScriptList_AddVec3(const Vec3& v, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return ScriptList_AddFloat3(v.x, v.y, v.z, list, context);
}

int32_t ScriptList_AddVec4(const float* four, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return four ? AddFloats(four, 4, list, context) : -1;
}

int32_t ScriptList_AddString(const QEN_String& text, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetString(text); });
}

int32_t ScriptList_AddPointer(QEN_ScriptContext* owner, EngineHandle handle, QEN_ScriptList* list,
                              QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.SetPointer(owner, handle, QEN_String()); });
}

int32_t ScriptList_AddCopy(const QEN_ScriptValue& value, QEN_ScriptList* list, QEN_ScriptContext* context) {
  return AddValue(list, context, [&](QEN_ScriptValue& v) { v.Assign(value); });
}

QEN_ScriptList* ScriptList_AddList(QEN_ScriptList* list, QEN_ScriptContext* context) {
  QEN_ScriptList* inner = nullptr;
  int32_t index = AddValue(list, context, [&](QEN_ScriptValue& v) { inner = ScriptList_MakeValue(&v); });
  return index < 0 ? nullptr : inner;
}

QEN_ScriptList* ScriptList_MakeValue(QEN_ScriptValue* value) {
  if (!value) return nullptr;
  value->SetListValues(QEN_ScriptList(), true);
  return value->GetList();
}

QEN_ScriptList* ScriptList_SetValueVec2(const Vec2& v, QEN_ScriptValue* value, QEN_ScriptContext* context) {
  const float values[] = {v.x, v.y};
  return SetValueFloats(values, 2, value, context);
}

QEN_ScriptList* ScriptList_SetValueVec3(const Vec3& v, QEN_ScriptValue* value, QEN_ScriptContext* context) {
  const float values[] = {v.x, v.y, v.z};
  return SetValueFloats(values, 3, value, context);
}

QEN_ScriptList* ScriptList_SetValueVec4(const float* four, QEN_ScriptValue* value, QEN_ScriptContext* context) {
  if (!four) return ScriptList_MakeValue(value);
  return SetValueFloats(four, 4, value, context);
}

QEN_ScriptList* ScriptList_SetValueFloat4(float x, float y, float z, float w, QEN_ScriptValue* value,
                                          QEN_ScriptContext* context) {
  const float values[] = {x, y, z, w};
  return SetValueFloats(values, 4, value, context);
}

QEN_ScriptList* ScriptList_SetValueMatrix(const Matrix& m, QEN_ScriptValue* value, QEN_ScriptContext* context) {
  float values[12];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) values[row * 3 + column] = m.m[row][column];
  return SetValueFloats(values, 12, value, context);
}
