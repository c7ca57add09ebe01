// TGA reader and writer. Pixel data is uncompressed; the engine's own
// block-compressed .DXT files and raw blobs reuse the header with depths 33 to
// 42 and 50.
#include <cstring>

#include "foundation/files/file.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

struct TgaHeader {
  uint8_t idLength;
  uint8_t imageType;
  uint16_t mapLength;
  uint8_t mapEntrySize;
  uint16_t width;
  uint16_t height;
  uint8_t depth;
  uint8_t descriptor;
};

bool ReadHeader(File* file, TgaHeader* h) {
  uint8_t raw[18];
  if (!ReadExact(file, raw, sizeof(raw))) return false;
  h->idLength = raw[0];
  h->imageType = raw[2];
  h->mapLength = LE16(raw + 5);
  h->mapEntrySize = raw[7];
  h->width = LE16(raw + 12);
  h->height = LE16(raw + 14);
  h->depth = raw[16];
  h->descriptor = raw[17];
  return true;
}

bool Skip(File* file, uint64_t n) {
  if (n > BytesLeft(file)) return false;
  return n == 0 || SeekExact(file, file->Tell() + static_cast<int64_t>(n));
}

// Block data (depths 33 to 42) and raw data (50): a length, then the bytes whole.
bool ReadBlob(TextureIOImage* image, File* file, Refusal* why) {
  uint8_t raw[4];
  if (!ReadExact(file, raw, 4)) return why->Set("no data length");
  uint32_t length = LE32(raw);
  if (length == 0 || length > BytesLeft(file) || length > kTextureIOMaxBytes)
    return why->Set("data length %u, the file holds %llu", length, static_cast<unsigned long long>(BytesLeft(file)));
  image->pixels = static_cast<uint8_t*>(MemAlloc(length));
  if (!image->pixels) return why->Set("no memory for %u bytes of data", length);
  image->dataSize = length;
  return ReadExact(file, image->pixels, length) || why->Set("data beyond the end of the file");
}

bool LoadCompressed(TextureIOImage* image, File* file, uint8_t depth, Refusal* why) {
  static const int32_t kFormats[] = {gfx::kFmtDxt1, gfx::kFmtDxt2, gfx::kFmtDxt3, gfx::kFmtDxt4, gfx::kFmtDxt5};
  image->pixelFormat = kFormats[(depth - 33) / 2];
  image->hasAlpha = (depth % 2 == 0) ? 1 : 0;
  image->sourceBits = 0;
  image->pitch = 0;
  image->layout = TEXTUREIO_LAYOUT_COMPRESSED;
  return ReadBlob(image, file, why);
}

bool LoadRaw(TextureIOImage* image, File* file, Refusal* why) {
  uint8_t alpha = 0;
  if (!ReadExact(file, &alpha, 1)) return why->Set("no alpha byte");
  image->hasAlpha = alpha ? 1 : 0;
  image->sourceBits = 0;
  image->pixelFormat = 0;
  image->layout = TEXTUREIO_LAYOUT_RAW;
  if (!ReadBlob(image, file, why)) return false;
  image->pitch = image->dataSize;
  return true;
}

// The colour map of an indexed picture, stored blue first with alpha.
bool ReadColorMap(TextureIOImage* image, File* file, const TgaHeader& h, Refusal* why) {
  uint32_t entryBytes = h.mapEntrySize / 8;
  if (h.mapEntrySize != 24 && h.mapEntrySize != 32)
    return why->Set("colour-map entries of %u bits (24 or 32 are read)", h.mapEntrySize);
  if (uint64_t{h.mapLength} * entryBytes > BytesLeft(file)) return why->Set("colour map beyond the end of the file");
  if (!AllocatePalette(image, h.mapLength)) return why->Set("no memory for the colour map");
  for (uint32_t i = 0; i < h.mapLength; ++i) {
    uint8_t e[4] = {0, 0, 0, 255};
    if (!ReadExact(file, e, entryBytes)) return why->Set("colour map beyond the end of the file");
    std::memcpy(image->palette + i * 4, e, 4);
  }
  image->hasAlpha = (h.mapEntrySize == 32) ? 1 : 0;
  return true;
}

// Uncompressed pixels are stored whole, so the file must hold every one of them.
bool HoldsPixels(File* file, const TgaHeader& h, uint32_t fileBytes, Refusal* why) {
  const uint64_t need = uint64_t{h.width} * h.height * fileBytes;
  if (need <= BytesLeft(file)) return true;
  return why->Set("%ux%u pixels need %llu bytes, the file holds %llu", h.width, h.height,
                  static_cast<unsigned long long>(need), static_cast<unsigned long long>(BytesLeft(file)));
}

