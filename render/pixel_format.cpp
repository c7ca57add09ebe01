// Format descriptions and the converter family: one small function per source
// depth, destination depth and variant, chosen once per blit and called through
// a pointer per pixel.
#include "render/pixel_format.h"

#include <cstring>

#include "foundation/core/log.h"
#include "image/texture_io.h"

namespace {

struct FormatRow {
  uint32_t format;
  uint32_t bits;
  bool setsChannels;  // the row gives all four channels
  uint32_t a[3], r[3], g[3], b[3];  // bits, shift, mask
  bool setsAlphaMask;               // paletted and compressed rows give only the alpha mask
  uint32_t depth, stencil;
  uint8_t compressed;
};

const FormatRow kFormats[] = {
    {gfx::kFmtR8G8B8, 24, true, {0, 0, 0}, {8, 16, 0xff0000}, {8, 8, 0xff00}, {8, 0, 0xff}, false, 0, 0, 0},
    {gfx::kFmtA8R8G8B8, 32, true, {8, 24, 0xff000000}, {8, 16, 0xff0000}, {8, 8, 0xff00}, {8, 0, 0xff}, false, 0, 0, 0},
    {gfx::kFmtX8R8G8B8, 32, true, {0, 0, 0}, {8, 16, 0xff0000}, {8, 8, 0xff00}, {8, 0, 0xff}, false, 0, 0, 0},
    {gfx::kFmtR5G6B5, 16, true, {0, 0, 0}, {5, 11, 0xf800}, {6, 5, 0x7e0}, {5, 0, 0x1f}, false, 0, 0, 0},
    {gfx::kFmtX1R5G5B5, 16, true, {0, 0, 0}, {5, 10, 0x7c00}, {5, 5, 0x3e0}, {5, 0, 0x1f}, false, 0, 0, 0},
    {gfx::kFmtA1R5G5B5, 16, true, {1, 15, 0x8000}, {5, 10, 0x7c00}, {5, 5, 0x3e0}, {5, 0, 0x1f}, false, 0, 0, 0},
    {gfx::kFmtA4R4G4B4, 16, true, {4, 12, 0xf000}, {4, 8, 0xf00}, {4, 4, 0xf0}, {4, 0, 0xf}, false, 0, 0, 0},
    {gfx::kFmtR3G3B2, 8, false, {}, {}, {}, {}, false, 0, 0, 0},
    {gfx::kFmtA8R3G3B2, 16, true, {8, 8, 0xff00}, {3, 5, 0xe0}, {3, 2, 0x1c}, {2, 0, 0x3}, false, 0, 0, 0},
    {gfx::kFmtX4R4G4B4, 16, true, {0, 0, 0}, {4, 8, 0xf00}, {4, 4, 0xf0}, {4, 0, 0xf}, false, 0, 0, 0},
    {gfx::kFmtA8P8, 16, false, {8, 8, 0xff00}, {}, {}, {}, false, 0, 0, 0},
    {gfx::kFmtP8, 8, false, {0, 0, 0}, {}, {}, {}, true, 0, 0, 0},
    {gfx::kFmtP8Alpha, 8, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 0},
    {gfx::kFmtD32, 0, false, {}, {}, {}, {}, false, 32, 0, 0},
    {gfx::kFmtD15S1, 0, false, {}, {}, {}, {}, false, 15, 1, 0},
    {gfx::kFmtD24S8, 0, false, {}, {}, {}, {}, false, 24, 8, 0},
    {gfx::kFmtD24X8, 0, false, {}, {}, {}, {}, false, 24, 0, 0},
    {gfx::kFmtD24X4S4, 0, false, {}, {}, {}, {}, false, 24, 4, 0},
    {gfx::kFmtD16, 0, false, {}, {}, {}, {}, false, 16, 0, 0},
    {gfx::kFmtR32F, 32, false, {}, {}, {}, {}, false, 0, 0, 0},
    {gfx::kFmtA32B32G32R32F, 128, false, {}, {}, {}, {}, false, 0, 0, 0},
    {gfx::kFmtPvrtc2, 8, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 1},
    {gfx::kFmtPvrtc4, 16, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 1},
    {gfx::kFmtEtc, 4, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 1},
    {gfx::kFmtDxt1, 4, false, {0, 0, 0}, {}, {}, {}, true, 0, 0, 1},
    {gfx::kFmtDxt2, 8, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 1},
    {gfx::kFmtDxt3, 8, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 1},
    {gfx::kFmtDxt4, 8, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 1},
    {gfx::kFmtDxt5, 8, false, {0, 0, 0x8000}, {}, {}, {}, true, 0, 0, 1},
};

void SetChannel(const uint32_t (&c)[3], uint32_t* bits, uint32_t* shift, uint32_t* mask) {
  *bits = c[0], *shift = c[1], *mask = c[2];
}

// A channel term; a loss of 8 or more (no bits) contributes nothing.
uint32_t Term(uint32_t value, uint32_t loss, uint32_t shift) {
  if (loss >= 8 || shift >= 32) return 0;
  return (value >> loss) << shift;
}

uint32_t Pack(const PixelFormatInfo& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return Term(r, f.redLoss, f.redShift) | Term(g, f.greenLoss, f.greenShift) | Term(b, f.blueLoss, f.blueShift) |
         Term(a, f.alphaLoss, f.alphaShift);
}

// --- Source channels

struct RGBA {
  uint32_t r, g, b, a;
};

RGBA TrueColor(const uint8_t* s, bool redFirst, bool four) {
  uint32_t a = four ? s[3] : 255;
  return redFirst ? RGBA{s[0], s[1], s[2], a} : RGBA{s[2], s[1], s[0], a};
}

const uint8_t* Entry(const PixelSource& src, uint8_t index) {
  uint32_t i = index;
  if (src.paletteCount && i >= src.paletteCount) i = src.paletteCount - 1;
  return src.palette + i * 4;
}

// --- Destination writes

uint8_t* At(PixelTarget& t, uint32_t x, uint32_t y, uint32_t bytes) {
  return t.data + uint64_t{y} * t.pitch + uint64_t{x} * bytes;
}
void Put16(PixelTarget& t, uint32_t x, uint32_t y, uint32_t v) {
  uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(At(t, x, y, 2), &w, 2);
}
void Put24(PixelTarget& t, uint32_t x, uint32_t y, uint8_t b0, uint8_t b1, uint8_t b2) {
  uint8_t* d = At(t, x, y, 3);
  d[0] = b0, d[1] = b1, d[2] = b2;
}
void Put32(PixelTarget& t, uint32_t x, uint32_t y, uint32_t v) {
  uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::memcpy(At(t, x, y, 4), le, 4);
}

// --- The converters

void ByteCopy(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  *At(t, x, y, 1) = row[o];
}

template <bool kAlpha, int kDepth>
void PaletteTo(const uint8_t* row, uint32_t o, const PixelSource& s, PixelTarget& t, uint32_t x, uint32_t y) {
  const uint8_t* e = Entry(s, row[o]);
  uint32_t v = Pack(t.info, e[2], e[1], e[0], kAlpha ? e[3] : 255);
  if (kDepth == 16) Put16(t, x, y, v);
  if (kDepth == 32) Put32(t, x, y, v);
}

void PaletteTo24(const uint8_t* row, uint32_t o, const PixelSource& s, PixelTarget& t, uint32_t x, uint32_t y) {
  const uint8_t* e = Entry(s, row[o]);
  Put24(t, x, y, e[0], e[1], e[2]);
}

void GreyTo16(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  Put16(t, x, y, Pack(t.info, row[o], row[o], row[o], 255));
}
void GreyTo16Alpha(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  Put16(t, x, y, Pack(t.info, row[o], row[o], row[o], row[o]));
}
void GreyTo24(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  Put24(t, x, y, row[o], row[o], row[o]);
}
void GreyTo32(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  Put32(t, x, y, Pack(t.info, row[o], row[o], row[o], 255));
}
// White with the value as coverage: the font atlas relies on it.
void GreyTo32Alpha(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  Put32(t, x, y, Pack(t.info, 255, 255, 255, row[o]));
}

template <bool kRedFirst, bool kFour>
void TrueTo16(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  RGBA c = TrueColor(row + o, kRedFirst, kFour);
  Put16(t, x, y, Pack(t.info, c.r, c.g, c.b, c.a));
}

template <bool kRedFirst>
void T24To24(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  RGBA c = TrueColor(row + o, kRedFirst, false);
  uint32_t v = Pack(t.info, c.r, c.g, c.b, 255);
  Put24(t, x, y, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
}

template <bool kRedFirst, bool kFour>
void TrueTo32(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  RGBA c = TrueColor(row + o, kRedFirst, kFour);
  Put32(t, x, y, c.a << 24 | c.r << 16 | c.g << 8 | c.b);
}

template <bool kRedFirst>
void T32To24(const uint8_t* row, uint32_t o, const PixelSource&, PixelTarget& t, uint32_t x, uint32_t y) {
  RGBA c = TrueColor(row + o, kRedFirst, true);
  Put24(t, x, y, uint8_t(c.b), uint8_t(c.g), uint8_t(c.r));
}

struct UnsupportedPair {
  uint32_t dest, source;
  const char* message;
};
const UnsupportedPair kUnsupported[] = {
    {8, 16, "pp_16_8 not supported!"},   {8, 24, "pp_24_8 not supported!"},   {8, 32, "pp_32_8 not supported!"},
    {16, 16, "pp_16_16 not supported!"}, {24, 16, "pp_16_24 not supported!"}, {32, 16, "pp_16_32 not supported!"},
};

PixelConverter FromEight(uint32_t dest, bool palette, bool alpha) {
  switch (dest) {
    case 8: return ByteCopy;
    case 16: return palette ? (alpha ? PaletteTo<true, 16> : PaletteTo<false, 16>) : (alpha ? GreyTo16Alpha : GreyTo16);
    case 24: return palette ? PaletteTo24 : GreyTo24;
    default: return palette ? (alpha ? PaletteTo<true, 32> : PaletteTo<false, 32>) : (alpha ? GreyTo32Alpha : GreyTo32);
  }
}

PixelConverter FromTrueColor(uint32_t dest, uint32_t source, bool redFirst) {
  if (source == 24) {
    if (dest == 16) return redFirst ? TrueTo16<true, false> : TrueTo16<false, false>;
    if (dest == 24) return redFirst ? T24To24<true> : T24To24<false>;
    return redFirst ? TrueTo32<true, false> : TrueTo32<false, false>;
  }
  if (dest == 16) return redFirst ? TrueTo16<true, true> : TrueTo16<false, true>;
  if (dest == 24) return redFirst ? T32To24<true> : T32To24<false>;
  return redFirst ? TrueTo32<true, true> : TrueTo32<false, true>;
}

}  // namespace

bool DescribePixelFormat(uint32_t format, PixelFormatInfo* f) {
  f->format = format;
  f->compressed = 0;
  const FormatRow* row = nullptr;
  for (const FormatRow& r : kFormats)
    if (r.format == format) row = &r;
  if (!row) return false;
  f->bitsPerPixel = row->bits;
  if (row->setsChannels) {
    SetChannel(row->a, &f->alphaBits, &f->alphaShift, &f->alphaMask);
    SetChannel(row->r, &f->redBits, &f->redShift, &f->redMask);
    SetChannel(row->g, &f->greenBits, &f->greenShift, &f->greenMask);
    SetChannel(row->b, &f->blueBits, &f->blueShift, &f->blueMask);
  } else if (row->setsAlphaMask) {
    f->alphaMask = row->a[2];
  } else if (row->format == gfx::kFmtA8P8) {
    SetChannel(row->a, &f->alphaBits, &f->alphaShift, &f->alphaMask);
  }
  if (row->depth) f->depthBits = row->depth, f->stencilBits = row->stencil;
  f->compressed = row->compressed;
  f->alphaLoss = 8 - f->alphaBits;
  f->redLoss = 8 - f->redBits;
  f->greenLoss = 8 - f->greenBits;
  f->blueLoss = 8 - f->blueBits;
  return true;
}

uint8_t* UnpackPixel(uint8_t out[4], const PixelFormatInfo& f, uint32_t value) {
  auto channel = [value](uint32_t bits, uint32_t shift, uint32_t loss) -> uint8_t {
    if (bits == 0 || bits > 8 || shift >= 32) return 0;
    return static_cast<uint8_t>(((value >> shift) & ((1u << bits) - 1)) << loss);
  };
  out[2] = channel(f.redBits, f.redShift, f.redLoss);
  out[1] = channel(f.greenBits, f.greenShift, f.greenLoss);
  out[0] = channel(f.blueBits, f.blueShift, f.blueLoss);
  out[3] = f.alphaBits ? channel(f.alphaBits, f.alphaShift, f.alphaLoss) : 255;
  return out;
}

uint32_t PackPixel(const PixelFormatInfo& f, uint32_t argb) {
  return Pack(f, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
}

uint32_t SwapRedBlue(uint32_t argb) {
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

PixelConverter ChoosePixelConverter(const PixelSource& source, const PixelFormatInfo& target) {
  const uint32_t dest = target.bitsPerPixel, bits = source.bits;
  for (const UnsupportedPair& pair : kUnsupported)
    if (pair.dest == dest && pair.source == bits) {
      Log("%s", pair.message);
      return nullptr;
    }
  const bool destKnown = dest == 8 || dest == 16 || dest == 24 || dest == 32;
  const bool sourceKnown = bits == 8 || bits == 24 || bits == 32;
  if (!destKnown || !sourceKnown) {
    Log("pp_format not supported! %02d / %02d", static_cast<int>(dest), static_cast<int>(bits));
    return nullptr;
  }
  if (bits == 8) return FromEight(dest, source.palette != nullptr, target.alphaMask != 0);
  return FromTrueColor(dest, bits, source.layout == TEXTUREIO_LAYOUT_RGBA);
}

bool ConvertPixels(const PixelSource& source, PixelTarget& target, uint32_t x, uint32_t y, uint32_t width,
                   uint32_t height) {
  if (width == 0 || height == 0 || source.width == 0 || source.height == 0 || !source.pixels || !target.data)
    return false;
  if (x > target.width || width > target.width - x || y > target.height || height > target.height - y) return false;
  PixelConverter convert = ChoosePixelConverter(source, target.info);
  if (!convert) return false;
  const uint32_t bytes = source.bits / 8;
  const uint64_t stepX = (uint64_t{source.width} << 16) / width;
  const uint64_t stepY = (uint64_t{source.height} << 16) / height;
  uint64_t rowPos = uint64_t{source.y} << 16;
  for (uint32_t r = 0; r < height; ++r, rowPos += stepY) {
    const uint8_t* row = source.pixels + (rowPos >> 16) * source.pitch;
    uint64_t colPos = uint64_t{source.x} << 16;
    for (uint32_t c = 0; c < width; ++c, colPos += stepX)
      convert(row, static_cast<uint32_t>((colPos >> 16) * bytes), source, target, x + c, y + r);
  }
  return true;
}
