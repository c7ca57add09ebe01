// One frame through the renderer: the scene, the flushes of the three
// operation buffers, the present with lost-device detection and reset, and
// what each resource gives up and gets back around a reset.
#include <algorithm>
#include <cstdio>

#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "render/render.h"
#include "render/drawables.h"

namespace {

// The platform's numeric codes, for the log line of an unexpected answer.
uint32_t PlatformCode(gfx::Result r) {
  switch (r) {
    case gfx::Result::Ok:
      return 0;
    case gfx::Result::DeviceLost:
      return 0x88760868u;
    case gfx::Result::DeviceNotReset:
      return 0x88760869u;
    case gfx::Result::OutOfVideoMemory:
      return 0x8876017Cu;
    case gfx::Result::OutOfMemory:
      return 0x8007000Eu;
    case gfx::Result::InvalidCall:
      return 0x8876086Cu;
    case gfx::Result::DriverInternalError:
      return 0x88760827u;
    case gfx::Result::NotAvailable:
      return 0x8876086Au;
  }
  return 0x80004005u;
}

const char* ResetFailureText(gfx::Result r) {
  switch (r) {
    case gfx::Result::OutOfVideoMemory:
      return "Reset::OutOfVideMemory";
    case gfx::Result::DriverInternalError:
      return "Reset::DriverInternalError";
    case gfx::Result::DeviceLost:
      return "Reset::DeviceLost";
    default:
      return "Reset::Unknown!";
  }
}

// A size scaled by the ratio of the new back buffer to the one it was made for.
uint32_t Rescaled(uint32_t size, uint32_t now, int before) {
  if (before <= 0) return size;
  return static_cast<uint32_t>(static_cast<float>(size) * (static_cast<float>(now) / static_cast<float>(before)));
}

}  // namespace

// --- Scene and flushes

bool Render::BeginScene() {
  if (frame_.Lost()) return false;
  return Platform_BeginScene();
}

void Render::EndScene(bool opaque, bool transparent, bool twoD) {
  FlushOperations(opaque, transparent, twoD, false);
  Platform_EndScene();
}

void Render::Flush3D(bool keep) { FlushOperations(true, true, false, keep); }

void Render::Flush2D(bool keep) { FlushOperations(false, false, true, keep); }

// --- Present and reset

int Render::EndFrame() {
  gfx::Device* d = platform_.device;
  if (!d) return FRAME_LOST;
  if (!frame_.Lost()) {
    frame_.Presenting();
    if (d->Present() == gfx::Result::Ok) return FRAME_PRESENTED;
    OnLostDevice();
    return FRAME_LOST;
  }
  gfx::Result level = d->TestCooperativeLevel();
  switch (level) {
    case gfx::Result::DeviceLost:
      return FRAME_LOST;
    case gfx::Result::DeviceNotReset:
    case gfx::Result::Ok: {
      gfx::Result r = ResetDevice();
      if (r == gfx::Result::Ok) return FRAME_RESET;
      Log("%s", ResetFailureText(r));
      return FRAME_RESET_FAILED;
    }
    default: {
      uint32_t code = PlatformCode(level);
      Log("Render::EndFrame -> TestCooperativeLevel Unknown %x(%d)!\n", code, static_cast<int>(code));
      return FRAME_LOST;
    }
  }
}

int Render::TryResetDevice() {
  gfx::Device* d = platform_.device;
  if (!d) return FRAME_PRESENTED;
  gfx::Result level = d->TestCooperativeLevel();
  if (level == gfx::Result::DeviceLost) return FRAME_LOST;
  if (level != gfx::Result::DeviceNotReset) return FRAME_PRESENTED;
  return ResetDevice() == gfx::Result::Ok ? FRAME_RESET : FRAME_RESET_FAILED;
}

// The back buffer is made at the renderer's current size; the resources are
// then rescaled from the size they were made for.
gfx::Result Render::ResetDevice() {
  OnLostDevice();
  if (screen_.width > 0 && screen_.height > 0) {
    platform_.present.backBufferWidth = static_cast<uint32_t>(screen_.width);
    platform_.present.backBufferHeight = static_cast<uint32_t>(screen_.height);
  }
  gfx::Result r = platform_.device->Reset(&platform_.present);
  if (r != gfx::Result::Ok) return r;
  screen_.width = static_cast<int>(platform_.present.backBufferWidth);
  screen_.height = static_cast<int>(platform_.present.backBufferHeight);
  OnResetDevice();
  // RENDER_EVENT_RESET is the owner's: it fires it once it has restored what it keeps.
  return r;
}

