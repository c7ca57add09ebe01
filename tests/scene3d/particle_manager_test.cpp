// Particles moved by the scene's frame time: billboards with velocity
// factors, orbits, alpha and size holds; 3-D particles landing on and
// bouncing off the floor; removal by what they draw; and the draw of a layer.
#include "scene3d/particle_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/maths/scalar_helpers.h"
#include "render/render_resources.h"
#include "scene3d/camera.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/effects_test_support.h"
#include "tests/scene3d/scene_test_support.h"

namespace {

ParticleColor Channels(float a, float r, float g, float b) {
  ParticleColor c;
  c.c[0] = a, c.c[1] = r, c.c[2] = g, c.c[3] = b;
  return c;
}

class ParticleTest : public testing::Test {
 protected:
  ParticleTest() : scene_(Vec3(100, 100, 100)) {
    scene_.Init(QEN_String("particles"), QEN_String(""), nullptr, nullptr, nullptr, &host_);
  }
  ParticleManager& Manager() { return *scene_.GetParticleManager(); }
  Particle* Billboard(int32_t layer = 0, QEN_Texture* key = nullptr) {
    Particle* p = Manager().GetGroup(layer, key)->NewParticle();
    p->life = 1000;
    p->color_max = Channels(255, 255, 255, 255);
    return p;
  }
  void Run(int updates) {
    for (int i = 0; i < updates; ++i) Manager().Update();
  }

