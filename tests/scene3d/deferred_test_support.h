// A 160 x 120 renderer whose shader folder holds the built-in scene shader
// files, and a ready master scene on it, for the deferred pipeline's tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene.h"
#include "script/runtime/qen_script_value.h"
#include "tests/scene3d/scene_test_support.h"

namespace s3deferred {

constexpr int kW = 160, kH = 120;

class DeferredFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registryReady = (ResourceSystem::Init(), true);
    (void)registryReady;
    render.SetVirtualSize(kW, kH);
    ASSERT_TRUE(render.InitDefaults(kW, kH, 32, 0, nullptr, 0, false, false));
    ASSERT_TRUE(render.ClearViewport());
    render.Options().shaderFolder = QEN_String(KOLVEN_SCENE_SHADERS);
    scene = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    scene->Init(QEN_String("deferred"), QEN_String(""), nullptr, &render, nullptr, &host);
    scene->SetState(SCENE_STATE_READY);
    scene->initialised_ = 1;
    scene->frame_camera_ = &camera;
  }
  void TearDown() override {
    scene.reset();
    render.ReleaseAllResources();
  }
  // The shader-model property switched as a script would.
  void ShaderModel(bool on) { Set(38, on); }
  void Set(uint32_t id, bool on) {
    QEN_ScriptValue v;
    v.SetBool(on);
    scene->SetProperty(id, v);
  }
  void Set(uint32_t id, float value) {
    QEN_ScriptValue v;
    v.SetFloat(value);
    scene->SetProperty(id, v);
  }
  void SetU(uint32_t id, uint32_t value) {
    QEN_ScriptValue v;
    v.SetUInt(value);
    scene->SetProperty(id, v);
  }
  // The property as read into a fresh value (kept until the next read).
  const QEN_ScriptValue& Get(uint32_t id) {
    read_ = std::make_unique<QEN_ScriptValue>();
    scene->GetProperty(id, read_.get());
    return *read_;
  }
  // The pixels of a target's surface as ARGB.
  std::vector<uint32_t> Read(QEN_RenderTarget* target) {
    std::vector<uint32_t> argb;
    EXPECT_EQ(render.Device()->ReadBack(target->surface.get(), &argb), gfx::Result::Ok);
    return argb;
  }
  // Four floats of a shader's constant register.
  std::vector<float> Register(bool pixel, uint32_t reg, uint32_t count = 1) {
    std::vector<float> v(count * 4);
    EXPECT_EQ(render.Device()->GetShaderConstantF(pixel, reg, v.data(), count), gfx::Result::Ok);
    return v;
  }

  Render render;
  s3test::TestHost host;
  QEN_Camera camera;
  std::unique_ptr<QEN_Scene> scene;

 private:
  std::unique_ptr<QEN_ScriptValue> read_;
};

}  // namespace s3deferred
