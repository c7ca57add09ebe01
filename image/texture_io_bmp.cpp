// BMP reader: Windows bitmaps with a 40-byte info header, uncompressed (with
// the bit-field form of 16- and 32-bit pixels) or run-length encoded (RLE8,
// RLE4), decoded into a 32-bit red-first buffer whatever their depth.
#include <algorithm>
#include <cstring>

#include "foundation/files/file.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

constexpr uint32_t kHeadersSize = 54;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kMasksSize = 12;
constexpr uint32_t kMaxPaletteEntries = 256;
constexpr uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3;

struct BmpHeader {
  uint32_t dataOffset;
  uint32_t infoSize;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t compression;
};

// One colour channel of a bit-field pixel: where it sits and how wide it is.
struct Channel {
  uint32_t mask;
  uint32_t shift;
  uint32_t bits;
};

struct BmpDecoder {
  TextureIOImage* image;
  uint32_t bits;
  Channel channels[3];  // red, green, blue for 16- and 32-bit bit fields
  bool bitFields;
};

bool ReadHeaders(File* file, BmpHeader* h, Refusal* why) {
  uint8_t raw[kHeadersSize];
  if (!ReadExact(file, raw, sizeof(raw))) return why->Set("shorter than the BMP headers");
  if (LE16(raw) != 0x4D42) return why->Set("not a BMP file");
  h->dataOffset = LE32(raw + 10);
  h->infoSize = LE32(raw + 14);
  // Only the low 16 bits of the size fields count, as signed values.
  h->width = static_cast<int16_t>(LE16(raw + 18));
  h->height = static_cast<int16_t>(LE16(raw + 22));
  h->bitCount = LE16(raw + 28);
  h->compression = LE32(raw + 30);
  if (h->infoSize != kInfoHeaderSize)
    return why->Set("info header of %u bytes (only the 40-byte header is read)", h->infoSize);
  return true;
}

Channel ChannelOf(uint32_t mask) {
  Channel c = {mask, 0, 0};
  if (mask == 0) return c;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) ++c.bits;
  return c;
}

// The channel's value widened (or narrowed) to 8 bits by repeating its top bits.
uint8_t WidenField(const Channel& c, uint32_t pixel) {
  if (c.bits == 0) return 0;
  uint32_t v = (pixel & c.mask) >> c.shift;
  if (c.bits >= 8) return static_cast<uint8_t>(v >> (c.bits - 8));
  uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += static_cast<int>(c.bits))
    out |= filled + c.bits <= 8 ? v << (8 - filled - c.bits) : v >> (filled + c.bits - 8);
  return static_cast<uint8_t>(out);
}

// Bit fields stand as 12 bytes after the info header when the pixel data
// leaves room for them; without them 16-bit pixels are X1R5G5B5 and 32-bit
// ones X8R8G8B8, as in the uncompressed form.
bool ReadMasks(BmpDecoder* d, File* file, const BmpHeader& h, Refusal* why) {
  static const uint32_t k16[3] = {0x7C00, 0x03E0, 0x001F}, k32[3] = {0xFF0000, 0xFF00, 0xFF};
  const uint32_t* masks = d->bits == 16 ? k16 : k32;
  uint8_t raw[kMasksSize];
  uint32_t read[3];
  if (d->bitFields && h.dataOffset >= kHeadersSize + kMasksSize) {
    if (!ReadExact(file, raw, sizeof(raw))) return why->Set("bit-field masks beyond the end of the file");
    for (int i = 0; i < 3; ++i) read[i] = LE32(raw + i * 4);
    masks = read;
  }
  for (int i = 0; i < 3; ++i) d->channels[i] = ChannelOf(masks[i]);
  return true;
}

