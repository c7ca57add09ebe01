// Device creation, shut-down, host devices, pixel-format descriptions and the
// Platform_ operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/render.h"
#include "render/drawables.h"
#include "image/texture_io.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

using rtest::RenderFixture;

class CountingSink : public RenderEventSink {
 public:
  void Init(int count) override { initCount = count; }
  void Fire(int, const char*) override {}
  int initCount = 0;
};

TEST(RenderInit, CreatesTheDeviceWithTheFormatChoices) {
  Render r;
  CountingSink sink;
  r.SetEventSink(&sink);
  ASSERT_TRUE(r.InitDefaults(320, 200, 32, 60, nullptr, 0, false, true));
  const RenderPlatform& p = r.Platform();
  ASSERT_NE(p.device, nullptr);
  EXPECT_EQ(p.deviceType, gfx::kDevHardware);
  EXPECT_EQ(r.DeviceSetup().vertexProcessing, gfx::kCreateHardwareVertexProcessing);
  EXPECT_EQ(p.device->BehaviorFlags(), gfx::kCreateHardwareVertexProcessing | gfx::kCreateFpuPreserve |
                                           gfx::kCreateMultithreaded);
  // Windowed: the display's format comes first; D24S8 is the first depth format.
  EXPECT_EQ(r.DeviceSetup().backBufferFormat, 22u);
  EXPECT_EQ(r.DeviceSetup().depthStencilFormat, 75u);
  EXPECT_TRUE(r.DeviceSetup().stencilPresent);
  // What the start-up line then reports is there: the plane, and the
  // two-sided stencil test the device claims.
  gfx::Ref<gfx::Surface> depthStencil;
  ASSERT_EQ(p.device->GetDepthStencilSurface(&depthStencil), gfx::Result::Ok);
  EXPECT_TRUE(depthStencil->HasStencil());
  uint32_t unused = 0;
  EXPECT_NE(r.GetDeviceCap(4, &unused), 0u);
  EXPECT_EQ(p.present.presentInterval, gfx::kPresentIntervalOne);
  EXPECT_EQ(p.present.swapEffect, gfx::kSwapDiscard);
  // 32-bit lists: 20 is refused, so 22 opaque and 21 alpha; the 16-bit forms 23 and 26.
  EXPECT_EQ(r.DeviceSetup().textureRGBFormat, 22u);
  EXPECT_EQ(r.DeviceSetup().textureARGBFormat, 21u);
  EXPECT_EQ(r.DeviceSetup().textureRGBFormatLow, 23u);
  EXPECT_EQ(r.DeviceSetup().textureARGBFormatLow, 26u);
  EXPECT_EQ(r.DeviceSetup().bumpFormat, 0u);
  EXPECT_FALSE(r.DeviceSetup().bumpMapping);
  EXPECT_FALSE(r.Fog().inverse);
  EXPECT_EQ(r.Options().maxTextureWidth, 4096);
  EXPECT_TRUE(r.DeviceSetup().colorTargetsSupported);
  EXPECT_TRUE(r.DeviceSetup().depthTargetsSupported);
  EXPECT_FLOAT_EQ(r.Screen().screenScaleX, 320.0f / 1024.0f);
  EXPECT_FLOAT_EQ(r.Screen().scale2DY, 200.0f / 768.0f);
  EXPECT_EQ(sink.initCount, RENDER_EVENT_COUNT);

  // Shared buffers, the default material; the two probes are gone again.
  ASSERT_NE(r.SharedVertices(), nullptr);
  ASSERT_NE(r.SharedIndices(), nullptr);
  EXPECT_EQ(r.SharedVertices()->device->Length(), 20000u * 28u);
  EXPECT_EQ(r.SharedVertices()->vertexFormat, 0x144u);
  EXPECT_EQ(r.SharedVertices()->device->Usage(), gfx::kUsageWriteOnly);
  EXPECT_EQ(r.SharedIndices()->device->Length(), 20000u * 2u);
  EXPECT_EQ(r.SharedIndices()->device->Format(), gfx::kFmtIndex16);
  ASSERT_NE(r.DefaultMaterial(), nullptr);
  EXPECT_EQ(r.DefaultMaterial()->name, "Default_Material");
  EXPECT_TRUE(r.DefaultMaterial()->isDefault);
  EXPECT_EQ(r.Resources().size(), 3u);
  // Ambient from the light count; the right-handed perspective on the device.
  uint32_t ambient = 0;
  p.device->GetRenderState(gfx::kRsAmbient, &ambient);
  EXPECT_EQ(ambient, 0xff000000u);
  float projection[16];
  p.device->GetTransform(gfx::kTsProjection, projection);
  Matrix expected;
  Matrix::SetPerspective(0.785398f, 320.0f / 200.0f, 1.0f, 100000.0f, &expected, true);
  EXPECT_EQ(std::memcmp(projection, expected.m, sizeof projection), 0);
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) EXPECT_EQ(r.OpBuffer(i).capacity, 131072u);
}

