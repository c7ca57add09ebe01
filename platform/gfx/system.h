// The adapter side of the reference device: what it can do, which formats it
// takes, and device creation. One adapter, headless unless the game hands a
// window to the device.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/gfx_types.h"

namespace gfx {

// Device creation behaviour flags.
constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
constexpr uint32_t kCreateMixedVertexProcessing = 0x80;
constexpr uint32_t kCreateFpuPreserve = 0x2;
constexpr uint32_t kCreateMultithreaded = 0x4;

class System {
 public:
  System() = default;

  // Hardware and reference types answer; software and null reference do not.
  Result GetDeviceCaps(int deviceType, Caps* out) const;
  Result GetAdapterIdentifier(AdapterInfo* out) const;
  // The desktop's mode when a display is up, else 1024 x 768; always format 22.
  Result GetAdapterDisplayMode(DisplayMode* out) const;
  // Ok when a resource of that type, usage and format can exist with that
  // display format; NotAvailable otherwise.
  Result CheckDeviceFormat(uint32_t adapterFormat, uint32_t usage, uint32_t resourceType,
                           uint32_t format) const;
  Result CheckDepthStencilMatch(uint32_t adapterFormat, uint32_t targetFormat, uint32_t depthFormat) const;
  // Only "no multisampling" (type 0, one quality level) is available.
  Result CheckDeviceMultiSampleType(uint32_t surfaceFormat, bool windowed, uint32_t type,
                                    uint32_t* qualityLevels) const;
  // Completes params (window size, format) as the platform does.
  Result CreateDevice(int deviceType, uint32_t behaviorFlags, PresentParams* params,
                      std::unique_ptr<Device>* out) const;

  // Tests change what the device reports (shader versions, lights, sizes).
  void SetCaps(const Caps& caps) { caps_ = caps; }

 private:
  Caps caps_;
};

}  // namespace gfx
