// The scene's grids: sizes from bounds and cell sizes, what a rebuild keeps,
// refused sizes and failed allocations, static and dynamic placement,
// collision cells under collision dummies, floor groups and the sub-scene grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

using s3test::Translation;

class GridTest : public testing::Test {
 protected:
  void TearDown() override { QEN_Scene::SetAllocHook(nullptr); }

  // An object at a place with a box of the given half size and, optionally,
  // one collision dummy box of its own half size.
  QEN_SceneObj* Object(QEN_Scene& scene, Vec3 at, Vec3 half, Vec3 dummy_half = Vec3()) {
    auto* object = new QEN_SceneObj(&scene);
    auto* mesh = s3test::NewMesh("box", 0, Vec3(-half.x, -half.y, 0), Vec3(half.x, half.y, half.z));
    if (dummy_half.x > 0) {
      auto* dummy = new QEN_MeshDummy();
      GetBoxCorners(Vec3(-dummy_half.x, -dummy_half.y, 0), Vec3(dummy_half.x, dummy_half.y, dummy_half.z),
                    dummy->corners);
      mesh->dummies.push_back(dummy);
    }
    meshes_.emplace_back(mesh);
    s3test::GiveLods(*object, 1, mesh);
    object->SetBBox(Vec3(-half.x, -half.y, 0), Vec3(half.x, half.y, half.z));
    object->SetPosition(at);
    object->SetCollide(true);
    return object;
  }
  static void Size(QEN_Scene& scene, Vec3 max, Vec3 min = Vec3()) {
    kt::LogCapture quiet;
    scene.SetSize(min, max);
  }
  static bool Listed(const QEN_Scene& scene, int32_t c, int32_t r, QEN_SceneObj* object) {
    const SceneStaticCell* cell = scene.GetStaticCell(c, r);
    return cell && std::find(cell->objects.begin(), cell->objects.end(), object) != cell->objects.end();
  }

  std::vector<std::unique_ptr<QEN_Mesh>> meshes_;
  s3test::TestHost host_;
};

TEST_F(GridTest, SizesRoundCollisionCellsUpAndStaticCellsDown) {
  struct Case {
    float extent, cell, static_cell;
    int32_t columns, static_columns;
  };
  const Case cases[] = {
      {1000, 100, 300, 10, 3},
      {1000, 300, 300, 4, 3},
      {1000, 300, 1000, 4, 1},
      {1000.9f, 100, 250, 10, 4},  // extents truncate first
      {999, 100, 2000, 10, 0},     // no whole static cell
  };
  for (const Case& c : cases) {
    QEN_Scene scene(Vec3(c.cell, c.cell, 100));
    scene.grid_cell_size_ = Vec3(c.static_cell, c.static_cell, 0);
    kt::LogCapture log;
    scene.SetSize(Vec3(0, 0, -10), Vec3(c.extent, c.extent, 10));
    EXPECT_EQ(scene.GetCellColumns(), c.columns) << c.extent << " / " << c.cell;
    EXPECT_EQ(scene.GetCellRows(), c.columns);
    EXPECT_EQ(scene.GetStaticColumns(), c.static_columns);
    const int32_t n = c.static_columns;
    EXPECT_TRUE(log.Contains("VOXELS: " + std::to_string(n) + " " + std::to_string(n) +
                             " MEM:" + std::to_string(n * n * 44)))
        << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_FLOAT_EQ(scene.bounding_radius_, static_cast<float>(c.extent) * 0.5f);
  }
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.grid_cell_size_ = Vec3(300, 300, 0);
  Size(scene, Vec3(1000, 1000, 50), Vec3(0, 0, -50));
  const SceneStaticCell* cell = scene.GetStaticCell(2, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->min.x, 600.0f);
  EXPECT_EQ(cell->max.y, 600.0f);
  EXPECT_EQ(cell->min.z, -50.0f);
  EXPECT_EQ(cell->max.z, 50.0f);
  EXPECT_EQ(scene.GetStaticCell(3, 0), nullptr);
}

