// Objects made from scene records by the application scene, with scripts
// compiled by the real compiler: a shared script named by "scriptRef" is
// compiled once and each object starts from its record's values; lights,
// scene objects and compile failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/qen_material.h"
#include "render/render.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "scene3d/scene_host.h"
#include "scene3d/scene_light.h"
#include "scene3d/scene_particle_system.h"
#include "scene3d/scene_process.h"
#include "scene3d/scene_reference.h"
#include "scene3d/scene_sprite3d.h"
#include "scene3d/scene_water.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/null_scene_game.h"
#include "tests/scene3d/scene_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

const char* kCrate = R"(class Crate<SceneObj> {
  properties:
    hp : int = 1;
    mesh = ["box.msh"];
  state "Initial" { }
}
)";

ObjRecord ScriptRecord(const char* name, const std::string& script, float x) {
  ObjRecord r;
  r.name = name, r.script = script;
  r.pos[0] = x;
  return r;
}

// The game's side of record services: what it was asked to start.
class ServiceGame : public s3test::NullSceneGame {
 public:
  void* LoadSceneService(const QEN_String& name, const QEN_String& script, QEN_ScriptList* arguments) override {
    started.push_back(std::string(name.CStr()) + " " + script.CStr());
    // What the game's context for the service would start from.
    if (auto* compiled = static_cast<QEN_ScriptObject*>(ResourceSystem::Find(script.CStr(), RESOURCE_SCRIPT))) {
      speeds.push_back(compiled->GetPropertyInt(QEN_String("speed"), -1));
      QEN_ScriptObject::ReleaseResource(compiled);  // the find took a reference
    }
    for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i) {
      QEN_ScriptValue* v = arguments->GetValue(i);
      QEN_String text;
      if (v->GetType() == TYPE_POINTER)
        args.push_back("handle " + std::to_string(v->GetPointerHandle()));
      else
        args.push_back(v->GetType() == TYPE_STRING ? std::string(v->GetString(text).CStr())
                                                   : std::to_string(v->GetFloat()));
    }
    return &slot;
  }
  void EndService(void*) override { ++ended; }
  void InitService(void*) override { ++initialised; }

  std::vector<std::string> started, args;
  std::vector<int32_t> speeds;
  int slot = 0, ended = 0, initialised = 0;
};

// A sound device that hands out numbered sounds and keeps their radii.
class RadiusDevice : public SceneSoundDevice {
 public:
  QEN_String GetFolder() override { return folder; }
  void SetFolder(const QEN_String& f) override { folder = f; }
  QEN_Sound* LoadSound(const QEN_String&, int32_t, int32_t, int32_t, bool) override { return nullptr; }
  QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& at, int32_t, int32_t, int32_t, bool) override {
    loaded.push_back(std::string(name.CStr()) + "@" + std::to_string(static_cast<int>(at.x)));
    return reinterpret_cast<QEN_Sound*>(&slots[loaded.size() - 1]);
  }
  int32_t DeleteSound(QEN_Sound*) override { return 0; }
  void StopSound(QEN_Sound*) override {}
  void Stop(QEN_Sound*) override {}
  void Pause(QEN_Sound*) override {}
  void Resume(QEN_Sound*) override {}
  void SetPosition3D(QEN_Sound*, const Vec3&, const Quaternion&) override {}
  void SetDuckingExempt(QEN_Sound*) override {}
  void SetRadius3D(QEN_Sound*, float radius) override { radii.push_back(radius); }
  void SetVolume3D(QEN_Sound* sound, int32_t volume) override {
    volumes.push_back(Index(sound) + ":" + std::to_string(volume));
  }
  void Play(QEN_Sound* sound) override { played.push_back(Index(sound)); }
  std::string Index(QEN_Sound* sound) const { return std::to_string(reinterpret_cast<const int*>(sound) - slots); }
  bool Is3D(QEN_Sound*) override { return true; }
  QEN_String GetName(QEN_Sound*) override { return QEN_String(); }

  QEN_String folder;
  std::vector<std::string> loaded;
  std::vector<float> radii;
  std::vector<std::string> volumes, played;  // by sound number
  int slots[8] = {};
};

