// Routines over script values that the Array family shares with the maths natives.
#pragma once
#include <cstdint>

class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;

// The most items a nested fill may make.
constexpr int64_t kMaxFilledItems = int64_t{1} << 20;

// True when every character of a text, byte of a buffer or (recursively) item
// of a value list passes the predicate; any other value tests its integer.
bool ScriptValue_TestChars(const QEN_ScriptValue* value, int (*predicate)(int));

// Appends count items to list: at the last level a copy of fill (integer 0
// without one), above it nested lists sized by dimensions[depth]. False, and
// nothing appended, when the whole fill would pass kMaxFilledItems.
bool ScriptList_FillDimensions(QEN_ScriptContext* context, QEN_ScriptList* list, int32_t count,
                               const QEN_ScriptList* dimensions, int32_t depth, const QEN_ScriptValue* fill);

// The interpreter's == between two values (texts compare by the script's case rule).
bool ScriptValuesMatch(QEN_ScriptContext* context, const QEN_ScriptValue* a, const QEN_ScriptValue* b);
