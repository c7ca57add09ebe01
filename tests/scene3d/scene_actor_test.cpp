// Scene actors made from compiled scripts in an application scene: falling to
// a floor of real floor faces, riding a floor object that moves, fading the
// wall between the camera and the actor, bouncing off other actors, the
// script events they raise, and physics actors that keep their pose.
#include "scene3d/scene_actor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/bounding_box.h"
#include "scene3d/camera.h"
#include "scene3d/kin_manager.h"
#include "scene3d/phy3d.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/scene.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/support/test_support.h"

namespace {

const char* kRider = R"(class Rider<Actor> {
  properties:
    calls : int = 0;
    fx : float = 0.0;
    fy : float = 0.0;
    fz : float = 0.0;
    force : float = 0.0;
    who = 0;
    d1 = "";
    d2 = "";
    last = "";
  function ActorFloorCollision(o, x, y, z) { calls = calls + 1; who = o; fx = x; fy = y; fz = z; last = "floor"; }
  function Hit(o, x, y, z, f, d) { who = o; fx = x; fy = y; fz = z; force = f; d1 = d; last = "hit"; }
  function SceneCollision(o, x, y, z, a, b) { who = o; fx = x; fy = y; fz = z; d1 = a; d2 = b; last = "scene"; }
  function ActorCollision(o, x, y, z, a, b) { who = o; fx = x; d1 = a; d2 = b; last = "actor"; }
  state "Initial" { }
}
)";

// One horizontal square of floor faces at height z.
struct SaFloor {
  SaFloor(float x0, float y0, float x1, float y1, float z, int32_t floor_id) {
    list.vertices = {Vec3(x0, y0, z), Vec3(x1, y0, z), Vec3(x0, y1, z), Vec3(x1, y1, z)};
    static constexpr int kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (const auto& t : kTriangles) {
      FloorFace face;
      face.floor_id = floor_id;
      face.normal = Vec3(0, 0, 1);
      face.p0 = &list.vertices[t[0]];
      face.p1 = &list.vertices[t[1]];
      face.p2 = &list.vertices[t[2]];
      list.faces.push_back(face);
    }
    list.face_count = 2;
    list.vertex_count = 4;
  }
  FloorFaceList list;
};

// The game's collision test, played by the test: the actor touches the other
// while they are closer than the reach in x.
class SaHost : public s3test::TestHost {
 public:
  bool CheckActorCollisions(QEN_SceneObj* actor, QEN_SceneObj** last_collision) override {
    ++tests;
    *last_collision = nullptr;
    if (other && (always || std::fabs(actor->GetPosition().x - other->GetPosition().x) < reach))
      *last_collision = other;
    return *last_collision != nullptr;
  }
  QEN_SceneObj* other = nullptr;
  float reach = 10.0f;
  bool always = false;
  int tests = 0;
};

