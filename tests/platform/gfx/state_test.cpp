// States: defaults, read back, call counters, targets, viewport and clears.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/render_states.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using gfxt::MakeDevice;
using gfxt::Pixel;

TEST(GfxStates, DefaultsOfAFreshDevice) {
  auto f = MakeDevice(8, 8, true);
  Device& d = *f->device;
  d.Reset(&f->params);  // MakeDevice changed two states; a reset brings the defaults back
  struct Case {
    int state;
    uint32_t value;
  } render[] = {{kRsZEnable, 1},         {kRsFillMode, 3},        {kRsShadeMode, 2},     {kRsZWriteEnable, 1},
                {kRsSrcBlend, 2},        {kRsDestBlend, 1},       {kRsCullMode, 3},      {kRsZFunc, 4},
                {kRsAlphaFunc, 8},       {kRsAlphaRef, 0},        {kRsLighting, 1},      {kRsTextureFactor, 0xffffffff},
                {kRsColorWriteEnable, 0xf}, {kRsBlendOp, 1},      {kRsFogEnd, 0x3f800000}, {kRsScissorTestEnable, 0},
                {kRsSrcBlendAlpha, 2},   {kRsDestBlendAlpha, 1},  {kRsAmbient, 0},       {kRsStencilMask, 0xffffffff}};
  for (const Case& c : render) {
    uint32_t v = 0;
    ASSERT_EQ(d.GetRenderState(c.state, &v), Result::Ok) << c.state;
    EXPECT_EQ(v, c.value) << "render state " << c.state;
  }
  uint32_t v;
  d.GetTextureStageState(0, kTssColorOp, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(kTopModulate));
  d.GetTextureStageState(1, kTssColorOp, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(kTopDisable));
  d.GetTextureStageState(3, kTssTexCoordIndex, &v);
  EXPECT_EQ(v, 3u);
  d.GetSamplerState(5, kSampAddressU, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(kTaddWrap));
  d.GetSamplerState(5, kSampMagFilter, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(kTexfPoint));
}

TEST(GfxStates, EveryStateIsStoredAndReadBack) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  int defined = 0;
  for (int s = 7; s <= 210; ++s) {
    uint32_t v = 0;
    if (!IsRenderState(s)) {
      EXPECT_EQ(d.SetRenderState(s, 5), Result::InvalidCall);
      EXPECT_EQ(d.GetRenderState(s, &v), Result::InvalidCall);
      EXPECT_EQ(v, 0xffffffffu);
      continue;
    }
    ++defined;
    ASSERT_EQ(d.SetRenderState(s, 1000u + s), Result::Ok);
    ASSERT_EQ(d.GetRenderState(s, &v), Result::Ok);
    EXPECT_EQ(v, 1000u + s);
  }
  EXPECT_EQ(defined, 103);  // the platform's numbers from 7 to 210
  for (uint32_t stage = 0; stage < 8; ++stage)
    for (int s = 1; s <= 32; ++s) {
      uint32_t v = 0;
      if (d.SetTextureStageState(stage, s, stage * 100 + s) != Result::Ok) continue;
      d.GetTextureStageState(stage, s, &v);
      EXPECT_EQ(v, stage * 100 + s);
    }
  for (uint32_t sampler = 0; sampler < 16; ++sampler)
    for (int s = 1; s <= 13; ++s) {
      uint32_t v = 0;
      ASSERT_EQ(d.SetSamplerState(sampler, s, sampler * 100 + s), Result::Ok);
      d.GetSamplerState(sampler, s, &v);
      EXPECT_EQ(v, sampler * 100 + s);
    }
  uint32_t v;
  EXPECT_EQ(d.SetTextureStageState(8, kTssColorOp, 4), Result::InvalidCall);  // eight stages only
  EXPECT_EQ(d.GetTextureStageState(8, kTssColorOp, &v), Result::InvalidCall);
  EXPECT_EQ(v, 0xffffffffu);
  EXPECT_EQ(d.SetSamplerState(16, kSampAddressU, 1), Result::InvalidCall);
  EXPECT_EQ(d.SetSamplerState(0, 14, 1), Result::InvalidCall);
}

