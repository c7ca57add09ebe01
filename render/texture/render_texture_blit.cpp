// Copying decoded pictures into textures: the raw copy of compressed and
// explicit formats, otherwise one converter chosen before the lock and called
// per pixel. Also the renderer's pixel pack and unpack entries.
#include <algorithm>
#include <cstring>

#include "foundation/core/log.h"
#include "render/texture/qen_texture.h"
#include "render/render.h"

namespace {

// The last byte the source rectangle reaches, for the size check.
uint64_t SourceReach(const PixelSource& s) {
  if (s.width == 0 || s.height == 0) return 0;
  return (uint64_t{s.y} + s.height - 1) * s.pitch + (uint64_t{s.x} + s.width) * (s.bits / 8);
}

bool RawCopy(const PixelSource& source, uint64_t sourceBytes, QEN_Texture* texture, uint32_t width, uint32_t height) {
  if (source.width != width || source.height != height) {
    Log("BlitBGRAToTexture -> Texture compressed and buffer sizes are not equal");
    return false;
  }
  if (!texture->Lock(TEXTURE_LOCK_WRITE)) {
    texture->Unlock();
    Log("Texture can't be locked!");
    return false;
  }
  // Never more than the source holds nor than the locked level holds.
  uint64_t bytes = std::min<uint64_t>(texture->byteSize, sourceBytes);
  const gfx::Surface* level = texture->device ? texture->device->Level(0) : nullptr;
  // A compressed level holds rows of blocks, a quarter of its pixel rows.
  if (level) bytes = std::min<uint64_t>(bytes, level->ByteSize());
  std::memcpy(texture->bits, source.pixels, static_cast<size_t>(bytes));
  texture->Unlock();
  return true;
}

}  // namespace

bool BlitPixelsToTexture(const PixelSource& source, uint64_t sourceBytes, QEN_Texture* texture, uint32_t x, uint32_t y,
                         uint32_t width, uint32_t height) {
  if (!texture || width == 0 || height == 0) return false;
  PixelFormatInfo info;
  if (!Render::GetFormatInfo(texture->format, &info)) return false;
  if (!source.pixels) return false;
  if ((texture->flags & TEXTURE_FLAG_EXPLICIT) || info.compressed)
    return RawCopy(source, sourceBytes, texture, width, height);
  if (SourceReach(source) > sourceBytes) return false;
  if (!ChoosePixelConverter(source, info)) return false;
  if (!texture->Lock(TEXTURE_LOCK_WRITE)) {
    texture->Unlock();
    Log("Texture can't be locked!");
    return false;
  }
  PixelTarget target{static_cast<uint8_t*>(texture->bits), static_cast<uint32_t>(texture->pitch), texture->lockedWidth,
                     texture->lockedHeight, info};
  bool done = ConvertPixels(source, target, x, y, width, height);
  texture->Unlock();
  return done;
}

bool Render::BlitBGRAToTexture(const uint8_t* source, int32_t layout, uint32_t sourcePitch, uint32_t sourceX,
                               uint32_t sourceY, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceBits,
                               const uint8_t* palette, QEN_Texture* texture, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height) {
  // The caller vouches for the buffer's size; palettes hold 256 entries.
  PixelSource s{source, layout, sourcePitch, sourceX, sourceY, sourceWidth, sourceHeight, sourceBits, palette, 256};
  return BlitPixelsToTexture(s, UINT64_MAX, texture, x, y, width, height);
}

bool Render::BlitImageToTexture(const uint8_t* source, uint32_t sourcePitch, uint32_t sourceX, uint32_t sourceY,
                                uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceBits,
                                const uint8_t* palette, QEN_Texture* texture, uint32_t x, uint32_t y, uint32_t width,
                                uint32_t height) {
  return BlitBGRAToTexture(source, 6, sourcePitch, sourceX, sourceY, sourceWidth, sourceHeight, sourceBits, palette,
                           texture, x, y, width, height);
}

uint8_t* Render::UnpackPixel(uint8_t out[4], const PixelFormatInfo& info, uint32_t value) {
  return ::UnpackPixel(out, info, value);
}

uint32_t Render::PackPixel(const PixelFormatInfo& info, uint32_t argb) { return ::PackPixel(info, argb); }

uint32_t Render::SwapRedBlue(uint32_t argb) { return ::SwapRedBlue(argb); }
