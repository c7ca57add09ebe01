// The ** operator on integer operation types, shared by the interpreter and
// the constant folder so that a folded power and a computed one never differ.
// Every integer power goes through the double pow, is rounded to single
// precision and truncated back with the processor's rule (a value that does
// not fit gives the "integer indefinite" pattern). Exponents keep their sign:
// 2 ** -1 is 0.5 and truncates to 0.
#pragma once
#include <cstdint>

class QEN_ScriptValue;

// Float-to-integer truncations toward zero; NaN and out-of-range values give
// INT64_MIN (the unsigned forms go through the 64-bit rule). The 32-bit
// signed one is TruncateToInt in foundation/maths/scalar_helpers.h.
int64_t ScriptTruncInt64(double x);
uint32_t ScriptTruncUInt32(double x);
uint64_t ScriptTruncUInt64(double x);

// Stores base ** exponent computed in the integer type (TYPE_UBYTE to
// TYPE_LONG) into result, with that type's code. Operands are read with the
// type's getters. Returns false, leaving result alone, for any other type.
bool ScriptIntegerPow(int32_t type, const QEN_ScriptValue& base, const QEN_ScriptValue& exponent,
                      QEN_ScriptValue& result);
