// The deferred draw and the post effects in pictures: a small scene drawn
// into both G-buffer targets, and each effect applied to a picture and a
// depth target the test draws, compared with golden pictures at 160 x 120.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene3d/deferred_effects.h"
#include "platform/gfx/surface.h"
#include "scene3d/qen_scene_light.h"
#include "tests/scene3d/deferred_test_support.h"
#include "tests/scene3d/scene_golden.h"

namespace {

using s3deferred::kH;
using s3deferred::kW;

// Three quads facing the viewer at different depths, drawn by the layer hook
// (the camera and the renderer's matrices are the identity).
class QuadScene : public QEN_Scene {
 public:
  using QEN_Scene::QEN_Scene;
  void DrawLayerServices(int32_t layer) override {
    if (layer != 0 || !render_) return;
    Quad(-0.8f, -0.6f, 0.2f, 0.6f, 0.8f, 0xffd04020u);
    Quad(-0.3f, -0.8f, 0.7f, 0.3f, 0.5f, 0xff2060e0u);
    Quad(0.1f, 0.1f, 0.9f, 0.9f, 0.2f, 0xffe0e0e0u);
  }
  void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
    const float a[3] = {x0, y0, z}, b[3] = {x0, y1, z}, c[3] = {x1, y0, z}, d[3] = {x1, y1, z};
    const float normal[3] = {0.3f * x0, 0.2f, -1.0f};
    render_->Draw().Quad3D(nullptr, a, c, d, b, colour, 0, 0, 1, 1, 0, 0,
                           normal);  // round the edge, front faces anticlockwise
  }
};

class DeferredGolden : public s3deferred::DeferredFixture {
 protected:
  void SetUp() override {
    DeferredFixture::SetUp();
    scene.reset();
    scene = std::make_unique<QuadScene>(Vec3(100, 100, 100));
    scene->Init(QEN_String("quads"), QEN_String(""), nullptr, &render, nullptr, &host);
    scene->SetState(SCENE_STATE_READY);
    scene->initialised_ = 1;
    scene->in_view_ = 1;
    scene->frame_camera_ = &camera;
    camera.SetViewMatrix(Matrix::Identity());
    camera.SetProjectionMatrix(Matrix::Identity());
    camera.far_plane = 1.0f;
    camera.eye = Vec3(0, 0, -1);
    render.SetViewMatrix(Matrix::Identity(), true);
    render.SetProjectionMatrix(Matrix::Identity(), true, false);
    // Quads carry no object of their own: "xParency" is the default material's alpha.
    render.DefaultMaterial()->alpha = 1.0f;
    ShaderModel(true);
    ASSERT_TRUE(scene->HasDeferred());
  }