void Render::OnLostDevice() {
  if (frame_.Lost()) return;
  // A pending batch or list holds locks on the shared buffers.
  DrawQuadBatch(nullptr);
  listOpen_ = false;
  Platform_UnlockSharedVertices();
  Platform_UnlockSharedIndices();
  DiscardOperations(true, true, true);
  frame_.SetLost(true);
  Platform_ReleaseBackBuffers();
  LoseResources();
}

void Render::LoseResources() {
  const std::vector<QEN_RenderObject*> list = resources_.Snapshot();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    QEN_RenderObject* object = *it;
    switch (object->category) {
      case RENDER_RESOURCE_TEXTURE: {
        auto* texture = static_cast<QEN_Texture*>(object);
        if (!(texture->flags & TEXTURE_FLAG_MANAGED)) texture->ReleaseDevice();
        break;
      }
      case RENDER_RESOURCE_CURSOR:
        static_cast<QEN_RenderCursor*>(object)->OnLostDevice();
        break;
      case RENDER_RESOURCE_RENDERFONT:
        static_cast<QEN_RenderFont*>(object)->OnLostDevice();
        break;
      case RENDER_RESOURCE_RENDERTARGET:
        static_cast<QEN_RenderTarget*>(object)->OnLostDevice();
        break;
      default:
        break;
    }
  }
}

void Render::OnResetDevice() {
  if (!frame_.Lost()) return;
  SyncStateCache(true);
  // The reset device draws into its back buffer again with no targets bound.
  std::fill(std::begin(colorTargets_), std::end(colorTargets_), nullptr);
  std::fill(std::begin(depthTargets_), std::end(depthTargets_), nullptr);
  frame_.SetLost(false);
  dirty2D_ = true;
  Platform_AcquireBackBuffers();
  Platform_SetTransform(gfx::kTsWorld, world_);
  Platform_SetTransform(gfx::kTsView, view_);
  Platform_SetTransform(gfx::kTsProjection, projection_);
  RestoreResources();
  RenderOpTexFilter2D filter{};
  filter.type = RENDEROP_TEXFILTER2D;
  filter.size = sizeof filter;
  filter.target = colorTargets_[0];
  filter.filter = options_.filter2DLinear ? gfx::kTexfLinear : gfx::kTexfPoint;
  ExecuteRenderOp(&filter);
  screen_.createdWidth = static_cast<int>(platform_.present.backBufferWidth);
  screen_.createdHeight = static_cast<int>(platform_.present.backBufferHeight);
}

void Render::RestoreResources() {
  const std::vector<QEN_RenderObject*> list = resources_.Snapshot();
  const uint32_t backWidth = platform_.present.backBufferWidth, backHeight = platform_.present.backBufferHeight;
  for (QEN_RenderObject* object : list) {
    switch (object->category) {
      case RENDER_RESOURCE_TEXTURE: {
        auto* texture = static_cast<QEN_Texture*>(object);
        if (texture->flags & (TEXTURE_FLAG_MANAGED | TEXTURE_FLAG_RENDERTARGET)) break;
        RemakeTexture(texture, Rescaled(texture->width, backWidth, screen_.createdWidth),
                      Rescaled(texture->height, backHeight, screen_.createdHeight));
        break;
      }
      case RENDER_RESOURCE_CURSOR:
        static_cast<QEN_RenderCursor*>(object)->OnResetDevice(platform_.device);
        break;
      case RENDER_RESOURCE_RENDERFONT:
        static_cast<QEN_RenderFont*>(object)->OnResetDevice();
        break;
      case RENDER_RESOURCE_RENDERTARGET:
        static_cast<QEN_RenderTarget*>(object)->OnResetDevice();
        break;
      default:
        break;
    }
  }
}