TEST(RenderInit, WithoutLightsAmbientIsGrey) {
  Render r;
  // A host system that reports no lights; the renderer still creates its own device on it.
  gfx::System system;
  gfx::Caps caps;
  caps.maxActiveLights = 0;
  system.SetCaps(caps);
  std::unique_ptr<gfx::Device> device;
  gfx::PresentParams pp;
  pp.backBufferWidth = 32;
  pp.backBufferHeight = 32;
  pp.autoDepthStencil = true;
  pp.autoDepthStencilFormat = gfx::kFmtD16;
  ASSERT_EQ(system.CreateDevice(gfx::kDevReference, gfx::kCreateHardwareVertexProcessing, &pp, &device),
            gfx::Result::Ok);
  r.SetHostDevice(&system, device.get());
  ASSERT_TRUE(r.InitDefaults(32, 32, 32, 0, nullptr, 0, false, false));
  uint32_t ambient = 0;
  device->GetRenderState(gfx::kRsAmbient, &ambient);
  EXPECT_EQ(ambient, 0xffc8c8c8u);
  r.SetLighting(true);
  EXPECT_FALSE(r.GetLighting());
}

TEST(RenderInit, FailuresLogTheirLines) {
  struct Case {
    uint32_t depth;
    bool fullScreen;
    bool ok;
  };
  // A depth of 8 in full screen tries no back-buffer format at all; 16 has no
  // 16-bit back buffer here but windowed mode tries the display's format first.
  const Case cases[] = {{8, true, false}, {16, true, false}, {16, false, true}, {24, false, true}};
  for (const Case& c : cases) {
    kt::LogCapture log;
    Render r;
    EXPECT_EQ(r.InitDefaults(64, 64, c.depth, 0, nullptr, 0, c.fullScreen, false), c.ok) << c.depth;
    EXPECT_EQ(log.Contains("[Render::Init]-> CreateDevice Fail!"), !c.ok) << c.depth;
    EXPECT_EQ(r.Device() == nullptr, !c.ok);
  }
}

TEST(RenderInit, HostDeviceIsUsedAndNeverReleased) {
  gfx::System system;
  std::unique_ptr<gfx::Device> device;
  gfx::PresentParams pp;
  pp.backBufferWidth = 40;
  pp.backBufferHeight = 30;
  pp.backBufferFormat = gfx::kFmtA8R8G8B8;
  pp.autoDepthStencil = true;
  pp.autoDepthStencilFormat = gfx::kFmtD16;
  ASSERT_EQ(system.CreateDevice(gfx::kDevReference, gfx::kCreateSoftwareVertexProcessing, &pp, &device),
            gfx::Result::Ok);
  {
    Render r;
    r.SetHostDevice(&system, device.get());
    ASSERT_TRUE(r.InitDefaults(40, 30, 32, 0, nullptr, 0, false, false));
    EXPECT_EQ(r.Device(), device.get());
    EXPECT_EQ(r.DeviceSetup().backBufferFormat, 21u);
    EXPECT_EQ(r.DeviceSetup().depthStencilFormat, 80u);
    EXPECT_FALSE(r.DeviceSetup().stencilPresent);
    r.Shutdown();
    r.Shutdown();  // twice: nothing more to release
  }
  // The host's device is still alive and usable.
  EXPECT_EQ(device->Clear(gfx::kClearTarget, 0xff00ff00u, 1.0f, 0), gfx::Result::Ok);
}

TEST(RenderInit, HostDeviceWithoutDepthSurfaceFails) {
  gfx::System system;
  std::unique_ptr<gfx::Device> device;
  gfx::PresentParams pp;
  pp.backBufferWidth = 16;
  pp.backBufferHeight = 16;
  ASSERT_EQ(system.CreateDevice(gfx::kDevReference, gfx::kCreateHardwareVertexProcessing, &pp, &device),
            gfx::Result::Ok);
  kt::LogCapture log;
  Render r;
  r.SetHostDevice(&system, device.get());
  EXPECT_FALSE(r.InitDefaults(16, 16, 32, 0, nullptr, 0, false, false));
  EXPECT_TRUE(log.Contains("[Render::Init]-> We can get information about depthStencil from the device"));
}

