// Transforms, lights, fog and viewport through the state cache: requests are
// kept while a shader hides the fixed-function states, the viewport is clipped
// to the back buffer and repeated values stay off the device.
#include <gtest/gtest.h>

#include <cstring>

#include "render/render.h"
#include "tests/render/render_test_caps.h"
#include "tests/render/render_test_fixture.h"

namespace {

using rtest::RenderFixture;

float DeviceFloat(gfx::Device& d, int state) {
  uint32_t bits = 0;
  d.GetRenderState(state, &bits);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST_F(RenderFixture, FogInverseSendsTheNegatedDistance) {
  render.SetFogInverse(true);
  render.SetFogStart(10.0f);
  render.SetFogEnd(50.0f);
  EXPECT_FLOAT_EQ(DeviceFloat(device(), gfx::kRsFogStart), -10.0f);
  EXPECT_FLOAT_EQ(DeviceFloat(device(), gfx::kRsFogEnd), -50.0f);
  EXPECT_FLOAT_EQ(render.Fog().start, 10.0f);
  render.SetFogInverse(false);
  render.SetFogStart(12.0f);
  EXPECT_FLOAT_EQ(DeviceFloat(device(), gfx::kRsFogStart), 12.0f);
}

TEST_F(RenderFixture, FogRequestsWaitWhileAShaderIsBound) {
  render.SetFogStart(1.0f);
  render.SetFogColor(0xff000000u);
  QEN_Shader shader(1);
  render.SetPixelShader(&shader);
  uint64_t before = Calls(gfx::Call::SetRenderState);
  render.SetFogStart(25.0f);
  render.SetFogColor(0xff336699u);
  render.SetFogTableMode(1);
  render.SetFogDensity(0.5f);
  render.SetRangeFog(true);
  EXPECT_EQ(Calls(gfx::Call::SetRenderState), before);
  EXPECT_FLOAT_EQ(render.Fog().start, 25.0f);
  EXPECT_EQ(render.Fog().color, 0xff336699u);
  render.SyncStateCache(false);  // no shader afterwards: the defaults apply the requests
  EXPECT_FLOAT_EQ(DeviceFloat(device(), gfx::kRsFogStart), 25.0f);
  uint32_t color = 0;
  device().GetRenderState(gfx::kRsFogColor, &color);
  EXPECT_EQ(color, 0xff336699u);
}

TEST_F(RenderFixture, ViewportIsClippedToTheBackBuffer) {
  struct Case {
    int x, y, w, h;
    RenderRect stored;
  };
  const Case cases[] = {
      {-10, -10, 30, 20, {0, 0, 20, 10}},
      {50, 40, 100, 100, {50, 40, 14, 8}},
      {100, 100, 10, 10, {0, 0, 0, 0}},
      {8, 4, 16, 16, {8, 4, 16, 16}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(render.SetDeviceViewport(c.x, c.y, c.w, c.h));
    RenderRect v = render.GetDeviceViewport();
    EXPECT_EQ(v.x, c.stored.x);
    EXPECT_EQ(v.y, c.stored.y);
    EXPECT_EQ(v.width, c.stored.width);
    EXPECT_EQ(v.height, c.stored.height);
    gfx::Viewport d;
    render.GetDeviceViewport(&d);
    EXPECT_EQ(d.width, static_cast<uint32_t>(c.stored.width));
    EXPECT_FLOAT_EQ(d.maxZ, 1.0f);
  }
}

TEST_F(RenderFixture, RepeatedViewportStaysOffTheDeviceButScissorDoesNot) {
  render.SetDeviceViewport(RenderRect{1, 2, 30, 20});
  uint64_t viewports = Calls(gfx::Call::SetViewport);
  render.SetDeviceViewport(1, 2, 30, 20);
  EXPECT_EQ(Calls(gfx::Call::SetViewport), viewports);
  uint64_t scissors = Calls(gfx::Call::SetScissorRect);
  render.SetScissor(RenderRect{1, 2, 30, 20});
  render.SetScissor(1, 2, 30, 20);
  EXPECT_EQ(Calls(gfx::Call::SetScissorRect), scissors + 2);
  gfx::Rect r;
  device().GetScissorRect(&r);
  EXPECT_EQ(r.right, 31);  // right and bottom exclusive
  EXPECT_EQ(r.bottom, 22);
  EXPECT_EQ(render.GetScissor().width, 30);
}

TEST(RenderLightsTest, WithoutLightsLightingStaysOff) {
  gfx::Caps caps;
  caps.maxActiveLights = 0;
  rtest::CapsRender none(caps);
  ASSERT_TRUE(none.ok);
  none.render->SetLighting(true);
  EXPECT_FALSE(none.render->GetLighting());
  uint32_t value = 1;
  none.device->GetRenderState(gfx::kRsLighting, &value);
  EXPECT_EQ(value, 0u);
}

TEST_F(RenderFixture, LightsSpecularAndAmbient) {
  gfx::Light light;
  light.type = 3;
  light.direction[2] = 1.0f;
  render.SetLight(2, light);
  render.EnableLight(2);
  EXPECT_TRUE(render.GetLightEnabled(2));
  gfx::Light back;
  ASSERT_TRUE(render.GetLight(2, &back));
  EXPECT_EQ(back.type, 3u);
  render.DisableLight(2);
  EXPECT_FALSE(render.GetLightEnabled(2));

  render.SetSpecularAllowed(false);
  render.SetSpecular(true);
  EXPECT_EQ(render.CachedRenderState(gfx::kRsSpecularEnable), 0u);
  render.SetSpecularAllowed(true);
  render.SetSpecular(true);
  EXPECT_EQ(render.CachedRenderState(gfx::kRsSpecularEnable), 1u);

  render.SetAmbientColor(0xff102030u);
  EXPECT_EQ(render.GetAmbientColor(), 0xff102030u);
}

TEST_F(RenderFixture, TextureTransformMovesTheTranslationUpAndMatricesMultiply) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = 0.5f;
  m.m[3][1] = 0.25f;
  render.SetTextureTransform(1, m);
  EXPECT_FLOAT_EQ(render.GetTextureMatrix(1).m[2][0], 0.5f);
  EXPECT_FLOAT_EQ(render.GetTextureMatrix(1).m[2][1], 0.25f);
  EXPECT_EQ(render.CachedStageState(1, gfx::kTssTextureTransformFlags), 2u);
  render.ClearTextureTransform(1);
  EXPECT_EQ(render.CachedStageState(1, gfx::kTssTextureTransformFlags), 0u);
  EXPECT_FLOAT_EQ(render.GetTextureMatrix(1).m[2][0], 0.0f);

  Matrix world, view, projection;
  Matrix::SetTranslationXYZ(1, 2, 3, &world);
  Matrix::SetScalingXYZ(2, 2, 2, &view);
  Matrix::SetRotationZ(0.5f, &projection);
  render.SetWorldMatrix(world, true);
  render.SetViewMatrix(view, true);
  render.SetProjectionMatrix(projection, true, false);
  Matrix wv, wvp, vp;
  Matrix::Multiply(&wv, world, view);
  Matrix::Multiply(&wvp, wv, projection);
  Matrix::Multiply(&vp, view, projection);
  Matrix got = render.GetWorldViewProjMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(got.m[r][c], wvp.m[r][c]);
      EXPECT_FLOAT_EQ(render.GetViewProjMatrix().m[r][c], vp.m[r][c]);
      EXPECT_FLOAT_EQ(render.GetWorldViewMatrix().m[r][c], wv.m[r][c]);
    }
  uint64_t before = Calls(gfx::Call::SetTransform);
  render.SetWorldIdentity();
  render.SetWorldIdentity();
  EXPECT_EQ(Calls(gfx::Call::SetTransform), before + 1);
}

}  // namespace
