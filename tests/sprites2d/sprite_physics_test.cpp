// Sprite physics on a manager's real Box2D world: enabling from shape lists,
// the body moving its sprite, contacts read back as sprites, filter bits,
// sensors and body joints held by handle.
#include "sprites2d/sprite_physics.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>

#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_body_joint.h"
#include "sprites2d/phy2d_scene.h"
#include "sprites2d/sprite_motion.h"
#include "tests/sprites2d/script_value_tree.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;
using value_tree::L;
using value_tree::V;

class SpritePhysicsTest : public SpriteWorld {
 protected:
  void SetUp() override {
    SpriteWorld::SetUp();
    manager->Physics().SetStop(false);
  }

  static bool Enable(Sprite* s, int type, const V& shapes, float ox = 0, float oy = 0) {
    QEN_ScriptValue v;
    shapes.Fill(v);
    return s->EnablePhysics(type, ox, oy, v.IsList() ? v.GetList() : nullptr);
  }
  // A dynamic 32 x 32 box whose body stands at (x, y).
  Sprite* Crate(const char* name, float x, float y, int type = SPRITE_PHYSICS_BODY_DYNAMIC) {
    Sprite* s = Box(name, 0, 0, 32, 32);
    EXPECT_TRUE(Enable(s, type, L({L({1, 0, 0, 32, 32})})));
    SetP(s, SPRITE_PHYSICS_POS, L({x, y}));
    return s;
  }
  static void SetP(Sprite* s, int32_t id, const V& v) {
    QEN_ScriptValue value;
    v.Fill(value);
    s->SetPhysicsProperty(id, value);
  }
  // Reads into a value prefilled with -7, so "nothing written" shows.
  struct Read {
    QEN_ScriptValue value;
    QEN_ScriptList* List() const { return value.IsList() ? value.GetList() : nullptr; }
  };
  static std::unique_ptr<Read> GetP(const Sprite* s, int32_t id) {
    auto r = std::make_unique<Read>();
    r->value.SetInt(-7);
    s->GetPhysicsProperty(id, r->value);
    return r;
  }
  static std::vector<EngineHandle> Handles(const QEN_ScriptList* list) {
    std::vector<EngineHandle> out;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) out.push_back(list->GetValue(i)->GetPointerHandle());
    return out;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) manager->Move();
  }
  void Floor(float y) {
    QEN_ScriptValue points;
    L({L({-500.0f, y}), L({500.0f, y})}).Fill(points);
    ASSERT_TRUE(manager->AddPhysicsEdges(*points.GetList(), nullptr));
  }
  int Bodies() const { return manager->Physics().MainScene()->Bodies().Count(); }
};

TEST_F(SpritePhysicsTest, ShapeListsBuildTheirFixtures) {
  struct Case {
    const char* what;
    V shapes;
    bool result;
    int fixtures;
    int shape_kind;
    bool logged;
  } cases[] = {
      {"rect", L({L({1, 0, 0, 32, 32})}), true, 1, 1, false},
      {"rect and circle", L({L({1, 0, 0, 32, 32}), L({2, 0, 0, 8.0f})}), true, 2, 5, false},
      {"zero-width rect", L({L({1, 0, 0, 0, 32})}), true, 0, 1, false},
      {"circle without radius", L({L({2, 0, 0})}), true, 0, 2, false},
      {"triangle", L({L({3, L({L({0, 0}), L({10, 0}), L({0, 10})})})}), true, 1, 3, false},
      {"polygon with a bad point", L({L({3, L({L({5, 5}), 7, L({10, 0}), L({0, 10})})})}), true, 1, 3, false},
      {"edge chain", L({L({4, L({L({0, 0}), L({10, 0}), L({20, 5})})})}), true, 2, 4, false},
      {"unknown kind", L({L({9, 1, 2})}), true, 0, 9, false},
      {"bad item stops the walk", L({L({1, 0, 0, 32, 32}), 7, L({2, 0, 0, 5.0f})}), false, 1, 5, true},
      {"empty item", L({L({}), L({1, 0, 0, 32, 32})}), false, 0, 5, true},
  };
  for (const Case& c : cases) {
    kt::LogCapture log;
    Sprite* s = Box(c.what, 0, 0, 32, 32);
    EXPECT_EQ(Enable(s, SPRITE_PHYSICS_BODY_DYNAMIC, c.shapes), c.result) << c.what;
    Phy2DBody* body = s->GetPhysicsBody();
    ASSERT_NE(body, nullptr) << c.what;
    EXPECT_EQ(body->Fixtures().Count(), c.fixtures) << c.what;
    EXPECT_EQ(GetP(s, SPRITE_PHYSICS_SHAPE)->value.GetInt(), c.shape_kind) << c.what;
    EXPECT_EQ(log.Contains("Sprite::EnablePhysics -> not shape lists included"), c.logged) << c.what;
    EXPECT_EQ(body->Owner(), s);
  }
}

