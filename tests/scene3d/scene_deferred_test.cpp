// The deferred pipeline: made from the shader folder's files or not at all,
// the numbered properties around it, and the constants the model shaders
// receive, read back from the device's registers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx/scene_programs.h"
#include "render/qen_material.h"
#include "scene3d/deferred_effects.h"
#include "scene3d/model_constants.h"
#include "tests/scene3d/deferred_test_support.h"
#include "tests/support/test_support.h"

namespace {

using s3deferred::DeferredFixture;

class SceneDeferred : public DeferredFixture {};

TEST_F(SceneDeferred, TheShaderModelSwitchMakesTheModelShadersAndTargets) {
  EXPECT_FALSE(scene->HasDeferred());
  ShaderModel(true);
  ASSERT_TRUE(scene->HasDeferred());
  EXPECT_TRUE(Get(38).GetBool());
  EXPECT_EQ(scene->vd_model_->size, 116u);  // eleven elements end past TEXCOORD 3 at 108
  EXPECT_EQ(scene->vd_model_->elements.size(), 11u);
  ASSERT_NE(scene->vs_model_, nullptr);
  ASSERT_NE(scene->ps_model_, nullptr);
  EXPECT_EQ(scene->vs_model_->constantCallback, &ModelVSConstants::Apply);
  EXPECT_EQ(scene->ps_model_->constantCallback, &ModelPSConstants::Apply);
  EXPECT_EQ(scene->vs_model_->declaration.get(), scene->vd_model_->device.get());
  for (QEN_RenderTarget* t : {scene->color_rt_, scene->depth_rt_, scene->out_rt1_, scene->out_rt2_}) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 160u);
    EXPECT_EQ(t->height, 120u);
  }
  EXPECT_EQ(scene->depth_rt_->texture->format, gfx::kFmtA32B32G32R32F);
  EXPECT_EQ(scene->color_rt_->texture->format, gfx::kFmtA8R8G8B8);

  ShaderModel(false);
  EXPECT_FALSE(scene->HasDeferred());
  EXPECT_FALSE(Get(38).GetBool());
  EXPECT_EQ(scene->vs_model_, nullptr);
  EXPECT_EQ(scene->out_rt2_, nullptr);
  EXPECT_EQ(render.FindVertexShader("vs_model"), nullptr);
}

TEST_F(SceneDeferred, OnlyAnInitialisedMasterSetsUp) {
  scene->initialised_ = 0;
  ShaderModel(true);
  EXPECT_FALSE(scene->HasDeferred());
  EXPECT_TRUE(Get(38).GetBool());  // the file is there; the set-up was refused
}

// Shader files that are missing, HLSL text or not a container leave the scene
// without the pipeline, with nothing half made.
TEST_F(SceneDeferred, BadShaderFilesLeaveTheFixedFunctionPath) {
  struct Case {
    const char* what;
    const char* vs;  // null: no file
    const char* ps;
    const char* log;
  } cases[] = {
      {"no files", nullptr, nullptr, nullptr},
      {"HLSL text", "float4 main() : POSITION { return 0; }", "float4 main() : COLOR { return 1; }",
       "NewVertexShader compile error :: vs_model :: shader compilation is not available"},
      {"pixel shader missing", "", nullptr, nullptr},
  };
  const std::vector<uint8_t> vsCode = gfx::SceneShaderCode(*gfx::FindSceneShader("vs_model"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt::TempDir folder;
    if (c.vs) {
      const std::string text = c.vs[0] ? std::string(c.vs) : std::string(vsCode.begin(), vsCode.end());
      kt::WriteFileText(folder.File("vs_model.fx"), text);
    }
    if (c.ps) kt::WriteFileText(folder.File("ps_model.fx"), c.ps);
    render.Options().shaderFolder = QEN_String((folder.path() + "/").c_str());
    const uint32_t targets = ResourceSystem::Count(RENDER_RESOURCE_RENDERTARGET);
    const uint32_t shaders = ResourceSystem::Count(RENDER_RESOURCE_VERTEXSHADER);
    kt::LogCapture log;
    ShaderModel(true);
    EXPECT_FALSE(scene->HasDeferred());
    EXPECT_EQ(scene->vs_model_, nullptr);
    EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_RENDERTARGET), targets);
    EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_VERTEXSHADER), shaders);
    if (c.log) {
      bool found = false;
      for (const std::string& line : log.lines()) found = found || line.find(c.log) != std::string::npos;
      EXPECT_TRUE(found);
    }
    // The switches stay ignored without the pipeline.
    Set(2, true);
    EXPECT_EQ(scene->effects_.dof, nullptr);
  }
}