TEST_F(GridTest, BadCellSizesAndHugeGridsGiveNoGrid) {
  struct Case {
    Vec3 cell;
    Vec3 max;
    const char* line;
  };
  const Case cases[] = {
      {Vec3(0.5f, 100, 1), Vec3(1000, 1000, 0), "Scene::ComputeGridSize -> cell size 0.50 x 100.00 is below 1, no grid"},
      {Vec3(100, 0, 1), Vec3(1000, 1000, 0), "Scene::ComputeGridSize -> cell size 100.00 x 0.00 is below 1, no grid"},
      {Vec3(1, 1, 1), Vec3(5000, 5000, 0), "Scene::ComputeGridSize -> 5000 x 5000 cells is too many, no grid"},
      {Vec3(1, 1, 1), Vec3(3e9f, 3e9f, 0), "Scene::ComputeGridSize -> 2147483647 x 2147483647 cells is too many, no grid"},
  };
  for (const Case& c : cases) {
    QEN_Scene scene(c.cell);
    kt::LogCapture log;
    scene.SetSize(Vec3(), c.max);
    EXPECT_TRUE(log.Contains(c.line)) << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_EQ(scene.GetCellColumns(), 0);
    scene.SetCellCollision(0, 0, 1);
    EXPECT_FALSE(scene.GetCellCollision(0, 0));
    EXPECT_EQ(scene.GetCellFloorFacesAt(Vec3(10, 10, 0)), nullptr);
  }
  // A grid that had cells loses them all when its size is refused.
  QEN_Scene scene(Vec3(1, 1, 1));
  Size(scene, Vec3(100, 100, 0));
  scene.SetCellCollision(99, 99, 1);
  kt::LogCapture log;
  EXPECT_TRUE(scene.SetBMax(Vec3(50000, 50000, 0)));
  EXPECT_EQ(scene.GetCellColumns(), 0);
  EXPECT_FALSE(scene.GetCellCollision(99, 99));
}

TEST_F(GridTest, FailedAllocationsLeaveNoGrid) {
  struct Case {
    const char* fail;
    const char* line;
    int32_t columns, static_columns;
  };
  const Case cases[] = {
      {"cellcollide", "Scene Memory Error. Impossible to create cellcollide array", 0, 0},
      {"cellfloor", "Scene Memory Error. Impossible to create cellfloor array", 0, 0},
      {"static", "VOXELS: 0 0 MEM:0", 10, 0},
  };
  static std::string failing;
  for (const Case& c : cases) {
    failing = c.fail;
    QEN_Scene::SetAllocHook([](const char* what) { return failing != what; });
    QEN_Scene scene(Vec3(100, 100, 100));
    scene.grid_cell_size_ = Vec3(500, 500, 0);
    kt::LogCapture log;
    scene.SetSize(Vec3(), Vec3(1000, 1000, 0));
    EXPECT_TRUE(log.Contains(c.line)) << c.fail;
    EXPECT_EQ(scene.GetCellColumns(), c.columns) << c.fail;
    EXPECT_EQ(scene.GetStaticColumns(), c.static_columns) << c.fail;
    EXPECT_EQ(scene.GetStaticCell(0, 0), nullptr);
    scene.SetCellCollision(9, 9, 1);
    EXPECT_EQ(scene.GetCellCollision(9, 9), c.columns != 0);
    // A later build with memory to spare makes the grid.
    QEN_Scene::SetAllocHook(nullptr);
    Size(scene, Vec3(1000, 1500, 0));
    EXPECT_EQ(scene.GetCellRows(), 15);
    EXPECT_NE(scene.GetStaticCell(1, 2), nullptr);
  }
}

TEST_F(GridTest, ChangingOneCornerKeepsTheArraysInStep) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Size(scene, Vec3(1000, 1000, 0));
  EXPECT_TRUE(scene.SetBMax(Vec3(1050, 1000, 0)));
  EXPECT_EQ(scene.GetCellColumns(), 11);
  scene.SetCellCollision(10, 9, 1);
  EXPECT_TRUE(scene.GetCellCollision(10, 9));
  EXPECT_NE(scene.GetCellFloorFaces(10, 9), nullptr);
  EXPECT_TRUE(scene.SetBMin(Vec3(-1000, -1000, 0)));
  EXPECT_EQ(scene.GetCellRows(), 20);
  scene.SetCellCollision(20, 19, 1);
  EXPECT_TRUE(scene.GetCellCollision(20, 19));
  EXPECT_NE(scene.GetCellFloorFaces(20, 19), nullptr);
  EXPECT_FALSE(scene.SetBMin(Vec3(-1001, -1000, 0)));  // still 21 x 20
  EXPECT_TRUE(scene.GetCellCollision(20, 19));
  EXPECT_TRUE(scene.SetBMax(Vec3(100, 100, 0)));
  EXPECT_EQ(scene.GetCellColumns(), 12);
  EXPECT_EQ(scene.GetCellRows(), 11);
  EXPECT_FALSE(scene.GetCellCollision(20, 19));
  scene.SetCellCollision(11, 10, 1);
  EXPECT_TRUE(scene.GetCellCollision(11, 10));
  EXPECT_EQ(scene.GetBMin().x, -1001.0f);
  scene.global_transform_ = Translation(5, 0, 0);
  EXPECT_EQ(scene.GetBMax().x, 105.0f);
}

