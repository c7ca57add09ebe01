// Render's construction, device creation with its fallbacks and format
// choices, the default set-up, the resource list and shut-down.
#include "render/render.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "render/drawables.h"

namespace {

using gfx::kFmtA1R5G5B5, gfx::kFmtA2B10G10R10, gfx::kFmtA4R4G4B4, gfx::kFmtA8R3G3B2, gfx::kFmtA8R8G8B8,
    gfx::kFmtD15S1, gfx::kFmtD16, gfx::kFmtD24S8, gfx::kFmtD24X4S4, gfx::kFmtD24X8, gfx::kFmtD32, gfx::kFmtR3G3B2,
    gfx::kFmtR5G6B5, gfx::kFmtR8G8B8, gfx::kFmtX1R5G5B5, gfx::kFmtX4R4G4B4, gfx::kFmtX8R8G8B8;

const uint32_t k16BitBackFormats[] = {kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA4R4G4B4, kFmtA8R3G3B2, kFmtX4R4G4B4};
const uint32_t kDepthFormats[] = {kFmtD24S8, kFmtD24X4S4, kFmtD24X8, kFmtD15S1, kFmtD32, kFmtD16};
const uint32_t kVertexModes[] = {gfx::kCreateHardwareVertexProcessing, gfx::kCreateMixedVertexProcessing,
                                 gfx::kCreateSoftwareVertexProcessing};

struct FormatLists {
  std::vector<uint32_t> opaque, alpha;
};
const FormatLists kTexture32 = {
    {kFmtR8G8B8, kFmtX8R8G8B8, kFmtA8R8G8B8, kFmtR5G6B5, kFmtR3G3B2, kFmtX1R5G5B5, kFmtX4R4G4B4},
    {kFmtA8R8G8B8, kFmtA4R4G4B4, kFmtA8R3G3B2, kFmtA1R5G5B5}};
const FormatLists kTexture24 = {{kFmtR8G8B8, kFmtX8R8G8B8}, {kFmtA4R4G4B4, kFmtA8R3G3B2, kFmtA1R5G5B5}};
const FormatLists kTexture16 = {{kFmtR5G6B5, kFmtR3G3B2, kFmtX1R5G5B5, kFmtX4R4G4B4},
                                {kFmtA4R4G4B4, kFmtA8R3G3B2, kFmtA1R5G5B5}};

bool HasStencil(uint32_t depthFormat) {
  return depthFormat == kFmtD24S8 || depthFormat == kFmtD24X4S4 || depthFormat == kFmtD15S1;
}

Render* g_current_render = nullptr;

}  // namespace

Render* Render::Current() { return g_current_render; }

Render::Render() {
  g_current_render = this;
  lock_.Create();
  for (auto& m : textureMatrices_) m = Matrix::Identity();
  dirty2D_ = true;
}

Render::~Render() {
  if (g_current_render == this) g_current_render = nullptr;
  Shutdown();
  if (lock_.Exists()) lock_.Destroy();
}

void Render::SetHostDevice(gfx::System* system, gfx::Device* device) {
  platform_.system = system;
  platform_.device = device;
  platform_.hostDevice = true;
}

