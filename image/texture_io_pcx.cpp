// PCX reader and writer. Pictures of up to 16 colours come as 1 to 4 bit
// planes with the palette in the header; 8-bit palette pictures are
// run-length encoded with a trailing 256-entry palette; truecolour and grey pictures come as three (or
// four) 8-bit planes per line; 24- and 32-bit pictures as one pixel-interleaved
// plane are the form this engine writes and reads back.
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

bool ReadTrailingPalette(TextureIOImage* image, const uint8_t* data, uint32_t size, uint32_t at, Refusal* why) {
  if (size - at < 1 + kPaletteBytes || (data[at] & 0x0C) == 0) return true;
  if (!AllocatePalette(image, 256)) return why->Set("no memory for the palette");
  const uint8_t* rgb = data + at + 1;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* e = image->palette + i * 4;
    e[0] = rgb[i * 3 + 2], e[1] = rgb[i * 3 + 1], e[2] = rgb[i * 3], e[3] = 255;
  }
  return true;
}

// The stored bytes of a picture: raw, or run-length encoded as one stream that
// may run across line and plane ends. Nothing is sized before the file is
// known to hold that much at the encoding's best ratio (2 bytes for 63).
bool ReadStored(const uint8_t* data, uint32_t size, uint8_t encoding, uint8_t* out, uint64_t outSize, uint32_t* at,
                Refusal* why) {
  const uint64_t available = size - *at;
  if (encoding == 0) {
    if (outSize > available)
      return why->Set("%llu bytes of pixels, the file holds %llu", static_cast<unsigned long long>(outSize),
                      static_cast<unsigned long long>(available));
    std::memcpy(out, data + *at, outSize);
    *at += static_cast<uint32_t>(outSize);
    return true;
  }
  return DecodeRuns(data, size, at, out, static_cast<uint32_t>(outSize)) ||
         why->Set("run-length data ends before the picture");
}

bool FitsRatio(uint64_t stored, uint32_t size, uint8_t encoding, Refusal* why) {
  const uint64_t available = size - kPcxHeaderSize;
  const uint64_t best = encoding == 0 ? available : available * 63 / 2;
  if (stored <= best && stored <= kTextureIOMaxBytes) return true;
  return why->Set("%llu bytes of pixels cannot come from %llu bytes of data", static_cast<unsigned long long>(stored),
                  static_cast<unsigned long long>(available));
}

// Truecolour and grey pictures as 8-bit planes: each line holds the red,
// green, blue (and alpha) planes one after another, bytesPerLine bytes each.
bool DecodePlanes(TextureIOImage* image, const uint8_t* data, uint32_t size, uint32_t planes, uint32_t bytesPerLine,
                  Refusal* why) {
  const uint32_t width = image->width, height = image->height;
  const uint64_t lineBytes = uint64_t{planes} * bytesPerLine;
  const uint64_t stored = lineBytes * height;
  if (!FitsRatio(stored, size, data[2], why)) return false;
  image->sourceBits = static_cast<uint8_t>(8 * planes);
  image->pixelFormat = static_cast<int32_t>(8 * planes);
  image->hasAlpha = planes == 4 ? 1 : 0;
  if (!AllocatePixels(image, width * planes, height)) return why->Set("no memory for the pixels");
  auto* work = static_cast<uint8_t*>(MemAlloc(stored));
  if (!work) return why->Set("no memory for the planes");
  uint32_t at = kPcxHeaderSize;
  bool ok = ReadStored(data, size, data[2], work, stored, &at, why);
  for (uint32_t y = 0; ok && y < height; ++y) {
    const uint8_t* line = work + y * lineBytes;
    uint8_t* d = image->pixels + uint64_t{y} * image->pitch;
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t p = 0; p < planes; ++p) *d++ = line[uint64_t{p} * bytesPerLine + x];
  }
  MemFree(work);
  return ok;
}

// Palette pictures (one 8-bit plane, lines bytesPerLine apart) and the engine's
// own 24- and 32-bit form (one pixel-interleaved plane).
bool DecodeChunky(TextureIOImage* image, const uint8_t* data, uint32_t size, uint32_t bytesPerLine, Refusal* why) {
  const uint32_t bits = image->sourceBits;
  const uint32_t pitch = image->width * (bits / 8);
  if (!FitsRatio(uint64_t{bytesPerLine} * image->height, size, data[2], why)) return false;
  if (!AllocatePixels(image, pitch, image->height)) return why->Set("no memory for the pixels");
  uint32_t at = kPcxHeaderSize;
  if (bytesPerLine == pitch) {
    if (!ReadStored(data, size, data[2], image->pixels, image->dataSize, &at, why)) return false;
  } else {
    const uint64_t stored = uint64_t{bytesPerLine} * image->height;
    auto* work = static_cast<uint8_t*>(MemAlloc(stored));
    bool ok = work != nullptr || why->Set("no memory for the lines");
    ok = ok && ReadStored(data, size, data[2], work, stored, &at, why);
    for (uint32_t y = 0; ok && y < image->height; ++y)
      std::memcpy(image->pixels + uint64_t{y} * pitch, work + uint64_t{y} * bytesPerLine, pitch);
    MemFree(work);
    if (!ok) return false;
  }
  return bits != 8 || ReadTrailingPalette(image, data, size, at, why);
}

