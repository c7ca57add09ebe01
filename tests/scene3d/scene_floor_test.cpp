// Floor faces filled from MSH files written at test time, entered into and
// taken out of the cells, and the cell addressing: point to cell, cell to
// centre, a master's cell handed to the sub-scene that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

// Floor ids from materials: the first material of a mesh is floor 40.
class FloorIdScene : public QEN_Scene {
 public:
  explicit FloorIdScene(const Vec3& cell) : QEN_Scene(cell) {}
  int32_t GetFloorID(void* material) override { return material == first ? 40 : 41; }
  void* first = nullptr;
};

MshVertex FloorVertex(float x, float y, float z) {
  MshVertex v;
  v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
  return v;
}

// A 200 x 100 floor at height 5 in two triangles: the first takes material
// 1, the second none. The groups list the vertices in another order than the
// mesh, so a fill that ignores the group's vertex numbers misplaces them.
MshModel FloorModel() {
  MshModel m;
  m.materials = {MshMaterial()};
  m.vertices = {FloorVertex(0, 0, 5), FloorVertex(200, 0, 5), FloorVertex(0, 100, 5), FloorVertex(200, 100, 5)};
  m.faces = {{0, 1, 2, 1}, {1, 3, 2, 0}};
  m.groups = {{1, {2, 0, 1}, {1, 2, 0}}, {1, {3, 1, 2}, {1, 0, 2}}};
  return m;
}

class FloorFaceTest : public rtest::RenderFixture {
 protected:
  void TearDown() override {
    meshes_.clear();
    render.ReleaseAllResources();
    QEN_Scene::SetAllocHook(nullptr);
  }
  QEN_Mesh* Mesh(const MshModel& model) {
    auto mesh = std::make_unique<QEN_Mesh>(&render);
    mesh->name = QEN_String("floor.msh");
    const Bytes b = WriteMsh(model);
    EXPECT_TRUE(mesh->ParseMSH(b.data(), b.size()));
    mesh->SetLoaded(true);
    meshes_.push_back(std::move(mesh));
    return meshes_.back().get();
  }
  // A scene over (0,0)-(1000,1000) with 100-unit cells and no static grid.
  static void Size(QEN_Scene& scene, float extent = 1000) {
    kt::LogCapture quiet;
    scene.SetSize(Vec3(0, 0, 0), Vec3(extent, extent, 100));
  }
  static size_t Listed(QEN_Scene& scene, int32_t c, int32_t r) {
    std::vector<FloorFace*>* cell = scene.GetCellFloorFaces(c, r);
    return cell ? cell->size() : 0;
  }

  std::vector<std::unique_ptr<QEN_Mesh>> meshes_;
};

TEST_F(FloorFaceTest, FacesCarryWorldCornersPlaneAndFloorIds) {
  FloorIdScene scene(Vec3(100, 100, 100));
  QEN_Mesh* mesh = Mesh(FloorModel());
  ASSERT_EQ(mesh->vertexCount, 4u);
  scene.first = mesh->materials.at(0);
  FloorFaceList* list = nullptr;
  ASSERT_TRUE(scene.FillFloorFaces(mesh, &list, s3test::Translation(10, 20, 0)));
  std::unique_ptr<FloorFaceList> owned(list);
  EXPECT_EQ(list->face_count, 2u);
  EXPECT_EQ(list->vertex_count, 4u);
  EXPECT_EQ(list->base_vertex, 4u);
  const FloorFace& a = list->faces[0];
  EXPECT_EQ(a.p0->x, 10.0f);
  EXPECT_EQ(a.p1->x, 210.0f);
  EXPECT_EQ(a.p2->y, 120.0f);
  EXPECT_EQ(a.p2->z, 5.0f);
  EXPECT_FLOAT_EQ(a.normal.z, 1.0f);
  EXPECT_FLOAT_EQ(a.distance, -5.0f);
  EXPECT_EQ(a.floor_id, 40);
  EXPECT_EQ(list->faces[1].floor_id, 1);  // no material
  EXPECT_EQ(list->faces[1].p1->x, 210.0f);
  EXPECT_EQ(list->faces[1].p1->y, 120.0f);
  EXPECT_EQ(a.column_max, 0);  // not in cells yet
}

