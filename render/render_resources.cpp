#include "render/render_resources.h"

namespace {

// The buffers lock with flags 0 whatever the caller's mode.
void* LockBuffer(gfx::GpuBuffer* buffer, uint32_t offset, uint32_t bytes) {
  if (!buffer || offset > buffer->Length()) return nullptr;
  if (bytes == 0) bytes = buffer->Length() - offset;
  if (bytes == 0) return nullptr;
  void* p = nullptr;
  if (buffer->Lock(offset, bytes, &p, 0) != gfx::Result::Ok) return nullptr;
  return p;
}

}  // namespace

void* QEN_VertexBuffer::Lock(uint32_t firstVertex, uint32_t bytes) {
  if (locked) return locked;
  locked = LockBuffer(device.get(), firstVertex * vertexSize, bytes);
  return locked;
}

void QEN_VertexBuffer::Unlock() {
  if (!locked) return;
  device->Unlock();
  locked = nullptr;
}

void* QEN_IndexBuffer::Lock(uint32_t firstIndex, uint32_t bytes) {
  if (locked) return locked;
  locked = LockBuffer(device.get(), firstIndex * indexSize, bytes);
  return locked;
}

void QEN_IndexBuffer::Unlock() {
  if (!locked) return;
  device->Unlock();
  locked = nullptr;
}
