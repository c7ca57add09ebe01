// A small uncompressed 24-bit BMP made byte by byte, for tests that need a
// texture file the scene can load.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/test_support.h"

namespace kt {

// A w x h picture of one colour (0xRRGGBB), rows padded to four bytes.
inline std::string SolidBmp(uint32_t w, uint32_t h, uint32_t rgb) {
  const uint32_t row = (w * 3 + 3) & ~3u;
  const uint32_t pixels = row * h;
  std::string b;
  auto put16 = [&b](uint32_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  b += "BM";
  put32(54 + pixels), put32(0), put32(54);
  put32(40), put32(w), put32(h), put16(1), put16(24), put32(0), put32(pixels), put32(2835), put32(2835), put32(0),
      put32(0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      b.push_back(static_cast<char>(rgb & 0xFF));
      b.push_back(static_cast<char>((rgb >> 8) & 0xFF));
      b.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    }
    b.append(row - w * 3, '\0');
  }
  return b;
}

inline void WriteSolidBmp(const std::string& path, uint32_t rgb) { WriteFileText(path, SolidBmp(4, 4, rgb)); }

}  // namespace kt