TEST(GfxStates, CallCountersCountEveryCall) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  d.ResetStats();
  d.SetRenderState(kRsAlphaRef, 7);
  d.SetRenderState(kRsAlphaRef, 7);
  d.SetTextureStageState(0, kTssColorOp, 2);
  d.SetSamplerState(0, kSampMinFilter, 2);
  CallStats s = d.Stats();
  EXPECT_EQ(s.Of(Call::SetRenderState), 2u);
  EXPECT_EQ(s.Of(Call::SetTextureStageState), 1u);
  EXPECT_EQ(s.Of(Call::SetSamplerState), 1u);
  EXPECT_EQ(s.Of(Call::DrawPrimitiveUP), 0u);
  d.ResetStats();
  EXPECT_EQ(d.Stats().Of(Call::SetRenderState), 0u);
}

TEST(GfxStates, TransformsMaterialsAndLightsAreKept) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  float m[16], out[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  ASSERT_EQ(d.GetTransform(kTsWorld, out), Result::Ok);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.0f);
  ASSERT_EQ(d.SetTransform(kTsTexture0 + 3, m), Result::Ok);
  ASSERT_EQ(d.GetTransform(kTsTexture0 + 3, out), Result::Ok);
  EXPECT_EQ(out[7], 7.0f);
  EXPECT_EQ(d.SetTransform(1, m), Result::InvalidCall);

  Material mat;
  mat.diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  mat.power = 12.0f;
  d.SetMaterial(mat);
  Material back;
  d.GetMaterial(&back);
  EXPECT_EQ(back.diffuse.g, 0.25f);
  EXPECT_EQ(back.power, 12.0f);

  Light light;
  light.type = 1;
  light.range = 50.0f;
  EXPECT_EQ(d.SetLight(2, light), Result::Ok);
  Light lb;
  ASSERT_EQ(d.GetLight(2, &lb), Result::Ok);
  EXPECT_EQ(lb.range, 50.0f);
  bool on = true;
  ASSERT_EQ(d.GetLightEnable(2, &on), Result::Ok);
  EXPECT_FALSE(on);
  d.LightEnable(2, true);
  d.GetLightEnable(2, &on);
  EXPECT_TRUE(on);
  EXPECT_EQ(d.GetLight(3, &lb), Result::InvalidCall);
  light.type = 9;
  EXPECT_EQ(d.SetLight(3, light), Result::InvalidCall);
}

TEST(GfxStates, RenderTargetResetsViewportAndScissor) {
  auto f = MakeDevice(64, 32);
  Device& d = *f->device;
  Viewport vp{4, 4, 10, 10, 0.0f, 1.0f};
  ASSERT_EQ(d.SetViewport(vp), Result::Ok);
  Viewport tooBig{60, 0, 10, 10, 0.0f, 1.0f};
  EXPECT_EQ(d.SetViewport(tooBig), Result::InvalidCall);
  Ref<Surface> rt;
  ASSERT_EQ(d.CreateRenderTarget(16, 8, kFmtA8R8G8B8, 0, 0, true, &rt), Result::Ok);
  ASSERT_EQ(d.SetRenderTarget(0, rt.get()), Result::Ok);
  Viewport now;
  d.GetViewport(&now);
  EXPECT_EQ(now.width, 16u);
  EXPECT_EQ(now.height, 8u);
  EXPECT_EQ(now.x, 0u);
  Rect sc;
  d.GetScissorRect(&sc);
  EXPECT_EQ(sc.right, 16);
  EXPECT_EQ(sc.bottom, 8);
  EXPECT_EQ(d.SetRenderTarget(0, nullptr), Result::InvalidCall);
  Ref<Texture> plain;
  ASSERT_EQ(d.CreateTexture(8, 8, 1, 0, kFmtA8R8G8B8, kPoolManaged, &plain), Result::Ok);
  EXPECT_EQ(d.SetRenderTarget(0, plain->Level(0)), Result::InvalidCall);  // not a target
  Ref<Surface> got;
  ASSERT_EQ(d.GetRenderTarget(0, &got), Result::Ok);
  EXPECT_EQ(got.get(), rt.get());
}

