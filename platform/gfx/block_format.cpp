#include "platform/gfx/block_format.h"

#include "platform/gfx/gfx_types.h"

namespace gfx {
namespace {

uint32_t LoadLE16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t LoadLE32(const uint8_t* p) { return LoadLE16(p) | LoadLE16(p + 2) << 16; }
uint64_t LoadLE48(const uint8_t* p) { return uint64_t{LoadLE32(p)} | uint64_t{LoadLE16(p + 4)} << 32; }

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xff; }

// 5- and 6-bit channels widen by repeating their top bits, so 31 and 63 give 255.
uint32_t Expand565(uint32_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return 0xff000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// (wa * a + wb * b) / (wa + wb) per colour channel, rounded to nearest.
uint32_t MixRgb(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
  uint32_t div = wa + wb, out = 0xff000000u;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= ((wa * Channel(a, shift) + wb * Channel(b, shift) + div / 2) / div) << shift;
  return out;
}

// The four colours of a colour block. Only DXT1 switches to three colours and
// transparent black when the first endpoint is not above the second.
void ColorPalette(const uint8_t* block, bool mayBeThreeColour, uint32_t palette[4]) {
  uint32_t c0 = LoadLE16(block), c1 = LoadLE16(block + 2);
  palette[0] = Expand565(c0);
  palette[1] = Expand565(c1);
  if (c0 > c1 || !mayBeThreeColour) {
    palette[2] = MixRgb(palette[0], palette[1], 2, 1);
    palette[3] = MixRgb(palette[0], palette[1], 1, 2);
  } else {
    palette[2] = MixRgb(palette[0], palette[1], 1, 1);
    palette[3] = 0;
  }
}

// The eight alpha values of a DXT4/DXT5 alpha block.
void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t alpha[8]) {
  alpha[0] = a0;
  alpha[1] = a1;
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
}

bool IsDxt1(uint32_t f) { return f == kFmtDxt1; }
bool ExplicitAlpha(uint32_t f) { return f == kFmtDxt2 || f == kFmtDxt3; }
bool InterpolatedAlpha(uint32_t f) { return f == kFmtDxt4 || f == kFmtDxt5; }

uint32_t AlphaOf(uint32_t format, const uint8_t* block, uint32_t texel) {
  if (ExplicitAlpha(format)) {
    uint32_t nibble = (block[texel / 2] >> (4 * (texel & 1))) & 15;
    return nibble * 17;
  }
  uint32_t alpha[8];
  AlphaPalette(block[0], block[1], alpha);
  return alpha[(LoadLE48(block + 2) >> (3 * texel)) & 7];
}

// --- Encoding

uint32_t Quantise565(uint32_t r, uint32_t g, uint32_t b) {
  return ((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255);
}

uint32_t DistanceRgb(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift));
    sum += static_cast<uint32_t>(d * d);
  }
  return sum;
}

// Endpoints are the two texels farthest apart among those that count, so a
// block of one or two colours comes back as it was; indices pick the nearest
// palette entry. Transparent texels of DXT1 take index 3.
void EncodeColor(bool dxt1, const uint32_t argb[16], uint8_t* out) {
  bool anyTransparent = false;
  uint32_t first = 0, second = 0, widest = 0;
  bool found = false;
  for (int i = 0; i < 16; ++i) {
    if (dxt1 && (argb[i] >> 24) < 128) {
      anyTransparent = true;
      continue;
    }
    if (!found) first = second = argb[i], found = true;
    for (int j = i + 1; j < 16; ++j) {
      if (dxt1 && (argb[j] >> 24) < 128) continue;
      uint32_t d = DistanceRgb(argb[i], argb[j]);
      if (d > widest) widest = d, first = argb[i], second = argb[j];
    }
  }
  uint32_t a = Quantise565(Channel(first, 16), Channel(first, 8), Channel(first, 0));
  uint32_t b = Quantise565(Channel(second, 16), Channel(second, 8), Channel(second, 0));
  // Four colours need c0 > c1 in DXT1; three colours (with transparency) need c0 <= c1.
  if (anyTransparent ? a > b : a < b) {
    uint32_t t = a;
    a = b;
    b = t;
  }
  out[0] = static_cast<uint8_t>(a);
  out[1] = static_cast<uint8_t>(a >> 8);
  out[2] = static_cast<uint8_t>(b);
  out[3] = static_cast<uint8_t>(b >> 8);
  uint32_t palette[4];
  ColorPalette(out, dxt1, palette);
  bool threeColour = dxt1 && a <= b;
  uint32_t indices = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t best = 0;
    if (dxt1 && (argb[i] >> 24) < 128) {
      best = 3;
    } else {
      uint32_t bestDistance = UINT32_MAX;
      for (uint32_t k = 0; k < (threeColour ? 3u : 4u); ++k) {
        uint32_t d = DistanceRgb(argb[i], palette[k]);
        if (d < bestDistance) bestDistance = d, best = k;
      }
    }
    indices |= best << (2 * i);
  }
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<uint8_t>(indices >> (8 * k));
}

