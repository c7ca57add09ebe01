// Device-object handling of the render resources: locking, release, and what
// each kind does when the device is lost and reset.
#include "render/render_resources.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/log.h"
#include "render/render.h"

namespace {

constexpr uint32_t kLockReadOnly = 0x10;
constexpr uint32_t kLockNoSysLock = 0x800;

// The buffers lock with flags 0 whatever the caller's mode.
void* LockBuffer(gfx::GpuBuffer* buffer, uint64_t offset, uint32_t bytes) {
  if (!buffer || offset > buffer->Length()) return nullptr;
  if (bytes == 0) bytes = buffer->Length() - static_cast<uint32_t>(offset);
  if (bytes == 0) return nullptr;
  void* p = nullptr;
  if (buffer->Lock(static_cast<uint32_t>(offset), bytes, &p, 0) != gfx::Result::Ok) return nullptr;
  return p;
}

// Sizes of the declaration types 0 to 17.
constexpr uint32_t kDeclTypeSizes[QEN_VertexDeclaration::kLastType + 1] = {4, 8, 12, 16, 4, 4, 4, 8, 4,
                                                                           4, 8, 4, 8,  4,  4, 4, 8, 0};

}  // namespace

// --- Surface

void* QEN_Surface::Lock() {
  if (!device) return nullptr;
  gfx::LockedRect locked;
  if (device->LockRect(&locked, nullptr, kLockReadOnly) != gfx::Result::Ok) return nullptr;
  const gfx::SurfaceDesc& desc = device->Desc();
  format = desc.format;
  width = static_cast<int32_t>(desc.width);
  height = static_cast<int32_t>(desc.height);
  bits = locked.bits;
  pitch = locked.pitch;
  return bits;
}

void QEN_Surface::Unlock() {
  if (device && device->IsLocked()) device->UnlockRect();
  bits = nullptr;
}

void QEN_Surface::ReleaseDevice() {
  Unlock();
  device.reset();
}

// --- Buffers

void* QEN_VertexBuffer::Lock(uint32_t firstVertex, uint32_t bytes, uint32_t) {
  if (locked) return locked;
  locked = LockBuffer(device.get(), static_cast<uint64_t>(firstVertex) * vertexSize, bytes);
  return locked;
}

void QEN_VertexBuffer::Unlock() {
  if (!locked) return;
  device->Unlock();
  locked = nullptr;
}

void QEN_VertexBuffer::ReleaseDevice() {
  Unlock();
  device.reset();
}

void* QEN_IndexBuffer::Lock(uint32_t firstIndex, uint32_t bytes, uint32_t) {
  if (locked) return locked;
  locked = LockBuffer(device.get(), static_cast<uint64_t>(firstIndex) * indexSize, bytes);
  return locked;
}

void QEN_IndexBuffer::Unlock() {
  if (!locked) return;
  device->Unlock();
  locked = nullptr;
}

void QEN_IndexBuffer::ReleaseDevice() {
  Unlock();
  device.reset();
}

// --- Texture

void* QEN_Texture::LockLevel0(uint32_t mode) {
  if (!device) return nullptr;
  gfx::LockedRect locked;
  if ((flags & TEXTURE_FLAG_RENDERTARGET) && (mode & TEXTURE_LOCK_READ)) {
    gfx::Device* d = owner ? owner->Device() : nullptr;
    gfx::Surface* level = device->Level(0);
    if (!d || !level) return nullptr;
    gfx::Ref<gfx::Surface> copy;
    if (d->CreateOffscreenPlainSurface(level->Desc().width, level->Desc().height, level->Desc().format,
                                       gfx::kPoolSystemMem, &copy) != gfx::Result::Ok ||
        d->GetRenderTargetData(level, copy.get()) != gfx::Result::Ok ||
        copy->LockRect(&locked, nullptr, 0) != gfx::Result::Ok)
      return nullptr;
    readCopy = copy;
  } else if (device->LockRect(0, &locked, nullptr, kLockNoSysLock) != gfx::Result::Ok) {
    return nullptr;
  }
  bits = locked.bits;
  pitch = locked.pitch;
  return bits;
}

