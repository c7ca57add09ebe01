#include "sprites2d/phy2d_joint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_joint_kinds.h"
#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

namespace {

float GetFloat(const Phy2DJoint* j, int id, float sentinel = -12345.0f) {
  float v = sentinel;
  j->GetParam(id, &v);
  return v;
}
void SetFloat(Phy2DJoint* j, int id, float v) { j->SetParam(id, &v); }
void SetFlag(Phy2DJoint* j, int id, uint8_t v) { j->SetParam(id, &v); }
uint8_t GetFlag(const Phy2DJoint* j, int id) {
  uint8_t v = 0xEE;
  j->GetParam(id, &v);
  return v;
}

// A dynamic unit box in engine units.
Phy2DBody* Box(Phy2DScene* scene, float x, float y, int type = 2, float size = 1.0f) {
  Phy2DBody* body = MakeBody(scene, {Rect(0, 0, size, size)}, type);
  body->SetPosition(x, y);
  return body;
}

float Distance(const b2Vec2& a, const b2Vec2& b) { return (a - b).Length(); }

// Two bodies (static a at the origin, dynamic b and c) and a maker for each
// of the ten kinds.
struct Rig {
  World w;
  Phy2DBody* a;
  Phy2DBody* b;
  Phy2DBody* c;
  Rig() {
    a = Box(w.scene, 0, 0, 0);
    b = Box(w.scene, 3, 0);
    c = Box(w.scene, 0, 3);
  }
};

struct KindCase {
  const char* name;
  int32_t kind;
  b2JointType box2d_type;
  std::function<Phy2DJoint*(Rig&)> make;
};

std::vector<KindCase> AllKinds() {
  return {
      {"distance", PHY2D_JOINT_DISTANCE, e_distanceJoint,
       [](Rig& r) { return r.w.scene->CreateDistanceJoint(r.a, r.b, 0, 0, 3, 0, false); }},
      {"revolute", PHY2D_JOINT_REVOLUTE, e_revoluteJoint,
       [](Rig& r) { return r.w.scene->CreateRevoluteJoint(r.a, r.b, 3, 0, false); }},
      {"prismatic", PHY2D_JOINT_PRISMATIC, e_prismaticJoint,
       [](Rig& r) { return r.w.scene->CreatePrismaticJoint(r.a, r.b, 3, 0, 1, 0, false); }},
      {"pulley", PHY2D_JOINT_PULLEY, e_pulleyJoint,
       [](Rig& r) { return r.w.scene->CreatePulleyJoint(r.b, r.c, 3, -5, 0, -5, 3, 0, 0, 3, 1.5f, false); }},
      {"gear", PHY2D_JOINT_GEAR, e_gearJoint,
       [](Rig& r) {
         Phy2DJoint* j1 = r.w.scene->CreateRevoluteJoint(r.a, r.b, 3, 0, false);
         Phy2DJoint* j2 = r.w.scene->CreateRevoluteJoint(r.a, r.c, 0, 3, false);
         return r.w.scene->CreateGearJoint(j1, j2, 2.0f);
       }},
      {"mouse", PHY2D_JOINT_MOUSE, e_mouseJoint,
       [](Rig& r) { return r.w.scene->CreateMouseJoint(3, 0, 100, 5, 0.7f); }},
      {"wheel", PHY2D_JOINT_WHEEL, e_wheelJoint,
       [](Rig& r) { return r.w.scene->CreateWheelJoint(r.a, r.b, 3, 0, 0, 1, false); }},
      {"weld", PHY2D_JOINT_WELD, e_weldJoint,
       [](Rig& r) { return r.w.scene->CreateWeldJoint(r.a, r.b, 1.5f, 0, false); }},
      {"rope", PHY2D_JOINT_ROPE, e_distanceJoint,
       [](Rig& r) { return r.w.scene->CreateRopeJoint(r.a, r.b, 0, 0, 0, 0, 4.0f, false); }},
      {"friction", PHY2D_JOINT_FRICTION, e_frictionJoint,
       [](Rig& r) { return r.w.scene->CreateFrictionJoint(r.b, 3, 0, false); }},
  };
}

class Phy2DJointKinds : public testing::TestWithParam<KindCase> {};

}  // namespace

