// Vertex and index buffers in plain memory. Locks may nest, as the platform
// allows; every lock is checked against the buffer's length.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gfx/resource.h"
#include "platform/gfx/surface.h"

namespace gfx {

class GpuBuffer : public Resource {
 public:
  // offset and size 0 lock the whole buffer.
  Result Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
  Result Unlock();
  bool IsLocked() const { return locks_ > 0; }
  uint32_t Length() const { return length_; }
  uint32_t Usage() const { return usage_; }
  const uint8_t* Data() const { return data_.get(); }

 protected:
  GpuBuffer(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t pool)
      : Resource(std::move(core), pool), length_(length), usage_(usage) {}
  Result Allocate();

 private:
  uint32_t length_;
  uint32_t usage_;
  int locks_ = 0;
  // Zeroed, its pages made as they are first written: the renderer's
  // large shared buffers cost nothing in a run that draws little.
  std::unique_ptr<uint8_t[], SurfaceBlockRelease> data_;
};

class VertexBuffer : public GpuBuffer {
 public:
  static constexpr uint32_t kMaxLength = 64u << 20;
  static Result Create(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t fvf,
                       uint32_t pool, Ref<VertexBuffer>* out);
  uint32_t Fvf() const { return fvf_; }

 private:
  VertexBuffer(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
      : GpuBuffer(std::move(core), length, usage, pool), fvf_(fvf) {}
  uint32_t fvf_;
};

class IndexBuffer : public GpuBuffer {
 public:
  static constexpr uint32_t kMaxLength = 64u << 20;
  // format 101 (16-bit) or 102 (32-bit).
  static Result Create(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t format,
                       uint32_t pool, Ref<IndexBuffer>* out);
  uint32_t Format() const { return format_; }
  uint32_t IndexSize() const { return format_ == kFmtIndex32 ? 4 : 2; }

 private:
  IndexBuffer(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
      : GpuBuffer(std::move(core), length, usage, pool), format_(format) {}
  uint32_t format_;
};

}  // namespace gfx
