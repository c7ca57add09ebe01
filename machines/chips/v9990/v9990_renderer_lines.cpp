// The renderer's line drawers: the two tiled modes with their layers and
// sprites, and the bitmap modes in every colour coding with their two
// cursors.
#include <algorithm>

#include "machines/chips/v9990/msx_v9990.h"
#include "machines/chips/v9990/v9990_renderer.h"

namespace {

constexpr uint8_t kTransparent = 0xFF;
constexpr int32_t kSpriteEntries = 125, kSpritesPerLine = 16;

// Wrap masks of the vertical scroll by R#18 bits 7-6.
int32_t ScrollY(uint8_t r17, uint8_t r18, int32_t n, int32_t full) {
  static constexpr int32_t kNarrow[4] = {0, 255, 511, 255};
  const int32_t m = (r18 >> 6) ? kNarrow[r18 >> 6] : full;
  const int32_t s = r18 * 256 + r17;
  return (~m & s & full) + (m & (n + s));
}

int32_t Clamp31(int32_t v) { return v < 0 ? 0 : v > 31 ? 31 : v; }

int32_t Signed6(int32_t v) { return v >= 32 ? v - 64 : v; }

}  // namespace

uint8_t V9990Renderer::LinearByte(uint32_t linear) const { return device_.Vram()[MSX_V9990::Interleaved(linear)]; }

// ---- P1 and P2 ----

namespace {

// A byte of two 4-bit pixels as two palette indices (pixel 0 transparent),
// for each of the four palette offsets.
struct PixelPairs {
  uint8_t pairs[4][256][2];
  PixelPairs() {
    for (int32_t o = 0; o < 4; ++o)
      for (int32_t v = 0; v < 256; ++v) {
        const int32_t hi = v >> 4, lo = v & 15;
        pairs[o][v][0] = hi ? uint8_t(hi + o * 16) : kTransparent;
        pairs[o][v][1] = lo ? uint8_t(lo + o * 16) : kTransparent;
      }
  }
};

const PixelPairs& Pairs() {
  static const PixelPairs table;
  return table;
}

// One tile row of 4-bit pixels as palette indices; offset is 0, 16, 32 or 48.
void DecodeTileRow(const uint8_t bytes[4], int32_t offset, uint8_t out[8]) {
  const auto& pairs = Pairs().pairs[(offset >> 4) & 3];
  for (int32_t i = 0; i < 4; ++i) {
    out[2 * i] = pairs[bytes[i]][0];
    out[2 * i + 1] = pairs[bytes[i]][1];
  }
}

}  // namespace

void V9990Renderer::TileLayerP1(int32_t layer, int32_t line, int32_t count, uint8_t* out) {
  const uint8_t* vram = device_.Vram();
  const bool b = layer == 1;
  const int32_t n = line - scroll_origin_[layer];
  const int32_t y = b ? (device_.GetRegister(21) + (device_.GetRegister(22) & 1) * 256 + n) & 511
                      : ScrollY(device_.GetRegister(17), device_.GetRegister(18), n, 511);
  const int32_t scroll_x = b ? device_.GetRegister(23) + device_.GetRegister(24) * 8
                             : device_.GetRegister(19) + device_.GetRegister(20) * 8;
  const uint32_t names = b ? 0x7E000 : 0x7C000, patterns = b ? 0x40000 : 0;
  const int32_t offset = ((device_.GetRegister(13) >> (b ? 2 : 0)) & 3) * 16;
  const uint32_t name_row = names + uint32_t(y / 8) * 128, pattern_row = uint32_t(y & 7) * 128;
  // Whole tile rows at a time; the first may be cut by the fine scroll.
  for (int32_t x = 0, xx = scroll_x & 511; x < count; xx = (xx + 8) & ~7 & 511) {
    const uint32_t entry = name_row + uint32_t((xx / 8) & 63) * 2;
    const uint32_t k = (vram[entry] | (vram[entry + 1] << 8)) & 0x1FFF;
    const uint8_t* bytes = vram + ((patterns + (((k >> 5) * 256 + (k & 31)) * 4) + pattern_row) & 0x7FFFC);
    if ((xx & 7) == 0 && x + 8 <= count) {
      DecodeTileRow(bytes, offset, out + x);
      x += 8;
      continue;
    }
    uint8_t pixels[8];
    DecodeTileRow(bytes, offset, pixels);
    for (int32_t px = xx & 7; px < 8 && x < count; ++px) out[x++] = pixels[px];
  }
}