class SceneActorTest : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    library_->RegisterClass(QEN_String("Actor"), 9, QEN_String());
    library_->RegisterClass(QEN_String("PhyActor"), 5, QEN_String());
    scene_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("s"), QEN_String(root_.c_str()), &script_, nullptr, nullptr, &host_);
    kt::LogCapture quiet;
    scene_->SetSize(Vec3(0, 0, -5000), Vec3(1000, 1000, 5000));
  }
  void TearDown() override {
    scene_.reset();
    meshes_.clear();
    sc::DiskScriptTest::TearDown();
  }
  SceneActor* NewRider(const char* name, Vec3 at) {
    QEN_ScriptObject* compiled = script_.CompileString(QEN_String(kRider), QEN_String("rider.pi"));
    EXPECT_NE(compiled, nullptr);
    if (!compiled) return nullptr;
    compiled_.push_back(compiled);
    auto* actor = dynamic_cast<SceneActor*>(scene_->NewObjectFromScript(QEN_String(name), compiled));
    EXPECT_NE(actor, nullptr);
    if (!actor) return nullptr;
    actor->SetPosition(at);
    scene_->AttachObject(actor);
    return actor;
  }
  void AddFloor(float z, int32_t floor_id = 1) {
    floors_.push_back(std::make_unique<SaFloor>(0, 0, 1000, 1000, z, floor_id));
    scene_->AddFloorFacesToCells(&floors_.back()->list);
  }
  // A plain object with a box (and a collision dummy of it) at the point.
  QEN_SceneObj* Block(Vec3 at, Vec3 half, bool floor_dummy) {
    auto* object = new QEN_SceneObj(scene_.get());
    meshes_.emplace_back(s3test::NewMesh("block", 0, Vec3(-half.x, -half.y, 0), half));
    auto* dummy = new QEN_MeshDummy();
    GetBoxCorners(Vec3(-half.x, -half.y, 0), half, dummy->corners);
    dummy->floor = floor_dummy;
    meshes_.back()->dummies.push_back(dummy);
    s3test::GiveLods(*object, 1, meshes_.back().get());
    object->SetBBox(Vec3(-half.x, -half.y, 0), half);
    object->SetPosition(at);
    object->SetCollide(true);
    object->UpdateWorldMatrix(true);
    scene_->AttachObject(object);
    return object;
  }
  static float Float(SceneActor* a, const char* name) {
    return a->GetScriptContext()->FindProperty(QEN_String(name))->GetFloat();
  }
  static int Int(SceneActor* a, const char* name) {
    return a->GetScriptContext()->FindProperty(QEN_String(name))->GetInt();
  }
  static std::string Text(SceneActor* a, const char* name) {
    QEN_String out;
    return a->GetScriptContext()->FindProperty(QEN_String(name))->GetString(out).CStr();
  }
  static uint32_t Handle(SceneActor* a, const char* name) {
    return a->GetScriptContext()->FindProperty(QEN_String(name))->GetPointerHandle();
  }

  SaHost host_;
  std::unique_ptr<Scene> scene_;
  std::vector<std::unique_ptr<SaFloor>> floors_;
  std::vector<std::unique_ptr<QEN_Mesh>> meshes_;
};

TEST_F(SceneActorTest, AnActorIsMadeFromAnActorScript) {
  SceneActor* actor = NewRider("hero", Vec3(0, 0, 0));
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->class_id_, 9);
  EXPECT_EQ(actor->typeMask & (kSceneActorTypeMask | kScenePhyActorTypeMask), kSceneActorTypeMask);
  EXPECT_TRUE(actor->GetCollide() && actor->GetVisible());
  EXPECT_EQ(actor->collide_flags_, -1);
  EXPECT_EQ(actor->gravity_, 1);
  EXPECT_EQ(actor->use_angles_, 1);
}

TEST_F(SceneActorTest, GravityFallsByGTwoGThreeGCappedAndLandsOnTheFloor) {
  AddFloor(0);
  scene_->floor_heps_ = 5000;
  SceneActor* actor = NewRider("hero", Vec3(500, 500, 2000));
  std::vector<float> speeds;
  for (int i = 0; i < 40 && (actor->falling_ || i == 0); ++i) {
    actor->UpdatePhysics(1.0f);
    EXPECT_GE(actor->GetPosition().z, 0.0f);
    if (actor->falling_) speeds.push_back(actor->fall_speed_);
  }
  ASSERT_GE(speeds.size(), 17u);
  for (size_t i = 0; i < speeds.size() - 1; ++i)
    EXPECT_FLOAT_EQ(speeds[i], std::min(8.0f * static_cast<float>(i + 1), 128.0f)) << i;
  EXPECT_FLOAT_EQ(actor->GetPosition().z, 0.0f);
  EXPECT_EQ(actor->falling_, 0);
  EXPECT_FLOAT_EQ(actor->fall_speed_, 0.0f);
  EXPECT_EQ(actor->floor_found_, 1);
  EXPECT_EQ(actor->floor_id_, 1);
}

TEST_F(SceneActorTest, LessThanGAboveTheFloorSnapsInOneStep) {
  AddFloor(20, SCENE_FLOORID_MIRROR | 3);
  struct Case {
    float z, g;
    bool snaps;
  } cases[] = {{27.5f, 8, true}, {28.5f, 8, false}, {15.0f, 8, true}, {45.0f, 30, true}};
  for (const Case& c : cases) {
    scene_->gravity_factor_ = c.g;
    SceneActor* actor = NewRider("hero", Vec3(500, 500, c.z));
    actor->UpdatePhysics(1.0f);
    EXPECT_EQ(actor->GetPosition().z == 20.0f, c.snaps) << c.z;
    EXPECT_EQ(actor->falling_ == 0, c.snaps) << c.z;
    // The mirror bit of the floor id switches the floor plane on at its height.
    EXPECT_TRUE(actor->flags & ACTOR_FLOORPLANE);
    EXPECT_FLOAT_EQ(actor->mirrorHeight, 20.0f);
    scene_->DeleteObject(actor);
  }
}

