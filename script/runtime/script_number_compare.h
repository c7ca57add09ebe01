// The comparison operators on two numbers already read in one type. Not
// equal is the negation of equal, so NaN differs from everything.
#pragma once
#include <cstdint>
#include <type_traits>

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

// Integer quotient or remainder of a signed type with the script's wrap: the
// smallest value divided by -1 is itself, its remainder 0. y is not 0.
template <typename T>
T ScriptDivideSigned(T x, T y, bool remainder) {
  using U = std::make_unsigned_t<T>;
  if (y == -1) return remainder ? T{0} : static_cast<T>(U{0} - static_cast<U>(x));
  return remainder ? x % y : x / y;
}