void V9990Renderer::TileLayerP2(int32_t line, int32_t count, uint8_t* out) {
  const uint8_t* vram = device_.Vram();
  const int32_t y = ScrollY(device_.GetRegister(17), device_.GetRegister(18), line - scroll_origin_[0], 511);
  const int32_t scroll_x = device_.GetRegister(19) + device_.GetRegister(20) * 8;
  const int32_t offset = (device_.GetRegister(13) & 3) * 16;
  const uint32_t name_row = 0x7C000 + uint32_t(y / 8) * 256, pattern_row = uint32_t(y & 7) * 256;
  for (int32_t x = 0, xx = scroll_x & 1023; x < count; xx = (xx + 8) & ~7 & 1023) {
    const uint32_t entry = MSX_V9990::VramIndexFor(1, name_row + uint32_t((xx / 8) & 127) * 2);
    const uint32_t k = (vram[entry] | (vram[entry + 1] << 8)) & 0x1FFF;
    const uint32_t base = ((k >> 6) * 512 + (k & 63)) * 4 + pattern_row;
    const uint8_t bytes[4] = {LinearByte(base), LinearByte(base + 1), LinearByte(base + 2), LinearByte(base + 3)};
    uint8_t pixels[8];
    DecodeTileRow(bytes, offset, pixels);
    for (int32_t px = xx & 7; px < 8 && x < count; ++px) out[x++] = pixels[px];
  }
}

bool V9990Renderer::DrawSprites(int32_t n, int32_t count) {
  const uint8_t* vram = device_.Vram();
  const bool p1 = display_mode_ == 0;
  // The line's list: in table order, each hidden sprite on the line taking
  // one of the sixteen places.
  int32_t list[kSpritesPerLine];
  int32_t found = 0, limit = kSpritesPerLine;
  for (int32_t i = 0; i < kSpriteEntries && found < limit; ++i) {
    const uint8_t* attr = vram + 0x3FE00 + i * 4;
    if (((n - attr[0] - 1) & 255) >= 16) continue;
    if (attr[3] & 0x10) {
      --limit;
      continue;
    }
    list[found++] = i;
  }
  if (!found) return false;
  std::fill(sprites_behind_.begin(), sprites_behind_.begin() + count, kTransparent);
  std::fill(sprites_front_.begin(), sprites_front_.begin() + count, kTransparent);
  const uint32_t base = ((device_.GetRegister(25) >> 1) & 7) * 0x8000u;
  // In reverse, so lower-numbered sprites end on top.
  for (int32_t j = found - 1; j >= 0; --j) {
    const uint8_t* attr = vram + 0x3FE00 + list[j] * 4;
    uint8_t* out = (attr[3] & 0x20) ? sprites_behind_.data() : sprites_front_.data();
    const uint32_t row = uint32_t((n - attr[0] - 1) & 255), k = attr[1];
    int32_t x = attr[2] | ((attr[3] & 3) << 8);
    if (x > 1008) x -= 1024;
    const int32_t offset = (attr[3] >> 6) * 16;
    const uint32_t address = p1 ? base + (((row + (k & 0xF0)) * 16) + (k & 15)) * 8
                                : base + ((k / 32) * 512 + row * 32 + (k & 31)) * 8;
    for (int32_t half = 0; half < 2; ++half) {
      uint8_t bytes[4];
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = address + uint32_t(half) * 4 + i;
        bytes[i] = p1 ? vram[at & 0x7FFFF] : LinearByte(at);
      }
      uint8_t pixels[8];
      DecodeTileRow(bytes, offset, pixels);
      for (int32_t px = 0; px < 8; ++px) {
        const int32_t sx = x + half * 8 + px;
        if (sx >= 0 && sx < count && pixels[px] != kTransparent) out[sx] = pixels[px];
      }
    }
  }
  return true;
}

