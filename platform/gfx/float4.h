// Four floats handled as one value (red, green, blue, alpha, or four
// interpolated slots) for the span paths. Every lane does exactly the single
// IEEE operation the scalar code does, in the same order, so a lane's result
// equals the scalar result bit for bit; the library builds with
// -ffp-contract=off so no multiply-add gets fused.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/gfx/pixel_format.h"

namespace gfx {

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

inline F4 Splat(float f) { return F4{f, f, f, f}; }
inline F4 Load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
inline F4 FromColor(const Color4& c) { return F4{c.r, c.g, c.b, c.a}; }

// Lanes of a where keep is set, of b elsewhere.
inline F4 Select(I4 keep, F4 a, F4 b) { return keep != 0 ? a : b; }
// Red, green and blue of rgb with the alpha of a.
inline F4 WithAlpha(F4 rgb, F4 a) { return Select(I4{1, 1, 1, 0}, rgb, a); }

// v < 0 ? 0 : (v > 1 ? 1 : v), lane by lane; NaN passes through as in the scalar form.
inline F4 Saturate4(F4 v) {
  F4 upper = v > Splat(1.0f) ? Splat(1.0f) : v;
  return v < Splat(0.0f) ? Splat(0.0f) : upper;
}
// std::min(a, b) and std::max(a, b) lane by lane.
inline F4 Min4(F4 a, F4 b) { return b < a ? b : a; }
inline F4 Max4(F4 a, F4 b) { return a < b ? b : a; }

}  // namespace gfx