TEST(GfxClear, HonoursViewportAndScissor) {
  auto f = MakeDevice(16, 16);
  Device& d = *f->device;
  ASSERT_EQ(d.Clear(kClearTarget, 0xff000000, 1.0f, 0), Result::Ok);
  d.SetViewport(Viewport{2, 2, 8, 8, 0.0f, 1.0f});
  d.SetScissorRect(Rect{5, 0, 16, 6});
  d.SetRenderState(kRsScissorTestEnable, 1);
  ASSERT_EQ(d.Clear(kClearTarget, 0xff336699, 1.0f, 0), Result::Ok);  // x 5..9, y 2..5
  d.SetRenderState(kRsScissorTestEnable, 0);
  d.SetViewport(Viewport{12, 12, 2, 2, 0.0f, 1.0f});
  ASSERT_EQ(d.Clear(kClearTarget, 0xffaa0000, 1.0f, 0), Result::Ok);  // scissor off: the whole viewport
  auto px = gfxt::ReadBackBuffer(d);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t expected = 0xff000000;
      if (x >= 5 && x < 10 && y >= 2 && y < 6) expected = 0xff336699;
      if (x >= 12 && x < 14 && y >= 12 && y < 14) expected = 0xffaa0000;
      ASSERT_EQ(Pixel(px, 16, x, y), expected) << x << "," << y;
    }
}

TEST(GfxClear, DepthStencilAndFormats) {
  auto noDepth = MakeDevice(4, 4);
  EXPECT_EQ(noDepth->device->Clear(kClearZBuffer, 0, 1.0f, 0), Result::InvalidCall);
  EXPECT_EQ(noDepth->device->Clear(kClearStencil, 0, 1.0f, 0), Result::InvalidCall);

  auto f = MakeDevice(4, 4, true, kFmtX8R8G8B8);
  Device& d = *f->device;
  ASSERT_EQ(d.Clear(kClearTarget | kClearZBuffer | kClearStencil, 0x12345678, 0.5f, 0x1ff), Result::Ok);
  Ref<Surface> depth, back;
  d.GetDepthStencilSurface(&depth);
  d.GetBackBuffer(&back);
  EXPECT_EQ(depth->Depth()[5], 0x800000u);  // 0.5 of 24 bits, rounded
  EXPECT_EQ(depth->Stencil()[5], 0xffu);
  EXPECT_EQ(back->ReadArgb(1, 1), 0xff345678u);  // X8R8G8B8 reads alpha as opaque

  Ref<Surface> rt;
  ASSERT_EQ(d.CreateRenderTarget(2, 2, kFmtA32B32G32R32F, 0, 0, true, &rt), Result::Ok);
  d.SetRenderTarget(0, rt.get());
  ASSERT_EQ(d.Clear(kClearTarget, 0x80ff0000, 1.0f, 0), Result::Ok);
  Color4 c = rt->ReadPixel(1, 1);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
}

