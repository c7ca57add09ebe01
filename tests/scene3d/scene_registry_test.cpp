// The scene's object registry with object scripts compiled by the real
// compiler: lookups through ready sub-scenes, deferred deletion, nested
// pause and resume, the script broadcasts and their order, the focus object
// and the fade range.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::vector<int>& Marks() {
  static std::vector<int> marks;
  return marks;
}

QEN_ScriptValue* MarkNative(QEN_Array* arguments, QEN_ScriptContext*) {
  auto* v = arguments && arguments->GetCount() ? static_cast<QEN_ScriptValue*>(arguments->Get(0)) : nullptr;
  if (v) Marks().push_back(v->GetInt());
  return nullptr;
}

const char* kProbe = R"(class Probe {
  properties:
    id : int = 0;
    starts : int = 0;
    stops : int = 0;
    got : int = 0;
  state "Idle" { }
  function Start() { starts = starts + 1; }
  function Stop() { stops = stops + 1; }
  function Ping(n) { got = n; Mark(id); }
  function Hello() { Mark(id + 1000); }
}
)";

class RegistryTest : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    Marks().clear();
    library_->RegisterFunction(QEN_String("Mark"), MarkNative, 1, 1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    probe_ = Compile("Probe.pi", kProbe);
    ASSERT_NE(probe_, nullptr) << Error();
  }

  // A scene object of the class id whose script marks the id.
  QEN_SceneObj* Probe(QEN_Scene& scene, int32_t class_id, int id, const char* name = "") {
    auto* object = new QEN_SceneObj(&scene);
    object->class_id_ = class_id;
    object->name_ = QEN_String(name);
    auto context = std::make_unique<st::RecordingContext>();
    EXPECT_TRUE(context->Init(probe_, probe_->GetStateByName(QEN_String("Idle")), object));
    object->ScriptService().Attach(context.release(), nullptr);
    Property(object, "id")->SetInt(id);
    scene.AttachObject(object);
    return object;
  }
  static QEN_ScriptObjectProperty* Property(QEN_SceneObj* object, const char* name) {
    return object->GetScriptContext()->FindProperty(QEN_String(name));
  }
  static int Get(QEN_SceneObj* object, const char* name) { return Property(object, name)->GetInt(); }
  // A sub-scene of the master in the given state.
  QEN_Scene* Sub(QEN_Scene& master, int32_t state) {
    auto* sub = new QEN_Scene(Vec3(1, 1, 1));
    sub->Init(QEN_String("sub"), QEN_String(), &script_, nullptr, nullptr, &host_);
    master.AddSubScene(sub);
    sub->SetState(state);
    return sub;
  }
  void Ready(QEN_Scene& scene) {
    scene.Init(QEN_String("s"), QEN_String(), &script_, nullptr, nullptr, &host_);
    scene.SetState(SCENE_STATE_READY);
  }

  s3test::TestHost host_;
  QEN_ScriptObject* probe_ = nullptr;
};

