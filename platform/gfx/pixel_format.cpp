#include "platform/gfx/pixel_format.h"

#include <array>
#include <cstring>

namespace gfx {
namespace {

const std::array<float, 256> kUnorm8 = [] {
  std::array<float, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i) / 255.0f;
  return table;
}();

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Store16(uint8_t* p, uint32_t v) {
  uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}
float Channel(uint32_t value, int shift, uint32_t max) {
  return static_cast<float>((value >> shift) & max) / static_cast<float>(max);
}

}  // namespace

float Unorm8(uint32_t value) { return kUnorm8[value & 0xff]; }
const float* Unorm8Table() { return kUnorm8.data(); }

uint32_t ToUnorm(float value, uint32_t max) {
  return static_cast<uint32_t>(Clamp01(value) * static_cast<float>(max) + 0.5f);
}

uint32_t BytesPerPixel(uint32_t format) {
  switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
    case kFmtR32F:
      return 4;
    case kFmtR5G6B5:
    case kFmtA1R5G5B5:
    case kFmtA4R4G4B4:
      return 2;
    case kFmtA32B32G32R32F:
      return 16;
    case kFmtR8G8B8:
      return 3;
    case kFmtD24S8:
    case kFmtD16:
      return 4;  // the depth plane holds a word per pixel
    default:
      return 0;
  }
}

bool IsColorFormat(uint32_t format) { return BytesPerPixel(format) != 0 && !IsDepthFormat(format); }
bool IsDepthFormat(uint32_t format) { return format == kFmtD24S8 || format == kFmtD16; }
uint32_t DepthSteps(uint32_t format) { return format == kFmtD16 ? 0xffffu : 0xffffffu; }

Color4 DecodePixel(uint32_t format, const uint8_t* p) {
  switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8: {
      Color4 c = ColorFromArgb(Load32(p));
      if (format == kFmtX8R8G8B8) c.a = 1.0f;
      return c;
    }
    case kFmtR8G8B8:  // blue, green, red in memory, as a little-endian word
      return {kUnorm8[p[2]], kUnorm8[p[1]], kUnorm8[p[0]], 1.0f};
    case kFmtR5G6B5: {
      uint32_t v = Load16(p);
      return {Channel(v, 11, 31), Channel(v, 5, 63), Channel(v, 0, 31), 1.0f};
    }
    case kFmtA1R5G5B5: {
      uint32_t v = Load16(p);
      return {Channel(v, 10, 31), Channel(v, 5, 31), Channel(v, 0, 31), (v & 0x8000) ? 1.0f : 0.0f};
    }
    case kFmtA4R4G4B4: {
      uint32_t v = Load16(p);
      return {Channel(v, 8, 15), Channel(v, 4, 15), Channel(v, 0, 15), Channel(v, 12, 15)};
    }
    case kFmtR32F: {
      Color4 c{0, 1, 1, 1};  // missing channels read as one
      std::memcpy(&c.r, p, 4);
      return c;
    }
    case kFmtA32B32G32R32F: {
      Color4 c;
      std::memcpy(&c.r, p, 4);
      std::memcpy(&c.g, p + 4, 4);
      std::memcpy(&c.b, p + 8, 4);
      std::memcpy(&c.a, p + 12, 4);
      return c;
    }
    default:
      return {};
  }
}

void EncodePixel(uint32_t format, const Color4& c, uint8_t* p) {
  switch (format) {
    case kFmtA8R8G8B8:
      Store32(p, ArgbFromColor(c));
      break;
    case kFmtX8R8G8B8:
      Store32(p, ArgbFromColor(c) | 0xff000000u);
      break;
    case kFmtR8G8B8:
      p[0] = static_cast<uint8_t>(ToUnorm(c.b, 255));
      p[1] = static_cast<uint8_t>(ToUnorm(c.g, 255));
      p[2] = static_cast<uint8_t>(ToUnorm(c.r, 255));
      break;
    case kFmtR5G6B5:
      Store16(p, ToUnorm(c.r, 31) << 11 | ToUnorm(c.g, 63) << 5 | ToUnorm(c.b, 31));
      break;
    case kFmtA1R5G5B5:
      Store16(p, (c.a >= 0.5f ? 0x8000u : 0u) | ToUnorm(c.r, 31) << 10 | ToUnorm(c.g, 31) << 5 |
                     ToUnorm(c.b, 31));
      break;
    case kFmtA4R4G4B4:
      Store16(p, ToUnorm(c.a, 15) << 12 | ToUnorm(c.r, 15) << 8 | ToUnorm(c.g, 15) << 4 | ToUnorm(c.b, 15));
      break;
    case kFmtR32F:
      std::memcpy(p, &c.r, 4);
      break;
    case kFmtA32B32G32R32F:
      std::memcpy(p, &c.r, 4);
      std::memcpy(p + 4, &c.g, 4);
      std::memcpy(p + 8, &c.b, 4);
      std::memcpy(p + 12, &c.a, 4);
      break;
    default:
      break;
  }
}

Color4 ColorFromArgb(uint32_t argb) {
  return {kUnorm8[(argb >> 16) & 0xff], kUnorm8[(argb >> 8) & 0xff], kUnorm8[argb & 0xff], kUnorm8[argb >> 24]};
}

uint32_t ArgbFromColor(const Color4& c) {
  return ToUnorm(c.a, 255) << 24 | ToUnorm(c.r, 255) << 16 | ToUnorm(c.g, 255) << 8 | ToUnorm(c.b, 255);
}

}  // namespace gfx
