// The maths, conversion and colour natives. Float natives compute in 32-bit
// floats; the standard functions run in double on the float argument and are
// rounded once, so domain errors give their IEEE results.
#include "api/core/maths_natives.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "api/core/native_args.h"
#include "api/core/script_value_routines.h"
#include "foundation/maths/scalar_helpers.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_types.h"

namespace maths_natives {

using native_args::Float;
using native_args::Int;
using native_args::ReturnFloat;
using native_args::ReturnInt;
using native_args::ReturnText;
using native_args::UInt;
using native_args::Value;

namespace {

constexpr float kPi = 3.1415927f;
// The runtime's own cap on the items a fill may make; dim also caps its depth,
// since every level is one more recursion when the list is built and freed.
constexpr uint64_t kMaxDimItems = 1u << 20;
constexpr uint32_t kMaxDimDepth = 64;

// The standard function of that name in double precision, rounded to float.
template <double (*F)(double)>
QEN_ScriptValue* DoubleFunction(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, static_cast<float>(F(static_cast<double>(Float(a, 0)))));
}
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Cosine(double x) { return std::cos(x); }
double Sine(double x) { return std::sin(x); }
double Arccos(double x) { return std::acos(x); }
double Arcsin(double x) { return std::asin(x); }
double Tangent(double x) { return std::tan(x); }
double Arctan(double x) { return std::atan(x); }
double Ceiling(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }

// Digits of a text read as a number of the given base; any other character
// anywhere makes it 0. Wrapping 64-bit sums keep the low 32 bits exact.
int32_t TextToNumber(const QEN_String& text, uint32_t base) {
  uint64_t value = 0, weight = 1;
  for (int i = text.GetLength() - 1; i >= 0; --i) {
    uint32_t unit = text.IsWide() ? text.GetWideText()[i] : static_cast<uint8_t>(text[i]);
    uint32_t digit;
    if (unit >= '0' && unit <= '9')
      digit = unit - '0';
    else if (unit >= 'a' && unit <= 'z')
      digit = unit - 'a' + 10;
    else if (unit >= 'A' && unit <= 'Z')
      digit = unit - 'A' + 10;
    else
      return 0;
    if (digit >= base) return 0;
    value += digit * weight;
    weight *= base;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int IsDecimalDigit(int code) { return code >= '0' && code <= '9'; }
int IsLetter(int code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }

// The items of a list argument read as floats, folded from the start value;
// a value that is not a list gives the start value.
template <class Better>
QEN_ScriptValue* FoldList(QEN_Array* a, QEN_ScriptContext* c, float start, Better better) {
  float best = start;
  QEN_ScriptValue* v = Value(a, 0);
  if (const QEN_ScriptList* list = v ? v->GetList() : nullptr) {
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      const QEN_ScriptValue* item = list->GetValue(i);
      float x = item ? item->GetFloat() : 0.0f;
      if (better(x, best)) best = x;
    }
  }
  return ReturnFloat(c, best);
}

// How many values a dim would make, or kMaxDimItems + 1 once past the cap.
uint64_t DimItemCount(const QEN_ScriptList& dimensions) {
  uint64_t total = 0, level = 1;
  for (uint32_t i = 0; i < dimensions.GetCount(); ++i) {
    int32_t n = dimensions.GetInt(i);
    if (n <= 0) return total;
    if (i >= kMaxDimDepth) return kMaxDimItems + 1;
    level *= static_cast<uint64_t>(n);
    total += level;
    if (level > kMaxDimItems || total > kMaxDimItems) return kMaxDimItems + 1;
  }
  return total;
}

uint32_t LowByte(int32_t n) { return static_cast<uint32_t>(n) & 0xFFu; }

}  // namespace

QEN_ScriptValue* strlen(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, native_args::Text(a, 0).GetLength());
}

QEN_ScriptValue* DegToRad(QEN_Array* a, QEN_ScriptContext* c) { return ReturnFloat(c, Float(a, 0) * kPi / 180.0f); }
QEN_ScriptValue* RadToDeg(QEN_Array* a, QEN_ScriptContext* c) { return ReturnFloat(c, Float(a, 0) * 180.0f / kPi); }

// a + draw mod (b − a + 1) in 32-bit arithmetic; a count of 0 or less (b < a,
// or the whole int range) gives a without a draw.
QEN_ScriptValue* rand(QEN_Array* a, QEN_ScriptContext* c) {
  int32_t lo = Int(a, 0), hi = Int(a, 1);
  auto n = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u);
  if (n <= 0) return ReturnInt(c, lo);
  return ReturnInt(c, static_cast<int32_t>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(RandomDraw() % n)));
}