void QEN_Texture::UnlockLevel0() {
  if (readCopy) {
    if ((flags & TEXTURE_FLAG_COPYBACK) && device && bits) {
      gfx::LockedRect level;
      if (device->LockRect(0, &level, nullptr, 0) == gfx::Result::Ok) {
        const gfx::SurfaceDesc& desc = readCopy->Desc();
        size_t row = static_cast<size_t>(std::min(pitch, level.pitch));
        for (uint32_t y = 0; y < desc.height; ++y)
          std::memcpy(static_cast<uint8_t*>(level.bits) + static_cast<size_t>(y) * level.pitch,
                      static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * pitch, row);
        device->UnlockRect(0);
      }
    }
    readCopy->UnlockRect();
    readCopy.reset();
  } else if (device && bits) {
    device->UnlockRect(0);
  }
  bits = nullptr;
}

void QEN_Texture::ReleaseDevice() {
  if (bits) UnlockLevel0();
  lockCount = 0;
  lockFlags = 0;
  device.reset();
}

// --- Render target

int QEN_RenderTarget::GetScaledWidth() const {
  float scale = owner ? owner->Screen().screenScaleX : 1.0f;
  return static_cast<int>(static_cast<float>(width) / scale);
}

int QEN_RenderTarget::GetScaledHeight() const {
  float scale = owner ? owner->Screen().screenScaleY : 1.0f;
  return static_cast<int>(static_cast<float>(height) / scale);
}

bool QEN_RenderTarget::OnResetDevice() {
  Render* r = owner;
  if (!r || !r->Device()) return false;
  if (texture) Log("WARNING Reset Texture: %s with size %d %d", texture->name.CStr(), width, height);
  const gfx::PresentParams& pp = r->Platform().present;
  width = static_cast<uint32_t>(static_cast<float>(pp.backBufferWidth) / static_cast<float>(r->Screen().createdWidth) *
                                static_cast<float>(width));
  height = static_cast<uint32_t>(static_cast<float>(pp.backBufferHeight) /
                                 static_cast<float>(r->Screen().createdHeight) * static_cast<float>(height));
  Log("WARNING New Size: %d %d", width, height);
  gfx::Device* d = r->Device();
  surface.reset();
  if (kind == 0 && texture) {
    if (!r->RemakeTexture(texture, width, height)) {
      Log("RenderTarget::OnResetDevice Tex error!");
      return false;
    }
    surface = texture->device->Level(0);
    if (!surface) {
      Log("RenderTarget::OnResetDevice Sfc error!");
      return false;
    }
    return true;
  }
  if (kind == 0) {
    if (d->CreateRenderTarget(width, height, r->DeviceSetup().backBufferFormat, r->Options().multisampleType, 0, true,
                              &surface) != gfx::Result::Ok) {
      Log("RenderTarget::OnResetDevice RTColor SFC error!");
      return false;
    }
    return true;
  }
  if (kind == 1) {
    if (d->CreateDepthStencilSurface(width, height, r->DeviceSetup().depthStencilFormat, r->Options().multisampleType,
                                     0, false, &surface) != gfx::Result::Ok) {
      Log("RenderTarget::OnResetDevice RTDepth SFC error!");
      return false;
    }
  }
  return true;
}

void QEN_RenderTarget::Release() {
  if (!surface) return;
  surface.reset();
  if (!texture) return;
  QEN_Texture* owned = texture;
  texture = nullptr;
  // When the renderer goes away, its resources go in list order: the texture
  // may be gone already.
  if (!ResourceSystem::IsResource(owned)) return;
  owned->flags &= ~TEXTURE_FLAG_RENDERTARGET;
  if (owner) owner->UnbindAndRelease(owned);
}

// --- Cursor

bool QEN_RenderCursor::OnResetDevice(gfx::Device* device) {
  if (!device || width <= 0 || height <= 0) return false;
  surface.reset();
  if (device->CreateOffscreenPlainSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                          gfx::kFmtA8R8G8B8, gfx::kPoolDefault, &surface) != gfx::Result::Ok)
    return false;
  gfx::LockedRect locked;
  if (surface->LockRect(&locked, nullptr, 0) != gfx::Result::Ok) return false;
  // The kept rows have the pitch they were taken with; copy what both hold.
  size_t kept = pixels.size() * sizeof(uint32_t);
  size_t row = static_cast<size_t>(std::min(pitch, locked.pitch));
  for (int32_t y = 0; y < height; ++y) {
    size_t from = static_cast<size_t>(y) * static_cast<size_t>(pitch);
    if (pitch <= 0 || from + row > kept) break;
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                reinterpret_cast<const uint8_t*>(pixels.data()) + from, row);
  }
  surface->UnlockRect();
  return true;
}

