// Scene folders written at test time (scene.obj from the format tables,
// meshes and kinematics from their writers, object scripts compiled by the
// real compiler): one object per LoadNextObject with its result, the bounds,
// Group's cells, links and sky, LODs and kinematics from object scripts,
// sub-scenes that load themselves, and damaged scene files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_file_writer.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

// A triangle with a collision dummy, or without one; skinned on one bone
// "Root" when asked.
Bytes FileMesh(bool collision, float size = 1.0f, bool skinned = false) {
  MshModel m;
  m.materials = {MshMaterial{}};
  m.vertices.resize(3);
  m.vertices[1].pos[0] = size;
  m.vertices[2].pos[1] = size;
  m.faces = {{0, 1, 2, 1}};
  m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
  if (collision) m.dummies = {MshDummy{"box"}};
  if (skinned) {
    m.bones.resize(1);
    m.bones[0].name = "Root";
  }
  return WriteMsh(m);
}

Bytes FileKin() {
  KinModel k;
  k.first = 0, k.last = 1;
  KinBone root{"Root", -1, {KinKey{}, KinKey{}}};
  k.bones = {root};
  return WriteKin(k);
}

ObjRecord Record(const char* name, const char* script, float x, int group = 0) {
  ObjRecord r;
  r.name = name, r.script = script, r.group = group;
  r.pos[0] = x;
  return r;
}

// A scene whose CreateObject binds the record's script the way an
// application scene does: compiled from the record's text, class id from
// the script's "classId".
class ScriptedScene : public QEN_Scene {
 public:
  ScriptedScene(QEN_Script* script, std::vector<QEN_ScriptObject*>* compiled)
      : QEN_Scene(Vec3(100, 100, 100)), script_engine_(script), compiled_(compiled) {}
  QEN_SceneObj* CreateObject(const SceneRecord* record) override {
    QEN_SceneObj* object = QEN_Scene::CreateObject(record);
    if (record->script.IsEmpty()) return object;
    QEN_ScriptObject* c = script_engine_->CompileString(record->script, record->name + QEN_String(".pi"));
    if (!c) return object;
    compiled_->push_back(c);
    auto context = std::make_unique<st::RecordingContext>();
    context->Init(c, c->GetStateByName(QEN_String("Initial")), object);
    object->ScriptService().Attach(context.release(), c);
    object->class_id_ = c->GetPropertyInt(QEN_String("classId"), 0);
    return object;
  }
  std::vector<int32_t> progress;
  void OnLoadProgress(int32_t index, const SceneRecord* record) override { progress.push_back(index); }

 private:
  QEN_Script* script_engine_;
  std::vector<QEN_ScriptObject*>* compiled_;
};

class SceneFileTest : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    rtest::InitRender(render_);
    if (HasFatalFailure()) return;
    folder_ = scene_dir_.path() + "/";
    host_.meshes = folder_;
    host_.kinematics = folder_;
    host_.textures = folder_;
    Put("box.msh", FileMesh(true));
    Put("crate.msh", FileMesh(false));
    Put("hero.msh", FileMesh(true, 1.0f, true));
    Put("walk.kin", FileKin());
  }
  void Put(const std::string& name, const Bytes& b) {
    kt::WriteFileText(scene_dir_.File(name), std::string(b.begin(), b.end()));
  }
  void Start(QEN_Scene& scene) {
    scene.Init(QEN_String("s"), QEN_String(folder_.c_str()), &script_, &render_, nullptr, &host_);
  }
  // Every result up to and including the first 0.
  static std::vector<int32_t> LoadAll(QEN_Scene& scene) {
    std::vector<int32_t> results;
    for (int guard = 0; guard < 100; ++guard) {
      results.push_back(scene.LoadNextObject());
      if (results.back() == 0) break;
    }
    return results;
  }

  Render render_;
  kt::TempDir scene_dir_;
  std::string folder_;
  s3test::TestHost host_;
};

