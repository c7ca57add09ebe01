// QEN_Scene with object scripts compiled by the real compiler: the state
// table and its notifications, the staged clear, sub-scenes that clear
// themselves, deferred deletion, the main light, and the scene object's own
// script events and world bounds.
#include "scene3d/qen_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compile_records.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace s3test;

std::vector<uint32_t>& Notes() {
  static std::vector<uint32_t> notes;
  return notes;
}

// Note(x): keeps x (a pointer's handle, else the integer).
QEN_ScriptValue* NoteNative(QEN_Array* arguments, QEN_ScriptContext*) {
  auto* v = arguments && arguments->GetCount() ? static_cast<QEN_ScriptValue*>(arguments->Get(0)) : nullptr;
  if (v) Notes().push_back(v->GetType() == TYPE_POINTER ? v->GetPointerHandle() : static_cast<uint32_t>(v->GetInt()));
  return nullptr;
}

const char* kWatcher = R"(class Watcher {
  properties:
    calls : int = 0;
    states : int = 0;
    whats : int = 0;
  state "Idle" { }
  function OnState(s, what, st) { calls = calls + 1; states = states * 10 + st; whats = whats + what; Note(s); }
}
)";

const char* kObject = R"(class Thing {
  properties:
    inits : int = 0;
    finals : int = 0;
    kin : int = 0;
    posts : int = 0;
  state "Idle" { }
  function Init() { inits = inits + 1; }
  function Final() { finals = finals + 1; Note(77); }
  function KinEvent(k, f, e) { kin = k * 100 + f * 10 + e; }
  function PostDraw() { posts = posts + 1; }
}
)";

const char* kTwoArgs = R"(class Other {
  properties:
    kin : int = 0;
  state "Idle" { }
  function KinEvent(k, f) { kin = 1; }
}
)";

class ContextService : public SceneStateService {
 public:
  QEN_ScriptContext* GetScriptContext() override { return context; }
  QEN_ScriptContext* context = nullptr;
};

// A scene whose initialisation finishes after a given number of steps and
// that counts its frame work.
class StepScene : public QEN_Scene {
 public:
  explicit StepScene(int steps = 0) : QEN_Scene(Vec3(100, 100, 100)), steps_(steps) {}
  bool InitStep() override { return --steps_ > 0; }
  void FrameWork() override { ++frames; }
  int frames = 0;

 private:
  int steps_;
};

class SceneTest : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    Notes().clear();
    library_->RegisterFunction(QEN_String("Note"), NoteNative, 1, 1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    watcher_ = Compile("Watcher.pi", kWatcher);
    thing_ = Compile("Thing.pi", kObject);
    other_ = Compile("Other.pi", kTwoArgs);
    ASSERT_TRUE(watcher_ && thing_ && other_) << Error();
  }

  void Ready(QEN_Scene& scene) {
    scene.Init(QEN_String("s"), QEN_String("scenes/s/"), &script_, nullptr, nullptr, &host_);
  }

  std::unique_ptr<QEN_ScriptContext> NewContext(QEN_ScriptObject* c, void* user = nullptr) {
    auto context = std::make_unique<st::RecordingContext>();
    EXPECT_TRUE(context->Init(c, c->GetStateByName(QEN_String("Idle")), user));
    return context;
  }
  // A scene object of the class id running the object script.
  QEN_SceneObj* NewThing(QEN_Scene& scene, int32_t class_id, QEN_ScriptObject* c = nullptr) {
    auto* object = new QEN_SceneObj(&scene);
    object->class_id_ = class_id;
    object->ScriptService().Attach(NewContext(c ? c : thing_, object).release(), nullptr);
    scene.AttachObject(object);
    return object;
  }
  static int Get(QEN_ScriptContext* context, const char* name) {
    QEN_ScriptObjectProperty* p = context ? context->FindProperty(QEN_String(name)) : nullptr;
    return p ? p->GetInt() : -1000;
  }

  TestHost host_;
  QEN_ScriptObject *watcher_ = nullptr, *thing_ = nullptr, *other_ = nullptr;
};