TEST_F(RegistryTest, CountsIndexWalksAndNamesTakeInReadySubScenesOnly) {
  QEN_Scene master(Vec3(100, 100, 100));
  Ready(master);
  QEN_Scene* ready = Sub(master, SCENE_STATE_READY);
  QEN_Scene* loading = Sub(master, SCENE_STATE_LOADING);
  QEN_SceneObj* own[3];
  for (int i = 0; i < 3; ++i) own[i] = Probe(master, 9, i);
  QEN_SceneObj* sub_objects[2] = {Probe(*ready, 9, 10, "Gate"), Probe(*ready, 9, 11)};
  Probe(*loading, 9, 20, "Hidden");
  Probe(master, 4, 30, "GATE");

  EXPECT_EQ(master.GetNumObjects(9), 5);
  EXPECT_EQ(master.GetNumObjects(-1), 0);
  EXPECT_EQ(master.GetObjectByIndex(2, 9), own[2]);
  EXPECT_EQ(master.GetObjectByIndex(3, 9), sub_objects[0]);
  EXPECT_EQ(master.GetObjectByIndex(4, 9), sub_objects[1]);
  EXPECT_EQ(master.GetObjectByIndex(5, 9), nullptr);  // the loading one is skipped
  EXPECT_EQ(master.GetObjectByIndex(0, -1), nullptr);
  // Names ignore case; a negative class id searches the lists in id order.
  EXPECT_EQ(Get(master.FindObject(QEN_String("gate"), -1), "id"), 30);
  EXPECT_EQ(master.FindObject(QEN_String("gate"), 9), sub_objects[0]);
  EXPECT_EQ(master.FindObject(QEN_String("Hidden"), -1), nullptr);
  EXPECT_TRUE(master.IsLoading());
  EXPECT_TRUE(master.IsReady());  // the loading sub-scene is not active
  loading->SetState(SCENE_STATE_READY);
  EXPECT_FALSE(master.IsLoading());
  EXPECT_EQ(master.GetNumObjects(9), 6);

  // A sub-scene that is active but still initialising makes its master not ready.
  QEN_SceneObj* victim = sub_objects[1];
  ready->DeleteObject(victim);  // activates the sub-scene's link in the master
  ASSERT_EQ(master.GetActiveLinks().size(), 1u);
  EXPECT_EQ(master.GetObjectByIndex(4, 9), victim);  // findable until the purge
  ready->SetState(SCENE_STATE_INITIALIZING);
  EXPECT_FALSE(master.IsReady());
  EXPECT_EQ(master.GetNumObjects(9), 4);
  ready->SetState(SCENE_STATE_EMPTY);
  EXPECT_TRUE(master.IsReady());
  ready->SetState(SCENE_STATE_READY);
  ready->PurgeDeleted();
  EXPECT_EQ(master.GetNumObjects(9), 5);
}

TEST_F(RegistryTest, AnObjectLivesInOneListOfOneScene) {
  QEN_Scene a(Vec3(100, 100, 100)), b(Vec3(100, 100, 100));
  Ready(a);
  Ready(b);
  QEN_SceneObj* object = Probe(a, 9, 1);
  a.record_objects_ = {object, nullptr, object};
  a.SetFocusObject(object);
  b.AttachObject(object);
  b.AttachObject(object);
  EXPECT_FALSE(a.HasObject(object));
  EXPECT_EQ(b.GetClassList(9), std::vector<QEN_SceneObj*>{object});
  EXPECT_EQ(a.record_objects_, (std::vector<QEN_SceneObj*>{nullptr, nullptr, nullptr}));
  EXPECT_EQ(a.GetFocusObject(), nullptr);
  EXPECT_EQ(object->GetScene(), &b);

  a.DeleteObject(object);  // not a's: nothing
  EXPECT_FALSE(object->IsDeleted());
  b.DeleteObject(object);
  b.DeleteObject(object);
  EXPECT_TRUE(b.HasObject(object));
  b.PurgeDeleted();  // destroyed once (a double free would be reported)
  EXPECT_FALSE(b.HasObject(object));
  EXPECT_EQ(host_.forgotten.size(), 1u);
}

TEST_F(RegistryTest, PauseAndResumeNestPerObject) {
  QEN_Scene master(Vec3(100, 100, 100));
  Ready(master);
  QEN_Scene* sub = Sub(master, SCENE_STATE_READY);
  QEN_SceneObj* a = Probe(master, 9, 1);
  QEN_SceneObj* b = Probe(*sub, 9, 2);
  QEN_SceneObj* gone = Probe(master, 9, 3);
  QEN_SceneObj* other = Probe(master, 8, 4);
  master.DeleteObject(gone);
  master.Pause(9);
  master.Pause(9);
  master.Resume(9);
  for (QEN_SceneObj* o : {a, b}) {
    EXPECT_EQ(o->suspended_, 1);
    EXPECT_EQ(Get(o, "stops"), 2);
    EXPECT_EQ(Get(o, "starts"), 1);
  }
  EXPECT_EQ(gone->suspended_, 0);
  EXPECT_EQ(Get(gone, "stops"), 0);
  EXPECT_EQ(other->suspended_, 0);
  EXPECT_EQ(master.paused_, 0);
  master.Pause(-5);
  EXPECT_EQ(master.paused_, 1);
  EXPECT_EQ(sub->paused_, 1);
  master.Resume(-1);
  EXPECT_EQ(sub->paused_, 0);
}

