#include "sprites2d/phy2d_body_joint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sprites2d/phy2d_box2d.h"
#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

namespace {

void Set(Phy2DBodyJoint* j, int id, float v) { j->SetParam(id, &v); }
void SetFlag(Phy2DBodyJoint* j, int id, uint8_t v) { j->SetParam(id, &v); }

Phy2DBody* DynamicBox(Phy2DScene* scene, float x, float y) {
  Phy2DBody* body = MakeBody(scene, {Rect(0, 0, 1, 1)}, 2);
  body->SetPosition(x, y);
  return body;
}

}  // namespace

TEST(Phy2DBodyJoint, AnchorSitsAtTheBodyTouchesNothingAndGoesWithTheJoint) {
  World w;
  w.scene->SetScale(10);
  Phy2DBody* body = DynamicBox(w.scene, 30, 40);
  const int bodies = w.scene->World()->GetBodyCount();
  EXPECT_EQ(body->AddBodyJoint(2), nullptr);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies);

  auto* joint = static_cast<Phy2DBodyJoint_Revolute*>(body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE));
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->Kind(), SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE);
  b2Body* anchor = joint->AnchorBody();
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->GetType(), b2_staticBody);
  EXPECT_FLOAT_EQ(anchor->GetPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(anchor->GetPosition().y, 4.0f);
  // Contact code reads every body's user data as a Phy2DUserData.
  const auto* user = phy2d::UserPointer<Phy2DUserData>(anchor);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->kind, PHY2D_USER_BODY_JOINT_ANCHOR);
  EXPECT_EQ(user->owner, joint);
  ASSERT_NE(anchor->GetFixtureList(), nullptr);
  EXPECT_EQ(anchor->GetFixtureList()->GetFilterData().categoryBits, 0);
  EXPECT_EQ(anchor->GetFixtureList()->GetFilterData().maskBits, 0);
  ASSERT_NE(joint->Joint(), nullptr);
  EXPECT_EQ(joint->Joint()->GetType(), e_revoluteJoint);
  EXPECT_EQ(joint->Joint()->GetBodyA(), anchor);
  EXPECT_EQ(joint->Joint()->GetBodyB(), body->Body());
  EXPECT_EQ(phy2d::UserPointer<Phy2DJoint>(joint->Joint()), nullptr);  // not a scene joint

  // A box dropped through the anchor point meets the pinned body but never
  // the anchor.
  Phy2DBody* crate = MakeBody(w.scene, {Rect(0, 0, 30, 30)}, 2);
  crate->SetPosition(30, 40);
  w.Steps(3);
  for (b2ContactEdge* e = crate->Body()->GetContactList(); e != nullptr; e = e->next) EXPECT_NE(e->other, anchor);
  crate->CollectContacts();
  for (Phy2DBody* other : crate->GetCollisionList(PHY2D_SIDE_BODY)) EXPECT_EQ(other, body);

  // The pinned body stays where it was made under gravity.
  w.scene->DeleteBody(crate);
  w.Steps(60);
  EXPECT_NEAR(body->GetPosition().x, 30.0f, 0.1f);
  EXPECT_NEAR(body->GetPosition().y, 40.0f, 0.1f);

  // Moving the body moves the anchor with it (engine units).
  body->SetPosition(50, 60);
  EXPECT_FLOAT_EQ(anchor->GetPosition().x, 5.0f);
  EXPECT_FLOAT_EQ(anchor->GetPosition().y, 6.0f);

  body->RemoveBodyJoint(joint);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies);
  EXPECT_EQ(w.scene->World()->GetJointCount(), 0);
}

struct OrientationCase {
  float angle, target, power;
  float expected;  // angular impulse for a frame time of 0.5
};

class Phy2DBodyJointOrientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(Phy2DBodyJointOrientation, AngularImpulseFollowsTheTargetRule) {
  const OrientationCase& c = GetParam();
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* body = DynamicBox(w.scene, 0, 0);
  Phy2DBodyJoint* joint = body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_TOANGLE, c.target);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTATIONPOWER, c.power);
  body->SetAngle(c.angle);
  joint->Update(0.5f);
  // An angular impulse i changes the angular velocity by i / I.
  EXPECT_NEAR(body->Body()->GetAngularVelocity() * body->Body()->GetInertia(), c.expected, 1e-5f);
}