// A clear large enough to be shared among the raster threads writes exactly
// its rectangle, in every row of it, colour, depth and stencil, whatever the
// thread count; depth and stencil apart when only one is asked for.
TEST(GfxClear, SharedAmongThreadsClearsExactlyItsRectangle) {
  constexpr uint32_t kW = 320, kH = 250;
  struct Case {
    int threads;
    Viewport viewport;
    bool scissor;
    Rect scissorRect;
    uint32_t flags;
  } cases[] = {
      {8, {0, 0, kW, kH, 0, 1}, false, {}, kClearTarget | kClearZBuffer | kClearStencil},
      {3, {0, 0, kW, kH, 0, 1}, false, {}, kClearTarget | kClearZBuffer | kClearStencil},
      {5, {7, 3, 301, 233, 0, 1}, false, {}, kClearTarget | kClearZBuffer},
      {7, {1, 1, 318, 247, 0, 1}, true, {13, 9, 299, 240}, kClearTarget | kClearStencil},
      {2, {0, 0, kW, kH, 0, 1}, true, {0, 17, 310, 249}, kClearZBuffer},
      {64, {0, 0, kW, kH, 0, 1}, true, {5, 0, 315, 211}, kClearTarget},
  };
  for (const Case& c : cases) {
    auto f = MakeDevice(kW, kH, true);
    Device& d = *f->device;
    d.SetRasterThreads(c.threads);
    ASSERT_EQ(d.Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xff102030, 1.0f, 0), Result::Ok);
    d.SetViewport(c.viewport);
    d.SetScissorRect(c.scissorRect);
    d.SetRenderState(kRsScissorTestEnable, c.scissor);
    ASSERT_EQ(d.Clear(c.flags, 0x80c0ffee, 0.25f, 7), Result::Ok);
    Rect r{static_cast<int>(c.viewport.x), static_cast<int>(c.viewport.y),
           static_cast<int>(c.viewport.x + c.viewport.width), static_cast<int>(c.viewport.y + c.viewport.height)};
    if (c.scissor)
      r = {std::max(r.left, c.scissorRect.left), std::max(r.top, c.scissorRect.top),
           std::min(r.right, c.scissorRect.right), std::min(r.bottom, c.scissorRect.bottom)};
    auto px = gfxt::ReadBackBuffer(d);
    Ref<Surface> depth;
    ASSERT_EQ(d.GetDepthStencilSurface(&depth), Result::Ok);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const bool in = static_cast<int>(x) >= r.left && static_cast<int>(x) < r.right &&
                        static_cast<int>(y) >= r.top && static_cast<int>(y) < r.bottom;
        const size_t i = static_cast<size_t>(y) * kW + x;
        ASSERT_EQ(Pixel(px, kW, x, y), in && (c.flags & kClearTarget) ? 0x80c0ffeeu : 0xff102030u)
            << c.threads << " threads at " << x << "," << y;
        ASSERT_EQ(depth->Depth()[i], in && (c.flags & kClearZBuffer) ? 0x400000u : 0x1000000u)
            << c.threads << " threads at " << x << "," << y;
        ASSERT_EQ(depth->Stencil()[i], in && (c.flags & kClearStencil) ? 7u : 0u)
            << c.threads << " threads at " << x << "," << y;
      }
  }
  // A 16-byte float target, filled one pixel at a time in its first row.
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  d.SetRasterThreads(6);
  Ref<Surface> rt;
  ASSERT_EQ(d.CreateRenderTarget(300, 240, kFmtA32B32G32R32F, 0, 0, true, &rt), Result::Ok);
  ASSERT_EQ(d.SetRenderTarget(0, rt.get()), Result::Ok);
  ASSERT_EQ(d.Clear(kClearTarget, 0xff000000, 1.0f, 0), Result::Ok);
  d.SetScissorRect(Rect{3, 5, 297, 231});
  d.SetRenderState(kRsScissorTestEnable, 1);
  ASSERT_EQ(d.Clear(kClearTarget, 0xffff0000, 1.0f, 0), Result::Ok);
  for (uint32_t y = 0; y < 240; ++y)
    for (uint32_t x = 0; x < 300; ++x) {
      const bool in = x >= 3 && x < 297 && y >= 5 && y < 231;
      ASSERT_EQ(rt->ReadPixel(x, y).r, in ? 1.0f : 0.0f) << x << "," << y;
    }
}

}  // namespace
