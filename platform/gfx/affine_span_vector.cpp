// The sprite span eight pixels at a time with AVX2, chosen at run time so
// the build stays baseline x86-64. Every sum is the scalar one: 16-bit lanes
// where a value fits, pairs multiplied into 32 bits where it does not.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/gfx/affine_span.h"

namespace gfx {

namespace {

std::atomic<bool> spanVectorsOn{true}, wideVectorsOn{true}, dotProductsOn{true};

#define KV_AVX2 __attribute__((target("avx2")))

// Source over target by the source alpha for packed pixels, every channel:
// (s * a + d * (255 - a) + 127) / 255. With s and d offset by -128 to be
// signed bytes, one unsigned-by-signed byte multiply of the pairs (s, d) by
// (a, 255 - a) gives s * a + d * (255 - a) - 32640, within 16 bits. One text
// for both widths: P is the intrinsics' prefix, S the width in bits.
alignas(64) constexpr uint8_t kAlphaBytes[64] = {
    3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
    3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
#define KV_SPRITE_OVER(Name, Target, Vec, P, S, Div255)                                                       \
  Target inline Vec Name(Vec source, Vec target, Vec opaqueTarget, Vec bias, Vec div) {                       \
    const Vec flip = P##_set1_epi8(static_cast<char>(0x80));                                                  \
    const Vec s = P##_xor_si##S(source, flip);                                                                \
    const Vec d = P##_xor_si##S(P##_or_si##S(target, opaqueTarget), flip);                                    \
    const Vec a = P##_shuffle_epi8(source, P##_load_si##S(reinterpret_cast<const Vec*>(kAlphaBytes)));        \
    const Vec na = P##_xor_si##S(a, P##_set1_epi8(static_cast<char>(0xff)));                                  \
    const Vec lo = P##_add_epi16(P##_maddubs_epi16(P##_unpacklo_epi8(a, na), P##_unpacklo_epi8(s, d)), bias); \
    const Vec hi = P##_add_epi16(P##_maddubs_epi16(P##_unpackhi_epi8(a, na), P##_unpackhi_epi8(s, d)), bias); \
    return P##_or_si##S(P##_packus_epi16(Div255(lo, div), Div255(hi, div)), opaqueTarget);                    \
  }

struct VecPair {
  __m256i lo, hi;  // 16-bit lanes: blue, red / green, alpha
};

KV_AVX2 inline VecPair SpriteVecSplit(__m256i p) {
  const __m256i k = _mm256_set1_epi32(0x00ff00ff);
  return {_mm256_and_si256(p, k), _mm256_and_si256(_mm256_srli_epi32(p, 8), k)};
}

// x * 0x8081 >> 23 is x / 255 for every 16-bit x: two instructions, not four.
KV_AVX2 inline __m256i SpriteVecDiv255(__m256i x, __m256i div = _mm256_set1_epi16(static_cast<short>(0x8081))) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, div), 7);
}

// top * (256 - wy) + bottom * wy + 32768 >> 16 per 16-bit lane pair; top and
// bottom are offset by 32768 to be signed for the pairwise multiply.
KV_AVX2 inline __m256i SpriteVecDown(__m256i top, __m256i bottom, __m256i wLo, __m256i wHi) {
  const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i round = _mm256_set1_epi32(0x808000);
  top = _mm256_xor_si256(top, flip);
  bottom = _mm256_xor_si256(bottom, flip);
  __m256i a = _mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), wLo);
  __m256i b = _mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), wHi);
  a = _mm256_srli_epi32(_mm256_add_epi32(a, round), 16);
  b = _mm256_srli_epi32(_mm256_add_epi32(b, round), 16);
  return _mm256_packus_epi32(a, b);
}

// l * (256 - wx) + r * wx: at most 65280, exact in a 16-bit lane.
KV_AVX2 inline __m256i SpriteVecAcross(__m256i l, __m256i r, __m256i vl, __m256i wr) {
  return _mm256_add_epi16(_mm256_mullo_epi16(l, vl), _mm256_mullo_epi16(r, wr));
}

// Bilinear of the four texel vectors, weights 0..255 in 32-bit lanes.
KV_AVX2 inline VecPair SpriteVecBilinear(__m256i a, __m256i b, __m256i c, __m256i d, __m256i wx, __m256i wy) {
  const __m256i full = _mm256_set1_epi16(256);
  __m256i wx16 = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
  __m256i vx16 = _mm256_sub_epi16(full, wx16);
  __m256i w = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), wy), _mm256_slli_epi32(wy, 16));
  __m256i wLo = _mm256_unpacklo_epi32(w, w), wHi = _mm256_unpackhi_epi32(w, w);
  VecPair pa = SpriteVecSplit(a), pb = SpriteVecSplit(b), pc = SpriteVecSplit(c), pd = SpriteVecSplit(d);
  return {SpriteVecDown(SpriteVecAcross(pa.lo, pb.lo, vx16, wx16), SpriteVecAcross(pc.lo, pd.lo, vx16, wx16), wLo, wHi),
          SpriteVecDown(SpriteVecAcross(pa.hi, pb.hi, vx16, wx16), SpriteVecAcross(pc.hi, pd.hi, vx16, wx16), wLo, wHi)};
}

KV_SPRITE_OVER(SpriteVecOver, KV_AVX2, __m256i, _mm256, 256, SpriteVecDiv255)

// Eight 32-bit lanes from two vectors of four 64-bit values: bits 16..47.
KV_AVX2 inline __m256i SpriteVecLow32(__m256i a, __m256i b) {
  const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  a = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(a, 16), even);
  b = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(b, 16), even);
  return _mm256_permute2x128_si256(a, b, 0x20);
}

KV_AVX2 inline __m256i SpriteVecAddress(__m256i i, int size, bool wrap) {
  if (wrap) return _mm256_and_si256(i, _mm256_set1_epi32(size - 1));
  return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
}