constexpr float kPi = 3.1415927f;
INSTANTIATE_TEST_SUITE_P(Cases, Phy2DBodyJointOrientation,
                         testing::Values(
                             // d = fmod(a + π + t, 2π): above π turns back, below π turns on.
                             OrientationCase{0.5f, 0.0f, 2.0f, -(0.5f / kPi) * 2.0f * 0.5f},
                             OrientationCase{-0.5f, 0.0f, 2.0f, (0.5f / kPi) * 2.0f * 0.5f},
                             OrientationCase{1.0f, 0.0f, 0.0f, 0.0f},    // no power
                             OrientationCase{0.25f, 0.25f, 3.0f, 0.0f},  // at the target and still
                             // More than a turn away: set back to t − 2π first; the remainder keeps
                             // the sign of its dividend, so d = −π and the full push applies.
                             OrientationCase{-10.0f, 0.0f, 1.0f, 2.0f * 1.0f * 0.5f}));

TEST(Phy2DBodyJoint, OrientedBodiesTurnTowardTheirTargetInTheSceneStep) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* body = DynamicBox(w.scene, 0, 0);
  Phy2DBodyJoint* joint = body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE);
  body->SetAngle(0.5f);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTATIONPOWER, 1.0f);
  w.Steps(5);
  EXPECT_EQ(body->Body()->GetAngularVelocity(), 0.0f);  // not joint-driven yet
  SetFlag(joint, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED, 1);
  EXPECT_TRUE(w.scene->JointDrivenBodies().Contains(body));
  w.Steps(5);
  EXPECT_LT(body->Body()->GetAngularVelocity(), 0.0f);
  SetFlag(joint, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED, 2);  // only 1 means on
  EXPECT_FALSE(w.scene->JointDrivenBodies().Contains(body));
}

TEST(Phy2DBodyJoint, PrismaticPullGrowsWithTheDistanceAndRestsOnTheAnchor) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* body = DynamicBox(w.scene, 0, 0);
  auto* joint = static_cast<Phy2DBodyJoint_Prismatic*>(body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC));
  const float axis[2] = {0.6f, 0.8f};
  joint->SetParam(SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS, axis);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_ENDURANCE, 2.0f);
  EXPECT_TRUE(w.scene->JointDrivenBodies().Contains(body));

  // At rest on the anchor: no pull at all.
  w.Steps(10);
  EXPECT_EQ(body->Body()->GetLinearVelocity().Length(), 0.0f);

  // Pushed (3, 4) along the axis, past the anchor. The scene step applies
  // (p − b) × endurance × frame time after the world step; the next world
  // step turns it into velocity.
  body->Body()->SetTransform(b2Vec2(3, 4), 0);
  w.manager.Step(1.0f);
  EXPECT_EQ(body->Body()->GetLinearVelocity().Length(), 0.0f);
  w.manager.Step(1.0f);
  const float h = 1.0f / 60.0f, m = body->Body()->GetMass();
  EXPECT_NEAR(body->Body()->GetLinearVelocity().x, -3 * 2.0f / m * h, 1e-4f);
  EXPECT_NEAR(body->Body()->GetLinearVelocity().y, -4 * 2.0f / m * h, 1e-4f);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_ENDURANCE, 0.0f);
  EXPECT_FALSE(w.scene->JointDrivenBodies().Contains(body));
}