TEST_F(GridTest, AnUnchangedSizeKeepsTheStaticPlacement) {
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.grid_cell_size_ = Vec3(500, 500, 0);
  scene.SetState(SCENE_STATE_READY);
  Size(scene, Vec3(1000, 1000, 100));
  QEN_SceneObj* object = Object(scene, Vec3(700, 200, 0), Vec3(40, 40, 10));
  object->SetCollide(false);
  EXPECT_TRUE(scene.AddStatic(object, 0));
  EXPECT_TRUE(scene.HasObject(object));
  EXPECT_TRUE(object->IsStatic());
  EXPECT_TRUE(Listed(scene, 1, 0, object));
  EXPECT_FALSE(Listed(scene, 0, 0, object));
  EXPECT_FALSE(Listed(scene, 1, 1, object));
  {
    kt::LogCapture log;
    scene.SetSize(Vec3(0, 0, 0), Vec3(999, 1000, 100));  // still 10 x 10
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(Listed(scene, 1, 0, object));
  }
  Size(scene, Vec3(1000, 1100, 100));  // a rebuild: only record objects come back
  EXPECT_FALSE(Listed(scene, 1, 0, object));
  scene.record_objects_.push_back(object);
  Size(scene, Vec3(1000, 1200, 100));
  EXPECT_TRUE(Listed(scene, 1, 0, object));
  EXPECT_EQ(scene.GetStaticList(), std::vector<QEN_SceneObj*>{object});
  scene.RemoveStatic(object);
  EXPECT_FALSE(Listed(scene, 1, 0, object));
  EXPECT_FALSE(object->IsStatic());
  EXPECT_TRUE(scene.GetStaticList().empty());
  // Leaving the scene nulls its record entry.
  scene.DetachObject(object);
  EXPECT_EQ(scene.record_objects_[0], nullptr);
  delete object;
}

TEST_F(GridTest, StaticObjectsBlockOrClearTheCellsUnderTheirDummies) {
  for (uint8_t as_static : {1, 0}) {
    QEN_Scene scene(Vec3(100, 100, 100));
    scene.SetState(SCENE_STATE_READY);
    Size(scene, Vec3(1000, 1000, 100));
    for (int32_t r = 0; r < 10; ++r)
      for (int32_t c = 0; c < 10; ++c) scene.SetCellCollision(c, r, as_static ? 0 : 1);
    QEN_SceneObj* object = Object(scene, Vec3(500, 500, 0), Vec3(50, 50, 10), Vec3(120, 20, 10));
    object->collide_as_static_ = as_static;
    scene.AddStatic(object, 0);
    for (int32_t r = 3; r <= 6; ++r)
      for (int32_t c = 2; c <= 7; ++c) {
        const bool under = c >= 3 && c <= 6 && r >= 4 && r <= 5;
        EXPECT_EQ(scene.GetCellCollision(c, r), as_static ? under : !under) << c << "," << r << " " << int(as_static);
      }
    if (!as_static) continue;
    scene.RemoveStatic(object);  // a colliding object clears its cells when it leaves
    for (int32_t c = 3; c <= 6; ++c) EXPECT_FALSE(scene.GetCellCollision(c, 4)) << c;
    scene.ClearAll();
  }
}