KV_AVX2 inline __m256i SpriteVecDepth(__m256i z, __m256i old, uint32_t func) {
  const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  __m256i zs = _mm256_xor_si256(z, sign), os = _mm256_xor_si256(old, sign);
  const __m256i all = _mm256_set1_epi32(-1);
  switch (func) {
    case kCmpNever: return _mm256_setzero_si256();
    case kCmpLess: return _mm256_cmpgt_epi32(os, zs);
    case kCmpEqual: return _mm256_cmpeq_epi32(z, old);
    case kCmpLessEqual: return _mm256_xor_si256(_mm256_cmpgt_epi32(zs, os), all);
    case kCmpGreater: return _mm256_cmpgt_epi32(zs, os);
    case kCmpNotEqual: return _mm256_xor_si256(_mm256_cmpeq_epi32(z, old), all);
    case kCmpGreaterEqual: return _mm256_xor_si256(_mm256_cmpgt_epi32(os, zs), all);
    default: return all;
  }
}

bool SpriteVecFits(int64_t first, int64_t step, int n) {
  const int64_t limit = int64_t{1} << 46;
  if (step >= (int64_t{1} << 40) || step <= -(int64_t{1} << 40)) return false;
  int64_t last = first + step * (n - 1);
  return first < limit && first > -limit && last < limit && last > -limit;
}

// Loads and stores of the lanes under a mask: the last block of a row
// touches no pixel, depth cell or texel beyond it.
KV_AVX2 inline __m256i SpriteVecLoad(const void* at, bool whole, __m256i mask) {
  if (whole) return _mm256_loadu_si256(static_cast<const __m256i*>(at));
  return _mm256_maskload_epi32(static_cast<const int*>(at), mask);
}
KV_AVX2 inline void SpriteVecStore(void* at, __m256i value, __m256i mask) {
  _mm256_maskstore_epi32(static_cast<int*>(at), mask, value);
}
// A whole block by a plain store: masked stores are slow on some processors.
KV_AVX2 inline void SpriteVecPut(void* at, __m256i value, bool whole, __m256i mask) {
  if (whole)
    _mm256_storeu_si256(static_cast<__m256i*>(at), value);
  else
    _mm256_maskstore_epi32(static_cast<int*>(at), mask, value);
}
KV_AVX2 inline __m256i SpriteVecGather(const int* bits, __m256i offsets, bool whole, __m256i mask) {
  if (whole) return _mm256_i32gather_epi32(bits, offsets, 1);
  return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), bits, offsets, mask, 1);
}

// Texels idx (and idx + 1, the ninth from the next word) of the nine
// starting at `at`.
KV_AVX2 inline void SpriteVecWindow(const uint8_t* at, __m256i idx, __m256i idx1, __m256i ninth, __m256i opaque,
                                    bool linear, __m256i* left, __m256i* right) {
  __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  *left = _mm256_or_si256(_mm256_permutevar8x32_epi32(window, idx), opaque);
  if (!linear) return;
  int next;
  std::memcpy(&next, at + 32, 4);
  *right = _mm256_or_si256(
      _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(window, idx1), _mm256_set1_epi32(next), ninth), opaque);
}

// The rows a span's own look-ahead does not reach: its first two. Sprites
// land anywhere, so these miss as often as the rest.
// Row r's depth cells, or null when it has none to touch (no depth test,
// or a short row taking marks).
inline uint32_t* SpanCells(const SpriteRow& row, int r) {
  if (!row.cell || (row.shortRows && row.shortRows[r])) return nullptr;
  return row.cell + row.cellPitch * static_cast<size_t>(r);
}

inline void PrefetchFirstRows(const SpriteRow& row) {
  for (int r = 0; r < 2 && r < row.rows && r < row.bottom; ++r)
    PrefetchSpanRow(row.pixel + row.pixelPitch * static_cast<size_t>(r), SpanCells(row, r), row.count);
}

// Row r of the next sprite, a whole sprite ahead of its drawing.
inline void PrefetchNextRow(const SpriteRow& row, int r) {
  if (!row.nextPixel || r >= row.nextRows) return;
  PrefetchSpanRow(row.nextPixel + row.pixelPitch * static_cast<size_t>(r),
                  row.nextCell ? row.nextCell + row.cellPitch * static_cast<size_t>(r) : nullptr, row.nextCount);
}

// A short row's marks for the whole run; its cells are left alone.
inline void MarkRow(const SpriteRow& row, int r, const ZeroRun& run) {
  if (row.shortRows && row.shortRows[r]) MarkZeroRun(row.marks + row.markPitch * static_cast<size_t>(r), run);
}

