// The 8-bit path for flat 2-D primitives: pre-transformed triangles whose
// three rhw are equal (so nothing needs a perspective divide) and whose three
// depths are equal, drawn with the renderer's sprite states (one stage taking
// or multiplying a 32-bit texture and the diffuse colour, optional alpha
// blending by the simple factors, alpha and depth tests).
//
// Its pixel maths is the reference for such primitives, defined in integers
// so that every way of computing it gives the same bytes:
// - texture coordinates (in texels) and diffuse channels (0..255) are planes
//   through the three vertices, fitted once per triangle in double and held
//   in 40.24 fixed point; a pixel's value is at + dx * (x - ox) + dy * (y - oy),
//   exact in 64-bit integers, so stepping along a row equals evaluating it;
// - a diffuse channel is its plane value rounded to the nearest integer and
//   clamped to 0..255;
// - point sampling takes the texel floor(u), floor(v); linear sampling uses
//   8-bit weights: (a * (256 - wx) + b * wx) across, the same down, + 32768, >> 16;
// - the mip level and the filter are chosen once per triangle from the
//   plane gradients (nearest level);
// - a product of two 8-bit values is (x * y + 127) / 255, and blending is
//   min(255, (s * fs + d * fd + 127) / 255) with factors in 0..255;
// - depth is the triangle's one z.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/gfx/sampler.h"

namespace gfx {

constexpr int kAffineFraction = 24;  // fraction bits of a plane value

// A value linear in the pixel position, in fixed point.
struct AffinePlane {
  int64_t at = 0;  // value at pixel (ox, oy)
  int64_t dx = 0, dy = 0;
  int64_t At(int x, int y, int ox, int oy) const {
    return at + dx * static_cast<int64_t>(x - ox) + dy * static_cast<int64_t>(y - oy);
  }
};

// The texture level a triangle samples, resolved.
struct AffineTexture {
  const Surface* level = nullptr;
  bool words = true;  // 32-bit texels read in place; other formats decoded to 8 bits a channel
  const uint8_t* bits = nullptr;
  size_t pitch = 0;
  int w = 1, h = 1;
  bool linear = false, opaque = false;
  uint32_t addressU = kTaddWrap, addressV = kTaddWrap;
  uint32_t border = 0;