TEST_P(Phy2DJointKinds, FactoryMakesListsAndDeleteJointUndoes) {
  Rig r;
  const int bodies_before = r.w.scene->World()->GetBodyCount();
  Phy2DJoint* joint = GetParam().make(r);
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->Kind(), GetParam().kind);
  ASSERT_NE(joint->Joint(), nullptr);
  EXPECT_EQ(joint->Joint()->GetType(), GetParam().box2d_type);
  EXPECT_EQ(phy2d::UserPointer<Phy2DJoint>(joint->Joint()), joint);
  EXPECT_NE(joint->Definition(), nullptr);
  EXPECT_TRUE(r.w.scene->Joints().Contains(joint));
  // The joint works in a stepping world.
  r.w.Steps(10);
  EXPECT_EQ(joint->Kind(), GetParam().kind);

  const int joints_in_world = r.w.scene->World()->GetJointCount();
  r.w.scene->DeleteJoint(joint);
  EXPECT_FALSE(r.w.scene->Joints().Contains(joint));
  EXPECT_EQ(r.w.scene->World()->GetJointCount(), joints_in_world - 1);
  // Mouse and friction joints take their ground bodies along.
  EXPECT_EQ(r.w.scene->World()->GetBodyCount(), bodies_before);
}

TEST_P(Phy2DJointKinds, ABodyGoingLeavesTheJointListedWithKindZero) {
  Rig r;
  Phy2DJoint* joint = GetParam().make(r);
  ASSERT_NE(joint, nullptr);
  // Every kind here touches b.
  const b2Body* gone = r.b->Body();
  r.w.scene->DeleteBody(r.b);
  EXPECT_TRUE(r.w.scene->Joints().Contains(joint));
  EXPECT_EQ(joint->Kind(), 0);
  EXPECT_EQ(joint->Joint(), nullptr);
  // Parameters on a released joint do nothing and read nothing.
  for (int id = 0; id <= SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE; ++id) {
    float v = 0.5f;
    joint->SetParam(id, &v);
    EXPECT_EQ(GetFloat(joint, id), -12345.0f) << id;
  }
  r.w.Steps(5);
  r.w.scene->DeleteJoint(joint);
  // Nothing in the world still joins the body that went.
  for (b2Joint* j = r.w.scene->World()->GetJointList(); j != nullptr; j = j->GetNext()) {
    EXPECT_NE(j->GetBodyA(), gone);
    EXPECT_NE(j->GetBodyB(), gone);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Phy2DJointKinds, testing::ValuesIn(AllKinds()),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Every id outside a kind's own rows is ignored both ways.
TEST(Phy2DJoints, IdsOfAnotherKindChangeAndReadNothing) {
  const std::map<int32_t, std::set<int>> own = {
      {PHY2D_JOINT_DISTANCE, {0, 1, 2}},
      {PHY2D_JOINT_REVOLUTE, {3, 4, 5, 6, 7, 8, 9, 10}},
      {PHY2D_JOINT_PRISMATIC, {11, 12, 13, 14, 15, 16, 17, 18}},
      {PHY2D_JOINT_PULLEY, {}},
      {PHY2D_JOINT_GEAR, {19}},
      {PHY2D_JOINT_MOUSE, {20, 21, 22, 23}},
      {PHY2D_JOINT_WHEEL, {24, 25, 26, 27, 28, 29, 30}},
      {PHY2D_JOINT_WELD, {}},
      {PHY2D_JOINT_ROPE, {}},
      {PHY2D_JOINT_FRICTION, {31, 32}},
  };
  for (const KindCase& k : AllKinds()) {
    Rig r;
    Phy2DJoint* joint = k.make(r);
    ASSERT_NE(joint, nullptr) << k.name;
    const std::set<int>& mine = own.at(k.kind);
    // A snapshot of what the kind itself reads, plus the Box2D state that
    // its writable ids touch.
    auto snapshot = [&]() {
      std::vector<float> s;
      for (int id : mine) {
        float v[2] = {-1, -1};
        joint->GetParam(id, v);
        s.push_back(v[0]);
        s.push_back(v[1]);
      }
      s.push_back(joint->Frequency());
      s.push_back(joint->DampingRatio());
      s.push_back(joint->StoredValue());
      if (k.box2d_type == e_distanceJoint) {
        auto* d = static_cast<b2DistanceJoint*>(joint->Joint());
        s.insert(s.end(), {d->GetLength(), d->GetMinLength(), d->GetMaxLength(), d->GetStiffness()});
      }
      if (k.kind == PHY2D_JOINT_REVOLUTE) {
        auto* j = static_cast<b2RevoluteJoint*>(joint->Joint());
        s.insert(s.end(), {j->GetMotorSpeed(), j->GetMaxMotorTorque()});
      }
      if (k.kind == PHY2D_JOINT_PRISMATIC) {
        auto* j = static_cast<b2PrismaticJoint*>(joint->Joint());
        s.insert(s.end(), {j->GetMotorSpeed(), j->GetMaxMotorForce()});
      }
      if (k.kind == PHY2D_JOINT_WHEEL) {
        auto* j = static_cast<b2WheelJoint*>(joint->Joint());
        s.insert(s.end(), {j->GetMotorSpeed(), j->GetMaxMotorTorque(), j->GetStiffness(), j->GetDamping()});
      }
      return s;
    };
    const std::vector<float> before = snapshot();
    for (int id = 0; id <= SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE; ++id) {
      if (mine.count(id)) continue;
      // Each value exactly as large as its id's type: under ASan a kind that
      // reads past a one-byte flag fails here.
      const std::set<int> flags = {5, 8, 13, 16, 26};
      if (flags.count(id)) {
        const uint8_t flag = 1;
        joint->SetParam(id, &flag);
      } else if (id == SPRITE_PHYSICS_JOINT_MOUSE_TARGET) {
        const float target[2] = {0.25f, 0.75f};
        joint->SetParam(id, target);
      } else {
        const float value = 0.25f;
        joint->SetParam(id, &value);
      }
      float out[2] = {-7, -7};
      joint->GetParam(id, out);
      EXPECT_EQ(out[0], -7) << k.name << " id " << id;
      EXPECT_EQ(out[1], -7) << k.name << " id " << id;
    }
    EXPECT_EQ(snapshot(), before) << k.name;
  }
}

TEST(Phy2DJoints, RevoluteLimitsMotorAndFlagReads) {
  Rig r;
  Phy2DJoint* j = r.w.scene->CreateRevoluteJoint(r.a, r.b, 3, 0, false);
  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER, 0.5f);
  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER, -0.5f);
  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER, 1.0f);
  EXPECT_FLOAT_EQ(GetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER), -0.5f);
  EXPECT_FLOAT_EQ(GetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER), 1.0f);
  // Writes that would invert the limits (or are not numbers) leave them.
  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER, 2.0f);
  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER, -1.0f);
  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER, NAN);
  EXPECT_FLOAT_EQ(GetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER), -0.5f);
  EXPECT_FLOAT_EQ(GetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER), 1.0f);

  // Flags come back as one byte: the bytes after it stay as they were.
  SetFlag(j, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED, 1);
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  j->GetParam(SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0xEE);
  EXPECT_EQ(out[3], 0xEE);
  SetFlag(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED, 1);
  EXPECT_EQ(GetFlag(j, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED), 1);

  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE, 40.0f);
  SetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE, -3.0f);  // refused
  EXPECT_FLOAT_EQ(j->StoredValue(), 40.0f);
  EXPECT_FLOAT_EQ(static_cast<b2RevoluteJoint*>(j->Joint())->GetMaxMotorTorque(), 40.0f);
  // Write-only ids read nothing.
  EXPECT_EQ(GetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_SPEED), -12345.0f);
  EXPECT_EQ(GetFloat(j, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE), -12345.0f);
}