TEST_F(GridTest, DynamicEntriesFollowTheEdgeCases) {
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.SetState(SCENE_STATE_READY);
  Size(scene, Vec3(1000, 1000, 100));
  scene.floor_groups_ = {{Vec3(0, 0, -10), Vec3(400, 400, 10), {}}, {Vec3(400, 0, -10), Vec3(1000, 1000, 10), {}}};
  QEN_SceneObj* object = Object(scene, Vec3(600, 100, 0), Vec3(10, 10, 10));
  object->UpdateWorldMatrix(false);

  SceneDynamicEntry* plain = scene.AddDynamic(object, 0, 3, OM_ALWAYS);
  object->dynamic_entry_ = plain;
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(object->floor_region_, 1);  // updated on the way in
  EXPECT_EQ(scene.AddDynamic(object, 0, 3, OM_ALWAYS), plain);
  EXPECT_EQ(scene.GetPlainEntries(), std::vector<SceneDynamicEntry*>{plain});

  struct Case {
    float radius;
    int32_t value, mode;
    bool radius_list;
    int32_t stored_mode;
    bool refiled;  // UpdateDynamic changes it later
  };
  const Case cases[] = {
      {50, 0, OM_ALWAYS | OM_RADIUS, false, OM_ALWAYS, false},
      {50, 1, OM_ALWAYS, true, OM_ALWAYS | OM_RADIUS, true},
      {0, 2, OM_SHOW, false, OM_SHOW, true},
  };
  for (const Case& c : cases) {
    SceneDynamicEntry* entry = scene.AddDynamic(object, c.radius, c.value, c.mode);
    ASSERT_NE(entry, nullptr);
    object->dynamic_entry_ = entry;  // the old one is freed (the sanitizer sees any later use)
    EXPECT_EQ(entry->move_mode, c.stored_mode) << c.mode;
    EXPECT_EQ(object->move_radius_, c.radius);
    EXPECT_EQ(scene.GetRadiusEntries().size() + scene.GetPlainEntries().size(), 1u);
    EXPECT_EQ(scene.GetRadiusEntries().size(), c.radius_list ? 1u : 0u);
    object->floor_region_ = 77;
    scene.UpdateDynamic(entry);
    EXPECT_EQ(object->floor_region_, c.refiled ? 1 : 77) << c.mode;
  }
  // Becoming static drops the entry.
  scene.AddStatic(object, 0);
  EXPECT_EQ(object->dynamic_entry_, nullptr);
  EXPECT_TRUE(scene.GetPlainEntries().empty());
  EXPECT_TRUE(object->IsStatic());
  // And dynamic again leaves the static list.
  object->dynamic_entry_ = scene.AddDynamic(object, 0, 0, OM_ALWAYS);
  EXPECT_FALSE(object->IsStatic());
  EXPECT_TRUE(scene.GetStaticList().empty());
  scene.RemoveDynamic(object->dynamic_entry_);
  EXPECT_EQ(object->dynamic_entry_, nullptr);
  EXPECT_TRUE(scene.GetPlainEntries().empty());
}

// An object the frame moves is refiled as it goes: its floor group follows
// it from frame to frame; one moved within its own radius is not.
TEST_F(GridTest, TheFramesMoveRefilesDynamicEntries) {
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.SetState(SCENE_STATE_READY);
  Size(scene, Vec3(1000, 1000, 100));
  scene.floor_groups_ = {{Vec3(0, 0, -10), Vec3(400, 400, 10), {}}, {Vec3(400, 0, -10), Vec3(1000, 1000, 10), {}}};
  QEN_SceneObj* plain = Object(scene, Vec3(100, 100, 0), Vec3(10, 10, 10));
  QEN_SceneObj* own_radius = Object(scene, Vec3(100, 100, 0), Vec3(10, 10, 10));
  for (QEN_SceneObj* o : {plain, own_radius}) {
    o->SetVisible(true);
    o->SetClipping(false);
    o->UpdateWorldMatrix(false);
  }
  plain->dynamic_entry_ = scene.AddDynamic(plain, 0, 0, OM_ALWAYS);
  own_radius->dynamic_entry_ = scene.AddDynamic(own_radius, 5000, 0, OM_ALWAYS | OM_RADIUS);
  ASSERT_EQ(plain->floor_region_, 0);
  ASSERT_EQ(own_radius->floor_region_, 0);
  const struct {
    float x;
    int32_t group;
  } steps[] = {{600, 1}, {300, 0}, {900, 1}};
  for (const auto& step : steps) {
    for (QEN_SceneObj* o : {plain, own_radius}) {
      o->SetPosition(Vec3(step.x, 100, 0));  // as its script would between frames
      o->UpdateWorldMatrix(false);
    }
    scene.Move(Vec3(500, 100, 0));
    EXPECT_EQ(scene.moved_count_, 2);
    EXPECT_EQ(plain->floor_region_, step.group) << step.x;
    EXPECT_EQ(own_radius->floor_region_, 0) << step.x;  // never refiled
  }
}

TEST_F(GridTest, PlacedObjectsTakeTheTopMastersFadeRange) {
  QEN_Scene master(Vec3(100, 100, 100));
  auto* sub = new QEN_Scene(Vec3(1, 1, 1));
  master.AddSubScene(sub);
  master.SetFadeRange(250, -1);
  QEN_SceneObj* a = Object(*sub, Vec3(), Vec3(1, 1, 1));
  QEN_SceneObj* b = Object(*sub, Vec3(), Vec3(1, 1, 1));
  sub->AddStatic(a, 0);
  b->dynamic_entry_ = sub->AddDynamic(b, 0, 0, OM_ALWAYS);
  for (QEN_SceneObj* o : {a, b}) {
    EXPECT_EQ(o->depth_fade_range_, 250.0f);
    EXPECT_TRUE(o->GetDepthFading());
    EXPECT_EQ(o->GetScene(), sub);
  }
  master.SetFadeRange(0, -1);
  sub->SetFadeRange(0, -1);
  EXPECT_FALSE(a->GetDepthFading());
}

