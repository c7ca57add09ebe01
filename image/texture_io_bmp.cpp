// BMP reader: uncompressed Windows bitmaps with a 40-byte info header, decoded
// into a 32-bit red-first buffer whatever their depth.
#include <cstring>

#include "foundation/files/file.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

constexpr uint32_t kHeadersSize = 54;
constexpr uint32_t kMaxPaletteEntries = 256;

struct BmpHeader {
  uint32_t dataOffset;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t compression;
};

bool ReadHeaders(File* file, BmpHeader* h) {
  uint8_t raw[kHeadersSize];
  if (!ReadExact(file, raw, sizeof(raw))) return false;
  if (LE16(raw) != 0x4D42 || LE32(raw + 14) != 40) return false;
  h->dataOffset = LE32(raw + 10);
  // Only the low 16 bits of the size fields count, as signed values.
  h->width = static_cast<int16_t>(LE16(raw + 18));
  h->height = static_cast<int16_t>(LE16(raw + 22));
  h->bitCount = LE16(raw + 28);
  h->compression = LE32(raw + 30);
  return true;
}

bool ReadPalette(TextureIOImage* image, File* file, uint32_t entries) {
  if (entries == 0) return true;
  uint32_t kept = entries < kMaxPaletteEntries ? entries : kMaxPaletteEntries;
  if (!AllocatePalette(image, kept)) return false;
  for (uint32_t i = 0; i < kept; ++i) {
    uint8_t* e = image->palette + i * 4;
    if (!ReadExact(file, e, 4)) return false;
    e[3] = 255;
  }
  return true;
}

void PaletteColor(const TextureIOImage* image, uint32_t index, uint8_t* d) {
  if (image->paletteCount == 0) {
    d[0] = d[1] = d[2] = 0, d[3] = 255;
    return;
  }
  if (index >= image->paletteCount) index = image->paletteCount - 1;
  const uint8_t* e = image->palette + index * 4;
  d[0] = e[2], d[1] = e[1], d[2] = e[0], d[3] = e[3];
}

// One pixel of a file row into red, green, blue, alpha.
void DecodePixel(const TextureIOImage* image, const uint8_t* row, uint32_t x, uint32_t bits, uint8_t* d) {
  switch (bits) {
    case 1:
      PaletteColor(image, (row[x / 8] >> (7 - x % 8)) & 1, d);
      break;
    case 4:
      PaletteColor(image, (row[x / 2] >> (x % 2 ? 0 : 4)) & 15, d);
      break;
    case 8:
      PaletteColor(image, row[x], d);
      break;
    case 16: {
      // X1R5G5B5, the uncompressed 16-bit form; low bits repeat the high ones.
      uint32_t v = LE16(row + x * 2);
      uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      d[0] = static_cast<uint8_t>(r << 3 | r >> 2);
      d[1] = static_cast<uint8_t>(g << 3 | g >> 2);
      d[2] = static_cast<uint8_t>(b << 3 | b >> 2);
      d[3] = 255;
      break;
    }
    case 24: {
      const uint8_t* s = row + x * 3;
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      break;
    }
    default: {
      const uint8_t* s = row + x * 4;
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
      break;
    }
  }
}

bool ReadRows(TextureIOImage* image, File* file, uint32_t bits) {
  const uint32_t width = image->width, height = image->height;
  const uint64_t rowBytes = ((uint64_t{width} * bits + 31) / 32) * 4;
  if (rowBytes * height > BytesLeft(file)) return false;
  auto* row = static_cast<uint8_t*>(MemAlloc(rowBytes));
  if (!row) return false;
  bool ok = true;
  for (uint32_t i = 0; i < height && ok; ++i) {
    ok = ReadExact(file, row, static_cast<uint32_t>(rowBytes));
    uint8_t* line = image->pixels + uint64_t{height - 1 - i} * image->pitch;
    for (uint32_t x = 0; x < width && ok; ++x) DecodePixel(image, row, x, bits, line + x * 4);
  }
  MemFree(row);
  return ok;
}

}  // namespace

bool TextureIO::LoadBMP(TextureIOImage* image, File* file) {
  BmpHeader h;
  if (!ReadHeaders(file, &h)) return false;
  // The pixel data must lie after the headers and inside the file; a top-down
  // (negative) height or an empty picture is refused.
  const uint64_t left = BytesLeft(file);
  if (h.dataOffset < kHeadersSize || h.dataOffset - kHeadersSize > left) return false;
  if (h.width <= 0 || h.height <= 0) return false;
  static const uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
  bool known = false;
  for (uint16_t d : kDepths) known = known || d == h.bitCount;
  if (!known || h.compression != 0) return false;
  const int64_t start = file->Tell();
  if (!ReadPalette(image, file, (h.dataOffset - kHeadersSize) / 4)) return false;
  if (!SeekExact(file, start + (h.dataOffset - kHeadersSize))) return false;
  image->width = static_cast<uint32_t>(h.width);
  image->height = static_cast<uint32_t>(h.height);
  image->pixelFormat = 32;
  image->layout = TEXTUREIO_LAYOUT_RGBA;
  image->sourceBits = static_cast<uint8_t>(h.bitCount);
  if (!AllocatePixels(image, image->width * 4, image->height)) return false;
  return ReadRows(image, file, h.bitCount);
}