TEST_F(SpritePhysicsTest, NoShapesNoManagerOrARefusedBodyLeaveNoController) {
  Sprite* s = Box("s", 0, 0, 8, 8);
  ASSERT_TRUE(s->EnableMotion());
  kt::LogCapture log;
  EXPECT_FALSE(Enable(s, SPRITE_PHYSICS_BODY_DYNAMIC, L({})));
  EXPECT_EQ(s->dynamics, nullptr);  // the motion controller went too
  EXPECT_FALSE(Enable(s, SPRITE_PHYSICS_BODY_DYNAMIC, V(3)));
  EXPECT_FALSE(Enable(s, 7, L({L({1, 0, 0, 8, 8})})));
  EXPECT_FALSE(Enable(s, SPRITE_PHYSICS_BODY_DYNAMIC, L({L({1, 0, 0, 8, 8})}), std::nanf(""), 0));
  EXPECT_EQ(s->dynamics, nullptr);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Bodies(), 0);

  // A child finds its parent's manager.
  Sprite* child = Box("child", 0, 0, 8, 8);
  s->AddChild(child);
  EXPECT_TRUE(Enable(child, SPRITE_PHYSICS_BODY_STATIC, L({L({1, 0, 0, 8, 8})})));
  EXPECT_EQ(Bodies(), 1);
}

TEST_F(SpritePhysicsTest, EnablingEitherControllerDeletesTheOther) {
  Sprite* s = Crate("s", 0, 0);
  ASSERT_EQ(Bodies(), 1);
  ASSERT_TRUE(s->EnableMotion());
  EXPECT_EQ(Bodies(), 0);
  EXPECT_EQ(GetP(s, SPRITE_PHYSICS_SCALE)->value.GetFloat(), 1.0f);
  EXPECT_TRUE(Enable(s, SPRITE_PHYSICS_BODY_DYNAMIC, L({L({2, 0, 0, 4.0f})})));
  EXPECT_EQ(s->dynamics->kind, 1u);
  EXPECT_EQ(Bodies(), 1);
  EXPECT_TRUE(s->DisableDynamics());
  EXPECT_EQ(Bodies(), 0);
  // A released sprite takes its body with it when freed.
  Crate("gone", 0, 0)->Release();
  manager->Move();
  EXPECT_EQ(Bodies(), 0);
}