TEST(RenderInit, ShutdownReleasesEverythingAndCanInitAgain) {
  Render r;
  ASSERT_TRUE(r.InitDefaults(32, 32, 32, 0, nullptr, 0, false, false));
  r.Shutdown();
  EXPECT_EQ(r.Device(), nullptr);
  EXPECT_TRUE(r.Resources().empty());
  EXPECT_EQ(r.OpBuffer(RENDER_BUFFER_2D).capacity, 0u);
  EXPECT_EQ(r.DeviceSetup().displayMode, 0);
  r.Shutdown();
  ASSERT_TRUE(r.InitDefaults(32, 32, 32, 0, nullptr, 0, false, false));
  EXPECT_NE(r.Device(), nullptr);
}

TEST(RenderInit, DeviceCaps) {
  Render r;
  ASSERT_TRUE(r.InitDefaults(32, 32, 32, 0, nullptr, 0, false, false));
  uint32_t out = 0;
  EXPECT_EQ(r.GetDeviceCap(1, &out), 1u);
  EXPECT_EQ(out, 8u);
  EXPECT_EQ(r.GetDeviceCap(2, nullptr), gfx::kCursorCapsColor);
  EXPECT_EQ(r.GetDeviceCap(3, nullptr), 0u);
  EXPECT_EQ(r.GetDeviceCap(4, nullptr), gfx::kStencilCapsTwoSided);  // the device draws two-sided stencil
  EXPECT_EQ(r.GetDeviceCap(9, nullptr), 0u);
  EXPECT_EQ(r.GetMaxLights(), 8u);
  EXPECT_TRUE(r.SetWindowed());
}

// --- Pixel formats

TEST(RenderFormatInfo, DescribesTheTableRows) {
  PixelFormatInfo f;
  ASSERT_TRUE(Render::GetFormatInfo(23, &f));
  EXPECT_EQ(f.format, 23u);
  EXPECT_EQ(f.redBits, 5u);
  EXPECT_EQ(f.redShift, 11u);
  EXPECT_EQ(f.redMask, 0xf800u);
  EXPECT_EQ(f.redLoss, 3u);
  EXPECT_EQ(f.greenLoss, 2u);
  EXPECT_EQ(f.blueLoss, 3u);
  EXPECT_EQ(f.bitsPerPixel, 16u);
  ASSERT_TRUE(Render::GetFormatInfo(75, &f));
  EXPECT_EQ(f.depthBits, 24u);
  EXPECT_EQ(f.stencilBits, 8u);
  EXPECT_EQ(f.bitsPerPixel, 0u);
  EXPECT_FALSE(Render::GetFormatInfo(28, &f));
  EXPECT_EQ(f.format, 28u);
  EXPECT_EQ(f.compressed, 0u);
}

// A row that sets no channel leaves no trace of what the caller's record held.
TEST(RenderFormatInfo, StartsFromAZeroedRecord) {
  for (uint32_t format : {27u, 41u, 75u, 114u}) {
    PixelFormatInfo f;
    std::memset(&f, 0x5a, sizeof f);
    ASSERT_TRUE(Render::GetFormatInfo(format, &f));
    EXPECT_EQ(f.redBits, 0u) << format;
    EXPECT_EQ(f.redMask, 0u) << format;
    EXPECT_EQ(f.redLoss, 8u) << format;
    EXPECT_EQ(f.alphaLoss, 8u) << format;
    EXPECT_EQ(f.greenShift, 0u) << format;
  }
  PixelFormatInfo dxt;
  std::memset(&dxt, 0x5a, sizeof dxt);
  ASSERT_TRUE(Render::GetFormatInfo(static_cast<uint32_t>(gfx::kFmtDxt1), &dxt));
  EXPECT_EQ(dxt.compressed, 1u);
  EXPECT_EQ(dxt.bitsPerPixel, 4u);
  EXPECT_EQ(dxt.depthBits, 0u);
}

// --- Platform operations

TEST_F(RenderFixture, SharedVertexLockStartsNoLaterThanVertex19996) {
  for (uint32_t first : {20000u, 25000u, 19996u}) {
    auto* p = static_cast<uint8_t*>(render.Platform_LockSharedVertices(first));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0, 4 * 28);
    p[0] = 0xab;
    render.Platform_UnlockSharedVertices();
    EXPECT_EQ(render.SharedVertices()->device->Data()[19996 * 28], 0xab) << first;
    EXPECT_FALSE(render.SharedVertices()->device->IsLocked());
  }
  // Locked twice: the kept pointer.
  void* a = render.Platform_LockSharedIndices(0);
  EXPECT_EQ(render.Platform_LockSharedIndices(500), a);
  render.Platform_UnlockSharedIndices();
}

