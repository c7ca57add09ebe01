// The comparison operators on two numbers already read in one type. Not
// equal is the negation of equal, so NaN differs from everything.
#pragma once
#include <cstdint>

#include "script/runtime/script_types.h"

template <typename T>
bool ScriptCompareNumbers(uint8_t kind, T x, T y) {
  switch (kind) {
    case SCRIPT_OP_GREAT: return x > y;
    case SCRIPT_OP_LESS: return x < y;
    case SCRIPT_OP_GREATEQUAL: return x >= y;
    case SCRIPT_OP_LESSEQUAL: return x <= y;
    case SCRIPT_OP_NOTEQUAL: return !(x == y);
    default: return x == y;
  }
}
