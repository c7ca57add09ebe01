#include "platform/gfx/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gfx/block_format.h"
#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {
constexpr uint32_t kMaxSurfaceSide = 16384;

// Bytes of one row of the memory: a pixel row, or a row of blocks.
uint32_t RowBytes(uint32_t format, uint32_t width) {
  if (IsBlockFormat(format)) return BlocksAlong(width) * BlockBytes(format);
  return width * BytesPerPixel(format);
}

// A locked rectangle of a compressed level covers whole blocks; a partial
// block is allowed only at the right and bottom edges.
bool BlockAligned(const Rect& r, uint32_t width, uint32_t height) {
  auto edge = [](int v, uint32_t side) { return v % 4 == 0 || static_cast<uint32_t>(v) == side; };
  return r.left % 4 == 0 && r.top % 4 == 0 && edge(r.right, width) && edge(r.bottom, height);
}
}  // namespace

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

void SurfaceBlockRelease::operator()(uint8_t* p) const {
  if (mapped)
    munmap(p, mapped);
  else
    std::free(p);
}

std::unique_ptr<uint8_t[], SurfaceBlockRelease> ZeroedBlock(size_t bytes) {
  constexpr size_t kMapFrom = 128 * 1024;
  if (bytes >= kMapFrom) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return {nullptr, SurfaceBlockRelease{}};
    return {static_cast<uint8_t*>(block), SurfaceBlockRelease{bytes}};
  }
  return {static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1)), SurfaceBlockRelease{}};
}

Result Surface::Allocate(bool countForReset) {
  pitch_ = static_cast<int>(RowBytes(desc_.format, desc_.width));
  uint64_t bytes = uint64_t(static_cast<uint32_t>(pitch_)) * Rows();
  bool withStencil = desc_.format == kFmtD24S8;
  uint64_t stencilBytes = withStencil ? uint64_t{desc_.width} * desc_.height : 0;
  Result r = Charge(bytes + stencilBytes, countForReset);
  if (r != Result::Ok) return r;
  pixels_ = ZeroedBlock(bytes);
  if (!pixels_) return Result::OutOfMemory;
  if (withStencil) {
    stencil_ = ZeroedBlock(stencilBytes);
    if (!stencil_) return Result::OutOfMemory;
  }
  // A new depth surface holds the far plane: as a clear, in the short form,
  // written out only where something reads it.
  if (IsDepthFormat(desc_.format)) ClearDepthRows(0, desc_.height, DepthSteps(desc_.format));
  return Result::Ok;
}

Result Surface::LockRect(LockedRect* out, const Rect* rect, uint32_t flags) {
  CoreLock hold(core_->mutex);
  core_->AwaitDrawing(this);
  if (!out || locked_ || IsDepthFormat(desc_.format)) return Result::InvalidCall;
  int x = 0, y = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<uint32_t>(rect->right) > desc_.width || static_cast<uint32_t>(rect->bottom) > desc_.height)
      return Result::InvalidCall;
    x = rect->left;
    y = rect->top;
  }
  size_t offset = static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * BytesPerPixel(desc_.format);
  if (IsBlockFormat(desc_.format)) {
    if (rect && !BlockAligned(*rect, desc_.width, desc_.height)) return Result::InvalidCall;
    offset = static_cast<size_t>(y / 4) * pitch_ + static_cast<size_t>(x / 4) * BlockBytes(desc_.format);
  }
  out->pitch = pitch_;
  out->bits = pixels_.get() + offset;
  locked_ = true;
  return Result::Ok;
}

Result Surface::UnlockRect() {
  CoreLock hold(core_->mutex);
  if (!locked_) return Result::InvalidCall;
  locked_ = false;
  return Result::Ok;
}

uint32_t Surface::Rows() const { return IsBlockFormat(desc_.format) ? BlocksAlong(desc_.height) : desc_.height; }

// The block holding (x, y) of a compressed level.
static const uint8_t* BlockAt(const uint8_t* bits, int pitch, uint32_t format, uint32_t x, uint32_t y) {
  return bits + static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * BlockBytes(format);
}