// Places the file's rows by the descriptor's orientation bits, converting each
// file pixel (fileBytes wide) into the buffer's layout.
bool ReadPixels(TextureIOImage* image, File* file, const TgaHeader& h, uint32_t fileBytes, Refusal* why) {
  const uint32_t width = h.width, height = h.height;
  uint64_t rowBytes = uint64_t{width} * fileBytes;
  auto* row = static_cast<uint8_t*>(MemAlloc(rowBytes));
  if (!row) return why->Set("no memory for a row");
  const bool topFirst = (h.descriptor & 0x20) != 0;
  const bool rightFirst = (h.descriptor & 0x10) != 0;
  const uint32_t outBytes = image->pitch / width;
  const uint32_t lastIndex = image->paletteCount ? image->paletteCount - 1 : 255;
  bool ok = true;
  for (uint32_t r = 0; r < height && ok; ++r) {
    ok = ReadExact(file, row, static_cast<uint32_t>(rowBytes));
    uint32_t y = topFirst ? r : height - 1 - r;
    uint8_t* line = image->pixels + uint64_t{y} * image->pitch;
    for (uint32_t c = 0; c < width && ok; ++c) {
      const uint8_t* s = row + uint64_t{c} * fileBytes;
      uint32_t x = rightFirst ? width - 1 - c : c;
      uint8_t* d = line + uint64_t{x} * outBytes;
      switch (fileBytes) {
        case 1:
          if (outBytes == 1) {
            d[0] = s[0] > lastIndex ? static_cast<uint8_t>(lastIndex) : s[0];
          } else {
            d[0] = d[1] = d[2] = s[0];
          }
          break;
        case 3:
          d[0] = s[2], d[1] = s[1], d[2] = s[0];
          break;
        default:
          d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
          break;
      }
    }
  }
  MemFree(row);
  return ok || why->Set("pixels beyond the end of the file");
}

bool LoadUncompressed(TextureIOImage* image, File* file, const TgaHeader& h, Refusal* why) {
  // Run-length encoded pictures (types 9 to 11) would read as garbage.
  if (h.imageType >= 9 && h.imageType <= 11)
    return why->Set("run-length encoded picture (image type %u) is not read", h.imageType);
  if (h.width == 0 || h.height == 0) return why->Set("width %u and height %u", h.width, h.height);
  uint32_t fileBytes = h.depth / 8;
  if (h.depth == 8 && h.mapLength != 0) {
    if (!ReadColorMap(image, file, h, why)) return false;
    if (!HoldsPixels(file, h, fileBytes, why)) return false;
    image->pixelFormat = 8;
    image->layout = TEXTUREIO_LAYOUT_INDEXED;
    if (!AllocatePixels(image, h.width, h.height)) return why->Set("no memory for the pixels");
  } else {
    // A colour map ahead of true-colour pixels is not used, only skipped.
    if (h.mapLength != 0 && !Skip(file, uint64_t{h.mapLength} * ((h.mapEntrySize + 7) / 8)))
      return why->Set("colour map beyond the end of the file");
    if (!HoldsPixels(file, h, fileBytes, why)) return false;
    bool alpha = h.depth == 32;
    image->pixelFormat = alpha ? 32 : 24;
    image->layout = alpha ? TEXTUREIO_LAYOUT_RGBA : TEXTUREIO_LAYOUT_RGB;
    image->hasAlpha = alpha ? 1 : 0;
    if (!AllocatePixels(image, h.width * (alpha ? 4u : 3u), h.height)) {
      if (!alpha) return why->Set("no memory for the pixels");
      Log("TGA no memory");
      return why->Logged();
    }
  }
  return ReadPixels(image, file, h, fileBytes, why);
}

bool DecodeTga(TextureIOImage* image, File* file, Refusal* why) {
  TgaHeader h;
  if (!ReadHeader(file, &h)) return why->Set("shorter than the TGA header");
  if (!Skip(file, h.idLength)) return why->Set("identification beyond the end of the file");
  image->width = h.width;
  image->height = h.height;
  image->sourceBits = h.depth;
  if (h.depth >= 33 && h.depth <= 42) return LoadCompressed(image, file, h.depth, why);
  if (h.depth == 50) return LoadRaw(image, file, why);
  if (h.depth == 8 || h.depth == 24 || h.depth == 32) return LoadUncompressed(image, file, h, why);
  return why->Set("pixel depth %u is not read", h.depth);
}

}  // namespace

bool TextureIO::LoadTGA(TextureIOImage* image, File* file) {
  Refusal why;
  return why.Verdict("TextureIO::LoadTGA", DecodeTga(image, file, &why));
}

bool TextureIO::SaveTGA(const TextureIOImage* image, File* file) {
  const uint32_t bits = static_cast<uint32_t>(image->pixelFormat);
  const bool indexed = bits == 8;
  uint8_t header[18] = {};
  header[1] = indexed ? 1 : 0;
  header[2] = indexed ? 1 : 2;
  PutLE16(header + 5, indexed ? 256 : 0);
  header[7] = indexed ? 24 : 0;
  PutLE16(header + 12, image->width);
  PutLE16(header + 14, image->height);
  header[16] = static_cast<uint8_t>(bits);
  WriteTracker out(file);
  out.Bytes(header, sizeof(header));
  if (bits != 8 && bits != 24 && bits != 32) return out.Finish();
  if (indexed) {
    uint8_t map[256 * 3] = {};
    for (uint32_t i = 0; i < 256 && image->palette && i < image->paletteCount; ++i)
      std::memcpy(map + i * 3, image->palette + i * 4, 3);
    out.Bytes(map, sizeof(map));
  }
  const uint32_t bytes = bits / 8;
  const uint64_t rowBytes = uint64_t{image->width} * bytes;
  if (!image->pixels && rowBytes * image->height != 0) return false;
  auto* row = static_cast<uint8_t*>(MemAlloc(rowBytes ? rowBytes : 1));
  if (!row) return false;
  for (uint32_t r = image->height; r-- > 0;) {
    const uint8_t* s = image->pixels + r * rowBytes;
    for (uint64_t i = 0; i < rowBytes; i += bytes) {
      row[i] = bytes == 1 ? s[i] : s[i + 2];
      if (bytes >= 3) row[i + 1] = s[i + 1], row[i + 2] = s[i];
      if (bytes == 4) row[i + 3] = s[i + 3];
    }
    out.Bytes(row, rowBytes);
  }
  MemFree(row);
  return out.Finish();
}