TEST_F(SceneActorTest, WithoutGravityTheStepOnlyFallsOrPlacesTheMirror) {
  AddFloor(20, SCENE_FLOORID_MIRROR | 2);
  SceneActor* actor = NewRider("hero", Vec3(500, 500, 100));
  actor->gravity_ = 0;
  actor->UpdatePhysics(1.0f);
  EXPECT_EQ(actor->falling_, 1);
  EXPECT_FLOAT_EQ(actor->floor_distance_, 0.0f);
  EXPECT_FLOAT_EQ(actor->GetPosition().z, 100.0f);
  EXPECT_FALSE(actor->flags & ACTOR_FLOORPLANE);
  actor->z_mirror_ = 1;
  actor->UpdatePhysics(1.0f);
  EXPECT_FLOAT_EQ(actor->GetPosition().z, 100.0f);
  EXPECT_TRUE(actor->flags & ACTOR_FLOORPLANE);
  EXPECT_FLOAT_EQ(actor->mirrorHeight, 20.0f);
}

TEST_F(SceneActorTest, RidingAMovingFloorObjectReportsItsMotion) {
  QEN_SceneObj* platform = Block(Vec3(500, 500, 0), Vec3(50, 50, 5), true);
  platform->floor_ = 4;
  platform->dynamic_entry_ = scene_->AddDynamic(platform, 0, 0, OM_ALWAYS);
  SceneActor* actor = NewRider("hero", Vec3(500, 500, 3));
  actor->UpdatePhysics(1.0f);
  EXPECT_EQ(actor->floor_object_, platform);
  const float top = actor->GetPosition().z;
  EXPECT_EQ(Int(actor, "calls"), 0);
  platform->SetPosition(Vec3(501, 500, 0));
  platform->UpdateWorldMatrix(true);
  scene_->UpdateDynamic(platform->dynamic_entry_);
  actor->UpdatePhysics(1.0f);
  EXPECT_EQ(Int(actor, "calls"), 1);
  EXPECT_FLOAT_EQ(Float(actor, "fx"), -1.0f);
  EXPECT_FLOAT_EQ(Float(actor, "fy"), 0.0f);
  EXPECT_FLOAT_EQ(Float(actor, "fz"), 0.0f);
  EXPECT_EQ(Handle(actor, "who"), platform->GetHandle());
  EXPECT_FLOAT_EQ(actor->GetPosition().z, top);
  EXPECT_EQ(actor->floor_id_, 4);
  // Off the platform there is no floor object any more.
  actor->SetPosition(Vec3(900, 900, top));
  actor->UpdatePhysics(1.0f);
  EXPECT_EQ(actor->floor_object_, nullptr);
  EXPECT_EQ(Int(actor, "calls"), 1);
}

TEST_F(SceneActorTest, AutoHideFadesTheOccludingWallAndBringsItBack) {
  QEN_Camera camera;
  camera.eye = Vec3(500, 900, 60);
  scene_->frame_camera_ = &camera;
  QEN_SceneObj* wall = Block(Vec3(500, 700, 0), Vec3(200, 10, 200), false);
  scene_->AddStatic(wall);
  QEN_SceneObj* door = Block(Vec3(500, 800, 0), Vec3(200, 10, 200), false);
  // Objects of a script class are looked through, never faded.
  scene_->DetachObject(door);
  door->class_id_ = 14;
  scene_->AttachObject(door);
  scene_->AddStatic(door);
  SceneActor* actor = NewRider("hero", Vec3(500, 100, 0));
  actor->drawLayer = 2;
  std::vector<int> alphas;
  for (int i = 0; i < 10; ++i) {
    actor->UpdateAutoHide();
    alphas.push_back(wall->GetFXAlpha());
    EXPECT_EQ(wall->drawLayer, 3);
  }
  // 255 down by 16 a step; at 128 it holds (keeping the last alpha shown).
  EXPECT_EQ(alphas, (std::vector<int>{239, 223, 207, 191, 175, 159, 143, 143, 143, 143}));
  ASSERT_EQ(actor->HiddenObjects().size(), 1u);
  EXPECT_FLOAT_EQ(actor->HiddenObjects()[0].alpha, 128.0f);
  EXPECT_EQ(door->GetFXAlpha(), 255);
  EXPECT_TRUE(wall->GetCollide() && door->GetCollide() && actor->GetCollide());

  camera.eye = Vec3(900, 100, 60);  // the wall no longer stands in between
  alphas.clear();
  for (int i = 0; i < 8; ++i) {
    actor->UpdateAutoHide();
    alphas.push_back(wall->GetFXAlpha());
  }
  EXPECT_EQ(alphas, (std::vector<int>{144, 160, 176, 192, 208, 224, 240, 255}));
  EXPECT_TRUE(actor->HiddenObjects().empty());
  EXPECT_EQ(wall->drawLayer, 2);
  EXPECT_FALSE(wall->flags & ACTOR_FXTRANSPARENCY);
  scene_->frame_camera_ = nullptr;
}

