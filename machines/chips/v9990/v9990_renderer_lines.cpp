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
  for (int32_t x = 0; x < count;) {
    const int32_t xx = (x + scroll_x) & 511;
    const uint32_t entry = name_row + uint32_t((xx / 8) & 63) * 2;
    const uint32_t k = (vram[entry] | (vram[entry + 1] << 8)) & 0x1FFF;
    const uint32_t base = patterns + (((k >> 5) * 256 + (k & 31)) * 4) + pattern_row;
    // The rest of this tile.
    for (int32_t px = xx & 7; px < 8 && x < count; ++px, ++x) {
      const uint8_t byte = vram[(base + uint32_t(px / 2)) & 0x7FFFF];
      const uint8_t pixel = (px & 1) ? byte & 15 : byte >> 4;
      out[x] = pixel ? uint8_t(pixel + offset) : kTransparent;
    }
  }
}

void V9990Renderer::TileLayerP2(int32_t line, int32_t count, uint8_t* out) {
  const uint8_t* vram = device_.Vram();
  const int32_t y = ScrollY(device_.GetRegister(17), device_.GetRegister(18), line - scroll_origin_[0], 511);
  const int32_t scroll_x = device_.GetRegister(19) + device_.GetRegister(20) * 8;
  const int32_t offset = (device_.GetRegister(13) & 3) * 16;
  const uint32_t name_row = 0x7C000 + uint32_t(y / 8) * 256, pattern_row = uint32_t(y & 7) * 256;
  for (int32_t x = 0; x < count;) {
    const int32_t xx = (x + scroll_x) & 1023;
    const uint32_t entry = MSX_V9990::VramIndexFor(1, name_row + uint32_t((xx / 8) & 127) * 2);
    const uint32_t k = (vram[entry] | (vram[entry + 1] << 8)) & 0x1FFF;
    const uint32_t base = ((k >> 6) * 512 + (k & 63)) * 4 + pattern_row;
    for (int32_t px = xx & 7; px < 8 && x < count; ++px, ++x) {
      const uint8_t byte = LinearByte(base + uint32_t(px / 2));
      const uint8_t pixel = (px & 1) ? byte & 15 : byte >> 4;
      out[x] = pixel ? uint8_t(pixel + offset) : kTransparent;
    }
  }
}

void V9990Renderer::DrawSprites(int32_t n, int32_t count, bool behind, uint32_t* out) {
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
  const uint32_t base = ((device_.GetRegister(25) >> 1) & 7) * 0x8000u;
  for (int32_t j = found - 1; j >= 0; --j) {
    const uint8_t* attr = vram + 0x3FE00 + list[j] * 4;
    if (((attr[3] & 0x20) != 0) != behind) continue;
    const uint32_t row = uint32_t((n - attr[0] - 1) & 255), k = attr[1];
    int32_t x = attr[2] | ((attr[3] & 3) << 8);
    if (x > 1008) x -= 1024;
    const int32_t offset = (attr[3] >> 6) * 16;
    const uint32_t address = p1 ? base + (((row + (k & 0xF0)) * 16) + (k & 15)) * 8
                                : base + ((k / 32) * 512 + row * 32 + (k & 31)) * 8;
    for (int32_t px = 0; px < 16; ++px) {
      const int32_t sx = x + px;
      if (sx < 0 || sx >= count) continue;
      const uint32_t at = address + uint32_t(px / 2);
      const uint8_t byte = p1 ? vram[at & 0x7FFFF] : LinearByte(at);
      const uint8_t pixel = (px & 1) ? byte & 15 : byte >> 4;
      if (pixel) out[sx] = palette_colours_[(pixel + offset) & 63];
    }
  }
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
  std::fill(out, out + count, palette_colours_[device_.GetRegister(15) & 63]);
  const bool sprites = !(device_.GetRegister(8) & 0x40);
  // Left of the split B is behind A; from it on A is behind B.
  auto paint = [&](const uint8_t* layer, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x)
      if (layer[x] != kTransparent) out[x] = palette_colours_[layer[x] & 63];
  };
  paint(b, 0, split_x);
  paint(a, split_x, count);
  if (sprites) DrawSprites(n, count, true, out);
  paint(a, 0, split_x);
  paint(b, split_x, count);
  if (sprites) DrawSprites(n, count, false, out);
}