TEST_F(SpritePhysicsTest, ADynamicBoxFallsAsGravitySaysAndRestsOnAnEdgeChain) {
  Floor(100);
  Sprite* s = Crate("crate", 50, 0);
  EXPECT_FALSE(GetP(s, SPRITE_PHYSICS_COLLISION_EDGES)->value.GetBool());
  // dt = FTIME / 25; semi-implicit Euler: y_n = g dt² n (n + 1) / 2.
  Steps(10);
  const float dt = 1.0f / 25.0f;
  EXPECT_NEAR(GetP(s, SPRITE_PHYSICS_POS_Y)->value.GetFloat(), 10 * dt * dt * 55, 1e-3);
  // The sprite takes the body's position plus the offset of half the body.
  EXPECT_NEAR(s->x, 50 - 16, 1e-3);
  EXPECT_NEAR(s->y, 10 * dt * dt * 55 - 16, 1e-3);
  EXPECT_FLOAT_EQ(GetP(s, SPRITE_PHYSICS_POS_OFFSET_Y)->value.GetFloat(), -16);

  Steps(250);
  EXPECT_NEAR(GetP(s, SPRITE_PHYSICS_POS_Y)->value.GetFloat(), 84, 0.1);
  EXPECT_NEAR(s->yf + s->hf, 100, 0.1);
  EXPECT_TRUE(GetP(s, SPRITE_PHYSICS_COLLISION_EDGES)->value.GetBool());
  auto sprites = GetP(s, SPRITE_PHYSICS_COLLISION_SPRITES);
  ASSERT_NE(sprites->List(), nullptr);
  EXPECT_EQ(sprites->List()->GetCount(), 0u);
}

TEST_F(SpritePhysicsTest, FollowTakesScaleCentreAndAngle) {
  Sprite* s = Crate("crate", 40, 60, SPRITE_PHYSICS_BODY_STATIC);
  SetP(s, SPRITE_PHYSICS_SCALE, 2.0f);
  SetP(s, SPRITE_PHYSICS_CENTER, L({3, 4}));
  SetP(s, SPRITE_PHYSICS_ANGLE, 0.5f);
  s->Move();
  EXPECT_FLOAT_EQ(s->scale_x, 2);
  EXPECT_FLOAT_EQ(s->scale_y, 2);
  // x − (s − 1) W / 2 around the sprite's own width.
  const float ox = GetP(s, SPRITE_PHYSICS_POS_OFFSET_X)->value.GetFloat();
  EXPECT_FLOAT_EQ(s->x, 40 + ox - 16);
  EXPECT_FLOAT_EQ(s->pivot_x, -3);
  EXPECT_FLOAT_EQ(s->pivot_y, -4);
  EXPECT_FLOAT_EQ(s->angle, 0.5f);
  EXPECT_FLOAT_EQ(GetP(s, SPRITE_PHYSICS_WIDTH)->value.GetFloat(), 64);
}

TEST_F(SpritePhysicsTest, PositionCoordinateWritesKeepTheOtherAndMoveTheSpriteAtOnce) {
  Sprite* s = Crate("crate", 10, 20, SPRITE_PHYSICS_BODY_STATIC);
  SetP(s, SPRITE_PHYSICS_POS_X, 70.0f);
  auto pos = GetP(s, SPRITE_PHYSICS_POS);
  ASSERT_NE(pos->List(), nullptr);
  EXPECT_FLOAT_EQ(pos->List()->GetFloat(0), 70);
  EXPECT_FLOAT_EQ(pos->List()->GetFloat(1), 20);
  EXPECT_FLOAT_EQ(s->xf, 70 - 16);
  SetP(s, SPRITE_PHYSICS_POS_Y, 5.0f);
  EXPECT_FLOAT_EQ(s->yf, 5 - 16);
  SetP(s, SPRITE_PHYSICS_VELOCITY, L({1, 2}));  // static bodies keep no velocity
  SetP(s, SPRITE_PHYSICS_TYPE, SPRITE_PHYSICS_BODY_DYNAMIC);
  SetP(s, SPRITE_PHYSICS_VELOCITY, L({1, 2}));
  SetP(s, SPRITE_PHYSICS_VELOCITY_Y, 9.0f);
  auto v = GetP(s, SPRITE_PHYSICS_VELOCITY);
  EXPECT_FLOAT_EQ(v->List()->GetFloat(0), 1);
  EXPECT_FLOAT_EQ(v->List()->GetFloat(1), 9);
  EXPECT_EQ(GetP(s, SPRITE_PHYSICS_TYPE)->value.GetInt(), 2);
}