TEST_F(RegistryTest, BroadcastsVisitSubScenesFirstAndTheStaticListLast) {
  QEN_Scene master(Vec3(100, 100, 100));
  Ready(master);
  {
    kt::LogCapture quiet;
    master.SetSize(Vec3(), Vec3(1000, 1000, 100));
  }
  QEN_Scene* sub = Sub(master, SCENE_STATE_LOADING);  // called even while loading
  Probe(master, 9, 1);
  QEN_SceneObj* grouped = Probe(master, 9, 2);
  grouped->sub_class_id_ = 4;
  Probe(master, 3, 3);
  QEN_SceneObj* fixed = Probe(master, 0, 4);
  auto* mesh = s3test::NewMesh("box", 0);
  s3test::GiveLods(*fixed, 1, mesh);
  master.AddStatic(fixed, 0);
  Probe(*sub, 9, 5);
  QEN_SceneObj* deleted = Probe(master, 9, 6);
  master.DeleteObject(deleted);

  QEN_ScriptList arguments;
  fixed->GetScriptContext()->AddIntArgument(&arguments, 42, true);
  struct Case {
    int32_t class_id, mask;
    std::vector<int> marks;
  };
  const Case cases[] = {
      {9, 0, {5, 1, 6}},
      {9, 4, {5, 1, 2, 6}},
      {-1, 0, {5, 4, 3, 1, 6, 4}},  // the static object twice
      {0, 0, {4, 4}},
      {3, 0, {3}},
  };
  for (const Case& c : cases) {
    Marks().clear();
    master.CallObjectsFunction(QEN_String("Ping"), c.class_id, c.mask, &arguments);
    EXPECT_EQ(Marks(), c.marks) << c.class_id << " " << c.mask;
  }
  EXPECT_EQ(Get(fixed, "got"), 42);

  // The other broadcast skips deleted objects, the sub-scenes that are not
  // ready and objects whose script lacks the function.
  Marks().clear();
  master.CallFunctionOnAllObjects(QEN_String("Hello"));
  EXPECT_EQ(Marks(), (std::vector<int>{1004, 1003, 1001, 1002}));
  Marks().clear();
  master.CallFunctionOnAllObjects(QEN_String("Missing"));
  EXPECT_TRUE(Marks().empty());
  master.ClearAll();
  delete mesh;
}

TEST_F(RegistryTest, TheFocusObjectLeavesTheGridsAndFadeRangeSetsItsFlag) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  scene.grid_cell_size_ = Vec3(500, 500, 0);
  {
    kt::LogCapture quiet;
    scene.SetSize(Vec3(), Vec3(1000, 1000, 100));
  }
  auto* mesh = s3test::NewMesh("box", 0);
  QEN_SceneObj* fixed = Probe(scene, 14, 1);
  QEN_SceneObj* moving = Probe(scene, 9, 2);
  s3test::GiveLods(*fixed, 1, mesh);
  s3test::GiveLods(*moving, 1, mesh);
  fixed->SetPosition(Vec3(100, 100, 0));
  scene.AddStatic(fixed, 0);
  ASSERT_EQ(scene.GetStaticCell(0, 0)->objects.size(), 1u);
  moving->dynamic_entry_ = scene.AddDynamic(moving, 0, 0, OM_ALWAYS);

  EXPECT_TRUE(scene.SetFocusObject(fixed));
  EXPECT_EQ(scene.GetFocusObject(), fixed);
  EXPECT_FALSE(fixed->IsStatic());
  EXPECT_TRUE(scene.GetStaticCell(0, 0)->objects.empty());
  EXPECT_TRUE(scene.GetStaticList().empty());
  EXPECT_TRUE(scene.SetFocusObject(moving));
  EXPECT_EQ(moving->dynamic_entry_, nullptr);
  EXPECT_TRUE(scene.GetPlainEntries().empty());
  EXPECT_TRUE(scene.SetFocusObject(nullptr));
  EXPECT_EQ(scene.GetFocusObject(), nullptr);

  scene.SetFadeRange(300, 9);
  EXPECT_TRUE(moving->GetDepthFading());
  EXPECT_EQ(moving->depth_fade_range_, 300.0f);
  EXPECT_FALSE(fixed->GetDepthFading());
  scene.SetFadeRange(0, -1);
  EXPECT_FALSE(moving->GetDepthFading());
  EXPECT_EQ(scene.fade_range_, 0.0f);
  scene.ClearAll();
  delete mesh;
}

}  // namespace