TEST(Phy2DBodyJoint, PrismaticFrictionZeroWaitsForTheNextRecreation) {
  World w;
  Phy2DBody* body = DynamicBox(w.scene, 0, 0);
  auto* joint = static_cast<Phy2DBodyJoint_Prismatic*>(body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC));
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_FRICTION, 5.0f);
  auto* live = static_cast<b2PrismaticJoint*>(joint->Joint());
  EXPECT_TRUE(live->IsMotorEnabled());
  EXPECT_FLOAT_EQ(live->GetMaxMotorForce(), 5.0f);
  EXPECT_FLOAT_EQ(live->GetMotorSpeed(), 0.0f);

  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_FRICTION, 0.0f);
  EXPECT_EQ(joint->Joint(), live);  // not made again
  EXPECT_TRUE(live->IsMotorEnabled());
  EXPECT_FALSE(joint->Def().enableMotor);

  // Made again from the kept definition at the body's current position.
  body->Body()->SetTransform(b2Vec2(2, 1), 0);
  SetFlag(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_ENABLED, 1);
  auto* again = static_cast<b2PrismaticJoint*>(joint->Joint());
  EXPECT_FALSE(again->IsMotorEnabled());
  EXPECT_TRUE(again->IsLimitEnabled());
  EXPECT_FLOAT_EQ(again->GetLocalAnchorA().x, 2.0f);
  EXPECT_FLOAT_EQ(again->GetLocalAnchorA().y, 1.0f);
  EXPECT_FLOAT_EQ(joint->AnchorBody()->GetPosition().x, 0.0f);  // the anchor stays
  EXPECT_EQ(w.scene->World()->GetJointCount(), 1);

  // Limits keep lower ≤ upper.
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_UPPER, 2.0f);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER, 3.0f);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER, NAN);
  EXPECT_FLOAT_EQ(joint->LowerLimit(), 0.0f);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER, -1.0f);
  auto* limited = static_cast<b2PrismaticJoint*>(joint->Joint());
  EXPECT_FLOAT_EQ(limited->GetLowerLimit(), -1.0f);
  EXPECT_FLOAT_EQ(limited->GetUpperLimit(), 2.0f);
  w.Steps(30);  // a stepping world with the re-made joint
}

TEST(Phy2DBodyJoint, RevoluteFrictionIsAMotorOfSpeedZero) {
  World w;
  Phy2DBody* body = DynamicBox(w.scene, 0, 0);
  auto* joint = static_cast<Phy2DBodyJoint_Revolute*>(body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE));
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_FRICTION, 5.0f);
  auto* live = static_cast<b2RevoluteJoint*>(joint->Joint());
  EXPECT_TRUE(live->IsMotorEnabled());
  EXPECT_FLOAT_EQ(live->GetMaxMotorTorque(), 5.0f);
  Set(joint, SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_FRICTION, -1.0f);  // refused
  EXPECT_FLOAT_EQ(joint->Friction(), 5.0f);
  // A torque below the friction does not turn it.
  body->ApplyTorque(3.0f);
  w.Steps(1);
  EXPECT_NEAR(body->Body()->GetAngularVelocity(), 0.0f, 1e-6f);
}

TEST(Phy2DBodyJoint, DestroyingTheBodyOrRebuildingTakesAnchorsAlong) {
  World w;
  Phy2DBody* body = DynamicBox(w.scene, 0, 0);
  const int bodies = w.scene->World()->GetBodyCount();
  body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE);
  body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies + 2);
  body->SetScale(2.0f);  // fixtures rebuilt: body joints go
  EXPECT_EQ(body->BodyJoints().Count(), 0);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies);
  body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC);
  w.scene->DeleteBody(body);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), bodies - 1);
  EXPECT_EQ(w.scene->World()->GetJointCount(), 0);
}

TEST(Phy2DBodyJoint, TheScenesRawJointCallsLeaveBodyJointsAlone) {
  World w;
  Phy2DBody* body = DynamicBox(w.scene, 0, 0);
  Phy2DBody* other = DynamicBox(w.scene, 5, 0);
  Phy2DBodyJoint* joint = body->AddBodyJoint(SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE);
  w.scene->DestroyJoint(joint->Joint());
  EXPECT_EQ(w.scene->World()->GetJointCount(), 1);
  // A raw joint made through the scene goes through it as well.
  b2WeldJointDef def;
  def.Initialize(body->Body(), other->Body(), b2Vec2(2, 0));
  b2Joint* raw = w.scene->CreateJoint(&def);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(w.scene->World()->GetJointCount(), 2);
  w.scene->DestroyJoint(raw);
  EXPECT_EQ(w.scene->World()->GetJointCount(), 1);
  def.bodyB = def.bodyA;
  EXPECT_EQ(w.scene->CreateJoint(&def), nullptr);
  body->RemoveBodyJoint(joint);  // under ASan: destroyed once
  EXPECT_EQ(w.scene->World()->GetJointCount(), 0);
}