TEST_F(SceneDeferred, PlainPropertiesReadBackWithTheirTypes) {
  struct Case {
    uint32_t id;
    float value;
  } floats[] = {{18, 12.5f}, {19, 900.0f}, {22, 1.5f}, {23, -2.0f}, {24, 3.25f}};
  for (const Case& c : floats) {
    Set(c.id, c.value);
    const QEN_ScriptValue& v = Get(c.id);
    EXPECT_EQ(v.GetType(), TYPE_FLOAT) << c.id;
    EXPECT_EQ(v.GetFloat(), c.value) << c.id;
  }
  const uint32_t bools[] = {17, 34, 37, 40, 41, 43};
  for (uint32_t id : bools) {
    Set(id, true);
    EXPECT_TRUE(Get(id).GetBool()) << id;
    Set(id, false);
    EXPECT_FALSE(Get(id).GetBool()) << id;
  }
  SetU(20, 0xff112233u);
  EXPECT_EQ(Get(20).GetUInt(), 0xff112233u);
  EXPECT_EQ(render.Fog().color, 0xff112233u);
  SetU(21, 2);
  EXPECT_EQ(Get(21).GetUInt(), 2u);
  SetU(11, 5);
  EXPECT_EQ(Get(11).GetUInt(), 5u);
  EXPECT_EQ(Get(35).GetInt(), SCENE_STATE_READY);

  QEN_ScriptValue folder;
  folder.SetString(QEN_String("meshes/"));
  scene->SetProperty(13, folder);
  QEN_String text;
  EXPECT_STREQ(Get(13).GetString(text).CStr(), "meshes/");
  EXPECT_STREQ(Get(12).GetString(text).CStr(), "");  // no texture folder of its own

  // 39 and ids past 43 neither set nor write anything.
  for (uint32_t id : {39u, 44u, 1000u}) {
    QEN_ScriptValue v;
    v.SetInt(77);
    scene->SetProperty(id, v);
    scene->GetProperty(id, &v);
    EXPECT_EQ(v.GetInt(), 77) << id;
  }
}

TEST_F(SceneDeferred, EffectSwitchesFollowTheSwitchRule) {
  // Before the pipeline: nothing is made and the settings read 0.
  Set(2, true);
  Set(0, 50.0f);
  EXPECT_EQ(scene->effects_.dof, nullptr);
  EXPECT_FALSE(Get(2).GetBool());
  EXPECT_EQ(Get(0).GetFloat(), 0.0f);

  ShaderModel(true);
  ASSERT_TRUE(scene->HasDeferred());
  struct Case {
    uint32_t enable, setting;
    float value;
  } cases[] = {{2, 0, 40.0f}, {3, 4, 2.0f}, {5, 9, 0.5f}, {29, 30, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enable);
    EXPECT_EQ(Get(c.setting).GetFloat(), 0.0f);
    Set(c.enable, true);
    EXPECT_TRUE(Get(c.enable).GetBool());
    Set(c.setting, c.value);
    EXPECT_EQ(Get(c.setting).GetFloat(), c.value);
    Set(c.enable, false);  // deleted
    EXPECT_FALSE(Get(c.enable).GetBool());
    EXPECT_EQ(Get(c.setting).GetFloat(), 0.0f);
  }
  EXPECT_EQ(scene->effects_.glow, nullptr);

  // The shadow stays, disabled.
  Set(25, true);
  ASSERT_NE(scene->effects_.shadow, nullptr);
  SetU(28, 64);
  EXPECT_TRUE(Get(25).GetBool());
  EXPECT_EQ(Get(28).GetFloat(), 64.0f);
  Set(25, false);
  EXPECT_NE(scene->effects_.shadow, nullptr);
  EXPECT_FALSE(Get(25).GetBool());
  EXPECT_EQ(Get(26).GetType(), TYPE_FLOAT);
  EXPECT_EQ(Get(26).GetFloat(), 1.0f);

  // Switching the model off takes the effects with it.
  ShaderModel(false);
  EXPECT_EQ(scene->effects_.shadow, nullptr);
}

// --- Constants

class ModelConstants : public DeferredFixture {
 protected:
  void SetUp() override {
    DeferredFixture::SetUp();
    ShaderModel(true);
    ASSERT_TRUE(scene->HasDeferred());
    camera.far_plane = 5000.0f;
    camera.eye = Vec3(1, 2, 3);
  }
  void ApplyPS() { scene->ps_model_->CallConstants(); }
  std::vector<float> Light(uint32_t element) {
    return Register(true, gfx::model_ps::kLights + element * gfx::model_ps::kLightRegisters,
                    gfx::model_ps::kLightRegisters);
  }
};

TEST_F(ModelConstants, EnabledLightsArePackedInSlotOrder) {
  const uint32_t slots[] = {0, 2, 5};
  for (uint32_t i = 0; i < 8; ++i) render.DisableLight(static_cast<int>(i));
  for (uint32_t k = 0; k < 3; ++k) {
    gfx::Light l;
    l.type = 2;
    l.diffuse = {0.1f * static_cast<float>(k + 1), 0, 0, 1};
    l.position[0] = static_cast<float>(slots[k]);
    l.theta = 0.5f;
    l.phi = 1.0f;
    l.range = 100.0f;
    render.SetLight(static_cast<int>(slots[k]), l);
    render.EnableLight(static_cast<int>(slots[k]));
  }
  ApplyPS();
  EXPECT_EQ(Register(true, gfx::model_ps::kNumLights)[0], 3.0f);
  for (uint32_t k = 0; k < 3; ++k) {
    const std::vector<float> w = Light(k);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 2.0f);
    EXPECT_FLOAT_EQ(w[2], 0.1f * static_cast<float>(k + 1));
    EXPECT_EQ(w[14], static_cast<float>(slots[k]));  // position x: slot order
    EXPECT_EQ(w[20], 100.0f);
    EXPECT_FLOAT_EQ(w[24], std::cos(0.25f));
    EXPECT_FLOAT_EQ(w[25], std::cos(0.5f));
  }
  EXPECT_EQ(Register(true, gfx::model_ps::kFarClip)[0], 5000.0f);
  EXPECT_EQ(Register(true, gfx::model_ps::kEye)[2], 3.0f);
}

