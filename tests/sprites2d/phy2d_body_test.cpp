#include "sprites2d/phy2d_body.h"

#include <gtest/gtest.h>

#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

TEST(Phy2DBody, FirstBuildOfARectGetsTheDefaultMaterialAndBounds) {
  World w;
  Phy2DBody* body = MakeBody(w.scene, {Rect(0, 0, 2, 1)}, 2, 3, 4);
  ASSERT_EQ(body->Fixtures().Count(), 1);
  EXPECT_FLOAT_EQ(body->GetDensity(), 1.0f);
  EXPECT_FLOAT_EQ(body->GetFriction(), 0.6f);
  EXPECT_FLOAT_EQ(body->GetRestitution(), 0.1f);
  EXPECT_FALSE(body->GetSensorMode());
  EXPECT_EQ(body->GetCollisionCategory(0), 0x0001);
  EXPECT_EQ(body->GetCollisionMask(0), 0xFFFF);
  EXPECT_FLOAT_EQ(body->BoundsMin().x, -1.0f);
  EXPECT_FLOAT_EQ(body->BoundsMin().y, -0.5f);
  EXPECT_FLOAT_EQ(body->BoundsMax().x, 1.0f);
  EXPECT_FLOAT_EQ(body->BoundsMax().y, 0.5f);
  EXPECT_FLOAT_EQ(body->GetWidth(), 2.0f);
  EXPECT_FLOAT_EQ(body->GetHeight(), 1.0f);
  // Offset −(w·s/2 + ax, h·s/2 + ay), centre 0.
  EXPECT_FLOAT_EQ(body->GetOffset().x, -(1.0f + 3));
  EXPECT_FLOAT_EQ(body->GetOffset().y, -(0.5f + 4));
  EXPECT_EQ(body->Body()->GetType(), b2_dynamicBody);
  EXPECT_EQ(body->Type(), 2);
  EXPECT_EQ(body->UserData()->kind, PHY2D_USER_BODY);
  EXPECT_EQ(body->UserData()->owner, body);
  EXPECT_EQ(reinterpret_cast<const Phy2DUserData*>(body->Body()->GetUserData().pointer), body->UserData());
}

TEST(Phy2DBody, ShapesArriveInEngineUnitsAndSizesGoBackOut) {
  World w;
  w.scene->SetScale(10);
  Phy2DBody* body = MakeBody(w.scene, {Rect(10, 5, 20, 10)}, 0);
  EXPECT_FLOAT_EQ(body->BoundsMin().x, 0.0f);
  EXPECT_FLOAT_EQ(body->BoundsMax().x, 2.0f);
  EXPECT_FLOAT_EQ(body->BoundsMax().y, 1.0f);
  EXPECT_FLOAT_EQ(body->GetWidth(), 20.0f);
  EXPECT_FLOAT_EQ(body->GetHeight(), 10.0f);
  EXPECT_FLOAT_EQ(body->GetOffset().x, -10.0f);
  body->SetOffset(2, 3);
  body->SetPosition(50, 60);
  EXPECT_FLOAT_EQ(body->GetSpritePosition().x, 52.0f);
  EXPECT_FLOAT_EQ(body->GetSpritePosition().y, 63.0f);
}