  // x and y already addressed; -1 in either reads the border.
  uint32_t Texel(int x, int y) const {
    if (x < 0 || y < 0) return border;
    if (!words) return level->ReadArgb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    uint32_t p;
    std::memcpy(&p, bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4, 4);
    return opaque ? p | 0xff000000u : p;
  }
};

struct AffineTriangle {
  int ox = 0, oy = 0;
  AffinePlane u, v;       // texels of the chosen level
  AffinePlane color[4];   // b, g, r, a as in the packed word, 0..255
  uint32_t z = 0;         // quantised depth
  AffineTexture texture;  // when the draw samples
  uint8_t face = 0;       // 1 counter-clockwise on the screen: two-sided stencil's second face
};

// std::llround for |x| < 2^52 (callers check their range first), inline:
// the library call costs more than the plane fit around it.
inline int64_t RoundHalfAway(double x) {
  int64_t t = static_cast<int64_t>(x);
  double f = x - static_cast<double>(t);
  return t + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

inline uint32_t Mul255(uint32_t x, uint32_t y) { return (x * y + 127u) / 255u; }

inline uint32_t ColorByte(int64_t v) {
  int64_t c = (v + (int64_t{1} << (kAffineFraction - 1))) >> kAffineFraction;
  return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

// Four 8-bit channels mixed by 8-bit weights: a,b across by wx, then down by wy.
inline uint32_t Bilinear(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t wx, uint32_t wy) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t top = ((a >> s) & 0xff) * (256 - wx) + ((b >> s) & 0xff) * wx;
    uint32_t bottom = ((c >> s) & 0xff) * (256 - wx) + ((d >> s) & 0xff) * wx;
    out |= ((top * (256 - wy) + bottom * wy + 32768u) >> 16) << s;
  }
  return out;
}

// Bilinear with two channels in each 64-bit word, lanes 32 bits apart: the
// same sums as Bilinear, none of which carries out of its lane.
inline uint32_t BilinearPacked(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t wx, uint32_t wy) {
  const uint32_t vx = 256 - wx, vy = 256 - wy;
  auto half = [&](uint32_t pa, uint32_t pb, uint32_t pc, uint32_t pd) {
    uint32_t top = pa * vx + pb * wx, bottom = pc * vx + pd * wx;  // two 16-bit lanes each
    uint64_t t = (top & 0xffffu) | (static_cast<uint64_t>(top >> 16) << 32);
    uint64_t m = (bottom & 0xffffu) | (static_cast<uint64_t>(bottom >> 16) << 32);
    uint64_t v = t * vy + m * wy + 0x0000800000008000ull;
    return static_cast<uint32_t>((v >> 16) & 0xff) | static_cast<uint32_t>((v >> 48) & 0xff) << 16;
  };
  const uint32_t k = 0x00ff00ffu;
  return half(a & k, b & k, c & k, d & k) | half(a >> 8 & k, b >> 8 & k, c >> 8 & k, d >> 8 & k) << 8;
}

// Bilinear regrouped for a row whose weights do not change: each texel
// column is first mixed down, (top * (256 - wy) + bottom * wy), as two
// 16-bit lanes per word (lo: blue, red; hi: green, alpha), and neighbouring
// columns then across. The integer sums are those of Bilinear, reordered.
struct PackedColumn {
  uint32_t lo, hi;
};
inline PackedColumn MixColumn(uint32_t top, uint32_t bottom, uint32_t wy) {
  const uint32_t k = 0x00ff00ffu, vy = 256 - wy;
  return {(top & k) * vy + (bottom & k) * wy, (top >> 8 & k) * vy + (bottom >> 8 & k) * wy};
}
inline uint32_t MixColumns(PackedColumn a, PackedColumn b, uint32_t wx) {
  const uint32_t vx = 256 - wx;
  auto half = [&](uint32_t pa, uint32_t pb) {
    uint64_t ea = (pa & 0xffffu) | (static_cast<uint64_t>(pa >> 16) << 32);
    uint64_t eb = (pb & 0xffffu) | (static_cast<uint64_t>(pb >> 16) << 32);
    uint64_t v = ea * vx + eb * wx + 0x0000800000008000ull;
    return static_cast<uint32_t>((v >> 16) & 0xff) | static_cast<uint32_t>((v >> 48) & 0xff) << 16;
  };
  return half(a.lo, b.lo) | half(a.hi, b.hi) << 8;
}

// Source over destination by the source alpha, all four channels: (s * a +
// d * (255 - a) + 127) / 255, two channels per 32-bit word; every lane sum
// stays below 65535, where (x + 1 + (x >> 8)) >> 8 is x / 255.
inline uint32_t OverPacked(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24, na = 255 - a, k = 0x00ff00ffu;
  auto half = [&](uint32_t ps, uint32_t pd) {
    uint32_t x = ps * a + pd * na + 0x007f007fu;
    return ((x + 0x00010001u + ((x >> 8) & k)) >> 8) & k;
  };
  return half(s & k, d & k) | half(s >> 8 & k, d >> 8 & k) << 8;
}

inline uint32_t SampleAffine(const AffineTexture& t, int64_t u, int64_t v) {
  if (!t.linear) {
    return t.Texel(TexelAddress(static_cast<int>(u >> kAffineFraction), t.w, t.addressU),
                   TexelAddress(static_cast<int>(v >> kAffineFraction), t.h, t.addressV));
  }
  const int64_t half = int64_t{1} << (kAffineFraction - 1);
  int64_t fu = u - half, fv = v - half;
  int x0 = static_cast<int>(fu >> kAffineFraction), y0 = static_cast<int>(fv >> kAffineFraction);
  uint32_t wx = static_cast<uint32_t>(fu >> (kAffineFraction - 8)) & 0xff;
  uint32_t wy = static_cast<uint32_t>(fv >> (kAffineFraction - 8)) & 0xff;
  int xa = TexelAddress(x0, t.w, t.addressU), xb = TexelAddress(x0 + 1, t.w, t.addressU);
  int ya = TexelAddress(y0, t.h, t.addressV), yb = TexelAddress(y0 + 1, t.h, t.addressV);
  return Bilinear(t.Texel(xa, ya), t.Texel(xb, ya), t.Texel(xa, yb), t.Texel(xb, yb), wx, wy);
}

}  // namespace gfx