void V9990Renderer::DrawP2(int32_t line, uint32_t* out, int32_t count) {
  const int32_t n = line - device_.GetVerticalDisplayStart();
  uint8_t* a = layer_a_.data();
  TileLayerP2(line, count, a);
  std::fill(out, out + count, palette_colours_[device_.GetRegister(15) & 63]);
  const bool sprites = !(device_.GetRegister(8) & 0x40);
  if (sprites) DrawSprites(n, count, true, out);
  for (int32_t x = 0; x < count; ++x)
    if (a[x] != kTransparent) out[x] = palette_colours_[a[x] & 63];
  if (sprites) DrawSprites(n, count, false, out);
}

// ---- Bitmap modes ----

void V9990Renderer::DrawBitmap(int32_t line, uint32_t* out, int32_t count) {
  const uint32_t w = device_.GetImageWidth();
  int32_t n = line - scroll_origin_[0];
  if (device_.GetRegister(7) & 0x04) n = n * 2 + (device_.IsEvenOdd() ? 1 : 0);
  const uint32_t y = uint32_t(ScrollY(device_.GetRegister(17), device_.GetRegister(18), n, 8191));
  const uint32_t scroll_x = device_.GetRegister(19) + device_.GetRegister(20) * 8u;
  const uint32_t row = y * w;
  const uint8_t r13 = device_.GetRegister(13);
  const bool wide = display_mode_ >= 6;
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t sx = (uint32_t(x) + scroll_x) & (w - 1);
    const uint32_t pixel = row + sx;
    switch (colour_mode_) {
      case 9: {
        const uint8_t v = (LinearByte(pixel / 4) >> (6 - 2 * (sx & 3))) & 3;
        const uint32_t index = wide ? v + (r13 & 7) * 4u + (sx & 1) * 32 : v + (r13 & 15) * 4u;
        out[x] = palette_colours_[index & 63];
        break;
      }
      case 8: {
        const uint8_t byte = LinearByte(pixel / 2);
        const uint8_t v = (sx & 1) ? byte & 15 : byte >> 4;
        const uint32_t index = wide ? v + ((r13 >> 2) & 1) * 16u + (sx & 1) * 32 : v + ((r13 >> 2) & 3) * 16u;
        out[x] = palette_colours_[index & 63];
        break;
      }
      case 7: out[x] = palette_colours_[LinearByte(pixel) & 63]; break;
      case 6: out[x] = direct_colours_[LinearByte(pixel)]; break;
      case 5: {
        const uint32_t v = LinearByte(pixel * 2) | (LinearByte(pixel * 2 + 1) << 8);
        out[x] = colour_table_[v & 0x7FFF];
        break;
      }
      case 3:
      case 1: {
        // A line that starts inside a block still takes the block's colour.
        const uint32_t block = row + (sx & ~3u);
        const uint8_t b0 = LinearByte(block), b1 = LinearByte(block + 1), b2 = LinearByte(block + 2),
                      b3 = LinearByte(block + 3);
        const int32_t p = Signed6((b3 & 7) * 8 + (b2 & 7)), q = Signed6((b1 & 7) * 8 + (b0 & 7));
        const uint8_t bytes[4] = {b0, b1, b2, b3};
        const int32_t yy = bytes[sx & 3] >> 3;
        const int32_t mixed = Clamp31((5 * yy - 2 * p - q) / 4);
        if (colour_mode_ == 3)
          out[x] = Colour(uint32_t(Clamp31(yy + p)), uint32_t(Clamp31(yy + q)), uint32_t(mixed));
        else
          out[x] = Colour(uint32_t(Clamp31(yy + p)), uint32_t(mixed), uint32_t(Clamp31(yy + q)));
        break;
      }
      default: out[x] = palette_colours_[device_.GetRegister(15) & 63]; break;
    }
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
