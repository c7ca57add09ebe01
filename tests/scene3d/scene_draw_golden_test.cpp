// A scene built in memory (a floor, three quads, two lights) moved and drawn
// headless through the scene's own frame pass, compared with golden pictures;
// moving the centre changes exactly the objects the draw radius says.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "scene3d/camera.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace s3files;

MshVertex SceneGoldenVertex(float x, float y, float z, uint32_t rgb) {
  MshVertex v;
  v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
  v.normal[0] = 0, v.normal[1] = 0, v.normal[2] = -1;
  v.rgba[0] = ((rgb >> 16) & 255) / 255.0f, v.rgba[1] = ((rgb >> 8) & 255) / 255.0f, v.rgba[2] = (rgb & 255) / 255.0f;
  v.rgba[3] = 1;
  return v;
}

// A quad facing the viewer, in clip space (the camera is the identity).
MshModel SceneGoldenQuad(float x0, float y0, float x1, float y1, float z, uint32_t rgb) {
  MshModel m;
  MshMaterial flat;  // lit: the material's colour shows, not the vertices'
  flat.shininess = 0;
  flat.diffuse[0] = ((rgb >> 16) & 255) / 255.0f, flat.diffuse[1] = ((rgb >> 8) & 255) / 255.0f;
  flat.diffuse[2] = (rgb & 255) / 255.0f;
  flat.ambient[0] = flat.ambient[1] = flat.ambient[2] = 0;
  m.materials = {flat};
  m.vertices = {SceneGoldenVertex(x0, y0, z, rgb), SceneGoldenVertex(x0, y1, z, rgb), SceneGoldenVertex(x1, y1, z, rgb),
                SceneGoldenVertex(x1, y0, z, rgb)};
  m.groups = {{1, {0, 1, 2, 3}, {0, 2, 1, 0, 3, 2}}};
  return m;
}

class SceneDrawGolden : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    IdentityCamera();  // the renderer's matrices; the scene's camera gives the view it culls by
    camera_.SetViewMatrix(Matrix::Identity());
    camera_.SetProjectionMatrix(Matrix::Identity());
    scene_ = std::make_unique<QEN_Scene>(Vec3(0.25f, 0.25f, 1));
    scene_->Init(QEN_String("golden"), QEN_String(""), nullptr, &render, nullptr, &host_);
    scene_->SetState(SCENE_STATE_READY);
    scene_->frame_camera_ = &camera_;
    scene_->draw_radius_ = scene_->move_radius_ = 0.6f;
    scene_->floor_mesh_ = Mesh(SceneGoldenQuad(-1, -1, 1, -0.2f, 0.9f, 0x208020));
    scene_->floor_visible_ = 1;
    red_ = Quad(Vec3(-0.3f, 0.2f, 0), 0xd02020);
    blue_ = Quad(Vec3(0.35f, 0.1f, 0), 0x2040e0);
    yellow_ = Quad(Vec3(0.5f, -0.5f, 0), 0xe0d020);  // 0.71 from the origin
    // Two lights from the viewer: white, and a dim red one.
    for (int i = 0; i < 2; ++i) {
      lights_[i] = std::make_unique<QEN_SceneLight>(nullptr);
      lights_[i]->SetType(3);
      lights_[i]->SetDirection(Vec3(0, 0, 0), Vec3(0, 0, 1));
      lights_[i]->SetDiffuse(i == 0 ? 0xffb0b0b0u : 0xff400000u);
      scene_->light_table_[i] = {lights_[i].get(), static_cast<float>(i)};
    }
    scene_->light_count_ = 2;
  }
  void TearDown() override {
    scene_.reset();
    meshes_.clear();
    render.ReleaseAllResources();
  }
  QEN_Mesh* Mesh(const MshModel& m) {
    meshes_.push_back(std::make_unique<QEN_Mesh>(&render));
    const Bytes b = WriteMsh(m);
    EXPECT_TRUE(meshes_.back()->ParseMSH(b.data(), b.size()));
    meshes_.back()->SetLoaded(true);
    return meshes_.back().get();
  }
  QEN_SceneObj* Quad(Vec3 at, uint32_t rgb) {
    auto* object = new QEN_SceneObj(scene_.get());
    s3test::GiveLods(*object, 1, Mesh(SceneGoldenQuad(-0.15f, -0.15f, 0.15f, 0.15f, 0.5f, rgb)));
    object->SetPosition(at);
    scene_->AddStatic(object);
    return object;
  }
  std::vector<uint32_t> DrawFrom(Vec3 centre) {
    EXPECT_TRUE(render.ClearViewport());
    scene_->Move(centre);
    EXPECT_TRUE(scene_->Draw());
    render.FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    device().ReadBack(render.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;  // the back buffer keeps no alpha
    return argb;
  }
  bool Filed(QEN_SceneObj* object) {
    const auto& list = scene_->DrawLayer(0);
    return std::find(list.begin(), list.end(), object) != list.end();
  }

  s3test::TestHost host_;
  QEN_Camera camera_;
  std::vector<std::unique_ptr<QEN_Mesh>> meshes_;
  std::unique_ptr<QEN_SceneLight> lights_[2];
  std::unique_ptr<QEN_Scene> scene_;
  QEN_SceneObj *red_ = nullptr, *blue_ = nullptr, *yellow_ = nullptr;
};

TEST_F(SceneDrawGolden, FloorQuadsAndLightsFromTwoCentres) {
  const std::vector<uint32_t> first = DrawFrom(Vec3(0, 0, 0));
  EXPECT_TRUE(Filed(red_));
  EXPECT_TRUE(Filed(blue_));
  EXPECT_FALSE(Filed(yellow_));  // beyond the draw radius
  EXPECT_EQ(scene_->culled_count_, 1);
  EXPECT_TRUE(s3golden::MatchesGolden("scene_draw_centre", first, rtest::kWidth, rtest::kHeight));

  // From the right the red quad falls beyond the radius and the yellow one comes in.
  const std::vector<uint32_t> second = DrawFrom(Vec3(0.8f, 0, 0));
  EXPECT_FALSE(Filed(red_));
  EXPECT_TRUE(Filed(blue_));
  EXPECT_TRUE(Filed(yellow_));
  EXPECT_TRUE(s3golden::MatchesGolden("scene_draw_right", second, rtest::kWidth, rtest::kHeight));
}

}  // namespace