void V9990Renderer::DrawP1(int32_t line, uint32_t* out, int32_t count) {
  const int32_t n = line - device_.GetVerticalDisplayStart();
  uint8_t* a = layer_a_.data();
  uint8_t* b = layer_b_.data();
  TileLayerP1(0, line, count, a);
  TileLayerP1(1, line, count, b);
  const uint8_t r27 = device_.GetRegister(27);
  const int32_t split_line = (r27 & 0x0C) ? ((r27 >> 2) & 3) * 64 : 256;
  int32_t split_x = (r27 & 3) ? (r27 & 3) * 64 : 256;
  if (n >= split_line) split_x = 0;
  split_x = std::min(split_x, count);
  const bool sprites = !(device_.GetRegister(8) & 0x40) && DrawSprites(n, count);
  const uint8_t backdrop = device_.GetRegister(15) & 63;
  // Backdrop, back layer, sprites behind, front layer, sprites in front.
  // Left of the split B is behind A; from it on A is behind B.
  auto compose = [&](const uint8_t* back, const uint8_t* front, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x) {
      uint8_t index = back[x] != kTransparent ? back[x] : backdrop;
      if (sprites && sprites_behind_[size_t(x)] != kTransparent) index = sprites_behind_[size_t(x)];
      if (front[x] != kTransparent) index = front[x];
      if (sprites && sprites_front_[size_t(x)] != kTransparent) index = sprites_front_[size_t(x)];
      out[x] = palette_colours_[index & 63];
    }
  };
  compose(b, a, 0, split_x);
  compose(a, b, split_x, count);
}

void V9990Renderer::DrawP2(int32_t line, uint32_t* out, int32_t count) {
  const int32_t n = line - device_.GetVerticalDisplayStart();
  uint8_t* a = layer_a_.data();
  TileLayerP2(line, count, a);
  const bool sprites = !(device_.GetRegister(8) & 0x40) && DrawSprites(n, count);
  const uint8_t backdrop = device_.GetRegister(15) & 63;
  for (int32_t x = 0; x < count; ++x) {
    uint8_t index = backdrop;
    if (sprites && sprites_behind_[size_t(x)] != kTransparent) index = sprites_behind_[size_t(x)];
    if (a[x] != kTransparent) index = a[x];
    if (sprites && sprites_front_[size_t(x)] != kTransparent) index = sprites_front_[size_t(x)];
    out[x] = palette_colours_[index & 63];
  }
}

// ---- Bitmap modes ----