TEST(Phy2DBody, BodyScaleRebuildKeepsEachFixturesMaterialAndFilter) {
  World w;
  Phy2DBody* body = MakeBody(w.scene, {Rect(0, 0, 2, 1), Circle(2, 0, 0.5f)}, 2);
  ASSERT_EQ(body->Fixtures().Count(), 2);
  body->SetDensity(3);
  body->SetFriction(0.9f);
  body->SetRestitution(0.4f);
  body->SetCollisionCategory(0, 0x0004);
  body->SetCollisionMask(1, 0x00F0);
  b2Filter group = body->Fixtures().Get(1)->GetFilterData();
  group.groupIndex = -3;
  body->Fixtures().Get(1)->SetFilterData(group);

  body->SetScale(2);
  ASSERT_EQ(body->Fixtures().Count(), 2);
  EXPECT_FLOAT_EQ(body->BoundsMin().x, -2.0f);
  EXPECT_FLOAT_EQ(body->BoundsMin().y, -1.0f);
  EXPECT_FLOAT_EQ(body->BoundsMax().x, 5.0f);
  EXPECT_FLOAT_EQ(body->GetWidth(), 7.0f);
  for (int i = 0; i < 2; ++i) {
    const b2Fixture* f = body->Fixtures().Get(i);
    EXPECT_FLOAT_EQ(f->GetDensity(), 3.0f);
    EXPECT_FLOAT_EQ(f->GetFriction(), 0.9f);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 0.4f);
  }
  EXPECT_EQ(body->GetCollisionCategory(0), 0x0004);
  EXPECT_EQ(body->GetCollisionMask(0), 0xFFFF);
  EXPECT_EQ(body->GetCollisionMask(1), 0x00F0);
  EXPECT_EQ(body->Fixtures().Get(1)->GetFilterData().groupIndex, -3);
  // Every coordinate scales with the body, the circle's centre included.
  auto* circle = static_cast<const b2CircleShape*>(body->Fixtures().Get(1)->GetShape());
  EXPECT_FLOAT_EQ(circle->m_radius, 1.0f);
  EXPECT_FLOAT_EQ(circle->m_p.x, 4.0f);
  auto* box = static_cast<const b2PolygonShape*>(body->Fixtures().Get(0)->GetShape());
  b2AABB aabb;
  box->ComputeAABB(&aabb, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
  EXPECT_NEAR(aabb.upperBound.x - aabb.lowerBound.x, 4.0f + 2 * b2_polygonRadius, 1e-5f);
}

struct EdgeCase {
  std::vector<Vec2> points;
  int fixtures;
};

class Phy2DEdgeChains : public testing::TestWithParam<EdgeCase> {};

TEST_P(Phy2DEdgeChains, OneEdgePerLongEnoughNeighbourPair) {
  World w;
  const EdgeCase& c = GetParam();
  Phy2DBody* body = w.scene->CreateEdgeBody(c.points.data(), static_cast<int>(c.points.size()), 0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Fixtures().Count(), c.fixtures);
  EXPECT_EQ(body->GetOffset().x, 0.0f);
  for (const b2Fixture* f : body->Fixtures()) {
    EXPECT_EQ(f->GetType(), b2Shape::e_edge);
    EXPECT_FALSE(static_cast<const b2EdgeShape*>(f->GetShape())->m_oneSided);
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, Phy2DEdgeChains,
                         testing::Values(EdgeCase{{Vec2(0, 0), Vec2(1, 0), Vec2(2, 1), Vec2(3, 1)}, 3},
                                         EdgeCase{{Vec2(0, 0)}, 0}, EdgeCase{{}, 0},
                                         // the middle pair is shorter than the linear slop
                                         EdgeCase{{Vec2(0, 0), Vec2(1, 0), Vec2(1.001f, 0), Vec2(2, 0)}, 2}));

TEST(Phy2DBody, RebuildReturnsToTheOriginWithCreationTypeAndDefaultMaterial) {
  World w;
  Phy2DBody* body = MakeBody(w.scene, {Rect(0, 0, 2, 1)}, 2);
  body->SetPosition(5, 6);
  body->SetAngle(1.0f);
  body->SetLinearVelocity(3, 4);
  body->SetType(0);
  body->SetDensity(7);
  body->SetFriction(0.05f);
  EXPECT_EQ(body->Body()->GetType(), b2_staticBody);
  w.manager.ResetPhysics();
  EXPECT_EQ(body->Body()->GetType(), b2_dynamicBody);
  EXPECT_EQ(body->GetPosition().x, 0.0f);
  EXPECT_EQ(body->GetPosition().y, 0.0f);
  EXPECT_EQ(body->GetAngle(), 0.0f);
  EXPECT_EQ(body->Body()->GetLinearVelocity().x, 0.0f);
  ASSERT_EQ(body->Fixtures().Count(), 1);
  EXPECT_FLOAT_EQ(body->GetDensity(), 1.0f);
  EXPECT_FLOAT_EQ(body->GetFriction(), 0.6f);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), 1);
}

