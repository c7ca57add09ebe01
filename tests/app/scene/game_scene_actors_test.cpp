// The game's back ends behind the Scene natives that make objects, driven
// through the natives themselves on a started headless game: actors from
// object scripts (values copied, properties assigned, the actor cache),
// clones, instances that outlive their source safely, lights, the object
// queries with their sub-class filter and the broadcasts to object scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_natives.h"
#include "app/config/game_folders.h"
#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/scene/game_scenes.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/app/headless_folder.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/support/native_call.h"
#include "tests/support/test_support.h"

namespace {

NativeCallback ObjectNative(const char* name) {
  for (const native_args::NativeRow& row : SceneNativeTable())
    if (std::strcmp(row.name, name) == 0) return row.callback;
  ADD_FAILURE() << name;
  return nullptr;
}

class ObjectCall : public kt::NativeArgs<ObjectCall> {
 public:
  // Pairs of (name, int value) as a property or argument list.
  ObjectCall& Pairs(std::initializer_list<std::pair<const char*, int>> pairs) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (const auto& [name, value] : pairs) {
      ScriptList_AddString(QEN_String(name), list, nullptr);
      ScriptList_AddInt(value, list, nullptr);
    }
    return *this;
  }
  ObjectCall& Ints(std::initializer_list<int> values) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (int v : values) ScriptList_AddInt(v, list, nullptr);
    return *this;
  }
  // The native's result as a handle (0 for none or another kind).
  EngineHandle Made(const char* name) {
    NativeCallback native = ObjectNative(name);
    QEN_ScriptValue* r = native ? Invoke(native) : nullptr;
    const EngineHandle h = r && r->GetType() == TYPE_POINTER ? r->GetPointerHandle() : 0;
    if (r) ReleaseScriptValue(r);
    return h;
  }
  std::string Run(const char* name) {
    NativeCallback native = ObjectNative(name);
    return kt::DescribeResult(native ? Invoke(native) : nullptr);
  }
  // The items of a list result as numbers.
  std::vector<float> Numbers(const char* name) {
    NativeCallback native = ObjectNative(name);
    QEN_ScriptValue* r = native ? Invoke(native) : nullptr;
    std::vector<float> out;
    const QEN_ScriptList* list = r ? r->GetList() : nullptr;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) out.push_back(list->GetValue(i)->GetFloat());
    if (r) ReleaseScriptValue(r);
    return out;
  }
  // The handles of a list result, in order.
  std::vector<EngineHandle> Handles(const char* name) {
    NativeCallback native = ObjectNative(name);
    QEN_ScriptValue* r = native ? Invoke(native) : nullptr;
    std::vector<EngineHandle> out;
    const QEN_ScriptList* list = r ? r->GetList() : nullptr;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) out.push_back(list->GetValue(i)->GetPointerHandle());
    if (r) ReleaseScriptValue(r);
    return out;
  }
};

const char* const kCrate = R"(class Crate<SceneObj> {
  properties:
    hp : int = 3;
    armour : int = 5;
    hits : int = 0;
  function Hit(n) { hits = hits + n; }
  state "Initial" { }
}
)";