TEST_F(SceneTest, EachStateChangeCallsTheServiceOnce) {
  auto context = NewContext(watcher_);
  ContextService service;
  service.context = context.get();
  StepScene scene(2);
  Ready(scene);
  scene.SetService(&service, QEN_String("OnState"));
  scene.paused_ = 1;
  EXPECT_EQ(scene.GetState(), SCENE_STATE_EMPTY);
  scene.SetState(SCENE_STATE_EMPTY);  // the same state: nothing sent
  scene.BeginInit();
  scene.SetState(SCENE_STATE_INITIALIZING);
  scene.Move(Vec3());  // one step left
  EXPECT_EQ(scene.GetState(), SCENE_STATE_INITIALIZING);
  scene.Move(Vec3());  // finished: ready, resumed and started
  EXPECT_EQ(scene.GetState(), SCENE_STATE_READY);
  EXPECT_EQ(scene.paused_, 0);
  EXPECT_EQ(scene.initialised_, 1);
  scene.ClearAll();
  EXPECT_EQ(scene.GetState(), SCENE_STATE_EMPTY);
  EXPECT_EQ(Get(context.get(), "states"), 2340);
  EXPECT_EQ(Get(context.get(), "calls"), 4);
  EXPECT_EQ(Get(context.get(), "whats"), 0);  // SCENE_NOTIFY_CHANGESTATE
  EXPECT_EQ(Notes(), std::vector<uint32_t>(4, scene.GetHandle()));
}

TEST_F(SceneTest, ASubSceneWithoutServiceReportsThroughItsMaster) {
  auto context = NewContext(watcher_);
  ContextService service;
  service.context = context.get();
  QEN_Scene master(Vec3(100, 100, 100));
  auto* sub = new StepScene(1);
  Ready(master);
  Ready(*sub);
  master.SetService(&service, QEN_String("OnState"));
  master.AddSubScene(sub);
  sub->BeginInit();
  EXPECT_EQ(Get(context.get(), "states"), 2);
  EXPECT_EQ(Notes(), std::vector<uint32_t>{sub->GetHandle()});
}

TEST_F(SceneTest, AMasterInStateZeroDoesNoFrameWork) {
  StepScene scene(1);
  Ready(scene);
  host_.ftime = 2.5f;
  scene.Move(Vec3(1, 2, 3));
  EXPECT_EQ(scene.frames, 0);
  EXPECT_EQ(scene.frame_time_, 2.5f);
  EXPECT_EQ(scene.centre_.z, 3.0f);
  scene.BeginInit();
  scene.Move(Vec3());
  EXPECT_EQ(scene.GetState(), SCENE_STATE_READY);
  EXPECT_EQ(scene.frames, 1);

  // While the streaming thread works, the state steps wait.
  StepScene streamed(1);
  Ready(streamed);
  streamed.BeginInit();
  streamed.SetStreamingActive(true);
  streamed.Move(Vec3());
  EXPECT_EQ(streamed.GetState(), SCENE_STATE_INITIALIZING);
  EXPECT_EQ(streamed.frames, 0);
  streamed.SetStreamingActive(false);
  streamed.Move(Vec3());
  EXPECT_EQ(streamed.GetState(), SCENE_STATE_READY);

  // A base scene never reports its initialisation finished.
  QEN_Scene base(Vec3(100, 100, 100));
  Ready(base);
  base.BeginInit();
  for (int i = 0; i < 3; ++i) base.UpdateState();
  EXPECT_EQ(base.GetState(), SCENE_STATE_INITIALIZING);
}

TEST_F(SceneTest, ScriptErrorsAreLoggedWithTheirPlace) {
  EXPECT_EQ(Compile("Broken.pi", "class Broken {\n  state \"Idle\" { x = ; }\n}\n"), nullptr);
  const ScriptCompileErrorRecord& e = script_.GetErrorRecord();
  ASSERT_TRUE(e.has_error);
  EXPECT_EQ(std::string(e.file.CStr()), "Broken.pi");
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  kt::LogCapture log;
  scene.ReportScriptError(QEN_String("Thing.pi"));
  EXPECT_TRUE(log.Contains("Error in " + root_ + "Broken.pi(" + std::to_string(e.line) + ", " +
                           std::to_string(e.column) + ") :: Thing.pi :: " + e.text.CStr()))
      << (log.lines().empty() ? "" : log.lines().back());
}

TEST_F(SceneTest, ClearDestroysTenObjectsPerStep) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  for (int i = 0; i < 25; ++i) {
    auto* object = new QEN_SceneObj(&scene);
    object->class_id_ = 9;
    scene.AttachObject(object);
  }
  EXPECT_TRUE(scene.Clear_Start());  // step 0
  EXPECT_EQ(scene.GetState(), SCENE_STATE_CLEARING);
  EXPECT_TRUE(scene.Clear_Next());  // no "Final" anywhere: step 1 advances
  std::vector<size_t> left;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(scene.Clear_Next());
    left.push_back(scene.GetClassList(9).size());
  }
  EXPECT_EQ(left, (std::vector<size_t>{15, 5, 0, 0}));
  EXPECT_EQ(host_.forgotten.size(), 25u);  // each left the job worker's lists
  EXPECT_TRUE(scene.Clear_Next());         // queues
  EXPECT_TRUE(scene.Clear_Next());         // resources
  EXPECT_FALSE(scene.Clear_Next());        // the end
  EXPECT_EQ(scene.GetState(), SCENE_STATE_EMPTY);
  EXPECT_FALSE(scene.Clear_Next());
}

