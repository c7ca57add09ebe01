// The grid line stepper's walks, the query filters and the sort comparisons.
#include "scene3d/scene_callbacks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/scene3d/scene_test_support.h"

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

Cells Walk(GridLineStepper& stepper, int limit = 20) {
  Cells cells;
  int32_t x = 0, y = 0;
  while (limit-- > 0 && stepper.Step(&x, &y, 1.0f) == 0) cells.emplace_back(x, y);
  return cells;
}

TEST(GridLineStepperTest, WalksTheCellsAfterTheStart) {
  GridLineStepper s;
  ASSERT_EQ(s.Init(0, 0, 4, 2, 1, 1, 0), 0);
  EXPECT_EQ(s.y_major, 0);
  EXPECT_FLOAT_EQ(s.minor_step, 0.5f);
  EXPECT_EQ(Walk(s), (Cells{{1, 0}, {2, 0}, {3, 1}, {4, 1}}));
  int32_t x = 0, y = 0;
  EXPECT_EQ(s.Step(&x, &y, 1.0f), -1);

  GridLineStepper same;
  EXPECT_EQ(same.Init(3, 3, 3, 3, 1, 1, 1), -1);
  EXPECT_EQ(same.Step(&x, &y, 1.0f), -1);  // endless is dropped too

  GridLineStepper steep;
  ASSERT_EQ(steep.Init(3, 0, 0, 6, 1, 1, 0), 0);
  EXPECT_EQ(steep.y_major, 255);
  EXPECT_FLOAT_EQ(steep.signed_major_step, 1.0f);
  EXPECT_FLOAT_EQ(steep.minor_step, -0.5f);
  EXPECT_EQ(steep.end, 6);
  EXPECT_EQ(Walk(steep), (Cells{{3, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {0, 6}}));

  // A diagonal is x major; an endless walk runs past its end, the minor
  // coordinate one step behind.
  GridLineStepper diagonal;
  ASSERT_EQ(diagonal.Init(0, 0, -2, -2, 1, 1, 1), 0);
  EXPECT_EQ(diagonal.y_major, 0);
  EXPECT_EQ(Walk(diagonal, 4), (Cells{{-1, 0}, {-2, -1}, {-3, -2}, {-4, -3}}));
}

TEST(SceneCallbacksTest, ComparisonsSortAscending) {
  float values[] = {3.5f, -1.0f, 2.0f, -1.0f, 0.0f};
  std::qsort(values, 5, sizeof(float), CompareFloatAscending);
  EXPECT_EQ(std::vector<float>(values, values + 5), (std::vector<float>{-1, -1, 0, 2, 3.5f}));
  int tags[3];
  SceneDistanceRecord records[] = {{&tags[0], 30.0f}, {&tags[1], 10.0f}, {&tags[2], 20.0f}};
  std::qsort(records, 3, sizeof(SceneDistanceRecord), CompareByDistance);
  EXPECT_EQ(records[0].object, &tags[1]);
  EXPECT_EQ(records[1].object, &tags[2]);
  EXPECT_EQ(records[2].object, &tags[0]);
  EXPECT_EQ(CompareByDistance(&records[0], &records[0]), 0);
}

TEST(SceneCallbacksTest, FiltersReadTheObjectsFlagsAndFloor) {
  QEN_Scene scene(Vec3(100, 100, 100));
  QEN_SceneObj object(&scene);
  object.collide_flags_ = 0x6;
  struct Case {
    bool collide;
    int32_t query_mask;
    bool with_mask;
  };
  const Case cases[] = {{true, -1, true}, {true, 0x4, true}, {true, 0x9, false}, {false, -1, false}};
  for (const Case& c : cases) {
    object.SetCollide(c.collide);
    scene.floor_query_mask_ = c.query_mask;
    EXPECT_EQ(SceneFilter_CollideWithMask(&object), c.with_mask) << c.collide << " " << c.query_mask;
    EXPECT_EQ(SceneFilter_Collide(&object), c.collide);
  }

  std::unique_ptr<QEN_Mesh> mesh(s3test::NewMesh("m", 0));
  EXPECT_FALSE(SceneFilter_FloorMesh(&object));  // no floor
  object.floor_ = 3;
  EXPECT_FALSE(SceneFilter_FloorMesh(&object));  // no levels of detail
  s3test::GiveLods(object, 2, mesh.get());
  EXPECT_TRUE(SceneFilter_FloorMesh(&object));
  object.current_lod_ = 1;
  EXPECT_FALSE(SceneFilter_FloorMesh(&object));  // the current level has none

  EXPECT_FALSE(SceneFilter_VisibleFloor(&object));  // no faces of its own
  object.floor_faces_ = new FloorFaceList();
  EXPECT_TRUE(SceneFilter_VisibleFloor(&object));
  object.SetVisible(false);
  EXPECT_FALSE(SceneFilter_VisibleFloor(&object));
  object.SetVisible(true);
  object.floor_ = 0;
  EXPECT_FALSE(SceneFilter_VisibleFloor(&object));
}

TEST(SceneCallbacksTest, ASubSceneHandsTheLoadSyncModeToItsMaster) {
  QEN_Scene master(Vec3(100, 100, 100));
  auto* mid = new QEN_Scene(Vec3(1, 1, 1));
  auto* low = new QEN_Scene(Vec3(1, 1, 1));
  master.AddSubScene(mid);
  mid->AddSubScene(low);
  low->SetResourceLoadSyncMode(2);
  EXPECT_EQ(master.GetResourceLoadSyncMode(), 2);
  EXPECT_EQ(mid->GetResourceLoadSyncMode(), 2);
  master.SetResourceLoadSyncMode(0);
  EXPECT_EQ(low->GetResourceLoadSyncMode(), 0);
}

}  // namespace
