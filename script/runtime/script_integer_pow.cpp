// Integer powers of the ** operator (see script_integer_pow.h).
#include "script/runtime/script_integer_pow.h"

#include <cmath>

#include "foundation/maths/scalar_helpers.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

int64_t ScriptTruncInt64(double x) {
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

uint32_t ScriptTruncUInt32(double x) { return static_cast<uint32_t>(static_cast<uint64_t>(ScriptTruncInt64(x))); }

uint64_t ScriptTruncUInt64(double x) {
  if (x >= 9223372036854775808.0 && x < 18446744073709551616.0) return static_cast<uint64_t>(x);
  return static_cast<uint64_t>(ScriptTruncInt64(x));
}

namespace {

// The double pow rounded to single precision.
double PowThroughFloat(double base, double exponent) {
  return static_cast<double>(static_cast<float>(std::pow(base, exponent)));
}

double ToFloat(double x) { return static_cast<double>(static_cast<float>(x)); }

}  // namespace

bool ScriptIntegerPow(int32_t type, const QEN_ScriptValue& base, const QEN_ScriptValue& exponent,
                      QEN_ScriptValue& result) {
  switch (type) {
    // The narrow types are exact in double; the result is cut to the type's width.
    case TYPE_UBYTE:
      result.SetUByte(TruncateToInt(PowThroughFloat(base.GetUByte(), exponent.GetUByte())) & 0xFF);
      return true;
    case TYPE_BYTE:
      result.SetByte(TruncateToInt(PowThroughFloat(base.GetByte(), exponent.GetByte())) & 0xFF);
      return true;
    case TYPE_USHORT:
      result.SetUShort(TruncateToInt(PowThroughFloat(base.GetUShort(), exponent.GetUShort())) & 0xFFFF);
      return true;
    case TYPE_SHORT:
      result.SetShort(TruncateToInt(PowThroughFloat(base.GetShort(), exponent.GetShort())) & 0xFFFF);
      return true;
    case TYPE_UINT:
      result.SetUInt(ScriptTruncUInt32(PowThroughFloat(ToFloat(base.GetUInt()), ToFloat(exponent.GetUInt()))));
      return true;
    case TYPE_INT:
      result.SetInt(TruncateToInt(PowThroughFloat(ToFloat(base.GetInt()), ToFloat(exponent.GetInt()))));
      return true;
    case TYPE_ULONG: {
      uint64_t bits = ScriptTruncUInt64(PowThroughFloat(ToFloat(static_cast<double>(base.GetULong())),
                                                        ToFloat(static_cast<double>(exponent.GetULong()))));
      result.SetULong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      return true;
    }
    case TYPE_LONG: {
      auto bits = static_cast<uint64_t>(ScriptTruncInt64(PowThroughFloat(
          ToFloat(static_cast<double>(base.GetLong())), ToFloat(static_cast<double>(exponent.GetLong())))));
      result.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      return true;
    }
    default: return false;
  }
}
