// The actor back ends that need the application scene: following a track of
// the scene's route pack, the floor id under the actor or one of its
// dummies, and footprints laid under a dummy. The pack, the meshes and the
// texture are files written into the scene's folder.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "scene3d/ani_pack.h"
#include "scene3d/footprint.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "tests/app/bmp_file.h"
#include "tests/app/scene_object_fixture.h"
#include "tests/scene3d/scene_file_writer.h"

namespace {

constexpr int kTrackKeys = 11;  // frames 0 to 10

// Key k of "Lane" stands at (10k, 5, 2), turned by 0.1k about z.
s3files::AniModel RoutePack() {
  s3files::AniModel m;
  m.first = 0, m.last = kTrackKeys - 1;
  s3files::AniTrackRows lane{"Lane", {}};
  for (int k = 0; k < kTrackKeys; ++k) {
    s3files::AniKeyRow key;
    key.frame = k;
    key.pos[0] = 10.0f * k, key.pos[1] = 5, key.pos[2] = 2;
    const float half = 0.05f * k;
    key.rot[2] = std::sin(half), key.rot[3] = std::cos(half);
    lane.keys.push_back(key);
  }
  m.tracks = {lane, s3files::AniTrackRows{"Other", std::vector<s3files::AniKeyRow>(kTrackKeys)}};
  return m;
}

// A flat floor at z = 0 over x 2..50, y -50..50, its material naming floor id 7.
s3files::MshModel FloorModel() {
  s3files::MshModel m;
  s3files::MshMaterial ground;
  ground.name = "x&@7";
  m.materials = {ground};
  const float corners[4][2] = {{2, -50}, {50, -50}, {2, 50}, {50, 50}};
  for (const auto& c : corners) {
    s3files::MshVertex v;
    v.pos[0] = c[0], v.pos[1] = c[1], v.pos[2] = 0;
    m.vertices.push_back(v);
  }
  m.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}};
  m.groups = {s3files::MshGroup{1, {0, 1, 2, 3}, {0, 1, 2, 1, 3, 2}}};
  return m;
}

class GameActorScene : public testing::Test {
 protected:
  void SetUp() override {
    rtest::InitRender(render_);
    const std::string folder = dir_.path() + "/";
    const s3files::Bytes pack = s3files::WriteAniPack(RoutePack());
    kt::WriteFileText(dir_.File("routes.ANI"), std::string(pack.begin(), pack.end()));
    Write("box.msh", s3files::WriteMsh(sotest::CubeModel()));
    Write("floor.msh", s3files::WriteMsh(FloorModel()));
    kt::WriteSolidBmp(dir_.File("print.bmp"), 0x804020);
    host_.meshes = host_.kinematics = host_.textures = folder;
    scene_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("walk"), QEN_String(folder.c_str()), nullptr, &render_, nullptr, &host_);
  }
  void TearDown() override {
    scene_.reset();
    render_.ReleaseAllResources();
  }
  void Write(const std::string& name, const s3files::Bytes& bytes) {
    kt::WriteFileText(dir_.File(name), std::string(bytes.begin(), bytes.end()));
  }
  SceneActor* NewActor(const Vec3& at, QEN_Scene* scene = nullptr) {
    auto* actor = new SceneActor(scene ? scene : scene_.get());
    actor->name_ = QEN_String("walker");
    actor->GetScene()->AttachObject(actor);
    actor->SetPosition(at);
    actor->UpdateWorldMatrix(false);
    return actor;
  }
  // The actor wears the cube, whose dummy 0 ("gun") sits 3 along x.
  void Dress(SceneActor* actor) {
    game_.SetNumLods(actor, 1);
    ASSERT_NE(game_.SceneObj_LoadMesh(actor, 0, QEN_String("box.msh"), 100.0f, nullptr, nullptr), nullptr);
    actor->UpdateWorldMatrix(false);
  }
  QEN_Texture* PrintTexture() { return scene_->LoadTexture(QEN_String("print.bmp"), 1, nullptr); }

  kt::TempDir dir_;
  Render render_;
  s3test::TestHost host_;
  std::unique_ptr<Scene> scene_;
  ::GameSceneObjects game_;
};