// Render targets and other non-managed textures live in the default pool;
// managed ones (flag 8) in the managed pool, which survives a reset.
bool Render::RemakeTexture(QEN_Texture* texture, uint32_t w, uint32_t h) {
  if (!texture || !platform_.device || w == 0 || h == 0) return false;
  const uint64_t before = texture->byteSize;
  if (!NewTexture(texture->name, static_cast<int>(w), static_cast<int>(h),
                  static_cast<uint32_t>(texture->kind) | texture->options, texture->mipmapValue, texture,
                  texture->format, static_cast<uint32_t>(texture->pitch), static_cast<uint32_t>(texture->byteSize),
                  nullptr, 0))
    return false;
  resources_.SubTextureMemory(before);
  resources_.AddTextureMemory(texture->byteSize);
  return true;
}

// --- Registration and release

int Render::RegisterResource(const char* name, QEN_RenderObject* object, int32_t category) {
  if (!object) return 0;
  if (name != object->name.GetText()) object->name = name;
  object->owner = this;
  bool filed = object->refCount != 0;
  ResourceSystem::Add(object, category);
  if (object->refCount == 1) resources_.Add(object, filed);
  return 1;
}

void Render::RegisterResource(QEN_RenderObject* object) {
  if (object) RegisterResource(object->name.GetText(), object, object->category);
}

void Render::ReleaseResource(QEN_RenderObject* object) {
  if (object) UnbindAndRelease(object);
}

void Render::UnbindAndRelease(QEN_RenderObject* object) {
  if (!object) return;
  if (events_) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", HandleOf(object));
    events_->Fire(RENDER_EVENT_RESOURCE_RELEASED, text);
  }
  ClearCachedBindings(object);
  const int32_t category = object->category;
  if (category == RENDER_RESOURCE_TEXTURE && (static_cast<QEN_Texture*>(object)->flags & TEXTURE_FLAG_RENDERTARGET))
    return;
  if (category == RENDER_RESOURCE_TEXTURE && object->refCount == 1)
    ForgetQueuedTexture(static_cast<QEN_Texture*>(object));
  if (!ReleaseListedResource(object)) return;
  if (category == RENDER_RESOURCE_VERTEXBUFFER) resources_.CountVertexBuffer(-1);
  if (category == RENDER_RESOURCE_INDEXBUFFER) resources_.CountIndexBuffer(-1);
  if (category == RENDER_RESOURCE_ANITEXTURE) resources_.CountAniTexture(-1);
}

bool Render::ReleaseListedResource(QEN_RenderObject* object) {
  if (!object) return false;
  bool last = object->refCount == 1;
  if (last && object->category == RENDER_RESOURCE_TEXTURE) {
    auto* texture = static_cast<QEN_Texture*>(object);
    resources_.SubTextureMemory(texture->byteSize);
  }
  // Taken off the list before it is destroyed: its destructor may release others.
  if (last) resources_.Remove(object);
  return ResourceSystem::Delete(object, false);
}

// Every listed resource goes, whatever references are left: its device
// objects cannot outlive the device.
void Render::ReleaseAllResources() {
  while (QEN_RenderObject* object = resources_.TakeLast()) {
    ClearCachedBindings(object);
    ResourceSystem::Delete(object, true);
  }
  resources_.ClearTextureMemory();
}

void Render::ClearCachedBindings(QEN_RenderObject* object) {
  state_.Forget(object);
  for (int i = 0; i < 16; ++i) {
    // A released target leaves the device drawing into the back buffer.
    if (colorTargets_[i] == object) {
      colorTargets_[i] = nullptr;
      Platform_SetColorTarget(i, nullptr);
      dirty2D_ = true;
    }
    if (depthTargets_[i] == object) {
      depthTargets_[i] = nullptr;
      if (i == 0) Platform_SetDepthTarget(nullptr);
    }
  }
  if (context_.material == object) context_.material = nullptr;
  if (defaultMaterial_ == object) defaultMaterial_ = nullptr;
  if (sharedVertices_ == object) sharedVertices_ = nullptr, sharedVertexLock_ = nullptr, batchVertexPtr_ = nullptr;
  if (sharedIndices_ == object) sharedIndices_ = nullptr, sharedIndexLock_ = nullptr, batchIndexPtr_ = nullptr;
  if (batchTexture_ == object) batchTexture_ = nullptr;
}
