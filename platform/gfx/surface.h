// A two-dimensional block of pixels in plain memory: a texture level, a render
// target, an off-screen surface, the back buffer or a depth-stencil surface.
// Depth surfaces keep one word per pixel holding the depth in the format's
// steps (0 to 65535 for D16) and, for D24S8, a stencil byte; they cannot be
// locked, as on the platform. Block-compressed levels hold rows of 4 x 4
// blocks: their pitch is the bytes of one block row.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gfx/pixel_format.h"
#include "platform/gfx/resource.h"

namespace gfx {

class Texture;

class Surface : public Resource {
 public:
  // The description is checked: a known format, a size from 1 to 16384.
  static Result Create(std::shared_ptr<DeviceCore> core, const SurfaceDesc& desc, Ref<Surface>* out,
                       bool countForReset = true);

  const SurfaceDesc& Desc() const { return desc_; }
  // Whole surface when rect is null. Flags are accepted and ignored.
  Result LockRect(LockedRect* out, const Rect* rect, uint32_t flags);
  Result UnlockRect();
  bool IsLocked() const { return locked_; }

  // Direct access for the device, which holds the device lock.
  uint8_t* Bits() { return pixels_.get(); }
  const uint8_t* Bits() const { return pixels_.get(); }
  int Pitch() const { return pitch_; }
  // Rows of the memory: pixel rows, or block rows for a compressed format.
  uint32_t Rows() const;
  uint64_t ByteSize() const { return uint64_t(static_cast<uint32_t>(pitch_)) * Rows(); }
  uint32_t Width() const { return desc_.width; }
  uint32_t Height() const { return desc_.height; }
  uint32_t Format() const { return desc_.format; }
  uint32_t* Depth() { return reinterpret_cast<uint32_t*>(pixels_.get()); }
  uint8_t* Stencil() { return stencil_.get(); }
  // The pixel at (x, y) as colour channels, decoded from its block for a
  // compressed format; callers keep x and y inside.
  Color4 ReadPixel(uint32_t x, uint32_t y) const;
  uint32_t ReadArgb(uint32_t x, uint32_t y) const;

 private:
  friend class Texture;
  Surface(std::shared_ptr<DeviceCore> core, const SurfaceDesc& desc);
  Result Allocate(bool countForReset);

  SurfaceDesc desc_;
  int pitch_ = 0;
  std::unique_ptr<uint8_t[]> pixels_;
  std::unique_ptr<uint8_t[]> stencil_;
  bool locked_ = false;
};

}  // namespace gfx