class GameSceneActors : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    kt::WriteFileText(dir_.File("crate.pi"), kCrate);
    kt::WriteFileText(dir_.File("plain.pi"), "class Plain {\n  state \"Initial\" { }\n}\n");
    VUDOduzoz_Init();
    const char* args[] = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate"};
    log_ = std::make_unique<kt::LogCapture>();
    Engine_Start(nullptr, 5, args);
    game_ = dynamic_cast<GameApp*>(Engine_GetGame());
    ASSERT_NE(game_, nullptr);
    // Object scripts extend the scene object class.
    NativeLibrary* api = game_->GetScript()->FindLibrary(QEN_String("API"));
    ASSERT_NE(api, nullptr);
    if (!api->FindClass(QEN_String("SceneObj"))) api->RegisterClass(QEN_String("SceneObj"), 14, QEN_String());
    scene_ = ObjectCall().Text("objects").Made("Scene_New");
    ASSERT_NE(scene_, 0u);
    ObjectCall().Handle(scene_).Float(-100).Float(-100).Float(-100).Float(100).Float(100).Float(100).Run(
        "Scene_SetSize");
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    log_.reset();
    kt::LeaveHeadlessFolder(saved_);
  }
  Scene* TheScene() { return static_cast<Scene*>(static_cast<QEN_Scene*>(HandleLookup(scene_, kSceneTypeMask))); }
  static QEN_SceneObj* Obj(EngineHandle h) {
    return static_cast<QEN_SceneObj*>(static_cast<QEN_Object*>(HandleLookup(h, kSceneObjTypeMask)));
  }
  static int32_t Int(QEN_SceneObj* object, const char* name) {
    QEN_ScriptObjectProperty* p = object->GetScriptContext()->FindProperty(QEN_String(name));
    return p ? p->GetInt() : -999;
  }
  EngineHandle NewCrate(const char* name, float x = 0, float y = 0, float z = 0) {
    return ObjectCall().Handle(scene_).Text(name).Text("crate.pi").Float(x).Float(y).Float(z).Made("Scene_NewActor");
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log_->lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  kt::TempDir dir_;
  std::string saved_;
  std::unique_ptr<kt::LogCapture> log_;
  GameApp* game_ = nullptr;
  EngineHandle scene_ = 0;
};

TEST_F(GameSceneActors, NewActorsTakeTheirPlaceValuesAndProperties) {
  const EngineHandle h = ObjectCall()
                             .Handle(scene_)
                             .Text("c1")
                             .Text("crate.pi")
                             .Float(1)
                             .Float(2)
                             .Float(3)
                             .Pairs({{"hp", 7}, {"unknown", 1}})
                             .Made("Scene_NewActor");
  QEN_SceneObj* c1 = Obj(h);
  ASSERT_NE(c1, nullptr);
  EXPECT_STREQ(c1->name_.CStr(), "c1");
  EXPECT_EQ(c1->class_id_, 14);
  EXPECT_EQ(c1->GetPosition().z, 3.0f);
  EXPECT_EQ(Int(c1, "hp"), 7) << "the property list wins";
  EXPECT_EQ(Int(c1, "armour"), 5) << "the script's own value";
  EXPECT_NE(c1->dynamic_entry_, nullptr) << "moved on every update";
  EXPECT_TRUE(TheScene()->HasObject(c1));
  EXPECT_EQ(ObjectCall().Handle(scene_).Int(14).Run("Scene_GetNumObjects"), "int:1");
  EXPECT_EQ(ObjectCall().Handle(scene_).Text("C1").Int(-1).Made("Scene_GetObject"), h) << "names ignore case";
  QEN_SceneObj* c2 = Obj(
      ObjectCall().Handle(scene_).Text("c2").Text("crate.pi").Float(0).Float(0).Float(0).Int(7).Made("Scene_NewActor"));
  ASSERT_NE(c2, nullptr) << "a property list that is no list is ignored";
  EXPECT_EQ(Int(c2, "hp"), 3);
}

TEST_F(GameSceneActors, ScriptsThatMakeNoObjectGiveNullAndTheirConsoleLine) {
  EXPECT_EQ(ObjectCall().Handle(scene_).Text("x").Text("missing.pi").Float(0).Float(0).Float(0).Made("Scene_NewActor"),
            0u);
  EXPECT_TRUE(Logged("Scene_NewActor :: Script Error"));
  EXPECT_EQ(ObjectCall().Handle(scene_).Text("x").Text("plain.pi").Float(0).Float(0).Float(0).Made("Scene_NewActor"),
            0u);
  EXPECT_TRUE(
      Logged("Scene_NewActor :: CreateObject has return null (only ACTOR, SCENEOBJ, LIGHT, PHYACTOR, PARTICLESYSTEM, "
             "REFERENCE)"));
  for (int c = 0; c < kSceneClassLists; ++c) EXPECT_TRUE(TheScene()->GetClassList(c).empty()) << c;
}