class SceneObjectsTest : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    rtest::InitRender(render_);
    if (HasFatalFailure()) return;
    for (auto [name, id] : {std::pair{"Light", 2}, {"SceneObj", 14}, {"Service", 13}, {"Sound3D", 7}})
      library_->RegisterClass(QEN_String(name), id, QEN_String());
    folder_ = scene_dir_.path() + "/";
    host_.meshes = folder_;
    host_.scripts = root_;
    MshModel m;
    m.materials = {MshMaterial{}};
    m.vertices.resize(3);
    m.faces = {{0, 1, 2, 1}};
    m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
    const Bytes b = WriteMsh(m);
    kt::WriteFileText(scene_dir_.File("box.msh"), std::string(b.begin(), b.end()));
    Write("Crate.pi", kCrate);
  }
  void Load(Scene& scene, const SceneObjModel& m, std::vector<int32_t>* results) {
    const Bytes b = WriteSceneObj(m);
    kt::WriteFileText(scene_dir_.File("scene.obj"), std::string(b.begin(), b.end()));
    scene.Init(QEN_String("s"), QEN_String(folder_.c_str()), &script_, &render_, &device_, &host_);
    ASSERT_TRUE(scene.LoadOBJ_Start(QEN_String("scene.obj")));
    for (int guard = 0; guard < 50; ++guard) {
      results->push_back(scene.LoadNextObject());
      if (results->back() == 0) break;
    }
  }
  static int Hp(QEN_SceneObj* object) {
    QEN_ScriptObjectProperty* p = object->GetScriptContext()->FindProperty(QEN_String("hp"));
    return p ? p->GetInt() : -1;
  }

  Render render_;
  RadiusDevice device_;
  kt::TempDir scene_dir_;
  std::string folder_;
  s3test::TestHost host_;
};

TEST_F(SceneObjectsTest, ASharedScriptIsCompiledOnceAndRecordValuesGoOverIt) {
  SceneObjModel m;
  m.records = {
      ScriptRecord("one", "class One { properties: scriptRef = \"Crate.pi\"; hp : int = 5; collide : int = 1; }", 1),
      ScriptRecord("two", "class Two { properties: scriptRef = \"Crate.pi\"; hp : int = 7; }", 2)};
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  kt::LogCapture log;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 0})) << "built here, nothing for the loader";
  const auto& objects = scene.GetClassList(14);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(Hp(objects[0]), 5);
  EXPECT_EQ(Hp(objects[1]), 7);
  QEN_ScriptObject* shared = objects[0]->ScriptService().script;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(objects[1]->ScriptService().script, shared) << "compiled once, then found";
  EXPECT_EQ(script_.asked.size(), 0u);
  EXPECT_STREQ(objects[0]->name_.CStr(), "one");
  EXPECT_FLOAT_EQ(objects[1]->position_.x, 2);
  ASSERT_EQ(objects[0]->lod_count_, 1u);
  EXPECT_NE(objects[0]->dynamic_entry_, nullptr);
  // Loader properties come from the record's own script; without "collide"
  // the mesh decides, and it has no collision box.
  EXPECT_TRUE(objects[0]->GetCollide());
  EXPECT_FALSE(objects[1]->GetCollide());
  EXPECT_FALSE(log.Contains("Error"));
}

TEST_F(SceneObjectsTest, CompileFailuresAreReportedAndTheRecordSkipped) {
  SceneObjModel m;
  m.records = {ScriptRecord("broken", "class Broken { properties: x = ; }", 1),
               ScriptRecord("lost", "class Lost { properties: scriptRef = \"Missing.pi\"; }", 2)};
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  kt::LogCapture log;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 0}));
  EXPECT_TRUE(log.Contains(":: Compile Error ::"));
  EXPECT_TRUE(log.Contains(":: Compiler Error ::"));
  EXPECT_TRUE(log.Contains(":: Object script error: broken ::"));
  EXPECT_TRUE(log.Contains(":: Object script error: lost ::"));
  for (int c = 0; c < kSceneClassLists; ++c) EXPECT_TRUE(scene.GetClassList(c).empty()) << c;
}

