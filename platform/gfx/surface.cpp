#include "platform/gfx/surface.h"

#include <cstring>
#include <new>

#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {
constexpr uint32_t kMaxSurfaceSide = 16384;
}

Surface::Surface(std::shared_ptr<DeviceCore> core, const SurfaceDesc& desc)
    : Resource(std::move(core), desc.pool), desc_(desc) {}

Result Surface::Create(std::shared_ptr<DeviceCore> core, const SurfaceDesc& desc, Ref<Surface>* out,
                       bool countForReset) {
  if (!out || BytesPerPixel(desc.format) == 0) return Result::InvalidCall;
  if (desc.width == 0 || desc.height == 0 || desc.width > kMaxSurfaceSide || desc.height > kMaxSurfaceSide)
    return Result::InvalidCall;
  Ref<Surface> made(new Surface(std::move(core), desc));
  Result r = made->Allocate(countForReset);
  if (r != Result::Ok) return r;
  *out = made;
  return Result::Ok;
}

Result Surface::Allocate(bool countForReset) {
  uint64_t bytes = uint64_t{desc_.width} * desc_.height * BytesPerPixel(desc_.format);
  bool withStencil = desc_.format == kFmtD24S8;
  uint64_t stencilBytes = withStencil ? uint64_t{desc_.width} * desc_.height : 0;
  Result r = Charge(bytes + stencilBytes, countForReset);
  if (r != Result::Ok) return r;
  pixels_.reset(new (std::nothrow) uint8_t[bytes]());
  if (!pixels_) return Result::OutOfMemory;
  if (withStencil) {
    stencil_.reset(new (std::nothrow) uint8_t[stencilBytes]());
    if (!stencil_) return Result::OutOfMemory;
  }
  pitch_ = static_cast<int>(desc_.width * BytesPerPixel(desc_.format));
  if (IsDepthFormat(desc_.format)) {
    uint32_t* depth = Depth();
    uint32_t far = DepthSteps(desc_.format);
    for (uint64_t i = 0; i < uint64_t{desc_.width} * desc_.height; ++i) depth[i] = far;
  }
  return Result::Ok;
}

Result Surface::LockRect(LockedRect* out, const Rect* rect, uint32_t flags) {
  CoreLock hold(core_->mutex);
  if (!out || locked_ || IsDepthFormat(desc_.format)) return Result::InvalidCall;
  int x = 0, y = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<uint32_t>(rect->right) > desc_.width || static_cast<uint32_t>(rect->bottom) > desc_.height)
      return Result::InvalidCall;
    x = rect->left;
    y = rect->top;
  }
  out->pitch = pitch_;
  out->bits = pixels_.get() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * BytesPerPixel(desc_.format);
  locked_ = true;
  return Result::Ok;
}

Result Surface::UnlockRect() {
  CoreLock hold(core_->mutex);
  if (!locked_) return Result::InvalidCall;
  locked_ = false;
  return Result::Ok;
}

Color4 Surface::ReadPixel(uint32_t x, uint32_t y) const {
  return DecodePixel(desc_.format, pixels_.get() + static_cast<size_t>(y) * pitch_ + x * BytesPerPixel(desc_.format));
}

uint32_t Surface::ReadArgb(uint32_t x, uint32_t y) const {
  if (desc_.format == kFmtA8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, pixels_.get() + static_cast<size_t>(y) * pitch_ + x * 4, 4);
    return v;
  }
  return ArgbFromColor(ReadPixel(x, y));
}

}  // namespace gfx
