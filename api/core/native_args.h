// Argument reading and result building shared by the core native families.
// The registry has already checked the argument count; a missing argument
// still reads as the neutral value so that no native reads through a null.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"

class QEN_ScriptContext;

namespace native_args {

inline QEN_ScriptValue* Value(QEN_Array* arguments, int32_t i) {
  if (!arguments || i < 0 || static_cast<uint32_t>(i) >= arguments->GetCount()) return nullptr;
  return static_cast<QEN_ScriptValue*>(arguments->Get(i));
}
inline float Float(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = Value(arguments, i);
  return v ? v->GetFloat() : 0.0f;
}
inline int32_t Int(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = Value(arguments, i);
  return v ? v->GetInt() : 0;
}
inline uint32_t UInt(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = Value(arguments, i);
  return v ? v->GetUInt() : 0u;
}
inline QEN_String Text(QEN_Array* arguments, int32_t i) {
  QEN_String out;
  if (QEN_ScriptValue* v = Value(arguments, i)) v->GetString(out);
  return out;
}
// The text of argument i without a copy when it is a text value; any other
// value is put into `scratch` as text and that is returned.
inline const QEN_String& TextView(QEN_Array* arguments, int32_t i, QEN_String& scratch) {
  QEN_ScriptValue* v = Value(arguments, i);
  if (const QEN_String* own = v ? v->GetStringPtr() : nullptr) return *own;
  if (v) v->GetString(scratch);
  return scratch;
}
// The point given by three float arguments from position i.
inline Vec3 Point(QEN_Array* arguments, int32_t i) {
  return Vec3(Float(arguments, i), Float(arguments, i + 1), Float(arguments, i + 2));
}

// The transform of nine float arguments from position i, translation, Euler
// angles (radians) and scale: a point is scaled, then rotated, then moved. A
// scale value the call leaves out is 1.
inline Matrix Transform(QEN_Array* arguments, int32_t i) {
  const auto scale = [&](int32_t k) { return Value(arguments, k) ? Float(arguments, k) : 1.0f; };
  Matrix m;
  Matrix::SetScalingXYZ(scale(i + 6), scale(i + 7), scale(i + 8), &m);
  Matrix::RotateEuler(Float(arguments, i + 3), Float(arguments, i + 4), Float(arguments, i + 5), &m);
  Matrix::TranslateXYZ(Float(arguments, i), Float(arguments, i + 1), Float(arguments, i + 2), &m);
  return m;
}

inline QEN_ScriptValue* ReturnFloat(QEN_ScriptContext* context, float x) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) v->SetFloat(x);
  return v;
}
inline QEN_ScriptValue* ReturnInt(QEN_ScriptContext* context, int32_t n) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) v->SetInt(n);
  return v;
}
inline QEN_ScriptValue* ReturnUInt(QEN_ScriptContext* context, uint32_t n) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) v->SetUInt(n);
  return v;
}
inline QEN_ScriptValue* ReturnBool(QEN_ScriptContext* context, bool b) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) v->SetBool(b ? 1 : 0);
  return v;
}
inline QEN_ScriptValue* ReturnText(QEN_ScriptContext* context, const QEN_String& text) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) v->SetString(text);
  return v;
}
inline QEN_ScriptValue* ReturnVec3(QEN_ScriptContext* context, const Vec3& p) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) ScriptList_SetValueVec3(p, v, context);
  return v;
}
inline QEN_ScriptValue* ReturnVec2(QEN_ScriptContext* context, const Vec2& p) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) ScriptList_SetValueVec2(p, v, context);
  return v;
}
// An empty value list.
inline QEN_ScriptValue* ReturnEmptyList(QEN_ScriptContext* context) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) ScriptList_MakeValue(v);
  return v;
}
// A new value list result; *list receives its list (null when no value could
// be made, which the ScriptList_Add functions accept).
inline QEN_ScriptValue* ReturnList(QEN_ScriptContext* context, QEN_ScriptList** list) {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  *list = v ? ScriptList_MakeValue(v) : nullptr;
  return v;
}
// Results whose first item says whether there was a hit, then floats.
inline QEN_ScriptValue* ReturnIntAndFloats(QEN_ScriptContext* context, int32_t flag, const float* values,
                                           int count) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(context, &list);
  ScriptList_AddInt(flag, list, context);
  for (int i = 0; i < count; ++i) ScriptList_AddFloat(values[i], list, context);
  return v;
}
inline QEN_ScriptValue* ReturnBoolAndFloats(QEN_ScriptContext* context, bool flag, const float* values,
                                            int count) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(context, &list);
  ScriptList_AddBool(flag, list, context);
  for (int i = 0; i < count; ++i) ScriptList_AddFloat(values[i], list, context);
  return v;
}