void V9990Renderer::DrawBitmap(int32_t line, uint32_t* out, int32_t count) {
  const uint32_t w = device_.GetImageWidth(), wrap = w - 1;
  int32_t n = line - scroll_origin_[0];
  if (device_.GetRegister(7) & 0x04) n = n * 2 + (device_.IsEvenOdd() ? 1 : 0);
  const uint32_t y = uint32_t(ScrollY(device_.GetRegister(17), device_.GetRegister(18), n, 8191));
  const uint32_t scroll_x = device_.GetRegister(19) + device_.GetRegister(20) * 8u;
  const uint32_t row = y * w;
  const uint8_t r13 = device_.GetRegister(13);
  const bool wide = display_mode_ >= 6;
  const uint8_t* vram = device_.Vram();
  switch (colour_mode_) {
    case 9: {
      const uint32_t offset = wide ? (r13 & 7) * 4u : (r13 & 15) * 4u;
      for (int32_t x = 0; x < count; ++x) {
        const uint32_t sx = (uint32_t(x) + scroll_x) & wrap;
        const uint32_t v = (LinearByte((row + sx) / 4) >> (6 - 2 * (sx & 3))) & 3;
        out[x] = palette_colours_[(v + offset + (wide ? (sx & 1) * 32 : 0)) & 63];
      }
      break;
    }
    case 8: {
      const uint32_t offset = wide ? ((r13 >> 2) & 1) * 16u : ((r13 >> 2) & 3) * 16u;
      for (int32_t x = 0; x < count; ++x) {
        const uint32_t sx = (uint32_t(x) + scroll_x) & wrap;
        const uint8_t byte = LinearByte((row + sx) / 2);
        const uint32_t v = (sx & 1) ? byte & 15 : byte >> 4;
        out[x] = palette_colours_[(v + offset + (wide ? (sx & 1) * 32 : 0)) & 63];
      }
      break;
    }
    case 7:
      for (int32_t x = 0; x < count; ++x)
        out[x] = palette_colours_[LinearByte(row + ((uint32_t(x) + scroll_x) & wrap)) & 63];
      break;
    case 6:
      for (int32_t x = 0; x < count; ++x)
        out[x] = direct_colours_[LinearByte(row + ((uint32_t(x) + scroll_x) & wrap))];
      break;
    case 5:
      // Pixel p's low byte is linear 2p, its high byte 2p + 1: the two halves of VRAM.
      for (int32_t x = 0; x < count; ++x) {
        const uint32_t p = (row + ((uint32_t(x) + scroll_x) & wrap)) & 0x3FFFF;
        out[x] = colour_table_[(vram[p] | (vram[p + 0x40000] << 8)) & 0x7FFF];
      }
      break;
    case 3:
    case 1:
      for (int32_t x = 0; x < count;) {
        // A line that starts inside a block still takes the block's colour.
        const uint32_t sx = (uint32_t(x) + scroll_x) & wrap;
        const uint32_t block = row + (sx & ~3u);
        const uint8_t bytes[4] = {LinearByte(block), LinearByte(block + 1), LinearByte(block + 2),
                                  LinearByte(block + 3)};
        const int32_t p = Signed6((bytes[3] & 7) * 8 + (bytes[2] & 7)), q = Signed6((bytes[1] & 7) * 8 + (bytes[0] & 7));
        for (uint32_t j = sx & 3; j < 4 && x < count; ++j, ++x) {
          const int32_t yy = bytes[j] >> 3;
          const uint32_t mixed = uint32_t(Clamp31((5 * yy - 2 * p - q) / 4));
          const uint32_t first = uint32_t(Clamp31(yy + p)), second = uint32_t(Clamp31(yy + q));
          out[x] = colour_mode_ == 3 ? Colour(first, second, mixed) : Colour(first, mixed, second);
        }
      }
      break;
    default: std::fill(out, out + count, palette_colours_[device_.GetRegister(15) & 63]); break;
  }
  if (!(device_.GetRegister(8) & 0x40)) DrawCursors(line - device_.GetVerticalDisplayStart(), out, count);
}

void V9990Renderer::DrawCursors(int32_t n, uint32_t* out, int32_t count) {
  for (uint32_t c = 0; c < 2; ++c) {
    const uint32_t attr = 0x7FE00 + c * 8, pattern = 0x7FF00 + c * 0x80;
    const uint8_t flags = LinearByte(attr + 6);
    if (flags & 0x10) continue;
    const int32_t y = LinearByte(attr) | ((LinearByte(attr + 2) & 1) << 8);
    const uint32_t row = uint32_t(n - y - 1) & 511;
    if (row >= 32) continue;
    const uint32_t bits = (uint32_t(LinearByte(pattern + row * 4)) << 24) |
                          (uint32_t(LinearByte(pattern + row * 4 + 1)) << 16) |
                          (uint32_t(LinearByte(pattern + row * 4 + 2)) << 8) | LinearByte(pattern + row * 4 + 3);
    const uint32_t x = LinearByte(attr + 4) | ((flags & 3u) << 8);
    const uint32_t colour = palette_colours_[(((device_.GetRegister(28) * 4u) & 0xFF) + (flags >> 6)) & 63];
    for (uint32_t bit = 0; bit < 32; ++bit) {
      if (!(bits & (0x80000000u >> bit))) continue;
      const uint32_t at = (x + bit) & 1023;
      if (int32_t(at) < count) out[at] = colour;
    }
  }
}