TEST_F(FloorFaceTest, RefusedMeshesAndFilledListsChangeNothing) {
  QEN_Scene scene(Vec3(100, 100, 100));
  MshModel no_faces = FloorModel();
  no_faces.faces.clear();
  MshModel boned = FloorModel();
  boned.bones = {MshBone{"root", {}, {0, 0, 0, 1}, {1, 1, 1}, {}}};
  for (auto& v : boned.vertices) v.weights = {{0, 1.0f}};
  QEN_Mesh empty(&render);
  empty.SetLoaded(true);
  QEN_Mesh* unloaded = Mesh(FloorModel());
  unloaded->SetLoaded(false);
  struct Case {
    const char* what;
    QEN_Mesh* mesh;
  };
  const Case cases[] = {
      {"no vertices", &empty}, {"no faces", Mesh(no_faces)}, {"bones", Mesh(boned)}, {"not loaded", unloaded}};
  for (const Case& c : cases) {
    FloorFaceList* list = nullptr;
    EXPECT_FALSE(scene.FillFloorFaces(c.mesh, &list, Matrix::Identity())) << c.what;
    EXPECT_EQ(list, nullptr) << c.what;
  }

  QEN_Mesh* first = Mesh(FloorModel());
  MshModel moved = FloorModel();
  moved.vertices[0].pos[0] = -50;
  QEN_Mesh* second = Mesh(moved);
  FloorFaceList list;
  FloorFaceList* target = &list;
  ASSERT_TRUE(scene.FillFloorFaces(first, &target, Matrix::Identity()));
  EXPECT_FALSE(scene.FillFloorFaces(second, &target, Matrix::Identity()));
  EXPECT_EQ(list.faces[0].p0->x, 0.0f);  // still the first mesh
  scene.ClearFloorFaces(&list);
  EXPECT_EQ(list.face_count + list.vertex_count + list.base_vertex, 0u);
  ASSERT_TRUE(scene.FillFloorFaces(second, &target, Matrix::Identity()));
  EXPECT_EQ(list.faces[0].p0->x, -50.0f);
}

TEST_F(FloorFaceTest, VertexNumbersOutsideTheMeshAreRefused) {
  QEN_Scene scene(Vec3(100, 100, 100));
  QEN_Mesh* bad_face = Mesh(FloorModel());
  bad_face->faces[1].v[2] = 4;
  QEN_Mesh* bad_group = Mesh(FloorModel());
  ASSERT_FALSE(bad_group->groupNumbers.at(1).wide);
  bad_group->groupNumbers[1].vertices16[0] = 9;
  QEN_Mesh* negative = Mesh(FloorModel());
  negative->faces[0].v[0] = -1;
  for (QEN_Mesh* mesh : {bad_face, bad_group, negative}) {
    FloorFaceList list;
    FloorFaceList* target = &list;
    kt::LogCapture log;
    EXPECT_FALSE(scene.FillFloorFaces(mesh, &target, Matrix::Identity()));
    EXPECT_TRUE(log.Contains("Scene::FillFloorFaces -> floor.msh names a vertex it does not have"));
    EXPECT_EQ(list.face_count, 0u);
    EXPECT_TRUE(list.faces.empty());
  }
}

TEST_F(FloorFaceTest, AFailedAllocationLeavesAnEmptyList) {
  QEN_Scene scene(Vec3(100, 100, 100));
  QEN_Scene::SetAllocHook([](const char* what) { return std::string(what) != "floorfaces"; });
  FloorFaceList list;
  FloorFaceList* target = &list;
  EXPECT_FALSE(scene.FillFloorFaces(Mesh(FloorModel()), &target, Matrix::Identity()));
  EXPECT_EQ(list.face_count, 0u);
  EXPECT_EQ(list.vertex_count, 0u);
  EXPECT_EQ(list.base_vertex, 0u);
  EXPECT_TRUE(list.faces.empty() && list.vertices.empty());
  QEN_Scene::SetAllocHook(nullptr);
  EXPECT_TRUE(scene.FillFloorFaces(Mesh(FloorModel()), &target, Matrix::Identity()));
}