TEST_F(SceneActorTest, TheSpeedStepBouncesByTheMassRule) {
  SceneActor* a = NewRider("a", Vec3(100, 100, 0));
  SceneActor* b = NewRider("b", Vec3(112, 100, 0));
  a->mass_ = 1, b->mass_ = 3;
  a->speed_ = Vec3(5, 5, 0);
  a->direction_ = Vec3(1, 0, 0);
  host_.other = b;
  EXPECT_FALSE(a->UpdateSpeed());  // pushed back until it no longer touches
  EXPECT_EQ(a->last_hit_, nullptr);
  EXPECT_FLOAT_EQ(a->speed_.x, 4.0f + 2.0f);
  EXPECT_FLOAT_EQ(a->speed_.y, 4.0f + 2.0f);
  EXPECT_FLOAT_EQ(a->direction_.x, -1.0f);
  EXPECT_FLOAT_EQ(a->GetPosition().x, 102.0f);  // 105, then back by one until 10 apart
  // A plain object does not add speed.
  QEN_SceneObj* rock = Block(Vec3(120, 100, 0), Vec3(1, 1, 1), false);
  host_.other = rock;
  a->SetPosition(Vec3(104, 100, 0));
  a->speed_ = Vec3(2, 0, 0);
  a->direction_ = Vec3(1, 0, 0);
  a->UpdateSpeed();
  EXPECT_FLOAT_EQ(a->speed_.x, 1.0f);
}

TEST_F(SceneActorTest, TheSpeedStepGivesUpAfterAHundredPushesAndNeedsCollision) {
  SceneActor* a = NewRider("a", Vec3(500, 100, 0));
  host_.other = NewRider("b", Vec3(0, 0, 0));
  host_.always = true;
  a->direction_ = Vec3(0, 1, 0);
  EXPECT_TRUE(a->UpdateSpeed());
  EXPECT_FLOAT_EQ(a->GetPosition().y, 0.0f);  // 100 pushes of one unit back
  EXPECT_EQ(host_.tests, 101);
  a->SetCollide(false);
  EXPECT_FALSE(a->UpdateSpeed());
  EXPECT_EQ(host_.tests, 101);
}

TEST_F(SceneActorTest, CollisionsAndHitsReachTheScript) {
  SceneActor* a = NewRider("a", Vec3(0, 0, 0));
  SceneActor* b = NewRider("b", Vec3(0, 0, 0));
  QEN_MeshDummy left, right;
  left.name = QEN_String("hand"), right.name = QEN_String("shield");
  a->OnHit(b, 7.5f, Vec3(1, 2, 3), &left);
  EXPECT_EQ(Text(a, "last"), "hit");
  EXPECT_EQ(Handle(a, "who"), b->GetHandle());
  EXPECT_FLOAT_EQ(Float(a, "fz"), 3.0f);
  EXPECT_FLOAT_EQ(Float(a, "force"), 7.5f);
  EXPECT_EQ(Text(a, "d1"), "hand");
  a->OnHit(nullptr, 1, Vec3(0, 0, 0), nullptr);
  EXPECT_EQ(Handle(a, "who"), 0u);
  EXPECT_EQ(Text(a, "d1"), "");
  a->OnSceneCollision(b, Vec3(4, 5, 6), &left, &right);
  EXPECT_EQ(Text(a, "last"), "scene");
  EXPECT_FLOAT_EQ(Float(a, "fy"), 5.0f);
  EXPECT_EQ(Text(a, "d2"), "shield");
  a->OnActorCollision(b, Vec3(9, 0, 0), &right, nullptr);
  EXPECT_EQ(Text(a, "last"), "actor");
  EXPECT_FLOAT_EQ(Float(a, "fx"), 9.0f);
  EXPECT_EQ(Text(a, "d1"), "shield");
  EXPECT_EQ(Text(a, "d2"), "");
}