// Pictures of up to 16 colours: 1, 2 or 4 bits per pixel in one to four
// planes (4 planes of 1 bit is the EGA form); each plane gives its bits of
// the index, the first plane the lowest. The colours are the header's
// 16-entry palette; a two-colour picture whose two entries are alike is
// black and white.
bool DecodeLowDepth(TextureIOImage* image, const uint8_t* data, uint32_t size, uint32_t bits, uint32_t planes,
                    uint32_t bytesPerLine, Refusal* why) {
  const uint32_t width = image->width, height = image->height;
  if (uint64_t{bytesPerLine} * 8 < uint64_t{width} * bits)
    return why->Set("%u bytes per line for width %u at %u bits", bytesPerLine, width, bits);
  const uint64_t lineBytes = uint64_t{planes} * bytesPerLine;
  const uint64_t stored = lineBytes * height;
  if (!FitsRatio(stored, size, data[2], why)) return false;
  const uint32_t colours = 1u << (bits * planes);
  if (!AllocatePalette(image, colours)) return why->Set("no memory for the palette");
  const uint8_t* rgb = data + 16;
  const bool blackWhite = colours == 2 && std::memcmp(rgb, rgb + 3, 3) == 0;
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t* e = image->palette + i * 4;
    if (blackWhite) {
      e[0] = e[1] = e[2] = i ? 255 : 0;
    } else {
      e[0] = rgb[i * 3 + 2], e[1] = rgb[i * 3 + 1], e[2] = rgb[i * 3];
    }
    e[3] = 255;
  }
  image->sourceBits = static_cast<uint8_t>(bits * planes);
  image->pixelFormat = 8;
  if (!AllocatePixels(image, width, height)) return why->Set("no memory for the pixels");
  auto* work = static_cast<uint8_t*>(MemAlloc(stored));
  if (!work) return why->Set("no memory for the planes");
  uint32_t at = kPcxHeaderSize;
  bool ok = ReadStored(data, size, data[2], work, stored, &at, why);
  const uint32_t perByte = 8 / bits, mask = (1u << bits) - 1;
  for (uint32_t y = 0; ok && y < height; ++y) {
    const uint8_t* line = work + y * lineBytes;
    uint8_t* d = image->pixels + uint64_t{y} * image->pitch;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t shift = (perByte - 1 - x % perByte) * bits;
      uint32_t index = 0;
      for (uint32_t p = 0; p < planes; ++p)
        index |= ((line[uint64_t{p} * bytesPerLine + x / perByte] >> shift) & mask) << (p * bits);
      d[x] = static_cast<uint8_t>(index);
    }
  }
  MemFree(work);
  return ok;
}

bool DecodePcx(TextureIOImage* image, const uint8_t* data, uint32_t size, Refusal* why) {
  if (size < kPcxHeaderSize) return why->Set("shorter than the PCX header");
  const uint8_t bits = data[3], planes = data[65];
  const int32_t width = int32_t{LE16(data + 8)} - LE16(data + 4) + 1;
  const int32_t height = int32_t{LE16(data + 10)} - LE16(data + 6) + 1;
  if (width <= 0 || height <= 0) return why->Set("width %d and height %d", width, height);
  image->width = static_cast<uint32_t>(width);
  image->height = static_cast<uint32_t>(height);
  image->layout = TEXTUREIO_LAYOUT_INDEXED;
  const uint32_t bytesPerLine = LE16(data + 66);
  if (bits == 8 && (planes == 3 || planes == 4)) {
    if (bytesPerLine < image->width) return why->Set("%u bytes per line for width %d", bytesPerLine, width);
    return DecodePlanes(image, data, size, planes, bytesPerLine, why);
  }
  if ((bits == 1 || bits == 2 || bits == 4) && planes >= 1 && bits * planes <= 4)
    return DecodeLowDepth(image, data, size, bits, planes, bytesPerLine, why);
  if (bits != 8 && bits != 24 && bits != 32)
    return why->Set("%u bits per pixel in %u planes is not read", bits, planes);
  if (bits == 8 && planes > 1) return why->Set("%u bits per pixel in %u planes is not read", bits, planes);
  image->sourceBits = bits;
  image->pixelFormat = bits;
  // Lines are padded to bytesPerLine; a smaller (or unset) count means none.
  const uint32_t pitch = image->width * (bits / 8u);
  return DecodeChunky(image, data, size, bytesPerLine > pitch ? bytesPerLine : pitch, why);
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
  Refusal why;
  bool ok = data ? DecodePcx(image, data, size, &why) : why.Set("empty or unreadable file");
  MemFree(data);
  return why.Verdict("TextureIO::LoadPCX", ok);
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