TEST_F(SpritePhysicsTest, EveryReadWithoutPhysicsAnswersTheDefault) {
  Sprite* plain = Box("plain", 0, 0, 8, 8);
  Sprite* moving = Box("moving", 0, 0, 8, 8);
  ASSERT_TRUE(moving->EnableMotion());
  enum Want { kInt0, kFloat0, kFloat1, kFalse, kPair0, kEmpty, kUntouched };
  const Want wants[38] = {kInt0,   kInt0,      kFloat0, kFloat0, kPair0,     kFloat0,   kFloat0, kPair0,
                          kFloat0, kFloat0,    kPair0,  kFloat0, kFloat0,    kPair0,    kFloat0, kFloat0,
                          kFloat0, kFloat0,    kFloat0, kFloat0, kFloat0,    kEmpty,    kFalse,  kInt0,
                          kFalse,  kUntouched, kEmpty,  kFalse,  kFalse,     kFloat0,   kFloat0, kFalse,
                          kFalse,  kFloat1,    kFloat0, kFloat0, kUntouched, kUntouched};
  for (Sprite* s : {plain, moving}) {
    for (int32_t id = 0; id < 38; ++id) {
      auto r = GetP(s, id);
      const QEN_ScriptValue& v = r->value;
      switch (wants[id]) {
        case kInt0:
          EXPECT_TRUE(v.GetType() == TYPE_INT || v.GetType() == TYPE_UINT) << id;
          EXPECT_EQ(v.GetInt(), 0) << id;
          break;
        case kFloat0:
        case kFloat1:
          EXPECT_EQ(v.GetType(), TYPE_FLOAT) << id;
          EXPECT_EQ(v.GetFloat(), wants[id] == kFloat1 ? 1.0f : 0.0f) << id;
          break;
        case kFalse:
          EXPECT_EQ(v.GetType(), TYPE_BOOL) << id;
          EXPECT_FALSE(v.GetBool()) << id;
          break;
        case kPair0:
          ASSERT_NE(r->List(), nullptr) << id;
          EXPECT_EQ(r->List()->GetCount(), 2u) << id;
          EXPECT_EQ(r->List()->GetFloat(0), 0.0f) << id;
          break;
        case kEmpty:
          ASSERT_NE(r->List(), nullptr) << id;
          EXPECT_EQ(r->List()->GetCount(), 0u) << id;
          break;
        case kUntouched: EXPECT_EQ(v.GetInt(), -7) << id; break;
      }
    }
    // Writes and forces do nothing and report nothing.
    SetP(s, SPRITE_PHYSICS_POS, L({5, 5}));
    s->ApplyPhysicsForce(1, 1, 0, 0);
    EXPECT_EQ(s->AddPhysicsSensorCircle(0, 0, 5), nullptr);
    EXPECT_EQ(s->AddPhysicsBodyJoint(0, 0, 0), nullptr);
  }
  EXPECT_TRUE(host.console.empty());
}

TEST_F(SpritePhysicsTest, CollisionFilterBitsPerFixture) {
  Sprite* s = Box("two", 0, 0, 32, 32);
  ASSERT_TRUE(Enable(s, SPRITE_PHYSICS_BODY_DYNAMIC, L({L({1, 0, 0, 32, 32}), L({2, 40, 0, 8.0f})})));
  auto collision = [&](int32_t fixture) {
    QEN_ScriptValue v;
    QEN_ScriptList* list = ScriptList_MakeValue(&v);
    s->GetPhysicsCollision(fixture, list, nullptr);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < list->GetCount(); ++i) out.push_back(list->GetInt(i));
    return out;
  };
  s->SetPhysicsCollision(-1, 0x0002, -1);
  EXPECT_EQ(collision(0), (std::vector<int32_t>{2, 0xFFFF}));
  EXPECT_EQ(collision(1), (std::vector<int32_t>{2, 0xFFFF}));
  s->SetPhysicsCollision(1, 0x12345, 4);
  EXPECT_EQ(collision(0), (std::vector<int32_t>{2, 0xFFFF}));
  EXPECT_EQ(collision(1), (std::vector<int32_t>{0x2345, 4}));
  // Fixture numbers the body lacks: reads give nothing, writes change nothing.
  s->SetPhysicsCollision(2, 8, 8);
  EXPECT_TRUE(collision(2).empty());
  EXPECT_TRUE(collision(-1).empty());
  EXPECT_EQ(collision(1), (std::vector<int32_t>{0x2345, 4}));
}

