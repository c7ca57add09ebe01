// Two routines over script values that several core natives share: the
// character test behind isdigit and isalpha, and the nested-list filler
// behind dim (the Array family uses the same two).
#pragma once
#include <cstdint>

class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;

using ScriptCharPredicate = int (*)(int code);

// True when every character of a text, byte of a buffer or item of a value
// list (tested by these same rules) passes; any other value tests its int
// conversion once. Empty texts, buffers and lists pass.
bool ScriptValue_TestChars(const QEN_ScriptValue& value, ScriptCharPredicate predicate);

// Appends count items to list (nothing for count <= 0): when depth equals the
// number of dimensions, copies of fill (integer 0 without one); otherwise new
// lists, each filled with the dimension at position depth and depth + 1.
void ScriptList_FillDimensions(QEN_ScriptContext* context, QEN_ScriptList* list, int32_t count,
                               const QEN_ScriptList& dimensions, uint32_t depth, const QEN_ScriptValue* fill);