  s3test::TestHost host_;
  QEN_Scene scene_;
};

TEST_F(ParticleTest, AFrameTimeOfZeroFreezesMotionAndDeath) {
  host_.ftime = 0;
  Particle* b = Billboard();
  b->life = 0.5f;
  b->velocity = Vec3(1, 1, 1);
  b->velocity_factor_x = b->velocity_factor_y = 1;
  b->size_speed = 3;
  Particle3D* p = Manager().NewParticle3D(2);
  p->life = 0.5f;
  p->velocity = Vec3(4, 4, 4);
  p->scale_max = Vec3(10, 10, 10);
  Run(5);
  ASSERT_EQ(Manager().Count(), 2);
  EXPECT_EQ(b->centre.x, 0.0f);
  EXPECT_EQ(b->size, 0.0f);
  EXPECT_EQ(p->position.z, 0.0f);
  host_.ftime = 1;
  Run(1);
  EXPECT_EQ(Manager().Count(), 0);  // both died in the first step that moved
  EXPECT_TRUE(Manager().Groups(0).empty());
}

TEST_F(ParticleTest, VelocityFactorsOfZeroLeaveOnlyZButTheOrbitStillMovesTheDrawnPosition) {
  Particle* p = Billboard();
  p->velocity = Vec3(50, 60, 2);
  p->acceleration = Vec3(5, 5, 1);
  p->orbit_radius_x = 10;
  p->orbit_radius_y = 20;
  p->orbit_angle_speed = 0.5f;
  Run(3);
  EXPECT_EQ(p->centre.x, 0.0f);
  EXPECT_EQ(p->centre.y, 0.0f);
  EXPECT_FLOAT_EQ(p->centre.z, 2 + 3 + 4);  // the velocity grows after each move
  // Drawn from the orbit angle before the third step: 1.0.
  EXPECT_FLOAT_EQ(p->drawn.x, std::cos(1.0f) * 10);
  EXPECT_FLOAT_EQ(p->drawn.y, std::sin(1.0f) * 20);

  Particle* q = Billboard();
  q->velocity = Vec3(2, 3, 0);
  q->velocity_factor_x = 0.5f, q->velocity_factor_y = -1;
  Run(2);
  EXPECT_FLOAT_EQ(q->centre.x, 2.0f);
  EXPECT_FLOAT_EQ(q->centre.y, -6.0f);
}

TEST_F(ParticleTest, AlphaHoldsAtItsMaximumThenFadesAtTheRateItRose) {
  Particle* p = Billboard();
  p->color = Channels(235, 0, 0, 0);
  p->color_speed = Channels(10, 0, 0, 0);
  p->alpha_hold = 10;
  std::vector<float> alphas;
  for (int i = 0; i < 20; ++i) {
    Run(1);
    alphas.push_back(p->color.c[0]);
    EXPECT_GE(p->color.c[0], 0.0f);
    EXPECT_LE(p->color.c[0], 255.0f);
  }
  EXPECT_EQ(alphas[0], 245.0f);
  EXPECT_EQ(alphas[1], 255.0f);  // clamped at the maximum
  // At 255 from the second step: the hold runs out in the eleventh at 255.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(alphas[i], 255.0f) << i;
  EXPECT_EQ(alphas[11], 245.0f);
  EXPECT_EQ(alphas[12], 235.0f);
  EXPECT_EQ(p->alpha_hold, 0.0f);
}

TEST_F(ParticleTest, SizeLimitsAndHold) {
  struct Case {
    float maximum, hold;
    std::vector<float> sizes;
  };
  const Case cases[] = {
      {0, 0, {4, 8, 12, 16, 20, 24}},   // no maximum: grows on
      {10, 0, {4, 8, 10, 10, 10, 10}},  // stops at the maximum
      {10, 2, {4, 8, 10, 10, 6, 2}},    // held two units, then shrinks
  };
  for (const Case& c : cases) {
    Particle* p = Billboard();
    p->size_speed = 4;
    p->size_max = c.maximum;
    p->size_hold = c.hold;
    for (float expected : c.sizes) {
      Run(1);
      EXPECT_FLOAT_EQ(p->size, expected) << "maximum " << c.maximum << " hold " << c.hold;
    }
    Manager().Clear();
  }
  Particle* small = Billboard();
  small->size = 5;
  small->size_speed = -2;
  small->size_min = 1;
  Run(3);
  EXPECT_EQ(small->size, 1.0f);
}

TEST_F(ParticleTest, ThreeDimensionalStepClampsScaleAndColourAndTurnsWithVelocity) {
  Particle3D* p = Manager().NewParticle3D(9);  // layer 9 & 7 = 1
  ASSERT_EQ(Manager().Particles3D(1).size(), 1u);
  p->life = 10;
  p->velocity = Vec3(1, 2, 3);
  p->acceleration = Vec3(0, 0, -1);
  p->scale = Vec3(1, 1, 1);
  p->scale_speed = Vec3(1, -1, 0);
  p->scale_min = Vec3(0, 0.5f, 0);
  p->scale_max = Vec3(1.5f, 2, 2);
  p->color = Channels(100, 250, 0, 0);
  p->color_speed = Channels(-60, 10, 0, 0);
  p->color_max = Channels(255, 255, 255, 255);
  p->physics = kParticlePhysics | kParticleAngleAsDir;
  Run(1);
  EXPECT_FLOAT_EQ(p->position.z, 3);
  EXPECT_FLOAT_EQ(p->velocity.z, 2);
  EXPECT_FLOAT_EQ(p->scale.x, 1.5f);
  EXPECT_FLOAT_EQ(p->scale.y, 0.5f);
  EXPECT_FLOAT_EQ(p->color.c[0], 40);
  EXPECT_FLOAT_EQ(p->color.c[1], 255);
  EXPECT_FLOAT_EQ(p->angle_speed.z, 2);  // the angle follows the velocity
  Run(1);
  EXPECT_FLOAT_EQ(p->color.c[0], 0);
}

class ParticleFloorTest : public ParticleTest {
 protected:
  ParticleFloorTest() : floor_(0, 0, 1000, 1000, 100, 0, 0) { s3effects::LayFloor(scene_, floor_); }
  Particle3D* Falling(float acceleration_z, float restitution) {
    Particle3D* p = Manager().NewParticle3D(0);
    p->life = 100;
    p->position = Vec3(150, 150, 1);
    p->velocity = Vec3(4, 6, -3);
    p->acceleration = Vec3(2, 2, acceleration_z);
    p->angle_speed = Vec3(1, 2, 3);
    p->scale = p->scale_max = Vec3(1, 1, 1);
    p->restitution = restitution;
    p->color_max = Channels(255, 255, 255, 255);
    p->physics = kParticlePhysics | kParticleCheckFloor;
    return p;
  }
  s3effects::PlaneFloor floor_;
};

TEST_F(ParticleFloorTest, ASlowFallLandsAndRests) {
  Particle3D* p = Falling(-0.005f, 2);
  Run(1);
  EXPECT_EQ(p->position.z, 0.0f);
  EXPECT_EQ(p->velocity.x, 0.0f);
  EXPECT_EQ(p->velocity.z, 0.0f);
  EXPECT_EQ(p->acceleration.z, 0.0f);
  EXPECT_EQ(p->angle_speed.y, 0.0f);
  const Vec3 rested = p->position;
  Run(3);
  EXPECT_EQ(p->position.x, rested.x);
}

TEST_F(ParticleFloorTest, AFastFallBouncesWithTheSpeedsDividedByTheRestitution) {
  RandomSeed(7);
  Particle3D* p = Falling(-1, 2);
  Run(1);
  EXPECT_EQ(p->position.z, 0.0f);
  // The velocity after the step, (6, 8, -4), bounces up at half speed and
  // scatters sideways by a factor in [-1, 1].
  EXPECT_FLOAT_EQ(p->velocity.z, 2.0f);
  EXPECT_LE(std::fabs(p->velocity.x), 6.0f);
  EXPECT_LE(std::fabs(p->velocity.y), 8.0f);
  EXPECT_NE(p->velocity.x, 6.0f);
  EXPECT_FLOAT_EQ(p->acceleration.x, 1.0f);
  EXPECT_FLOAT_EQ(p->acceleration.y, 1.0f);
  EXPECT_FLOAT_EQ(p->angle_speed.x, -0.5f);
  EXPECT_FLOAT_EQ(p->angle_speed.z, -1.5f);
}

TEST_F(ParticleFloorTest, ARestitutionOfZeroOrLessRestsInsteadOfDividing) {
  for (float restitution : {0.0f, -1.0f}) {
    Particle3D* p = Falling(-1, restitution);
    Run(1);
    EXPECT_EQ(p->position.z, 0.0f) << restitution;
    EXPECT_EQ(p->velocity.z, 0.0f) << restitution;
    EXPECT_TRUE(std::isfinite(p->angle_speed.x)) << restitution;
    EXPECT_EQ(p->acceleration.x, 0.0f) << restitution;
    Manager().Clear();
  }
}

TEST_F(ParticleTest, RemovalByDefinitionTextureMeshAndObject) {
  QEN_Texture a, b;
  QEN_Mesh mesh;
  auto* definition = reinterpret_cast<VisualEffectDef*>(&host_);  // only compared
  auto* object = reinterpret_cast<QEN_SceneObj*>(&scene_);
  Billboard(0, &a);
  Billboard(0, &a);
  Billboard(5, &b)->life = 1;
  Manager().GetGroup(5, &b)->definition = definition;
  Manager().GetGroup(6, &b)->object = object;
  Billboard(6, &b);
  Manager().NewParticle3D(1)->texture = &a;
  Manager().NewParticle3D(1)->mesh = &mesh;
  Manager().NewParticle3D(2)->definition = definition;
  Manager().NewParticle3D(3)->object = object;
  ASSERT_EQ(Manager().Count(), 8);
  Manager().RemoveByDefinition(definition);
  EXPECT_EQ(Manager().Count(), 6);
  EXPECT_TRUE(Manager().Groups(5).empty());
  Manager().RemoveByObject(object);
  EXPECT_EQ(Manager().Count(), 4);
  Manager().RemoveByMesh(&mesh);
  EXPECT_EQ(Manager().Count(), 3);
  Manager().RemoveByTexture(&a);
  EXPECT_EQ(Manager().Count(), 0);
  EXPECT_TRUE(Manager().Groups(0).empty());
}

// A deleted object takes the particles riding on it along, before it is
// freed: a later draw would otherwise ask a freed object for its dummies.
TEST_F(ParticleTest, DeletingAnObjectDropsItsParticles) {
  QEN_Texture key;
  auto* rider = new QEN_SceneObj(&scene_);
  auto* other = new QEN_SceneObj(&scene_);
  for (QEN_SceneObj* o : {rider, other}) {
    o->class_id_ = 14;
    scene_.AttachObject(o);
  }
  Manager().GetGroup(2, &key)->object = rider;
  Billboard(2, &key);
  Manager().NewParticle3D(1)->object = rider;
  Manager().NewParticle3D(1)->object = other;
  ASSERT_EQ(Manager().Count(), 3);
  scene_.DeleteObject(rider);
  EXPECT_EQ(Manager().Count(), 1);
  EXPECT_TRUE(Manager().Groups(2).empty());
  scene_.PurgeDeleted();
  EXPECT_EQ(Manager().Count(), 1) << "the other object's particle stays";
}

TEST_F(ParticleTest, APausedManagerNeitherMovesNorDeletes) {
  Particle* p = Billboard();
  p->life = 1;
  p->velocity.z = 3;
  scene_.Pause(kParticleSystemClass);
  EXPECT_EQ(Manager().paused, 1);
  Run(4);
  EXPECT_EQ(Manager().Count(), 1);
  EXPECT_EQ(p->centre.z, 0.0f);
  scene_.Resume(kParticleSystemClass);
  Run(1);
  EXPECT_EQ(Manager().Count(), 0);
}

TEST(ParticleColor, WordAndChannels) {
  EXPECT_EQ(ParticleManager::ColorWord(Channels(128.9f, 255, 1.5f, 0)), 0x80FF0100u);
  EXPECT_EQ(ParticleManager::ColorWord(Channels(256, 0, 0, 0)), 0x00000000u);  // masked to 8 bits
  const ParticleColor c = ParticleManager::SplitColor(0x80FF0A01u);
  EXPECT_EQ(c.c[0], 128.0f);
  EXPECT_EQ(c.c[1], 255.0f);
  EXPECT_EQ(c.c[2], 10.0f);
  EXPECT_EQ(c.c[3], 1.0f);
}

class ParticleDrawTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    scene_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("draw"), QEN_String(""), nullptr, &render, nullptr, &host_);
    MakeTexture(&white_, 1, 1, {0xffffffffu});
  }
  void TearDown() override {
    render.DiscardOperations(true, true, true);
    render.SetCamera(nullptr);
    scene_.reset();
  }
  ParticleManager& Manager() { return *scene_->GetParticleManager(); }

  s3test::TestHost host_;
  std::unique_ptr<QEN_Scene> scene_;
  QEN_Texture white_;
  QEN_Camera camera_;
};

