// The thin Platform_ operations: each is a few device calls on the renderer's
// platform state. Also the pixel-format description entry.
#include <cstring>

#include "foundation/core/log.h"
#include "render/render.h"
#include "render/drawables.h"

namespace {

const char* NewTextureErrorName(gfx::Result r) {
  switch (r) {
    case gfx::Result::OutOfVideoMemory:
    case gfx::Result::OutOfMemory:
      return "Out of Video Memory";
    case gfx::Result::InvalidCall:
      return "Invalid Call";
    default:
      return "Unknown!";
  }
}

}  // namespace

// The description starts from a zeroed record: channels a row does not give
// then read as absent instead of carrying the caller's old values.
bool Render::GetFormatInfo(uint32_t format, PixelFormatInfo* info) {
  if (!info) return false;
  std::memset(info, 0, sizeof *info);
  return DescribePixelFormat(format, info);
}

bool Render::Platform_BeginScene() {
  return platform_.device && platform_.device->BeginScene() == gfx::Result::Ok;
}

void Render::Platform_EndScene() {
  if (platform_.device) platform_.device->EndScene();
}

void Render::Platform_ReleaseBackBuffers() {
  platform_.backBuffer.reset();
  platform_.depthStencil.reset();
}

void Render::Platform_AcquireBackBuffers() {
  gfx::Device* d = platform_.device;
  if (!d) return;
  if (!platform_.backBuffer) d->GetRenderTarget(0, &platform_.backBuffer);
  if (!platform_.depthStencil) d->GetDepthStencilSurface(&platform_.depthStencil);
}

void Render::Platform_RestoreBackBuffers() {
  gfx::Device* d = platform_.device;
  if (!d) return;
  if (platform_.backBuffer) d->SetRenderTarget(0, platform_.backBuffer.get());
  d->SetDepthStencilSurface(platform_.depthStencil.get());
}

bool Render::Platform_SetViewport(int x, int y, int w, int h) {
  if (!platform_.device || x < 0 || y < 0 || w < 0 || h < 0) return false;
  gfx::Viewport vp;
  vp.x = static_cast<uint32_t>(x);
  vp.y = static_cast<uint32_t>(y);
  vp.width = static_cast<uint32_t>(w);
  vp.height = static_cast<uint32_t>(h);
  vp.minZ = 0.0f;
  vp.maxZ = 1.0f;
  return platform_.device->SetViewport(vp) == gfx::Result::Ok;
}

bool Render::Platform_SetScissorRect(int x, int y, int w, int h) {
  if (!platform_.device) return false;
  gfx::Rect r{x, y, x + w, y + h};
  return platform_.device->SetScissorRect(r) == gfx::Result::Ok;
}

void Render::Platform_ResetDevice(int w, int h) {
  if (!platform_.device) return;
  platform_.present.backBufferWidth = static_cast<uint32_t>(w);
  platform_.present.backBufferHeight = static_cast<uint32_t>(h);
  platform_.device->Reset(&platform_.present);
}

bool Render::Platform_InVerticalBlank() { return platform_.device && platform_.device->InVerticalBlank(); }

void Render::Platform_SetTransform(int type, const Matrix& matrix) {
  if (platform_.device) platform_.device->SetTransform(type, &matrix.m[0][0]);
}

uint32_t Render::Platform_GetTextureStageState(int stage, int state) {
  uint32_t value = kNotHeld;
  if (platform_.device) platform_.device->GetTextureStageState(static_cast<uint32_t>(stage), state, &value);
  return value;
}

uint32_t Render::Platform_GetSamplerState(int stage, int state) {
  uint32_t value = kNotHeld;
  if (platform_.device) platform_.device->GetSamplerState(static_cast<uint32_t>(stage), state, &value);
  return value;
}

void Render::Platform_SetMaterial(const QEN_Material* material) {
  if (platform_.device && material) platform_.device->SetMaterial(material->colors);
}

bool Render::Platform_NewTexture(QEN_Texture* texture, uint32_t targetUse, uint32_t pool, const uint8_t* palette,
                                 uint32_t paletteCount) {
  if (!texture || !platform_.device) return false;
  bool oneLevel = ((texture->flags & TEXTURE_FLAG_MIPMAPS) == 0 && !options_.mipmapping) || targetUse != 0;
  gfx::Result r = platform_.device->CreateTexture(texture->width, texture->height, oneLevel ? 1 : 0, targetUse,
                                                  texture->format, pool, &texture->device);
  if (r != gfx::Result::Ok) {
    Log("Platform_NewTexture Error :: %s :: w:%d h:%d maps:%d rt:%d fmt:%d pool:%d", NewTextureErrorName(r),
        static_cast<int>(texture->width), static_cast<int>(texture->height), oneLevel ? 1 : 0,
        static_cast<int>(targetUse), static_cast<int>(texture->format), static_cast<int>(pool));
    return false;
  }
  if ((texture->format == gfx::kFmtP8 || texture->format == gfx::kFmtP8Alpha) && palette) {
    texture->paletteNumber = paletteNumber_;
    texture->paletteCount = paletteCount;
  }
  return true;
}

