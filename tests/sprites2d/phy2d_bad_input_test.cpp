// Values that would break Box2D's contract. The library is built with its
// assertions on, so a value that slipped through would abort this binary.
#include <gtest/gtest.h>

#include <limits>

#include "sprites2d/phy2d_box2d.h"
#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
}  // namespace

struct PolygonCase {
  const char* what;
  std::vector<Vec2> points;
  bool accepted;
};

class Phy2DPolygons : public testing::TestWithParam<PolygonCase> {};

TEST_P(Phy2DPolygons, OnlyPolygonsBox2DTakesBecomeFixtures) {
  World w;
  const PolygonCase& c = GetParam();
  Phy2DBody* body = MakeBody(w.scene, {Polygon(c.points)}, 2);
  ASSERT_NE(body, nullptr) << c.what;
  EXPECT_EQ(body->Fixtures().Count(), c.accepted ? 1 : 0) << c.what;
  w.Steps(2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Phy2DPolygons,
    testing::Values(
        PolygonCase{"triangle", {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, true},
        PolygonCase{"octagon",
                    {Vec2(1, 0), Vec2(0.7f, 0.7f), Vec2(0, 1), Vec2(-0.7f, 0.7f), Vec2(-1, 0), Vec2(-0.7f, -0.7f),
                     Vec2(0, -1), Vec2(0.7f, -0.7f)},
                    true},
        PolygonCase{"two points", {Vec2(0, 0), Vec2(1, 0)}, false},
        PolygonCase{"nine points",
                    {Vec2(1, 0), Vec2(0.7f, 0.7f), Vec2(0, 1), Vec2(-0.7f, 0.7f), Vec2(-1, 0), Vec2(-0.7f, -0.7f),
                     Vec2(0, -1), Vec2(0.7f, -0.7f), Vec2(0.9f, -0.3f)},
                    false},
        PolygonCase{"welded to two", {Vec2(0, 0), Vec2(1, 0), Vec2(1.001f, 0.001f)}, false},
        PolygonCase{"welded to three", {Vec2(0, 0), Vec2(1, 0), Vec2(1.001f, 0), Vec2(0, 1)}, true},
        PolygonCase{"collinear", {Vec2(0, 0), Vec2(1, 0), Vec2(2, 0)}, false},
        PolygonCase{"sliver", {Vec2(0, 0), Vec2(1, 0), Vec2(0.5f, 1e-7f)}, false},
        PolygonCase{"not finite", {Vec2(0, 0), Vec2(kNaN, 0), Vec2(0, 1)}, false},
        PolygonCase{"too far out", {Vec2(0, 0), Vec2(1e30f, 0), Vec2(0, 1)}, false},
        // its own inertia drowns in rounding next to mass × distance²
        PolygonCase{"small and far", {Vec2(1000, 0), Vec2(1000.2f, 0), Vec2(1000.2f, 0.2f), Vec2(1000, 0.2f)}, false},
        PolygonCase{"large and far", {Vec2(1000, 0), Vec2(1020, 0), Vec2(1020, 20), Vec2(1000, 20)}, true}),
    [](const testing::TestParamInfo<PolygonCase>& i) {
      std::string n = i.param.what;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(Phy2DBadInput, CirclesEdgesAndTypes) {
  World w;
  EXPECT_EQ(w.scene->CreateCircleBody(0, 0, 0, 2)->Fixtures().Count(), 0);
  EXPECT_EQ(w.scene->CreateCircleBody(0, 0, -1, 2)->Fixtures().Count(), 0);
  EXPECT_EQ(w.scene->CreateCircleBody(0, 0, kNaN, 2)->Fixtures().Count(), 0);
  EXPECT_EQ(w.scene->CreateCircleBody(kInf, 0, 1, 2)->Fixtures().Count(), 0);
  EXPECT_EQ(w.scene->CreateRectBody(0, 0, 0, 1, 2)->Fixtures().Count(), 0);
  EXPECT_EQ(w.scene->CreateCircleBody(1000, 370, 0.1f, 2)->Fixtures().Count(), 0);
  EXPECT_EQ(w.scene->CreateCircleBody(10, 0, 0.001f, 2)->Fixtures().Count(), 0);
  EXPECT_EQ(w.scene->CreateCircleBody(500, 300, 16, 2)->Fixtures().Count(), 1);
  // Two fixtures that each pass keep passing together, also after a density change.
  Phy2DBody* pair = MakeBody(w.scene, {Circle(900, 300, 5), Circle(800, -100, 5)}, 2);
  ASSERT_EQ(pair->Fixtures().Count(), 2);
  pair->SetDensity(40);
  pair->SetScale(3);
  EXPECT_GT(pair->Body()->GetInertia(), 0.0f);
  EXPECT_EQ(w.scene->CreateBody(nullptr, 0, 0, 0, 3), nullptr);
  EXPECT_EQ(w.scene->CreateCircleBody(0, 0, 1, -1), nullptr);
  EXPECT_EQ(MakeBody(w.scene, {Circle(0, 0, 1)}, 2, kNaN, 0), nullptr);  // shapes deleted: no leak
  Phy2DBody* mixed = MakeBody(w.scene, {Circle(kNaN, 0, 1), Rect(0, 0, 2, 4)}, 2);
  EXPECT_EQ(mixed->Fixtures().Count(), 1);
  EXPECT_FLOAT_EQ(mixed->GetWidth(), 2.0f);
  EXPECT_FLOAT_EQ(mixed->GetOffset().y, -2.0f);
  std::vector<Vec2> chain = {Vec2(0, 0), Vec2(kNaN, 1), Vec2(2, 2), Vec2(3, 2)};
  EXPECT_EQ(w.scene->CreateEdgeBody(chain.data(), 4, 0)->Fixtures().Count(), 1);
  w.Steps(3);
}

TEST(Phy2DBadInput, BodyCallsWithValuesOutsideTheContractDoNothing) {
  World w;
  Phy2DBody* body = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  body->SetPosition(kNaN, 0);
  body->SetAngle(kInf);
  body->SetLinearVelocity(kNaN, 1);
  body->SetAngularVelocity(kInf);
  body->ApplyForce(kNaN, 0, 0, 0);
  body->ApplyForceToCenter(0, kInf);
  body->ApplyTorque(kNaN);
  body->ApplyLinearImpulse(1, 1, kNaN, 0);
  body->ApplyAngularImpulse(kInf);
  body->SetDensity(-1);
  body->SetDensity(kNaN);
  body->SetFriction(kNaN);
  body->SetFriction(-0.5f);
  body->SetRestitution(-1);
  body->SetLinearDamping(-60);
  body->SetAngularDamping(-1);
  body->SetRestitution(kInf);
  body->SetMass(kNaN);
  body->SetGravityScale(kNaN);
  body->SetLinearDamping(kInf);
  body->SetAngularDamping(kNaN);
  body->SetScale(0);
  body->SetScale(kNaN);
  body->SetType(9);
  const float bad_sizes[8] = {1, 1, kNaN, 1, 1, 1, 1, 1};
  body->SetSideSensorSizes(bad_sizes);
  EXPECT_EQ(body->AddSensorCircle(0, 0, 0), nullptr);
  EXPECT_EQ(body->AddSensorRect(0, 0, 1, kNaN, 0), nullptr);
  Vec2 line[3] = {Vec2(0, 0), Vec2(1, 0), Vec2(2, 0)};
  EXPECT_EQ(body->AddSensorPolygon(line, 3), nullptr);
  EXPECT_EQ(body->Sensors().Count(), 0);
  EXPECT_EQ(body->GetPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(body->GetDensity(), 1.0f);
  EXPECT_FLOAT_EQ(body->GetFriction(), 0.6f);
  EXPECT_FLOAT_EQ(body->GetRestitution(), 0.1f);
  EXPECT_EQ(body->Body()->GetLinearDamping(), 0.0f);
  EXPECT_EQ(body->BodyScale(), 1.0f);
  EXPECT_EQ(body->Body()->GetType(), b2_dynamicBody);
  body->SetMass(-5);  // Box2D's own rule: a mass that is not positive is 1
  EXPECT_FLOAT_EQ(body->Body()->GetMass(), 1.0f);
  w.Steps(5);
  EXPECT_TRUE(std::isfinite(body->GetPosition().y));
  EXPECT_GT(body->GetPosition().y, 0.0f);
}

TEST(Phy2DBadInput, ScenesRefuseScalesAndStepsOutsideTheContract) {
  Phy2DScene zero;
  EXPECT_FALSE(zero.Init("z", 0, 10, 0));
  Phy2DScene negative;
  EXPECT_FALSE(negative.Init("n", 0, 10, -1));
  Phy2DScene nan_gravity;
  EXPECT_FALSE(nan_gravity.Init("g", kNaN, 10, 1));
  World w;
  w.scene->SetScale(0);
  EXPECT_EQ(w.scene->Scale(), 1.0f);
  w.scene->SetGravity(kInf, 0);
  EXPECT_EQ(w.scene->World()->GetGravity().x, 0.0f);
  Phy2DBody* body = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  w.manager.SetStepMode(0);
  w.manager.SetStepDivider(0);  // frame time / 0: no world step
  w.manager.Step(1);
  w.manager.SetStepMode(2);
  w.manager.SetFixedStep(kNaN);
  w.manager.Step(1);
  EXPECT_EQ(body->GetPosition().y, 0.0f);
  EXPECT_EQ(w.manager.StepCounter(), 2);
}

// Calls made from inside a world step (the world is locked) change nothing.
class MeddlingListener : public b2ContactListener {
 public:
  MeddlingListener(Phy2DScene* scene, Phy2DBody* victim) : scene_(scene), victim_(victim) {}
  void PostSolve(b2Contact*, const b2ContactImpulse*) override {
    ++calls;
    EXPECT_TRUE(scene_->World()->IsLocked());
    created = scene_->CreateCircleBody(0, 0, 1, 2);
    Vec2 edge[2] = {Vec2(0, 0), Vec2(1, 0)};
    created_edge = scene_->CreateEdgeBody(edge, 2, 0);
    victim_->SetPosition(100, 100);
    victim_->SetType(0);
    victim_->SetDensity(5);
    victim_->SetMass(10);
    victim_->SetScale(2);
    victim_->SetSideSensorsEnabled(true);
    victim_->Rebuild();
    sensor = victim_->AddSensorCircle(0, 0, 1);
    scene_->DeleteBody(victim_);
    scene_->Clear();
  }
  int calls = 0;
  Phy2DBody* created = nullptr;
  Phy2DBody* created_edge = nullptr;
  Phy2DSensor* sensor = nullptr;

 private:
  Phy2DScene* scene_;
  Phy2DBody* victim_;
};

TEST(Phy2DBadInput, NothingIsCreatedDestroyedOrChangedWhileTheWorldSteps) {
  World w;
  MakeBody(w.scene, {Rect(0, 1, 20, 2)}, 0);
  Phy2DBody* victim = MakeBody(w.scene, {Rect(0, -0.5f, 1, 1)}, 2);
  MeddlingListener meddler(w.scene, victim);
  w.scene->World()->SetContactListener(&meddler);
  w.Steps(3);
  w.scene->World()->SetContactListener(w.scene);
  EXPECT_GT(meddler.calls, 0);
  EXPECT_EQ(meddler.created, nullptr);
  EXPECT_EQ(meddler.created_edge, nullptr);
  EXPECT_EQ(meddler.sensor, nullptr);
  EXPECT_TRUE(w.scene->HasBody(victim));
  EXPECT_EQ(w.scene->Bodies().Count(), 2);
  EXPECT_EQ(victim->Body()->GetType(), b2_dynamicBody);
  EXPECT_FLOAT_EQ(victim->GetDensity(), 1.0f);
  EXPECT_EQ(victim->BodyScale(), 1.0f);
  EXPECT_EQ(victim->SideFixture(0), nullptr);
  EXPECT_LT(victim->GetPosition().y, 1.0f);
}

TEST(Phy2DBox2DBridge, PolygonCheckAgreesWithTheLibraryOnAcceptedShapes) {
  // Whatever the check lets through, the library builds into the same hull.
  const std::vector<std::vector<b2Vec2>> shapes = {
      {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1), b2Vec2(0.5f, 0.5f)},
      {b2Vec2(0, 0), b2Vec2(0.004f, 0), b2Vec2(0.004f, 0.004f)},
      {b2Vec2(3, 3), b2Vec2(3.0001f, 3), b2Vec2(4, 3), b2Vec2(3, 4)},
  };
  for (const auto& s : shapes) {
    if (!phy2d::PolygonAccepted(s.data(), static_cast<int>(s.size()))) continue;
    b2PolygonShape p;
    p.Set(s.data(), static_cast<int>(s.size()));
    EXPECT_GE(p.m_count, 3);
  }
  EXPECT_TRUE(phy2d::PolygonAccepted(shapes[0].data(), 5));
  EXPECT_FALSE(phy2d::PolygonAccepted(shapes[0].data(), 2));
  EXPECT_FALSE(phy2d::PolygonAccepted(nullptr, 3));
}