TEST_F(ModelConstants, TheTintScalesTheMaterialColours) {
  QEN_Material* material = render.NewMaterial("tinted");
  material->SetDiffuse(0.5f, 1.0f, 1.0f, 1.0f);
  material->SetAmbient(1.0f, 0.5f, 0.5f, 0.5f);
  material->alpha = 0.25f;
  render.SetCurrentMaterial(material);
  struct Case {
    uint32_t tint;
    float r, g, b;
  } cases[] = {{0xffff8000u, 1.0f, 128.0f / 255.0f, 0.0f}, {0, 1.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    render.SetRenderState(gfx::kRsTextureFactor, c.tint);
    ApplyPS();
    const std::vector<float> d = Register(true, gfx::model_ps::kMatDiffuse);
    EXPECT_FLOAT_EQ(d[0], c.r);
    EXPECT_FLOAT_EQ(d[1], c.g);
    EXPECT_FLOAT_EQ(d[2], c.b);
    EXPECT_FLOAT_EQ(d[3], 0.5f);  // alpha unchanged
    EXPECT_FLOAT_EQ(Register(true, gfx::model_ps::kMatAmbient)[1], 0.5f * c.g);
    EXPECT_FLOAT_EQ(Register(true, gfx::model_ps::kTransparency)[0], 0.25f);
  }
  render.SetCurrentMaterial(nullptr);
}

TEST_F(ModelConstants, AShaderWithoutLightInfoGetsNoLights) {
  render.EnableLight(0);
  gfx::ShaderCode code;
  code.kind = gfx::ShaderKind::Pixel;
  code.program = gfx::kProgramModelPS;
  code.constants.push_back({"numLights", gfx::kRegisterFloat, 30, 1});
  const std::vector<uint8_t> bytes = gfx::BuildShaderCode(code);
  QEN_PixelShader* custom = render.NewPixelShaderFromMemory(QEN_String("custom"), bytes.data(),
                                                            static_cast<uint32_t>(bytes.size()), true, nullptr, 0);
  ASSERT_NE(custom, nullptr);
  AttachModelPSConstants(custom, scene.get());
  const float junk[4] = {9, 9, 9, 9};
  render.Device()->SetShaderConstantF(true, 30, junk, 1);
  custom->CallConstants();
  EXPECT_EQ(Register(true, 30)[0], 0.0f);
  render.ReleaseResource(custom);
}

TEST_F(ModelConstants, BonesReachTheVertexShaderOnlyWithTheDraw) {
  Matrix bones[2];
  Matrix::SetTranslationXYZ(1, 2, 3, &bones[0]);
  Matrix::SetScalingXYZ(2, 2, 2, &bones[1]);
  render.SetDrawBones(bones, 2);
  scene->vs_model_->CallConstants();
  EXPECT_EQ(Register(false, gfx::model_vs::kUseBone)[0], 1.0f);
  const std::vector<float> m = Register(false, gfx::model_vs::kBone, 8);
  EXPECT_EQ(m[12], 1.0f);  // first bone's translation row
  EXPECT_EQ(m[14], 3.0f);
  EXPECT_EQ(m[16], 2.0f);  // second bone's scale
  render.SetDrawBones(nullptr, 0);
  scene->vs_model_->CallConstants();
  EXPECT_EQ(Register(false, gfx::model_vs::kUseBone)[0], 0.0f);
}

TEST_F(ModelConstants, MatricesAreTheRenderersProducts) {
  Matrix world, view, projection;
  Matrix::SetTranslationXYZ(5, 0, 0, &world);
  Matrix::SetScalingXYZ(2, 2, 2, &view);
  Matrix::SetScalingXYZ(1, 3, 1, &projection);
  render.SetWorldMatrix(world, true);
  render.SetViewMatrix(view, true);
  render.SetProjectionMatrix(projection, true, false);
  scene->vs_model_->CallConstants();
  const std::vector<float> wvp = Register(false, gfx::model_vs::kWorldViewProj, 4);
  EXPECT_EQ(wvp[0], 2.0f);
  EXPECT_EQ(wvp[5], 6.0f);
  EXPECT_EQ(wvp[12], 10.0f);  // translation scaled by the view
  EXPECT_EQ(Register(false, gfx::model_vs::kWorldView, 4)[12], 10.0f);
  EXPECT_EQ(Register(false, gfx::model_vs::kWorld, 4)[12], 5.0f);
  EXPECT_EQ(Register(false, gfx::model_vs::kUseTex)[0], 0.0f);
}

}  // namespace