void Surface::ClearDepthRows(uint32_t top, uint32_t bottom, uint32_t value) {
  const uint32_t h = desc_.height, w = desc_.width;
  if (!shortDepth_) {
    markWords_ = (w + 63) / 64;
    shortDepth_.reset(new (std::nothrow) uint8_t[h]());
    depthClear_.reset(new (std::nothrow) uint32_t[h]());
    zeroMarks_.reset(new (std::nothrow) uint64_t[markWords_ * h]());
    if (!shortDepth_ || !depthClear_ || !zeroMarks_) {
      // No memory for the short form: the rows are written now.
      shortDepth_.reset();
      std::fill(reinterpret_cast<uint32_t*>(pixels_.get()) + static_cast<size_t>(top) * w,
                reinterpret_cast<uint32_t*>(pixels_.get()) + static_cast<size_t>(bottom) * w, value);
      return;
    }
  }
  for (uint32_t y = top; y < bottom; ++y) {
    shortDepth_[y] = 1;
    depthClear_[y] = value;
    std::memset(ZeroMarks(y), 0, markWords_ * 8);
  }
  if (top < bottom && !shortForm_) shortForm_ = true;
}

void Surface::ClearStencilRows(uint32_t top, uint32_t bottom, uint8_t value) {
  const uint32_t h = desc_.height, w = desc_.width;
  if (!stencil_) return;
  if (!shortStencil_) {
    shortStencil_.reset(new (std::nothrow) uint8_t[h]());
    stencilClear_.reset(new (std::nothrow) uint8_t[h]());
    if (!shortStencil_ || !stencilClear_) {
      shortStencil_.reset();
      std::memset(stencil_.get() + static_cast<size_t>(top) * w, value, static_cast<size_t>(bottom - top) * w);
      return;
    }
  }
  for (uint32_t y = top; y < bottom; ++y) {
    shortStencil_[y] = 1;
    stencilClear_[y] = value;
  }
  if (top < bottom && !shortForm_) shortForm_ = true;
}

bool Surface::ReadyShortRows(bool depth, bool stencil) {
  // An empty clear makes the per-row forms and changes no row.
  if (depth) ClearDepthRows(0, 0, 0);
  if (stencil) ClearStencilRows(0, 0, 0);
  if (!HasShortRowForms(depth, stencil)) return false;
  if (!shortForm_) shortForm_ = true;
  return true;
}

void Surface::WriteOutDepthRow(uint32_t y) const {
  const uint32_t w = desc_.width, value = depthClear_[y];
  uint32_t* cells = reinterpret_cast<uint32_t*>(pixels_.get()) + static_cast<size_t>(y) * w;
  const uint64_t* marks = zeroMarks_.get() + static_cast<size_t>(y) * markWords_;
  for (uint32_t word = 0; word < markWords_; ++word) {
    const uint32_t at = word * 64, n = std::min<uint32_t>(64, w - at);
    const uint64_t m = marks[word];
    if (m == 0) {
      std::fill_n(cells + at, n, value);
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) cells[at + i] = (m >> i & 1) ? 0 : value;
  }
  shortDepth_[y] = 0;
}

void Surface::WriteOutStencilRow(uint32_t y) const {
  std::memset(stencil_.get() + static_cast<size_t>(y) * desc_.width, stencilClear_[y], desc_.width);
  shortStencil_[y] = 0;
}

void Surface::WriteOutRows() const {
  for (uint32_t y = 0; y < desc_.height; ++y) {
    if (shortDepth_ && shortDepth_[y]) WriteOutDepthRow(y);
    if (shortStencil_ && shortStencil_[y]) WriteOutStencilRow(y);
  }
  shortForm_ = false;
}

Color4 Surface::ReadPixel(uint32_t x, uint32_t y) const {
  core_->AwaitDrawing(this);
  if (shortForm_) WriteOutRows();
  if (IsBlockFormat(desc_.format))
    return ColorFromArgb(DecodeBlockTexel(desc_.format, BlockAt(pixels_.get(), pitch_, desc_.format, x, y), x, y));
  return DecodePixel(desc_.format, pixels_.get() + static_cast<size_t>(y) * pitch_ + x * BytesPerPixel(desc_.format));
}

uint32_t Surface::ReadArgb(uint32_t x, uint32_t y) const {
  core_->AwaitDrawing(this);
  if (shortForm_) WriteOutRows();
  if (desc_.format == kFmtA8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, pixels_.get() + static_cast<size_t>(y) * pitch_ + x * 4, 4);
    return v;
  }
  if (IsBlockFormat(desc_.format))
    return DecodeBlockTexel(desc_.format, BlockAt(pixels_.get(), pitch_, desc_.format, x, y), x, y);
  return ArgbFromColor(ReadPixel(x, y));
}

}  // namespace gfx