TEST_F(SceneTest, FinalRunsOncePerClassListPerStepAndNeverTwice) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  QEN_SceneObj* a[2] = {NewThing(scene, 9), NewThing(scene, 9)};
  QEN_SceneObj* b[2] = {NewThing(scene, 14), NewThing(scene, 14)};
  scene.Clear_Start();
  scene.Clear_Next();
  EXPECT_EQ(Get(a[0]->GetScriptContext(), "finals"), 1);
  EXPECT_EQ(Get(a[1]->GetScriptContext(), "finals"), 0);
  EXPECT_EQ(Get(b[0]->GetScriptContext(), "finals"), 1);
  EXPECT_EQ(Get(b[1]->GetScriptContext(), "finals"), 0);
  scene.Clear_Next();
  EXPECT_EQ(Get(a[1]->GetScriptContext(), "finals"), 1);
  EXPECT_EQ(Get(b[1]->GetScriptContext(), "finals"), 1);
  EXPECT_EQ(Notes().size(), 4u);
  while (scene.Clear_Next()) {
  }
  EXPECT_EQ(Notes().size(), 4u);  // destroying them ran no second "Final"
}

TEST_F(SceneTest, ALoadedSubSceneClearsItselfOnlyAfterTenSecondsAway) {
  struct Case {
    uint8_t auto_clear;
    bool comes_back;  // the centre is near at the first check
    int cleared_at;   // ticks after the start, or -1
  };
  const Case cases[] = {{1, false, 10000}, {0, false, -1}, {1, true, 20000}};
  for (const Case& c : cases) {
    QEN_Scene master(Vec3(100, 100, 100));
    auto* sub = new StepScene(1);
    Ready(master);
    Ready(*sub);
    SceneLink* link = master.AddSubScene(sub);
    ASSERT_NE(link, nullptr);
    link->auto_clear = c.auto_clear;
    host_.ticks = 1000;
    sub->BeginInit();
    sub->UpdateState();  // ready and started at 1000
    ASSERT_EQ(sub->GetState(), SCENE_STATE_READY);
    const Vec3 far(20000, 0, 0), near(100, 0, 0);
    int cleared = -1;
    for (uint32_t t : {9999u, 10000u, 19999u, 20000u, 30000u}) {
      host_.ticks = 1000 + t;
      kt::LogCapture log;
      sub->Move(c.comes_back && t == 10000 ? near : far);
      if (sub->GetState() == SCENE_STATE_CLEARING) {
        cleared = static_cast<int>(t);
        EXPECT_TRUE(log.Contains("Clear_Start ... s .. (20000.00, 0.00, 0.00) - (0.00, 0.00, 0.00)"));
        break;
      }
    }
    EXPECT_EQ(cleared, c.cleared_at) << int(c.auto_clear) << c.comes_back;
  }
}

TEST_F(SceneTest, ProgressAndRadiiComeFromTheWholeTree) {
  QEN_Scene top(Vec3(100, 100, 100));
  auto* mid = new QEN_Scene(Vec3(1, 1, 1));
  auto* low = new QEN_Scene(Vec3(1, 1, 1));
  for (QEN_Scene* s : {&top, mid, low}) Ready(*s);
  top.load_radius_ = 777;
  top.draw_radius_ = 55;
  top.AddSubScene(mid);
  mid->AddSubScene(low);
  top.load_total_ = 1, mid->load_total_ = 10, low->load_total_ = 100;
  top.init_index_ = 2, mid->init_index_ = 20, low->init_index_ = 200;
  EXPECT_EQ(top.GetLoadTotal(), 111);
  EXPECT_EQ(mid->GetLoadTotal(), 110);
  EXPECT_EQ(top.GetInitIndex(), 222);
  EXPECT_EQ(low->GetLoadRadius(), 777.0f);
  EXPECT_EQ(low->GetDrawRadius(), 55.0f);
  EXPECT_EQ(low->TopMaster(), &top);
  // A sub-scene takes its master's cell size, down the chain.
  EXPECT_EQ(mid->cell_size_.x, 100.0f);
  EXPECT_EQ(low->cell_size_.x, 100.0f);
  EXPECT_EQ(low->bounding_radius_, 777.0f);
  // Objects a sub-scene creates from records belong to its master.
  std::unique_ptr<QEN_SceneObj> made(low->CreateObject(nullptr));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetScene(), mid);
}