TEST(Phy2DJoints, PrismaticLimitsAndGearMouseFrictionReadBack) {
  Rig r;
  Phy2DJoint* p = r.w.scene->CreatePrismaticJoint(r.a, r.b, 3, 0, 1, 0, false);
  SetFloat(p, SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_UPPER, 2.0f);
  SetFloat(p, SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_LOWER, 3.0f);  // above upper: refused
  EXPECT_FLOAT_EQ(GetFloat(p, SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_LOWER), 0.0f);
  EXPECT_FLOAT_EQ(GetFloat(p, SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_UPPER), 2.0f);

  Phy2DJoint* g = r.w.scene->CreateGearJoint(r.w.scene->CreateRevoluteJoint(r.a, r.b, 3, 0, false),
                                             r.w.scene->CreateRevoluteJoint(r.a, r.c, 0, 3, false), 1.0f);
  ASSERT_NE(g, nullptr);
  SetFloat(g, SPRITE_PHYSICS_JOINT_GEAR_RATIO, 3.0f);
  EXPECT_FLOAT_EQ(GetFloat(g, SPRITE_PHYSICS_JOINT_GEAR_RATIO), 3.0f);
  EXPECT_FLOAT_EQ(g->StoredValue(), 3.0f);

  r.w.scene->SetScale(10);
  Phy2DJoint* m = r.w.scene->CreateMouseJoint(0, 30, 50, 4, 0.5f);  // c is at (0, 3) physics units
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->PickedBody(), r.c->Body());
  EXPECT_FLOAT_EQ(GetFloat(m, SPRITE_PHYSICS_JOINT_MOUSE_FREQUENCY), 4.0f);
  EXPECT_FLOAT_EQ(GetFloat(m, SPRITE_PHYSICS_JOINT_MOUSE_DAMPING_RATIO), 0.5f);
  const float target[2] = {20, 40};
  m->SetParam(SPRITE_PHYSICS_JOINT_MOUSE_TARGET, target);
  float back[2] = {0, 0};
  m->GetParam(SPRITE_PHYSICS_JOINT_MOUSE_TARGET, back);
  EXPECT_FLOAT_EQ(back[0], 2.0f);  // physics units
  EXPECT_FLOAT_EQ(back[1], 4.0f);
  SetFloat(m, SPRITE_PHYSICS_JOINT_MOUSE_MAXFORCE, 75.0f);
  SetFloat(m, SPRITE_PHYSICS_JOINT_MOUSE_MAXFORCE, -1.0f);
  EXPECT_FLOAT_EQ(GetFloat(m, SPRITE_PHYSICS_JOINT_MOUSE_MAXFORCE), 75.0f);

  Phy2DJoint* f = r.w.scene->CreateFrictionJoint(r.b, 30, 0, false);
  SetFloat(f, SPRITE_PHYSICS_JOINT_FRICTION_MAXFORCE, 7.0f);
  SetFloat(f, SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE, 9.0f);
  SetFloat(f, SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE, -9.0f);
  EXPECT_FLOAT_EQ(GetFloat(f, SPRITE_PHYSICS_JOINT_FRICTION_MAXFORCE), 7.0f);
  EXPECT_FLOAT_EQ(GetFloat(f, SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE), 9.0f);
  EXPECT_EQ(f->GroundBody()->GetType(), b2_staticBody);
}