TEST_F(FloorFaceTest, FacesEnterEveryCellOfTheirRectangleOnce) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Size(scene);
  FloorFaceList* list = nullptr;
  // Shifted so the floor runs from (850, -40) to (1050, 60): past the grid.
  ASSERT_TRUE(scene.FillFloorFaces(Mesh(FloorModel()), &list, s3test::Translation(850, -40, 0)));
  std::unique_ptr<FloorFaceList> owned(list);
  kt::LogCapture log;
  scene.AddFloorFacesToCells(list);
  scene.AddFloorFacesToCells(list);  // a second time adds nothing
  const FloorFace& a = list->faces[0];
  EXPECT_EQ(a.column_min, 8);
  EXPECT_EQ(a.column_max, 9);  // clamped to the border
  EXPECT_EQ(a.row_min, 0);
  EXPECT_EQ(a.row_max, 0);
  for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(Listed(scene, c, 0), c >= 8 ? 2u : 0u) << c;
  EXPECT_EQ(Listed(scene, 9, 1), 0u);
  EXPECT_TRUE(log.lines().empty());
  scene.RemoveFloorFacesFromCells(list);
  EXPECT_EQ(Listed(scene, 8, 0) + Listed(scene, 9, 0), 0u);

  // The scene's own floor blocks the whole rectangle under its faces.
  FloorIdScene floors(Vec3(100, 100, 100));
  Size(floors);
  QEN_Mesh* mesh = Mesh(FloorModel());
  floors.first = mesh->materials[0];
  FloorFaceList* own = &floors.GetFloorFaceList();
  ASSERT_TRUE(floors.FillFloorFaces(mesh, &own, s3test::Translation(150, 150, 0)));
  floors.ApplyFloorToCollisionMap(40);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 5; ++c)
      EXPECT_EQ(floors.GetCellCollision(c, r), c >= 1 && c <= 3 && r >= 1 && r <= 2) << c << "," << r;
}

TEST_F(FloorFaceTest, CellIndexTruncatesAndClamps) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Size(scene);
  scene.global_transform_ = s3test::Translation(-500, 0, 0);  // origin at x -500
  struct Case {
    float x, y;
    int32_t column, row;
    bool inside;
  };
  const Case cases[] = {
      {-540, 50, 0, 0, true},     // 0.4 cells before the origin: truncates to 0
      {-650, 50, 0, 0, false},    // 1.5 cells before
      {-500, -40, 0, 0, true},    // likewise in y
      {-500, -100, 0, 0, false},  // a whole cell before
      {449, 999, 9, 9, true},
      {500, 50, 9, 0, false},  // one past the last column
      {1e30f, -1e30f, 9, 0, false},
      {std::nanf(""), 50, 0, 0, false},
  };
  for (const Case& c : cases) {
    int32_t column = -7, row = -7;
    EXPECT_EQ(scene.GetCellIndex(Vec3(c.x, c.y, 0), &column, &row), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(column, c.column) << c.x;
    EXPECT_EQ(row, c.row) << c.y;
  }
  // A cell size of zero divides into infinities, still clamped.
  QEN_Scene flat(Vec3(0, 0, 0));
  int32_t column = -7, row = -7;
  EXPECT_FALSE(flat.GetCellIndex(Vec3(5, 5, 0), &column, &row));
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
}

TEST_F(FloorFaceTest, CellCentreIsAtTheGridOriginsHeight) {
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.bounds_min_ = Vec3(-1000, -2000, -100000);
  scene.global_transform_ = s3test::Translation(-4000, -3000, 0);
  const Vec3 centre = scene.GetCellCenter(0, 0);
  EXPECT_EQ(centre.x, -4950.0f);
  EXPECT_EQ(centre.y, -4950.0f);
  EXPECT_EQ(centre.z, -100000.0f);
  EXPECT_EQ(scene.GetCellCenter(3, 1).x, -4650.0f);
}

