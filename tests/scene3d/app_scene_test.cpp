// The application scene's own set-up: floor ids decoded from material names
// through the floor-type table, the route pack read from the scene folder,
// and the centre chosen by the update mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/qen_material.h"
#include "scene3d/ani_pack.h"
#include "scene3d/camera.h"
#include "scene3d/floor_types.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/null_scene_game.h"
#include "tests/scene3d/scene_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

class FloorIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFloorTypes();
    AddFloorType(QEN_String("grass"), 0x100);
    AddFloorType(QEN_String("Ice"), 0x200);
  }
  void TearDown() override { FreeFloorTypes(); }
};

TEST_F(FloorIdTest, NamesDecodeToFlagsTypesAndNumbers) {
  struct Case {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"@#!&%", 0x1f000000u},          // every prefix in its order
      {"%@", 0x4000000u},              // out of order: "@" then reads a number of no digits
      {"grass&@12", 0x10cu},           // word, separator, number
      {"GRASS&ice", 0x300u},           // table names ignore case
      {"mud", 0},                      // not in the table
      {"@grass", 0x1000100u},          // mirror flag then a word
      {"x@12345678901", 1234567890u},  // ten digits; the eleventh starts a word
      {"x@9999999999", 1410065407u},   // ten nines wrap in 32 bits
      {"!@4294967295", 0xffffffffu},   // all bits from the number
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(Scene::DecodeFloorID(c.name)), c.id) << c.name;
  // Words stop at 256 characters; the rest is a word of its own.
  const std::string longword = std::string(256, 'a') + "grass";
  EXPECT_EQ(Scene::DecodeFloorID(longword.c_str()), 0x100);
}

TEST_F(FloorIdTest, MaterialsWithoutNamesAreReported) {
  Scene scene(Vec3(100, 100, 100));
  kt::LogCapture log;
  EXPECT_EQ(scene.GetFloorID(nullptr), 0);
  EXPECT_TRUE(log.Contains("Scene::GetFloorID [error wrong material!]"));
  QEN_Material material;
  EXPECT_EQ(scene.GetFloorID(&material), 0);
  EXPECT_TRUE(log.Contains("Scene::GetFloorID [error wrong material name declaration!]"));
  material.materialName = QEN_String("&ice");
  EXPECT_EQ(scene.GetFloorID(&material), SCENE_FLOORID_DEATH | 0x200);
  EXPECT_EQ(Scene::MakeFloorID(0x1234, 0x56, 0x78), 0x78561234);
}

TEST(AppSceneTest, RoutesComeFromTheSceneFolder) {
  kt::TempDir dir;
  s3files::AniModel m;
  m.first = 0, m.last = 1;
  m.tracks = {{"Lane", {s3files::AniKeyRow{}, s3files::AniKeyRow{}}}};
  const s3files::Bytes b = s3files::WriteAniPack(m);
  kt::WriteFileText(dir.File("routes.ANI"), std::string(b.begin(), b.end()));
  s3test::TestHost host;
  Scene with(Vec3(100, 100, 100));
  with.Init(QEN_String("a"), QEN_String((dir.path() + "/").c_str()), nullptr, nullptr, nullptr, &host);
  ASSERT_NE(with.GetRoutes(), nullptr);
  EXPECT_NE(with.GetRoutes()->FindTrack(QEN_String("lane")), nullptr);
  Scene without(Vec3(100, 100, 100));
  without.Init(QEN_String("b"), QEN_String((dir.path() + "/none/").c_str()), nullptr, nullptr, nullptr, &host);
  EXPECT_EQ(without.GetRoutes(), nullptr);
}

