#include "platform/gfx/sampler.h"

#include <cmath>

#include "platform/gfx/render_states.h"

namespace gfx {

namespace {

struct LevelSampler {
  const Surface* level;
  uint32_t addressU, addressV;
  Color4 border;

  Color4 Texel(int x, int y) const {
    int ax = TexelAddress(x, static_cast<int>(level->Width()), addressU);
    int ay = TexelAddress(y, static_cast<int>(level->Height()), addressV);
    if (ax < 0 || ay < 0) return border;
    return level->ReadPixel(static_cast<uint32_t>(ax), static_cast<uint32_t>(ay));
  }

  Color4 Point(float u, float v) const {
    return Texel(TexelFloor(u * static_cast<float>(level->Width())), TexelFloor(v * static_cast<float>(level->Height())));
  }

  Color4 Linear(float u, float v) const {
    float fx = u * static_cast<float>(level->Width()) - 0.5f;
    float fy = v * static_cast<float>(level->Height()) - 0.5f;
    int x0 = TexelFloor(fx), y0 = TexelFloor(fy);
    float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    if (!(ax >= 0.0f && ax <= 1.0f)) ax = 0.0f;
    if (!(ay >= 0.0f && ay <= 1.0f)) ay = 0.0f;
    Color4 a = Texel(x0, y0), b = Texel(x0 + 1, y0), c = Texel(x0, y0 + 1), d = Texel(x0 + 1, y0 + 1);
    auto mix = [&](float pa, float pb, float pc, float pd) {
      float top = pa + (pb - pa) * ax;
      float bottom = pc + (pd - pc) * ax;
      return top + (bottom - top) * ay;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
  }

  Color4 Filter(uint32_t filter, float u, float v) const {
    return filter == kTexfNone || filter == kTexfPoint ? Point(u, v) : Linear(u, v);
  }
};

Color4 Lerp(const Color4& a, const Color4& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float LevelOfDetail(const Surface& base, const SampleGradients& g, float bias) {
  float w = static_cast<float>(base.Width()), h = static_cast<float>(base.Height());
  float x = std::sqrt(g.dudx * w * g.dudx * w + g.dvdx * h * g.dvdx * h);
  float y = std::sqrt(g.dudy * w * g.dudy * w + g.dvdy * h * g.dvdy * h);
  float rho = x > y ? x : y;
  if (!(rho > 0.0f)) return -100.0f;  // no change (or NaN): magnify
  return std::log2(rho) + bias;
}

}  // namespace

bool SamplerNeedsGradients(const Texture& texture, const uint32_t* s) {
  bool mips = s[kSampMipFilter] != kTexfNone && texture.LevelCount() > 1;
  return mips || s[kSampMagFilter] != s[kSampMinFilter];
}

Color4 SampleTexture(const Texture& texture, const uint32_t* s, float u, float v, const SampleGradients* g) {
  uint32_t levels = texture.LevelCount();
  uint32_t base = s[kSampMaxMipLevel] < levels ? s[kSampMaxMipLevel] : levels - 1;
  LevelSampler sampler{texture.Level(base), s[kSampAddressU], s[kSampAddressV], ColorFromArgb(s[kSampBorderColor])};
  if (!g) return sampler.Filter(s[kSampMagFilter], u, v);

  float lod = LevelOfDetail(*texture.Level(0), *g, StateFloat(s[kSampMipMapLodBias]));
  if (lod <= 0.0f || s[kSampMipFilter] == kTexfNone || levels == 1) {
    return sampler.Filter(lod <= 0.0f ? s[kSampMagFilter] : s[kSampMinFilter], u, v);
  }
  float top = static_cast<float>(levels - 1);
  if (lod > top) lod = top;
  uint32_t minFilter = s[kSampMinFilter];
  if (s[kSampMipFilter] == kTexfPoint) {
    uint32_t level = static_cast<uint32_t>(lod + 0.5f);
    if (level < base) level = base;
    sampler.level = texture.Level(level);
    return sampler.Filter(minFilter, u, v);
  }
  uint32_t l0 = static_cast<uint32_t>(lod);
  float t = lod - static_cast<float>(l0);
  if (l0 < base) {
    l0 = base;
    t = 0.0f;
  }
  uint32_t l1 = l0 + 1 < levels ? l0 + 1 : l0;
  sampler.level = texture.Level(l0);
  Color4 a = sampler.Filter(minFilter, u, v);
  if (t == 0.0f || l1 == l0) return a;
  sampler.level = texture.Level(l1);
  return Lerp(a, sampler.Filter(minFilter, u, v), t);
}

void SpanSampler::Prepare(const Texture& texture, const uint32_t* s, const Surface* target) {
  texture_ = &texture;
  states_ = s;
  uint32_t levels = texture.LevelCount();
  uint32_t base = s[kSampMaxMipLevel] < levels ? s[kSampMaxMipLevel] : levels - 1;
  const Surface* level = texture.Level(base);
  uint32_t format = level->Format();
  direct_ = format == kFmtA8R8G8B8 || format == kFmtX8R8G8B8;
  opaque_ = format == kFmtX8R8G8B8;
  linear_ = !(s[kSampMagFilter] == kTexfNone || s[kSampMagFilter] == kTexfPoint);
  bits_ = level->Bits();
  pitch_ = static_cast<size_t>(level->Pitch());
  w_ = static_cast<int>(level->Width());
  h_ = static_cast<int>(level->Height());
  width_ = static_cast<float>(level->Width());
  height_ = static_cast<float>(level->Height());
  addressU_ = s[kSampAddressU];
  addressV_ = s[kSampAddressV];
  border_ = FromColor(ColorFromArgb(s[kSampBorderColor]));
  unorm_ = Unorm8Table();
  reuse_ = direct_ && level != target;
  lastX_[0] = lastX_[1] = lastY_[0] = lastY_[1] = -2;  // no addressed index is -2
}

}  // namespace gfx
