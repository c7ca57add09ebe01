// Routines over script values that the Array family shares with the maths natives.
#pragma once
#include <cstdint>

class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;

// The most items a nested fill may make.
constexpr int64_t kMaxFilledItems = int64_t{1} << 20;

// The interpreter's == between two values (texts compare by the script's case rule).
bool ScriptValuesMatch(QEN_ScriptContext* context, const QEN_ScriptValue* a, const QEN_ScriptValue* b);
