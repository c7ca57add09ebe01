// The renderer's pixel-format descriptions (channel bits, shifts and masks of
// the formats named in platform/gfx/pixel_format.h) and the per-pixel
// converters that copy a decoded picture (8-, 24- or 32-bit, red first for
// layout 6) into texture memory of any described format, stretched by
// nearest-neighbour sampling. Channels move by plain shifts, as the engine's
// do; the device's own DecodePixel and EncodePixel scale and round. The texture code
// wraps ConvertPixels in its lock and unlock (BlitBGRAToTexture).
#pragma once
#include <cstdint>

#include "platform/gfx/pixel_format.h"

struct PixelFormatInfo {
  uint32_t format;
  uint32_t alphaBits, alphaShift, alphaMask, alphaLoss;
  uint32_t redBits, redShift, redMask, redLoss;
  uint32_t greenBits, greenShift, greenMask, greenLoss;
  uint32_t blueBits, blueShift, blueMask, blueLoss;
  uint32_t bitsPerPixel;
  uint32_t stencilBits, depthBits;
  uint8_t compressed;
};

// Fills the description of a format (Render::GetFormatInfo forwards here);
// false for an unknown format, with only format and compressed written.
// Fields a row does not set keep the caller's values; the losses are computed
// from whatever the bit counts then hold.
bool DescribePixelFormat(uint32_t format, PixelFormatInfo* info);

// Per channel ((value >> shift) & (2^bits - 1)) << loss into bytes 2 (red),
// 1 (green), 0 (blue); byte 3 likewise when the format has alpha, else 255.
uint8_t* UnpackPixel(uint8_t out[4], const PixelFormatInfo& info, uint32_t value);
// The OR of the four channel terms of an ARGB colour.
uint32_t PackPixel(const PixelFormatInfo& info, uint32_t argb);
uint32_t SwapRedBlue(uint32_t argb);

// Where converted pixels go: the locked level 0 of a texture.
struct PixelTarget {
  uint8_t* data;
  uint32_t pitch;
  uint32_t width;
  uint32_t height;
  PixelFormatInfo info;
};

// A rectangle of a picture in system memory.
struct PixelSource {
  const uint8_t* pixels;
  int32_t layout;  // 6: red first; anything else: blue first
  uint32_t pitch;
  uint32_t x, y, width, height;
  uint32_t bits;            // 8, 24 or 32
  const uint8_t* palette;   // blue, green, red, alpha entries; null for grey
  uint32_t paletteCount;    // indices beyond it read the last entry
};

using PixelConverter = void (*)(const uint8_t* row, uint32_t offset, const PixelSource& source, PixelTarget& target,
                                uint32_t x, uint32_t y);

// The converter for a destination depth and source depth (chosen once per
// blit); null, with its log line, for a pair without one.
PixelConverter ChoosePixelConverter(const PixelSource& source, const PixelFormatInfo& target);

// Converts the source rectangle into the destination rectangle, stretched when
// the sizes differ (16.16 steps). False, writing nothing, when the destination
// is empty or lies outside the target, or when no converter exists.
bool ConvertPixels(const PixelSource& source, PixelTarget& target, uint32_t x, uint32_t y, uint32_t width,
                   uint32_t height);
