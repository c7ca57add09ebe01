// PVR reader: a 52-byte header and the surface data of every mip level, kept
// as stored; the texture code uploads it in the format the pixel type names.
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "image/texture_io.h"
#include "image/texture_io_detail.h"
#include "platform/gfx/block_format.h"

using namespace textureio;

namespace {

constexpr uint32_t kPvrHeaderSize = 52;

struct PvrFormat {
  uint8_t type;
  int32_t format;
};

const PvrFormat kPvrFormats[] = {
    {0, gfx::kFmtA4R4G4B4},  {16, gfx::kFmtA4R4G4B4}, {1, gfx::kFmtA1R5G5B5},  {17, gfx::kFmtA1R5G5B5},
    {2, gfx::kFmtR5G6B5},    {19, gfx::kFmtR5G6B5},   {4, gfx::kFmtR8G8B8},    {21, gfx::kFmtR8G8B8},
    {5, gfx::kFmtA8R8G8B8},  {18, gfx::kFmtA8R8G8B8}, {6, gfx::kFmtA8R3G3B2},  {12, gfx::kFmtPvrtc2},
    {24, gfx::kFmtPvrtc2},   {13, gfx::kFmtPvrtc4},   {25, gfx::kFmtPvrtc4},   {32, gfx::kFmtDxt1},
    {33, gfx::kFmtDxt2},     {34, gfx::kFmtDxt3},     {35, gfx::kFmtDxt4},     {36, gfx::kFmtDxt5},
    {54, gfx::kFmtEtc},      {55, gfx::kFmtEtcExplicit}, {56, gfx::kFmtEtcInterpolated},
};

int32_t PvrFormatOf(uint32_t type) {
  for (const PvrFormat& f : kPvrFormats)
    if (f.type == type) return f.format;
  Log("TextureIO::LoadPVR -> Format not supported");
  return static_cast<int32_t>(type);
}

// Bytes of the first level the header's size claims, for the formats the
// device sizes; 0 for the others, which it cannot create anyway.
uint64_t FirstLevelBytes(int32_t format, uint32_t width, uint32_t height) {
  const auto f = static_cast<uint32_t>(format);
  if (gfx::IsBlockFormat(f)) return uint64_t{gfx::BlocksAlong(width)} * gfx::BlocksAlong(height) * gfx::BlockBytes(f);
  return uint64_t{width} * height * gfx::BytesPerPixel(f);
}

bool DecodePvr(TextureIOImage* image, File* file, Refusal* why) {
  uint8_t h[kPvrHeaderSize];
  if (!ReadExact(file, h, sizeof(h))) return why->Set("shorter than the PVR header");
  if (LE32(h) != kPvrHeaderSize) return why->Set("header size %u (52 is read)", LE32(h));
  if (LE32(h + 48) > 1) {
    Log("LoadPVR -> number_of_surfaces > 1");
    return why->Logged();
  }
  image->height = LE32(h + 4);
  image->width = LE32(h + 8);
  image->mipLevels = LE32(h + 12);
  const uint32_t flags = LE32(h + 16);
  image->hasAlpha = (flags & 0x8000) ? 1 : 0;
  image->pixelFormat = PvrFormatOf(flags & 0xFF);
  image->sourceBits = 0;
  image->pitch = 0;
  image->layout = TEXTUREIO_LAYOUT_RAW;
  const uint32_t size = LE32(h + 20);
  // A size beyond the file, or a first level larger than the data, is short
  // data: the texture is sized by the header, so neither may reserve memory.
  if (size > BytesLeft(file) || FirstLevelBytes(image->pixelFormat, image->width, image->height) > size) {
    Log("TextureIO::LoadPVR -> Wrong surface data");
    return why->Logged();
  }
  image->pixels = size && size <= kTextureIOMaxBytes ? static_cast<uint8_t*>(MemAlloc(size)) : nullptr;
  if (!image->pixels) {
    Log("TextureIO::LoadPVR -> Memory not available to reserve buffer");
    return why->Logged();
  }
  image->dataSize = size;
  if (!ReadExact(file, image->pixels, size)) {
    Log("TextureIO::LoadPVR -> Wrong surface data");
    return why->Logged();
  }
  return true;
}

}  // namespace

bool TextureIO::LoadPVR(TextureIOImage* image, File* file) {
  Refusal why;
  return why.Verdict("TextureIO::LoadPVR", DecodePvr(image, file, &why));
}