TEST_F(RenderFixture, IndexBufferOfUnknownSizeMakesNoDeviceCall) {
  QEN_IndexBuffer buffer;
  buffer.indexCount = 10;
  buffer.indexSize = 3;
  uint64_t before = Calls(gfx::Call::CreateIndexBuffer);
  EXPECT_FALSE(render.Platform_NewIndexBuffer(&buffer));
  EXPECT_EQ(Calls(gfx::Call::CreateIndexBuffer), before);
  buffer.indexSize = 4;
  EXPECT_TRUE(render.Platform_NewIndexBuffer(&buffer));
  EXPECT_EQ(buffer.device->Format(), gfx::kFmtIndex32);
  EXPECT_EQ(buffer.device->Length(), 40u);
}

TEST_F(RenderFixture, NewTextureFailureLogsTheErrorName) {
  QEN_Texture texture;
  texture.width = 512;
  texture.height = 512;
  texture.format = gfx::kFmtA8R8G8B8;
  device().SetMemoryBudget(device().VideoMemoryHeld() + 1024);
  kt::LogCapture log;
  EXPECT_FALSE(render.Platform_NewTexture(&texture, 0, gfx::kPoolDefault, nullptr, 0));
  EXPECT_TRUE(log.Contains("Platform_NewTexture Error :: Out of Video Memory :: w:512 h:512 maps:1 rt:0 fmt:21 pool:0"));
  device().SetMemoryBudget(0);
  texture.format = 41;  // paletted: refused by this device
  log.Clear();
  EXPECT_FALSE(render.Platform_NewTexture(&texture, 0, gfx::kPoolManaged, nullptr, 0));
  EXPECT_TRUE(log.Contains("Platform_NewTexture Error :: Invalid Call"));
  // Mipmaps asked for: a full chain, filtered down from level 0.
  texture.format = gfx::kFmtA8R8G8B8;
  texture.flags = TEXTURE_FLAG_MIPMAPS;
  texture.width = texture.height = 4;
  ASSERT_TRUE(render.Platform_NewTexture(&texture, 0, gfx::kPoolManaged, nullptr, 0));
  EXPECT_EQ(texture.device->LevelCount(), 3u);
}

TEST_F(RenderFixture, ViewportScissorAndCapture) {
  ASSERT_TRUE(render.Platform_SetViewport(4, 6, 20, 10));
  gfx::Viewport vp;
  device().GetViewport(&vp);
  EXPECT_EQ(vp.x, 4u);
  EXPECT_EQ(vp.height, 10u);
  EXPECT_FLOAT_EQ(vp.maxZ, 1.0f);
  ASSERT_TRUE(render.Platform_SetScissorRect(1, 2, 3, 4));
  gfx::Rect rect;
  device().GetScissorRect(&rect);
  EXPECT_EQ(rect.right, 4);
  EXPECT_EQ(rect.bottom, 6);
  // The capture copies what is on the back buffer.
  render.Platform_SetViewport(0, 0, rtest::kWidth, rtest::kHeight);
  render.SetScissor(0, 0, rtest::kWidth, rtest::kHeight);
  render.Clear(true, false, false, 0xff123456u, 1.0f, 0);
  QEN_Surface* capture = render.Platform_CaptureBackBuffer();
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->name, "sfc");
  EXPECT_EQ(capture->width, static_cast<uint32_t>(rtest::kWidth));
  EXPECT_EQ(capture->device->ReadArgb(5, 5) & 0xffffffu, 0x123456u);
  render.ReleaseResource(capture);
}

TEST_F(RenderFixture, ColorTargetSwitchAndBackBufferRestore) {
  QEN_RenderTarget* target = render.NewRenderTarget("rt", 16, 16, 0);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(render.SetRenderTarget(0, target));
  gfx::Ref<gfx::Surface> bound;
  device().GetRenderTarget(0, &bound);
  EXPECT_EQ(bound.get(), target->surface.get());
  ASSERT_TRUE(render.SetRenderTarget(0, nullptr));
  device().GetRenderTarget(0, &bound);
  EXPECT_EQ(bound.get(), render.Platform().backBuffer.get());
  render.ReleaseResource(target);
}

}  // namespace
