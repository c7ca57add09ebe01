// Device life: scenes, the scripted loss and reset, the loader thread, the
// window presenter and a golden picture of a small scene.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/gfx/presenter.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using gfxt::MakeDevice;

TEST(GfxDeviceLife, ScenesDoNotNest) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  EXPECT_EQ(d.EndScene(), Result::InvalidCall);
  EXPECT_EQ(d.BeginScene(), Result::Ok);
  EXPECT_EQ(d.BeginScene(), Result::InvalidCall);
  EXPECT_EQ(d.EndScene(), Result::Ok);
  EXPECT_EQ(d.Present(), Result::Ok);
  EXPECT_FALSE(d.InVerticalBlank());
}

TEST(GfxDeviceLife, ScriptedLossRunsItsCourse) {
  auto f = MakeDevice(8, 8, true);
  Device& d = *f->device;
  LossScript script;
  script.presentsBeforeLoss = 2;
  script.lostPolls = 2;
  script.resetResults = {Result::OutOfVideoMemory, Result::DriverInternalError, Result::DeviceLost};
  d.ScriptLoss(script);
  EXPECT_EQ(d.Present(), Result::Ok);
  EXPECT_EQ(d.Present(), Result::Ok);
  EXPECT_EQ(d.Present(), Result::DeviceLost);
  EXPECT_EQ(d.Present(), Result::DeviceLost);
  EXPECT_EQ(d.TestCooperativeLevel(), Result::DeviceLost);
  EXPECT_EQ(d.Reset(&f->params), Result::DeviceLost);  // still lost: no reset yet
  EXPECT_EQ(d.TestCooperativeLevel(), Result::DeviceLost);
  EXPECT_EQ(d.TestCooperativeLevel(), Result::DeviceNotReset);
  // While lost, drawing and clearing succeed and change nothing.
  EXPECT_EQ(d.Clear(kClearTarget, 0xffffffff, 1.0f, 0), Result::Ok);
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], 0u);
  EXPECT_EQ(d.Reset(&f->params), Result::OutOfVideoMemory);
  EXPECT_EQ(d.TestCooperativeLevel(), Result::DeviceNotReset);
  EXPECT_EQ(d.Reset(&f->params), Result::DriverInternalError);
  EXPECT_EQ(d.Reset(&f->params), Result::DeviceLost);
  EXPECT_EQ(d.TestCooperativeLevel(), Result::DeviceNotReset);
  EXPECT_EQ(d.Reset(&f->params), Result::Ok);
  EXPECT_EQ(d.TestCooperativeLevel(), Result::Ok);
  EXPECT_EQ(d.Present(), Result::Ok);  // the script is spent
  EXPECT_EQ(d.Present(), Result::Ok);
}

TEST(GfxDeviceLife, ResetNeedsDefaultPoolReleasedAndRestoresDefaults) {
  auto f = MakeDevice(8, 8, true);
  Device& d = *f->device;
  Ref<Texture> target, managed;
  ASSERT_EQ(d.CreateTexture(16, 16, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &target), Result::Ok);
  ASSERT_EQ(d.CreateTexture(16, 16, 1, 0, kFmtA8R8G8B8, kPoolManaged, &managed), Result::Ok);
  d.SetTexture(0, managed.get());
  d.SetTexture(1, target.get());
  d.SetRenderState(kRsAlphaRef, 77);
  Ref<Surface> oldBack;
  d.GetBackBuffer(&oldBack);
  oldBack.reset();

  EXPECT_EQ(d.Reset(&f->params), Result::InvalidCall);  // the render-target texture is still held
  EXPECT_EQ(d.TestCooperativeLevel(), Result::DeviceNotReset);
  target.reset();
  f->params.backBufferWidth = 12;
  f->params.backBufferHeight = 6;
  ASSERT_EQ(d.Reset(&f->params), Result::Ok);
  uint32_t v = 0;
  d.GetRenderState(kRsAlphaRef, &v);
  EXPECT_EQ(v, 0u);
  Ref<Texture> bound;
  d.GetTexture(0, &bound);
  EXPECT_FALSE(bound);
  Ref<Surface> back, depth;
  d.GetBackBuffer(&back);
  d.GetDepthStencilSurface(&depth);
  EXPECT_EQ(back->Width(), 12u);
  EXPECT_EQ(depth->Height(), 6u);
  Viewport vp;
  d.GetViewport(&vp);
  EXPECT_EQ(vp.width, 12u);
  LockedRect lr;  // managed resources survive
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), Result::Ok);
  managed->UnlockRect(0);
}