TEST_F(GameSceneActors, TheActorCacheHandsBackTheSameObjectOnlyWithoutProperties) {
  const EngineHandle a = ObjectCall().Handle(scene_).Text("a").Text("crate.pi").Made("Scene_CacheActor");
  const EngineHandle b = ObjectCall().Handle(scene_).Text("b").Text("CRATE.pi").Made("Scene_CacheActor");
  const EngineHandle c =
      ObjectCall().Handle(scene_).Text("c").Text("crate.pi").Pairs({{"hp", 1}}).Made("Scene_CacheActor");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_NE(c, a);
  QEN_SceneObj* cached = Obj(a);
  EXPECT_FALSE(cached->GetVisible());
  EXPECT_FALSE(cached->GetCollide());
  EXPECT_EQ(cached->suspended_, 1);
  EXPECT_FALSE(TheScene()->HasObject(cached)) << "kept out of the class lists";
  EXPECT_EQ(cached->dynamic_entry_, nullptr);
}

TEST_F(GameSceneActors, InstancesOutliveTheirSourceAndClonesNeedAScript) {
  const EngineHandle source = NewCrate("source", 4, 0, 0);
  const EngineHandle instance = ObjectCall().Handle(scene_).Text("inst").Handle(source).Made("Scene_InstanceActor");
  QEN_SceneObj* copy = Obj(instance);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsStatic());
  EXPECT_EQ(copy->GetScriptContext(), nullptr);
  EXPECT_EQ(copy->GetReferenceSource(), Obj(source));
  EXPECT_EQ(ObjectCall().Handle(scene_).Text("none").Handle(instance).Made("Scene_CloneActor"), 0u)
      << "an instance runs no script to clone";
  const EngineHandle clone = ObjectCall().Handle(scene_).Text("clone").Handle(source).Made("Scene_CloneActor");
  ASSERT_NE(Obj(clone), nullptr);
  EXPECT_EQ(Obj(clone)->GetPosition().x, 4.0f);
  EXPECT_EQ(Obj(clone)->ScriptService().script, Obj(source)->ScriptService().script);

  ObjectCall().Handle(scene_).Handle(source).Run("Scene_DeleteObject");
  ObjectCall().Handle(scene_).Run("Scene_Move");
  EXPECT_EQ(Obj(source), nullptr);
  ASSERT_EQ(Obj(instance), copy);
  EXPECT_EQ(copy->GetReferenceSource(), nullptr);
  EXPECT_EQ(copy->lods_, nullptr) << "nothing of the source is left to draw";
  ObjectCall().Handle(scene_).Handle(instance).Run("Scene_DrawActor");
  ObjectCall().Handle(scene_).Text("x").Float(4).Float(0).Float(5).Float(4).Float(0).Float(-5).Run(
      "Scene_GetRayCollision");
}

TEST_F(GameSceneActors, LightsTakeEveryArgument) {
  ObjectCall call;
  call.Handle(scene_).Text("lamp").Int(2);
  for (float f : {1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 0.0f, 50.0f, 4.0f}) call.Float(f);
  call.Int(static_cast<int32_t>(0xFF102030u)).Int(static_cast<int32_t>(0xFFFF0000u)).Int(0);
  for (float f : {1.5f, 1.0f, 0.5f, 0.25f, 0.3f, 0.6f}) call.Float(f);
  auto* light = dynamic_cast<QEN_SceneLight*>(Obj(call.Made("Scene_NewLight")));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->class_id_, 2);
  EXPECT_EQ(light->GetType(), 2u);
  EXPECT_EQ(light->GetDiffuse(), 0xFFFF0000u);
  EXPECT_EQ(light->GetAmbient(), 0xFF102030u);
  EXPECT_FLOAT_EQ(light->GetDirection().z, -1.0f) << "normalised towards the target";
  EXPECT_FLOAT_EQ(light->GetRange(), 50.0f);
  EXPECT_FLOAT_EQ(light->GetAttenuation2(), 0.25f);
  EXPECT_FLOAT_EQ(light->GetPhi(), 0.6f);
  EXPECT_FALSE(light->GetCollide());
  EXPECT_FALSE(light->IsStatic());
  EXPECT_EQ(light->dynamic_entry_, nullptr);
  EXPECT_TRUE(TheScene()->HasObject(light));
  ASSERT_NE(light->GetScriptContext(), nullptr) << "reached through its own context";
  EXPECT_STREQ(light->GetScriptContext()->GetName().CStr(), "lamp");
}