void QEN_RenderCursor::Release() {
  pixels.clear();
  pixels.shrink_to_fit();
  surface.reset();
}

// --- Font

bool QEN_RenderFont::OnLostDevice() {
  if (drawer && !drawer->OnLostDevice()) {
    Log("RenderFont OnLostDevice Error!");
    return false;
  }
  return true;
}

bool QEN_RenderFont::OnResetDevice() {
  if (drawer && !drawer->OnResetDevice()) {
    Log("RenderFont OnResetDevice Error!");
    return false;
  }
  return true;
}

// --- Vertex declaration

bool QEN_VertexDeclaration::AddElement(uint32_t type, uint32_t method, uint32_t usage, uint32_t usageIndex) {
  if (type > kLastType) return false;
  elements.push_back({size, type, method, usage, usageIndex, 0});
  size += kDeclTypeSizes[type];
  return true;
}

bool QEN_VertexDeclaration::End() {
  if (elements.empty()) return false;
  // The device takes at most so many elements before the end marker.
  bool fits = elements.size() <= static_cast<size_t>(gfx::VertexDecl::kMaxElements);
  std::vector<gfx::VertexElement> list;
  if (fits) {
    list.reserve(elements.size() + 1);
    for (const QEN_VertexElement& e : elements)
      list.push_back({static_cast<uint16_t>(e.stream), static_cast<uint16_t>(e.offset), static_cast<uint8_t>(e.type),
                      static_cast<uint8_t>(e.method), static_cast<uint8_t>(e.usage),
                      static_cast<uint8_t>(e.usageIndex)});
    list.push_back(gfx::kDeclEnd);
  }
  gfx::Ref<gfx::VertexDecl> made;
  gfx::Result r = gfx::Result::InvalidCall;
  if (fits) {
    gfx::Device* d = owner ? owner->Device() : nullptr;
    r = d ? d->CreateVertexDeclaration(list.data(), &made) : gfx::VertexDecl::Create(list.data(), &made);
  }
  if (r != gfx::Result::Ok) {
    Log("VertexDeclaration::End -> CreateVertexDeclaration Error!");
    return false;
  }
  device = made;
  return true;
}

void QEN_VertexDeclaration::Clear() {
  elements.clear();
  size = 0;
  device.reset();
}

void QEN_VertexDeclaration::AttachTo(QEN_VertexShader* shader) {
  if (shader) shader->declaration = device;
}

// --- Shader constants

uintptr_t QEN_Shader::GetConstant(const char* name) {
  if (!constants || !name) return 0;
  uintptr_t handle = constants->GetConstantByName(name);
  if (!handle) Log("Shader::GetConstant <%s> not found! in shader <%s>", name, this->name.CStr());
  return handle;
}

uintptr_t QEN_Shader::GetConstantElement(uintptr_t handle, uint32_t index) {
  return constants && handle ? constants->GetConstantElement(handle, index) : 0;
}

uint32_t QEN_Shader::GetRegisterIndex(uintptr_t handle) {
  uint32_t index = 0;
  if (!constants || !handle || !constants->GetRegisterIndex(handle, &index)) return 0;
  return index;
}

bool QEN_Shader::SetInt(uintptr_t handle, int32_t value) {
  return constants && handle && constants->SetInt(handle, value);
}

bool QEN_Shader::SetFloat(uintptr_t handle, float value) {
  return constants && handle && constants->SetFloat(handle, value);
}

bool QEN_Shader::SetFloatArray(uintptr_t handle, const float* values, uint32_t count) {
  return constants && handle && values && constants->SetFloatArray(handle, values, count);
}

bool QEN_Shader::SetValue(uintptr_t handle, const void* bytes, uint32_t size) {
  return constants && handle && bytes && constants->SetValue(handle, bytes, size);
}

bool QEN_Shader::SetMatrix(uintptr_t handle, const float matrix[16]) {
  return constants && handle && matrix && constants->SetMatrix(handle, matrix);
}

bool QEN_Shader::SetMatrixArray(uintptr_t handle, const float* matrices, uint32_t count) {
  return constants && handle && matrices && constants->SetMatrixArray(handle, matrices, count);
}

void QEN_Shader::Release() {
  if (!program) return;
  if (releaseCallback) releaseCallback(this, releaseUser);
  constants.reset();
  program.reset();
}