TEST_F(FloorFaceTest, OutOfRangeCellsAreRefused) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Size(scene);
  scene.SetCellCollision(0, 10, 1);  // row == rows
  scene.SetCellCollision(-1, 0, 1);
  for (int32_t r = 0; r < 10; ++r)
    for (int32_t c = 0; c < 10; ++c) ASSERT_FALSE(scene.GetCellCollision(c, r));
  EXPECT_FALSE(scene.GetCellCollision(-1, 0));
  scene.SetCellCollisionAt(Vec3(-5000, 350, 0), 1);  // clamped to column 0
  EXPECT_TRUE(scene.GetCellCollision(0, 3));
  EXPECT_TRUE(scene.GetCellCollisionAt(Vec3(10, 399, 0)));
  kt::LogCapture log;
  EXPECT_EQ(scene.GetCellFloorFaces(10, 2), nullptr);
  EXPECT_TRUE(log.Contains("Scene::GetCellFloorFaces -> BUSCANDO EN UNA POSICION FUERA DE RANGO! (10,2) - (10,10)"));
  EXPECT_EQ(scene.GetCellFloorFaces(2, -1), nullptr);
  EXPECT_TRUE(log.Contains("Scene::GetCellFloorFaces -> BUSCANDO EN UNA POSICION FUERA DE RANGO! (2,-1) - (10,10)"));
  EXPECT_NE(scene.GetCellFloorFacesAt(Vec3(2000, 2000, 0)), nullptr);

  // No grid at all: quiet nulls.
  QEN_Scene bare(Vec3(100, 100, 100));
  log.Clear();
  EXPECT_EQ(bare.GetCellFloorFaces(0, 0), nullptr);
  EXPECT_TRUE(log.lines().empty());
}

// A master over 30000 x 20000 with sub-scenes in sub-grid cells (1,0) and
// (2,0); cell (0,0) holds none.
class CellMasterTest : public FloorFaceTest {
 protected:
  void Build(float cell) {
    master_ = std::make_unique<QEN_Scene>(Vec3(cell, cell, 100));
    kt::LogCapture quiet;
    master_->SetSize(Vec3(0, 0, 0), Vec3(30000, 20000, 0));
    for (int i = 1; i <= 2; ++i) {
      auto* sub = new QEN_Scene(Vec3(1, 1, 1));
      sub->global_position_ = Vec3(10000.0f * static_cast<float>(i), 0, 0);
      master_->AddSubScene(sub);
      sub->SetSize(Vec3(0, 0, 0), Vec3(10000, 10000, 100));
      subs_[i] = sub;
    }
  }
  std::unique_ptr<QEN_Scene> master_;
  QEN_Scene* subs_[3] = {};
};

TEST_F(CellMasterTest, AMasterCellTurnsIntoTheSubScenesCell) {
  struct Case {
    float cell;
    int32_t column;
    int sub;
    int32_t sub_column;
  };
  const Case cases[] = {{100, 250, 2, 50}, {300, 40, 1, 7}, {100, 99, 0, 99}};
  for (const Case& c : cases) {
    Build(c.cell);
    int32_t column = c.column, row = 3;
    SceneLink* link = master_->FindCellSubScene(&column, &row);
    EXPECT_EQ(link ? link->scene : nullptr, subs_[c.sub]) << c.cell << " " << c.column;
    EXPECT_EQ(column, c.sub_column);
    EXPECT_EQ(row, 3);
  }
}

TEST_F(CellMasterTest, AccessorsFollowTheSubScenes) {
  Build(100);
  master_->SetCellCollision(250, 7, 1);
  EXPECT_TRUE(subs_[2]->GetCellCollision(50, 7));
  EXPECT_TRUE(master_->GetCellCollision(250, 7));
  EXPECT_FALSE(subs_[1]->GetCellCollision(50, 7));
  EXPECT_EQ(master_->GetCellFloorFaces(150, 1), subs_[1]->GetCellFloorFaces(50, 1));
  ASSERT_NE(master_->GetCellFloorFaces(150, 1), nullptr);

  kt::LogCapture log;
  EXPECT_EQ(master_->GetCellFloorFaces(5, 5), nullptr);  // sub-grid cell (0,0) is empty
  EXPECT_TRUE(log.Contains("Scene::GetCellFloorFaces -> NO ENCUENTRO NINGUNA SUBSCENA EN ESTE PUNTO!!"));
  EXPECT_FALSE(master_->GetCellCollision(5, 5));
  master_->SetCellCollision(5, 5, 1);  // nowhere to go

  // Faces entered through the master land in the sub-scene's cells.
  FloorFaceList* list = nullptr;
  ASSERT_TRUE(master_->FillFloorFaces(Mesh(FloorModel()), &list, s3test::Translation(10000, 0, 0)));
  std::unique_ptr<FloorFaceList> owned(list);
  master_->AddFloorFacesToCells(list);
  EXPECT_EQ(Listed(*subs_[1], 0, 0), 2u);
  EXPECT_EQ(Listed(*subs_[1], 1, 0), 2u);
  master_->ClearFloorFaces(list);
  EXPECT_EQ(Listed(*subs_[1], 0, 0), 0u);
}

}  // namespace