TEST_F(GameActorScene, FollowRoutePlacesTheActorOnTheTrackAndLoopsAlongIt) {
  ASSERT_NE(scene_->GetRoutes(), nullptr);
  SceneActor* actor = NewActor(Vec3(-1, -1, 0));
  const AniTrack* lane = game_.FollowRoute(actor, QEN_String("lane"), 3.0f, 1.0f, 1.0f);
  ASSERT_NE(lane, nullptr);
  EXPECT_EQ(lane, scene_->GetRoutes()->FindTrack(QEN_String("Lane")));
  // Gravity on: x and y from the track, the height stays the floor's.
  EXPECT_FLOAT_EQ(actor->GetPosition().x, 30.0f);
  EXPECT_FLOAT_EQ(actor->GetPosition().y, 5.0f);
  EXPECT_FLOAT_EQ(actor->GetPosition().z, 0.0f);
  EXPECT_NEAR(actor->angles_.z, 0.3f, 1e-5f);
  QEN_Route* route = actor->route_;
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->track, lane);
  EXPECT_FLOAT_EQ(route->track_time, 3.0f);
  EXPECT_EQ(route->track_mode, 2);
  EXPECT_EQ(route->apply_x, 1);
  EXPECT_EQ(route->apply_y, 1);
  EXPECT_EQ(route->apply_z, 0);
  EXPECT_FLOAT_EQ(route->speed, 1.0f);

  // Stepping takes the actor along and hands the track time over.
  host_.ftime = 1.0f;
  EXPECT_EQ(game_.ActorRouteMove(actor), 1);
  EXPECT_FLOAT_EQ(actor->GetPosition().x, 30.0f);
  EXPECT_FLOAT_EQ(actor->path_time_, 4.0f);
  EXPECT_EQ(game_.ActorRouteMove(actor), 1);
  EXPECT_FLOAT_EQ(actor->GetPosition().x, 40.0f);

  // Gravity off: z too; turn rate 0 leaves the heading alone.
  game_.SetGravity(actor, false);
  actor->angles_.z = 1.5f;
  ASSERT_NE(game_.FollowRoute(actor, QEN_String("Lane"), 1.0f, 2.0f, 0.0f), nullptr);
  EXPECT_FLOAT_EQ(actor->GetPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(actor->GetPosition().z, 2.0f);
  EXPECT_FLOAT_EQ(actor->angles_.z, 1.5f);
  EXPECT_NE(actor->route_, route);
  EXPECT_EQ(actor->route_->apply_z, 1);
}

TEST_F(GameActorScene, FollowRouteWrapsAStartPastTheLastFrame) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  struct Case {
    float offset;
    float time;
  };
  // Whole frames past the last one wrap; the fraction goes.
  const Case cases[] = {{10.0f, 10.0f}, {25.0f, 5.0f}, {13.7f, 3.0f}, {2.5f, 2.5f}, {30.0f, 0.0f}};
  for (const Case& c : cases) {
    ASSERT_NE(game_.FollowRoute(actor, QEN_String("Lane"), c.offset, 1.0f, 0.0f), nullptr) << c.offset;
    EXPECT_FLOAT_EQ(actor->route_->track_time, c.time) << c.offset;
    EXPECT_FLOAT_EQ(actor->GetPosition().x, 10.0f * c.time) << c.offset;
  }
}

TEST_F(GameActorScene, FollowRouteWithoutTheTrackDropsTheRoute) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  struct Case {
    const char* name;
    bool logged;
  };
  const Case cases[] = {{"Nowhere", true}, {"", false}};
  for (const Case& c : cases) {
    ASSERT_NE(game_.RouteTo(actor, Vec3(5, 0, 0), 1.0f, 0.0f, true, false), nullptr);
    kt::LogCapture log;
    EXPECT_EQ(game_.FollowRoute(actor, QEN_String(c.name), 0.0f, 1.0f, 1.0f), nullptr) << c.name;
    EXPECT_EQ(actor->route_, nullptr) << c.name;
    const std::string line = std::string("ERROR! >> QEN_Route Not Found! - Actor:walker - QEN_Route:") + c.name;
    EXPECT_EQ(log.Contains(line), c.logged) << c.name;
    EXPECT_EQ(log.lines().size(), c.logged ? 1u : 0u) << c.name;
  }
}

