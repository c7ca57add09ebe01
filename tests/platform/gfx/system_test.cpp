// The adapter: format checks the renderer's searches rely on, and creation.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/system.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

uint32_t FirstAccepted(const System& sys, std::initializer_list<uint32_t> list) {
  for (uint32_t f : list)
    if (sys.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, f) == Result::Ok) return f;
  return 0;
}

TEST(GfxSystem, TextureFormatsAcceptedAndRefused) {
  System sys;
  struct Case {
    uint32_t format;
    bool accepted;
  } cases[] = {{21, true},  {22, true},  {23, true},  {25, true},  {26, true},  {114, true}, {116, true},
               {20, false}, {24, false}, {27, false}, {29, false}, {30, false}, {41, false}, {42, false},
               {60, false}, {61, false}, {62, false}, {118, false}, {120, false}, {122, false}, {28, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(sys.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, c.format) == Result::Ok, c.accepted)
        << "format " << c.format;
  }
}

TEST(GfxSystem, TheRendererSearchesLandOnTheSupportedFormats) {
  System sys;
  EXPECT_EQ(FirstAccepted(sys, {20, 22, 21, 23, 27, 24, 30}), 22u);  // opaque
  EXPECT_EQ(FirstAccepted(sys, {21, 26, 29, 25}), 21u);              // alpha
  EXPECT_EQ(FirstAccepted(sys, {23, 27, 24, 30}), 23u);              // 16-bit opaque
  EXPECT_EQ(FirstAccepted(sys, {26, 29, 25}), 26u);                  // 16-bit alpha
  EXPECT_EQ(FirstAccepted(sys, {62, 61, 60}), 0u);                   // no bump formats
}

TEST(GfxSystem, DepthAndTargetChecks) {
  System sys;
  for (uint32_t depth : {75u, 80u}) {
    EXPECT_EQ(sys.CheckDeviceFormat(kFmtX8R8G8B8, kUsageDepthStencil, kRtypeSurface, depth), Result::Ok);
    EXPECT_EQ(sys.CheckDepthStencilMatch(kFmtX8R8G8B8, kFmtX8R8G8B8, depth), Result::Ok);
  }
  EXPECT_EQ(sys.CheckDeviceFormat(kFmtX8R8G8B8, kUsageDepthStencil, kRtypeTexture, 75), Result::Ok);
  for (uint32_t depth : {79u, 77u, 73u, 71u})
    EXPECT_NE(sys.CheckDeviceFormat(kFmtX8R8G8B8, kUsageDepthStencil, kRtypeSurface, depth), Result::Ok);
  EXPECT_EQ(sys.CheckDeviceFormat(kFmtX8R8G8B8, kUsageRenderTarget, kRtypeTexture, 114), Result::Ok);
  EXPECT_NE(sys.CheckDeviceFormat(kFmtX8R8G8B8, kUsageRenderTarget, kRtypeTexture, 23), Result::Ok);
  EXPECT_NE(sys.CheckDeviceFormat(kFmtR5G6B5, 0, kRtypeTexture, 21), Result::Ok);  // not a display format here

  uint32_t quality = 0;
  EXPECT_EQ(sys.CheckDeviceMultiSampleType(kFmtX8R8G8B8, true, 0, &quality), Result::Ok);
  EXPECT_EQ(quality, 1u);
  EXPECT_EQ(sys.CheckDeviceMultiSampleType(kFmtX8R8G8B8, true, 4, &quality), Result::NotAvailable);
}

