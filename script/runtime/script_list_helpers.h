// The list helpers natives build their results with: vectors, colours,
// matrices and mixed records all reach scripts as value lists. Each new value
// comes from the calling context, so it belongs to that context. The Add
// helpers return the index of the last item appended, or -1.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"

class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;
class QEN_String;
struct Matrix;
struct Vec2;
struct Vec3;

int32_t ScriptList_AddBool(bool b, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddInt(int32_t n, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddUInt(uint32_t n, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddLong(uint32_t low, uint32_t high, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddULong(uint32_t low, uint32_t high, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddFloat(float x, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddFloat2(float x, float y, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddFloat3(float x, float y, float z, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddFloat4(float x, float y, float z, float w, QEN_ScriptList* list,
                             QEN_ScriptContext* context);
int32_t ScriptList_AddVec2(const Vec2& v, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddVec3(const Vec3& v, QEN_ScriptList* list, QEN_ScriptContext* context);
// Four floats in memory order (a quaternion, a rectangle, a colour).
int32_t ScriptList_AddVec4(const float* four, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddString(const QEN_String& text, QEN_ScriptList* list, QEN_ScriptContext* context);
int32_t ScriptList_AddPointer(QEN_ScriptContext* owner, EngineHandle handle, QEN_ScriptList* list,
                              QEN_ScriptContext* context);
int32_t ScriptList_AddCopy(const QEN_ScriptValue& value, QEN_ScriptList* list, QEN_ScriptContext* context);
// Appends a new empty value list and returns it, for nested results; null on failure.
QEN_ScriptList* ScriptList_AddList(QEN_ScriptList* list, QEN_ScriptContext* context);

// Each turns an existing result value into a fresh value list (anything it held
// is released first) and returns that list.
QEN_ScriptList* ScriptList_MakeValue(QEN_ScriptValue* value);
QEN_ScriptList* ScriptList_SetValueVec2(const Vec2& v, QEN_ScriptValue* value, QEN_ScriptContext* context);
QEN_ScriptList* ScriptList_SetValueVec3(const Vec3& v, QEN_ScriptValue* value, QEN_ScriptContext* context);
QEN_ScriptList* ScriptList_SetValueVec4(const float* four, QEN_ScriptValue* value, QEN_ScriptContext* context);
QEN_ScriptList* ScriptList_SetValueFloat4(float x, float y, float z, float w, QEN_ScriptValue* value,
                                          QEN_ScriptContext* context);
// Twelve floats: the first three elements of each row, row by row.
QEN_ScriptList* ScriptList_SetValueMatrix(const Matrix& m, QEN_ScriptValue* value, QEN_ScriptContext* context);