bool Render::InitDefaults(int w, int h, uint32_t depth, uint32_t refresh, void* window, int unused, bool fullScreen,
                          bool sync) {
  device_.colorDepth = depth;
  device_.displayMode = fullScreen ? 2 : 1;
  device_.refreshRate = refresh;
  screen_.width = screen_.createdWidth = w;
  screen_.height = screen_.createdHeight = h;
  platform_.present.window = window;
  device_.vsync = sync;
  error_.clear();
  if (!Init(w, h, depth, refresh, window, unused, fullScreen, sync)) return false;

  state_.ForgetShaderBindings();
  SetVertexShader(state_.Get3DVertexShader());
  SetPixelShader(state_.Get3DPixelShader());

  Matrix projection;
  Matrix::SetPerspective(0.785398f, static_cast<float>(w) / static_cast<float>(h), 1.0f, 100000.0f, &projection,
                         true);
  SetProjectionMatrix(projection, true, false);

  state_.ForgetTextures();
  SyncStateCache(false);
  SetRenderState(gfx::kRsMultisampleAntialias, options_.multisampleType ? 1 : 0);

  queue_.Allocate();

  QEN_RenderTarget* probe = NewRenderTarget("DefColorTarget", 256, 256, 0);
  device_.colorTargetsSupported = probe != nullptr;
  if (probe) ReleaseResource(probe);
  probe = NewRenderTarget("DefDepthTarget", 256, 256, 1);
  device_.depthTargetsSupported = probe != nullptr;
  if (probe) ReleaseResource(probe);

  SetAmbientColor(GetMaxLights() > 0 ? 0xff000000u : 0xffc8c8c8u);

  // The material drawn where nothing gives one (user primitives, face groups
  // whose material index is out of range).
  defaultMaterial_ = new QEN_Material();
  defaultMaterial_->name = "Default_Material";
  defaultMaterial_->factor = 1.0f;
  defaultMaterial_->isDefault = true;
  RegisterResource(defaultMaterial_);

  std::fill(std::begin(colorTargets_), std::end(colorTargets_), nullptr);
  std::fill(std::begin(depthTargets_), std::end(depthTargets_), nullptr);
  clip2D_[0] = clip2D_[1] = 0;
  clip2D_[2] = w;
  clip2D_[3] = h;
  options_.filter2DLinear = true;
  options_.texFilter = 2;

  screen_.screenScaleX = static_cast<float>(w) / static_cast<float>(screen_.virtualWidth);
  screen_.scale2DX = screen_.userScaleX * screen_.screenScaleX;
  screen_.screenScaleY = static_cast<float>(h) / static_cast<float>(screen_.virtualHeight);
  screen_.scale2DY = screen_.userScaleY * screen_.screenScaleY;

  resources_.CreateLock();
  sharedVertices_ = NewVertexBuffer(kSharedVertices, sizeof(RenderVertex2D), gfx::kFvfPreTransformed, true);
  sharedIndices_ = NewIndexBuffer(kSharedIndices, gfx::kFmtIndex16);
  if (events_) events_->Init(RENDER_EVENT_COUNT);
  return true;
}

bool Render::Fail(const char* text, bool log) {
  if (log) Log("%s", text);
  error_ = text;
  return false;
}