// Frequencies are kept as written and become Box2D stiffness from the masses.
TEST(Phy2DJoints, SpringFrequenciesBecomeStiffnessFromTheMasses) {
  Rig r;
  const float mass_b = r.b->Body()->GetMass();  // a is static: the effective mass is b's
  auto k_of = [&](float f) { return mass_b * (2 * b2_pi * f) * (2 * b2_pi * f); };
  auto c_of = [&](float f, float z) { return 2 * mass_b * z * (2 * b2_pi * f); };

  Phy2DJoint* wheel = r.w.scene->CreateWheelJoint(r.a, r.b, 3, 0, 0, 1, false);
  auto* wj = static_cast<b2WheelJoint*>(wheel->Joint());
  EXPECT_FLOAT_EQ(wheel->Frequency(), 2.0f);
  EXPECT_FLOAT_EQ(wheel->DampingRatio(), 0.7f);
  EXPECT_FLOAT_EQ(wj->GetStiffness(), k_of(2.0f));
  EXPECT_FLOAT_EQ(wj->GetDamping(), c_of(2.0f, 0.7f));
  SetFloat(wheel, SPRITE_PHYSICS_JOINT_WHEEL_SPRING_FREQUENCY, 3.0f);
  SetFloat(wheel, SPRITE_PHYSICS_JOINT_WHEEL_SPRING_DAMPING_RATIO, 0.2f);
  EXPECT_FLOAT_EQ(wheel->Frequency(), 3.0f);
  EXPECT_FLOAT_EQ(wj->GetStiffness(), k_of(3.0f));
  EXPECT_FLOAT_EQ(wj->GetDamping(), c_of(3.0f, 0.2f));

  Phy2DJoint* dist = r.w.scene->CreateDistanceJoint(r.a, r.b, 0, 0, 3, 0, false);
  auto* dj = static_cast<b2DistanceJoint*>(dist->Joint());
  // Frequency 0: rigid, both limits at the length.
  EXPECT_FLOAT_EQ(dj->GetMinLength(), 3.0f);
  EXPECT_FLOAT_EQ(dj->GetMaxLength(), 3.0f);
  SetFloat(dist, SPRITE_PHYSICS_JOINT_DISTANCE_FREQUENCY, 1.5f);
  SetFloat(dist, SPRITE_PHYSICS_JOINT_DISTANCE_DAMPINGRATION, 0.4f);
  EXPECT_FLOAT_EQ(dist->Frequency(), 1.5f);
  EXPECT_FLOAT_EQ(dist->DampingRatio(), 0.4f);
  EXPECT_FLOAT_EQ(dj->GetStiffness(), k_of(1.5f));
  EXPECT_FLOAT_EQ(dj->GetDamping(), c_of(1.5f, 0.4f));
  EXPECT_LT(dj->GetMinLength(), dj->GetMaxLength());  // a spring needs room
  SetFloat(dist, SPRITE_PHYSICS_JOINT_DISTANCE_FREQUENCY, 0.0f);
  EXPECT_FLOAT_EQ(dj->GetStiffness(), 0.0f);
  EXPECT_FLOAT_EQ(dj->GetMinLength(), dj->GetMaxLength());
}