// With a game, the same failures go to the game's console as bare texts, in
// the order they happen, and nothing is logged by the scene itself.
TEST_F(SceneObjectsTest, CompileFailuresGoToTheGamesConsole) {
  class ConsoleGame : public s3test::NullSceneGame {
   public:
    void ConsoleError(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
  } game;
  SceneObjModel m;
  m.records = {ScriptRecord("broken", "class Broken { properties: x = ; }", 1),
               ScriptRecord("lost", "class Lost { properties: scriptRef = \"Missing.pi\"; }", 2)};
  Scene scene(Vec3(100, 100, 100));
  scene.SetGame(&game);
  std::vector<int32_t> results;
  kt::LogCapture log;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 0}));
  // The missing shared script leaves an error behind, so it is a compile
  // error before its referrer's.
  EXPECT_EQ(game.lines, (std::vector<std::string>{"Compile Error", "Object script error: broken", "Compile Error",
                                                  "Compiler Error", "Object script error: lost"}));
  EXPECT_FALSE(log.Contains("Error in "));
}

// A water record's surface spans its box as the record scales it: without
// "LOD" the grid is 4 x 4, without "HEIGHT" the level is the box's scaled
// height, and the object sits that far above the record.
TEST_F(SceneObjectsTest, WaterRecordsMakeASurfaceOverTheScaledBox) {
  library_->RegisterClass(QEN_String("Water"), 11, QEN_String());
  SceneObjModel m;
  m.records = {
      ScriptRecord("still",
                   "class Still<Water> { properties: USCALE = 2.0; VSCALE = 3.0; MODIFYUV = 1; SPEED = 0.5; "
                   "TEXWATER = \"missing.png\"; state \"Initial\" { } }",
                   1),
      ScriptRecord("deep", "class Deep<Water> { properties: LOD = 3; HEIGHT = 1.5; state \"Initial\" { } }", 2)};
  for (ObjRecord& r : m.records) {
    r.pos[2] = 10;
    const float lo[3] = {-2, -1, 0}, hi[3] = {2, 1, 1};
    for (int i = 0; i < 3; ++i) r.min[i] = lo[i], r.max[i] = hi[i];
  }
  m.records[0].scale[0] = m.records[0].scale[1] = 2, m.records[0].scale[2] = 3;
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 0}));
  const auto& waters = scene.GetClassList(11);
  ASSERT_EQ(waters.size(), 2u);
  auto* still = dynamic_cast<SceneWater*>(waters[0]);
  auto* deep = dynamic_cast<SceneWater*>(waters[1]);
  ASSERT_NE(still, nullptr);
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(still->surface_, nullptr);
  const WaterSurface& a = *still->surface_;
  EXPECT_EQ(a.side_, 4);
  EXPECT_EQ(a.size_x_, 8.0f);
  EXPECT_EQ(a.size_y_, 4.0f);
  EXPECT_EQ(a.height_, 3.0f);
  EXPECT_FLOAT_EQ(still->position_.z, 13.0f);
  EXPECT_FLOAT_EQ(a.u_scale_, 0.25f);
  EXPECT_FLOAT_EQ(a.v_scale_, 0.75f);
  EXPECT_EQ(a.refraction_on_, 1);
  EXPECT_EQ(a.wave_speed_, 0.5f);
  ASSERT_NE(a.material_, nullptr);
  EXPECT_EQ(a.material_->stages[MAP_DI][0].texture, nullptr);
  const WaterSurface& b = *deep->surface_;
  EXPECT_EQ(b.side_, 8);
  EXPECT_EQ(b.height_, 1.5f);
  EXPECT_FLOAT_EQ(deep->position_.z, 11.5f);
  EXPECT_FLOAT_EQ(b.u_scale_, 0.25f);
  EXPECT_FLOAT_EQ(b.v_scale_, 0.5f);
  EXPECT_EQ(b.refraction_on_, 0);
  EXPECT_EQ(b.wave_speed_, 0.25f);
  for (SceneWater* w : {still, deep}) {
    EXPECT_EQ(w->class_id_, 11);
    EXPECT_TRUE(w->GetVisible());
    EXPECT_FALSE(w->GetCollide());
    EXPECT_EQ(w->dynamic_entry_, nullptr);
    EXPECT_NE(w->GetHandle(), 0u);
  }
  EXPECT_EQ(HandleLookup(still->GetHandle(), kSceneWaterTypeMask), static_cast<void*>(static_cast<QEN_Object*>(still)));
}

