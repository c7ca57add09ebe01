// Side sensors, free sensors, contact collection and contact impulses, on
// small worlds stepped for real.
#include <gtest/gtest.h>

#include "sprites2d/phy2d_joint.h"
#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

namespace {

Vec2 Centroid(const b2Fixture* f) {
  return Vec2(static_cast<const b2PolygonShape*>(f->GetShape())->m_centroid.x,
              static_cast<const b2PolygonShape*>(f->GetShape())->m_centroid.y);
}

b2AABB BoxOf(const b2Fixture* f) {
  b2AABB box;
  f->GetShape()->ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
  return box;
}

}  // namespace

TEST(Phy2DSideSensors, PlacedOneAndAHalfSizesOutAndHalfASizeIn) {
  World w;
  w.scene->SetScale(10);
  Phy2DBody* body = MakeBody(w.scene, {Rect(10, 5, 20, 10)}, 2);  // physics bounds (0, 0)–(2, 1)
  const float sizes[8] = {10, 4, 6, 2, 8, 3, 4, 5};
  body->SetSideSensorSizes(sizes);
  body->SetSideSensorsEnabled(true);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(body->SideFixture(i), nullptr);
    EXPECT_TRUE(body->SideFixture(i)->IsSensor());
    EXPECT_EQ(body->SideFixture(i)->GetDensity(), 0.0f);
  }
  struct Expect {
    float cx, cy, hx, hy;
  };
  // Half extents = size / s; centre moves out from the bounds by half a size.
  const Expect expect[4] = {{-0.5f, 0.5f, 1.0f, 0.4f},
                            {2.0f + 0.3f, 0.5f, 0.6f, 0.2f},
                            {1.0f, -0.15f, 0.8f, 0.3f},
                            {1.0f, 1.0f + 0.25f, 0.4f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    const Vec2 c = Centroid(body->SideFixture(i));
    const b2AABB box = BoxOf(body->SideFixture(i));
    EXPECT_NEAR(c.x, expect[i].cx, 1e-5f) << i;
    EXPECT_NEAR(c.y, expect[i].cy, 1e-5f) << i;
    EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, 2 * expect[i].hx + 2 * b2_polygonRadius, 1e-5f) << i;
    EXPECT_NEAR(box.upperBound.y - box.lowerBound.y, 2 * expect[i].hy + 2 * b2_polygonRadius, 1e-5f) << i;
  }
  // They follow a rebuild around the new bounds.
  body->SetScale(2);
  EXPECT_NEAR(Centroid(body->SideFixture(1)).x, 4.0f + 0.3f, 1e-5f);
  EXPECT_EQ(body->Fixtures().Count(), 1);
  body->SetSideSensorsEnabled(false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(body->SideFixture(i), nullptr);
  int fixtures = 0;
  for (b2Fixture* f = body->Body()->GetFixtureList(); f != nullptr; f = f->GetNext()) ++fixtures;
  EXPECT_EQ(fixtures, 1);
}

TEST(Phy2DContacts, BoxOnTheGroundTouchesItBelowAndWithItsBody) {
  World w;
  Phy2DBody* ground = MakeBody(w.scene, {Rect(0, 1, 20, 2)}, 0);
  Phy2DBody* box = MakeBody(w.scene, {Rect(0, -0.6f, 1, 1)}, 2);
  box->SetSideSensorsEnabled(true);
  const float small[8] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
  box->SetSideSensorSizes(small);
  w.Steps(60);
  Phy2DSideCollisions sides = box->GetSideCollisions();
  EXPECT_EQ(box->SideFlags(), (1 << PHY2D_SIDE_DOWN) | (1 << PHY2D_SIDE_BODY));
  ASSERT_EQ(sides.count[PHY2D_SIDE_DOWN], 1);
  EXPECT_EQ(sides.items[PHY2D_SIDE_DOWN][0], ground);
  ASSERT_EQ(sides.count[PHY2D_SIDE_BODY], 1);
  EXPECT_EQ(sides.items[PHY2D_SIDE_BODY][0], ground);
  EXPECT_EQ(sides.count[PHY2D_SIDE_LEFT], 0);
  EXPECT_EQ(sides.count[PHY2D_SIDE_UP], 0);
  // The ground has no side sensors: only its body list.
  EXPECT_EQ(ground->GetCollisionList(PHY2D_SIDE_BODY).Count(), 1);
  EXPECT_EQ(ground->GetCollisionList(PHY2D_SIDE_DOWN).Count(), 0);
  EXPECT_EQ(ground->GetCollisionList(9).Count(), 0);
}

