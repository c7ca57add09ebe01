#include "platform/gfx/system.h"

#include "platform/sdl_calls.h"

#include <cstdio>
#include <cstdlib>

#include "platform/gfx/block_format.h"
#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {

bool IsAdapterFormat(uint32_t f) { return f == kFmtX8R8G8B8 || f == kFmtA8R8G8B8; }

bool TextureFormat(uint32_t f) {
  switch (f) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
    case kFmtR5G6B5:
    case kFmtA1R5G5B5:
    case kFmtA4R4G4B4:
    case kFmtR32F:
    case kFmtA32B32G32R32F:
      return true;
    default:
      return false;
  }
}

bool TargetFormat(uint32_t f) {
  return f == kFmtA8R8G8B8 || f == kFmtX8R8G8B8 || f == kFmtR32F || f == kFmtA32B32G32R32F;
}

bool VertexProcessingFlag(uint32_t flags) {
  uint32_t mode = flags & (kCreateSoftwareVertexProcessing | kCreateHardwareVertexProcessing |
                           kCreateMixedVertexProcessing);
  return mode == kCreateSoftwareVertexProcessing || mode == kCreateHardwareVertexProcessing ||
         mode == kCreateMixedVertexProcessing;
}

// Test switch: KOLVEN_TEST_GFX_POW2=1 makes the device ask for power-of-two
// texture sizes, as some hardware does, so that path can be run headless.
Caps WithTestSwitches(Caps caps) {
  const char* pow2 = std::getenv("KOLVEN_TEST_GFX_POW2");
  if (pow2 && pow2[0] && pow2[0] != '0') caps.textureCaps |= kTextureCapsPow2;
  return caps;
}

}  // namespace

Result System::GetDeviceCaps(int deviceType, Caps* out) const {
  if (!out) return Result::InvalidCall;
  if (deviceType != kDevHardware && deviceType != kDevReference) return Result::NotAvailable;
  *out = WithTestSwitches(caps_);
  out->deviceType = deviceType;
  return Result::Ok;
}

Result System::GetAdapterIdentifier(AdapterInfo* out) const {
  if (!out) return Result::InvalidCall;
  *out = AdapterInfo{};
  std::snprintf(out->driver, sizeof out->driver, "%s", "kolven-reference");
  std::snprintf(out->description, sizeof out->description, "%s", "Kolven reference device (software)");
  std::snprintf(out->deviceName, sizeof out->deviceName, "%s", "REF0");
  out->driverVersion = 1;
  return Result::Ok;
}

Result System::GetAdapterDisplayMode(DisplayMode* out) const {
  if (!out) return Result::InvalidCall;
  *out = DisplayMode{1024, 768, 60, kFmtX8R8G8B8};
  SDL_DisplayMode mode;
  if (plat::SdlInProcess() && plat::LoadSdl() && plat::Sdl().WasInit(SDL_INIT_VIDEO) && plat::Sdl().GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    out->width = static_cast<uint32_t>(mode.w);
    out->height = static_cast<uint32_t>(mode.h);
    if (mode.refresh_rate > 0) out->refreshRate = static_cast<uint32_t>(mode.refresh_rate);
  }
  return Result::Ok;
}

Result System::CheckDeviceFormat(uint32_t adapterFormat, uint32_t usage, uint32_t resourceType,
                                 uint32_t format) const {
  if (!IsAdapterFormat(adapterFormat)) return Result::NotAvailable;
  bool surfaceOrTexture = resourceType == kRtypeSurface || resourceType == kRtypeTexture;
  if (!surfaceOrTexture) return Result::NotAvailable;
  if (usage & kUsageDepthStencil) return IsDepthFormat(format) ? Result::Ok : Result::NotAvailable;
  if (usage & kUsageRenderTarget) return TargetFormat(format) ? Result::Ok : Result::NotAvailable;
  // Compressed formats are offered for textures; R8G8B8 stays refused here so
  // that the renderer picks a 32-bit format, though a texture of it can be made.
  if (IsBlockFormat(format)) return resourceType == kRtypeTexture ? Result::Ok : Result::NotAvailable;
  return TextureFormat(format) ? Result::Ok : Result::NotAvailable;
}

Result System::CheckDepthStencilMatch(uint32_t adapterFormat, uint32_t targetFormat, uint32_t depthFormat) const {
  if (!IsAdapterFormat(adapterFormat)) return Result::NotAvailable;
  return TargetFormat(targetFormat) && IsDepthFormat(depthFormat) ? Result::Ok : Result::NotAvailable;
}

Result System::CheckDeviceMultiSampleType(uint32_t surfaceFormat, bool windowed, uint32_t type,
                                          uint32_t* qualityLevels) const {
  if (type != 0) return Result::NotAvailable;
  if (qualityLevels) *qualityLevels = 1;
  return Result::Ok;
}

Result System::CreateDevice(int deviceType, uint32_t behaviorFlags, PresentParams* params,
                            std::unique_ptr<Device>* out) const {
  if (!params || !out) return Result::InvalidCall;
  if (deviceType != kDevHardware && deviceType != kDevReference) return Result::NotAvailable;
  if (!VertexProcessingFlag(behaviorFlags)) return Result::InvalidCall;
  PresentParams completed = *params;
  Result r = Device::CompletePresentParams(&completed);
  if (r != Result::Ok) return r;
  Caps caps = WithTestSwitches(caps_);
  caps.deviceType = deviceType;
  std::unique_ptr<Device> device(new Device(caps, behaviorFlags));
  r = device->Init(completed);
  if (r != Result::Ok) return r;
  *params = completed;
  *out = std::move(device);
  return Result::Ok;
}

}  // namespace gfx
