// The global transform of a (sub-)scene rebuilt from its scale, rotation and
// position: the box corners follow it whole, the floor faces follow the
// position only, however often it is rebuilt.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene3d/qen_scene.h"
#include "script/runtime/qen_script_value.h"
#include "tests/scene3d/scene_test_support.h"

namespace {

void ExpectNear(const Vec3& got, float x, float y, float z) {
  EXPECT_NEAR(got.x, x, 1e-4f);
  EXPECT_NEAR(got.y, y, 1e-4f);
  EXPECT_NEAR(got.z, z, 1e-4f);
}

TEST(SceneGlobalTransform, FloorFacesMoveByThePositionOnly) {
  QEN_Scene scene(Vec3(10, 10, 10));
  scene.bounds_min_ = Vec3(-1, -1, 0);
  scene.bounds_max_ = Vec3(1, 1, 0);
  scene.GetFloorFaceList().vertices = {Vec3(1, 0, 0), Vec3(0, 2, 0)};
  scene.global_scale_ = Vec3(2, 2, 2);
  scene.global_rotation_.FromAxisAngle(static_cast<float>(M_PI / 2), 0, 0, 1);
  scene.global_position_ = Vec3(10, 0, 0);
  scene.global_dirty_ = 1;
  scene.UpdateGlobalTransform();
  EXPECT_EQ(scene.global_dirty_, 0);
  // Scaled, turned a quarter about z, then moved.
  Vec3 p;
  scene.global_transform_.TransformPoint(&p, Vec3(1, 0, 0));
  EXPECT_NEAR(p.x, 10.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(p.y), 2.0f, 1e-4f);
  ExpectNear(scene.GetFloorFaceList().vertices[0], 11, 0, 0);
  ExpectNear(scene.GetFloorFaceList().vertices[1], 10, 2, 0);
  // The corners span the transformed bounds.
  for (const Vec3& c : scene.box_corners_) {
    EXPECT_NEAR(std::fabs(c.x - 10.0f), 2.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(c.y), 2.0f, 1e-4f);
  }

  // Again, elsewhere: still only the new position, no turn or scale creeping in.
  scene.global_position_ = Vec3(20, 5, 0);
  scene.UpdateGlobalTransform();
  ExpectNear(scene.GetFloorFaceList().vertices[0], 21, 5, 0);
  ExpectNear(scene.GetFloorFaceList().vertices[1], 20, 7, 0);
}

TEST(SceneGlobalTransform, FacesFilledThroughTheTransformComeBackFirst) {
  QEN_Scene scene(Vec3(10, 10, 10));
  scene.global_scale_ = Vec3(3, 3, 3);
  scene.global_position_ = Vec3(0, 0, 4);
  scene.UpdateGlobalTransform();
  // A floor filled anew lies through the whole transform: local (1, 1, 0) at (3, 3, 4).
  scene.ClearFloorFaces(&scene.GetFloorFaceList());
  scene.GetFloorFaceList().vertices = {Vec3(3, 3, 4)};
  scene.global_position_ = Vec3(1, 0, 0);
  scene.UpdateGlobalTransform();
  ExpectNear(scene.GetFloorFaceList().vertices[0], 2, 1, 0);
}

TEST(SceneGlobalTransform, SubScenesReadTheMastersSharedSettings) {
  QEN_Scene master(Vec3(10, 10, 10));
  auto* sub = new QEN_Scene(Vec3(10, 10, 10));
  master.AddSubScene(sub);
  master.SetResourceLoadSyncMode(3);
  QEN_ScriptValue v;
  sub->GetProperty(36, &v);
  EXPECT_EQ(v.GetInt(), 3);
  v.SetBool(true);
  sub->SetProperty(10, v);  // the floor-visible byte is the master's
  EXPECT_EQ(master.floor_visible_, 1);
  QEN_ScriptValue read;
  master.GetProperty(10, &read);
  EXPECT_TRUE(read.GetBool());
}

}  // namespace