TEST_F(SpritePhysicsTest, ContactsListTheTouchingSpritesPerSide) {
  Sprite* ground = Crate("ground", 0, 100, SPRITE_PHYSICS_BODY_STATIC);
  Sprite* crate = Crate("crate", 0, 60);
  SetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_ENABLED, 1);
  SetP(crate, SPRITE_PHYSICS_COLLISION_IMPULSES_ENABLED, 1);
  // A sleeping body is not solved, so it would record no impulses.
  SetP(crate, SPRITE_PHYSICS_SLEEPING_ALLOWED, 0);
  Steps(150);
  EXPECT_TRUE(GetP(crate, SPRITE_PHYSICS_AWAKE)->value.GetBool());
  EXPECT_NEAR(GetP(crate, SPRITE_PHYSICS_POS_Y)->value.GetFloat(), 68, 0.1);
  EXPECT_EQ(GetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_FLAGS)->value.GetUInt(), 8u | 16u);
  EXPECT_TRUE(GetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_ENABLED)->value.GetBool());
  EXPECT_FALSE(GetP(crate, SPRITE_PHYSICS_COLLISION_EDGES)->value.GetBool());
  // Listed once per contact list: the down side and the body.
  EXPECT_EQ(Handles(GetP(crate, SPRITE_PHYSICS_COLLISION_SPRITES)->List()),
            (std::vector<EngineHandle>{ground->handle, ground->handle}));
  auto sides = GetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_SPRITES);
  ASSERT_NE(sides->List(), nullptr);
  ASSERT_EQ(sides->List()->GetCount(), 5u);
  const std::vector<EngineHandle> none, just_ground{ground->handle};
  const std::vector<EngineHandle> want[5] = {none, none, none, just_ground, just_ground};
  for (uint32_t side = 0; side < 5; ++side)
    EXPECT_EQ(Handles(sides->List()->GetValue(side)->GetList()), want[side]) << side;

  auto impulses = GetP(crate, SPRITE_PHYSICS_COLLISION_IMPULSES);
  ASSERT_NE(impulses->List(), nullptr);
  ASSERT_EQ(impulses->List()->GetCount(), 1u);
  const QEN_ScriptList* one = impulses->List()->GetValue(0)->GetList();
  ASSERT_EQ(one->GetCount(), 3u);
  EXPECT_EQ(one->GetValue(0)->GetPointerHandle(), ground->handle);
  // The resting crate's weight over one step, spread over its two points.
  const float weight_step = 32 * 32 * 10.0f / 25.0f;
  EXPECT_NEAR(one->GetFloat(1) + one->GetFloat(2), weight_step, weight_step * 0.05f);

  auto sizes = GetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_SIZES);
  ASSERT_NE(sizes->List(), nullptr);
  ASSERT_EQ(sizes->List()->GetCount(), 4u);
  EXPECT_FLOAT_EQ(sizes->List()->GetValue(3)->GetList()->GetFloat(1), 1);
  SetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_SIZES, L({L({1, 2}), L({3, 4}), L({5, 6}), L({7, 8})}));
  sizes = GetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_SIZES);
  EXPECT_FLOAT_EQ(sizes->List()->GetValue(3)->GetList()->GetFloat(1), 8);
  // A side without its pair refuses the write.
  SetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_SIZES, L({L({1, 2}), L({3, 4}), L({5, 6})}));
  sizes = GetP(crate, SPRITE_PHYSICS_SIDE_COLLISION_SIZES);
  EXPECT_FLOAT_EQ(sizes->List()->GetValue(3)->GetList()->GetFloat(1), 8);
}