TEST_F(GridTest, FloorGroupsGrowOverTheirObjectsAndFindPoints) {
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.floor_groups_ = {{Vec3(0, 0, 0), Vec3(10, 10, 10), {}}, {Vec3(10, 0, 0), Vec3(20, 10, 10), {}}};
  QEN_SceneObj* object = Object(scene, Vec3(30, 5, 0), Vec3(2, 2, 3));
  object->UpdateWorldMatrix(false);
  object->floor_region_ = 1;
  scene.record_objects_.push_back(object);
  Size(scene, Vec3(1000, 1000, 100));
  EXPECT_EQ(scene.floor_groups_[1].max.x, 32.0f);
  EXPECT_EQ(scene.floor_groups_[1].min.x, 10.0f);
  EXPECT_EQ(scene.floor_groups_[0].max.x, 10.0f);
  struct Case {
    Vec3 point;
    int32_t group;
  };
  const Case cases[] = {{Vec3(5, 5, 5), 0}, {Vec3(10, 10, 10), 0}, {Vec3(31, 5, 2), 1}, {Vec3(50, 5, 2), 0}};
  for (const Case& c : cases) EXPECT_EQ(scene.FindFloorGroup(c.point), c.group) << c.point.x;
  EXPECT_TRUE(scene.HasObject(object));  // placed again, so attached
  EXPECT_TRUE(object->IsStatic());
}

TEST_F(GridTest, TheFirstSubSceneSizesTheSubSceneGridOnce) {
  QEN_Scene master(Vec3(1000, 1000, 100));
  host_.ticks = 50000;
  master.Init(QEN_String("m"), QEN_String(), nullptr, nullptr, nullptr, &host_);
  Size(master, Vec3(25000, 12000, 0));
  kt::LogCapture log;
  auto* first = new QEN_Scene(Vec3(1, 1, 1));
  first->global_position_ = Vec3(15000, 500, 0);
  master.AddSubScene(first);
  EXPECT_EQ(master.GetSubSceneColumns(), 2u);
  EXPECT_EQ(master.GetSubSceneRows(), 1u);
  Size(master, Vec3(90000, 90000, 0));
  auto* later = new QEN_Scene(Vec3(1, 1, 1));
  later->global_position_ = Vec3(35000, 500, 0);
  master.AddSubScene(later);
  EXPECT_EQ(master.GetSubSceneColumns(), 2u);
  EXPECT_TRUE(log.Contains("AddSubScene :: Error! can not be placed in grid"));
  log.Clear();
  auto* left = new QEN_Scene(Vec3(1, 1, 1));
  left->global_position_ = Vec3(-0.5f, 500, 0);
  master.AddSubScene(left);
  EXPECT_TRUE(log.Contains("AddSubScene :: Error! can not be placed in grid"));
  EXPECT_EQ(master.GetAllLinks().size(), 3u);

  // Dynamic objects remember the sub-scene of their sub-grid cell.
  QEN_SceneObj* object = Object(master, Vec3(12000, 700, 0), Vec3(1, 1, 1));
  object->UpdateWorldMatrix(false);
  object->dynamic_entry_ = master.AddDynamic(object, 0, 0, OM_ALWAYS);
  EXPECT_EQ(object->dynamic_entry_->sub_scene, first->GetLink());
  object->SetPosition(Vec3(2000, 700, 0));
  object->UpdateWorldMatrix(false);
  master.UpdateDynamic(object->dynamic_entry_);
  EXPECT_EQ(object->dynamic_entry_->sub_scene, nullptr);

  // Sub-scenes by their transformed bounds.
  first->bounds_max_ = Vec3(1000, 1000, 100);
  first->global_transform_ = Translation(15000, 500, 0);
  EXPECT_EQ(master.GetSubSceneFromPos(Vec3(16000, 1500, 100)), first->GetLink());
  EXPECT_EQ(master.GetSubSceneFromPos(Vec3(16001, 1500, 0)), nullptr);

  master.SetLoadRadius(123);
  EXPECT_EQ(master.GetLoadRadius(), 123.0f);
  EXPECT_EQ(later->GetLink()->last_check, 40000u);
}

}  // namespace