TEST(Phy2DBody, SetMassScalesTheInertiaAboutTheCentre) {
  // A circle off the body origin: raising the mass while keeping the inertia
  // about the origin would leave a negative inertia about the centre.
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* body = MakeBody(w.scene, {Circle(5, 0, 0.5f)}, 2);
  const float mass = body->Body()->GetMass();
  const b2Vec2 c = body->Body()->GetLocalCenter();
  const float centred = body->Body()->GetInertia() - mass * b2Dot(c, c);
  ASSERT_GT(centred, 0.0f);

  body->SetMass(100);
  EXPECT_FLOAT_EQ(body->Body()->GetMass(), 100.0f);
  EXPECT_FLOAT_EQ(body->Body()->GetLocalCenter().x, 5.0f);
  const float after = body->Body()->GetInertia() - 100.0f * b2Dot(c, c);
  EXPECT_NEAR(after, centred * 100.0f / mass, 1e-2f * centred * 100.0f / mass);

  body->SetMass(0.01f);
  EXPECT_FLOAT_EQ(body->Body()->GetMass(), 0.01f);
  body->ApplyAngularImpulse(1.0f);
  w.Steps(1);
  EXPECT_TRUE(std::isfinite(body->Body()->GetAngularVelocity()));
  EXPECT_GT(body->Body()->GetAngularVelocity(), 0.0f);
}

TEST(Phy2DBody, ForcesAndImpulsesWakeADynamicBodyOnly) {
  World w;
  w.scene->SetGravity(0, 0);
  Phy2DBody* still = MakeBody(w.scene, {Circle(0, 0, 1)}, 0);
  Phy2DBody* moving = MakeBody(w.scene, {Circle(10, 0, 1)}, 2);
  moving->Body()->SetAwake(false);
  moving->ApplyLinearImpulse(2, 0, 10, 0);
  still->ApplyLinearImpulse(2, 0, 0, 0);
  still->SetLinearVelocity(1, 1);
  EXPECT_TRUE(moving->Body()->IsAwake());
  EXPECT_NEAR(moving->Body()->GetLinearVelocity().x, 2.0f / moving->Body()->GetMass(), 1e-5f);
  EXPECT_EQ(still->Body()->GetLinearVelocity().x, 0.0f);
}

TEST(Phy2DBody, FirstFixtureGettersAndIndexesPastTheFixturesAnswerZero) {
  World w;
  Vec2 one(0, 0);
  Phy2DBody* bare = w.scene->CreateEdgeBody(&one, 1, 0);
  ASSERT_NE(bare, nullptr);
  ASSERT_NE(bare->Body(), nullptr);
  EXPECT_EQ(bare->Fixtures().Count(), 0);
  EXPECT_EQ(bare->GetDensity(), 0.0f);
  EXPECT_EQ(bare->GetFriction(), 0.0f);
  EXPECT_EQ(bare->GetRestitution(), 0.0f);
  EXPECT_FALSE(bare->GetSensorMode());
  Phy2DBody* body = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  EXPECT_EQ(body->GetCollisionMask(1), 0);
  EXPECT_EQ(body->GetCollisionCategory(-1), 0);
  body->SetCollisionMask(1, 0x0F);  // ignored
  body->SetCollisionCategory(5, 0x0F);
  EXPECT_EQ(body->GetCollisionMask(0), 0xFFFF);
  EXPECT_EQ(body->GetCollisionCategory(0), 0x0001);
}
