// A whole scene folder (floor, sky, four boxes, two lights, flare textures)
// read by the application scene's loader, lit, fogged and given lens flares
// the way a game script does, moved and drawn headless from a fixed camera
// at 160 x 120 and compared with a golden picture; moving the camera brings
// the far object within the draw radius, and only its filing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/qen_script_value.h"
#include "tests/scene3d/null_scene_game.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kVistaWidth = 160, kVistaHeight = 120;

// The game's fog back ends: the renderer's fixed-function linear vertex fog.
class FogGame : public s3test::NullSceneGame {
 public:
  explicit FogGame(Render* render) : render_(render) {}
  void SetFogEnable(bool on) override {
    render_->EnableFog(on);
    render_->SetRenderState(gfx::kRsFogTableMode, 0);
    render_->SetRenderState(gfx::kRsFogVertexMode, 3);
    render_->SetRenderState(gfx::kRsRangeFogEnable, 1);
  }
  void SetFogStart(float distance) override { render_->SetFogStart(distance); }
  void SetFogEnd(float distance) override { render_->SetFogEnd(distance); }
  void SetFogColor(uint32_t argb) override { render_->SetFogColor(argb); }

 private:
  Render* render_;
};

class SceneFolderGolden : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    static const bool registryReady = (ResourceSystem::Init(), true);
    (void)registryReady;
    render_.SetVirtualSize(kVistaWidth, kVistaHeight);
    ASSERT_TRUE(render_.InitDefaults(kVistaWidth, kVistaHeight, 32, 0, nullptr, 0, false, false));
    library_->RegisterClass(QEN_String("Light"), 2, QEN_String());
    folder_ = scene_dir_.path() + "/";
    ASSERT_TRUE(s3files::WriteSceneFixture("vista", folder_));
    host_.meshes = host_.textures = folder_;
    host_.scripts = root_;
    render_.SetTexturePath(QEN_String(folder_.c_str()));  // the game's texture folder

    scene_ = std::make_unique<Scene>(Vec3(50, 50, 50));
    scene_->SetGame(&game_);
    scene_->Init(QEN_String("vista"), QEN_String(folder_.c_str()), &script_, &render_, nullptr, &host_);
    QEN_Camera* camera = scene_->CreateCamera(QEN_String("eye"), nullptr);
    camera->eye = Vec3(0, -30, 6);
    camera->target = Vec3(0, 0, 3);
    camera->up = Vec3(0, 0, 1);
    camera->fov = 0.78f;
    camera->near_plane = 1;
    camera->far_plane = 1000;
    scene_->SetCamera(camera);
    ASSERT_TRUE(scene_->LoadOBJ_Start(QEN_String("scene.obj")));
    for (int guard = 0; guard < 100 && scene_->GetState() != SCENE_STATE_READY; ++guard) scene_->Update();
    ASSERT_EQ(scene_->GetState(), SCENE_STATE_READY);

    // What the game's script sets up once the scene is loaded.
    SetBool(10, true);  // the floor is drawn
    scene_->SetFog(true, 30, 130, 0xff9aa8b8u);
    scene_->SetLensFlares(true);
    auto* sun = static_cast<QEN_SceneLight*>(scene_->GetMainLight());
    ASSERT_NE(sun, nullptr);
    sun->SetType(3);  // directional, from where it stands towards the origin
    sun->SetDirection(sun->GetPosition(), Vec3(0, 0, 0));
    sun->SetDiffuse(0xffffe8c0u);
    sun->SetAmbient(0xff303030u);
    fill_ = static_cast<QEN_SceneLight*>(Named("fill"));
    ASSERT_NE(fill_, nullptr);
    fill_->SetType(1);  // a point light behind the camera
    fill_->SetDiffuse(0xff607090u);
    fill_->SetRange(300);
    fill_->SetAttenuation0(1);
    fill_->radius_ = 200;
  }
  void TearDown() override {
    scene_.reset();
    render_.ReleaseAllResources();
    sc::DiskScriptTest::TearDown();
  }
  void SetBool(uint32_t id, bool on) {
    QEN_ScriptValue v;
    v.SetBool(on);
    scene_->SetProperty(id, v);
  }
  QEN_SceneObj* Named(const char* name) {
    for (int c = 0; c < kSceneClassLists; ++c)
      for (QEN_SceneObj* object : scene_->GetClassList(c))
        if (object->name_ == QEN_String(name)) return object;
    return nullptr;
  }
  bool Filed(const char* name) {
    QEN_SceneObj* object = Named(name);
    for (int layer = 0; layer < 8; ++layer) {
      const auto& list = scene_->DrawLayer(layer);
      if (std::find(list.begin(), list.end(), object) != list.end()) return true;
    }
    return false;
  }
  std::vector<uint32_t> Frame() {
    EXPECT_TRUE(render_.ClearViewport());
    scene_->Update();
    EXPECT_TRUE(scene_->Draw());
    render_.FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    render_.Device()->ReadBack(render_.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;
    return argb;
  }

  Render render_;
  FogGame game_{&render_};
  kt::TempDir scene_dir_;
  std::string folder_;
  s3test::TestHost host_;
  std::unique_ptr<Scene> scene_;
  QEN_SceneLight* fill_ = nullptr;
};

TEST_F(SceneFolderGolden, TheLoadedVistaDrawsWithFogAndLensFlares) {
  ASSERT_EQ(scene_->GetClassList(2).size(), 2u);
  for (const char* name : {"crate", "pillar", "hut", "tower"}) ASSERT_NE(Named(name), nullptr) << name;
  const std::vector<uint32_t> picture = Frame();
  EXPECT_EQ(scene_->light_count_, 2) << "both lights bound";
  EXPECT_TRUE(s3golden::MatchesGolden("scene_folder_vista", picture, kVistaWidth, kVistaHeight));
}

// With a draw radius of 110 the eye at (0, -30, 6) has the crate 19 units
// away, the pillar 41, the hut 84 and the tower 112: all but the tower are
// filed. Five units forward the tower is 107 away and filed too.
TEST_F(SceneFolderGolden, MovingTheCameraPastTheDrawRadiusChangesOnlyTheFarObject) {
  scene_->draw_radius_ = 110;
  const std::vector<uint32_t> back = Frame();
  for (const char* name : {"crate", "pillar", "hut"}) EXPECT_TRUE(Filed(name)) << name;
  EXPECT_FALSE(Filed("tower"));
  QEN_Camera* camera = scene_->GetCamera();
  camera->eye = Vec3(0, -25, 6);
  camera->target = Vec3(0, 5, 3);
  const std::vector<uint32_t> forward = Frame();
  for (const char* name : {"crate", "pillar", "hut", "tower"}) EXPECT_TRUE(Filed(name)) << name;
  EXPECT_NE(back, forward);
}

}  // namespace