TEST_F(SceneFileTest, MeshOnlyRecordsLoadOnePerCallWithTheirResults) {
  SceneObjModel m;
  m.groups = 2;
  m.records = {Record("crate", "", 10), Record("ghost", "", 20), Record("rock", "@box", 30, 1)};
  m.records[2].min[0] = m.records[2].min[1] = m.records[2].min[2] = 0;  // own box
  m.records[2].max[0] = 50;
  m.links = {{0, 1}, {3, 3}, {1, -1}, {1, 0}};
  Put("scene.obj", WriteSceneObj(m));
  ScriptedScene scene(&script_, &compiled_);
  Start(scene);
  kt::LogCapture log;
  ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
  EXPECT_TRUE(log.Contains("Scene::LoadOBJ_Start -> PROFILE:"));
  EXPECT_EQ(scene.GetState(), SCENE_STATE_LOADING);
  EXPECT_EQ(scene.GetLoadTotal(), 3);
  EXPECT_EQ(LoadAll(scene), (std::vector<int32_t>{1, 3, 0}));
  EXPECT_EQ(scene.progress, (std::vector<int32_t>{3, 0, 1, 2}));
  EXPECT_EQ(scene.LoadNextObject(), 0) << "nothing left";

  QEN_SceneObj* crate = scene.record_objects_[0];
  QEN_SceneObj* rock = scene.record_objects_[1];
  ASSERT_TRUE(crate && rock);
  EXPECT_EQ(scene.record_objects_[2], nullptr);
  EXPECT_STREQ(crate->name_.CStr(), "crate");
  EXPECT_STREQ(rock->GetLodMeshAt(0)->name.CStr(), (folder_ + "box.msh").c_str());
  EXPECT_STREQ(crate->GetLodMeshAt(0)->name.CStr(), (folder_ + "crate.msh").c_str());
  EXPECT_FALSE(crate->GetCollide());
  EXPECT_TRUE(rock->GetCollide()) << "its mesh has a collision box";
  EXPECT_TRUE(rock->GetVisible());
  EXPECT_EQ(rock->floor_region_, 1);
  EXPECT_FLOAT_EQ(rock->position_.x, 30);
  // The crate keeps the record's box, the rock its mesh's (zero minimum).
  EXPECT_FLOAT_EQ(crate->box_[0].x, -1);
  EXPECT_FLOAT_EQ(rock->box_[7].x, 1);
  EXPECT_FLOAT_EQ(scene.GetBMin().x, 9);
  EXPECT_FLOAT_EQ(scene.GetBMax().x, 31);
  EXPECT_TRUE(log.Contains("Scene::LoadOBJ_Start -> PROFILE:"));

  log.Clear();
  EXPECT_TRUE(scene.Group());
  size_t overbound = 0;
  for (const std::string& line : log.lines())
    overbound += line.find("Scene::Group Link overbound") != std::string::npos;
  EXPECT_EQ(overbound, 3u) << "(3, 3) twice and (1, -1) once";
  ASSERT_EQ(scene.floor_groups_.size(), 2u);
  EXPECT_EQ(scene.floor_groups_[0].links, (std::vector<int32_t>{1}));
  EXPECT_EQ(scene.floor_groups_[1].links, (std::vector<int32_t>{0})) << "the link to group -1 is dropped";
  EXPECT_TRUE(scene.GetRecords().empty());
  EXPECT_EQ(scene.GetInitTotal(), 0) << "class-0 objects are not initialised";
  EXPECT_TRUE(crate->IsStatic());
  EXPECT_EQ(scene.GetSkyMesh(), nullptr);
  EXPECT_EQ(scene.CountMeshes(crate->GetLodMeshAt(0)), 1u);
}