TEST(Phy2DContacts, CollectedOncePerStep) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* a = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  Phy2DBody* b = MakeBody(w.scene, {Circle(1.5f, 0, 1)}, 2);
  w.Steps(1);
  ASSERT_EQ(a->GetCollisionList(PHY2D_SIDE_BODY).Count(), 1);
  b->SetPosition(50, 0);  // apart now, but this step's lists stand
  EXPECT_EQ(a->GetCollisionList(PHY2D_SIDE_BODY).Count(), 1);
  w.Steps(1);
  EXPECT_EQ(a->GetCollisionList(PHY2D_SIDE_BODY).Count(), 0);
}

TEST(Phy2DContacts, NearMissesSensorPairsAndFluidParticlesAreSkipped) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* a = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  // Fattened boxes overlap, the circles do not: a contact with no point.
  Phy2DBody* near = MakeBody(w.scene, {Circle(2.05f, 0, 1)}, 2);
  // A fluid particle on top of a.
  Phy2DUserData particle_record{PHY2D_USER_FLUID_PARTICLE, nullptr};
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(0, 0.5f);
  def.userData.pointer = reinterpret_cast<uintptr_t>(&particle_record);
  b2Body* particle = w.scene->World()->CreateBody(&def);
  b2CircleShape drop;
  drop.m_radius = 0.2f;
  particle->CreateFixture(&drop, 1.0f);
  // Two sensors overlapping each other.
  Phy2DBody* s1 = MakeBody(w.scene, {Circle(0, 20, 1)}, 2);
  Phy2DBody* s2 = MakeBody(w.scene, {Circle(0.5f, 20, 1)}, 2);
  s1->SetSensorMode(true);
  s2->SetSensorMode(true);

  w.Steps(1);
  ASSERT_NE(a->Body()->GetContactList(), nullptr);
  ASSERT_NE(s1->Body()->GetContactList(), nullptr);
  EXPECT_EQ(a->GetCollisionList(PHY2D_SIDE_BODY).Count(), 0);
  EXPECT_EQ(a->SideFlags(), 0);
  EXPECT_EQ(near->GetCollisionList(PHY2D_SIDE_BODY).Count(), 0);
  EXPECT_EQ(s1->GetCollisionList(PHY2D_SIDE_BODY).Count(), 0);
  EXPECT_EQ(s2->SideFlags(), 0);
}

TEST(Phy2DSensors, AFreeSensorReportsTheBodyItOverlaps) {
  World w;
  w.scene->SetGravity(0, 0);
  w.scene->SetScale(2);
  Phy2DBody* holder = MakeBody(w.scene, {Rect(0, 0, 2, 2)}, 0);
  Phy2DSensor* ring = holder->AddSensorCircle(10, 0, 4);  // physics: centre (5, 0), radius 2
  Phy2DSensor* box = holder->AddSensorRect(-10, 0, 4, 4, 0.5f);
  Vec2 tri[3] = {Vec2(0, 20), Vec2(4, 20), Vec2(0, 24)};
  Phy2DSensor* poly = holder->AddSensorPolygon(tri, 3);
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(poly, nullptr);
  EXPECT_FLOAT_EQ(tri[1].x, 2.0f);  // the caller's points were turned to physics units
  EXPECT_EQ(poly->Points().size(), 3u);
  auto* circle = static_cast<const b2CircleShape*>(ring->Fixture()->GetShape());
  EXPECT_FLOAT_EQ(circle->m_p.x, 5.0f);
  EXPECT_FLOAT_EQ(circle->m_radius, 2.0f);

  Phy2DBody* visitor = MakeBody(w.scene, {Circle(12, 0, 1)}, 2);
  w.Steps(1);
  holder->CollectContacts();
  ASSERT_EQ(ring->ContactBodies().Count(), 1);
  EXPECT_EQ(ring->ContactBodies().Get(0), visitor);
  ASSERT_EQ(ring->ContactManifolds().Count(), 1);
  EXPECT_GT(ring->ContactManifolds().Get(0)->pointCount, 0);
  EXPECT_EQ(box->ContactBodies().Count(), 0);
  // Sensor fixtures are not the body's own: no body contact.
  EXPECT_EQ(holder->GetCollisionList(PHY2D_SIDE_BODY).Count(), 0);

  ring->SetParam(Phy2DSensor::kEnabled, 0);
  ring->SetParam(Phy2DSensor::kMask, 0x00F0);
  ring->SetParam(Phy2DSensor::kCategory, 0x0002);
  EXPECT_EQ(ring->GetParam(Phy2DSensor::kEnabled), 0);
  EXPECT_EQ(ring->GetParam(Phy2DSensor::kMask), 0x00F0);
  EXPECT_EQ(ring->GetParam(Phy2DSensor::kCategory), 0x0002);
  w.Steps(1);
  holder->CollectContacts();
  EXPECT_EQ(ring->ContactBodies().Count(), 0);

  holder->RemoveSensor(box);
  EXPECT_EQ(holder->Sensors().Count(), 2);
}