// ---- Physical checks -------------------------------------------------------

TEST(Phy2DJointPhysics, RevoluteKeepsItsAnchorAndTheMotorTurnsAtItsSpeed) {
  World w;
  Phy2DBody* ground = Box(w.scene, 0, 0, 0);
  Phy2DBody* arm = MakeBody(w.scene, {Rect(0, 0, 4, 0.5f)}, 2);
  arm->SetPosition(2, -5);
  Phy2DJoint* hinge = w.scene->CreateRevoluteJoint(ground, arm, 0, -5, false);  // at the arm's end
  ASSERT_NE(hinge, nullptr);
  w.Steps(120);  // the arm swings under gravity
  EXPECT_LT(Distance(hinge->Joint()->GetAnchorA(), hinge->Joint()->GetAnchorB()), 0.01f);
  EXPECT_LT(Distance(hinge->Joint()->GetAnchorB(), b2Vec2(0, -5)), 0.01f);
  EXPECT_GT(std::fabs(arm->GetAngle()), 0.3f);  // it did swing

  // A motor strong enough to beat gravity holds its speed.
  SetFlag(hinge, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED, 1);
  SetFloat(hinge, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_SPEED, 2.0f);
  SetFloat(hinge, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE, 1.0e4f);
  w.Steps(30);
  const float a0 = GetFloat(hinge, SPRITE_PHYSICS_JOINT_REVOLUTE_ANGLE);
  EXPECT_NEAR(GetFloat(hinge, SPRITE_PHYSICS_JOINT_REVOLUTE_SPEED), 2.0f, 1e-3f);
  w.Steps(60);  // one second
  EXPECT_NEAR(GetFloat(hinge, SPRITE_PHYSICS_JOINT_REVOLUTE_ANGLE) - a0, 2.0f, 0.01f);
  EXPECT_LT(Distance(hinge->Joint()->GetAnchorA(), hinge->Joint()->GetAnchorB()), 0.01f);
}