// A mesh-only record and a scripted record of class 0 are both placed with
// their record's turn and scale (world matrix and scene bounds), and a link
// written once joins both of its groups.
TEST_F(SceneFileTest, RecordsTurnAndScaleTheirObjectsAndLinksJoinBothWays) {
  const float h = std::sqrt(0.5f);
  SceneObjModel m;
  m.groups = 3;
  ObjRecord crate = Record("crate", "", 10, 2);
  ObjRecord marker =
      Record("marker", "class Marker { properties: mesh = [\"box.msh\"]; state \"Initial\" { } }", -20, 1);
  marker.pos[2] = 5;
  for (ObjRecord* r : {&crate, &marker}) {
    r->rot[2] = r->rot[3] = h;  // a quarter turn about z
    r->scale[0] = 2, r->scale[1] = 3, r->scale[2] = 4;
  }
  m.records = {crate, marker};
  m.links = {{0, 1}, {2, 1}};
  Put("scene.obj", WriteSceneObj(m));
  ScriptedScene scene(&script_, &compiled_);
  Start(scene);
  ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
  EXPECT_EQ(LoadAll(scene), (std::vector<int32_t>{1, 0}));
  struct Case {
    QEN_SceneObj* object;
    Vec3 position;
  } cases[] = {{scene.record_objects_[0], Vec3(10, 0, 0)}, {scene.record_objects_[1], Vec3(-20, 0, 5)}};
  for (const Case& c : cases) {
    ASSERT_NE(c.object, nullptr);
    SCOPED_TRACE(c.object->name_.CStr());
    EXPECT_EQ(c.object->class_id_, 0);
    EXPECT_FLOAT_EQ(c.object->rotation_.z, h);
    EXPECT_FLOAT_EQ(c.object->rotation_.w, h);
    EXPECT_FLOAT_EQ(c.object->scale_.x, 2);
    EXPECT_FLOAT_EQ(c.object->scale_.y, 3);
    EXPECT_FLOAT_EQ(c.object->scale_.z, 4);
    // Scaled, then turned (a quaternion's matrix turns row vectors the other
    // way): object x goes to world -y, object y to world x.
    struct Point {
      Vec3 local, world;
    } points[] = {{Vec3(1, 0, 0), Vec3(0, -2, 0)}, {Vec3(0, 1, 0), Vec3(3, 0, 0)}, {Vec3(0, 0, 1), Vec3(0, 0, 4)}};
    for (const Point& p : points) {
      Vec3 out;
      c.object->world.TransformCoord(&out, p.local);
      EXPECT_NEAR(out.x, c.position.x + p.world.x, 1e-4);
      EXPECT_NEAR(out.y, c.position.y + p.world.y, 1e-4);
      EXPECT_NEAR(out.z, c.position.z + p.world.z, 1e-4);
    }
  }
  EXPECT_EQ(scene.record_objects_[1]->GetScriptContext(), nullptr) << "class 0 drops its context";
  // The record boxes (-1 to 1) turned and scaled: 6 wide in x, 4 in y, 8 high.
  EXPECT_NEAR(scene.GetBMin().x, -23, 1e-4);
  EXPECT_NEAR(scene.GetBMax().x, 13, 1e-4);
  EXPECT_NEAR(scene.GetBMin().y, -2, 1e-4);
  EXPECT_NEAR(scene.GetBMax().y, 2, 1e-4);
  EXPECT_NEAR(scene.GetBMin().z, -4, 1e-4);
  EXPECT_NEAR(scene.GetBMax().z, 9, 1e-4);

  EXPECT_TRUE(scene.Group());
  ASSERT_EQ(scene.floor_groups_.size(), 3u);
  EXPECT_EQ(scene.floor_groups_[0].links, (std::vector<int32_t>{1}));
  EXPECT_EQ(scene.floor_groups_[1].links, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(scene.floor_groups_[2].links, (std::vector<int32_t>{1}));
}

TEST_F(SceneFileTest, TheFloorAndTheSkyComeFromTheFolder) {
  Put("floor.msh", FileMesh(false, 40));
  Put("sky.msh", FileMesh(false));
  SceneObjModel m;
  m.records = {Record("crate", "", 5)};
  Put("scene.obj", WriteSceneObj(m));
  QEN_Scene scene(Vec3(10, 10, 10));
  Start(scene);
  render_.Options().mipmapping = true;
  ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
  EXPECT_TRUE(scene.IsFloorMeshPending());
  EXPECT_EQ(scene.LoadNextObject(), 0);
  EXPECT_FALSE(scene.IsFloorMeshPending());
  EXPECT_EQ(scene.GetFloorFaceList().faces.size(), 1u);
  scene.Group();
  ASSERT_NE(scene.GetSkyMesh(), nullptr);
  EXPECT_TRUE(render_.Options().mipmapping) << "mip-mapping is back on after the sky";
  EXPECT_TRUE(scene.GetSkyMesh()->IsLoaded());
  // The floor triangle reaches the cells it covers.
  std::vector<FloorFace*>* cell = scene.GetCellFloorFacesAt(Vec3(4, 1, 0));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->size(), 1u);
}

