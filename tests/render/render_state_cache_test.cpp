// The device-state cache: a value already on the device is not sent again,
// stage states are silent while a shader is bound, and a sync either forgets
// the cache or mirrors the device.
#include <gtest/gtest.h>

#include "render/render.h"
#include "tests/render/render_test_fixture.h"

namespace {

using rtest::RenderFixture;

TEST_F(RenderFixture, SameValueReachesTheDeviceOnce) {
  struct Case {
    gfx::Call call;
    void (*set)(Render&, uint32_t);
  };
  const Case cases[] = {
      {gfx::Call::SetRenderState, [](Render& r, uint32_t v) { r.SetRenderState(gfx::kRsTextureFactor, v); }},
      {gfx::Call::SetTextureStageState,
       [](Render& r, uint32_t v) { r.SetTextureStageState(3, gfx::kTssColorArg0, v); }},
      {gfx::Call::SetSamplerState, [](Render& r, uint32_t v) { r.SetSamplerState(15, gfx::kSampBorderColor, v); }},
      {gfx::Call::SetFVF, [](Render& r, uint32_t v) { r.SetVertexFormat(v == 7 ? 0x152 : 0x144); }},
  };
  for (const Case& c : cases) {
    uint64_t before = Calls(c.call);
    c.set(render, 7);
    c.set(render, 7);
    EXPECT_EQ(Calls(c.call), before + 1);
    c.set(render, 8);
    EXPECT_EQ(Calls(c.call), before + 2);
  }
  uint32_t value = 0;
  device().GetRenderState(gfx::kRsTextureFactor, &value);
  EXPECT_EQ(value, 8u);
}

TEST_F(RenderFixture, StageStatesAreSilentWhileAShaderIsBound) {
  for (int kind : {0, 1}) {
    QEN_Shader shader(kind);
    uint32_t cached = render.CachedStageState(2, gfx::kTssColorOp);
    if (kind == 0) render.SetVertexShader(&shader);
    else render.SetPixelShader(&shader);
    uint64_t before = Calls(gfx::Call::SetTextureStageState);
    render.SetTextureStageState(2, gfx::kTssColorOp, gfx::kTopAdd);
    EXPECT_EQ(Calls(gfx::Call::SetTextureStageState), before);
    EXPECT_EQ(render.CachedStageState(2, gfx::kTssColorOp), cached);
    // Samplers are not affected by shaders.
    render.SetSamplerState(2, gfx::kSampAddressW, 1);
    EXPECT_EQ(render.CachedSamplerState(2, gfx::kSampAddressW), 1u);
    if (kind == 0) render.SetVertexShader(nullptr);
    else render.SetPixelShader(nullptr);
    render.SetTextureStageState(2, gfx::kTssColorOp, gfx::kTopAdd);
    EXPECT_EQ(Calls(gfx::Call::SetTextureStageState), before + 1);
    render.SetTextureStageState(2, gfx::kTssColorOp, gfx::kTopDisable);  // back for the next round
  }
}

TEST_F(RenderFixture, BindingTheDefaultShaderAgainDoesNothing) {
  QEN_Shader fallback(0);
  render.SetDefaultShaders(&fallback, nullptr);
  render.SetVertexShader(nullptr);  // binds the default
  uint64_t before = Calls(gfx::Call::SetVertexDeclaration);
  render.SetVertexShader(nullptr);
  render.SetVertexShader(&fallback);
  EXPECT_EQ(Calls(gfx::Call::SetVertexDeclaration), before);
  EXPECT_TRUE(render.ShaderBound());
  render.SetDefaultShaders(nullptr, nullptr);
  render.SetVertexShader(nullptr);
  EXPECT_FALSE(render.ShaderBound());
}

TEST_F(RenderFixture, AfterAnEmptySyncEverySetterReachesTheDevice) {
  render.SyncStateCache(false);
  // The defaults went out through the cache; everything else reads "not held".
  EXPECT_EQ(render.CachedRenderState(gfx::kRsZFunc), gfx::kCmpLessEqual);
  EXPECT_EQ(render.CachedRenderState(gfx::kRsFogDensity), Render::kNotHeld);
  EXPECT_EQ(render.CachedStageState(5, gfx::kTssAlphaArg1), Render::kNotHeld);
  uint32_t deviceValue = 0;
  device().GetRenderState(gfx::kRsFogDensity, &deviceValue);
  uint64_t before = Calls(gfx::Call::SetRenderState);
  render.SetRenderState(gfx::kRsFogDensity, deviceValue);  // equal to the device's value, still sent
  EXPECT_EQ(Calls(gfx::Call::SetRenderState), before + 1);
  uint32_t stageValue = render.Platform_GetTextureStageState(5, gfx::kTssAlphaArg1);
  before = Calls(gfx::Call::SetTextureStageState);
  render.SetTextureStageState(5, gfx::kTssAlphaArg1, stageValue);
  EXPECT_EQ(Calls(gfx::Call::SetTextureStageState), before + 1);
}

TEST_F(RenderFixture, AFillingSyncMirrorsTheDevice) {
  device().SetRenderState(gfx::kRsFogDensity, 0x3f000000u);  // behind the cache's back
  render.SyncStateCache(true);
  EXPECT_EQ(render.CachedRenderState(gfx::kRsFogDensity), 0x3f000000u);
  uint64_t before = Calls(gfx::Call::SetRenderState);
  render.SetRenderState(gfx::kRsFogDensity, 0x3f000000u);
  render.SetRenderState(gfx::kRsZFunc, gfx::kCmpLessEqual);
  EXPECT_EQ(Calls(gfx::Call::SetRenderState), before);
}

TEST_F(RenderFixture, DefaultStatesAreOnTheDevice) {
  struct Expect {
    int state;
    uint32_t value;
  };
  const Expect render_states[] = {
      {gfx::kRsZEnable, 1},          {gfx::kRsZFunc, 4},          {gfx::kRsCullMode, 2},
      {gfx::kRsScissorTestEnable, 1}, {gfx::kRsSrcBlend, 5},       {gfx::kRsDestBlend, 6},
      {gfx::kRsAlphaFunc, 7},        {gfx::kRsAlphaRef, 1},       {gfx::kRsSeparateAlphaBlendEnable, 1},
      {gfx::kRsFogTableMode, 3},     {gfx::kRsClipping, 1},
      {gfx::kRsMultisampleAntialias, 0},
  };
  for (const Expect& e : render_states) {
    uint32_t v = 0;
    device().GetRenderState(e.state, &v);
    EXPECT_EQ(v, e.value) << e.state;
  }
  EXPECT_EQ(render.Platform_GetTextureStageState(0, gfx::kTssColorOp), gfx::kTopModulate);
  EXPECT_EQ(render.Platform_GetTextureStageState(1, gfx::kTssColorArg1), gfx::kTaTexture);
  for (int stage : {0, 7, 15}) {
    EXPECT_EQ(render.Platform_GetSamplerState(stage, gfx::kSampMinFilter), gfx::kTexfLinear);
    EXPECT_EQ(render.Platform_GetSamplerState(stage, gfx::kSampAddressV), gfx::kTaddClamp);
  }
}

TEST_F(RenderFixture, TransformsViewportAndFog) {
  // The viewport is clipped to the back buffer and sent once for equal values.
  uint64_t before = Calls(gfx::Call::SetViewport);
  EXPECT_TRUE(render.SetDeviceViewport(2, 3, 30, 20));
  EXPECT_TRUE(render.SetDeviceViewport(2, 3, 30, 20));
  EXPECT_EQ(Calls(gfx::Call::SetViewport), before + 1);
  EXPECT_TRUE(render.SetDeviceViewport(-10, -10, 30, 30));
  gfx::Viewport vp;
  device().GetViewport(&vp);
  EXPECT_EQ(vp.x, 0u);
  EXPECT_EQ(vp.width, 20u);
  // Texture transforms move the translation into the third row.
  Matrix m = Matrix::Identity();
  m.m[3][0] = 0.5f;
  m.m[3][1] = 0.25f;
  render.SetTextureTransform(1, m);
  float stored[16];
  device().GetTransform(gfx::kTsTexture0 + 1, stored);
  EXPECT_FLOAT_EQ(stored[8], 0.5f);
  EXPECT_FLOAT_EQ(stored[9], 0.25f);
  EXPECT_EQ(render.CachedStageState(1, gfx::kTssTextureTransformFlags), 2u);
  render.ClearTextureTransform(1);
  EXPECT_EQ(render.CachedStageState(1, gfx::kTssTextureTransformFlags), 0u);
  // Fog start goes out negated when the device lacks w-fog.
  render.SetFogInverse(true);
  render.SetFogStart(10.0f);
  render.SyncStateCache(false);
  uint32_t bits = 0;
  device().GetRenderState(gfx::kRsFogStart, &bits);
  float sent;
  std::memcpy(&sent, &bits, sizeof sent);
  EXPECT_FLOAT_EQ(sent, -10.0f);
}

}  // namespace