TEST(Phy2DJointPhysics, DistanceJointSettlesAtTheLengthItWasSetTo) {
  World w;
  Phy2DBody* ceiling = Box(w.scene, 0, 0, 0);
  Phy2DBody* weight = Box(w.scene, 0, 2, 2, 0.5f);
  Phy2DJoint* rod = w.scene->CreateDistanceJoint(ceiling, weight, 0, 0, 0, 2, false);
  ASSERT_NE(rod, nullptr);
  w.Steps(60);
  EXPECT_NEAR(weight->GetPosition().y, 2.0f, 0.01f);
  SetFloat(rod, SPRITE_PHYSICS_JOINT_DISTANCE_LENGTH, 3.5f);
  w.Steps(180);
  EXPECT_NEAR(static_cast<b2DistanceJoint*>(rod->Joint())->GetCurrentLength(), 3.5f, 0.01f);
  // Shorter again: a rigid joint also pushes... and pulls.
  SetFloat(rod, SPRITE_PHYSICS_JOINT_DISTANCE_LENGTH, 1.0f);
  w.Steps(180);
  EXPECT_NEAR(static_cast<b2DistanceJoint*>(rod->Joint())->GetCurrentLength(), 1.0f, 0.01f);
}

TEST(Phy2DJointPhysics, RopeStaysSlackInFreeFallAndHoldsAHangingBodyAtItsLength) {
  World w;
  // Two bodies 1 apart on a rope of 5, falling together: it never pushes.
  Phy2DBody* p = Box(w.scene, 0, 0, 2, 0.5f);
  Phy2DBody* q = Box(w.scene, 1, 0, 2, 0.5f);
  Phy2DJoint* loose = w.scene->CreateRopeJoint(p, q, 0, 0, 0, 0, 5.0f, false);
  ASSERT_NE(loose, nullptr);
  EXPECT_FLOAT_EQ(loose->StoredValue(), 5.0f);
  w.Steps(60);
  EXPECT_NEAR((p->GetPosition().x - q->GetPosition().x), -1.0f, 1e-4f);
  EXPECT_NEAR(loose->Joint()->GetReactionForce(60).Length(), 0.0f, 1e-6f);

  // A body hanging 1 below a ceiling on a rope of 2 drops until the rope
  // is taut, then stays at its length.
  World h;
  Phy2DBody* ceiling = Box(h.scene, 0, 0, 0);
  Phy2DBody* weight = Box(h.scene, 0, 1, 2, 0.5f);
  Phy2DJoint* rope = h.scene->CreateRopeJoint(ceiling, weight, 0, 0, 0, 0, 2.0f, false);
  ASSERT_NE(rope, nullptr);
  float longest = 0;
  for (int i = 0; i < 180; ++i) {
    h.Steps(1);
    longest = std::max(longest, weight->GetPosition().y);
  }
  EXPECT_NEAR(weight->GetPosition().y, 2.0f, 0.01f);
  EXPECT_LT(longest, 2.0f + 3 * b2_linearSlop);
}

TEST(Phy2DJointPhysics, WheelSpeedIsTheWheelsAngularSpeed) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* car = Box(w.scene, 0, 0, 0);
  Phy2DBody* wheel = MakeBody(w.scene, {Circle(0, 0, 0.5f)}, 2);
  wheel->SetPosition(0, 1);
  Phy2DJoint* axle = w.scene->CreateWheelJoint(car, wheel, 0, 1, 0, 1, false);
  SetFlag(axle, SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_ENABLED, 1);
  SetFloat(axle, SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_SPEED, -3.0f);
  SetFloat(axle, SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_MAXTORQUE, 1000.0f);
  w.Steps(30);
  EXPECT_NEAR(GetFloat(axle, SPRITE_PHYSICS_JOINT_WHEEL_SPEED), -3.0f, 1e-3f);
  EXPECT_EQ(GetFlag(axle, SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_ENABLED), 1);
  EXPECT_NEAR(GetFloat(axle, SPRITE_PHYSICS_JOINT_WHEEL_TRANSLATION), 0.0f, 0.01f);
}