bool Render::Init(int w, int h, uint32_t depth, uint32_t, void* window, int, bool fullScreen, bool sync) {
  RenderPlatform& p = platform_;
  if (!p.system) {
    p.ownSystem = std::make_unique<gfx::System>();
    p.system = p.ownSystem.get();
  }
  if (!p.system) return Fail("[Render::Init]-> DirectX9 Create Fail", true);
  p.deviceType = 0;
  for (int type = gfx::kDevHardware; type <= gfx::kDevNullRef; ++type) {
    if (p.system->GetDeviceCaps(type, &p.caps) == gfx::Result::Ok) {
      p.deviceType = type;
      break;
    }
  }
  if (p.deviceType == 0) return Fail("[Render::Init]-> DirectX9 Get Device Caps Fail", true);
  p.system->GetAdapterIdentifier(&p.adapter);

  std::vector<uint32_t> backFormats;
  if (!fullScreen) {
    gfx::DisplayMode mode;
    if (p.system->GetAdapterDisplayMode(&mode) != gfx::Result::Ok)
      return Fail("[Render::Init]-> the display mode cannot be read", false);
    backFormats.push_back(mode.format);
  }
  if (depth == 32) backFormats.insert(backFormats.end(), {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtA2B10G10R10, kFmtR8G8B8});
  if (depth == 24) backFormats.push_back(kFmtR8G8B8);
  if (depth == 32 || depth == 24 || depth == 16)
    backFormats.insert(backFormats.end(), std::begin(k16BitBackFormats), std::end(k16BitBackFormats));

  p.present.backBufferWidth = static_cast<uint32_t>(w);
  p.present.backBufferHeight = static_cast<uint32_t>(h);
  p.present.window = window;
  device_.vsync = sync;
  if (p.hostDevice) {
    gfx::Ref<gfx::Surface> surface;
    if (!p.device || p.device->GetBackBuffer(&surface) != gfx::Result::Ok || !surface)
      return Fail("[Render::Init]-> We can get information about backbuffer from the device", true);
    device_.backBufferFormat = surface->Desc().format;
    surface.reset();
    if (p.device->GetDepthStencilSurface(&surface) != gfx::Result::Ok || !surface)
      return Fail("[Render::Init]-> We can get information about depthStencil from the device", true);
    device_.depthStencilFormat = surface->Desc().format;
    device_.stencilPresent = HasStencil(device_.depthStencilFormat);
  } else {
    bool created = false;
    for (uint32_t mode : kVertexModes) {
      if (TryDeviceMode(mode, backFormats, fullScreen)) {
        created = true;
        device_.vertexProcessing = mode;
        break;
      }
    }
    if (!created) {
      Log("[Render::Init]-> CreateDevice Fail!\n");
      return Fail("[Render::Init]-> CreateDevice Fail!", false);
    }
  }

  Platform_AcquireBackBuffers();
  ChooseTextureFormats();

  bool bumpCaps = (p.caps.textureOpCaps & (gfx::kTexOpCapsBumpEnvMap | gfx::kTexOpCapsBumpEnvMapLuminance)) != 0;
  device_.bumpFormat = 0;
  device_.bumpMapping = false;
  if (bumpCaps) {
    for (uint32_t f : {62u, 61u, 60u}) {
      if (p.system->CheckDeviceFormat(device_.backBufferFormat, 0, gfx::kRtypeTexture, f) == gfx::Result::Ok) {
        device_.bumpFormat = f;
        device_.bumpMapping = true;
        break;
      }
    }
  }
  state_.Set3DVertexShader(nullptr);
  state_.Set3DPixelShader(nullptr);
  fog_.inverse = (p.caps.rasterCaps & gfx::kRasterCapsWFog) == 0;
  options_.maxTextureWidth = static_cast<int>(p.caps.maxTextureWidth);
  options_.maxTextureHeight = static_cast<int>(p.caps.maxTextureHeight);
  options_.pow2Textures = (p.caps.textureCaps & gfx::kTextureCapsPow2) != 0;
  return true;
}

bool Render::TryDeviceMode(uint32_t mode, const std::vector<uint32_t>& backFormats, bool fullScreen) {
  for (uint32_t backFormat : backFormats) {
    if (TryBackFormat(mode, backFormat, fullScreen)) return true;
  }
  return false;
}

// A multisample type the device refuses is dropped; the same back-buffer
// format is then tried once more from its first depth format.
bool Render::TryBackFormat(uint32_t mode, uint32_t backFormat, bool fullScreen) {
  bool droppedMultisample = false;
  for (uint32_t depthFormat : kDepthFormats) {
    if (TryDepthFormat(mode, backFormat, depthFormat, fullScreen)) return true;
    if (options_.multisampleType != 0) {
      options_.multisampleType = 0;
      droppedMultisample = true;
    }
  }
  if (!droppedMultisample) return false;
  for (uint32_t depthFormat : kDepthFormats) {
    if (TryDepthFormat(mode, backFormat, depthFormat, fullScreen)) return true;
  }
  return false;
}

