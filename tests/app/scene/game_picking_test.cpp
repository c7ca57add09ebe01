// Screen picking of scene objects on the reference renderer through the
// scene camera (ten units in front of the origin, looking along +z, on a
// 64 x 48 picture): projected boxes and dummy boxes against screen
// rectangles, mesh faces under a screen point, and children after parents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/app/scene_object_fixture.h"

namespace {

using sotest::SceneObjectFixture;

class GamePickingTest : public SceneObjectFixture {
 protected:
  bool Rect(QEN_SceneObj* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* dummy = "") {
    return game_.SceneObjIntersects2DRect(object, x1, y1, x2, y2, QEN_String(dummy));
  }
};

// The cube at the origin covers about x 26..38, y 18..30 of the picture; a
// point three units to the right lands near x 49.
TEST_F(GamePickingTest, RectanglesMeetTheProjectedBoxInEitherCornerOrder) {
  QEN_SceneObj* cube = BoxObject("cube", Vec3(0, 0, 0));
  EXPECT_TRUE(Rect(cube, 30, 22, 34, 26));
  EXPECT_TRUE(Rect(cube, 34, 26, 30, 22));
  EXPECT_TRUE(Rect(cube, 0, 0, 63, 47)) << "a rectangle around the whole box";
  EXPECT_TRUE(Rect(cube, 37, 23, 45, 25)) << "overlapping its right edge";
  EXPECT_FALSE(Rect(cube, 0, 0, 5, 5));
  EXPECT_FALSE(Rect(cube, 44, 21, 56, 27));
  EXPECT_FALSE(Rect(nullptr, 0, 0, 63, 47));
}

TEST_F(GamePickingTest, ANamedDummyTestsThatDummysBox) {
  QEN_SceneObj* cube = BoxObject("cube", Vec3(0, 0, 0));
  EXPECT_FALSE(Rect(cube, 44, 21, 56, 27));
  EXPECT_TRUE(Rect(cube, 44, 21, 56, 27, "gun"));
  EXPECT_FALSE(Rect(cube, 44, 21, 56, 27, "nope")) << "an unknown name tests the object's box";
  EXPECT_TRUE(Rect(cube, 30, 22, 34, 26, "nope"));
}

TEST_F(GamePickingTest, ChildrenAreTestedAfterTheirParent) {
  QEN_SceneObj* parent = BoxObject("parent", Vec3(-3, 0, 0));
  EXPECT_FALSE(Rect(parent, 47, 22, 52, 26));
  QEN_SceneObj* child = BoxObject("child", Vec3(6, 0, 0), "small.msh");
  parent->AddChild(child, nullptr);
  parent->UpdateWorldMatrix(true);
  EXPECT_TRUE(Rect(parent, 47, 22, 52, 26)) << "the child, at x 3, is in it";
  Vec3 world, model;
  EXPECT_TRUE(game_.SceneObjPicksPoint(parent, 49, 24, &world, &model));
  EXPECT_NEAR(world.x - model.x, 3.0f, 1e-4f) << "the child's triangle, moved to the child";
}

TEST_F(GamePickingTest, APointOnAnObjectWithoutAMeshUsesTheProjectedBox) {
  QEN_SceneObj* bare = NewObject("bare");
  bare->SetBBox(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  bare->UpdateWorldMatrix(false);
  EXPECT_TRUE(Rect(bare, 32, 24, 32, 24));
  EXPECT_FALSE(Rect(bare, 2, 2, 2, 2));
  Vec3 world, model;
  EXPECT_FALSE(game_.SceneObjPicksPoint(bare, 32, 24, &world, &model)) << "no mesh, nothing to pick";
}

// The box reaches well past the mesh: a point between them is on the box but
// not on a face.
TEST_F(GamePickingTest, APointOnAnObjectWithAMeshAsksTheFaces) {
  QEN_SceneObj* cube = BoxObject("cube", Vec3(0, 0, 0));
  cube->SetBBox(Vec3(-3, -3, -3), Vec3(3, 3, 3));
  cube->UpdateWorldMatrix(false);
  EXPECT_TRUE(Rect(cube, 32, 24, 32, 24));
  EXPECT_FALSE(Rect(cube, 50, 24, 50, 24)) << "inside the box, off the mesh";
  EXPECT_TRUE(Rect(cube, 50, 24, 51, 24)) << "a real rectangle takes the box";
}

TEST_F(GamePickingTest, PointPicksGiveTheTrianglesCentroids) {
  QEN_SceneObj* cube = BoxObject("cube", Vec3(0.5f, 0, 0));
  Vec3 world, model;
  ASSERT_TRUE(game_.SceneObjPicksPoint(cube, 35, 24, &world, &model));
  EXPECT_NEAR(world.x - model.x, 0.5f, 1e-4f);
  EXPECT_NEAR(world.y, model.y, 1e-4f);
  EXPECT_NEAR(world.z, model.z, 1e-4f);
  // The centroid of a cube face triangle lies on the cube.
  EXPECT_NEAR(std::max({std::fabs(model.x), std::fabs(model.y), std::fabs(model.z)}), 1.0f, 1e-4f);
  EXPECT_FALSE(game_.SceneObjPicksPoint(cube, 2, 2, &world, &model));
  EXPECT_FALSE(game_.SceneObjPicksPoint(nullptr, 35, 24, &world, &model));

  // Wholly behind the camera: every box triangle is clipped away.
  cube->SetPosition(Vec3(0, 0, -30));
  cube->UpdateWorldMatrix(false);
  EXPECT_FALSE(game_.SceneObjPicksPoint(cube, 32, 24, &world, &model));
}

TEST_F(GamePickingTest, AParentWithoutAMeshPicksNothingEvenOverItsChild) {
  QEN_SceneObj* parent = NewObject("parent");
  QEN_SceneObj* child = BoxObject("child", Vec3(0, 0, 0));
  parent->AddChild(child, nullptr);
  parent->UpdateWorldMatrix(true);
  Vec3 world, model;
  EXPECT_TRUE(game_.SceneObjPicksPoint(child, 32, 24, &world, &model));
  EXPECT_FALSE(game_.SceneObjPicksPoint(parent, 32, 24, &world, &model));
}

TEST_F(GamePickingTest, WithoutACameraNothingIsSeen) {
  QEN_SceneObj* cube = BoxObject("cube", Vec3(0, 0, 0));
  scene_->frame_camera_ = nullptr;
  Vec3 world, model;
  EXPECT_FALSE(Rect(cube, 0, 0, 63, 47));
  EXPECT_FALSE(game_.SceneObjPicksPoint(cube, 32, 24, &world, &model));
}

}  // namespace