TEST_F(ParticleDrawTest, ALayerQueuesItsPlanesWithTheParticleFlagAndAPausedManagerStillDraws) {
  Particle* p = Manager().GetGroup(4, &white_)->NewParticle();
  p->life = 5;
  p->size = 2;
  p->color = Channels(255, 10, 20, 30);
  Particle3D* plane = Manager().NewParticle3D(4);
  plane->life = 5;
  plane->texture = &white_;
  plane->scale = Vec3(1, 1, 1);
  plane->draw_flags = 0x40;

  Manager().Draw(4);
  EXPECT_TRUE(s3effects::Queued3D(render).empty());  // no camera: nothing

  render.SetCamera(camera_.View());
  Manager().Draw(3);
  EXPECT_TRUE(s3effects::Queued3D(render).empty());  // an empty layer queues nothing
  Manager().paused = 1;
  Manager().Draw(4);
  const std::vector<RenderOp*> queued = s3effects::Queued3D(render);
  ASSERT_EQ(queued.size(), 2u);
  for (RenderOp* op : queued) {
    ASSERT_EQ(op->type, static_cast<uint32_t>(RENDEROP_QUAD3D));
    EXPECT_TRUE(static_cast<RenderOpQuad3D*>(op)->flags & kParticleDrawFlag);
  }
}