TEST(Phy2DJointPhysics, MouseDragsOnlyADynamicBodyAndOwnsItsGround) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* crate = Box(w.scene, 5, 5);
  Box(w.scene, -5, 5, 0);  // static
  Box(w.scene, 0, -5, 1);  // kinematic
  const int bodies = w.scene->World()->GetBodyCount();
  for (auto [x, y] : {std::pair{-5.0f, 5.0f}, {0.0f, -5.0f}, {20.0f, 20.0f}}) {
    EXPECT_EQ(w.scene->CreateMouseJoint(x, y, 100, 5, 0.7f), nullptr) << x << "," << y;
    EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies);
    EXPECT_EQ(w.scene->World()->GetJointCount(), 0);
    EXPECT_EQ(w.scene->Joints().Count(), 0);
  }
  Phy2DJoint* drag = w.scene->CreateMouseJoint(5.0f, 5.0f, 1000, 5, 0.7f);
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->PickedBody(), crate->Body());
  EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies + 1);
  const float target[2] = {8.0f, 5.0f};
  drag->SetParam(SPRITE_PHYSICS_JOINT_MOUSE_TARGET, target);
  w.Steps(240);
  EXPECT_NEAR(crate->GetPosition().x, 8.0f, 0.05f);
  w.scene->DeleteJoint(drag);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies);
}

TEST(Phy2DJointPhysics, GearCouplesTwoHingesAndGoesFirstWhenOneIsDeleted) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* ground = Box(w.scene, 0, 0, 0);
  Phy2DBody* w1 = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  Phy2DBody* w2 = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  w1->SetPosition(5, 0);
  w2->SetPosition(-5, 0);
  Phy2DJoint* h1 = w.scene->CreateRevoluteJoint(ground, w1, 5, 0, false);
  Phy2DJoint* h2 = w.scene->CreateRevoluteJoint(ground, w2, -5, 0, false);
  Phy2DJoint* gear = w.scene->CreateGearJoint(h1, h2, 2.0f);
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->GearJointA(), h1);
  SetFlag(h1, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED, 1);
  SetFloat(h1, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_SPEED, 1.0f);
  SetFloat(h1, SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE, 1000.0f);
  w.Steps(60);
  const float a1 = GetFloat(h1, SPRITE_PHYSICS_JOINT_REVOLUTE_ANGLE);
  const float a2 = GetFloat(h2, SPRITE_PHYSICS_JOINT_REVOLUTE_ANGLE);
  EXPECT_GT(std::fabs(a1), 0.5f);
  EXPECT_NEAR(a1 + 2.0f * a2, 0.0f, 0.01f);

  // The gear points into h1: it lets go before h1 goes.
  w.scene->DeleteJoint(h1);
  EXPECT_EQ(gear->Kind(), 0);
  EXPECT_EQ(gear->Joint(), nullptr);
  EXPECT_EQ(gear->GearJointA(), nullptr);
  EXPECT_TRUE(w.scene->Joints().Contains(gear));
  EXPECT_EQ(h2->Kind(), PHY2D_JOINT_REVOLUTE);
  w.Steps(10);  // under ASan: nothing reads freed memory
  // A body going takes the gear along the same way.
  Phy2DJoint* h3 = w.scene->CreateRevoluteJoint(ground, w1, 5, 0, false);
  Phy2DJoint* gear2 = w.scene->CreateGearJoint(h3, h2, 1.0f);
  ASSERT_NE(gear2, nullptr);
  w.scene->DeleteBody(ground);
  EXPECT_EQ(gear2->Kind(), 0);
  EXPECT_EQ(h3->Kind(), 0);
  EXPECT_EQ(h2->Kind(), 0);
  w.Steps(10);
}

// ---- Refusals --------------------------------------------------------------