KV_AVX2 int SpriteRowAvx2(const SpriteRow& row) {
  const AffineTexture& tex = *row.texture;
  const int n = row.count;
  const bool wrap = row.address == kTaddWrap;
  if (wrap && ((tex.w & (tex.w - 1)) != 0 || (tex.h & (tex.h - 1)) != 0)) return 0;
  if (static_cast<int64_t>(tex.pitch) * tex.h > 0x7fffffff) return 0;
  const int64_t one = int64_t{1} << kAffineFraction, half = tex.linear ? one >> 1 : 0;
  // The planes are linear, so the first and last rows hold the extremes.
  const int64_t lastRow = row.rows - 1;
  if (!SpriteVecFits(row.u - half, row.du, n) || !SpriteVecFits(row.v - half, row.dv, n) ||
      !SpriteVecFits(row.u - half + row.uRow * lastRow, row.du, n) ||
      !SpriteVecFits(row.v - half + row.vRow * lastRow, row.dv, n))
    return 0;

  const int* bits = reinterpret_cast<const int*>(tex.bits);
  const __m256i pitch = _mm256_set1_epi32(static_cast<int>(tex.pitch));
  const __m256i opaqueTexel = _mm256_set1_epi32(tex.opaque ? static_cast<int>(0xff000000u) : 0);
  const __m256i opaqueTarget = _mm256_set1_epi32(row.opaqueTarget ? static_cast<int>(0xff000000u) : 0);
  const __m256i byteMask = _mm256_set1_epi32(0xff);
  const __m256i z = _mm256_set1_epi32(static_cast<int>(row.z));
  const bool modulate = row.diffuse != 0xffffffffu;
  const __m256i diffLo = _mm256_set1_epi32(static_cast<int>(row.diffuse & 0x00ff00ffu));
  const __m256i diffHi = _mm256_set1_epi32(static_cast<int>(row.diffuse >> 8 & 0x00ff00ffu));
  // Lanes 0..3 in 64 bits; 4..7 are four steps on.
  const __m256i step4 = _mm256_set1_epi64x(row.du * 4), stepV4 = _mm256_set1_epi64x(row.dv * 4);
  const __m256i stepU8 = _mm256_add_epi64(step4, step4), stepV8 = _mm256_add_epi64(stepV4, stepV4);
  // A test whose outcome the depth alone decides (nothing is below 0) needs
  // no read of the cells.
  const bool depthKnown = row.depthFunc == kCmpAlways || (row.depthFunc == kCmpLessEqual && row.z == 0);
  const __m256i alphaLane = _mm256_set1_epi32(static_cast<int>(0xffff0000u));
  const __m256i opaqueLane = _mm256_set1_epi32(0x00ff0000);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  auto addressRow = [&](int y) { return wrap ? y & (tex.h - 1) : (y < 0 ? 0 : (y >= tex.h ? tex.h - 1 : y)); };

  const ZeroRun marks = ZeroRunOf(row.x, n);
  PrefetchFirstRows(row);
  for (int r = 0; r < row.rows; ++r) {
    uint32_t* const pixelRow = row.pixel + row.pixelPitch * static_cast<size_t>(r);
    uint32_t* const cellRow = SpanCells(row, r);
    MarkRow(row, r, marks);
    if (r + 2 < row.bottom) PrefetchSpanRow(pixelRow + row.pixelPitch * 2, SpanCells(row, r + 2), n);
    PrefetchNextRow(row, r);
    const int64_t fu = row.u - half + row.uRow * r, fv = row.v - half + row.vRow * r;

    // A row one texel a pixel across and none down that stays inside the
    // texture reads its texels straight, no addressing needed.
    const int firstX = static_cast<int>(fu >> kAffineFraction), firstY = static_cast<int>(fv >> kAffineFraction);
    const bool straight = row.du == one && row.dv == 0 && firstX >= 0 && firstY >= 0 &&
                          firstX + n + (tex.linear ? 1 : 0) <= tex.w && firstY + (tex.linear ? 1 : 0) < tex.h;

    __m256i u0 = _mm256_setr_epi64x(fu, fu + row.du, fu + row.du * 2, fu + row.du * 3);
    __m256i v0 = _mm256_setr_epi64x(fv, fv + row.dv, fv + row.dv * 2, fv + row.dv * 3);

    const uint32_t wxRow = static_cast<uint32_t>(fu >> (kAffineFraction - 8)) & 0xff;
    const uint32_t wyRow = static_cast<uint32_t>(fv >> (kAffineFraction - 8)) & 0xff;
    const uint8_t* rowA = tex.bits + static_cast<size_t>(straight ? firstY : 0) * tex.pitch;
    const uint8_t* rowB = rowA + (tex.linear ? tex.pitch : 0);

    // A row along the texture (no step down, at most a texel a pixel across)
    // reads two texture rows, found once.
    const bool flatRow = !straight && row.dv == 0 && row.du > 0 && row.du <= one;
    const uint8_t* flatA = tex.bits + static_cast<size_t>(addressRow(firstY)) * tex.pitch;
    const uint8_t* flatB = tex.bits + static_cast<size_t>(addressRow(firstY + 1)) * tex.pitch;
    for (int i = 0; i < n; i += 8) {
      const bool whole = n - i >= 8;
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
      __m256i s;
      VecPair sp;
      if (straight) {
        const uint8_t* at = rowA + static_cast<size_t>(firstX + i) * 4;
        __m256i a = _mm256_or_si256(SpriteVecLoad(at, whole, mask), opaqueTexel);
        if (tex.linear) {
          const uint8_t* below = rowB + static_cast<size_t>(firstX + i) * 4;
          __m256i b = _mm256_or_si256(SpriteVecLoad(at + 4, whole, mask), opaqueTexel);
          __m256i c = _mm256_or_si256(SpriteVecLoad(below, whole, mask), opaqueTexel);
          __m256i d = _mm256_or_si256(SpriteVecLoad(below + 4, whole, mask), opaqueTexel);
          sp = SpriteVecBilinear(a, b, c, d, _mm256_set1_epi32(static_cast<int>(wxRow)),
                                 _mm256_set1_epi32(static_cast<int>(wyRow)));
        } else {
          sp = SpriteVecSplit(a);
        }
      } else {
        __m256i qu = SpriteVecLow32(u0, _mm256_add_epi64(u0, step4));
        __m256i qv = SpriteVecLow32(v0, _mm256_add_epi64(v0, stepV4));
        __m256i x0 = _mm256_srai_epi32(qu, 8), y0 = _mm256_srai_epi32(qv, 8);
        const int base = _mm256_cvtsi256_si32(x0);
        if (flatRow && base >= 0 && base + 15 < tex.w) {
          // At most one texel a pixel along a texture row: the eight pixels
          // read within nine texels from base, no addressing needed.
          const __m256i idx = _mm256_sub_epi32(x0, _mm256_set1_epi32(base));
          const __m256i idx1 = _mm256_add_epi32(idx, _mm256_set1_epi32(1));
          const __m256i ninth = _mm256_cmpeq_epi32(idx1, _mm256_set1_epi32(8));
          __m256i a, b = _mm256_setzero_si256(), c = b, d = b;
          SpriteVecWindow(flatA + static_cast<size_t>(base) * 4, idx, idx1, ninth, opaqueTexel, tex.linear, &a, &b);
          if (tex.linear) {
            SpriteVecWindow(flatB + static_cast<size_t>(base) * 4, idx, idx1, ninth, opaqueTexel, true, &c, &d);
            sp = SpriteVecBilinear(a, b, c, d, _mm256_and_si256(qu, byteMask), _mm256_and_si256(qv, byteMask));
          } else {
            sp = SpriteVecSplit(a);
          }
          u0 = _mm256_add_epi64(u0, stepU8);
          v0 = _mm256_add_epi64(v0, stepV8);
          goto shaded;
        }
        __m256i xa = SpriteVecAddress(x0, tex.w, wrap), ya = SpriteVecAddress(y0, tex.h, wrap);
        __m256i offA = _mm256_add_epi32(_mm256_mullo_epi32(ya, pitch), _mm256_slli_epi32(xa, 2));
        __m256i a = _mm256_or_si256(SpriteVecGather(bits, offA, whole, mask), opaqueTexel);
        if (tex.linear) {
          const __m256i oneLane = _mm256_set1_epi32(1);
          __m256i xb = SpriteVecAddress(_mm256_add_epi32(x0, oneLane), tex.w, wrap);
          __m256i yb = SpriteVecAddress(_mm256_add_epi32(y0, oneLane), tex.h, wrap);
          __m256i rowOffA = _mm256_mullo_epi32(ya, pitch), rowOffB = _mm256_mullo_epi32(yb, pitch);
          __m256i offB = _mm256_add_epi32(rowOffA, _mm256_slli_epi32(xb, 2));
          __m256i offC = _mm256_add_epi32(rowOffB, _mm256_slli_epi32(xa, 2));
          __m256i offD = _mm256_add_epi32(rowOffB, _mm256_slli_epi32(xb, 2));
          __m256i b = _mm256_or_si256(SpriteVecGather(bits, offB, whole, mask), opaqueTexel);
          __m256i c = _mm256_or_si256(SpriteVecGather(bits, offC, whole, mask), opaqueTexel);
          __m256i d = _mm256_or_si256(SpriteVecGather(bits, offD, whole, mask), opaqueTexel);
          sp = SpriteVecBilinear(a, b, c, d, _mm256_and_si256(qu, byteMask), _mm256_and_si256(qv, byteMask));
        } else {
          sp = SpriteVecSplit(a);
        }
        u0 = _mm256_add_epi64(u0, stepU8);
        v0 = _mm256_add_epi64(v0, stepV8);
      }
    shaded:
      if (modulate) {
        const __m256i r127 = _mm256_set1_epi16(127);
        sp.lo = SpriteVecDiv255(_mm256_add_epi16(_mm256_mullo_epi16(sp.lo, diffLo), r127));
        sp.hi = SpriteVecDiv255(_mm256_add_epi16(_mm256_mullo_epi16(sp.hi, diffHi), r127));
      }
      uint32_t* px = pixelRow + i;
      __m256i pass = mask;
      if (cellRow && depthKnown) {
        if (row.depthWrite) SpriteVecPut(cellRow + i, z, whole, mask);
      } else if (cellRow) {
        __m256i old = SpriteVecLoad(cellRow + i, whole, mask);
        pass = _mm256_and_si256(SpriteVecDepth(z, old, row.depthFunc), mask);
        if (row.depthWrite) SpriteVecPut(cellRow + i, _mm256_blendv_epi8(old, z, pass), whole, mask);
        if (_mm256_testz_si256(pass, pass)) continue;
      }
      // Source alpha 0 everywhere it would land: the blend gives the target
      // back, (d * 255 + 127) / 255 = d, so a target without an alpha to force
      // keeps its bytes.
      if (!row.opaqueTarget && _mm256_testz_si256(_mm256_and_si256(sp.hi, alphaLane), pass)) continue;
      // Source alpha 255 everywhere it lands: the blend gives the source,
      // (s * 255 + 127) / 255 = s, and the target need not be read.
      const __m256i alphaHigh = _mm256_cmpeq_epi32(_mm256_and_si256(sp.hi, alphaLane), opaqueLane);
      if (_mm256_testc_si256(alphaHigh, pass)) {
        s = _mm256_or_si256(_mm256_or_si256(sp.lo, _mm256_slli_epi32(sp.hi, 8)), opaqueTarget);
        if (whole && _mm256_testc_si256(pass, _mm256_set1_epi32(-1)))
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), s);
        else
          SpriteVecStore(px, s, pass);
        continue;
      }
      const __m256i before = SpriteVecLoad(px, whole, mask);
      s = SpriteVecOver(_mm256_or_si256(sp.lo, _mm256_slli_epi32(sp.hi, 8)), before, opaqueTarget,
                        _mm256_set1_epi16(32640 + 127), _mm256_set1_epi16(static_cast<short>(0x8081)));
      if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_blendv_epi8(before, s, pass));
      else
        SpriteVecStore(px, s, pass);
    }
  }
  return n;
}