void Render::Platform_FilterTexture(QEN_Texture* texture) {
  if (!texture || !texture->device) return;
  if ((texture->flags & TEXTURE_FLAG_MIPMAPS) == 0 && !options_.mipmapping) return;
  if (texture->flags & TEXTURE_FLAG_RENDERTARGET) return;
  gfx::FilterTexture(texture->device.get());
}

bool Render::Platform_CreateTargetSurface(QEN_RenderTarget* target) {
  gfx::Device* d = platform_.device;
  if (!target || !d) return false;
  target->surface.reset();
  if (target->texture) {
    QEN_Texture* texture = target->texture;
    target->texture = nullptr;
    texture->flags &= ~TEXTURE_FLAG_RENDERTARGET;
    ReleaseResource(texture);
  }
  gfx::Result r = gfx::Result::InvalidCall;
  if (target->kind == 0)
    r = d->CreateRenderTarget(target->width, target->height, device_.backBufferFormat, options_.multisampleType, 0,
                              true, &target->surface);
  else if (target->kind == 1)
    r = d->CreateDepthStencilSurface(target->width, target->height, device_.depthStencilFormat,
                                     options_.multisampleType, 0, false, &target->surface);
  return r == gfx::Result::Ok;
}

bool Render::Platform_SetColorTarget(int index, QEN_RenderTarget* target) {
  gfx::Device* d = platform_.device;
  if (!d) return false;
  gfx::Surface* surface = target ? target->surface.get() : (index == 0 ? platform_.backBuffer.get() : nullptr);
  return d->SetRenderTarget(static_cast<uint32_t>(index), surface) == gfx::Result::Ok;
}

bool Render::Platform_SetDepthTarget(QEN_RenderTarget* target) {
  gfx::Device* d = platform_.device;
  if (!d) return false;
  gfx::Surface* surface = target ? target->surface.get() : platform_.depthStencil.get();
  return d->SetDepthStencilSurface(surface) == gfx::Result::Ok;
}

bool Render::Platform_GetTextureSurface(QEN_RenderTarget* target) {
  if (!target || !target->texture || !target->texture->device) return false;
  gfx::Surface* level = target->texture->device->Level(0);
  target->surface = level;
  return level != nullptr;
}

QEN_RenderTarget* Render::Platform_CopyTargetToTexture(int x, int y, int w, int h, bool fromDepth,
                                                       QEN_RenderTarget* target) {
  gfx::Device* d = platform_.device;
  if (!d) return target;
  if (!target) {
    QEN_Texture* texture = NewTexture(QEN_String(""), w, h, fromDepth ? 11 : 5, 0, nullptr, 0, 0, 0, nullptr, 0);
    if (!texture) return nullptr;
    target = NewRenderTargetFromTextured(texture);
    if (!target) {
      texture->flags &= ~TEXTURE_FLAG_RENDERTARGET;
      UnbindAndRelease(texture);
      return nullptr;
    }
  }
  if (!target->surface) return target;
  gfx::Ref<gfx::Surface> source;
  gfx::Result r = fromDepth ? d->GetDepthStencilSurface(&source) : d->GetBackBuffer(&source);
  if (r != gfx::Result::Ok || !source) {
    Log("%s", gfx::ErrorName(r));
    return target;
  }
  gfx::Rect rect{x, y, x + w, y + h};
  r = d->StretchRect(source.get(), &rect, target->surface.get(), nullptr, gfx::kTexfNone);
  if (r != gfx::Result::Ok) Log("%s", gfx::ErrorName(r));
  return target;
}

QEN_Surface* Render::Platform_CaptureBackBuffer() {
  gfx::Device* d = platform_.device;
  if (!d) return nullptr;
  gfx::Ref<gfx::Surface> target;
  if (d->GetRenderTarget(0, &target) != gfx::Result::Ok || !target) return nullptr;
  const gfx::SurfaceDesc& desc = target->Desc();
  gfx::Ref<gfx::Surface> copy;
  if (d->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, gfx::kPoolSystemMem, &copy) !=
      gfx::Result::Ok)
    return nullptr;
  if (d->GetRenderTargetData(target.get(), copy.get()) != gfx::Result::Ok) return nullptr;
  auto* surface = new QEN_Surface();
  surface->format = desc.format;
  surface->width = desc.width;
  surface->height = desc.height;
  surface->device = copy;
  surface->name = "sfc";
  RegisterResource(surface);
  return surface;
}