bool Render::TryDepthFormat(uint32_t mode, uint32_t backFormat, uint32_t depthFormat, bool fullScreen) {
  RenderPlatform& p = platform_;
  if (p.system->CheckDeviceFormat(backFormat, gfx::kUsageDepthStencil, gfx::kRtypeSurface, depthFormat) !=
          gfx::Result::Ok ||
      p.system->CheckDepthStencilMatch(backFormat, backFormat, depthFormat) != gfx::Result::Ok)
    return false;
  gfx::PresentParams pp;
  pp.backBufferWidth = p.present.backBufferWidth;
  pp.backBufferHeight = p.present.backBufferHeight;
  pp.backBufferFormat = backFormat;
  pp.backBufferCount = backBufferCount_;
  pp.autoDepthStencilFormat = depthFormat;
  pp.autoDepthStencil = true;
  pp.windowed = !fullScreen;
  pp.window = p.present.window;
  pp.refreshRate = 0;
  pp.paceRate = device_.refreshRate;
  uint32_t quality = 0;
  pp.multiSampleType = 0;
  pp.multiSampleQuality = 0;
  if (options_.multisampleType != 0 &&
      p.system->CheckDeviceMultiSampleType(backFormat, !fullScreen, options_.multisampleType, &quality) ==
          gfx::Result::Ok) {
    pp.multiSampleType = options_.multisampleType;
    pp.multiSampleQuality = quality > 0 ? quality - 1 : 0;
  }
  pp.swapEffect = (options_.multisampleType != 0 || !flipSwap_) ? gfx::kSwapDiscard : gfx::kSwapFlip;
  pp.presentInterval = device_.vsync ? gfx::kPresentIntervalOne : gfx::kPresentIntervalImmediate;
  device_.stencilPresent = HasStencil(depthFormat);
  std::unique_ptr<gfx::Device> device;
  uint32_t flags = mode | gfx::kCreateFpuPreserve | gfx::kCreateMultithreaded;
  if (p.system->CreateDevice(p.deviceType, flags, &pp, &device) != gfx::Result::Ok || !device) return false;
  p.ownDevice = std::move(device);
  p.device = p.ownDevice.get();
  p.present = pp;
  device_.backBufferFormat = backFormat;
  device_.depthStencilFormat = depthFormat;
  return true;
}

void Render::ChooseTextureFormats() {
  const FormatLists& lists = device_.colorDepth == 24 ? kTexture24 : device_.colorDepth == 16 ? kTexture16 : kTexture32;
  auto first = [this](const std::vector<uint32_t>& list, uint32_t* out) {
    for (uint32_t f : list) {
      if (platform_.system->CheckDeviceFormat(device_.backBufferFormat, 0, gfx::kRtypeTexture, f) == gfx::Result::Ok) {
        *out = f;
        return true;
      }
    }
    return false;
  };
  if (first(lists.opaque, &device_.textureRGBFormat)) device_.textureRGBFormatLow = device_.textureRGBFormat;
  if (first(lists.alpha, &device_.textureARGBFormat)) device_.textureARGBFormatLow = device_.textureARGBFormat;
  first(kTexture16.opaque, &device_.textureRGBFormatLow);
  first(kTexture16.alpha, &device_.textureARGBFormatLow);
}

void Render::Shutdown() {
  // Resources are released at once, so no release queue is left to process.
  DrawQuadBatch(nullptr);
  listOpen_ = false;
  Platform_UnlockSharedVertices();
  Platform_UnlockSharedIndices();
  ReleaseAllResources();
  sharedVertices_ = nullptr;
  sharedIndices_ = nullptr;
  sharedVertexLock_ = sharedIndexLock_ = nullptr;
  defaultMaterial_ = nullptr;
  batchTexture_ = nullptr;
  batchVertices_ = batchIndices_ = 0;
  batchVertexPtr_ = nullptr;
  batchIndexPtr_ = nullptr;
  listOpen_ = false;
  listVertexPtr_ = nullptr;
  listIndexPtr_ = nullptr;
  queue_.Free();
  fullLayout_.reset();
  ReleaseDevice();
  frame_.SetCount(0);
  device_.displayMode = 0;
  screen_.width = screen_.height = 0;
  platform_.present.window = nullptr;
  if (lock_.Exists()) lock_.Destroy();
}

void Render::ReleaseDevice() {
  platform_.backBuffer.reset();
  platform_.depthStencil.reset();
  if (!platform_.hostDevice) {
    platform_.ownDevice.reset();
    platform_.ownSystem.reset();
  }
  platform_.device = nullptr;
  platform_.system = nullptr;
}