TEST_F(SceneTest, AMasterGathersTheSubScenesNearTheCentre) {
  QEN_Scene master(Vec3(100, 100, 100));
  Ready(master);
  master.bounds_max_ = Vec3(30000, 10000, 100);
  master.load_radius_ = 5000;  // less than a cell: only the centre's cell
  SceneLink* links[3];
  for (int i = 0; i < 3; ++i) {
    auto* sub = new QEN_Scene(Vec3(1, 1, 1));
    Ready(*sub);
    sub->global_position_ = Vec3(5000.0f + 10000.0f * static_cast<float>(i), 5000, 0);
    links[i] = master.AddSubScene(sub);
  }
  auto* outside = new QEN_Scene(Vec3(1, 1, 1));
  Ready(*outside);
  outside->global_position_ = Vec3(-5000, 0, 0);
  kt::LogCapture log;
  EXPECT_NE(master.AddSubScene(outside), nullptr);
  EXPECT_TRUE(log.Contains("AddSubScene :: Error! can not be placed in grid"));
  EXPECT_EQ(master.GetAllLinks().size(), 4u);

  master.SetState(SCENE_STATE_READY);
  master.Move(Vec3(15000, 5000, 0));
  EXPECT_EQ(master.GetActiveLinks(), std::vector<SceneLink*>{links[1]});
  master.Move(Vec3(15000, 5000, 0));  // not twice
  master.Move(Vec3(25000, 5000, 0));
  EXPECT_EQ(master.GetActiveLinks(), (std::vector<SceneLink*>{links[1], links[2]}));
  EXPECT_EQ(links[2]->active, 1);
  EXPECT_EQ(links[0]->active, 0);
}

TEST_F(SceneTest, DeleteWaitsForTheLoaderAndTheNextMovePurges) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  QEN_SceneObj* object = NewThing(scene, 9);
  object->SetBusyLoading(true);
  std::atomic<bool> waiting{false};
  std::thread loader([&] {
    while (!waiting) std::this_thread::yield();
    object->SetBusyLoading(false);  // the loader's last step, done or not
  });
  waiting = true;
  scene.DeleteObject(object);
  loader.join();
  EXPECT_TRUE(object->IsDeleted());
  EXPECT_TRUE(scene.HasObject(object));  // until the purge
  scene.DeleteObject(object);            // already deleted: nothing
  scene.Move(Vec3());
  EXPECT_FALSE(scene.HasObject(object));
  EXPECT_EQ(host_.forgotten, std::vector<void*>{object});
  EXPECT_EQ(Notes(), std::vector<uint32_t>{77});  // its "Final" ran on destruction
}

TEST_F(SceneTest, DeletingTheMainLightLeavesNone) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  auto* first = new QEN_SceneLight(&scene);
  auto* second = new QEN_SceneLight(&scene);
  scene.SetMainLight(first);
  EXPECT_EQ(first->main_light_, 1);
  scene.SetMainLight(second);
  EXPECT_EQ(first->main_light_, 0);
  delete second;
  EXPECT_EQ(scene.GetMainLight(), nullptr);
  delete first;
  EXPECT_EQ(scene.GetMainLight(), nullptr);
}