TEST_F(SceneActorTest, AnglesRebuildTheRotationAndTheLabelTellsTheState) {
  SceneActor* a = NewRider("hero", Vec3(0, 0, 0));
  a->angles_ = Vec3(0, 0, 1.5707963f);
  a->rotation_ = Quaternion(1, 0, 0, 0);
  a->UpdateWorldMatrix(false);
  Quaternion expected;
  expected.FromEulerAngles(0, 0, 1.5707963f);
  EXPECT_FLOAT_EQ(a->rotation_.z, expected.z);
  EXPECT_FLOAT_EQ(a->rotation_.w, expected.w);
  EXPECT_NEAR(std::fabs(a->world.m[0][1]), 1.0f, 1e-5f);  // a quarter turn about z
  // Without the switch the rotation set stays.
  a->use_angles_ = 0;
  a->rotation_ = Quaternion(1, 0, 0, 0);
  a->UpdateWorldMatrix(false);
  EXPECT_NEAR(a->world.m[0][0], 1.0f, 1e-6f);
  EXPECT_EQ(std::string(a->DebugLabel().CStr()), "");  // out of view
  a->SetInView(true);
  EXPECT_EQ(std::string(a->DebugLabel().CStr()), "hero [ST:Initial]");
  // With kinematics: the index and mode of the one shown (the fade's target
  // while one runs) and the current frame.
  meshes_.emplace_back(s3test::NewMesh("hero.msh", 1));
  s3test::GiveLods(*a, 1, meshes_.back().get());
  QEN_Kinematic walk, run;
  for (QEN_Kinematic* k : {&walk, &run}) {
    k->numBones = 1, k->lastFrame = 9;
    k->boneMatrices.assign(1, Matrix::Identity());
  }
  ASSERT_EQ(a->AddKinematic(&walk), 0);
  ASSERT_EQ(a->AddKinematic(&run), 1);
  EXPECT_EQ(std::string(a->DebugLabel().CStr()), "hero [ST:Initial] [KIN:0/1.00/0]");
  a->kin_manager_->SetKin(1, KINMODE_PINGPONG, true, 4);
  EXPECT_EQ(std::string(a->DebugLabel().CStr()), "hero [ST:Initial] [KIN:1/1.00/5]");
  a->kin_manager_->ClearKinematics();
  a->lods_[0].mesh = nullptr;
}

TEST_F(SceneActorTest, APhysicsActorKeepsItsPose) {
  QEN_ScriptObject* compiled =
      script_.CompileString(QEN_String("class Crate<PhyActor> { state \"Initial\" { } }"), QEN_String("crate.pi"));
  ASSERT_NE(compiled, nullptr);
  compiled_.push_back(compiled);
  auto* crate = dynamic_cast<ScenePhyActor*>(scene_->NewObjectFromScript(QEN_String("crate"), compiled));
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->class_id_, 5);
  EXPECT_EQ(crate->physics_, nullptr);
  EXPECT_NE(scene_->GetPhysicsWorld(), nullptr);
  crate->gravity_ = 0;
  crate->rotation_ = Quaternion(0, 0, 0.38268343f, 0.92387953f);
  crate->scale_ = Vec3(2, 2, 2);
  crate->SetPosition(Vec3(10, 20, 30));
  crate->UpdateWorldMatrix(true);
  const Matrix placed = crate->world;
  for (int i = 0; i < 3; ++i) crate->Move();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(crate->world.m[r][c], placed.m[r][c], 1e-5f) << r << c;
  scene_->AttachObject(crate);
}

}  // namespace