bool Render::Clear(bool target, bool depth, bool stencil, uint32_t argb, float z, uint32_t stencilValue) {
  if (!platform_.device) return false;
  uint32_t flags = 0;
  if (target) flags |= gfx::kClearTarget;
  if (depth) flags |= gfx::kClearZBuffer;
  if (stencil && device_.stencilPresent) flags |= gfx::kClearStencil;
  return platform_.device->Clear(flags, argb, z, stencilValue) == gfx::Result::Ok;
}

uint32_t Render::GetDeviceCap(int which, uint32_t* out) const {
  const gfx::Caps& caps = platform_.caps;
  switch (which) {
    case 1:
      if (out) *out = caps.maxSimultaneousTextures;
      return 1;
    case 2:
      return caps.cursorCaps & gfx::kCursorCapsColor;
    case 3:
      return caps.cursorCaps & gfx::kCursorCapsLowRes;
    case 4:
      return caps.stencilCaps & gfx::kStencilCapsTwoSided;
    default:
      return 0;
  }
}

QEN_RenderTarget* Render::NewRenderTarget(const char* name, int w, int h, int kind) {
  if (w <= 0 || h <= 0) return nullptr;
  auto* target = new QEN_RenderTarget();
  target->width = static_cast<uint32_t>(w);
  target->height = static_cast<uint32_t>(h);
  target->kind = kind;
  if (!Platform_CreateTargetSurface(target)) {
    delete target;
    return nullptr;
  }
  RegisterResource(name ? name : "", target, RENDER_RESOURCE_RENDERTARGET);
  return target;
}

QEN_VertexBuffer* Render::NewVertexBuffer(uint32_t count, uint32_t vertexSize, uint32_t fvf, bool writeOnly) {
  auto* buffer = new QEN_VertexBuffer();
  buffer->vertexSize = vertexSize;
  buffer->vertexFormat = fvf;
  buffer->vertexCount = count;
  buffer->writeOnly = writeOnly;
  bool created = false;
  for (int attempt = 0; attempt < 10 && !created; ++attempt) created = Platform_NewVertexBuffer(buffer);
  if (!created) {
    delete buffer;
    return nullptr;
  }
  buffer->name = resources_.NextVertexBufferName().c_str();
  RegisterResource(buffer);
  resources_.CountVertexBuffer(1);
  return buffer;
}

QEN_IndexBuffer* Render::NewIndexBuffer(uint32_t count, uint32_t format) {
  auto* buffer = new QEN_IndexBuffer();
  buffer->indexCount = count;
  // 101 and 102 are the device's 16- and 32-bit formats, 103 the engine's
  // 1-byte indices; any other format chooses by count.
  if (format == gfx::kFmtIndex16)
    buffer->indexSize = 2;
  else if (format == gfx::kFmtIndex32)
    buffer->indexSize = 4;
  else if (format == 103)
    buffer->indexSize = 1;
  else
    buffer->indexSize = count < 256 ? 1 : count < 65536 ? 2 : 4;
  bool created = false;
  for (int attempt = 0; attempt < 10 && !created; ++attempt) created = Platform_NewIndexBuffer(buffer);
  if (!created) {
    delete buffer;
    return nullptr;
  }
  buffer->name = resources_.NextIndexBufferName().c_str();
  RegisterResource(buffer);
  resources_.CountIndexBuffer(1);
  return buffer;
}

bool Render::SetRenderTarget(int index, QEN_RenderTarget* target) {
  if (index < 0 || index >= 16) return false;
  if (colorTargets_[index] == target) return true;
  colorTargets_[index] = target;
  dirty2D_ = true;
  return Platform_SetColorTarget(index, target);
}

bool Render::ClearViewport() {
  if (frame_.Lost()) return false;
  frame_.Begin();
  if (!options_.clearEnabled) return true;
  SetScissor(0, 0, screen_.width, screen_.height);
  Clear(true, true, clearStencil_, options_.clearColor, 1.0f, 0);
  return true;
}