// With the floor shown (by the scene or its top master) the folder's floor
// becomes the drawable floor mesh: set up as the floor (its sixth diffuse
// entry takes "floor_alpha.png"), giving its faces, and keeping the bounds
// within its box. Hidden, it gives its faces only. Clearing lets the mesh go,
// so showing the floor again reads it anew.
TEST_F(SceneFileTest, AShownFloorBecomesTheDrawableFloorMesh) {
  MshModel floor;
  floor.materials = {MshMaterial{}};
  floor.materials[0].maps = {MapChunk{2, std::vector<MapEntry>(6)}};
  floor.vertices.resize(3);
  floor.vertices[1].pos[0] = 40;
  floor.vertices[2].pos[1] = 40;
  floor.faces = {{0, 1, 2, 1}};
  floor.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
  ASSERT_TRUE(s3golden::WritePng(scene_dir_.File("floor_alpha.png"), std::vector<uint32_t>(4, 0xff402010u), 2, 2));
  SceneObjModel m;
  m.records = {Record("crate", "", 9000)};
  Put("scene.obj", WriteSceneObj(m));
  struct Case {
    const char* name;
    bool shown, sub;
  } cases[] = {{"hidden", false, false}, {"shown", true, false}, {"shown by the top master", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(scene_dir_.File("floor.msh").c_str());
    kt::LogCapture quiet;
    QEN_Scene master(Vec3(10, 10, 10));
    master.Init(QEN_String("m"), QEN_String((folder_ + "nowhere/").c_str()), &script_, &render_, nullptr, &host_);
    QEN_Scene* scene = &master;
    if (c.sub) {
      scene = new QEN_Scene(Vec3(10, 10, 10));
      scene->Init(QEN_String("sub"), QEN_String(folder_.c_str()), &script_, &render_, nullptr, &host_);
      ASSERT_NE(master.AddSubScene(scene), nullptr);
    } else {
      Start(master);
    }
    // Shown before the folder has a floor: nothing to draw yet.
    if (c.shown) master.SetFloorVisible(true);
    EXPECT_EQ(master.floor_mesh_, nullptr);
    Put("floor.msh", WriteMsh(floor));
    ASSERT_TRUE(scene->LoadOBJ_Start(QEN_String("scene.obj")));
    EXPECT_EQ(LoadAll(*scene), (std::vector<int32_t>{0}));
    EXPECT_EQ(scene->GetFloorFaceList().faces.size(), 1u);
    QEN_Mesh* mesh = scene->floor_mesh_;
    if (!c.shown) {
      EXPECT_EQ(mesh, nullptr);
      EXPECT_EQ(master.TextureCount(), 0u);
      EXPECT_GE(scene->GetBMax().x, 9000.0f);
      continue;
    }
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->IsLoaded());
    EXPECT_EQ(master.CountMeshes(mesh), 1u);
    const std::vector<QEN_MaterialMap>& diffuse = mesh->materials[0]->stages[MAP_DI];
    ASSERT_EQ(diffuse.size(), 6u);
    ASSERT_NE(diffuse[5].texture, nullptr);
    EXPECT_EQ(master.CountTextures(diffuse[5].texture), 1u);
    EXPECT_FLOAT_EQ(scene->GetBMax().x, 40.0f) << "the crate lies beyond the floor";
    EXPECT_FLOAT_EQ(scene->GetBMin().x, 0.0f);
    ASSERT_TRUE(scene->Group());
    std::vector<FloorFace*>* cell = scene->GetCellFloorFacesAt(Vec3(4, 1, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->size(), 1u);
    scene->ClearAll();
    EXPECT_EQ(scene->floor_mesh_, nullptr);
    scene->SetFloorVisible(true);
    ASSERT_NE(scene->floor_mesh_, nullptr);
    EXPECT_TRUE(scene->floor_mesh_->IsLoaded());
  }
}

TEST_F(SceneFileTest, AnEmptyFileLoadsNothing) {
  Put("scene.obj", WriteSceneObj(SceneObjModel{}));
  QEN_Scene scene(Vec3(10, 10, 10));
  Start(scene);
  ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
  EXPECT_EQ(scene.LoadNextObject(), 0);
  EXPECT_TRUE(scene.floor_groups_.empty());
  EXPECT_TRUE(scene.Group());
  EXPECT_FALSE(QEN_Scene(Vec3(1, 1, 1)).LoadOBJ_Start(QEN_String("none.obj")));
}

TEST_F(SceneFileTest, ObjectScriptsGiveLodsKinematicsAndProperties) {
  const std::string actor = R"(class Walker {
  properties:
    classId : int = 9;
    mesh = ["hero.msh", 100.0, "crate.msh"];
    kin = ["walk.kin"];
    priority : int = 3;
    collide : int = 0;
    subClassID : int = 7;
  state "Initial" { }
}
)";
  const std::string two = R"(class Two {
  properties:
    mesh = ["crate.msh", 50.0];
  state "Initial" { }
}
)";
  const std::string broken = R"(class Broken {
  properties:
    mesh = ["box.msh", 10.0, "missing.msh"];
  state "Initial" { }
}
)";
  SceneObjModel m;
  m.records = {Record("walker", actor.c_str(), 0), Record("two", two.c_str(), 1), Record("box", broken.c_str(), 2),
               Record("lost", broken.c_str(), 3)};
  Put("scene.obj", WriteSceneObj(m));
  ScriptedScene scene(&script_, &compiled_);
  Start(scene);
  ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
  kt::LogCapture log;
  EXPECT_EQ(LoadAll(scene), (std::vector<int32_t>{1, 1, 1, 3, 0})) << "3 means records may remain";
  EXPECT_TRUE(log.Contains("[Scene::LoadMeshesAndKinematics]-> Error when loading a mesh <missing.msh> of script"));
  EXPECT_TRUE(log.Contains("from object <lost>"));

  QEN_SceneObj* walker = scene.record_objects_[0];
  ASSERT_NE(walker, nullptr);
  ASSERT_EQ(walker->lod_count_, 2u);
  EXPECT_FLOAT_EQ(walker->lods_[0].distance, 100);
  EXPECT_FLOAT_EQ(walker->lods_[1].distance, -1);
  EXPECT_STREQ(walker->lods_[1].mesh->name.CStr(), (folder_ + "crate.msh").c_str());
  ASSERT_EQ(walker->Kinematics().size() + (walker->kin_manager_ ? walker->kin_manager_->GetCount() : 0), 1u);
  EXPECT_EQ(walker->drawLayer, 3);
  EXPECT_FALSE(walker->GetCollide());
  EXPECT_EQ(walker->sub_class_id_, 7);
  EXPECT_NE(walker->GetScriptContext(), nullptr) << "class 9 keeps its context";

  QEN_SceneObj* two_object = scene.record_objects_[1];
  ASSERT_NE(two_object, nullptr);
  ASSERT_EQ(two_object->lod_count_, 1u) << "a two-element list is one LOD";
  EXPECT_FLOAT_EQ(two_object->lods_[0].distance, 50);
  EXPECT_EQ(two_object->GetScriptContext(), nullptr) << "class 0 drops its context";

  // The broken list fell back on the mesh named after the object.
  QEN_SceneObj* box = scene.record_objects_[2];
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->lod_count_, 1u);
  EXPECT_STREQ(box->lods_[0].mesh->name.CStr(), (folder_ + "box.msh").c_str());
  // Box meshes: only the fallback; the broken lists' first loads were released.
  EXPECT_EQ(scene.CountMeshes(box->lods_[0].mesh), 1u);
  EXPECT_EQ(scene.CountMeshes(walker->lods_[0].mesh), 1u);

  scene.Group();
  EXPECT_EQ(scene.GetInitTotal(), 1) << "only the class-9 walker";
}