TEST_F(GameActorScene, FollowRouteInASceneWithoutRoutesChangesNothing) {
  kt::TempDir empty;
  Scene bare(Vec3(100, 100, 100));
  bare.Init(QEN_String("bare"), QEN_String((empty.path() + "/").c_str()), nullptr, &render_, nullptr, &host_);
  ASSERT_EQ(bare.GetRoutes(), nullptr);
  SceneActor* actor = NewActor(Vec3(1, 2, 0), &bare);
  QEN_Route* route = game_.RouteTo(actor, Vec3(5, 2, 0), 1.0f, 0.0f, true, false);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(game_.FollowRoute(actor, QEN_String("Lane"), 0.0f, 1.0f, 1.0f), nullptr);
  EXPECT_EQ(actor->route_, route);
  EXPECT_FLOAT_EQ(actor->GetPosition().x, 1.0f);
  // A plain scene has no route pack at all, whatever its folder holds.
  QEN_Scene plain(Vec3(100, 100, 100));
  plain.Init(QEN_String("plain"), QEN_String((dir_.path() + "/").c_str()), nullptr, &render_, nullptr, &host_);
  SceneActor* walker = NewActor(Vec3(0, 0, 0), &plain);
  EXPECT_EQ(game_.FollowRoute(walker, QEN_String("Lane"), 0.0f, 1.0f, 1.0f), nullptr);
  EXPECT_EQ(game_.FollowRoute(nullptr, QEN_String("Lane"), 0.0f, 1.0f, 1.0f), nullptr);
}

TEST_F(GameActorScene, PlanningARouteTakesTheActorsCollisionGroups) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  actor->collide_flags_ = 0x24;
  scene_->floor_query_mask_ = -1;
  // Towards its own spot at a speed nothing is planned, and the mask stays.
  EXPECT_EQ(game_.RouteTo(actor, Vec3(0, 0, 0), 1.0f, 0.0f, true, false), nullptr);
  EXPECT_EQ(scene_->floor_query_mask_, -1);
  ASSERT_NE(game_.RouteTo(actor, Vec3(6, 0, 0), 1.0f, 0.0f, true, false), nullptr);
  EXPECT_EQ(scene_->floor_query_mask_, 0x24);
}

TEST_F(GameActorScene, FloorIdUnderTheActorOrUnderItsDummy) {
  QEN_Mesh* floor = scene_->LoadMesh(QEN_String("floor.msh"), false, true, nullptr, nullptr);
  ASSERT_NE(floor, nullptr);
  ASSERT_TRUE(scene_->SetFloorMesh(floor));
  SceneActor* actor = NewActor(Vec3(0, 0, 5));
  Dress(actor);
  struct Case {
    Vec3 at;
    int32_t dummy;
    int32_t id;
  };
  // The floor starts at x = 2; the dummy stands 3 further along x.
  const Case cases[] = {
      {Vec3(0, 0, 5), -1, -1}, {Vec3(0, 0, 5), 0, 7},   {Vec3(10, 0, 5), -1, 7},
      {Vec3(0, 0, 5), 9, -1},  {Vec3(48, 0, 5), 0, -1}, {Vec3(10, 0, 500), -1, -1},
  };
  for (const Case& c : cases) {
    actor->SetPosition(c.at);
    actor->UpdateWorldMatrix(false);
    EXPECT_EQ(game_.GetFloorID(actor, c.dummy), c.id) << c.at.x << " " << c.at.z << " dummy " << c.dummy;
  }
  EXPECT_EQ(game_.GetFloorID(nullptr, 0), -1);
}

