// A two-dimensional block of pixels in plain memory: a texture level, a render
// target, an off-screen surface, the back buffer or a depth-stencil surface.
// Depth surfaces keep one word per pixel holding the depth in the format's
// steps (0 to 65535 for D16) and, for D24S8, a stencil byte; they cannot be
// locked, as on the platform. Block-compressed levels hold rows of 4 x 4
// blocks: their pitch is the bytes of one block row.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/gfx/pixel_format.h"
#include "platform/gfx/resource.h"

namespace gfx {

class Texture;

// Releases a surface's block: unmapped when it was mapped, else freed.
struct SurfaceBlockRelease {
  size_t mapped = 0;  // the length of a mapped block; 0 for calloc's
  void operator()(uint8_t* p) const;
};

// A zeroed block; a large one is mapped fresh, so pages nothing touches cost
// neither a fill nor a fault. calloc cannot promise that: once a large block
// was freed the allocator serves the next from its heap, zeroing every page.
// Null when memory runs out.
std::unique_ptr<uint8_t[], SurfaceBlockRelease> ZeroedBlock(size_t bytes);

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

  // Direct access for the device, which holds the device lock. Outside
  // the drawing, each reader first waits for the draws in flight that use
  // the surface.
  uint8_t* Bits() {
    core_->AwaitDrawing(this);
    if (shortForm_) WriteOutRows();
    return pixels_.get();
  }
  const uint8_t* Bits() const {
    core_->AwaitDrawing(this);
    if (shortForm_) WriteOutRows();
    return pixels_.get();
  }
  int Pitch() const { return pitch_; }
  // Rows of the memory: pixel rows, or block rows for a compressed format.
  uint32_t Rows() const;
  uint64_t ByteSize() const { return uint64_t(static_cast<uint32_t>(pitch_)) * Rows(); }
  uint32_t Width() const { return desc_.width; }
  uint32_t Height() const { return desc_.height; }
  uint32_t Format() const { return desc_.format; }
  // A depth surface's rows that a clear covered whole stay in a short form
  // until something reads them: the clear's value in every cell but those
  // marked as holding 0, which 2-D drawing at depth 0 writes. Clearing and
  // drawing sprites over the frame then touches a bit a pixel, not a word.
  // Depth() and Stencil() give every row in full; DepthRow(y) only row y, so
  // raster threads, each owning its rows, write out their own rows alone.
  uint32_t* Depth() {
    core_->AwaitDrawing(this);
    if (shortForm_) WriteOutRows();
    return reinterpret_cast<uint32_t*>(pixels_.get());
  }
  uint32_t* DepthRow(uint32_t y) {
    if (shortDepth_ && shortDepth_[y]) WriteOutDepthRow(y);
    return reinterpret_cast<uint32_t*>(pixels_.get()) + static_cast<size_t>(y) * desc_.width;
  }
  // The cells as they are in memory, short rows unwritten: for prefetches
  // and for spans that mark short rows instead of writing them.
  uint32_t* DepthCells() { return reinterpret_cast<uint32_t*>(pixels_.get()); }
  uint8_t* Stencil() {
    core_->AwaitDrawing(this);
    if (shortForm_) WriteOutRows();
    return stencil_.get();
  }
  // Row y of the stencil bytes, written out of the short form alone, as
  // DepthRow does for the depth.
  uint8_t* StencilRow(uint32_t y) {
    if (shortStencil_ && shortStencil_[y]) WriteOutStencilRow(y);
    return stencil_.get() + static_cast<size_t>(y) * desc_.width;
  }
  bool HasStencil() const { return stencil_ != nullptr; }
  // Rows [top, bottom) cleared whole, into the short form.
  void ClearDepthRows(uint32_t top, uint32_t bottom, uint32_t value);
  void ClearStencilRows(uint32_t top, uint32_t bottom, uint8_t value);
  // Raster threads clear their own rows into the short form: made ready
  // first, on the device's thread (false when there is no memory for it).
  bool ReadyShortRows(bool depth, bool stencil);
  bool HasShortRowForms(bool depth, bool stencil) const {
    return (!depth || shortDepth_) && (!stencil || !stencil_ || shortStencil_);
  }
  // Per row: nonzero while the row's depth is short (null before any
  // short clear); the marks of a row, one bit a cell, MarkWords() apart.
  const uint8_t* ShortDepthRows() const { return shortDepth_.get(); }
  uint64_t* ZeroMarks(uint32_t y) { return zeroMarks_.get() + static_cast<size_t>(y) * markWords_; }
  size_t MarkWords() const { return markWords_; }
  bool HasShortRows() const { return shortForm_; }
  void WriteOut() {
    core_->AwaitDrawing(this);
    if (shortForm_) WriteOutRows();
  }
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
  // Zeroed blocks: rows nothing touches (a depth buffer kept as a short
  // clear) cost neither a fill nor a fault.
  using FreeBytes = SurfaceBlockRelease;
  std::unique_ptr<uint8_t[], FreeBytes> pixels_;
  std::unique_ptr<uint8_t[], FreeBytes> stencil_;
  bool locked_ = false;

  // Writes every short row out in full (the storage is a cache of the
  // cells, so const readers may do it too).
  void WriteOutRows() const;
  void WriteOutDepthRow(uint32_t y) const;
  void WriteOutStencilRow(uint32_t y) const;
  // Set by the short clears and cleared by WriteOutRows, both on the
  // device's own thread; raster threads only write out single rows.
  mutable bool shortForm_ = false;
  mutable std::unique_ptr<uint8_t[]> shortDepth_, shortStencil_;  // per row
  std::unique_ptr<uint32_t[]> depthClear_;                        // per row
  std::unique_ptr<uint8_t[]> stencilClear_;                       // per row
  std::unique_ptr<uint64_t[]> zeroMarks_;
  size_t markWords_ = 0;
};

}  // namespace gfx