TEST(Phy2DSensors, SurviveAPhysicsResetAndKeepReporting) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* holder = MakeBody(w.scene, {Rect(0, 0, 2, 2)}, 0);
  Phy2DSensor* ring = holder->AddSensorCircle(5, 0, 2);
  ring->SetParam(Phy2DSensor::kCategory, 0x0008);
  holder->SetPosition(100, 100);
  w.manager.ResetPhysics();
  ASSERT_NE(ring->Fixture(), nullptr);
  EXPECT_EQ(ring->Fixture()->GetBody(), holder->Body());
  EXPECT_EQ(ring->GetParam(Phy2DSensor::kCategory), 0x0008);
  Phy2DBody* visitor = MakeBody(w.scene, {Circle(6, 0, 1)}, 2);
  w.Steps(1);
  holder->CollectContacts();
  ASSERT_EQ(ring->ContactBodies().Count(), 1);
  EXPECT_EQ(ring->ContactBodies().Get(0), visitor);
}

TEST(Phy2DContacts, DeletedBodyLeavesTheOtherBodiesLists) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* a = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  Phy2DBody* b = MakeBody(w.scene, {Circle(1.5f, 0, 1)}, 2);
  a->SetRecordImpulses(true);
  w.Steps(1);
  ASSERT_EQ(a->GetCollisionList(PHY2D_SIDE_BODY).Count(), 1);
  ASSERT_GT(a->GetImpulses().count, 0);
  w.scene->DeleteBody(b);
  EXPECT_FALSE(w.scene->HasBody(b));
  EXPECT_EQ(a->GetCollisionList(PHY2D_SIDE_BODY).Count(), 0);
  EXPECT_EQ(a->GetImpulses().count, 0);
}

// Impulses: a box resting on the ground takes m·g·dt per step through its
// contact, reported divided by the scene scale.
class Phy2DImpulseScale : public testing::TestWithParam<float> {};

TEST_P(Phy2DImpulseScale, RecordedPerPartnerAndDividedByTheScale) {
  const float s = GetParam();
  const float dt = 1.0f / 60.0f;
  World w(dt);
  w.scene->SetScale(s);
  w.scene->SetGravity(0, 10 / s);  // the same physics either way
  Phy2DBody* ground = MakeBody(w.scene, {Rect(0, 1 * s, 20 * s, 2 * s)}, 0);
  Phy2DBody* box = MakeBody(w.scene, {Rect(0, -0.5f * s, 1 * s, 1 * s)}, 2);
  box->SetSleepingAllowed(false);  // a sleeping contact is not solved
  ground->SetRecordImpulses(true);
  w.Steps(120);
  Phy2DImpulses got = ground->GetImpulses();
  ASSERT_EQ(got.count, 1);
  EXPECT_EQ(got.partners[0], box);
  EXPECT_EQ(box->GetImpulses().count, 0);  // the box does not record
  const float expected = box->Body()->GetMass() * 10.0f * dt / s;
  EXPECT_NEAR(got.vectors[0].x + got.vectors[0].y, expected, 0.05f * expected);
}

INSTANTIATE_TEST_SUITE_P(Scales, Phy2DImpulseScale, testing::Values(1.0f, 2.0f, 10.0f));