// The engine handle an argument holds; 0 for a missing one.
inline EngineHandle Handle(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = Value(arguments, i);
  return v ? v->GetPointer() : 0;
}
// The object of one kind behind argument i; null for the null handle
// (silently: the natives that take one do nothing) and, after "<kind> is Bad
// Pointer", for a handle of anything else.
template <class T>
T* NullableObject(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, uint64_t mask, const char* kind) {
  const EngineHandle h = Handle(arguments, i);
  return h ? Native_GetObjectAs<T>(context, h, mask, kind) : nullptr;
}
// The same, for natives that stop on a wrong handle but accept the null one:
// *bad is set after the report.
template <class T>
T* OptionalObject(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, uint64_t mask, const char* kind,
                  bool* bad) {
  // The report may end the calling run and free its arguments: read the handle first.
  const EngineHandle h = Handle(arguments, i);
  T* object = h ? Native_GetObjectAs<T>(context, h, mask, kind) : nullptr;
  if (!object && h) *bad = true;
  return object;
}
// A new value holding a deep copy of source (integer 0 without one).
inline QEN_ScriptValue* ReturnCopy(QEN_ScriptContext* context, const QEN_ScriptValue* source) {
  QEN_ScriptValue* copy = NewScriptValueFor(context);
  if (copy && source) copy->Assign(*source);
  if (copy && !source) copy->SetInt(0);
  return copy;
}
// [name, copy of the value, property number] of a script property; the
// empty list without one.
inline QEN_ScriptValue* ReturnPropertyTriple(QEN_ScriptContext* context, const QEN_String& name,
                                             const QEN_ScriptObjectProperty* p) {
  if (!p) return ReturnEmptyList(context);
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(context, &list);
  ScriptList_AddString(name, list, context);
  ScriptList_AddCopy(*p, list, context);
  ScriptList_AddUInt(p->GetPropertyIndex(), list, context);
  return v;
}
// A handle result; a failed creation gives the null handle with an empty class name.
inline QEN_ScriptValue* ReturnHandle(QEN_ScriptContext* context, EngineHandle handle, const char* class_name = "") {
  QEN_ScriptValue* v = NewScriptValueFor(context);
  if (v) v->SetPointer(nullptr, handle, QEN_String(class_name));
  return v;
}
inline void Register(NativeLibrary* library, const char* name, NativeCallback callback, int32_t min_args,
                     int32_t max_args, int32_t type) {
  library->RegisterFunction(QEN_String(name), callback, min_args, max_args, QEN_ScriptType(type, QEN_String()), 0);
}

// A family's table rows: natives with their argument counts and result type,
// and integer constants, registered in table order.
struct NativeRow {
  const char* name;
  NativeCallback callback;
  int32_t min_args, max_args, type;
};
struct ConstantRow {
  const char* name;
  int32_t value;
};
template <std::size_t N>
void RegisterRows(NativeLibrary* library, const NativeRow (&rows)[N]) {
  for (const NativeRow& row : rows) Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
}
template <std::size_t N>
void RegisterConstants(NativeLibrary* library, const ConstantRow (&rows)[N]) {
  for (const ConstantRow& row : rows) library->RegisterIntConstant(QEN_String(row.name), row.value);
}
// Names whose values are their places in the table, from 0.
template <std::size_t N>
void RegisterNumberedConstants(NativeLibrary* library, const char* const (&names)[N]) {
  int32_t id = 0;
  for (const char* name : names) library->RegisterIntConstant(QEN_String(name), id++);
}

}  // namespace native_args