TEST_F(GameSceneActors, ASpriteWithoutItsTextureIsTheIntegerZero) {
  EXPECT_EQ(ObjectCall()
                .Handle(scene_)
                .Text("ghost")
                .Float(0)
                .Float(0)
                .Float(0)
                .Text("missing.png")
                .Float(1)
                .Float(1)
                .Float(0)
                .Run("Scene_NewSprite3D"),
            "int:0");
  EXPECT_EQ(ObjectCall().Handle(scene_).Int(10).Run("Scene_GetNumObjects"), "int:0");
}

TEST_F(GameSceneActors, SubClassFiltersSelectAndBroadcastsCount) {
  const EngineHandle h[] = {NewCrate("a", 1), NewCrate("b", 2), NewCrate("c", 3), NewCrate("d", 4)};
  const int32_t sub[] = {0, 2, 4, 9};
  for (int i = 0; i < 4; ++i) Obj(h[i])->sub_class_id_ = sub[i];
  struct Case {
    int32_t class_id, sub_class;
    std::vector<EngineHandle> expected;
  } cases[] = {
      {-1, -1, {h[0], h[1], h[2], h[3]}},
      {14, 0, {h[0]}},
      {-1, INT32_MIN | 6, {h[1], h[2]}},
      {-1, 9, {h[3]}},
      {2, -1, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ObjectCall().Handle(scene_).Int(c.class_id).Int(c.sub_class).Handles("Scene_GetObjects"), c.expected)
        << c.class_id << " " << c.sub_class;
  EXPECT_EQ(ObjectCall()
                .Handle(scene_)
                .Int(-1)
                .Int(-1)
                .Float(0)
                .Float(0)
                .Float(0)
                .Float(-1)
                .Int(2)
                .Handles("Scene_GetObjects")
                .size(),
            2u)
      << "the maximum count";

  EXPECT_EQ(
      ObjectCall().Handle(scene_).Int(-1).Int(INT32_MIN | 6).Text("Hit").Ints({5}).Run("Scene_ApplyFunctionToActors"),
      "int:2");
  EXPECT_EQ(Int(Obj(h[1]), "hits"), 5);
  EXPECT_EQ(Int(Obj(h[2]), "hits"), 5);
  EXPECT_EQ(Int(Obj(h[0]), "hits"), 0);
  // The default mask 0 reaches sub-class 0 only.
  ObjectCall().Handle(scene_).Text("Hit").Int(14).Int(0).Ints({1}).Run("Scene_CallObjectsFunction");
  EXPECT_EQ(Int(Obj(h[0]), "hits"), 1);
  EXPECT_EQ(Int(Obj(h[1]), "hits"), 5);
  EXPECT_EQ(ObjectCall().Handle(scene_).Int(9).Int(-1).Text("Hit").Run("Scene_ApplyFunctionToActors"), "int:0")
      << "no actors here";
  // Every class: static objects are called a second time from the static list.
  ObjectCall().Handle(scene_).Handle(h[0]).Run("Scene_AddStatic");
  ObjectCall().Handle(scene_).Text("Hit").Int(-1).Int(0).Ints({10}).Run("Scene_CallObjectsFunction");
  EXPECT_EQ(Int(Obj(h[0]), "hits"), 21);
}

TEST_F(GameSceneActors, PlacementByHandPicksTheListAndTheOwnScene) {
  const EngineHandle h = NewCrate("c");
  QEN_SceneObj* c = Obj(h);
  ASSERT_NE(c, nullptr);
  Scene* scene = TheScene();
  auto holds = [](const std::vector<SceneDynamicEntry*>& list, QEN_SceneObj* o) {
    for (const SceneDynamicEntry* e : list)
      if (e->object == o) return true;
    return false;
  };
  struct Case {
    const char* what;
    std::vector<float> radius;
    std::vector<int> value_mode;
    bool radius_list;
    float move_radius;
    int32_t mode;
  } cases[] = {
      {"radius 0, defaults", {0}, {}, false, 0, 1},
      {"radius 50 marks the entry OM_RADIUS", {50}, {}, true, 50, 5},
      {"OM_RADIUS given stays plain, the bit cleared", {50}, {3, 5}, false, 50, 1},
      {"OM_RADIUS alone with radius 0", {0}, {3, 4}, false, 0, 0},
      {"OM_APPEAR", {0}, {7, 10}, false, 0, 10},
  };
  for (const Case& k : cases) {
    ObjectCall().Handle(scene_).Handle(h).Run("Scene_RemoveDynamic");
    ObjectCall call;
    call.Handle(scene_).Handle(h).Float(k.radius[0]);
    for (int v : k.value_mode) call.Int(v);
    call.Run("Scene_AddDynamic");
    ASSERT_NE(c->dynamic_entry_, nullptr) << k.what;
    EXPECT_EQ(holds(scene->GetRadiusEntries(), c), k.radius_list) << k.what;
    EXPECT_EQ(holds(scene->GetPlainEntries(), c), !k.radius_list) << k.what;
    EXPECT_EQ(c->move_radius_, k.move_radius) << k.what;
    EXPECT_EQ(c->dynamic_entry_->move_mode, k.mode) << k.what;
    EXPECT_FALSE(c->IsStatic()) << k.what;
  }
  ObjectCall().Handle(scene_).Handle(h).Run("Scene_RemoveDynamic");
  ObjectCall().Handle(scene_).Handle(h).Run("Scene_AddStatic");
  EXPECT_TRUE(c->IsStatic());
  EXPECT_EQ(c->move_radius_, 0.0f) << "the default move radius";

  // Removal goes through the object's own scene, whichever scene is named.
  ObjectCall().Handle(scene_).Handle(h).Float(0).Run("Scene_AddDynamic");
  const EngineHandle other = ObjectCall().Text("other").Made("Scene_New");
  ASSERT_NE(other, 0u);
  ObjectCall().Handle(other).Handle(h).Run("Scene_RemoveDynamic");
  EXPECT_EQ(c->dynamic_entry_, nullptr);
  EXPECT_FALSE(holds(scene->GetPlainEntries(), c));
  EXPECT_TRUE(scene->HasObject(c)) << "still in its class list";
  ObjectCall().Handle(other).Handle(h).Run("Scene_RemoveDynamic");
  EXPECT_EQ(c->dynamic_entry_, nullptr);
}

TEST_F(GameSceneActors, DepthFadingReachesEveryObjectAndThosePlacedLater) {
  QEN_SceneObj* a = Obj(NewCrate("a"));
  ObjectCall light;
  light.Handle(scene_).Text("lamp").Int(1);
  for (int i = 0; i < 8; ++i) light.Float(0);
  light.Int(0).Int(0).Int(0);
  for (int i = 0; i < 6; ++i) light.Float(0);
  QEN_SceneObj* lamp = Obj(light.Made("Scene_NewLight"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(lamp, nullptr);
  ObjectCall().Handle(scene_).Float(25).Run("Scene_ApplyFXDepthFading");
  for (QEN_SceneObj* o : {a, lamp}) {
    EXPECT_TRUE(o->GetDepthFading()) << o->name_.CStr();
    EXPECT_EQ(o->depth_fade_range_, 25.0f) << o->name_.CStr();
  }
  QEN_SceneObj* later = Obj(NewCrate("later"));
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(later->GetDepthFading()) << "placed after the call";
  EXPECT_EQ(later->depth_fade_range_, 25.0f);
  ObjectCall().Handle(scene_).Float(0).Run("Scene_ApplyFXDepthFading");
  for (QEN_SceneObj* o : {a, lamp, later}) {
    EXPECT_FALSE(o->GetDepthFading()) << o->name_.CStr();
    EXPECT_EQ(o->depth_fade_range_, 0.0f) << o->name_.CStr();
  }
}

// The room loaded from its folder under the game's scene directory.
class GameSceneRoom : public GameSceneActors {
 protected:
  void SetUp() override {
    GameSceneActors::SetUp();
    if (HasFatalFailure()) return;
    room_ = ObjectCall().Text("room").Made("Scene_New");
    Scene* room = Room();
    ASSERT_NE(room, nullptr);
    const std::string folder =
        std::string(game_->Folders().GetGameDirectory().CStr()) + game_->Config().folders[FOLDER_SCENE].CStr() + "room";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(s3files::WriteSceneFixture("room", folder));
    ASSERT_TRUE(room->LoadOBJ_Start(QEN_String("scene.obj")));
    for (int guard = 0; guard < 50 && room->LoadNextObject(); ++guard) {
    }
    ASSERT_TRUE(room->Group());
    room->EndInit();
    ASSERT_EQ(room->GetFloorFaceList().faces.size(), 2u);
    camera_ = ObjectCall().Handle(room_).Text("").Made("Scene_CreateCamera");
    QEN_Camera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    camera->eye = Vec3(0, -10, 10);
    camera->target = Vec3(0, 0, 0);
  }
  Scene* Room() { return static_cast<Scene*>(static_cast<QEN_Scene*>(HandleLookup(room_, kSceneTypeMask))); }
  QEN_Camera* Camera() {
    return static_cast<QEN_Camera*>(static_cast<QEN_Object*>(HandleLookup(camera_, kCameraTypeMask)));
  }
  // The script's 2-D point at the middle of the back buffer.
  float MiddleX() { return game_->GetRender()->Screen().width / 2.0f / game_->GetRender()->Screen().scale2DX; }
  float MiddleY() { return game_->GetRender()->Screen().height / 2.0f / game_->GetRender()->Screen().scale2DY; }

  EngineHandle room_ = 0, camera_ = 0;
};

TEST_F(GameSceneRoom, ScreenPointsBecomeRaysFromTheSceneCamera) {
  ObjectCall().Handle(room_).Run("Scene_Move");  // the camera's view and projection reach the renderer
  Render* render = game_->GetRender();
  render->SetCamera(nullptr);
  const std::vector<float> ray =
      ObjectCall().Handle(room_).Float(MiddleX()).Float(MiddleY()).Numbers("Scene_GetRayFromScreen");
  EXPECT_EQ(render->Context().camera, Camera()->View()) << "the scene's camera stays current";
  ASSERT_EQ(ray.size(), 6u);
  EXPECT_NEAR(ray[0], 0, 1e-3);
  EXPECT_NEAR(ray[1], -10, 1e-3);
  EXPECT_NEAR(ray[2], 10, 1e-3);
  EXPECT_NEAR(ray[3], 0, 1e-3) << "through the middle, towards the target";
  EXPECT_GT(ray[4], 0);
  EXPECT_NEAR(ray[4], -ray[5], 1e-3);
  const std::vector<float> pos =
      ObjectCall().Handle(room_).Float(MiddleX()).Float(MiddleY()).Numbers("Scene_GetPosFromScreen");
  ASSERT_EQ(pos.size(), 8u);
  EXPECT_EQ(pos[0], 1.0f);
  EXPECT_NEAR(pos[1], 0, 0.01);
  EXPECT_NEAR(pos[2], 0, 0.01);
  EXPECT_NEAR(pos[3], 0, 1e-3);
  EXPECT_NEAR(pos[6], 1, 1e-3) << "the floor's normal";
}

TEST_F(GameSceneRoom, DrawingTheSceneDrawsItsObjects) {
  ObjectCall().Handle(room_).Run("Scene_Move");
  Room()->drawn_count_ = 0;
  ObjectCall().Handle(room_).Run("Scene_Draw");
  EXPECT_GT(Room()->drawn_count_, 0);
}

TEST_F(GameSceneRoom, FindSceneIgnoresCase) {
  Scene* objects = TheScene();
  EXPECT_EQ(game_->SceneList().FindScene(QEN_String("OBJECTS")), objects);
  EXPECT_EQ(game_->SceneList().FindScene(QEN_String("Room")), Room());
  EXPECT_EQ(game_->SceneList().FindScene(QEN_String("cellar")), nullptr);
}

}  // namespace