#undef KV_AVX2

#define KV_AVX512 __attribute__((target("avx512f,avx512bw")))

// The compiler's plain forms of these start from an undefined register,
// which its warnings take for uninitialised; the all-lanes masked forms
// start from zero.
KV_AVX512 inline __m512i WideSrl32(__m512i x, unsigned n) { return _mm512_maskz_srli_epi32(0xffff, x, n); }
KV_AVX512 inline __m512i WideSll32(__m512i x, unsigned n) { return _mm512_maskz_slli_epi32(0xffff, x, n); }
KV_AVX512 inline __m512i WideSra32(__m512i x, unsigned n) { return _mm512_maskz_srai_epi32(0xffff, x, n); }
KV_AVX512 inline __m512i WideSrl64(__m512i x, unsigned n) { return _mm512_maskz_srli_epi64(0xff, x, n); }

// Lanes under a mask, by plain loads and stores where it holds every lane:
// a masked store here waits long to reach memory, and a masked load after
// stores to its rows waits for them.
KV_AVX512 inline __m512i WideLoad(__mmask16 mask, const void* at) {
  return mask == 0xffff ? _mm512_loadu_si512(at) : _mm512_maskz_loadu_epi32(mask, at);
}
KV_AVX512 inline void WideStore(void* at, __mmask16 mask, __m512i value) {
  if (mask == 0xffff)
    _mm512_storeu_si512(at, value);
  else
    _mm512_mask_storeu_epi32(at, mask, value);
}