TEST_F(SceneFileTest, ASubSceneLoadsWhenTheCentreComesNearAndRetriesAFailure) {
  SceneObjModel m;
  m.records = {Record("crate", "", 9000)};
  Put("scene.obj", WriteSceneObj(m));
  QEN_Scene master(Vec3(100, 100, 100));
  master.Init(QEN_String("m"), QEN_String((folder_ + "nowhere/").c_str()), &script_, &render_, nullptr, &host_);
  master.SetLoadRadius(1000);
  master.SetState(SCENE_STATE_READY);
  auto* sub = new QEN_Scene(Vec3(100, 100, 100));
  sub->Init(QEN_String("near"), QEN_String(folder_.c_str()), &script_, &render_, nullptr, &host_);
  auto* broken = new QEN_Scene(Vec3(100, 100, 100));
  broken->Init(QEN_String("broken"), QEN_String((folder_ + "nowhere/").c_str()), &script_, &render_, nullptr, &host_);
  ASSERT_NE(master.AddSubScene(sub), nullptr);
  ASSERT_NE(master.AddSubScene(broken), nullptr);
  sub->global_position_ = broken->global_position_ = Vec3(0, 0, 0);
  sub->bounding_radius_ = broken->bounding_radius_ = 100;

  kt::LogCapture log;
  master.Move(Vec3(50000, 0, 0));
  EXPECT_EQ(sub->GetState(), SCENE_STATE_EMPTY);
  EXPECT_TRUE(log.lines().empty());

  for (int pass = 0; pass < 2; ++pass) {
    log.Clear();
    master.Move(Vec3(500, 0, 0));
    EXPECT_TRUE(log.Contains(("SubScene " + folder_ + "nowhere/ :: LoadOBJ_Start Error").c_str())) << pass;
    EXPECT_EQ(broken->GetState(), SCENE_STATE_EMPTY);
  }
  EXPECT_TRUE(log.Contains("LoadOBJ_Start ... near .. (500.00, 0.00, 0.00) - (0.00, 0.00, 0.00)") ||
              sub->GetState() != SCENE_STATE_EMPTY);
  // One object per move, then Group and on to initialising.
  for (int pass = 0; pass < 10 && sub->GetState() == SCENE_STATE_LOADING; ++pass) master.Move(Vec3(500, 0, 0));
  ASSERT_EQ(sub->GetState(), SCENE_STATE_INITIALIZING);
  // Resources went through the master and are listed in both.
  ASSERT_EQ(sub->GetClassList(0).size(), 1u);
  QEN_Mesh* mesh = sub->GetClassList(0)[0]->GetLodMeshAt(0);
  EXPECT_EQ(sub->CountMeshes(mesh), 1u);
  EXPECT_EQ(master.CountMeshes(mesh), 1u);
  // Sub-scene bounds are clamped to their reach.
  EXPECT_FLOAT_EQ(sub->GetBMax().x, 5000);
  EXPECT_FLOAT_EQ(sub->GetBMax().z, 100000);
  EXPECT_FLOAT_EQ(sub->GetBMin().z, -100000);
}

