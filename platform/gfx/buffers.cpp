#include "platform/gfx/buffers.h"

#include <new>

namespace gfx {

namespace {
bool BufferPoolValid(uint32_t pool) { return pool <= kPoolSystemMem; }
}  // namespace

Result GpuBuffer::Allocate() {
  Result r = Charge(length_);
  if (r != Result::Ok) return r;
  data_ = ZeroedBlock(length_);
  return data_ ? Result::Ok : Result::OutOfMemory;
}

Result GpuBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  CoreLock hold(core_->mutex);
  if (!out) return Result::InvalidCall;
  if (offset == 0 && size == 0) size = length_;
  if (offset > length_ || size > length_ - offset) return Result::InvalidCall;
  if (size == 0) size = length_ - offset;
  *out = data_.get() + offset;
  locks_ += 1;
  return Result::Ok;
}

Result GpuBuffer::Unlock() {
  CoreLock hold(core_->mutex);
  if (locks_ == 0) return Result::InvalidCall;
  locks_ -= 1;
  return Result::Ok;
}

Result VertexBuffer::Create(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t fvf,
                            uint32_t pool, Ref<VertexBuffer>* out) {
  if (!out || length == 0 || length > kMaxLength || !BufferPoolValid(pool)) return Result::InvalidCall;
  Ref<VertexBuffer> made(new VertexBuffer(std::move(core), length, usage, fvf, pool));
  Result r = made->Allocate();
  if (r == Result::Ok) *out = made;
  return r;
}

Result IndexBuffer::Create(std::shared_ptr<DeviceCore> core, uint32_t length, uint32_t usage, uint32_t format,
                           uint32_t pool, Ref<IndexBuffer>* out) {
  if (!out || length == 0 || length > kMaxLength || !BufferPoolValid(pool)) return Result::InvalidCall;
  if (format != kFmtIndex16 && format != kFmtIndex32) return Result::InvalidCall;
  Ref<IndexBuffer> made(new IndexBuffer(std::move(core), length, usage, format, pool));
  Result r = made->Allocate();
  if (r == Result::Ok) *out = made;
  return r;
}

}  // namespace gfx