TEST_F(SpritePhysicsTest, SensorsListTheTouchingSpritesAndNullForOwnerlessBodies) {
  Floor(100);
  Sprite* ground = Crate("ground", 0, 84, SPRITE_PHYSICS_BODY_STATIC);
  Sprite* crate = Crate("crate", 100, 0);
  Phy2DSensor* sensor = crate->AddPhysicsSensorRect(0, 0, 400, 400, 0);
  ASSERT_NE(sensor, nullptr);
  const EngineHandle sensor_handle = HandleOf(sensor);
  EXPECT_EQ(HandleLookup(sensor_handle, kSpriteSensorTypeMask), sensor);
  Steps(1);
  QEN_ScriptValue v;
  QEN_ScriptList* list = ScriptList_MakeValue(&v);
  crate->CheckPhysicsSensor(sensor, list, nullptr);
  std::vector<EngineHandle> touching = Handles(list);
  std::sort(touching.begin(), touching.end());
  EXPECT_EQ(touching, (std::vector<EngineHandle>{0, ground->handle}));

  // Another sprite's sensor is not this body's.
  Phy2DSensor* foreign = ground->AddPhysicsSensorCircle(0, 0, 10);
  ASSERT_NE(foreign, nullptr);
  QEN_ScriptValue w;
  QEN_ScriptList* none = ScriptList_MakeValue(&w);
  crate->CheckPhysicsSensor(foreign, none, nullptr);
  EXPECT_EQ(none->GetCount(), 0u);
  crate->RemovePhysicsSensor(foreign);
  EXPECT_NE(HandleLookup(HandleOf(foreign), kSpriteSensorTypeMask), nullptr);

  // Properties answer what was written.
  QEN_ScriptValue in, out;
  in.SetInt(0x1234);
  Sprite::SetPhysicsSensorProperty(sensor, Phy2DSensor::kCategory, in);
  Sprite::GetPhysicsSensorProperty(sensor, Phy2DSensor::kCategory, out);
  EXPECT_EQ(out.GetInt(), 0x1234);
  in.SetBool(0);
  Sprite::SetPhysicsSensorProperty(sensor, Phy2DSensor::kEnabled, in);
  Sprite::GetPhysicsSensorProperty(sensor, Phy2DSensor::kEnabled, out);
  EXPECT_EQ(out.GetType(), TYPE_BOOL);
  EXPECT_FALSE(out.GetBool());
  Sprite::GetPhysicsSensorProperty(sensor, 3, out);
  EXPECT_EQ(out.GetType(), TYPE_INT);
  EXPECT_EQ(out.GetInt(), 0);

  // Removed, or gone with the body: the handles no longer resolve.
  crate->RemovePhysicsSensor(sensor);
  EXPECT_EQ(HandleLookup(sensor_handle, kSpriteSensorTypeMask), nullptr);
  const EngineHandle foreign_handle = HandleOf(foreign);
  ground->DisableDynamics();
  EXPECT_EQ(HandleLookup(foreign_handle, kSpriteSensorTypeMask), nullptr);

  QEN_ScriptValue points;
  L({}).Fill(points);
  EXPECT_EQ(crate->AddPhysicsSensorPolygon(points.GetList()), nullptr);
  L({L({0, 0}), L({10, 0}), L({0, 10})}).Fill(points);
  EXPECT_NE(crate->AddPhysicsSensorPolygon(points.GetList()), nullptr);
}

