// Objects made from scene records by the application scene, with scripts
// compiled by the real compiler: a shared script named by "scriptRef" is
// compiled once and each object starts from its record's values; lights,
// scene objects and compile failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/qen_material.h"
#include "render/render.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "scene3d/scene_host.h"
#include "scene3d/scene_water.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/render/render_test_fixture.h"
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
class ServiceGame : public SceneGame {
 public:
  QEN_Font* LoadFont(const QEN_String&, float, float) override { return nullptr; }
  void ReleaseFont(QEN_Font*) override {}
  void* LoadMusic(const QEN_String&) override { return nullptr; }
  void DeleteMusic(void*) override {}
  void* LoadSceneService(const QEN_String& name, const QEN_String& script, QEN_ScriptList* arguments) override {
    started.push_back(std::string(name.CStr()) + " " + script.CStr());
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
  void StartService(void*) override {}
  bool MoveSceneService(void*) override { return false; }
  QEN_ScriptContext* ServiceContext(void*) override { return nullptr; }
  void CameraLinkScript(QEN_Camera*, const QEN_String&, QEN_ScriptContext*) override {}
  void SetFogEnable(bool) override {}
  void SetFogStart(float) override {}
  void SetFogEnd(float) override {}
  void SetFogColor(uint32_t) override {}

  std::vector<std::string> started, args;
  int slot = 0, ended = 0;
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
  void Play(QEN_Sound*) override {}
  void Pause(QEN_Sound*) override {}
  void Resume(QEN_Sound*) override {}
  void SetPosition3D(QEN_Sound*, const Vec3&, const Quaternion&) override {}
  void SetDuckingExempt(QEN_Sound*) override {}
  void SetRadius3D(QEN_Sound*, float radius) override { radii.push_back(radius); }
  bool Is3D(QEN_Sound*) override { return true; }
  QEN_String GetName(QEN_Sound*) override { return QEN_String(); }

  QEN_String folder;
  std::vector<std::string> loaded;
  std::vector<float> radii;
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
  EXPECT_EQ(scene.lighting_, 1);
  EXPECT_FALSE(lights[0]->GetCollide());
  EXPECT_TRUE(lights[0]->GetVisible());
  EXPECT_EQ(Hp(lights[0]), 3);
}

TEST_F(SceneObjectsTest, ServicesAndPositionalSoundsMakeNoObject) {
  const std::string service = "class Patrol<Service> { properties: speed : int = 2; state \"Initial\" { } }";
  const std::string sound = "class Hum<Sound3D> { properties: SND = \"hum.wav\"; state \"Initial\" { } }";
  const std::string loud =
      "class Loud<Sound3D> { properties: SND = \"loud.wav\"; RADIUS = 40.0; state \"Initial\" { } }";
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
  }
  EXPECT_EQ(game.ended, 1) << "the scene ends its services when it goes";
}

TEST_F(SceneObjectsTest, NewObjectFromScriptTakesTheFirstClassInOrder) {
  // Reference (6) derives from Light and SceneObj here: SceneObj comes first.
  NativeClass* reference = library_->RegisterClass(QEN_String("Reference"), 6, QEN_String());
  reference->SetBase(library_->FindClass(QEN_String("Light")));
  reference->SetBase(library_->FindClass(QEN_String("SceneObj")));
  struct Case {
    const char* source;
    int32_t class_id;  // -1: no object
  } cases[] = {
      {"class A<SceneObj> { properties: mesh = [\"box.msh\"]; state \"Initial\" { } }", 14},
      {"class B<Light> { state \"Initial\" { } }", 2},
      {"class C<Reference> { state \"Initial\" { } }", 14},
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
    EXPECT_EQ(object->GetCollide(), c.class_id == 14);
    delete object;
  }
}

}  // namespace