TEST_F(SceneObjectsTest, TheMainLightIsFoundByNameInAnyCase) {
  const std::string light = "class Lamp<Light> { properties: hp : int = 3; state \"Initial\" { } }";
  SceneObjModel m;
  m.records = {ScriptRecord("side", light, 1), ScriptRecord("mAINlIGHT", light, 2)};
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 0}));
  const auto& lights = scene.GetClassList(2);
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(scene.GetMainLight(), lights[1]);
  // The device light and the flares stand where the record put the light.
  EXPECT_FLOAT_EQ(static_cast<QEN_SceneLight*>(lights[1])->GetLight().position[0], 2);
  EXPECT_FLOAT_EQ(lights[1]->GetPosition().x, 2);
  EXPECT_EQ(scene.lighting_, 1);
  EXPECT_FALSE(lights[0]->GetCollide());
  EXPECT_TRUE(lights[0]->GetVisible());
  EXPECT_EQ(Hp(lights[0]), 3);
}

TEST_F(SceneObjectsTest, ServicesAndPositionalSoundsMakeNoObject) {
  const std::string service = "class Patrol<Service> { properties: speed : int = 2; state \"Initial\" { } }";
  const std::string sound = "class Hum<Sound3D> { properties: SND = \"hum.wav\"; state \"Initial\" { } }";
  const std::string loud =
      "class Loud<Sound3D> { properties: SND = \"loud.wav\"; RADIUS = 40.0; VOLUME = 90; state \"Initial\" { } }";
  SceneObjModel m;
  m.records = {ScriptRecord("guard", service, 3), ScriptRecord("hum", sound, 5), ScriptRecord("loud", loud, 6)};
  m.records[1].scale[0] = 3;  // box -1..1 scaled: half width 3
  ServiceGame game;
  std::vector<int32_t> results;
  {
    Scene scene(Vec3(100, 100, 100));
    scene.SetGame(&game);
    Load(scene, m, &results);
    EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 2, 0}));
    for (int c = 0; c < kSceneClassLists; ++c) EXPECT_TRUE(scene.GetClassList(c).empty()) << c;
    ASSERT_EQ(scene.Services().size(), 1u);
    ASSERT_EQ(game.started.size(), 1u);
    EXPECT_EQ(game.started[0], "guard guard.pi");
    EXPECT_EQ(game.args, (std::vector<std::string>{"scene", "handle " + std::to_string(scene.GetHandle()), "posX",
                                                   std::to_string(3.0f), "posY", std::to_string(0.0f), "posZ",
                                                   std::to_string(0.0f)}));
    EXPECT_EQ(device_.loaded, (std::vector<std::string>{"hum.wav@5", "loud.wav@6"}));
    EXPECT_EQ(device_.radii, (std::vector<float>{3.0f, 40.0f}));
    EXPECT_EQ(device_.volumes, (std::vector<std::string>{"0:255", "1:90"}));
    EXPECT_EQ(device_.played, (std::vector<std::string>{"0", "1"})) << "both sounds asked to play";
    for (const SceneRecord& r : scene.GetRecords()) EXPECT_EQ(r.created, nullptr);
  }
  EXPECT_EQ(game.ended, 1) << "the scene ends its services when it goes";
}