namespace {

// Every corner of every face lies in the list's own vertex array.
void ExpectCornersInside(const FloorFaceList& list) {
  for (const FloorFace& face : list.faces)
    for (const Vec3* p : {face.p0, face.p1, face.p2}) {
      ASSERT_GE(p, list.vertices.data());
      ASSERT_LT(p, list.vertices.data() + list.vertices.size());
    }
}

}  // namespace

TEST_F(FloorFaceTest, AppendedMeshesKeepTheFacesAlreadyLoaded) {
  QEN_Scene scene(Vec3(100, 100, 100));
  // Meshes are read through the renderer that makes their vertex buffers.
  ASSERT_TRUE(scene.Init(QEN_String("floors"), QEN_String(), nullptr, &render, nullptr, nullptr));
  Size(scene);
  kt::TempDir dir;
  const Bytes bytes = WriteMsh(FloorModel());
  kt::WriteFileText(dir.File("floor.msh"), std::string(bytes.begin(), bytes.end()));
  const QEN_String folder((dir.path() + "/").c_str());
  FloorFaceList* list = nullptr;
  ASSERT_TRUE(scene.AppendFloorFaces(folder, QEN_String("floor.msh"), &list, Matrix::Identity()));
  std::unique_ptr<FloorFaceList> owned(list);
  ASSERT_EQ(list->faces.size(), 2u);
  const Vec3 first_corner = *list->faces[0].p0;
  scene.AddFloorFacesToCells(list);

  ASSERT_TRUE(scene.AppendFloorFaces(folder, QEN_String("floor.msh"), &list, s3test::Translation(0, 300, 0)));
  ASSERT_EQ(list->faces.size(), 4u);
  EXPECT_EQ(list->face_count, 4u);
  EXPECT_EQ(list->vertices.size(), 8u);
  EXPECT_EQ(list->vertex_count, 8u);
  ExpectCornersInside(*list);
  EXPECT_EQ(list->faces[0].p0->y, first_corner.y);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list->faces[i + 2].p0->y, list->faces[i].p0->y + 300) << i;
    EXPECT_EQ(list->faces[i + 2].p2->x, list->faces[i].p2->x) << i;
  }
  // The moved faces left the cells: nothing there points at the old array.
  EXPECT_EQ(Listed(scene, 0, 0), 0u);
  scene.AddFloorFacesToCells(list);
  EXPECT_EQ(Listed(scene, 0, 0), 2u);
  EXPECT_EQ(Listed(scene, 0, 3), 2u);

  kt::LogCapture quiet;
  EXPECT_FALSE(scene.AppendFloorFaces(folder, QEN_String("missing.msh"), &list, Matrix::Identity()));
  EXPECT_EQ(list->faces.size(), 4u);
  ExpectCornersInside(*list);

  // The second mesh loads but the merged arrays cannot be had: the list and
  // its cells stay as they were.
  static int floor_allocations;
  floor_allocations = 0;
  QEN_Scene::SetAllocHook(
      [](const char* what) { return std::string(what) != "floorfaces" || ++floor_allocations < 2; });
  EXPECT_FALSE(scene.AppendFloorFaces(folder, QEN_String("floor.msh"), &list, Matrix::Identity()));
  QEN_Scene::SetAllocHook(nullptr);
  EXPECT_EQ(floor_allocations, 2);
  EXPECT_EQ(list->faces.size(), 4u);
  EXPECT_EQ(list->face_count, 4u);
  EXPECT_EQ(Listed(scene, 0, 0), 2u);
  ExpectCornersInside(*list);
  scene.RemoveFloorFacesFromCells(list);
  EXPECT_EQ(Listed(scene, 0, 0) + Listed(scene, 0, 3), 0u);
}
