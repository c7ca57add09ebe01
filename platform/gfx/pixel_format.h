// Pixel formats the reference device stores: their sizes, and the conversion of
// one pixel to and from colour channels in 0..1. Unsigned formats clamp and
// round to nearest when written; float formats keep the value as it is.
#pragma once
#include <cstdint>

namespace gfx {

struct Color4 {
  float r = 0, g = 0, b = 0, a = 0;
};

// Bytes per pixel of a format the device can hold in memory; 0 for any other,
// the block-compressed formats included (block_format.h sizes those).
// Depth formats report the bytes of the device's own depth plane.
uint32_t BytesPerPixel(uint32_t format);
// Colour formats that textures, surfaces and targets may use.
bool IsColorFormat(uint32_t format);
bool IsDepthFormat(uint32_t format);
// Largest depth value the format can tell apart (65535 for D16).
uint32_t DepthSteps(uint32_t format);

Color4 DecodePixel(uint32_t format, const uint8_t* pixel);
void EncodePixel(uint32_t format, const Color4& color, uint8_t* pixel);

Color4 ColorFromArgb(uint32_t argb);
uint32_t ArgbFromColor(const Color4& color);
// The fraction of 255 an 8-bit channel stands for; a table, as it runs per texel.
float Unorm8(uint32_t value);
// The same 256 fractions as a table, for loops that index it directly.
const float* Unorm8Table();
uint32_t ToUnorm(float value, uint32_t max);

}  // namespace gfx