TEST(Phy2DImpulses, ASinglePointContactHasNoSecondImpulse) {
  World w;
  Phy2DBody* ground = MakeBody(w.scene, {Rect(0, 1, 20, 2)}, 0);
  Phy2DBody* ball = MakeBody(w.scene, {Circle(0, -0.5f, 0.5f)}, 2);
  ball->SetSleepingAllowed(false);
  ball->SetRecordImpulses(true);
  ground->SetRecordImpulses(true);
  w.Steps(60);
  Phy2DImpulses got = ball->GetImpulses();
  ASSERT_EQ(got.count, 1);
  EXPECT_EQ(got.partners[0], ground);
  EXPECT_GT(got.vectors[0].x, 0.0f);
  EXPECT_EQ(got.vectors[0].y, 0.0f);
  EXPECT_EQ(ground->GetImpulses().partners[0], ball);
  EXPECT_EQ(ground->GetImpulses().vectors[0].x, got.vectors[0].x);
}

TEST(Phy2DImpulses, NoneForAContactWithAFluidParticle) {
  World w;
  Phy2DBody* ground = MakeBody(w.scene, {Rect(0, 1, 20, 2)}, 0);
  ground->SetRecordImpulses(true);
  Phy2DUserData particle_record{PHY2D_USER_FLUID_PARTICLE, nullptr};
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(0, -0.2f);
  def.userData.pointer = reinterpret_cast<uintptr_t>(&particle_record);
  b2Body* particle = w.scene->World()->CreateBody(&def);
  b2CircleShape drop;
  drop.m_radius = 0.2f;
  particle->CreateFixture(&drop, 1.0f);
  w.Steps(30);
  EXPECT_EQ(ground->GetImpulses().count, 0);
  ASSERT_NE(w.scene->LastContactA(), nullptr);  // the contact was solved
  EXPECT_TRUE(w.scene->LastContactA()->kind == PHY2D_USER_FLUID_PARTICLE ||
              w.scene->LastContactB()->kind == PHY2D_USER_FLUID_PARTICLE);
}

// Scene joints give up their Box2D joint when one of their bodies goes, and
// never keep a pointer to a joint the world freed.
TEST(Phy2DJoints, SceneJointsLetGoWhenTheirBodyGoes) {
  World w;
  Phy2DBody* a = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  Phy2DBody* b = MakeBody(w.scene, {Circle(3, 0, 1)}, 2);
  Phy2DBody* c = MakeBody(w.scene, {Circle(6, 0, 1)}, 2);
  auto attach = [&](Phy2DBody* x, Phy2DBody* y) {
    b2RevoluteJointDef def;
    def.Initialize(x->Body(), y->Body(), x->Body()->GetPosition());
    auto* joint = new Phy2DJoint(w.scene);
    joint->Attach(2, w.scene->World()->CreateJoint(&def));
    w.scene->AddJoint(joint);
    return joint;
  };
  Phy2DJoint* ab = attach(a, b);
  Phy2DJoint* bc = attach(b, c);
  Phy2DPtrList<Phy2DJoint> on_b;
  b->GetJoints(&on_b);
  EXPECT_EQ(on_b.Count(), 2);

  w.manager.ResetPhysics();  // a rebuild drops the body's joints
  EXPECT_EQ(ab->Joint(), nullptr);
  EXPECT_EQ(ab->Kind(), 0);
  EXPECT_EQ(bc->Joint(), nullptr);
  EXPECT_EQ(w.scene->World()->GetJointCount(), 0);
  EXPECT_EQ(w.scene->Joints().Count(), 2);  // the objects stay until deleted

  Phy2DJoint* again = attach(a, c);
  w.scene->DeleteBody(c);
  EXPECT_EQ(again->Joint(), nullptr);
  w.scene->DeleteJoint(ab);
  EXPECT_EQ(w.scene->Joints().Count(), 2);

  // A joint to a body of the world's own, which only the world destroys.
  b2BodyDef def;
  b2Body* stray = w.scene->World()->CreateBody(&def);
  b2WeldJointDef weld;
  weld.Initialize(stray, a->Body(), b2Vec2(0, 0));
  auto* held = new Phy2DJoint(w.scene);
  held->Attach(8, w.scene->World()->CreateJoint(&weld));
  w.scene->AddJoint(held);
  w.scene->World()->DestroyBody(stray);  // says goodbye to the joint
  EXPECT_EQ(held->Joint(), nullptr);
  w.scene->Clear();
  EXPECT_EQ(w.scene->Joints().Count(), 0);
}