TEST(GfxSystem, CapsAdapterAndDisplay) {
  System sys;
  Caps caps;
  EXPECT_EQ(sys.GetDeviceCaps(kDevHardware, &caps), Result::Ok);
  EXPECT_EQ(caps.maxSimultaneousTextures, 8u);
  EXPECT_EQ(caps.textureCaps & kTextureCapsPow2, 0u);
  EXPECT_NE(caps.rasterCaps & kRasterCapsWFog, 0u);
  EXPECT_EQ(caps.textureOpCaps & (kTexOpCapsBumpEnvMap | kTexOpCapsBumpEnvMapLuminance), 0u);
  EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0300u);  // shader model 3.0
  EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0300u);
  EXPECT_EQ(sys.GetDeviceCaps(kDevSoftware, &caps), Result::NotAvailable);
  EXPECT_EQ(sys.GetDeviceCaps(kDevNullRef, &caps), Result::NotAvailable);

  Caps changed;
  changed.pixelShaderVersion = 0xffff0200;
  sys.SetCaps(changed);
  ASSERT_EQ(sys.GetDeviceCaps(kDevReference, &caps), Result::Ok);
  EXPECT_EQ(caps.pixelShaderVersion, 0xffff0200u);
  EXPECT_EQ(caps.deviceType, kDevReference);

  AdapterInfo info;
  ASSERT_EQ(sys.GetAdapterIdentifier(&info), Result::Ok);
  EXPECT_GT(std::strlen(info.description), 0u);
  DisplayMode mode;
  ASSERT_EQ(sys.GetAdapterDisplayMode(&mode), Result::Ok);
  EXPECT_EQ(mode.format, static_cast<uint32_t>(kFmtX8R8G8B8));
}

TEST(GfxSystem, CreateDeviceChecksItsParameters) {
  System sys;
  std::unique_ptr<Device> device;
  struct Case {
    const char* what;
    void (*change)(PresentParams*, int*, uint32_t*);
    Result expected;
  } cases[] = {
      {"plain", [](PresentParams*, int*, uint32_t*) {}, Result::Ok},
      {"multisample", [](PresentParams* p, int*, uint32_t*) { p->multiSampleType = 2; }, Result::InvalidCall},
      {"16-bit back buffer", [](PresentParams* p, int*, uint32_t*) { p->backBufferFormat = 23; }, Result::InvalidCall},
      {"no size, no window", [](PresentParams* p, int*, uint32_t*) { p->backBufferWidth = 0; }, Result::InvalidCall},
      {"depth format 77", [](PresentParams* p, int*, uint32_t*) {
         p->autoDepthStencil = true;
         p->autoDepthStencilFormat = 77;
       }, Result::InvalidCall},
      {"no vertex processing", [](PresentParams*, int*, uint32_t* flags) { *flags = kCreateMultithreaded; },
       Result::InvalidCall},
      {"software type", [](PresentParams*, int* type, uint32_t*) { *type = kDevSoftware; }, Result::NotAvailable},
  };
  for (const Case& c : cases) {
    PresentParams p;
    p.backBufferWidth = 8;
    p.backBufferHeight = 8;
    int type = kDevHardware;
    uint32_t flags = kCreateMixedVertexProcessing | kCreateFpuPreserve | kCreateMultithreaded;
    c.change(&p, &type, &flags);
    device.reset();
    EXPECT_EQ(sys.CreateDevice(type, flags, &p, &device), c.expected) << c.what;
    EXPECT_EQ(device != nullptr, c.expected == Result::Ok) << c.what;
  }
}

TEST(GfxSystem, UnknownWindowedFormatBecomesTheDisplayFormat) {
  System sys;
  PresentParams p;
  p.backBufferWidth = 8;
  p.backBufferHeight = 4;
  p.backBufferFormat = kFmtUnknown;
  p.autoDepthStencil = true;
  p.autoDepthStencilFormat = kFmtD16;
  std::unique_ptr<Device> device;
  ASSERT_EQ(sys.CreateDevice(kDevHardware, kCreateSoftwareVertexProcessing, &p, &device), Result::Ok);
  EXPECT_EQ(p.backBufferFormat, static_cast<uint32_t>(kFmtX8R8G8B8));
  Ref<Surface> back, depth;
  ASSERT_EQ(device->GetBackBuffer(&back), Result::Ok);
  EXPECT_EQ(back->Desc().width, 8u);
  EXPECT_EQ(back->Desc().height, 4u);
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), Result::Ok);
  EXPECT_EQ(depth->Format(), static_cast<uint32_t>(kFmtD16));
  EXPECT_EQ(device->BehaviorFlags() & kCreateSoftwareVertexProcessing, kCreateSoftwareVertexProcessing);
}

}  // namespace