// x as a value the compiler cannot make again, so that it keeps it.
KV_AVX512 inline __m512i WideKept(__m512i x) {
  asm("" : "+v"(x));
  return x;
}

struct WidePair {
  __m512i lo, hi;  // 16-bit lanes: blue, red / green, alpha
};

KV_AVX512 inline WidePair SpriteWideSplit(__m512i p) {
  const __m512i k = _mm512_set1_epi32(0x00ff00ff);
  return {_mm512_and_si512(p, k), _mm512_and_si512(WideSrl32(p, 8), k)};
}

KV_AVX512 inline __m512i SpriteWideDiv255(__m512i x, __m512i div) {
  return _mm512_srli_epi16(_mm512_mulhi_epu16(x, div), 7);
}

// sum + the pairwise products of x and y, 32-bit lanes. With dot products
// (VNNI) one instruction, written out so that the form without them is
// built for the same processors as the rest of the span.
template <bool kDots>
KV_AVX512 inline __m512i WideAddProducts(__m512i sum, __m512i x, __m512i y) {
  if constexpr (kDots) {
    asm("vpdpwssd %2, %1, %0" : "+v"(sum) : "v"(x), "v"(y));
    return sum;
  } else {
    return _mm512_add_epi32(sum, _mm512_madd_epi16(x, y));
  }
}

// As SpriteVecDown, with one weight pair for every pixel; top and bottom
// come offset by 32768 already (SpriteWideAcross), so that a kept row is
// offset once.
template <bool kDots>
KV_AVX512 inline __m512i SpriteWideDown(__m512i top, __m512i bottom, __m512i w) {
  const __m512i round = _mm512_set1_epi32(0x808000);
  __m512i a = WideAddProducts<kDots>(round, _mm512_unpacklo_epi16(top, bottom), w);
  __m512i b = WideAddProducts<kDots>(round, _mm512_unpackhi_epi16(top, bottom), w);
  return _mm512_packus_epi32(WideSrl32(a, 16), WideSrl32(b, 16));
}

// l * (256 - wx) + r * wx - 32768 for each channel of a row of texels,
// signed for SpriteWideDown's pairwise multiply, by one unsigned-by-signed
// byte multiply: with l and r offset by -128 to be signed bytes the sum is
// (l - 128) * (256 - wx) + (r - 128) * wx, the same value, never beyond 16
// bits. The weight pair is (256 - wx, wx) in bytes; for wx = 0, where 256
// is no byte, (128, 128) with r = l. Channels come out as 16-bit lanes, the
// first half of each 128-bit lane's pixels in lo, the second in hi, the
// order SpriteWidePack undoes.
struct WideChannels {
  __m512i lo, hi;
};
KV_AVX512 inline WideChannels SpriteWideAcross(__m512i l, __m512i r, __m512i weightsLo, __m512i weightsHi) {
  return {_mm512_maddubs_epi16(weightsLo, _mm512_unpacklo_epi8(l, r)),
          _mm512_maddubs_epi16(weightsHi, _mm512_unpackhi_epi8(l, r))};
}

// Texels as signed bytes (x - 128), forced opaque first when the texture is.
KV_AVX512 inline __m512i SpriteWideSigned(__m512i texels, __m512i opaque) {
  const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
  return _mm512_ternarylogic_epi32(texels, opaque, flip, 0x56);  // (a | b) ^ c
}
KV_AVX512 inline __m512i SpriteWideTexels(__mmask16 mask, const void* at, __m512i opaque) {
  return SpriteWideSigned(WideLoad(mask, at), opaque);
}

KV_AVX512 inline __m512i SpriteWideAddress(__m512i x, __m512i last, bool wrap) {
  if (wrap) return _mm512_and_si512(x, last);  // a power-of-two width
  return _mm512_maskz_min_epi32(0xffff, _mm512_maskz_max_epi32(0xffff, x, _mm512_setzero_si512()), last);
}
// A stretched row's sixteen left and right texels of one texture row. At
// most one texel a pixel, the block reads within the seventeen from its
// first pixel's texel: two loads and two permutes where they lie inside
// the row, gathers of the addressed columns near its ends.
struct WideColumns {
  bool window;
  __m512i base;         // window: each lane's column less the first lane's
  __m512i left, right;  // window: left's first lane; else every lane's columns, addressed
};
KV_AVX512 inline void SpriteWidePair(const uint8_t* texRow, const WideColumns& c, __mmask16 mask, __m512i opaque,
                                     bool linear, __m512i* l, __m512i* r) {
  if (c.window) {
    const int at = _mm512_cvtsi512_si32(c.left);
    const uint8_t* from = texRow + static_cast<size_t>(at) * 4;
    *l = SpriteWideSigned(_mm512_maskz_permutexvar_epi32(0xffff, c.base, _mm512_loadu_si512(from)), opaque);
    if (linear)
      *r = SpriteWideSigned(_mm512_maskz_permutexvar_epi32(0xffff, c.base, _mm512_loadu_si512(from + 4)), opaque);
    return;
  }
  const __m512i none = _mm512_setzero_si512();
  *l = SpriteWideSigned(_mm512_mask_i32gather_epi32(none, mask, c.left, texRow, 4), opaque);
  if (linear) *r = SpriteWideSigned(_mm512_mask_i32gather_epi32(none, mask, c.right, texRow, 4), opaque);
}