TEST(GfxDeviceLife, TargetCopiesAndStretches) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  gfxt::DrawQuad(d, 0, 0, 2, 2, 0xffff0000);
  Ref<Surface> back, copy, small;
  d.GetBackBuffer(&back);
  ASSERT_EQ(d.CreateOffscreenPlainSurface(4, 4, kFmtA8R8G8B8, kPoolSystemMem, &copy), Result::Ok);
  ASSERT_EQ(d.GetRenderTargetData(back.get(), copy.get()), Result::Ok);
  EXPECT_EQ(copy->ReadArgb(1, 1), 0xffff0000u);
  EXPECT_EQ(copy->ReadArgb(2, 2), 0xff000000u);
  ASSERT_EQ(d.CreateRenderTarget(2, 2, kFmtX8R8G8B8, 0, 0, true, &small), Result::Ok);
  Rect src{0, 0, 4, 4};
  ASSERT_EQ(d.StretchRect(back.get(), &src, small.get(), nullptr, kTexfPoint), Result::Ok);
  EXPECT_EQ(small->ReadArgb(0, 0), 0xffff0000u);
  EXPECT_EQ(small->ReadArgb(1, 1), 0xff000000u);
  ASSERT_EQ(d.StretchRect(back.get(), &src, small.get(), nullptr, kTexfLinear), Result::Ok);
  EXPECT_EQ(small->ReadArgb(0, 0), 0xffff0000u);  // two by two averages of one colour
  EXPECT_EQ(small->ReadArgb(1, 0), 0xff000000u);
  Rect outside{0, 0, 5, 4};
  EXPECT_EQ(d.StretchRect(back.get(), &outside, small.get(), nullptr, kTexfPoint), Result::InvalidCall);
  EXPECT_EQ(d.GetRenderTargetData(back.get(), small.get()), Result::InvalidCall);  // not system memory
}

TEST(GfxDeviceLife, LoaderThreadCreatesTexturesWhileTheGameDraws) {
  auto f = MakeDevice(32, 32);
  Device& d = *f->device;
  std::atomic<int> made{0};
  std::thread loader([&] {
    for (int i = 0; i < 40; ++i) {
      Ref<Texture> t;
      if (d.CreateTexture(32, 32, 0, 0, kFmtA8R8G8B8, kPoolManaged, &t) != Result::Ok) continue;
      LockedRect lr;
      if (t->LockRect(0, &lr, nullptr, 0) == Result::Ok) {
        std::memset(lr.bits, i, 32 * 32 * 4);
        t->UnlockRect(0);
      }
      FilterTexture(t.get());
      made.fetch_add(1);
    }
  });
  for (int i = 0; i < 40; ++i) {
    d.BeginScene();
    gfxt::DrawQuad(d, 0, 0, 32, 32, 0xff000000u | static_cast<uint32_t>(i));
    d.EndScene();
    d.Present();
  }
  loader.join();
  EXPECT_EQ(made.load(), 40);
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], 0xff000027u);
}