bool ReadPalette(TextureIOImage* image, File* file, uint32_t entries, Refusal* why) {
  if (entries == 0) return true;
  uint32_t kept = entries < kMaxPaletteEntries ? entries : kMaxPaletteEntries;
  if (!AllocatePalette(image, kept)) return why->Set("no memory for the palette");
  for (uint32_t i = 0; i < kept; ++i) {
    uint8_t* e = image->palette + i * 4;
    if (!ReadExact(file, e, 4)) return why->Set("palette beyond the end of the file");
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
void DecodePixel(const BmpDecoder& dec, const uint8_t* row, uint32_t x, uint8_t* d) {
  switch (dec.bits) {
    case 1: PaletteColor(dec.image, (row[x / 8] >> (7 - x % 8)) & 1, d); return;
    case 4: PaletteColor(dec.image, (row[x / 2] >> (x % 2 ? 0 : 4)) & 15, d); return;
    case 8: PaletteColor(dec.image, row[x], d); return;
    case 24: {
      const uint8_t* s = row + x * 3;
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      return;
    }
    default: break;
  }
  if (dec.bits == 32 && !dec.bitFields) {
    const uint8_t* s = row + x * 4;
    d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    return;
  }
  const uint32_t v = dec.bits == 16 ? LE16(row + x * 2) : LE32(row + x * 4);
  for (int i = 0; i < 3; ++i) d[i] = WidenField(dec.channels[i], v);
  d[3] = 255;
}

bool ReadRows(const BmpDecoder& dec, File* file, uint64_t rowBytes, Refusal* why) {
  TextureIOImage* image = dec.image;
  const uint32_t width = image->width, height = image->height;
  auto* row = static_cast<uint8_t*>(MemAlloc(rowBytes));
  if (!row) return why->Set("no memory for a row");
  bool ok = true;
  for (uint32_t i = 0; i < height && ok; ++i) {
    ok = ReadExact(file, row, static_cast<uint32_t>(rowBytes));
    uint8_t* line = image->pixels + uint64_t{height - 1 - i} * image->pitch;
    for (uint32_t x = 0; x < width && ok; ++x) DecodePixel(dec, row, x, line + x * 4);
  }
  MemFree(row);
  return ok || why->Set("pixel rows beyond the end of the file");
}

bool CheckCompression(const BmpHeader& h, Refusal* why) {
  if (h.compression == kBmpRgb) return true;
  if (h.compression == kBmpBitFields && (h.bitCount == 16 || h.bitCount == 32)) return true;
  if (h.compression == kBmpRle8 && h.bitCount == 8) return true;
  if (h.compression == kBmpRle4 && h.bitCount == 4) return true;
  return why->Set("compression %u with %u bits per pixel is not read", h.compression, h.bitCount);
}

// Run-length pixels: a count and a value (two 4-bit indices taking turns in
// RLE4), or an escape: 0 ends the line, 1 the picture, 2 moves right and up
// by the next two bytes, 3 and more are that many literal pixels padded to
// an even number of bytes. Pixels the data skips take the first palette
// colour; nothing outside the picture is written.
bool ReadRunLengthRows(const BmpDecoder& dec, File* file, Refusal* why) {
  TextureIOImage* image = dec.image;
  uint32_t size = 0;
  uint8_t* data = ReadRest(file, &size);
  if (!data) return why->Set("no run-length data");
  const bool four = dec.bits == 4;
  const uint32_t width = image->width, height = image->height;
  for (uint64_t i = 0; i < uint64_t{width} * height; ++i) PaletteColor(image, 0, image->pixels + i * 4);
  uint32_t x = 0, y = 0, at = 0;
  auto put = [&](uint32_t index) {
    if (x < width && y < height)
      PaletteColor(image, index, image->pixels + uint64_t{height - 1 - y} * image->pitch + x * 4);
    ++x;
  };
  bool ended = false;
  while (!ended && y < height && size - at >= 2) {
    const uint32_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && x < width; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      ended = true;
    } else if (value == 2) {
      if (size - at < 2) break;
      x += data[at], y += data[at + 1];
      at += 2;
    } else {
      const uint32_t bytes = four ? (value + 1) / 2 : value;
      if (size - at < bytes) break;
      for (uint32_t i = 0; i < value; ++i) {
        const uint8_t b = data[at + (four ? i / 2 : i)];
        put(four ? (i % 2 ? b & 15 : b >> 4) : b);
      }
      // The pad byte may be missing at the very end of the data.
      at = std::min(size, at + bytes + (bytes & 1));
    }
  }
  MemFree(data);
  return ended || y >= height || why->Set("run-length data ends before the picture");
}

bool DecodeBmp(TextureIOImage* image, File* file, Refusal* why) {
  BmpHeader h;
  if (!ReadHeaders(file, &h, why)) return false;
  if (h.width <= 0 || h.height <= 0)
    return why->Set("width %d and height %d (top-down or empty pictures are not read)", h.width, h.height);
  static const uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
  bool known = false;
  for (uint16_t d : kDepths) known = known || d == h.bitCount;
  if (!known) return why->Set("%u bits per pixel", h.bitCount);
  if (!CheckCompression(h, why)) return false;
  // The pixel data must lie after the headers, and the file must hold every
  // row before a buffer is sized by the header.
  const uint64_t left = BytesLeft(file);
  const uint64_t rowBytes = ((uint64_t{static_cast<uint32_t>(h.width)} * h.bitCount + 31) / 32) * 4;
  if (h.dataOffset < kHeadersSize || h.dataOffset - kHeadersSize > left)
    return why->Set("pixel data offset %u outside the file", h.dataOffset);
  const bool runs = h.compression == kBmpRle8 || h.compression == kBmpRle4;
  // Run-length data holds at best 255 pixels in two bytes.
  if (runs && !DataCanHold(left - (h.dataOffset - kHeadersSize),
                           uint64_t{static_cast<uint32_t>(h.width)} * static_cast<uint32_t>(h.height), 128))
    return why->Set("%dx%d pixels cannot come from %llu bytes of runs", h.width, h.height,
                    static_cast<unsigned long long>(left - (h.dataOffset - kHeadersSize)));
  if (!runs && rowBytes * static_cast<uint32_t>(h.height) > left - (h.dataOffset - kHeadersSize))
    return why->Set("%dx%d pixels need %llu bytes of rows, the file holds %llu", h.width, h.height,
                    static_cast<unsigned long long>(rowBytes * static_cast<uint32_t>(h.height)),
                    static_cast<unsigned long long>(left - (h.dataOffset - kHeadersSize)));
  BmpDecoder dec = {image, h.bitCount, {}, h.compression == kBmpBitFields};
  const int64_t start = file->Tell();
  uint32_t paletteBytes = h.dataOffset - kHeadersSize;
  if (h.bitCount == 16 || h.bitCount == 32) {
    if (!ReadMasks(&dec, file, h, why)) return false;
    if (dec.bitFields) paletteBytes = paletteBytes > kMasksSize ? paletteBytes - kMasksSize : 0;
  }
  if (!ReadPalette(image, file, paletteBytes / 4, why)) return false;
  if (!SeekExact(file, start + (h.dataOffset - kHeadersSize))) return why->Set("cannot reach the pixel data");
  image->width = static_cast<uint32_t>(h.width);
  image->height = static_cast<uint32_t>(h.height);
  image->pixelFormat = 32;
  image->layout = TEXTUREIO_LAYOUT_RGBA;
  image->sourceBits = static_cast<uint8_t>(h.bitCount);
  if (!AllocatePixels(image, image->width * 4, image->height)) return why->Set("no memory for the pixels");
  return runs ? ReadRunLengthRows(dec, file, why) : ReadRows(dec, file, rowBytes, why);
}

}  // namespace

bool TextureIO::LoadBMP(TextureIOImage* image, File* file) {
  Refusal why;
  return why.Verdict("TextureIO::LoadBMP", DecodeBmp(image, file, &why));
}