QEN_ScriptValue* frand(QEN_Array* a, QEN_ScriptContext* c) {
  float lo = Float(a, 0), hi = Float(a, 1);
  float draw = static_cast<float>(RandomDraw()) / 32767.0f;
  return ReturnFloat(c, (hi - lo) * draw + lo);
}

QEN_ScriptValue* srand(QEN_Array* a, QEN_ScriptContext*) {
  RandomSeed(static_cast<uint32_t>(Int(a, 0)));
  return nullptr;
}

QEN_ScriptValue* pow(QEN_Array* a, QEN_ScriptContext* c) { return ReturnFloat(c, Pow(Float(a, 0), Float(a, 1))); }

QEN_ScriptValue* sign(QEN_Array* a, QEN_ScriptContext* c) {
  float x = Float(a, 0);
  return ReturnFloat(c, x < 0.0f ? -1.0f : (x > 0.0f ? 1.0f : 0.0f));
}

QEN_ScriptValue* exp(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Exp>(a, c); }
QEN_ScriptValue* log(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Log>(a, c); }
QEN_ScriptValue* log10(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Log10>(a, c); }
QEN_ScriptValue* sqrt(QEN_Array* a, QEN_ScriptContext* c) { return ReturnFloat(c, Sqrt(Float(a, 0))); }

QEN_ScriptValue* abs(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, std::bit_cast<float>(std::bit_cast<uint32_t>(Float(a, 0)) & 0x7FFFFFFFu));
}

QEN_ScriptValue* cos(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Cosine>(a, c); }
QEN_ScriptValue* sin(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Sine>(a, c); }
QEN_ScriptValue* acos(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Arccos>(a, c); }
QEN_ScriptValue* asin(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Arcsin>(a, c); }
QEN_ScriptValue* tan(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Tangent>(a, c); }
QEN_ScriptValue* atan(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Arctan>(a, c); }
QEN_ScriptValue* atan2(QEN_Array* a, QEN_ScriptContext* c) { return ReturnFloat(c, Atan2(Float(a, 0), Float(a, 1))); }
QEN_ScriptValue* ceil(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Ceiling>(a, c); }
QEN_ScriptValue* floor(QEN_Array* a, QEN_ScriptContext* c) { return DoubleFunction<Floor>(a, c); }

QEN_ScriptValue* round(QEN_Array* a, QEN_ScriptContext* c) { return ReturnInt(c, RoundToInt(Float(a, 0))); }

QEN_ScriptValue* slerp(QEN_Array* a, QEN_ScriptContext* c) {
  float from = Float(a, 0), to = Float(a, 1), t = Float(a, 2);
  return ReturnFloat(c, (to - from) * t + from);
}

QEN_ScriptValue* angleSlerp(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, AngleSlerp(Float(a, 0), Float(a, 1), Float(a, 2)));
}

// Integer kinds clamp as ints and stay ints; every other kind clamps in float.
QEN_ScriptValue* clamp(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = Value(a, 0);
  uint8_t type = v ? v->GetType() : static_cast<uint8_t>(TYPE_UNDEFINED);
  if (type >= TYPE_UBYTE && type <= TYPE_ULONG) {
    int32_t x = Int(a, 0), lo = Int(a, 1), hi = Int(a, 2);
    return ReturnInt(c, x < lo ? lo : (x > hi ? hi : x));
  }
  float x = Float(a, 0), lo = Float(a, 1), hi = Float(a, 2);
  return ReturnFloat(c, lo > x ? lo : (hi < x ? hi : x));
}

QEN_ScriptValue* min(QEN_Array* a, QEN_ScriptContext* c) {
  return FoldList(a, c, FLT_MAX, [](float x, float best) { return x < best; });
}

QEN_ScriptValue* max(QEN_Array* a, QEN_ScriptContext* c) {
  return FoldList(a, c, -FLT_MAX, [](float x, float best) { return x > best; });
}

// Nested lists of the given sizes. A value that is not a list, or an ask past
// the runtime's item cap or the depth cap, gives an empty list.
QEN_ScriptValue* dim(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnEmptyList(c);
  QEN_ScriptList* out = result ? result->GetList() : nullptr;
  QEN_ScriptValue* d = Value(a, 0);
  const QEN_ScriptList* dimensions = d ? d->GetList() : nullptr;
  if (!out || !dimensions || dimensions->GetCount() == 0) return result;
  if (DimItemCount(*dimensions) > kMaxDimItems) return result;
  ScriptList_FillDimensions(c, out, dimensions->GetInt(0), *dimensions, 1, Value(a, 1));
  return result;
}