TEST(GfxDeviceLife, PresenterShowsTheBackBufferInAWindow) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("gfx", 0, 0, 40, 30, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    System sys;
    PresentParams p;  // size left open: taken from the window
    p.window = window;
    p.presentInterval = kPresentIntervalOne;
    std::unique_ptr<Device> device;
    ASSERT_EQ(sys.CreateDevice(kDevHardware, kCreateHardwareVertexProcessing, &p, &device), Result::Ok);
    EXPECT_EQ(p.backBufferWidth, 40u);
    EXPECT_EQ(p.backBufferHeight, 30u);
    device->Clear(kClearTarget, 0xff00ff00, 1.0f, 0);
    EXPECT_EQ(device->Present(), Result::Ok);
    EXPECT_EQ(device->Stats().framesShown, 1u);
    // The dummy driver renders in software into the window's own surface.
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    ASSERT_NE(shown, nullptr);
    uint32_t pixel = 0;
    SDL_LockSurface(shown);
    std::memcpy(&pixel, static_cast<uint8_t*>(shown->pixels) + 10 * shown->pitch + 10 * 4, 4);
    SDL_UnlockSurface(shown);
    uint8_t r, g, b;
    SDL_GetRGB(pixel, shown->format, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 0);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A textured, depth-tested cube in perspective with a blended 2-D panel and
// lines over it; pinned to a golden picture so any change in the raster
// rules shows up.
TEST(GfxDeviceLife, SceneMatchesGoldenPicture) {
  const uint32_t W = 96, H = 72;
  auto f = MakeDevice(W, H, true);
  Device& d = *f->device;
  std::vector<uint32_t> checker(16 * 16);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) checker[y * 16 + x] = ((x / 4 + y / 4) % 2) ? 0xffe0c040 : 0xff3050a0;
  auto tex = gfxt::MakeTexture(d, 16, 16, checker, kFmtA8R8G8B8, 0);
  FilterTexture(tex.get());

  d.Clear(kClearTarget | kClearZBuffer, 0xff101820, 1.0f, 0);
  d.BeginScene();
  // Projection: 60 degrees, aspect W/H, near 1, far 100 (left-handed).
  const float fov = 1.0471976f, n = 1, fa = 100, ys = 1.0f / std::tan(fov / 2), xs = ys * H / W, q = fa / (fa - n);
  float proj[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -n * q, 0};
  const float a = 0.6f, b = 0.5f, ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  // Rotate about y, then about x, then push 4 units away.
  float world[16] = {ca, sa * sb, -sa * cb, 0, 0, cb, sb, 0, sa, -ca * sb, ca * cb, 0, 0, 0, 4, 1};
  d.SetTransform(kTsProjection, proj);
  d.SetTransform(kTsWorld, world);
  d.SetFVF(kFvfSimple);
  d.SetRenderState(kRsCullMode, kCullCcw);
  d.SetTexture(0, tex.get());
  d.SetSamplerState(0, kSampMagFilter, kTexfLinear);
  d.SetSamplerState(0, kSampMinFilter, kTexfLinear);
  d.SetSamplerState(0, kSampMipFilter, kTexfLinear);
  d.SetTextureStageState(0, kTssColorOp, kTopModulate);
  d.SetTextureStageState(0, kTssColorArg1, kTaTexture);
  d.SetTextureStageState(0, kTssColorArg2, kTaDiffuse);
  const uint32_t shades[6] = {0xffffffff, 0xffd0d0d0, 0xffa0a0ff, 0xffffa0a0, 0xffa0ffa0, 0xff808080};
  // Each face: centre axis and two tangent axes.
  const float axes[6][3][3] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                               {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                               {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  std::vector<gfxt::LVertex> faces;
  for (int fi = 0; fi < 6; ++fi) {
    const auto& ax = axes[fi];
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    gfxt::LVertex quad[4];
    for (int c = 0; c < 4; ++c) {
      float p[3];
      for (int k = 0; k < 3; ++k) p[k] = ax[0][k] + corners[c][0] * ax[1][k] + corners[c][1] * ax[2][k];
      quad[c] = {p[0], p[1], p[2], ax[0][0], ax[0][1], ax[0][2], shades[fi], (corners[c][0] + 1) / 2,
                 (1 - corners[c][1]) / 2};
    }
    // Two triangles per face, as a list: (0, 1, 2) and (2, 1, 3).
    for (int k : {0, 1, 2, 2, 1, 3}) faces.push_back(quad[k]);
  }
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, 12, faces.data(), sizeof(gfxt::LVertex)), Result::Ok);

  d.SetFVF(kFvfPreTransformed);
  d.SetTexture(0, nullptr);
  d.SetRenderState(kRsCullMode, kCullNone);
  d.SetRenderState(kRsZEnable, 0);
  d.SetRenderState(kRsAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
  d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  std::vector<gfxt::TLVertex> panel = gfxt::Quad(6, 50, 60, 68, 0x80ffffff);
  panel[0].color = panel[2].color = 0xc0203040;
  d.DrawPrimitiveUP(kPrimTriangleStrip, 2, panel.data(), sizeof(gfxt::TLVertex));
  gfxt::TLVertex lines[] = {{4.5f, 4.5f, 0, 1, 0xffff4040, 0, 0}, {90.5f, 20.5f, 0, 1, 0xff40ff40, 0, 0},
                            {90.5f, 20.5f, 0, 1, 0xff40ff40, 0, 0}, {70.5f, 66.5f, 0, 1, 0xff4040ff, 0, 0}};
  d.DrawPrimitiveUP(kPrimLineList, 2, lines, sizeof(gfxt::TLVertex));
  d.EndScene();

  auto px = gfxt::ReadBackBuffer(d);
  EXPECT_NE(px[(H / 2) * W + W / 2], 0xff101820u);  // the cube is in the middle
  EXPECT_TRUE(gfxt::MatchesGolden("reference_scene", px, W, H));
}

}  // namespace
