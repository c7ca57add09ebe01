// A scene on the reference renderer for the game's scene-object back ends:
// mesh and kinematic files written into a temporary folder the scene reads,
// a camera looking at the origin, and objects the scene owns.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/scene/game_scene_objects.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace sotest {

// The corner triples of a box's twelve triangles (corner k has x from max
// when bit 0 is set, y bit 1, z bit 2).
constexpr int kCubeTriangles[12][3] = {{4, 0, 1}, {1, 5, 4}, {3, 2, 6}, {6, 7, 3}, {0, 4, 6}, {6, 2, 0},
                                       {7, 5, 1}, {1, 3, 7}, {5, 7, 6}, {6, 4, 5}, {2, 3, 1}, {1, 0, 2}};

// A cube from -half to half: six triangles of material "Red", six of "Blue",
// each material with one diffuse map entry; a dummy "gun" of half size 0.5
// at (3, 0, 0).
inline s3files::MshModel CubeModel(float half = 1.0f) {
  s3files::MshModel m;
  s3files::MshMaterial red;
  red.name = "Red";
  red.maps = {s3files::MapChunk{2, {s3files::MapEntry{}}}};
  s3files::MshMaterial blue = red;
  blue.name = "Blue";
  blue.diffuse[0] = 0, blue.diffuse[1] = 0, blue.diffuse[2] = 1;
  m.materials = {red, blue};
  for (int k = 0; k < 8; ++k) {
    s3files::MshVertex v;
    v.pos[0] = k & 1 ? half : -half, v.pos[1] = k & 2 ? half : -half, v.pos[2] = k & 4 ? half : -half;
    m.vertices.push_back(v);
  }
  s3files::MshGroup first{1, {0, 1, 2, 3, 4, 5, 6, 7}, {}}, second{2, {0, 1, 2, 3, 4, 5, 6, 7}, {}};
  for (int t = 0; t < 12; ++t) {
    const int material = t < 6 ? 1 : 2;
    m.faces.push_back({kCubeTriangles[t][0], kCubeTriangles[t][1], kCubeTriangles[t][2], material});
    for (int c : kCubeTriangles[t]) (t < 6 ? first : second).indices.push_back(c);
  }
  m.groups = {first, second};
  s3files::MshDummy gun;
  gun.name = "gun";
  gun.pos[0] = 3;
  for (int i = 0; i < 3; ++i) gun.min[i] = -0.5f, gun.max[i] = 0.5f;
  m.dummies = {gun};
  return m;
}

class SceneObjectFixture : public testing::Test {
 protected:
  void SetUp() override {
    rtest::InitRender(render_);
    // The whole picture, as a frame leaves it.
    ASSERT_TRUE(render_.SetDeviceViewport(0, 0, rtest::kWidth, rtest::kHeight));
    WriteFile("box.msh", s3files::WriteMsh(CubeModel()));
    WriteFile("small.msh", s3files::WriteMsh(CubeModel(0.5f)));
    host_.meshes = host_.kinematics = dir_.path() + "/";
    scene_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("s"), QEN_String(), nullptr, &render_, nullptr, &host_);
    // Ten units in front of the origin, looking along +z.
    Matrix view, projection;
    Matrix::SetLookAt(Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0), &view, false);
    Matrix::SetPerspective(0.78f, static_cast<float>(rtest::kWidth) / rtest::kHeight, 1.0f, 100.0f, &projection, false);
    camera_.SetViewMatrix(view);
    camera_.SetProjectionMatrix(projection);
    camera_.orthographic = 0;
    scene_->frame_camera_ = &camera_;
  }
  void TearDown() override {
    scene_->frame_camera_ = nullptr;
    scene_.reset();
  }

  void WriteFile(const std::string& name, const s3files::Bytes& bytes) {
    kt::WriteFileText(dir_.File(name), std::string(bytes.begin(), bytes.end()));
  }
  // A scene object named `name` with `lods` empty LODs, owned by the scene.
  QEN_SceneObj* NewObject(const char* name, int32_t lods = 1) {
    auto* object = new QEN_SceneObj(scene_.get());
    object->name_ = QEN_String(name);
    scene_->AttachObject(object);
    game_.SetNumLods(object, lods);
    return object;
  }
  QEN_Mesh* Load(QEN_SceneObj* object, int32_t lod, const char* file = "box.msh", float distance = 100.0f) {
    return game_.SceneObj_LoadMesh(object, lod, QEN_String(file), distance, nullptr, nullptr);
  }
  // An object carrying a cube mesh (box.msh of half size 1, small.msh 0.5) at
  // `at`, its box the cube's (without the dummy).
  QEN_SceneObj* BoxObject(const char* name, const Vec3& at, const char* file = "box.msh") {
    QEN_SceneObj* object = NewObject(name);
    EXPECT_NE(Load(object, 0, file), nullptr);
    const float half = std::string(file) == "small.msh" ? 0.5f : 1.0f;
    object->SetBBox(Vec3(-half, -half, -half), Vec3(half, half, half));
    object->SetPosition(at);
    object->UpdateWorldMatrix(true);
    object->UpdateWorldBounds(true);
    return object;
  }

  kt::TempDir dir_;
  Render render_;
  s3test::TestHost host_;
  QEN_Camera camera_;
  std::unique_ptr<QEN_Scene> scene_;
  ::GameSceneObjects game_;  // qualified: a test fixture of the same name may share the batch
};

}  // namespace sotest