TEST_F(SceneObjectsTest, NewObjectFromScriptTakesTheMostDerivedClass) {
  // Here Light and ParticleSystem derive from SceneObj, Reference from Light
  // and SceneObj, and Actor from SceneObj: the nearest class wins.
  NativeClass* scene_obj = library_->FindClass(QEN_String("SceneObj"));
  NativeClass* light = library_->FindClass(QEN_String("Light"));
  light->SetBase(scene_obj);
  NativeClass* particles = library_->RegisterClass(QEN_String("ParticleSystem"), 3, QEN_String());
  particles->SetBase(scene_obj);
  NativeClass* reference = library_->RegisterClass(QEN_String("Reference"), 6, QEN_String());
  reference->SetBase(light);
  reference->SetBase(scene_obj);
  NativeClass* actor = library_->RegisterClass(QEN_String("Actor"), 9, QEN_String());
  actor->SetBase(scene_obj);
  struct Case {
    const char* source;
    int32_t class_id;  // -1: no object
  } cases[] = {
      {"class A<SceneObj> { properties: mesh = [\"box.msh\"]; state \"Initial\" { } }", 14},
      {"class B<Light> { state \"Initial\" { } }", 2},
      {"class C<Reference> { state \"Initial\" { } }", 6},
      {"class P<ParticleSystem> { state \"Initial\" { } }", 3},
      {"class W<Actor> { state \"Initial\" { } }", 9},
      {"class D { state \"Initial\" { } }", -1},
  };
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("s"), QEN_String(folder_.c_str()), &script_, &render_, &device_, &host_);
  EXPECT_EQ(scene.NewObjectFromScript(QEN_String("none"), nullptr), nullptr);
  for (const Case& c : cases) {
    QEN_ScriptObject* compiled = script_.CompileString(QEN_String(c.source), QEN_String("n.pi"));
    ASSERT_NE(compiled, nullptr) << c.source;
    compiled_.push_back(compiled);
    QEN_SceneObj* object = scene.NewObjectFromScript(QEN_String("made"), compiled);
    if (c.class_id < 0) {
      EXPECT_EQ(object, nullptr) << c.source;
      continue;
    }
    ASSERT_NE(object, nullptr) << c.source;
    EXPECT_EQ(object->class_id_, c.class_id) << c.source;
    EXPECT_STREQ(object->name_.CStr(), "made");
    EXPECT_EQ(object->ScriptService().script, compiled);
    EXPECT_NE(object->GetScriptContext(), nullptr);
    EXPECT_FALSE(scene.HasObject(object)) << "the caller attaches it";
    EXPECT_EQ(object->GetCollide(), c.class_id == 14 || c.class_id == 9);
    const bool typed[] = {dynamic_cast<SceneLight*>(object) != nullptr,
                          dynamic_cast<SceneParticleSystem*>(object) != nullptr,
                          dynamic_cast<SceneReference*>(object) != nullptr, dynamic_cast<SceneActor*>(object) != nullptr};
    EXPECT_EQ(typed[0], c.class_id == 2) << c.source;
    EXPECT_EQ(typed[1], c.class_id == 3) << c.source;
    EXPECT_EQ(typed[2], c.class_id == 6) << c.source;
    EXPECT_EQ(typed[3], c.class_id == 9) << c.source;
    delete object;
  }
}

}  // namespace

namespace {

// Rotated a quarter turn about z: the record's box -1..1 scaled (1, 3, 1)
// stands 6 wide in world x and 2 in world y.
ObjRecord TurnedRecord(const char* name, const std::string& script, float x) {
  ObjRecord r = ScriptRecord(name, script, x);
  r.rot[2] = r.rot[3] = std::sqrt(0.5f);
  r.scale[1] = 3;
  r.pos[2] = 4;
  return r;
}

class RecordKindsTest : public SceneObjectsTest {
 protected:
  void SetUp() override {
    SceneObjectsTest::SetUp();
    if (HasFatalFailure()) return;
    for (auto [name, id] : {std::pair{"Actor", 9},
                            {"PhyActor", 5},
                            {"Sprite3D", 10},
                            {"ParticleSystem", 3},
                            {"Reference", 6},
                            {"Process", 8}})
      library_->RegisterClass(QEN_String(name), id, QEN_String());
  }
};

// An actor keeps its record's turn when its angles rebuild the rotation, a
// physics actor gets no gravity, and both are dynamic and named in their record.
TEST_F(RecordKindsTest, ActorsKeepTheRecordTurnAndAreMadeDynamic) {
  SceneObjModel m;
  m.records = {
      TurnedRecord("walker", "class W<Actor> { properties: mesh = [\"box.msh\"]; hp : int = 4; state \"Initial\" { } }",
                   1),
      TurnedRecord("floater", "class F<Actor> { properties: gravity = 0; state \"Initial\" { } }", 2),
      TurnedRecord("body", "class B<PhyActor> { properties: mass = 3.0; state \"Initial\" { } }", 3)};
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  kt::LogCapture log;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 2, 0}));
  const auto& actors = scene.GetClassList(9);
  ASSERT_EQ(actors.size(), 2u);
  ASSERT_EQ(scene.GetClassList(5).size(), 1u);
  auto* walker = dynamic_cast<SceneActor*>(actors[0]);
  auto* floater = dynamic_cast<SceneActor*>(actors[1]);
  auto* body = dynamic_cast<ScenePhyActor*>(scene.GetClassList(5)[0]);
  ASSERT_TRUE(walker && floater && body);
  EXPECT_EQ(walker->lod_count_, 1u);
  EXPECT_EQ(Hp(walker), 4);
  EXPECT_EQ(walker->gravity_, 1);
  EXPECT_EQ(floater->gravity_, 0) << "the script's gravity property";
  EXPECT_EQ(body->gravity_, 0);
  const Matrix expected =
      ScaleRotateTranslate(Vec3(1, 3, 1), Quaternion(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)), Vec3(1, 0, 4));
  walker->UpdateWorldMatrix(false);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(walker->world.m[r][c], expected.m[r][c], 1e-5f) << r << c;
  EXPECT_NEAR(walker->angles_.z, 1.5707964f, 1e-5f);
  EXPECT_NEAR(body->angles_.z, 1.5707964f, 1e-5f);
  const auto& records = scene.GetRecords();
  for (size_t i = 0; i < 3; ++i) {
    QEN_SceneObj* object = i < 2 ? actors[i] : body;
    EXPECT_EQ(records[i].created, static_cast<void*>(object)) << i;
    EXPECT_NE(object->dynamic_entry_, nullptr) << i;
    EXPECT_TRUE(object->GetVisible() && object->GetCollide()) << i;
    EXPECT_EQ(object->collide_flags_, -1) << i;
    EXPECT_STREQ(object->name_.CStr(), records[i].name.CStr());
    EXPECT_NE(object->GetScriptContext(), nullptr) << i;
  }
  EXPECT_FALSE(log.Contains("Error"));
}