bool Render::Platform_NewVertexBuffer(QEN_VertexBuffer* buffer) {
  if (!buffer || !platform_.device) return false;
  uint64_t bytes = static_cast<uint64_t>(buffer->vertexCount) * buffer->vertexSize;
  if (bytes == 0 || bytes > gfx::VertexBuffer::kMaxLength) return false;
  return platform_.device->CreateVertexBuffer(static_cast<uint32_t>(bytes),
                                              buffer->writeOnly ? uint32_t{gfx::kUsageWriteOnly} : 0u, buffer->vertexFormat,
                                              gfx::kPoolManaged, &buffer->device) == gfx::Result::Ok;
}

bool Render::Platform_NewIndexBuffer(QEN_IndexBuffer* buffer) {
  if (!buffer || !platform_.device) return false;
  uint32_t format;
  if (buffer->indexSize == 2)
    format = gfx::kFmtIndex16;
  else if (buffer->indexSize == 4)
    format = gfx::kFmtIndex32;
  else
    return false;
  uint64_t bytes = static_cast<uint64_t>(buffer->indexCount) * buffer->indexSize;
  if (bytes == 0 || bytes > gfx::IndexBuffer::kMaxLength) return false;
  return platform_.device->CreateIndexBuffer(static_cast<uint32_t>(bytes), gfx::kUsageWriteOnly, format,
                                             gfx::kPoolManaged, &buffer->device) == gfx::Result::Ok;
}

void* Render::Platform_LockSharedVertices(uint32_t firstVertex) {
  if (!sharedVertices_) return nullptr;
  if (!sharedVertexLock_) {
    uint32_t first = std::min(firstVertex, kSharedVertices - 4);
    uint32_t bytes = (kSharedVertices - first) * sharedVertices_->vertexSize;
    sharedVertexLock_ = sharedVertices_->Lock(first, bytes);
  }
  return sharedVertexLock_;
}

void Render::Platform_UnlockSharedVertices() {
  if (!sharedVertexLock_) return;
  sharedVertices_->Unlock();
  sharedVertexLock_ = nullptr;
}

void* Render::Platform_LockSharedIndices(uint32_t firstIndex) {
  if (!sharedIndices_) return nullptr;
  if (!sharedIndexLock_) {
    uint32_t first = std::min(firstIndex, kSharedIndices - 4);
    uint32_t bytes = (kSharedIndices - first) * sharedIndices_->indexSize;
    sharedIndexLock_ = sharedIndices_->Lock(first, bytes);
  }
  return sharedIndexLock_;
}

void Render::Platform_UnlockSharedIndices() {
  if (!sharedIndexLock_) return;
  sharedIndices_->Unlock();
  sharedIndexLock_ = nullptr;
}

// Platform_NewRenderFont: render_font_device.cpp.

gfx::Result Render::Platform_DrawPrimitive(int type, uint32_t start, uint32_t count) {
  return platform_.device ? platform_.device->DrawPrimitive(type, start, count) : gfx::Result::InvalidCall;
}

gfx::Result Render::Platform_DrawIndexedPrimitive(int type, int baseVertex, uint32_t minIndex, uint32_t numVertices,
                                                  uint32_t startIndex, uint32_t count) {
  if (!platform_.device) return gfx::Result::InvalidCall;
  return platform_.device->DrawIndexedPrimitive(type, baseVertex, minIndex, numVertices, startIndex, count);
}

// The user-memory draws leave stream 0 and the indices unbound on the device,
// so the cache forgets them.
gfx::Result Render::Platform_DrawPrimitiveUP(int type, uint32_t count, const void* vertices, uint32_t stride) {
  if (!platform_.device) return gfx::Result::InvalidCall;
  state_.ForgetStreams();
  return platform_.device->DrawPrimitiveUP(type, count, vertices, stride);
}

gfx::Result Render::Platform_DrawIndexedPrimitiveUP(int type, uint32_t minIndex, uint32_t numVertices,
                                                    uint32_t count, const void* indices, uint32_t indexFormat,
                                                    const void* vertices, uint32_t stride) {
  if (!platform_.device) return gfx::Result::InvalidCall;
  state_.ForgetStreams();
  return platform_.device->DrawIndexedPrimitiveUP(type, minIndex, numVertices, count, indices, indexFormat,
                                                  vertices, stride);
}
