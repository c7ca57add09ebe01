// PCX reader and writer. 8-bit pictures are run-length encoded with a trailing
// 256-entry palette; 24- and 32-bit pictures are one pixel-interleaved plane,
// the form this engine writes and reads back.
#include <cstring>

#include "foundation/files/file.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

constexpr uint32_t kPcxHeaderSize = 128;
constexpr uint32_t kPaletteBytes = 768;

// Decodes runs from data[*at] on until the buffer is full; false when the data
// ends first (nothing past the file is read).
bool DecodeRuns(const uint8_t* data, uint32_t size, uint32_t* at, uint8_t* out, uint32_t outSize) {
  uint32_t i = *at, done = 0;
  while (done < outSize) {
    if (i >= size) return false;
    uint8_t b = data[i++];
    if (b > 0xC0) {
      if (i >= size) return false;
      uint8_t value = data[i++];
      uint32_t count = b & 0x3F;
      if (count > outSize - done) count = outSize - done;
      std::memset(out + done, value, count);
      done += count;
    } else {
      out[done++] = b;
    }
  }
  *at = i;
  return true;
}

bool ReadTrailingPalette(TextureIOImage* image, const uint8_t* data, uint32_t size, uint32_t at) {
  if (size - at < 1 + kPaletteBytes || (data[at] & 0x0C) == 0) return true;
  if (!AllocatePalette(image, 256)) return false;
  const uint8_t* rgb = data + at + 1;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* e = image->palette + i * 4;
    e[0] = rgb[i * 3 + 2], e[1] = rgb[i * 3 + 1], e[2] = rgb[i * 3], e[3] = 255;
  }
  return true;
}

bool DecodePcx(TextureIOImage* image, const uint8_t* data, uint32_t size) {
  if (size < kPcxHeaderSize) return false;
  const uint8_t encoding = data[2], bits = data[3];
  const int32_t width = int32_t{LE16(data + 8)} - LE16(data + 4) + 1;
  const int32_t height = int32_t{LE16(data + 10)} - LE16(data + 6) + 1;
  if (bits != 8 && bits != 24 && bits != 32) return false;
  if (width <= 0 || height <= 0) return false;
  image->width = static_cast<uint32_t>(width);
  image->height = static_cast<uint32_t>(height);
  image->sourceBits = bits;
  image->pixelFormat = bits;
  image->layout = TEXTUREIO_LAYOUT_INDEXED;
  if (!AllocatePixels(image, image->width * (bits / 8u), image->height)) return false;
  uint32_t at = kPcxHeaderSize;
  if (encoding == 0) {
    if (image->dataSize > size - at) return false;
    std::memcpy(image->pixels, data + at, image->dataSize);
    at += image->dataSize;
  } else if (!DecodeRuns(data, size, &at, image->pixels, image->dataSize)) {
    return false;
  }
  return ReadTrailingPalette(image, data, size, at);
}

// Runs of equal bytes up to 63 long; a lone byte below 0xC0 stands for itself.
void EncodeRow(const uint8_t* row, uint32_t width, WriteTracker* out) {
  for (uint32_t x = 0; x < width;) {
    uint8_t value = row[x];
    uint32_t run = 1;
    while (x + run < width && run < 63 && row[x + run] == value) ++run;
    if (run > 1 || value >= 0xC0) out->Byte(static_cast<uint8_t>(0xC0 | run));
    out->Byte(value);
    x += run;
  }
}

void PaletteRGB(const TextureIOImage* image, uint32_t entries, uint8_t* rgb) {
  std::memset(rgb, 0, entries * 3);
  for (uint32_t i = 0; i < entries && image->palette && i < image->paletteCount; ++i) {
    const uint8_t* e = image->palette + i * 4;
    rgb[i * 3] = e[2], rgb[i * 3 + 1] = e[1], rgb[i * 3 + 2] = e[0];
  }
}

}  // namespace

bool TextureIO::LoadPCX(TextureIOImage* image, File* file) {
  uint32_t size = 0;
  uint8_t* data = ReadRest(file, &size);
  if (!data) return false;
  bool ok = DecodePcx(image, data, size);
  MemFree(data);
  return ok;
}

bool TextureIO::SavePCX(const TextureIOImage* image, File* file) {
  const uint32_t bits = static_cast<uint32_t>(image->pixelFormat);
  const uint32_t bytes = bits / 8;
  const bool indexed = bits == 8;
  uint8_t header[kPcxHeaderSize] = {};
  header[0] = 10;
  header[1] = 5;
  header[2] = indexed ? 1 : 0;
  header[3] = static_cast<uint8_t>(bits);
  PutLE16(header + 8, image->width - 1);
  PutLE16(header + 10, image->height - 1);
  PutLE16(header + 12, image->width);
  PutLE16(header + 14, image->height);
  PaletteRGB(image, 16, header + 16);
  header[65] = static_cast<uint8_t>(bytes);
  PutLE16(header + 66, image->width * bytes);
  PutLE16(header + 68, indexed ? 1 : 0);
  PutLE16(header + 70, image->width);
  PutLE16(header + 72, image->height);
  WriteTracker out(file);
  out.Bytes(header, sizeof(header));
  if (bits != 8 && bits != 24 && bits != 32) return out.Finish();
  const uint64_t rowBytes = uint64_t{image->width} * bytes;
  if (!image->pixels && rowBytes * image->height != 0) return false;
  if (!indexed) {
    out.Bytes(image->pixels, rowBytes * image->height);
    return out.Finish();
  }
  for (uint32_t r = 0; r < image->height; ++r) EncodeRow(image->pixels + r * rowBytes, image->width, &out);
  uint8_t rgb[kPaletteBytes];
  PaletteRGB(image, 256, rgb);
  out.Byte(12);
  out.Bytes(rgb, sizeof(rgb));
  return out.Finish();
}