// Sprite sizes -1 to -3 stand for the world box's extents; the colour list
// gives alpha, red, green and blue; the sprite's sound is its own.
TEST_F(RecordKindsTest, SpritesMeasureTheWorldBoxAndTakeTheirColour) {
  SceneObjModel m;
  m.records = {
      TurnedRecord(
          "wide",
          "class A<Sprite3D> { properties: _width = -1.0; _height = -2.0; _angle = 0.5; _priority = 3; "
          "_color = [1, 2, 3, 4]; _snd = \"buzz.wav\"; _snd_rad = 12.0; _snd_vol = 70; state \"Initial\" { } }",
          1),
      TurnedRecord("tall", "class B<Sprite3D> { properties: _width = -3.0; _height = 5.0; state \"Initial\" { } }", 2)};
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 0}));
  const auto& sprites = scene.GetClassList(10);
  ASSERT_EQ(sprites.size(), 2u);
  auto* wide = dynamic_cast<SceneSprite3D*>(sprites[0]);
  auto* tall = dynamic_cast<SceneSprite3D*>(sprites[1]);
  ASSERT_TRUE(wide && tall);
  EXPECT_NEAR(wide->width_, 6.0f, 1e-4f) << "world x: the scaled y turned onto x";
  EXPECT_NEAR(wide->height_, 2.0f, 1e-4f);
  EXPECT_NEAR(tall->width_, 2.0f, 1e-4f);
  EXPECT_EQ(tall->height_, 5.0f);
  EXPECT_EQ(wide->angle_, 0.5f);
  EXPECT_EQ(wide->priority_, 3);
  EXPECT_EQ(wide->colour_, 0x01020304u);
  EXPECT_EQ(tall->colour_, 0xFFFFFFFFu);
  EXPECT_EQ(wide->fixed_lod_, 0);
  EXPECT_FLOAT_EQ(wide->position_.x, 1.0f);
  EXPECT_FLOAT_EQ(wide->position_.z, 4.0f);
  EXPECT_NE(wide->dynamic_entry_, nullptr);
  EXPECT_EQ(device_.loaded, (std::vector<std::string>{"buzz.wav@1"}));
  ASSERT_NE(wide->sound_, nullptr);
  EXPECT_EQ(device_.radii, (std::vector<float>{12.0f}));
  EXPECT_EQ(device_.volumes, (std::vector<std::string>{"0:70"}));
  EXPECT_EQ(tall->sound_, nullptr);
  for (const SceneRecord& r : scene.GetRecords()) EXPECT_EQ(r.created, nullptr) << "sprites leave it empty";
}