// The frame asks for the scene's services layer by layer, each layer in list
// order; a service that one's Draw ends is not asked again.
TEST(AppSceneTest, ServicesAreDrawnLayerByLayerInListOrder) {
  class LayerGame : public s3test::NullSceneGame {
   public:
    void* LoadSceneService(const QEN_String&, const QEN_String&, QEN_ScriptList*) override { return &slots[made++]; }
    void DrawServiceInLayer(void* service, int32_t layer) override {
      const long i = static_cast<int*>(service) - slots;
      asked.push_back(std::to_string(layer) + ":" + std::to_string(i));
      if (layer == 1 && i == 0) scene->DeleteService(&slots[1]);
    }
    int slots[2] = {};
    int made = 0;
    Scene* scene = nullptr;
    std::vector<std::string> asked;
  } game;
  Render render;
  rtest::InitRender(render);
  s3test::TestHost host;
  Scene scene(Vec3(100, 100, 100));
  scene.SetGame(&game);
  game.scene = &scene;
  scene.Init(QEN_String("layers"), QEN_String(), nullptr, &render, nullptr, &host);
  scene.SetState(SCENE_STATE_READY);
  scene.SetCamera(scene.CreateCamera(QEN_String("eye"), nullptr));
  ASSERT_NE(scene.RunService(QEN_String("a"), QEN_String("a.pi"), nullptr), nullptr);
  ASSERT_NE(scene.RunService(QEN_String("b"), QEN_String("b.pi"), nullptr), nullptr);
  scene.Update();
  ASSERT_TRUE(scene.Draw());
  EXPECT_EQ(game.asked, (std::vector<std::string>{"0:0", "0:1", "1:0", "2:0", "3:0", "4:0", "5:0", "6:0", "7:0"}));
}

TEST(AppSceneTest, TheUpdateModeChoosesTheCentre) {
  s3test::TestHost host;
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("c"), QEN_String(), nullptr, nullptr, nullptr, &host);
  scene.SetState(SCENE_STATE_READY);
  QEN_Camera* camera = scene.CreateCamera(QEN_String("eye"), nullptr);
  camera->eye = Vec3(1, 2, 3);
  scene.SetCamera(camera);
  scene.fixed_centre_ = Vec3(7, 8, 9);
  auto* focus = new QEN_SceneObj(&scene);
  focus->class_id_ = 14;
  focus->SetPosition(Vec3(-5, 0, 0));
  scene.AttachObject(focus);
  struct Case {
    int32_t mode;
    bool focused;
    Vec3 centre;
  } cases[] = {{0, true, {1, 2, 3}},      {1, false, {7, 8, 9}}, {2, false, {1, 2, 3}},  {2, true, {-5, 0, 0}},
               {0x102, true, {-5, 0, 0}}, {3, true, {1, 2, 3}},  {255, false, {1, 2, 3}}};
  for (const Case& c : cases) {
    scene.update_mode_ = c.mode;
    scene.SetFocusObject(c.focused ? focus : nullptr);
    scene.Update();
    EXPECT_TRUE(scene.centre_.Equals(c.centre)) << c.mode << " " << c.focused;
  }
  scene.SetFocusObject(nullptr);
}

}  // namespace

namespace {

// A light that counts its moves.
class CountingLight : public QEN_SceneLight {
 public:
  using QEN_SceneLight::QEN_SceneLight;
  void Move() override { ++moves; }
  int moves = 0;
};

TEST(AppSceneTest, AFrameGathersAtMostTwoHundredFiftyLights) {
  s3test::TestHost host;
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("l"), QEN_String(), nullptr, nullptr, nullptr, &host);
  scene.SetState(SCENE_STATE_READY);
  QEN_Camera* camera = scene.CreateCamera(QEN_String("eye"), nullptr);
  camera->eye = Vec3(0, 0, 0);
  scene.SetCamera(camera);
  std::vector<CountingLight*> lights;
  for (int i = 0; i < 300; ++i) {
    auto* light = new CountingLight(&scene);
    light->class_id_ = 2;
    light->SetVisible(i != 1);                                // the second is hidden
    light->SetPosition(Vec3(i == 2 ? 500.0f : 10.0f, 0, 0));  // the third is out of reach
    light->radius_ = 100;
    scene.AttachObject(light);
    lights.push_back(light);
  }
  scene.SetMainLight(lights[3]);
  lights[3]->SetPosition(Vec3(9000, 0, 0));  // the main light counts as distance 0
  scene.Update();
  EXPECT_TRUE(scene.FrameLights().empty()) << "lighting is off";
  scene.lighting_ = 1;
  scene.Update();
  const auto& table = scene.FrameLights();
  ASSERT_EQ(table.size(), kMaxFrameLights);
  EXPECT_EQ(table[0].light, lights[0]);
  EXPECT_EQ(table[1].light, lights[3]);
  EXPECT_FLOAT_EQ(table[1].distance, 0.0f);
  EXPECT_FLOAT_EQ(table[0].distance, 10.0f);
  // Two lights did not enter, so the 250th entry is light 251: it and the
  // rest were not moved. Lights move only while they are gathered.
  EXPECT_EQ(table.back().light, lights[251]);
  EXPECT_EQ(lights[1]->moves, 1) << "hidden lights still move";
  EXPECT_EQ(lights[2]->moves, 1);
  EXPECT_EQ(lights[250]->moves, 1);
  EXPECT_EQ(lights[251]->moves, 0);
  EXPECT_EQ(lights[299]->moves, 0);
  // The draw binds what the frame gathered, nearest first.
  ASSERT_EQ(scene.light_count_, kSceneMaxFrameLights);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(scene.light_table_[i].object, static_cast<void*>(table[i].light)) << i;
    EXPECT_FLOAT_EQ(scene.light_table_[i].distance, table[i].distance) << i;
  }
  scene.lighting_ = 0;
  scene.Update();
  EXPECT_EQ(scene.light_count_, 0) << "emptied every frame";
}

}  // namespace

