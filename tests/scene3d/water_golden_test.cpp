// A water object of the application scene made static at the end of its
// initialisation, disturbed by a fixed sequence of drops and moved and drawn
// by the scene's own frame, compared with a golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/qen_material.h"
#include "scene3d/camera.h"
#include "scene3d/scene.h"
#include "scene3d/scene_water.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

class WaterGolden : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    s3test::LookThroughClipSpace(render, camera_);
    scene_ = std::make_unique<Scene>(Vec3(25, 25, 100));
    scene_->Init(QEN_String("water"), QEN_String(""), nullptr, &render, nullptr, &host_);
    {
      kt::LogCapture quiet;
      scene_->SetSize(Vec3(-100, -100, -100), Vec3(100, 100, 100));
    }
    scene_->frame_camera_ = &camera_;
    // An 8 x 8 check of two blues under the water.
    std::vector<uint32_t> check(64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) check[y * 8 + x] = (x + y) % 2 ? 0xff2060c0u : 0xffa0d0f0u;
    MakeTexture(&check_, 8, 8, check);

    water_ = new SceneWater(scene_.get());
    water_->class_id_ = 11;
    water_->SetVisible(true);
    water_->SetBBox(Vec3(-60, -45, 0), Vec3(60, 45, 1));
    water_->SetPosition(Vec3(0, 0, 50));
    water_->UpdateWorldMatrix(false);
    water_->surface_ = std::make_unique<WaterSurface>();
    WaterSurface& surface = *water_->surface_;
    EXPECT_TRUE(surface.Init(&render, 120, 90, 0, 4));
    surface.material_->stages[MAP_DI][0].texture = &check_;
    scene_->AttachObject(water_);
    scene_->EndInit();
  }
  void TearDown() override {
    // The texture is the test's: the material lets go of it first.
    if (water_ && water_->surface_ && water_->surface_->material_)
      water_->surface_->material_->stages[MAP_DI][0].texture = nullptr;
    render.SetCamera(nullptr);
    scene_.reset();
    render.ReleaseAllResources();
  }
  std::vector<uint32_t> Frame() {
    EXPECT_TRUE(render.ClearViewport());
    scene_->Move(Vec3(0, 0, 0));
    EXPECT_TRUE(scene_->Draw());
    render.FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    device().ReadBack(render.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;
    return argb;
  }

  s3test::TestHost host_;
  QEN_Camera camera_;
  std::unique_ptr<Scene> scene_;
  QEN_Texture check_;
  SceneWater* water_ = nullptr;
};

TEST_F(WaterGolden, DropsRippleTheDrawnSurface) {
  ASSERT_TRUE(water_->IsStatic());
  const std::vector<uint32_t> calm = Frame();
  // Three drops at fixed points, then a few frames for the waves to spread.
  for (const Vec3& at : {Vec3(-20, 10, 50), Vec3(25, -15, 50), Vec3(0, 0, 50)}) water_->DoDrop(at, 1.0f);
  for (int i = 0; i < 3; ++i) Frame();
  const std::vector<uint32_t> rippled = Frame();
  EXPECT_NE(calm, rippled);
  EXPECT_TRUE(s3golden::MatchesGolden("water_drops", rippled, rtest::kWidth, rtest::kHeight));
}

}  // namespace