// The x maximum speed of an emitter is its "SPEEDYMAX"; "SPEEDXMAX" is
// never read. Colours are packed alpha first.
TEST_F(RecordKindsTest, ParticleSystemsReadTheirEmitterFromTheScript) {
  SceneObjModel m;
  m.records = {TurnedRecord("smoke",
                            "class S<ParticleSystem> { properties: SPEEDXMIN = 0.5; SPEEDXMAX = 9.0; SPEEDYMAX = 2.0; "
                            "SPEEDZMAX = 3.0; LIFEMIN = 10; LIFEMAX = 20; MAX = 4; PRIORITY = 5; COLORAMIN = 255; "
                            "COLORRMIN = 16; COLORBMAX = 7; COLORSPEEDGMAX = 1.5; RADIUSMAX = 6.0; OFFZMIN = -1.0; "
                            "POSRADIUSYMAX = 8.0; state \"Initial\" { } }",
                            7)};
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 0}));
  ASSERT_EQ(scene.GetClassList(3).size(), 1u);
  auto* smoke = dynamic_cast<SceneParticleSystem*>(scene.GetClassList(3)[0]);
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->velocity_min_.x, 0.5f);
  EXPECT_EQ(smoke->velocity_max_.x, 2.0f) << "the x maximum comes from SPEEDYMAX";
  EXPECT_EQ(smoke->velocity_max_.y, 2.0f);
  EXPECT_EQ(smoke->velocity_max_.z, 3.0f);
  EXPECT_EQ(smoke->life_min_, 10);
  EXPECT_EQ(smoke->life_max_, 20);
  EXPECT_EQ(smoke->emission_count_, 4);
  EXPECT_EQ(smoke->priority_, 5);
  EXPECT_EQ(smoke->colour_min_, 0xFF100000u);
  EXPECT_EQ(smoke->colour_max_, 0x00000007u);
  EXPECT_EQ(smoke->colour_speed_[5], 1.5f);
  EXPECT_EQ(smoke->size_max_, 6.0f);
  EXPECT_EQ(smoke->offset_min_.z, -1.0f);
  EXPECT_EQ(smoke->orbit_radius_y_max_, 8.0f);
  EXPECT_FLOAT_EQ(smoke->centre_.x, 7.0f);
  EXPECT_FLOAT_EQ(smoke->centre_.z, 4.0f);
  EXPECT_FLOAT_EQ(smoke->box_[7].y, 3.0f) << "the record's box as the record scales it";
  EXPECT_NE(smoke->dynamic_entry_, nullptr);
  EXPECT_EQ(scene.GetRecords()[0].created, static_cast<void*>(smoke));
  EXPECT_NE(HandleLookup(smoke->GetHandle(), kSceneParticleSystemTypeMask), nullptr);
}

// A reference with nothing of its own in its script keeps no script; one
// with a property or a function keeps it. Processes are unseen and dynamic.
TEST_F(RecordKindsTest, ReferencesKeepOnlyScriptsOfTheirOwnAndProcessesStayUnseen) {
  SceneObjModel m;
  m.records = {
      TurnedRecord("bare", "class A<Reference> { }", 1),
      TurnedRecord("owned",
                   "class B<Reference> { properties: hp : int = 6; FLOOR = 3; VISIBLE = 1; state \"Initial\" { } }", 2),
      TurnedRecord("acting", "class C<Reference> { state \"Initial\" { } function Touch() { } }", 3),
      TurnedRecord("worker", "class D<Process> { properties: hp : int = 8; state \"Initial\" { } }", 4)};
  Scene scene(Vec3(100, 100, 100));
  std::vector<int32_t> results;
  kt::LogCapture log;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 2, 2, 0}));
  const auto& references = scene.GetClassList(6);
  ASSERT_EQ(references.size(), 3u);
  EXPECT_EQ(references[0]->ScriptService().script, nullptr);
  EXPECT_EQ(references[0]->GetScriptContext(), nullptr);
  EXPECT_EQ(references[0]->floor_, 0);
  EXPECT_FALSE(references[0]->GetVisible()) << "VISIBLE defaults to 0";
  EXPECT_EQ(Hp(references[1]), 6);
  EXPECT_EQ(references[1]->floor_, 3);
  EXPECT_TRUE(references[1]->GetVisible());
  EXPECT_FALSE(references[1]->GetCollide());
  EXPECT_NE(references[2]->ScriptService().script, nullptr);
  for (QEN_SceneObj* r : references) {
    EXPECT_NE(dynamic_cast<SceneReference*>(r), nullptr);
    EXPECT_EQ(r->dynamic_entry_, nullptr);
  }
  ASSERT_EQ(scene.GetClassList(8).size(), 1u);
  auto* worker = dynamic_cast<SceneProcess*>(scene.GetClassList(8)[0]);
  ASSERT_NE(worker, nullptr);
  EXPECT_FALSE(worker->GetVisible());
  EXPECT_FALSE(worker->GetCollide());
  EXPECT_EQ(Hp(worker), 8);
  EXPECT_FLOAT_EQ(worker->box_[7].y, 3.0f);
  EXPECT_NE(worker->dynamic_entry_, nullptr);
  const auto& records = scene.GetRecords();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(records[i].created, static_cast<void*>(references[i])) << i;
  EXPECT_EQ(records[3].created, static_cast<void*>(worker));
  EXPECT_FALSE(log.Contains("Error"));
}

}  // namespace