namespace {

// The game's input as a test sets it; the rest of the game does nothing.
class FlyGame : public s3test::NullSceneGame {
 public:
  bool ReadFlyInput(SceneFlyInput* out) override {
    *out = input;
    return true;
  }
  SceneFlyInput input;
};

// Steps of the free camera, one frame each, the state carried from one to
// the next: turning with the third button, walking with the arrows (shift
// four times as far), heights with the first two buttons, zoom with A and D.
TEST(AppSceneTest, TheFreeCameraFliesByKeysAndMouse) {
  s3test::TestHost host;
  host.ftime = 2.0f;
  FlyGame game;
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("f"), QEN_String(), nullptr, nullptr, nullptr, &host);
  scene.SetGame(&game);
  scene.SetState(SCENE_STATE_READY);
  QEN_Camera* camera = scene.CreateCamera(QEN_String("eye"), nullptr);
  camera->eye = Vec3(0, 0, 100);
  camera->target = Vec3(0, 0, 0);
  camera->fov = 1.0f;
  scene.SetCamera(camera);
  scene.free_camera_ = 1;
  scene.fly_distance_ = 100.0f;
  enum { kShift = 42, kUp = 200, kRight = 205, kD = 32 };
  struct Step {
    const char* what;
    int button, dx, dy, key1, key2;
    Vec3 eye, target;
    float fov;
  } steps[] = {
      {"turn a quarter", 2, 3142, 0, -1, -1, {0, 0, 100}, {0, 100, 0}, 1.0f},
      {"shift and up", -1, 0, 0, kShift, kUp, {0, -80, 100}, {0, 20, 0}, 1.0f},
      {"eye lower", 0, 0, 10, -1, -1, {0, -80, 90}, {0, 20, 0}, 1.0f},
      {"target higher", 1, 0, -5, -1, -1, {0, -80, 90}, {0, 20, 5}, 1.0f},
      {"right", -1, 0, 0, kRight, -1, {-20, -80, 90}, {-20, 20, 5}, 1.0f},
      {"wider", -1, 0, 0, kD, -1, {-20, -80, 90}, {-20, 20, 5}, 1.2f},
  };
  for (const Step& s : steps) {
    game.input = SceneFlyInput{};
    if (s.button >= 0) game.input.buttons[s.button] = true;
    game.input.mouse_dx = s.dx, game.input.mouse_dy = s.dy;
    for (int key : {s.key1, s.key2})
      if (key >= 0) game.input.keys[key] = 1;
    scene.Update();
    EXPECT_NEAR(camera->eye.x, s.eye.x, 0.05f) << s.what;
    EXPECT_NEAR(camera->eye.y, s.eye.y, 0.05f) << s.what;
    EXPECT_NEAR(camera->eye.z, s.eye.z, 0.05f) << s.what;
    EXPECT_NEAR(camera->target.x, s.target.x, 0.05f) << s.what;
    EXPECT_NEAR(camera->target.y, s.target.y, 0.05f) << s.what;
    EXPECT_NEAR(camera->target.z, s.target.z, 0.05f) << s.what;
    EXPECT_NEAR(camera->fov, s.fov, 1e-5f) << s.what;
  }
}

}  // namespace