TEST_F(SceneTest, TheLightRecordHasTheDeviceLayout) {
  EXPECT_EQ(sizeof(gfx::Light), 104u);
  EXPECT_EQ(offsetof(gfx::Light, diffuse), 4u);
  EXPECT_EQ(offsetof(gfx::Light, specular), 20u);
  EXPECT_EQ(offsetof(gfx::Light, ambient), 36u);
  EXPECT_EQ(offsetof(gfx::Light, position), 52u);
  EXPECT_EQ(offsetof(gfx::Light, direction), 64u);
  EXPECT_EQ(offsetof(gfx::Light, range), 76u);
  EXPECT_EQ(offsetof(gfx::Light, attenuation0), 84u);
  EXPECT_EQ(offsetof(gfx::Light, phi), 100u);

  QEN_Scene scene(Vec3(100, 100, 100));
  QEN_SceneLight light(&scene);
  EXPECT_EQ(HandleLookup(light.GetHandle(), kSceneLightTypeMask | kSceneObjTypeMask | kActorTypeMask), &light);
  EXPECT_EQ(light.GetLight().type, 0u);
  light.SetDiffuse(0x80FF4020);
  EXPECT_FLOAT_EQ(light.GetLight().diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(light.GetLight().diffuse.g, 64 / 255.0f);
  EXPECT_FLOAT_EQ(light.GetLight().diffuse.a, 128 / 255.0f);
  EXPECT_EQ(light.GetDiffuse(), 0x80FF4020u);
  light.SetDirection(Vec3(1, 1, 1), Vec3(1, 1, -3));
  EXPECT_FLOAT_EQ(light.GetDirection().z, -1.0f);
  light.SetPosition(Vec3(4, 5, 6));
  EXPECT_FLOAT_EQ(light.GetLight().position[1], 5.0f);
  light.Move();  // a bare light runs nothing
}

TEST_F(SceneTest, ObjectScriptsHearInitKinEventsAndPostDraw) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  QEN_SceneObj* thing = NewThing(scene, 14);
  QEN_SceneObj* other = NewThing(scene, 14, other_);
  thing->Init();
  thing->Init();  // the service initialises once
  other->Init();
  EXPECT_EQ(Get(thing->GetScriptContext(), "inits"), 1);
  ASSERT_NE(thing->GetPostDrawFunction(), nullptr);
  EXPECT_EQ(other->GetPostDrawFunction(), nullptr);
  thing->PostDraw();
  EXPECT_EQ(Get(thing->GetScriptContext(), "posts"), 1);
  thing->OnKinEvent(3, 4, 5);
  other->OnKinEvent(3, 4, 5);
  EXPECT_EQ(Get(thing->GetScriptContext(), "kin"), 345);
  EXPECT_EQ(Get(other->GetScriptContext(), "kin"), 0);  // two parameters: not the event's function
  scene.ClearAll();
}

TEST_F(SceneTest, WorldBoundsOncePerUpdateUnlessForced) {
  QEN_Scene scene(Vec3(100, 100, 100));
  Ready(scene);
  QEN_SceneObj parent(&scene), small(&scene), big(&scene);
  parent.SetBBox(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  small.SetBBox(Vec3(-1, -1, -1), Vec3(1, 1, 1));
  big.SetBBox(Vec3(-2, -2, -2), Vec3(2, 2, 2));
  parent.col_radius_ = 0.5f;
  parent.UpdateWorldBounds(false);
  EXPECT_FLOAT_EQ(parent.world_box_.radius, 1.5f);
  parent.AddChild(&small, nullptr);
  EXPECT_FLOAT_EQ(parent.world_box_.radius, 1.5f);  // same update: nothing recomputed
  parent.AddChild(&big, nullptr);
  parent.UpdateWorldBounds(true);
  EXPECT_FLOAT_EQ(parent.world_box_.radius, 1 + 1 + 2 + 0.5f);

  parent.SetPosition(Vec3(10, 0, 0));
  scene.update_stamp_ = 7;
  parent.UpdateWorldBounds(false);
  EXPECT_FLOAT_EQ(parent.world_box_.centre.x, 0.0f);  // the world matrix has not moved yet
  parent.SetPosition(Vec3(20, 0, 0));
  parent.UpdateWorldMatrix(false);  // makes the next call recompute
  parent.UpdateWorldBounds(false);
  EXPECT_FLOAT_EQ(parent.world_box_.centre.x, 20.0f);
  parent.SetPosition(Vec3(30, 0, 0));
  parent.world = Translation(30, 0, 0);
  parent.UpdateWorldBounds(false);
  EXPECT_FLOAT_EQ(parent.world_box_.centre.x, 20.0f);  // once per update
  parent.RemoveChildren();
}

TEST_F(SceneTest, CameraDistanceFollowsTheDistanceMode) {
  QEN_Scene scene(Vec3(100, 100, 100));
  QEN_SceneObj object(&scene), child(&scene);
  object.AddChild(&child, nullptr);
  const Vec3 eye(3, 4, 12);
  const float want[] = {13, 5, std::sqrt(9.0f + 144), std::sqrt(16.0f + 144), 13};
  for (int mode = 0; mode < 5; ++mode) {
    object.SetClippingPlane(mode == 4 ? 9 : mode);
    EXPECT_FLOAT_EQ(object.UpdateCameraDistance(eye), want[mode]) << mode;
    EXPECT_FLOAT_EQ(child.camera_distance_, want[mode]);
  }
  object.RemoveChildren();
}

}  // namespace