void EncodeExplicitAlpha(const uint32_t argb[16], uint8_t* out) {
  for (int i = 0; i < 8; ++i) {
    uint32_t a0 = ((argb[2 * i] >> 24) * 15 + 127) / 255, a1 = ((argb[2 * i + 1] >> 24) * 15 + 127) / 255;
    out[i] = static_cast<uint8_t>(a0 | a1 << 4);
  }
}

void EncodeInterpolatedAlpha(const uint32_t argb[16], uint8_t* out) {
  uint32_t lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t a = argb[i] >> 24;
    lo = a < lo ? a : lo;
    hi = a > hi ? a : hi;
  }
  out[0] = static_cast<uint8_t>(hi);
  out[1] = static_cast<uint8_t>(lo);
  uint32_t alpha[8];
  AlphaPalette(hi, lo, alpha);
  uint64_t indices = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t a = argb[i] >> 24, best = 0, bestDistance = UINT32_MAX;
    for (uint32_t k = 0; k < 8; ++k) {
      uint32_t d = a > alpha[k] ? a - alpha[k] : alpha[k] - a;
      if (d < bestDistance) bestDistance = d, best = k;
    }
    indices |= uint64_t{best} << (3 * i);
  }
  for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<uint8_t>(indices >> (8 * k));
}

}  // namespace

bool IsBlockFormat(uint32_t format) { return BlockBytes(format) != 0; }

uint32_t BlockBytes(uint32_t format) {
  if (IsDxt1(format)) return 8;
  return ExplicitAlpha(format) || InterpolatedAlpha(format) ? 16 : 0;
}

uint32_t DecodeBlockTexel(uint32_t format, const uint8_t* block, uint32_t x, uint32_t y) {
  if (!IsBlockFormat(format)) return 0;
  const uint32_t texel = (y & 3) * 4 + (x & 3);
  const uint8_t* color = IsDxt1(format) ? block : block + 8;
  uint32_t palette[4];
  ColorPalette(color, IsDxt1(format), palette);
  uint32_t argb = palette[(LoadLE32(color + 4) >> (2 * texel)) & 3];
  if (IsDxt1(format)) return argb;
  return (argb & 0x00ffffffu) | AlphaOf(format, block, texel) << 24;
}

void DecodeBlock(uint32_t format, const uint8_t* block, uint32_t argb[16]) {
  for (uint32_t i = 0; i < 16; ++i) argb[i] = DecodeBlockTexel(format, block, i % 4, i / 4);
}

void EncodeBlock(uint32_t format, const uint32_t argb[16], uint8_t* block) {
  if (IsDxt1(format)) {
    EncodeColor(true, argb, block);
    return;
  }
  if (ExplicitAlpha(format)) EncodeExplicitAlpha(argb, block);
  else if (InterpolatedAlpha(format)) EncodeInterpolatedAlpha(argb, block);
  else return;
  EncodeColor(false, argb, block + 8);
}

}  // namespace gfx