namespace {
// Tries the factories from inside the world step.
class JointMaker : public b2ContactListener {
 public:
  JointMaker(Rig* rig) : rig_(rig) {}
  void BeginContact(b2Contact*) override {
    ++calls;
    EXPECT_TRUE(rig_->w.scene->World()->IsLocked());
    for (const KindCase& k : AllKinds()) EXPECT_EQ(k.make(*rig_), nullptr) << k.name;
    rig_->w.scene->DeleteJoint(existing);
    EXPECT_NE(existing->Joint(), nullptr);
  }
  Phy2DJoint* existing = nullptr;
  int calls = 0;

 private:
  Rig* rig_;
};
}  // namespace

TEST(Phy2DJointBadInput, RefusedBeforeBox2DSeesThem) {
  Rig r;
  Phy2DScene* s = r.w.scene;
  World other;
  Phy2DBody* foreign = Box(other.scene, 0, 0);
  Phy2DJoint* h_static = s->CreateRevoluteJoint(r.b, r.a, 3, 0, false);  // second body static
  Phy2DJoint* h1 = s->CreateRevoluteJoint(r.a, r.b, 3, 0, false);
  Phy2DJoint* weld = s->CreateWeldJoint(r.a, r.c, 0, 3, false);
  const int world_joints = s->World()->GetJointCount();
  const int listed = s->Joints().Count();

  EXPECT_EQ(s->CreateDistanceJoint(r.b, r.b, 0, 0, 1, 1, false), nullptr);
  EXPECT_EQ(s->CreateRevoluteJoint(r.a, foreign, 0, 0, false), nullptr);
  EXPECT_EQ(s->CreateRevoluteJoint(nullptr, r.b, 0, 0, false), nullptr);
  EXPECT_EQ(s->CreateWeldJoint(r.a, r.b, NAN, 0, false), nullptr);
  EXPECT_EQ(s->CreatePrismaticJoint(r.a, r.b, 0, 0, INFINITY, 0, false), nullptr);
  EXPECT_EQ(s->CreateWheelJoint(r.a, r.b, 0, 0, 0, NAN, false), nullptr);
  EXPECT_EQ(s->CreatePulleyJoint(r.b, r.c, 3, -5, 0, -5, 3, 0, 0, 3, 0.0f, false), nullptr);
  EXPECT_EQ(s->CreatePulleyJoint(r.b, r.c, 3, -5, 0, -5, 3, 0, 0, 3, -1.0f, false), nullptr);
  EXPECT_EQ(s->CreateRopeJoint(r.a, r.b, 0, 0, 0, 0, -1.0f, false), nullptr);
  EXPECT_EQ(s->CreateRopeJoint(r.a, r.b, 0, 0, 0, 0, NAN, false), nullptr);
  EXPECT_EQ(s->CreateMouseJoint(3, 0, -1, 5, 0.7f), nullptr);
  EXPECT_EQ(s->CreateMouseJoint(3, 0, 10, NAN, 0.7f), nullptr);
  EXPECT_EQ(s->CreateFrictionJoint(foreign, 0, 0, false), nullptr);
  // Gears: two live revolute or prismatic joints with dynamic second bodies.
  EXPECT_EQ(s->CreateGearJoint(h1, weld, 1), nullptr);
  EXPECT_EQ(s->CreateGearJoint(h1, h_static, 1), nullptr);
  EXPECT_EQ(s->CreateGearJoint(h1, h1, 1), nullptr);
  EXPECT_EQ(s->CreateGearJoint(h1, nullptr, 1), nullptr);
  EXPECT_EQ(s->CreateGearJoint(h1, s->CreateRevoluteJoint(r.a, r.c, 0, 3, false), NAN), nullptr);
  EXPECT_EQ(s->World()->GetJointCount(), world_joints + 1);
  EXPECT_EQ(s->Joints().Count(), listed + 1);

  // Nothing is made or destroyed inside the world step.
  Phy2DBody* faller = Box(s, 10, -3);
  Box(s, 10, 0, 0);
  JointMaker maker(&r);
  maker.existing = weld;
  s->World()->SetContactListener(&maker);
  r.w.Steps(60);
  s->World()->SetContactListener(s);
  EXPECT_GT(maker.calls, 0);
  EXPECT_TRUE(s->Joints().Contains(weld));
  (void)faller;
}
