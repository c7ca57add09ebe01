// PVR reader: a 52-byte header and the surface data of every mip level, kept
// as stored; the texture code uploads it in the format the pixel type names.
#include "foundation/files/file.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"

using namespace textureio;

namespace {

constexpr uint32_t kPvrHeaderSize = 52;

struct PvrFormat {
  uint8_t type;
  int32_t format;
};

const PvrFormat kPvrFormats[] = {
    {0, 26},  {16, 26},                          // A4R4G4B4
    {1, 25},  {17, 25},                          // A1R5G5B5
    {2, 23},  {19, 23},                          // R5G6B5
    {4, 20},  {21, 20},                          // R8G8B8
    {5, 21},  {18, 21},                          // A8R8G8B8
    {6, 29},                                     // A8R3G3B2
    {12, kTextureIOFormatPVRTC2}, {24, kTextureIOFormatPVRTC2},
    {13, kTextureIOFormatPVRTC4}, {25, kTextureIOFormatPVRTC4},
    {32, kTextureIOFormatDXT1}, {33, kTextureIOFormatDXT2}, {34, kTextureIOFormatDXT3},
    {35, kTextureIOFormatDXT4}, {36, kTextureIOFormatDXT5},
    {54, kTextureIOFormatETC}, {55, kTextureIOFormatETCExplicit}, {56, kTextureIOFormatETCInterpolated},
};

int32_t FormatOf(uint32_t type) {
  for (const PvrFormat& f : kPvrFormats)
    if (f.type == type) return f.format;
  Log("TextureIO::LoadPVR -> Format not supported");
  return static_cast<int32_t>(type);
}

}  // namespace

bool TextureIO::LoadPVR(TextureIOImage* image, File* file) {
  uint8_t h[kPvrHeaderSize];
  if (!ReadExact(file, h, sizeof(h))) return false;
  if (LE32(h) != kPvrHeaderSize) return false;
  if (LE32(h + 48) > 1) {
    Log("LoadPVR -> number_of_surfaces > 1");
    return false;
  }
  image->height = LE32(h + 4);
  image->width = LE32(h + 8);
  image->mipLevels = LE32(h + 12);
  const uint32_t flags = LE32(h + 16);
  image->hasAlpha = (flags & 0x8000) ? 1 : 0;
  image->pixelFormat = FormatOf(flags & 0xFF);
  image->sourceBits = 0;
  image->pitch = 0;
  image->layout = TEXTUREIO_LAYOUT_RAW;
  const uint32_t size = LE32(h + 20);
  // A size beyond the file is short data, not a reason to reserve memory.
  if (size > BytesLeft(file)) {
    Log("TextureIO::LoadPVR -> Wrong surface data");
    return false;
  }
  image->pixels = size && size <= kTextureIOMaxBytes ? static_cast<uint8_t*>(MemAlloc(size)) : nullptr;
  if (!image->pixels) {
    Log("TextureIO::LoadPVR -> Memory not available to reserve buffer");
    return false;
  }
  image->dataSize = size;
  if (!ReadExact(file, image->pixels, size)) {
    Log("TextureIO::LoadPVR -> Wrong surface data");
    return false;
  }
  return true;
}