namespace {

// A record naming a shared service script hands its own values to the
// service: the game's context for it starts from them.
TEST_F(SceneObjectsTest, ARecordServiceStartsFromTheRecordValues) {
  Write("Patrol.pi", "class Patrol<Service> { properties: speed : int = 2; state \"Initial\" { } }");
  SceneObjModel m;
  m.records = {ScriptRecord("fast", "class Fast { properties: scriptRef = \"Patrol.pi\"; speed : int = 9; }", 1)};
  ServiceGame game;
  Scene scene(Vec3(100, 100, 100));
  scene.SetGame(&game);
  std::vector<int32_t> results;
  Load(scene, m, &results);
  EXPECT_EQ(results, (std::vector<int32_t>{2, 0}));
  ASSERT_EQ(game.started.size(), 1u);
  EXPECT_EQ(game.started[0], "fast Patrol.pi");
  EXPECT_EQ(game.speeds, (std::vector<int32_t>{9}));
}

// Ending the initialisation starts the processes (and nothing else) and
// gives every service of the scene its Init.
TEST_F(SceneObjectsTest, EndingInitialisationStartsProcessesAndInitialisesServices) {
  for (auto [name, id] : {std::pair{"Process", 8}, {"Actor", 9}})
    library_->RegisterClass(QEN_String(name), id, QEN_String());
  const char* counted =
      "class %s<%s> { properties: starts : int = 0; mesh = [\"box.msh\"]; state \"Initial\" { } "
      "function Start() { starts = starts + 1; } }";
  char process[256], actor[256];
  std::snprintf(process, sizeof process, counted, "Worker", "Process");
  std::snprintf(actor, sizeof actor, counted, "Walker", "Actor");
  SceneObjModel m;
  m.records = {ScriptRecord("worker", process, 1), ScriptRecord("walker", actor, 2),
               ScriptRecord("guard", "class Patrol<Service> { state \"Initial\" { } }", 3)};
  ServiceGame game;
  Scene scene(Vec3(100, 100, 100));
  scene.SetGame(&game);
  std::vector<int32_t> results;
  Load(scene, m, &results);
  ASSERT_EQ(results.back(), 0);
  ASSERT_EQ(scene.GetClassList(8).size(), 1u);
  ASSERT_EQ(scene.GetClassList(9).size(), 1u);
  scene.BeginInit();
  for (int guard = 0; guard < 20 && scene.InitStep(); ++guard) {
  }
  EXPECT_EQ(game.initialised, 0);
  scene.EndInit();
  EXPECT_EQ(scene.GetState(), SCENE_STATE_READY);
  auto starts = [](QEN_SceneObj* object) {
    return object->GetScriptContext()->FindProperty(QEN_String("starts"))->GetInt();
  };
  EXPECT_EQ(starts(scene.GetClassList(8)[0]), 1);
  EXPECT_EQ(starts(scene.GetClassList(9)[0]), 0);
  EXPECT_EQ(game.initialised, 1);
}

}  // namespace