  std::vector<uint32_t> BackBuffer() {
    std::vector<uint32_t> argb;
    render.Device()->ReadBack(render.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;
    return argb;
  }

  // The four floats of the depth target as a picture: red the depth, green
  // and blue the normal's x and y, each from -1..1 to 0..255.
  std::vector<uint32_t> DepthPicture() {
    gfx::Surface* surface = scene->depth_rt_->surface.get();
    std::vector<uint32_t> argb;
    for (int y = 0; y < kH; ++y) {
      const auto* row = reinterpret_cast<const float*>(surface->Bits() + static_cast<size_t>(y) * surface->Pitch());
      for (int x = 0; x < kW; ++x) {
        const float* p = row + 4 * x;
        const auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        argb.push_back(0xff000000u | byte(p[0]) << 16 | byte(p[1] * 0.5f + 0.5f) << 8 | byte(p[2] * 0.5f + 0.5f));
      }
    }
    return argb;
  }

  std::vector<uint32_t> DrawFrame() {
    EXPECT_TRUE(render.ClearViewport());
    render.SetLighting(true);
    render.SetAmbientColor(0xff303030u);
    gfx::Light sun;
    sun.type = 3;
    sun.diffuse = {0.9f, 0.9f, 0.8f, 1};
    sun.direction[0] = 0.2f, sun.direction[1] = -0.3f, sun.direction[2] = 1.0f;
    render.SetLight(0, sun);
    render.EnableLight(0);
    EXPECT_TRUE(scene->Draw());
    render.FlushOperations(true, true, true, false);
    return BackBuffer();
  }

  // The test's picture: a gradient sky, a bright panel, a dark bar and a
  // red block; the depth target's red: far at the left, near at the right,
  // with a near block in the middle.
  void DrawInputs() {
    render.SetRenderTarget(0, scene->color_rt_);
    render.Clear(true, false, false, 0xff000000u, 1.0f, 0);
    render.Draw().GradientBoxV(0, 0, kW, kH, 0xff2040a0u, 0xffa0c0e0u, 0, 1);
    render.Draw().Box(20, 20, 50, 40, 0xfff8f8f0u, 0, 1, 0);
    render.Draw().Box(0, 70, kW, 12, 0xff101010u, 0, 1, 0);
    render.Draw().Box(100, 30, 40, 70, 0xffc02020u, 0, 1, 0);
    render.FlushOperations(true, true, true, false);
    render.SetRenderTarget(0, scene->depth_rt_);
    render.Clear(true, false, false, 0xff000000u, 1.0f, 0);
    render.Draw().GradientBox(0, 0, kW, kH, 0xffe00000u, 0xff200000u, 0, 1);
    render.Draw().Box(60, 40, 40, 40, 0xff100000u, 0, 1, 0);
    render.FlushOperations(true, true, true, false);
    render.SetRenderTarget(0, nullptr);
  }

  template <typename Effect>
  std::vector<uint32_t> Run(Effect* effect, QEN_RenderTarget* output) {
    EXPECT_TRUE(effect && effect->created);
    effect->input1 = scene->color_rt_;
    effect->input2 = scene->depth_rt_;
    effect->output = output;
    effect->Apply();
    return Read(output);
  }
};

TEST_F(DeferredGolden, TheDrawFillsBothTargetsAndWithoutEffectsCopiesNothing) {
  const std::vector<uint32_t> picture = DrawFrame();
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_gbuffer_colour", picture, kW, kH));
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_gbuffer_depth", DepthPicture(), kW, kH));
  // No effect ran: the outputs keep their clear colour.
  for (uint32_t p : Read(scene->out_rt1_)) ASSERT_EQ(p, 0xff000000u);
  for (uint32_t p : Read(scene->out_rt2_)) ASSERT_EQ(p, 0xff000000u);

  // A neutral grade runs the chain and copies its result back: the same picture.
  Set(29, true);
  ASSERT_NE(scene->effects_.hdr, nullptr);
  EXPECT_EQ(DrawFrame(), picture);
  bool written = false;
  for (uint32_t p : Read(scene->out_rt1_)) written = written || p != 0xff000000u;
  EXPECT_TRUE(written);
}

// With the shadow on, every layer is walked in its four passes: the layer
// hook draws once, and with nothing casting the picture is the plain one.
TEST_F(DeferredGolden, TheShadowPathWalksTheLayersOnce) {
  const std::vector<uint32_t> plain = DrawFrame();
  Set(25, true);
  SetU(28, 32);
  ASSERT_TRUE(scene->effects_.shadow && scene->effects_.shadow->created);
  QEN_SceneLight light(nullptr);
  light.SetPosition(Vec3(0, 0, -5));
  light.target_ = Vec3(0, 0, 1);
  scene->SetMainLight(&light);
  EXPECT_EQ(DrawFrame(), plain);
  scene->ForgetMainLight();
}

TEST_F(DeferredGolden, EachEffectOverAFixedPicture) {
  DrawInputs();
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_input", Read(scene->color_rt_), kW, kH));
  QEN_RenderTarget* out = scene->out_rt1_;

  scene->ApplyBlur(out, scene->color_rt_);
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_blur", Read(out), kW, kH));
  scene->ApplyModulate(out, scene->color_rt_, scene->depth_rt_);
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_modulate", Read(out), kW, kH));
  QEN_RenderTarget* half = render.NewColorTarget("half", kW / 2, kH / 2, 5);
  scene->ApplyScale(half, scene->color_rt_);
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_scale", Read(half), kW / 2, kH / 2));
  render.ReleaseResource(half);

  camera.far_plane = 1000.0f;
  Set(2, true);
  Set(0, 300.0f);
  Set(1, 200.0f);
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_dof", Run(scene->effects_.dof, out), kW, kH));
  Set(5, true);
  Set(9, 0.6f);
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_glow", Run(scene->effects_.glow, out), kW, kH));
  Set(29, true);
  Set(30, 0.3f);
  Set(31, 0.8f);
  Set(32, -0.4f);
  Set(33, 0.05f);
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_hdr", Run(scene->effects_.hdr, out), kW, kH));
  Set(3, true);
  Set(4, 1.5f);
  EXPECT_TRUE(s3golden::MatchesGolden("deferred_ssao", Run(scene->effects_.ssao, out), kW, kH));
}

// --- Effect parameters

TEST_F(DeferredGolden, TheDepthOfFieldScalesItsTapsByTheOutput) {
  Set(2, true);
  QEN_SceneDeferredEffect_DOF* dof = scene->effects_.dof;
  ASSERT_TRUE(dof && dof->created);
  DrawInputs();
  Run(dof, scene->out_rt1_);
  const std::vector<float> tap = Register(true, 0);
  EXPECT_FLOAT_EQ(tap[0], -0.326212f * 0.5f / kW);
  EXPECT_FLOAT_EQ(tap[1], -0.40581f * 0.5f / kH);
  EXPECT_FLOAT_EQ(Register(true, 2)[0], -0.840144f * 0.5f / kW);  // the third tap repeats the second's x
  EXPECT_FLOAT_EQ(Register(true, 13)[0], 25000.0f * 0.5f);      // focal width halved
}

TEST_F(DeferredGolden, GlowLayersFadeByGainAndDecay) {
  Set(5, true);
  uint8_t alphas[4];
  scene->effects_.glow->LayerAlphas(alphas);
  EXPECT_EQ(std::vector<int>(alphas, alphas + 4), (std::vector<int>{255, 127, 31, 3}));
  Set(7, 0.5f);  // gain
  scene->effects_.glow->LayerAlphas(alphas);
  EXPECT_EQ(alphas[0], 127);
}

TEST_F(DeferredGolden, ShadowFilterAndMapSizeAnswerAsTheySay) {
  Set(25, true);
  QEN_SceneDeferredEffect_SHADOW* shadow = scene->effects_.shadow;
  ASSERT_NE(shadow, nullptr);
  // The default map is past the device's largest texture: no map, not created, no crash.
  EXPECT_EQ(shadow->map_size, 0);
  EXPECT_FALSE(shadow->created);
  EXPECT_TRUE(shadow->SetShadowMapSize(32));
  EXPECT_TRUE(shadow->created);
  EXPECT_TRUE(shadow->SetShadowMapSize(32));  // the same size: nothing to do
  EXPECT_FALSE(shadow->SetShadowMapSize(100000));
  EXPECT_EQ(shadow->map_size, 0);
  EXPECT_EQ(shadow->map_color, nullptr);
  EXPECT_TRUE(shadow->SetShadowMapSize(16));

  EXPECT_TRUE(shadow->SetFilter(1));
  EXPECT_FALSE(shadow->SetFilter(4));
  EXPECT_EQ(shadow->filter, 1);
  EXPECT_TRUE(shadow->SetFilter(2));
  EXPECT_EQ(shadow->filter, 2);
  EXPECT_EQ(render.FindPixelShader("ps_shadow_occlusionmap_f2"), shadow->occlusion_ps);
  EXPECT_EQ(shadow->occlusion_ps->constantUser, shadow);
}

TEST_F(DeferredGolden, AShadowWithoutCastersCopiesItsInput) {
  Set(25, true);
  QEN_SceneDeferredEffect_SHADOW* shadow = scene->effects_.shadow;
  ASSERT_TRUE(shadow->SetShadowMapSize(32));
  DrawInputs();
  const std::vector<uint32_t> input = Read(scene->color_rt_);
  EXPECT_EQ(Run(shadow, scene->out_rt2_), input);
}

// The light fit against glm's look-at and right-handed off-centre
// orthographic matrices (glm's are column-major: our rows are its columns).
TEST_F(DeferredGolden, TheLightFitAgreesWithGlm) {
  Set(25, true);
  QEN_SceneDeferredEffect_SHADOW* shadow = scene->effects_.shadow;
  QEN_Camera view_camera;
  view_camera.far_plane = 1000.0f;
  Matrix view;
  Matrix::SetLookAt(Vec3(10, -50, 30), Vec3(0, 0, 0), Vec3(0, 0, 1), &view, true);
  view_camera.SetViewMatrix(view);
  const glm::vec3 far_corners[4] = {{-400, 300, -1000}, {400, 300, -1000}, {400, -300, -1000}, {-400, -300, -1000}};
  for (int i = 0; i < 4; ++i)
    shadow->frustum_corners[i] = Vec3(far_corners[i].x, far_corners[i].y, far_corners[i].z);
  QEN_SceneLight light(nullptr);
  light.SetPosition(Vec3(100, 200, 300));
  light.target_ = Vec3(0, 0, 0);
  const float near_d = 5.0f, far_d = 600.0f;
  shadow->FitLight(light, view_camera, near_d, far_d, 60.0f);

  glm::mat4 gview(1.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) gview[r][c] = view.m[r][c];  // row-vector rows become glm columns
  const glm::mat4 ginverse = glm::inverse(gview);
  glm::vec3 world[8], centre(0.0f);
  for (int i = 0; i < 4; ++i) {
    world[i] = glm::vec3(ginverse * glm::vec4(far_corners[i] * (near_d / 1000.0f), 1.0f));
    world[4 + i] = glm::vec3(ginverse * glm::vec4(far_corners[i] * (far_d / 1000.0f), 1.0f));
  }
  for (const glm::vec3& p : world) centre += p / 8.0f;
  const float w = glm::length(far_corners[1] * 0.6f - far_corners[0] * 0.6f);
  const glm::vec3 dir = glm::normalize(glm::vec3(0, 0, 0) - glm::vec3(100, 200, 300));
  const glm::vec3 eye = centre - dir * (std::max(far_d - near_d, w) + 50.0f);
  const glm::mat4 light_view = glm::lookAtRH(eye, centre, glm::vec3(0, 0, 1));
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const glm::vec3& p : world) {
    const glm::vec3 l = glm::vec3(light_view * glm::vec4(p, 1.0f));
    lo = glm::min(lo, l);
    hi = glm::max(hi, l);
  }
  const glm::mat4 projection = glm::orthoRH_ZO(lo.x, hi.x, hi.y, lo.y, 0.0f, -lo.z * 60.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(shadow->light_view.m[r][c], light_view[r][c], 2e-3f * (1.0f + std::fabs(light_view[r][c])))
          << r << "," << c;
      EXPECT_NEAR(shadow->light_projection.m[r][c], projection[r][c], 1e-5f + 1e-3f * std::fabs(projection[r][c]))
          << r << "," << c;
    }
}

}  // namespace