TEST_F(SpritePhysicsTest, BodyJointsAreHeldByHandleWithTheirValueKinds) {
  Sprite* s = Crate("crate", 0, 0);
  EXPECT_EQ(s->AddPhysicsBodyJoint(2, 0, 0), nullptr);
  Phy2DBodyJoint* revolute = s->AddPhysicsBodyJoint(0, 5, 5);
  Phy2DBodyJoint* prismatic = s->AddPhysicsBodyJoint(1, 0, 0);
  ASSERT_NE(revolute, nullptr);
  ASSERT_NE(prismatic, nullptr);
  const EngineHandle rh = HandleOf(revolute), ph = HandleOf(prismatic);
  EXPECT_EQ(HandleLookup(rh, kSpriteBodyJointTypeMask), revolute);
  EXPECT_EQ(HandleLookup(rh, kSpriteSensorTypeMask), nullptr);

  auto set = [](Phy2DBodyJoint* j, int32_t id, const V& v) {
    QEN_ScriptValue value;
    v.Fill(value);
    Sprite::SetPhysicsBodyJointProperty(j, id, value);
  };
  set(revolute, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_FRICTION, 2.5f);
  set(revolute, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED, 1);
  EXPECT_FLOAT_EQ(static_cast<Phy2DBodyJoint_Revolute*>(revolute)->Friction(), 2.5f);
  EXPECT_TRUE(static_cast<Phy2DBodyJoint_Revolute*>(revolute)->Oriented());
  set(prismatic, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS, L({0, 1}));
  EXPECT_FLOAT_EQ(static_cast<Phy2DBodyJoint_Prismatic*>(prismatic)->AxisY(), 1);
  set(prismatic, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS, L({1, 0, 0}));
  EXPECT_FLOAT_EQ(static_cast<Phy2DBodyJoint_Prismatic*>(prismatic)->AxisY(), 1);
  EXPECT_EQ(host.console, (std::vector<std::string>{"ConvertValueToVector wrong param number"}));
  set(prismatic, 12, 1.0f);  // above 9: nothing

  struct Case {
    int32_t id;
    uint8_t type;
  } reads[] = {{0, TYPE_BOOL}, {6, TYPE_BOOL}, {1, TYPE_FLOAT}, {8, TYPE_FLOAT}, {10, TYPE_INT}, {-1, TYPE_INT}};
  for (const Case& c : reads) {
    QEN_ScriptValue r;
    Sprite::GetPhysicsBodyJointProperty(prismatic, c.id, r);
    EXPECT_EQ(r.GetType(), c.type) << c.id;
  }
  QEN_ScriptValue axis;
  Sprite::GetPhysicsBodyJointProperty(prismatic, 9, axis);
  ASSERT_TRUE(axis.IsList());
  EXPECT_EQ(axis.GetList()->GetCount(), 2u);

  s->RemovePhysicsBodyJoint(revolute);
  EXPECT_EQ(HandleLookup(rh, kSpriteBodyJointTypeMask), nullptr);
  ASSERT_TRUE(s->EnableMotion());
  EXPECT_EQ(HandleLookup(ph, kSpriteBodyJointTypeMask), nullptr);
}

TEST_F(SpritePhysicsTest, StoppedSpritesDeactivateTheirBody) {
  Sprite* s = Crate("crate", 0, 0);
  s->state |= SPRITE_STATE_STOP_DYNAMICS;
  Steps(2);
  EXPECT_FALSE(s->GetPhysicsBody()->Body()->IsEnabled());
  const float y = GetP(s, SPRITE_PHYSICS_POS_Y)->value.GetFloat();
  Steps(5);
  EXPECT_EQ(GetP(s, SPRITE_PHYSICS_POS_Y)->value.GetFloat(), y);
  s->state &= ~SPRITE_STATE_STOP_DYNAMICS;
  Steps(5);
  EXPECT_TRUE(s->GetPhysicsBody()->Body()->IsEnabled());
  EXPECT_GT(GetP(s, SPRITE_PHYSICS_POS_Y)->value.GetFloat(), y);
}

TEST_F(SpritePhysicsTest, ABodyWhoseWorldWentIsNeverTouched) {
  SpriteManager* first = NewManager();
  Sprite* s = Box("s", 0, 0, 8, 8, first);
  ASSERT_TRUE(Enable(s, SPRITE_PHYSICS_BODY_DYNAMIC, L({L({1, 0, 0, 8, 8})})));
  manager->Adopt(s);
  DeleteManager(first);
  EXPECT_EQ(s->GetPhysicsBody(), nullptr);
  EXPECT_EQ(GetP(s, SPRITE_PHYSICS_SCALE)->value.GetFloat(), 1.0f);
  s->Move();
  EXPECT_TRUE(s->ResetDynamics());
  EXPECT_TRUE(s->DisableDynamics());
}

}  // namespace