// 16-bit channel values (0..255) in SpriteWideAcross's order back to pixels.
KV_AVX512 inline __m512i SpriteWidePack(__m512i lo, __m512i hi) { return _mm512_packus_epi16(lo, hi); }

KV_SPRITE_OVER(SpriteWideOver, KV_AVX512, __m512i, _mm512, 512, SpriteWideDiv255)

KV_AVX512 inline __mmask16 SpriteWideDepth(__m512i z, __m512i old, uint32_t func) {
  switch (func) {
    case kCmpNever: return 0;
    case kCmpLess: return _mm512_cmplt_epu32_mask(z, old);
    case kCmpEqual: return _mm512_cmpeq_epu32_mask(z, old);
    case kCmpLessEqual: return _mm512_cmple_epu32_mask(z, old);
    case kCmpGreater: return _mm512_cmpgt_epu32_mask(z, old);
    case kCmpNotEqual: return _mm512_cmpneq_epu32_mask(z, old);
    case kCmpGreaterEqual: return _mm512_cmpge_epu32_mask(z, old);
    default: return 0xffff;
  }
}

// count texels copied in place: a sprite on a texture's edge copies two
// short rows a row, where a library call costs more than the copy.
KV_AVX512 inline void WideCopy(uint32_t* to, const uint8_t* from, int count) {
  for (int i = 0; i < count; i += 16) {
    const __mmask16 m =
        count - i >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << (count - i)) - 1);
    _mm512_mask_storeu_epi32(to + i, m, _mm512_maskz_loadu_epi32(m, from + static_cast<size_t>(i) * 4));
  }
}

// Sprites at their own size, sixteen pixels at a time: every row one texel
// a pixel across and none down, so texels load straight. The sums are
// SpriteRowAvx2's; 0 when the rows do not suit.
constexpr int kSpriteLine = 1025;  // texels of the longest row, and one more

