// The Color family: channels of 0xAARRGGBB colours read and replaced,
// brightened, darkened, blended, compared and matched against a palette.
// All of it is integer arithmetic on the value itself.
#include <initializer_list>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/script_types.h"

namespace color_natives {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnInt;
using native_args::ReturnUInt;
using native_args::UInt;

uint32_t ColourArgument(QEN_Array* a, int32_t i) { return static_cast<uint32_t>(Int(a, i)); }
uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFFu; }

template <int kShift>
QEN_ScriptValue* GetChannel(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnInt(c, static_cast<int32_t>(Channel(ColourArgument(a, 0), kShift)));
}

template <int kShift>
QEN_ScriptValue* SetChannel(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t colour = ColourArgument(a, 0) & ~(0xFFu << kShift);
  colour |= (static_cast<uint32_t>(Int(a, 1)) & 0xFFu) << kShift;
  return ReturnInt(c, static_cast<int32_t>(colour));
}

// The increment channel × amount ÷ 255 in unsigned 32-bit arithmetic, cut to
// its low 8 bits, added (capped at 255) or taken away (floored at 0).
template <bool kBrighten>
QEN_ScriptValue* Shade(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t colour = ColourArgument(a, 0), amount = static_cast<uint32_t>(Int(a, 1));
  uint32_t out = colour & 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    uint32_t ch = Channel(colour, shift);
    uint32_t step = (ch * amount / 255u) & 0xFFu;
    uint32_t next = kBrighten ? (ch + step > 255u ? 255u : ch + step) : (step > ch ? 0u : ch - step);
    out |= next << shift;
  }
  return ReturnInt(c, static_cast<int32_t>(out));
}

// Truncated toward zero, then cut to 8 bits, with no clamping; a result out of
// the int range wraps like any other.
uint32_t BlendChannel(uint32_t c1, uint32_t c2, float t) {
  float x = static_cast<float>(c1) + (static_cast<float>(c2) - static_cast<float>(c1)) * t;
  if (!(x > -2147483649.0f && x < 2147483648.0f)) return 0u;
  return static_cast<uint32_t>(static_cast<int32_t>(x)) & 0xFFu;
}

QEN_ScriptValue* Color_Slerp(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t c1 = ColourArgument(a, 0), c2 = ColourArgument(a, 1), out = 0;
  float t = Float(a, 2);
  for (int shift : {24, 16, 8, 0}) out |= BlendChannel(Channel(c1, shift), Channel(c2, shift), t) << shift;
  return ReturnInt(c, static_cast<int32_t>(out));
}

uint32_t SquaredDistance(uint32_t c1, uint32_t c2, bool alpha) {
  uint32_t sum = 0;
  for (int shift : {24, 16, 8, 0}) {
    if (shift == 24 && !alpha) continue;
    int32_t d = static_cast<int32_t>(Channel(c1, shift)) - static_cast<int32_t>(Channel(c2, shift));
    sum += static_cast<uint32_t>(d * d);
  }
  return sum;
}

QEN_ScriptValue* Color_Distance(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnUInt(c, SquaredDistance(UInt(a, 0), UInt(a, 1), false));
}

QEN_ScriptValue* Color_DistanceAlpha(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnUInt(c, SquaredDistance(UInt(a, 0), UInt(a, 1), true));
}

// The first entry nearest in RGB; an empty palette, or a value that is not a
// list, gives 0.
QEN_ScriptValue* Color_FindPaletteIndex(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t colour = UInt(a, 0), best = UINT32_MAX, index = 0;
  QEN_ScriptValue* p = native_args::Value(a, 1);
  if (const QEN_ScriptList* palette = p ? p->GetList() : nullptr) {
    for (uint32_t i = 0; i < palette->GetCount(); ++i) {
      uint32_t d = SquaredDistance(colour, palette->GetUInt(i), false);
      if (d < best) {
        best = d;
        index = i;
      }
    }
  }
  return ReturnUInt(c, index);
}

}  // namespace
}  // namespace color_natives

void RegisterColorNatives(NativeLibrary* library) {
  using namespace color_natives;
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t arguments;
  };
  const Row rows[] = {
      {"Color_GetA", GetChannel<24>, 1},
      {"Color_GetR", GetChannel<16>, 1},
      {"Color_GetG", GetChannel<8>, 1},
      {"Color_GetB", GetChannel<0>, 1},
      {"Color_Bright", Shade<true>, 2},
      {"Color_Dark", Shade<false>, 2},
      {"Color_SetA", SetChannel<24>, 2},
      {"Color_SetR", SetChannel<16>, 2},
      {"Color_SetG", SetChannel<8>, 2},
      {"Color_SetB", SetChannel<0>, 2},
      {"Color_Slerp", Color_Slerp, 3},
      {"Color_Distance", Color_Distance, 2},
      {"Color_DistanceAlpha", Color_DistanceAlpha, 2},
      {"Color_FindPaletteIndex", Color_FindPaletteIndex, 2},
  };
  for (const Row& r : rows)
    library->RegisterFunction(QEN_String(r.name), r.callback, r.arguments, r.arguments,
                              QEN_ScriptType(TYPE_INT, QEN_String()), 0);
}
