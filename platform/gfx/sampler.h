// Texture sampling by the sampler states: point and linear filtering, mip
// selection, and the wrap, mirror, clamp and border address modes. Texel
// centres sit at (i + 0.5) / size, as on the platform.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/gfx/float4.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/pixel_format.h"
#include "platform/gfx/texture.h"

namespace gfx {

// Texel coordinates beyond this are meaningless; keeping them small keeps the
// integer conversions defined (NaN lands here too).
constexpr float kTexelCoordLimit = 16777216.0f;

inline int TexelFloor(float f) {
  if (!(f > -kTexelCoordLimit && f < kTexelCoordLimit)) return 0;
  // floor by truncation: within the limit the conversions are exact.
  int i = static_cast<int>(f);
  return static_cast<float>(i) > f ? i - 1 : i;
}

// Maps a texel index into the texture; -1 means "outside, use the border".
inline int TexelAddress(int i, int size, uint32_t mode) {
  switch (mode) {
    case kTaddMirror: {
      int period = size * 2;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    case kTaddClamp:
      return i < 0 ? 0 : (i >= size ? size - 1 : i);
    case kTaddBorder:
      return (i < 0 || i >= size) ? -1 : i;
    case kTaddMirrorOnce: {
      if (i < 0) i = -i - 1;
      return i >= size ? size - 1 : i;
    }
    case kTaddWrap:
    default: {
      int m = i % size;
      return m < 0 ? m + size : m;
    }
  }
}

struct SampleGradients {
  // Change of u and v per pixel step in x and in y.
  float dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
};

// True when the sampler's result depends on the level of detail, so the
// caller must supply gradients.
bool SamplerNeedsGradients(const Texture& texture, const uint32_t* samplerStates);

Color4 SampleTexture(const Texture& texture, const uint32_t* samplerStates, float u, float v,
                     const SampleGradients* gradients);

// SampleTexture without gradients, resolved once per draw: one level, one
// filter, the address modes and border fixed. 32-bit levels are read as words
// in place; other formats go through SampleTexture. Results are identical.
class SpanSampler {
 public:
  // target is the surface the draw writes: a level that is also the target
  // changes under the draw, so its texels are never reused.
  void Prepare(const Texture& texture, const uint32_t* samplerStates, const Surface* target);

  F4 Sample(float u, float v) const {
    if (!direct_) return FromColor(SampleTexture(*texture_, states_, u, v, nullptr));
    return linear_ ? Linear(u, v) : Point(u, v);
  }

 private:
  friend class PixelPipeline;  // its specialised spans read the level directly

  // x and y already addressed; -1 in either reads the border.
  F4 Texel(int x, int y) const {
    if (x < 0 || y < 0) return border_;
    uint32_t p;
    std::memcpy(&p, bits_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * 4, 4);
    return F4{unorm_[(p >> 16) & 0xff], unorm_[(p >> 8) & 0xff], unorm_[p & 0xff], opaque_ ? 1.0f : unorm_[p >> 24]};
  }

  F4 Point(float u, float v) const {
    return Texel(TexelAddress(TexelFloor(u * width_), w_, addressU_), TexelAddress(TexelFloor(v * height_), h_, addressV_));
  }

  F4 Linear(float u, float v) const {
    float fx = u * width_ - 0.5f;
    float fy = v * height_ - 0.5f;
    int x0 = TexelFloor(fx), y0 = TexelFloor(fy);
    float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    if (!(ax >= 0.0f && ax <= 1.0f)) ax = 0.0f;
    if (!(ay >= 0.0f && ay <= 1.0f)) ay = 0.0f;
    int xa = TexelAddress(x0, w_, addressU_), xb = TexelAddress(x0 + 1, w_, addressU_);
    int ya = TexelAddress(y0, h_, addressV_), yb = TexelAddress(y0 + 1, h_, addressV_);
    // Neighbouring pixels mostly read the same texels, or the right pair of
    // the last pixel as their left pair: those are decoded once.
    F4 a, b, c, d;
    if (reuse_ && ya == lastY_[0] && yb == lastY_[1] && xa == lastX_[1]) {
      a = last_[1];
      c = last_[3];
      if (xb == xa) {
        b = a;
        d = c;
      } else {
        b = Texel(xb, ya);
        d = Texel(xb, yb);
      }
    } else if (reuse_ && ya == lastY_[0] && yb == lastY_[1] && xa == lastX_[0] && xb == lastX_[1]) {
      a = last_[0];
      b = last_[1];
      c = last_[2];
      d = last_[3];
    } else {
      a = Texel(xa, ya);
      b = Texel(xb, ya);
      c = Texel(xa, yb);
      d = Texel(xb, yb);
    }
    if (reuse_) {
      lastX_[0] = xa;
      lastX_[1] = xb;
      lastY_[0] = ya;
      lastY_[1] = yb;
      last_[0] = a;
      last_[1] = b;
      last_[2] = c;
      last_[3] = d;
    }
    F4 sx = Splat(ax);
    F4 top = a + (b - a) * sx;
    F4 bottom = c + (d - c) * sx;
    return top + (bottom - top) * Splat(ay);
  }

  const Texture* texture_ = nullptr;
  const uint32_t* states_ = nullptr;
  bool direct_ = false, linear_ = false, opaque_ = false;
  const uint8_t* bits_ = nullptr;
  size_t pitch_ = 0;
  int w_ = 1, h_ = 1;
  float width_ = 1.0f, height_ = 1.0f;
  uint32_t addressU_ = kTaddWrap, addressV_ = kTaddWrap;
  F4 border_ = {};
  const float* unorm_ = nullptr;
  // The texels of the last linear sample, by their addressed coordinates.
  bool reuse_ = false;
  mutable int lastX_[2] = {-2, -2}, lastY_[2] = {-2, -2};
  mutable F4 last_[4] = {};
};

}  // namespace gfx