QEN_ScriptValue* hex(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, UIntToHexString(UInt(a, 0))); }
QEN_ScriptValue* oct(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, UIntToOctalString(UInt(a, 0))); }
QEN_ScriptValue* bin(QEN_Array* a, QEN_ScriptContext* c) { return ReturnText(c, UIntToBinaryString(UInt(a, 0))); }

QEN_ScriptValue* hex2int(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, TextToNumber(native_args::Text(a, 0), 16));
}
QEN_ScriptValue* oct2int(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, TextToNumber(native_args::Text(a, 0), 8));
}
QEN_ScriptValue* bin2int(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, TextToNumber(native_args::Text(a, 0), 2));
}

QEN_ScriptValue* ascii(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = Value(a, 0);
  QEN_String text;
  if (v && v->GetType() == TYPE_STRING) {
    v->GetString(text);
    if (text.IsWide()) text.ToNarrow();
  } else {
    text = QEN_String(static_cast<char>(LowByte(Int(a, 0))));
  }
  return ReturnText(c, text);
}

QEN_ScriptValue* unicode(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = Value(a, 0);
  QEN_String text;
  if (v && v->GetType() == TYPE_STRING) {
    v->GetString(text);
  } else {
    auto unit = static_cast<char16_t>(static_cast<uint32_t>(Int(a, 0)) & 0xFFFFu);
    // A unit appended to a narrow text would keep only its low byte.
    const char16_t units[2] = {unit, 0};
    if (unit) text = QEN_String(units);
  }
  if (!text.IsWide()) text.ToWide();
  return ReturnText(c, text);
}

QEN_ScriptValue* isdigit(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = Value(a, 0);
  return native_args::ReturnBool(c, v ? ScriptValue_TestChars(*v, IsDecimalDigit) : IsDecimalDigit(0));
}

QEN_ScriptValue* isalpha(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = Value(a, 0);
  return native_args::ReturnBool(c, v ? ScriptValue_TestChars(*v, IsLetter) : IsLetter(0));
}

QEN_ScriptValue* ARGB(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t colour = (static_cast<uint32_t>(Int(a, 0)) << 24) | (LowByte(Int(a, 1)) << 16) | (LowByte(Int(a, 2)) << 8) |
                    LowByte(Int(a, 3));
  return ReturnInt(c, static_cast<int32_t>(colour));
}

QEN_ScriptValue* RGB(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t colour = 0xFF000000u | (LowByte(Int(a, 0)) << 16) | (LowByte(Int(a, 1)) << 8) | LowByte(Int(a, 2));
  return ReturnInt(c, static_cast<int32_t>(colour));
}

QEN_ScriptValue* HSLToRGB(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, static_cast<int32_t>(ColorFromHSV(Float(a, 0), Float(a, 1), Float(a, 2))));
}

// Hue, saturation and value, each 0 … 1; ties between channels prefer red,
// then green.
QEN_ScriptValue* RGBToHSL(QEN_Array* a, QEN_ScriptContext* c) {
  const int32_t r = static_cast<int32_t>(LowByte(Int(a, 0))), g = static_cast<int32_t>(LowByte(Int(a, 1))),
                b = static_cast<int32_t>(LowByte(Int(a, 2)));
  const int32_t high = std::max(r, std::max(g, b)), low = std::min(r, std::min(g, b));
  const float value = static_cast<float>(high) / 255.0f;
  const float saturation = high ? static_cast<float>(high - low) / static_cast<float>(high) : 0.0f;
  const float k = high != low ? 60.0f / static_cast<float>(high - low) : 0.0f;
  float hue;
  if (high == r) {
    hue = static_cast<float>(g - b) * k;
    if (g < b) hue += 360.0f;
  } else if (high == g) {
    hue = static_cast<float>(b - r) * k + 120.0f;
  } else {
    hue = static_cast<float>(r - g) * k + 240.0f;
  }
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueVec3(Vec3(hue / 360.0f, saturation, value), v, c);
  return v;
}

QEN_ScriptValue* IPToString(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t address = static_cast<uint32_t>(Int(a, 0));
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu, (address >> 16) & 0xFFu,
                address >> 24);
  return ReturnText(c, QEN_String(text));
}

}  // namespace maths_natives