// A mesh particle is drawn scaled, turned and placed: its queued world
// matrix carries the scale on the diagonal and the position as translation,
// not a matrix that folds every vertex onto the origin.
TEST_F(ParticleDrawTest, AMeshParticleIsQueuedScaledTurnedAndPlaced) {
  std::unique_ptr<QEN_Mesh> mesh(s3test::NewMesh("gem", 0));
  struct Case {
    Vec3 scale, angle, position;
  };
  const Case cases[] = {
      {Vec3(2, 3, 4), Vec3(0, 0, 0), Vec3(5, -6, 7)},
      {Vec3(1, 1, 1), Vec3(0, 0, 1.5707964f), Vec3(-1, 2, 3)},
  };
  render.SetCamera(camera_.View());
  for (const Case& c : cases) {
    Particle3D* p = Manager().NewParticle3D(2);
    p->life = 5;
    p->mesh = mesh.get();
    p->scale = c.scale;
    p->angle = c.angle;
    p->position = c.position;
  }
  Manager().Draw(2);
  const std::vector<RenderOp*> queued = s3effects::Queued3D(render);
  ASSERT_EQ(queued.size(), 2u);
  for (size_t i = 0; i < queued.size(); ++i) {
    ASSERT_EQ(queued[i]->type, static_cast<uint32_t>(RENDEROP_MESHDRAW));
    const auto* op = static_cast<RenderOpMeshDraw*>(queued[i]);
    Matrix scaling, turn, expected;
    Matrix::SetScaling(cases[i].scale, &scaling);
    Matrix::SetRotationEuler(cases[i].angle.x, cases[i].angle.y, cases[i].angle.z, &turn);
    Matrix::Multiply(&expected, scaling, turn);
    expected.SetTranslationRow(cases[i].position);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(op->world[k], expected.m[k / 4][k % 4], 1e-5f) << "case " << i << " at " << k;
  }
  Manager().Clear();
}

}  // namespace