template <bool kDots, bool kStretched>
KV_AVX512 int SpriteRectAvx512(const SpriteRow& row) {
  const AffineTexture& tex = *row.texture;
  const int n = row.count;
  const int64_t one = int64_t{1} << kAffineFraction, half = tex.linear ? one >> 1 : 0;
  // Rows along the texture at most one texel a pixel across (a stretched
  // layer) take their texels by lane; at exactly one, straight.
  constexpr bool stretched = kStretched;
  if (row.dv != 0 || row.du <= 0 || row.du > one || (row.du != one) != stretched) return 0;
  // A linear filter whose weights are 0 across and down in every row (a
  // sprite placed on whole pixels at its own size) takes the upper left
  // texel alone, exactly: such rows read texels as the nearest filter does.
  const bool linear = tex.linear && !(!stretched && row.uRow == 0 && row.vRow == one &&
                                      ((row.u - half) >> (kAffineFraction - 8) & 0xff) == 0 &&
                                      ((row.v - half) >> (kAffineFraction - 8) & 0xff) == 0);
  const bool wrap = row.address == kTaddWrap;
  if (stretched && wrap && ((tex.w & (tex.w - 1)) != 0 || (tex.h & (tex.h - 1)) != 0)) return 0;
  // Texel rows and columns move linearly down the rows: the first and last
  // rows bound them all (a stretched row's lanes up to its last block's end).
  const int extra = linear ? 1 : 0;
  if (n > kSpriteLine - 1) return 0;
  const int64_t lastRow = row.rows - 1;
  const int lanes = stretched ? n + 16 : n + 1;
  if (!SpriteVecFits(row.u - half, row.du, lanes) || !SpriteVecFits(row.v - half, row.dv, 2) ||
      !SpriteVecFits(row.u - half + row.uRow * lastRow, row.du, lanes) ||
      !SpriteVecFits(row.v - half + row.vRow * lastRow, row.dv, 2))
    return 0;
  // Rows that reach past the texture's edges read copies of their texels,
  // addressed one by one as the scalar span addresses them.
  uint32_t lineA[kSpriteLine], lineB[kSpriteLine];
  auto fill = [&](uint32_t* line, int y, int x) {
    const uint8_t* src = tex.bits + static_cast<size_t>(TexelAddress(y, tex.h, row.address)) * tex.pitch;
    const int count = n + extra;
    const int lo = std::clamp(-x, 0, count), hi = std::clamp(tex.w - x, lo, count);  // the part inside
    WideCopy(line + lo, src + static_cast<size_t>(x + lo) * 4, hi - lo);
    auto one = [&](int i) {
      std::memcpy(line + i, src + static_cast<size_t>(TexelAddress(x + i, tex.w, row.address)) * 4, 4);
    };
    for (int i = 0; i < lo; ++i) one(i);
    for (int i = hi; i < count; ++i) one(i);
  };

  const __m512i opaqueTexel = _mm512_set1_epi32(tex.opaque ? static_cast<int>(0xff000000u) : 0);
  const __m512i opaqueTarget = _mm512_set1_epi32(row.opaqueTarget ? static_cast<int>(0xff000000u) : 0);
  const __m512i z = _mm512_set1_epi32(static_cast<int>(row.z));
  const bool modulate = row.diffuse != 0xffffffffu;
  const __m512i diffLo = _mm512_set1_epi32(static_cast<int>(row.diffuse & 0x00ff00ffu));
  const __m512i diffHi = _mm512_set1_epi32(static_cast<int>(row.diffuse >> 8 & 0x00ff00ffu));
  const __m512i r127 = _mm512_set1_epi16(127);
  const bool depthKnown = row.depthFunc == kCmpAlways || (row.depthFunc == kCmpLessEqual && row.z == 0);
  // Held in registers: the compiler would otherwise make these again at
  // every block, on the port the shuffles need.
  const __m512i alphaByte = WideKept(_mm512_set1_epi32(static_cast<int>(0xff000000u)));
  const __m512i overBias = WideKept(_mm512_set1_epi16(32640 + 127));
  const __m512i div255 = WideKept(_mm512_set1_epi16(static_cast<short>(0x8081)));
  // One texel down a row and none across: a row's lower texel row is the
  // next row's upper one at the same columns and weights, so its mix across
  // is kept for the next row rather than made again.
  const bool keepBelow = linear && row.uRow == 0 && row.vRow == one;
  __m512i belowLo[kSpriteLine / 16 + 1], belowHi[kSpriteLine / 16 + 1];
  const __m512i step16 = _mm512_set1_epi64(row.du * 16);
  const __m512i lowHalves = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i byteMask = _mm512_set1_epi32(0xff), oneLane = _mm512_set1_epi32(1);
  const __m512i lastColumn = _mm512_set1_epi32(tex.w - 1);

  const ZeroRun marks = ZeroRunOf(row.x, n);
  PrefetchFirstRows(row);
  // A row's texel weights, as pairs across and down, and the bytes to the
  // texel on the right (0 where it does not weigh).
  __m512i across = _mm512_setzero_si512(), wDown = across;
  int right = 0;
  for (int r = 0; r < row.rows; ++r) {
    uint32_t* const pixelRow = row.pixel + row.pixelPitch * static_cast<size_t>(r);
    uint32_t* const cellRow = SpanCells(row, r);
    MarkRow(row, r, marks);
    if (r + 2 < row.bottom) PrefetchSpanRow(pixelRow + row.pixelPitch * 2, SpanCells(row, r + 2), n);
    PrefetchNextRow(row, r);
    const bool aboveKept = keepBelow && r > 0;
    const int64_t fu = row.u - half + row.uRow * r, fv = row.v - half + row.vRow * r;
    const int firstX = static_cast<int>(fu >> kAffineFraction), firstY = static_cast<int>(fv >> kAffineFraction);
    // Rows one texel down and none across share their weights: made once.
    if (r == 0 || !keepBelow) {
      const uint32_t wx = static_cast<uint32_t>(fu >> (kAffineFraction - 8)) & 0xff;
      const uint32_t wy = static_cast<uint32_t>(fv >> (kAffineFraction - 8)) & 0xff;
      across = _mm512_set1_epi16(static_cast<short>(wx ? (256 - wx) | wx << 8 : 0x8080));
      right = wx ? 4 : 0;
      wDown = _mm512_set1_epi32(static_cast<int>((256 - wy) | wy << 16));
    }
    const uint8_t* rowA = reinterpret_cast<const uint8_t*>(lineA);
    const uint8_t* rowB = reinterpret_cast<const uint8_t*>(linear ? lineB : lineA);
    // u of lanes 0..7 and 8..15 in 64 bits.
    __m512i uLo = _mm512_setzero_si512(), uHi = uLo;
    if constexpr (stretched) {
      rowA = tex.bits + static_cast<size_t>(TexelAddress(firstY, tex.h, row.address)) * tex.pitch;
      rowB = tex.bits + static_cast<size_t>(TexelAddress(firstY + extra, tex.h, row.address)) * tex.pitch;
      const int64_t du = row.du;
      uLo =
          _mm512_setr_epi64(fu, fu + du, fu + du * 2, fu + du * 3, fu + du * 4, fu + du * 5, fu + du * 6, fu + du * 7);
      uHi = _mm512_add_epi64(uLo, _mm512_set1_epi64(row.du * 8));
    } else if (firstX >= 0 && firstY >= 0 && firstX + n + extra <= tex.w && firstY + extra < tex.h) {
      rowA = tex.bits + static_cast<size_t>(firstY) * tex.pitch + static_cast<size_t>(firstX) * 4;
      rowB = rowA + (linear ? tex.pitch : 0);
    } else {
      if (!aboveKept) fill(lineA, firstY, firstX);
      if (linear) fill(lineB, firstY + 1, firstX);
    }

    for (int i = 0; i < n; i += 16) {
      const __mmask16 mask = n - i >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << (n - i)) - 1);
      const uint8_t* at = rowA + static_cast<size_t>(i) * 4;
      // The target is read first: it misses the caches most, and the texels
      // are worked on while it comes.
      uint32_t* px = pixelRow + i;
      const __m512i target = WideLoad(mask, px);
      __m512i texel;  // the filtered texel, packed
      if constexpr (stretched) {
        // Each lane's u without its fraction's low bits: the texel column
        // above 8 weight bits, in 32 bits as the bounds checked above allow.
        constexpr unsigned kDrop = kAffineFraction - 8;
        const __m512i q = _mm512_permutex2var_epi32(WideSrl64(uLo, kDrop), lowHalves, WideSrl64(uHi, kDrop));
        uLo = _mm512_add_epi64(uLo, step16);
        uHi = _mm512_add_epi64(uHi, step16);
        const __m512i x0 = WideSra32(q, 8);
        const int first = _mm512_cvtsi512_si32(x0);
        WideColumns cols;
        cols.window = first >= 0 && first + 16 < tex.w;
        if (cols.window) {
          cols.base = _mm512_sub_epi32(x0, _mm512_set1_epi32(first));
          cols.left = x0;
        } else {
          cols.left = SpriteWideAddress(x0, lastColumn, wrap);
          cols.right = SpriteWideAddress(_mm512_add_epi32(x0, oneLane), lastColumn, wrap);
        }
        __m512i a = _mm512_setzero_si512(), b = a;
        if (!linear) {
          SpriteWidePair(rowA, cols, mask, opaqueTexel, false, &a, &b);
          texel = _mm512_xor_si512(a, _mm512_set1_epi8(static_cast<char>(0x80)));  // unsigned again
        } else {
          // Each pixel its own weight pair; where wx is 0 (256 is no byte)
          // (128, 128) over the left texel twice, as SpriteWideAcross says.
          const __m512i wx = _mm512_and_si512(q, byteMask);
          const __mmask16 flat = _mm512_cmpeq_epi32_mask(wx, _mm512_setzero_si512());
          __m512i w = _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(256), wx), WideSll32(wx, 8));
          w = _mm512_mask_mov_epi32(w, flat, _mm512_set1_epi32(0x8080));
          w = _mm512_or_si512(w, WideSll32(w, 16));
          const __m512i wLo = _mm512_maskz_unpacklo_epi32(0xffff, w, w),
                        wHi = _mm512_maskz_unpackhi_epi32(0xffff, w, w);
          const int block = i / 16;
          WideChannels top;
          if (aboveKept) {
            top = {belowLo[block], belowHi[block]};
          } else {
            SpriteWidePair(rowA, cols, mask, opaqueTexel, true, &a, &b);
            top = SpriteWideAcross(a, _mm512_mask_mov_epi32(b, flat, a), wLo, wHi);
          }
          __m512i c, d = _mm512_setzero_si512();
          SpriteWidePair(rowB, cols, mask, opaqueTexel, true, &c, &d);
          const WideChannels bottom = SpriteWideAcross(c, _mm512_mask_mov_epi32(d, flat, c), wLo, wHi);
          if (keepBelow) belowLo[block] = bottom.lo, belowHi[block] = bottom.hi;
          texel = SpriteWidePack(SpriteWideDown<kDots>(top.lo, bottom.lo, wDown),
                                 SpriteWideDown<kDots>(top.hi, bottom.hi, wDown));
        }
      } else if (linear) {
        const uint8_t* below = rowB + static_cast<size_t>(i) * 4;
        const int block = i / 16;
        WideChannels top;
        if (aboveKept) {
          top = {belowLo[block], belowHi[block]};
        } else {
          top = SpriteWideAcross(SpriteWideTexels(mask, at, opaqueTexel),
                                 SpriteWideTexels(mask, at + right, opaqueTexel), across, across);
        }
        const WideChannels bottom =
            SpriteWideAcross(SpriteWideTexels(mask, below, opaqueTexel),
                             SpriteWideTexels(mask, below + right, opaqueTexel), across, across);
        if (keepBelow) belowLo[block] = bottom.lo, belowHi[block] = bottom.hi;
        texel = SpriteWidePack(SpriteWideDown<kDots>(top.lo, bottom.lo, wDown),
                               SpriteWideDown<kDots>(top.hi, bottom.hi, wDown));
      } else {
        texel = _mm512_or_si512(WideLoad(mask, at), opaqueTexel);
      }
      if (modulate) {
        // Each product at most 255 * 255 + 127, so its quotient fits the low byte.
        WidePair sp = SpriteWideSplit(texel);
        sp.lo = SpriteWideDiv255(_mm512_add_epi16(_mm512_mullo_epi16(sp.lo, diffLo), r127), div255);
        sp.hi = SpriteWideDiv255(_mm512_add_epi16(_mm512_mullo_epi16(sp.hi, diffHi), r127), div255);
        texel = _mm512_or_si512(sp.lo, WideSll32(sp.hi, 8));
      }
      __mmask16 pass = mask;
      if (cellRow && depthKnown) {
        if (row.depthWrite) WideStore(cellRow + i, mask, z);
      } else if (cellRow) {
        __m512i old = WideLoad(mask, cellRow + i);
        pass = SpriteWideDepth(z, old, row.depthFunc) & mask;
        if (row.depthWrite) WideStore(cellRow + i, pass, z);
        if (!pass) continue;
      }
      // Source alpha 0 wherever it lands: the target keeps its bytes.
      if (!row.opaqueTarget && !(_mm512_test_epi32_mask(texel, alphaByte) & pass)) continue;
      // Source alpha 255 wherever it lands: the source, the target unread.
      if ((_mm512_cmpge_epu32_mask(texel, alphaByte) & pass) == pass) {
        WideStore(px, pass, _mm512_or_si512(texel, opaqueTarget));
        continue;
      }
      const __m512i out = SpriteWideOver(texel, target, opaqueTarget, overBias, div255);
      WideStore(px, pass, out);
    }
  }
  return n;
}