TEST_F(SceneFileTest, EveryPrefixIsRefusedAndLeavesTheSceneAsItWas) {
  SceneObjModel good;
  good.groups = 1;
  good.records = {Record("crate", "", 1)};
  Put("scene.obj", WriteSceneObj(good));
  SceneObjModel other;
  other.groups = 2;
  other.records = {Record("a", "", 1), Record("b", "@box", 2)};
  other.links = {{0, 1}};
  const Bytes full = WriteSceneObj(other);
  QEN_Scene scene(Vec3(10, 10, 10));
  Start(scene);
  ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
  kt::LogCapture log;
  for (size_t n = 0; n < full.size(); ++n) {
    Put("cut.obj", Bytes(full.begin(), full.begin() + n));
    log.Clear();
    EXPECT_FALSE(scene.LoadOBJ_Start(QEN_String("cut.obj"))) << n;
    EXPECT_TRUE(log.Contains(("Scene::LoadOBJ_Start damaged file <" + folder_ + "cut.obj>").c_str())) << n;
    EXPECT_EQ(scene.GetLoadTotal(), 1) << n;
    EXPECT_EQ(scene.floor_groups_.size(), 1u) << n;
    ASSERT_EQ(scene.GetRecords().size(), 1u) << n;
    EXPECT_STREQ(scene.GetRecords()[0].name.CStr(), "crate") << n;
  }
  Put("cut.obj", full);
  EXPECT_TRUE(scene.LoadOBJ_Start(QEN_String("cut.obj")));
  EXPECT_EQ(scene.GetLoadTotal(), 2);
}