TEST_F(GameActorScene, FootPrintUnderTheFirstLodsDummyInTheActorsLayer) {
  QEN_Texture* texture = PrintTexture();
  ASSERT_NE(texture, nullptr);
  SceneActor* actor = NewActor(Vec3(10, 20, 0));
  actor->priority_ = 3;
  Dress(actor);
  FootPrint* at_dummy = game_.GenerateActorFootPrint(actor, 0, texture, 40.0f, 2.0f, 0.5f, 1.5f, 0x80FF0000u, 1.0f);
  ASSERT_NE(at_dummy, nullptr);
  EXPECT_TRUE(scene_->HasFootPrint(at_dummy));
  EXPECT_FLOAT_EQ(at_dummy->position.x, 13.0f);
  EXPECT_FLOAT_EQ(at_dummy->position.y, 20.0f);
  EXPECT_EQ(at_dummy->draw_priority, 3);
  EXPECT_EQ(at_dummy->texture, texture);
  EXPECT_FLOAT_EQ(at_dummy->life, 40.0f);
  EXPECT_FLOAT_EQ(at_dummy->size, 2.0f);
  EXPECT_FLOAT_EQ(at_dummy->angle, 0.5f);
  EXPECT_FLOAT_EQ(at_dummy->growth, 1.5f);
  EXPECT_EQ(at_dummy->color, 0x80FF0000u);
  EXPECT_FLOAT_EQ(at_dummy->height_offset, 1.0f);
  EXPECT_FLOAT_EQ(at_dummy->fade, 2.0f);

  // No such dummy, or no mesh at all: the actor's own position.
  FootPrint* missing = game_.GenerateActorFootPrint(actor, 12, texture, 40.0f, 2.0f, 0.0f, 1.0f, 0xFF000000u, 1.0f);
  ASSERT_NE(missing, nullptr);
  EXPECT_FLOAT_EQ(missing->position.x, 10.0f);
  SceneActor* bare = NewActor(Vec3(-4, 1, 0));
  FootPrint* plain = game_.GenerateActorFootPrint(bare, 0, texture, 40.0f, 2.0f, 0.0f, 1.0f, 0xFF000000u, 1.0f);
  ASSERT_NE(plain, nullptr);
  EXPECT_FLOAT_EQ(plain->position.x, -4.0f);
  EXPECT_EQ(plain->draw_priority, 0);
  EXPECT_EQ(game_.GenerateActorFootPrint(actor, 0, nullptr, 40.0f, 2.0f, 0.0f, 1.0f, 0xFF000000u, 1.0f), nullptr);
}

// The game's switch holds back the scene's footprints and the actors' alike,
// and lets both through again once it is back on.
TEST_F(GameActorScene, FootPrintSwitchHoldsBackSceneAndActorFootPrints) {
  QEN_Texture* texture = PrintTexture();
  ASSERT_NE(texture, nullptr);
  SceneActor* actor = NewActor(Vec3(10, 20, 0));
  Dress(actor);
  FootPrintRequest request;
  request.texture = texture;
  request.size = 2.0f;
  const auto laid = [&] {
    FootPrint* by_scene = game_.GenerateFootPrint(scene_.get(), request);
    FootPrint* by_actor = game_.GenerateActorFootPrint(actor, 0, texture, 40.0f, 2.0f, 0.0f, 1.0f, 0xFF000000u, 1.0f);
    return std::make_pair(by_scene != nullptr && scene_->HasFootPrint(by_scene),
                          by_actor != nullptr && scene_->HasFootPrint(by_actor));
  };
  const struct {
    uint8_t on;
    bool made;
  } cases[] = {{1, true}, {0, false}, {1, true}};
  for (const auto& c : cases) {
    game_.footprints_on = c.on;
    const auto [by_scene, by_actor] = laid();
    EXPECT_EQ(by_scene, c.made) << "switch " << int(c.on);
    EXPECT_EQ(by_actor, c.made) << "switch " << int(c.on);
  }
}

}  // namespace
