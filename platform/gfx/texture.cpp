#include "platform/gfx/texture.h"

#include <vector>

#include "platform/gfx/block_format.h"
#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {

uint32_t FullChainLength(uint32_t width, uint32_t height) {
  uint32_t n = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++n;
  }
  return n;
}

bool UsageFitsFormat(uint32_t usage, uint32_t format, uint32_t pool) {
  bool depthUsage = (usage & kUsageDepthStencil) != 0;
  if ((usage & (kUsageRenderTarget | kUsageDepthStencil)) && pool != kPoolDefault) return false;
  if (depthUsage != IsDepthFormat(format)) return false;
  // Compressed formats are sampled only: never a target.
  if (IsBlockFormat(format)) return (usage & (kUsageRenderTarget | kUsageDepthStencil)) == 0;
  return BytesPerPixel(format) != 0;
}

}  // namespace

Texture::Texture(std::shared_ptr<DeviceCore> core, uint32_t format, uint32_t usage, uint32_t pool)
    : Resource(std::move(core), pool), format_(format), usage_(usage) {}

Texture::~Texture() {
  for (Surface* level : levels_) delete level;
}

Result Texture::Create(std::shared_ptr<DeviceCore> core, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, uint32_t format, uint32_t pool, Ref<Texture>* out) {
  if (!out || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return Result::InvalidCall;
  if (!UsageFitsFormat(usage, format, pool)) return Result::InvalidCall;
  uint32_t full = FullChainLength(width, height);
  if (levels == 0) levels = full;
  if (levels > full) return Result::InvalidCall;

  Ref<Texture> made(new Texture(core, format, usage, pool));
  made->Charge(0);  // counts the texture for Reset; the levels book the bytes
  for (uint32_t i = 0; i < levels; ++i) {
    SurfaceDesc desc;
    desc.format = format;
    desc.type = kRtypeSurface;
    desc.usage = usage;
    desc.pool = pool;
    desc.width = width;
    desc.height = height;
    Surface* level = new Surface(core, desc);
    level->SetContainer(made.get());
    made->levels_.push_back(level);
    Result r = level->Allocate(false);
    if (r != Result::Ok) return r;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  *out = made;
  return Result::Ok;
}

Result Texture::GetLevelDesc(uint32_t level, SurfaceDesc* out) const {
  if (!out || level >= levels_.size()) return Result::InvalidCall;
  *out = levels_[level]->Desc();
  return Result::Ok;
}

Result Texture::LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) {
  if (level >= levels_.size()) return Result::InvalidCall;
  return levels_[level]->LockRect(out, rect, flags);
}

Result Texture::UnlockRect(uint32_t level) {
  if (level >= levels_.size()) return Result::InvalidCall;
  return levels_[level]->UnlockRect();
}

namespace {

// The 2 x 2 box of the level above for texel (x, y) of the level below; the
// last row or column repeats where the level above is odd or a single texel.
Color4 BoxOfLevelAbove(const Surface& src, uint32_t x, uint32_t y) {
  uint32_t y0 = y * 2 < src.Height() ? y * 2 : src.Height() - 1;
  uint32_t y1 = y0 + 1 < src.Height() ? y0 + 1 : y0;
  uint32_t x0 = x * 2 < src.Width() ? x * 2 : src.Width() - 1;
  uint32_t x1 = x0 + 1 < src.Width() ? x0 + 1 : x0;
  Color4 a = src.ReadPixel(x0, y0), b = src.ReadPixel(x1, y0);
  Color4 c = src.ReadPixel(x0, y1), d = src.ReadPixel(x1, y1);
  return {(a.r + b.r + c.r + d.r) * 0.25f, (a.g + b.g + c.g + d.g) * 0.25f, (a.b + b.b + c.b + d.b) * 0.25f,
          (a.a + b.a + c.a + d.a) * 0.25f};
}

void FilterPixels(const Surface& src, Surface* dst) {
  uint32_t bpp = BytesPerPixel(dst->Format());
  for (uint32_t y = 0; y < dst->Height(); ++y)
    for (uint32_t x = 0; x < dst->Width(); ++x)
      EncodePixel(dst->Format(), BoxOfLevelAbove(src, x, y),
                  dst->Bits() + static_cast<size_t>(y) * dst->Pitch() + x * bpp);
}

// Compressed levels are decoded, filtered and compressed again, as the
// platform's filter does; texels past a partial block repeat the edge.
void FilterBlocks(const Surface& src, Surface* dst) {
  uint32_t w = dst->Width(), h = dst->Height();
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) argb[static_cast<size_t>(y) * w + x] = ArgbFromColor(BoxOfLevelAbove(src, x, y));
  uint32_t blockBytes = BlockBytes(dst->Format());
  for (uint32_t by = 0; by < BlocksAlong(h); ++by)
    for (uint32_t bx = 0; bx < BlocksAlong(w); ++bx) {
      uint32_t texels[16];
      for (uint32_t i = 0; i < 16; ++i) {
        uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
        texels[i] = argb[static_cast<size_t>(y < h ? y : h - 1) * w + (x < w ? x : w - 1)];
      }
      EncodeBlock(dst->Format(), texels,
                  dst->Bits() + static_cast<size_t>(by) * dst->Pitch() + static_cast<size_t>(bx) * blockBytes);
    }
}

}  // namespace

Result FilterTexture(Texture* texture) {
  if (!texture || IsDepthFormat(texture->Format())) return Result::InvalidCall;
  for (uint32_t i = 1; i < texture->LevelCount(); ++i) {
    Surface* src = texture->Level(i - 1);
    Surface* dst = texture->Level(i);
    if (src->IsLocked() || dst->IsLocked()) return Result::InvalidCall;
    if (IsBlockFormat(dst->Format()))
      FilterBlocks(*src, dst);
    else
      FilterPixels(*src, dst);
  }
  return Result::Ok;
}

}  // namespace gfx