namespace gfx {

// Rows of the sprite span (texture times a flat diffuse, source alpha over
// the target) handed to a vector form: count pixels in each of rows rows.
struct SpriteRow {
  uint32_t* pixel = nullptr;
  uint32_t* cell = nullptr;  // null: no depth test
  size_t pixelPitch = 0, cellPitch = 0;  // from one row to the next, in words
  // Depth 0 passing everywhere and written: rows whose flag is set here are
  // in the depth surface's short form and get marks instead of cells.
  const uint8_t* shortRows = nullptr;
  uint64_t* marks = nullptr;  // the first row's
  size_t markPitch = 0;       // words
  int x = 0;                  // the first pixel's column, for its mark
  // The sprite drawn after this one, whose rows this one's rows ask for
  // ahead (null: none known).
  const uint32_t* nextPixel = nullptr;
  const uint32_t* nextCell = nullptr;
  int nextCount = 0, nextRows = 0;
  int count = 0, rows = 1;
  int bottom = 0;  // rows from the first that may be prefetched
  int64_t u = 0, v = 0, du = 0, dv = 0;  // at the first pixel, 40.24
  int64_t uRow = 0, vRow = 0;            // one row down
  uint32_t diffuse = 0xffffffffu;
  const AffineTexture* texture = nullptr;
  uint32_t address = kTaddClamp;  // both axes
  uint32_t z = 0, depthFunc = 0;
  bool depthWrite = false, linear = false, opaqueTarget = false;
};

// Sprites are small and scattered: a span asks for the row it will draw two
// rows on (colour, and depth when cells is not null) while it draws this
// one, so their misses overlap the work.
inline void PrefetchSpanRow(const uint32_t* pixels, const uint32_t* cells, int count) {
  const uint8_t* ahead = reinterpret_cast<const uint8_t*>(pixels);
  for (int i = 0; i < count * 4; i += 64) __builtin_prefetch(ahead + i, 1);
  __builtin_prefetch(ahead + count * 4 - 1, 1);
  if (!cells) return;
  for (int i = 0; i < count; i += 16) __builtin_prefetch(cells + i, 1);
  __builtin_prefetch(cells + count - 1, 1);
}

// The mark bits of cells [x, x + n) (n > 0) of a short depth row: the same
// for every row of a sprite, so found once.
struct ZeroRun {
  size_t word = 0;  // the first word
  int words = 0;
  uint64_t first = 0, last = 0;  // the first and last words' bits; whole words between
};
inline ZeroRun ZeroRunOf(int x, int n) {
  const int end = x + n - 1;
  ZeroRun run;
  run.word = static_cast<size_t>(x >> 6);
  run.words = (end >> 6) - (x >> 6) + 1;
  run.first = ~uint64_t{0} << (x & 63);
  run.last = ~uint64_t{0} >> (63 - (end & 63));
  if (run.words == 1) run.first &= run.last;
  return run;
}
// Marks the run's cells of a short depth row as holding 0.
inline void MarkZeroRun(uint64_t* marks, const ZeroRun& run) {
  uint64_t* at = marks + run.word;
  at[0] |= run.first;
  if (run.words == 1) return;
  for (int w = 1; w + 1 < run.words; ++w) at[w] = ~uint64_t{0};
  at[run.words - 1] |= run.last;
}

// Draws the rows with exactly the scalar span's bytes; returns how many
// pixels a row it drew: all, or 0 (nothing drawn) when the processor or the
// rows do not suit it.
int SpriteRowVector(const SpriteRow& row);

// Tests switch the vector forms off to compare them with the scalar ones,
// the 16-pixel form off to reach the 8-pixel one, and its dot products off
// to reach its form for processors without them.
void SetSpanVectors(bool on);
bool SpanVectors();
void SetWideSpanVectors(bool on);
void SetSpanDotProducts(bool on);

}  // namespace gfx