TEST_F(SceneFileTest, CountsBeyondTheBytesAreRefused) {
  struct Case {
    int32_t groups, records, links;
  } cases[] = {{-1, -1, -1}, {70000, -1, -1}, {0, -2, -1},         {0, 3, -1},         {0, 0x7fffffff, -1},
               {0, -1, -2},  {0, -1, 2},      {0, -1, 0x7fffffff}, {0, 0x40000000, -1}};
  for (const Case& c : cases) {
    SceneObjModel m;
    m.groups = c.groups;
    m.records = {Record("a", "", 1), Record("b", "", 2)};
    m.links = {{0, 0}};
    m.recordsOverride = c.records, m.linksOverride = c.links;
    Put("bad.obj", WriteSceneObj(m));
    QEN_Scene scene(Vec3(10, 10, 10));
    Start(scene);
    kt::LogCapture log;
    EXPECT_FALSE(scene.LoadOBJ_Start(QEN_String("bad.obj"))) << c.groups << " " << c.records << " " << c.links;
    EXPECT_EQ(scene.GetState(), SCENE_STATE_EMPTY);
    EXPECT_EQ(scene.LoadNextObject(), 0);
  }
  // An inline script without its end is refused as well.
  SceneObjModel m;
  m.records = {Record("a", "", 1)};
  Bytes b = WriteSceneObj(m);
  b.resize(20);
  b.insert(b.end(), 300, 'x');
  Put("noend.obj", b);
  QEN_Scene scene(Vec3(10, 10, 10));
  Start(scene);
  EXPECT_FALSE(scene.LoadOBJ_Start(QEN_String("noend.obj")));
}

}  // namespace

// The fixtures script tests load: every record becomes an object, the floor
// gives its faces and the scripted walker keeps its class.
TEST_F(SceneFileTest, TheRoomFixtureLoadsWhole) {
  ASSERT_TRUE(WriteSceneFixture("room", folder_));
  EXPECT_FALSE(WriteSceneFixture("no such fixture", folder_));
  ScriptedScene scene(&script_, &compiled_);
  Start(scene);
  ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
  EXPECT_EQ(LoadAll(scene), (std::vector<int32_t>{1, 1, 1, 0}));
  ASSERT_EQ(scene.record_objects_.size(), 4u);
  const char* names[] = {"crate", "crate2", "pillar", "walker"};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(scene.record_objects_[i], nullptr) << names[i];
    EXPECT_STREQ(scene.record_objects_[i]->name_.CStr(), names[i]);
    EXPECT_EQ(scene.record_objects_[i]->lod_count_, 1u) << names[i];
  }
  EXPECT_TRUE(scene.record_objects_[0]->GetCollide()) << "the crate's mesh has a collision box";
  EXPECT_FALSE(scene.record_objects_[2]->GetCollide());
  EXPECT_EQ(scene.record_objects_[3]->class_id_, 9);
  EXPECT_FLOAT_EQ(scene.record_objects_[2]->box_[7].z, 2) << "the pillar's own box";
  EXPECT_EQ(scene.GetFloorFaceList().faces.size(), 2u);
  EXPECT_TRUE(scene.Group());
}