#undef KV_AVX512
#undef KV_SPRITE_OVER

}  // namespace

void SetSpanVectors(bool on) { spanVectorsOn.store(on, std::memory_order_relaxed); }
bool SpanVectors() { return spanVectorsOn.load(std::memory_order_relaxed); }
void SetWideSpanVectors(bool on) { wideVectorsOn.store(on, std::memory_order_relaxed); }
void SetSpanDotProducts(bool on) { dotProductsOn.store(on, std::memory_order_relaxed); }

int SpriteRowVector(const SpriteRow& row) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  static const bool dots = avx512 && __builtin_cpu_supports("avx512vnni");
  if (!avx2 || row.count < 1 || row.rows < 1 || !SpanVectors()) return 0;
  if (!row.texture->words || (row.address != kTaddClamp && row.address != kTaddWrap)) return 0;
  if (avx512 && wideVectorsOn.load(std::memory_order_relaxed)) {
    // The stretched form apart, so that a sprite's loop carries none of it.
    const bool stretched = row.du != int64_t{1} << kAffineFraction;
    const bool dotted = dots && dotProductsOn.load(std::memory_order_relaxed);
    int done = stretched ? (dotted ? SpriteRectAvx512<true, true>(row) : SpriteRectAvx512<false, true>(row))
                         : (dotted ? SpriteRectAvx512<true, false>(row) : SpriteRectAvx512<false, false>(row));
    if (done) return done;
  }
  return SpriteRowAvx2(row);
}

}  // namespace gfx
