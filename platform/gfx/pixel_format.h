// The pixel formats: the one set of format codes the engine uses (the
// platform's Direct3D 9 numbers and four-character codes, and the engine's own
// codes the device refuses), the sizes of those the reference device stores,
// and the conversion of one pixel to and from colour channels in 0..1.
// Unsigned formats clamp and round to nearest when written; float formats keep
// the value as it is.
#pragma once
#include <cstdint>

namespace gfx {

// A four-character code as the platform stores it: the first letter lowest.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

enum Format : uint32_t {
  kFmtUnknown = 0,
  kFmtR8G8B8 = 20,
  kFmtA8R8G8B8 = 21,
  kFmtX8R8G8B8 = 22,
  kFmtR5G6B5 = 23,
  kFmtX1R5G5B5 = 24,
  kFmtA1R5G5B5 = 25,
  kFmtA4R4G4B4 = 26,
  kFmtR3G3B2 = 27,
  kFmtA8 = 28,
  kFmtA8R3G3B2 = 29,
  kFmtX4R4G4B4 = 30,
  kFmtA2B10G10R10 = 31,
  kFmtA8P8 = 40,
  kFmtP8 = 41,
  kFmtV8U8 = 60,
  kFmtL6V5U5 = 61,
  kFmtX8L8V8U8 = 62,
  kFmtD32 = 71,
  kFmtD15S1 = 73,
  kFmtD24S8 = 75,
  kFmtD24X8 = 77,
  kFmtD24X4S4 = 79,
  kFmtD16 = 80,
  kFmtIndex16 = 101,
  kFmtIndex32 = 102,
  kFmtR32F = 114,
  kFmtA32B32G32R32F = 116,
  // Block-compressed formats: four-character codes.
  kFmtDxt1 = FourCC('D', 'X', 'T', '1'),
  kFmtDxt2 = FourCC('D', 'X', 'T', '2'),
  kFmtDxt3 = FourCC('D', 'X', 'T', '3'),
  kFmtDxt4 = FourCC('D', 'X', 'T', '4'),
  kFmtDxt5 = FourCC('D', 'X', 'T', '5'),
  // The engine's own codes: paletted with alpha, and the compressed forms a
  // PVR file holds. The renderer describes some of them; the device has none.
  kFmtP8Alpha = 42,
  kFmtPvrtc2 = 118,           // PVRTC, 2 bits per pixel
  kFmtPvrtc4 = 119,           // PVRTC, 4 bits per pixel
  kFmtEtc = 120,              // ETC, RGB
  kFmtEtcExplicit = 121,      // ETC, RGBA with explicit alpha
  kFmtEtcInterpolated = 122,  // ETC, RGBA with interpolated alpha
};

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
