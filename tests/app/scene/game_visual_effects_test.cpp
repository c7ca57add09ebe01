// The game's visual-effect emission on definitions loaded from effect files
// written by the tests: plane, billboard and mesh particles, their counts,
// the values each draws (in a fixed order from the seeded generator), the
// emitter shapes, the groups a burst cycles through and the definitions that
// make nothing.
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/maths/scalar_helpers.h"
#include "scene3d/particle_manager.h"
#include "scene3d/visual_effect.h"
#include "tests/app/bmp_file.h"
#include "tests/app/scene_object_fixture.h"
#include "tests/script/compiler/disk_script_support.h"

namespace {

constexpr float kHalfCircle = 3.14159265f;

// An effect file needs its "genType"; a point emitter unless the properties say.
std::string EffectScript(const std::string& name, const std::string& properties) {
  const std::string shape = properties.find("genType =") == std::string::npos ? "    genType = 0;\n" : "";
  return "class " + name + " {\n  properties:\n" + shape + properties + "\n  state \"Initial\" { }\n}\n";
}

class GameVisualEffects : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    rtest::InitRender(render_);
    const std::string media = media_.path() + "/";
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) kt::WriteSolidBmp(media_.File(name), 0x336699);
    const s3files::Bytes box = s3files::WriteMsh(sotest::CubeModel());
    kt::WriteFileText(media_.File("box.msh"), std::string(box.begin(), box.end()));
    host_.scripts = root_;
    host_.textures = host_.meshes = media;
    scene_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("fx"), QEN_String(""), &script_, &render_, nullptr, &host_);
  }
  void TearDown() override {
    scene_.reset();
    render_.ReleaseAllResources();
    sc::DiskScriptTest::TearDown();
  }
  // A definition from an effect file of these properties.
  VisualEffectDef* Load(const std::string& properties) {
    const std::string file = "fx" + std::to_string(++loaded_) + ".pi";
    Write(file, EffectScript("Fx" + std::to_string(loaded_), properties));
    VisualEffectDef* d = scene_->LoadVisualEffect(QEN_String(file.c_str()), false, nullptr, nullptr);
    EXPECT_NE(d, nullptr) << properties;
    return d;
  }
  QEN_Texture* Texture(const std::string& name) {
    kt::WriteSolidBmp(media_.File(name), 0x102030);
    return scene_->LoadTexture(QEN_String(name.c_str()), 1, nullptr);
  }
  ParticleManager& Manager() { return *scene_->GetParticleManager(); }
  const std::vector<Particle3D*>& Planes(int32_t layer = 0) { return Manager().Particles3D(layer); }
  const std::vector<ParticleGroup*>& Groups(int32_t layer = 0) { return Manager().Groups(layer); }

  kt::TempDir media_;
  Render render_;
  s3test::TestHost host_;
  std::unique_ptr<QEN_Scene> scene_;
  ::GameSceneObjects game_;
  int loaded_ = 0;
};

// The order the random values of a plane particle are drawn in, replayed
// from the same seed: the texture slot, rotation, rotation speed, speed,
// acceleration, colour, colour speed, life, then the three scale rows.
TEST_F(GameVisualEffects, PlaneParticlesDrawTheirValuesInOrder) {
  VisualEffectDef* d = Load(
      "    priority = 2; drawPriority = 4; drawFlags = 0x40; genNum_Min = 3; genNum_Max = 3;\n"
      "    texName = [\"a.bmp\", \"b.bmp\"]; genType_offPos = [1, 2, 3]; pivotX = 0.25; pivotY = 0.75; alphaRef = 9;\n"
      "    angle_Min = [0, 1, 2]; angle_Max = [1, 2, 3]; angleSpeed_Min = [0, 0, 0]; angleSpeed_Max = [1, 1, 1];\n"
      "    speed_Min = [-1, -2, -3]; speed_Max = [1, 2, 3]; acc_Min = [0, 0, -1]; acc_Max = [0, 1, 0];\n"
      "    color_Min = [100, 0, 10, 20]; color_Max = [200, 255, 10, 40];\n"
      "    colorSpeed_Min = [-2, 0, 0, 0]; colorSpeed_Max = [-1, 1, 0, 2];\n"
      "    life_Min = 10; life_Max = 20; scl_Min = [1, 2, 0]; scl_Max = [3, 4, 0];\n"
      "    sclSpeed_Min = [0, 0, 0]; sclSpeed_Max = [1, 0, 0]; sclAcc_Min = [0, 1, 1]; sclAcc_Max = [0, 2, 3];\n"
      "    sclRange_Min = [0.5, 0.5, 0.5]; sclRange_Max = [9, 8, 7]; physics = 1; physics_checkFloor = 1;\n"
      "    coefRest = 2.5;");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->textures.size(), 2u);
  d->color_range_min = 0x01020304u;
  RandomSeed(77);
  game_.EmitVisualEffect(d, Vec3(10, 20, 30), 2);
  ASSERT_EQ(Planes(2).size(), 6u);
  EXPECT_EQ(Manager().Count(), 6);

  RandomSeed(77);
  for (const Particle3D* p : Planes(2)) {
    EXPECT_EQ(p->texture, d->textures[static_cast<size_t>(RandomInt(0, 1))]);
    EXPECT_EQ(p->definition, d);
    EXPECT_EQ(p->mesh, nullptr);
    EXPECT_EQ(p->draw_flags, 0x40u);
    EXPECT_EQ(p->draw_priority, 4);
    const Vec3* rows[4][3] = {{&p->angle, &d->angle_min, &d->angle_max},
                              {&p->angle_speed, &d->angle_speed_min, &d->angle_speed_max},
                              {&p->velocity, &d->speed_min, &d->speed_max},
                              {&p->acceleration, &d->acc_min, &d->acc_max}};
    for (const auto& row : rows) {
      const float x = RandomFloat(row[1]->x, row[2]->x), y = RandomFloat(row[1]->y, row[2]->y);
      const float z = RandomFloat(row[1]->z, row[2]->z);
      EXPECT_FLOAT_EQ(row[0]->x, x);
      EXPECT_FLOAT_EQ(row[0]->y, y);
      EXPECT_FLOAT_EQ(row[0]->z, z);
    }
    const int lows[4] = {100, 0, 10, 20}, highs[4] = {200, 255, 10, 40};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p->color.c[i], static_cast<float>(RandomInt(lows[i], highs[i])));
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(p->color_speed.c[i], RandomFloat(d->color_speed_min[i], d->color_speed_max[i]));
    const float range_low[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(p->color_min.c[i], range_low[i]);
      EXPECT_FLOAT_EQ(p->color_max.c[i], 255.0f);
    }
    EXPECT_FLOAT_EQ(p->life, static_cast<float>(RandomInt(10, 20)));
    // z's minimum is 0: it copies x; y has a range of its own.
    const float sx = RandomFloat(1, 3), sy = RandomFloat(2, 4);
    EXPECT_FLOAT_EQ(p->scale.x, sx);
    EXPECT_FLOAT_EQ(p->scale.y, sy);
    EXPECT_FLOAT_EQ(p->scale.z, sx);
    // The speed's y and z minimums are 0: both copy x.
    const float vx = RandomFloat(0, 1);
    EXPECT_FLOAT_EQ(p->scale_speed.y, vx);
    EXPECT_FLOAT_EQ(p->scale_speed.z, vx);
    const float ax = RandomFloat(0, 0), ay = RandomFloat(1, 2), az = RandomFloat(1, 3);
    EXPECT_FLOAT_EQ(p->scale_acceleration.x, ax);
    EXPECT_FLOAT_EQ(p->scale_acceleration.y, ay);
    EXPECT_FLOAT_EQ(p->scale_acceleration.z, az);
    EXPECT_FLOAT_EQ(p->scale_min.x, 0.5f);
    EXPECT_FLOAT_EQ(p->scale_max.z, 7.0f);
    EXPECT_EQ(p->physics, 3u);
    EXPECT_FLOAT_EQ(p->restitution, 2.5f);
    EXPECT_FLOAT_EQ(p->position.x, 11.0f);
    EXPECT_FLOAT_EQ(p->position.y, 22.0f);
    EXPECT_FLOAT_EQ(p->position.z, 33.0f);
    EXPECT_EQ(p->alpha_ref, 9);
    EXPECT_FLOAT_EQ(p->pivot_x, 0.25f);
    EXPECT_FLOAT_EQ(p->pivot_y, 0.75f);
  }
}

// The billboard table's order: rotation, rotation speed, acceleration,
// colour, colour speed, life, the three size rows, the orbit, and the speed
// last; everything of length scaled.
TEST_F(GameVisualEffects, BillboardsDrawTheirValuesInOrderAndScale) {
  VisualEffectDef* d = Load(
      "    drawFlags = 0x10; blendMode = 8; genNum_Min = 2; genNum_Max = 2; texName = [\"a.bmp\"];\n"
      "    angle_Min = [0, 5, 5]; angle_Max = [1, 6, 6]; angleSpeed_Min = [1, 0, 0]; angleSpeed_Max = [2, 0, 0];\n"
      "    acc_Min = [-1, -1, -1]; acc_Max = [1, 1, 1]; speed_Min = [0, 1, 2]; speed_Max = [1, 2, 3];\n"
      "    color_Min = [0, 0, 0, 0]; color_Max = [255, 255, 255, 255]; colorSpeed_Min = [-3, -3, -3, -3];\n"
      "    colorSpeed_Max = [3, 3, 3, 3]; life_Min = 5; life_Max = 9; scl_Min = [1, 0, 0]; scl_Max = [2, 0, 0];\n"
      "    sclSpeed_Min = [0, 0, 0]; sclSpeed_Max = [1, 0, 0]; sclAcc_Min = [-1, 0, 0]; sclAcc_Max = [0, 0, 0];\n"
      "    alpha_out = 4; radius_out = 6; genType_offPos = [0, 0, 1];");
  ASSERT_NE(d, nullptr);
  d->scale = 2.0f;
  d->angle = 0.0f;
  d->orbit_angle_min = 0, d->orbit_angle_max = 1;
  d->orbit_radius_x_min = 1, d->orbit_radius_x_max = 2;
  d->orbit_radius_y_min = 3, d->orbit_radius_y_max = 4;
  d->orbit_speed_min = -1, d->orbit_speed_max = 1;
  d->size_limit_min = 0.5f, d->size_limit_max = 10.0f;
  RandomSeed(5);
  game_.EmitVisualEffect(d, Vec3(1, 1, 1), 1);
  ASSERT_EQ(Groups().size(), 1u);
  const ParticleGroup* group = Groups()[0];
  EXPECT_EQ(group->definition, d);
  ASSERT_EQ(group->particles.size(), 2u);
  EXPECT_TRUE(Planes().empty());

  RandomSeed(5);
  for (const Particle* p : group->particles) {
    EXPECT_EQ(p->draw_flags, 0x1010u);
    EXPECT_FLOAT_EQ(p->angle, RandomFloat(0, 1));
    EXPECT_FLOAT_EQ(p->angle_speed, RandomFloat(1, 2));
    for (const float* c : {&p->acceleration.x, &p->acceleration.y, &p->acceleration.z})
      EXPECT_FLOAT_EQ(*c, RandomFloat(-1, 1) * 2);
    for (float c : p->color.c) EXPECT_FLOAT_EQ(c, static_cast<float>(RandomInt(0, 255)));
    for (float c : p->color_speed.c) EXPECT_FLOAT_EQ(c, RandomFloat(-3, 3));
    EXPECT_FLOAT_EQ(p->life, static_cast<float>(RandomInt(5, 9)));
    EXPECT_FLOAT_EQ(p->size, RandomFloat(1, 2) * 2);
    EXPECT_FLOAT_EQ(p->size_speed, RandomFloat(0, 1) * 2);
    EXPECT_FLOAT_EQ(p->size_acceleration, RandomFloat(-1, 0) * 2);
    EXPECT_FLOAT_EQ(p->orbit_angle, RandomFloat(0, 1));
    EXPECT_FLOAT_EQ(p->orbit_radius_x, RandomFloat(1, 2) * 2);
    EXPECT_FLOAT_EQ(p->orbit_radius_y, RandomFloat(3, 4) * 2);
    EXPECT_FLOAT_EQ(p->orbit_angle_speed, RandomFloat(-1, 1));
    EXPECT_FLOAT_EQ(p->velocity.x, RandomFloat(0, 1) * 2);
    EXPECT_FLOAT_EQ(p->velocity.y, RandomFloat(1, 2) * 2);
    EXPECT_FLOAT_EQ(p->velocity.z, RandomFloat(2, 3) * 2);
    EXPECT_FLOAT_EQ(p->alpha_hold, 4.0f);
    EXPECT_FLOAT_EQ(p->size_hold, 6.0f);
    EXPECT_FLOAT_EQ(p->size_min, 1.0f);
    EXPECT_FLOAT_EQ(p->size_max, 20.0f);
    // A point emitter: the position only moves by the offset.
    EXPECT_FLOAT_EQ(p->centre.z, 2.0f);
    EXPECT_FLOAT_EQ(p->drawn.x, 1.0f);
    // Angle 0: both speed factors are the scale.
    EXPECT_FLOAT_EQ(p->velocity_factor_x, 2.0f);
    EXPECT_FLOAT_EQ(p->velocity_factor_y, 2.0f);
  }
}

TEST_F(GameVisualEffects, SpeedFactorsOfBillboardsFollowTheEmissionAngle) {
  VisualEffectDef* d = Load("    drawFlags = 0; genNum_Min = 1; genNum_Max = 1; texName = [\"a.bmp\"];");
  ASSERT_NE(d, nullptr);
  struct Case {
    float angle, factor, scale;
    float x, y;
  };
  const Case cases[] = {
      {0.0f, 5.0f, 2.0f, 2.0f, 2.0f},
      {-1.0f, 1.0f, 1.0f, std::cos(-1.0f), -std::sin(-1.0f)},
      {kHalfCircle / 2, 3.0f, 2.0f, std::cos(kHalfCircle / 2) * 6.0f, -6.0f},
      {kHalfCircle, 0.5f, 4.0f, -2.0f, -(4.0f * std::sin(kHalfCircle) * 0.5f)},
  };
  for (const Case& c : cases) {
    d->angle = c.angle, d->angle_factor = c.factor, d->scale = c.scale;
    Manager().Clear();
    game_.EmitVisualEffect(d, Vec3(0, 0, 0), 1);
    ASSERT_EQ(Manager().Count(), 1) << c.angle;
    const Particle* p = Groups()[0]->particles[0];
    EXPECT_NEAR(p->velocity_factor_x, c.x, 1e-5f) << c.angle;
    EXPECT_NEAR(p->velocity_factor_y, c.y, 1e-5f) << c.angle;
  }
}

TEST_F(GameVisualEffects, CountsAreTheDrawnNumberTimesTheMultiplier) {
  struct Case {
    const char* flags;
    int32_t gen_min, gen_max, count;
    int expected_min, expected_max;
  };
  // Minimum above maximum draws within the swapped range.
  const Case cases[] = {
      {"drawFlags = 2048;", 3, 3, 2, 6, 6},  {"drawFlags = 0;", 3, 3, 2, 6, 6},
      {"drawFlags = 0x100;", 3, 3, 0, 0, 0}, {"drawFlags = 0;", 0, 0, 5, 0, 0},
      {"drawFlags = 0x80;", 2, 2, -3, 0, 0}, {"drawFlags = 0;", 5, 3, 1, 3, 5},
      {"drawFlags = 0x40;", 5, 3, 2, 6, 10},
  };
  for (const Case& c : cases) {
    VisualEffectDef* d =
        Load(std::string("    texName = [\"a.bmp\"]; ") + c.flags + " genNum_Min = " + std::to_string(c.gen_min) +
             "; genNum_Max = " + std::to_string(c.gen_max) + ";");
    ASSERT_NE(d, nullptr);
    const bool planes = d->draw_flags & 0x9C0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      Manager().Clear();
      RandomSeed(seed);
      game_.EmitVisualEffect(d, Vec3(0, 0, 0), c.count);
      const int made = Manager().Count();
      EXPECT_GE(made, c.expected_min) << c.flags << " " << c.gen_min << " " << c.count;
      EXPECT_LE(made, c.expected_max) << c.flags << " " << c.gen_min << " " << c.count;
      EXPECT_EQ(static_cast<int>(Planes().size()), planes ? made : 0) << c.flags;
      if (made) {
        EXPECT_EQ(made % (c.count > 0 ? c.count : 1), 0) << c.flags;
      }
    }
  }
}

TEST_F(GameVisualEffects, BillboardsCycleThroughTheGroupsAcrossBursts) {
  VisualEffectDef* d = Load(
      "    drawFlags = 0; priority = 5; drawPriority = 6; genNum_Min = 2; genNum_Max = 2;\n"
      "    texName = [\"a.bmp\", \"b.bmp\", \"c.bmp\"];");
  ASSERT_NE(d, nullptr);
  auto counts = [&] {
    std::vector<size_t> n;
    for (const QEN_Texture* t : d->textures)
      for (const ParticleGroup* g : Groups(5))
        if (g->texture == t) n.push_back(g->particles.size());
    return n;
  };
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 2);
  ASSERT_EQ(Groups(5).size(), 3u);
  for (const ParticleGroup* g : Groups(5)) {
    EXPECT_EQ(g->draw_priority, 6);
    EXPECT_EQ(g->definition, d);
  }
  // Slots 0, 1, 2, 0; the next burst starts at 1: 1, 2, 0, 1.
  EXPECT_EQ(counts(), (std::vector<size_t>{2, 1, 1}));
  EXPECT_EQ(d->next_texture, 1);
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 2);
  EXPECT_EQ(counts(), (std::vector<size_t>{3, 3, 2}));
  EXPECT_EQ(d->next_texture, 2);
  // Two textures left: the kept index wraps onto what there is.
  d->textures.pop_back();
  Manager().Clear();
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 1);
  EXPECT_EQ(counts(), (std::vector<size_t>{1, 1}));
  EXPECT_EQ(d->next_texture, 0);
}

TEST_F(GameVisualEffects, ABurstUsesAtMostThirtyTwoTextures) {
  VisualEffectDef* d = Load("    drawFlags = 0; genNum_Min = 33; genNum_Max = 33; texName = [\"a.bmp\"];");
  ASSERT_NE(d, nullptr);
  for (int i = 1; i < 34; ++i) d->textures.push_back(Texture("t" + std::to_string(i) + ".bmp"));
  ASSERT_EQ(d->textures.size(), 34u);
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 1);
  // Billboards: 32 groups; the 33rd particle goes round to the first.
  ASSERT_EQ(Groups().size(), 32u);
  EXPECT_EQ(Groups()[0]->texture, d->textures[0]);
  EXPECT_EQ(Groups()[0]->particles.size(), 2u);
  EXPECT_EQ(Groups()[31]->particles.size(), 1u);
  for (const ParticleGroup* g : Groups()) EXPECT_NE(g->texture, d->textures[32]);
  EXPECT_EQ(d->next_texture, 1);

  // Planes pick among the first 32 only.
  Manager().Clear();
  RandomSeed(3);
  d->draw_flags = 0x800;
  d->gen_min = d->gen_max = 400;
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 1);
  ASSERT_EQ(Planes().size(), 400u);
  std::set<const QEN_Texture*> used;
  for (const Particle3D* p : Planes()) used.insert(p->texture);
  EXPECT_EQ(used.size(), 32u);
  EXPECT_EQ(used.count(d->textures[32]) + used.count(d->textures[33]), 0u);
}

TEST_F(GameVisualEffects, CircleEmittersSpreadBillboardsAndKeepTheirAngles) {
  VisualEffectDef* d = Load(
      "    drawFlags = 0; genNum_Min = 3; genNum_Max = 3; texName = [\"a.bmp\"]; genType = 1;\n"
      "    genType_radius = [10, 10, 4]; genType_angleSpeed = [0.5, 0.5, 0.25]; genType_offPos = [0, 0, 1];");
  ASSERT_NE(d, nullptr);
  game_.EmitVisualEffect(d, Vec3(100, 200, 300), 1);
  game_.EmitVisualEffect(d, Vec3(100, 200, 300), 1);
  const auto& particles = Groups()[0]->particles;
  ASSERT_EQ(particles.size(), 6u);
  for (size_t i = 0; i < particles.size(); ++i) {
    const float a = 0.5f * static_cast<float>(i);
    EXPECT_NEAR(particles[i]->centre.x, 100.0f + 10.0f * std::cos(a), 1e-3f) << i;
    EXPECT_NEAR(particles[i]->centre.y, 200.0f + 10.0f * std::sin(a), 1e-3f) << i;
    EXPECT_FLOAT_EQ(particles[i]->centre.z, 301.0f) << i;
    EXPECT_FLOAT_EQ(particles[i]->drawn.x, particles[i]->centre.x) << i;
  }
  EXPECT_FLOAT_EQ(d->gen_angle.x, 3.0f);
  EXPECT_FLOAT_EQ(d->gen_angle.z, 0.0f);

  // Shape 2 adds the z wave; the scale widens every radius.
  Manager().Clear();
  d->gen_type = 2;
  d->gen_angle = Vec3(0, 0, 0);
  d->scale = 2.0f;
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 1);
  const auto& waved = Groups()[0]->particles;
  ASSERT_EQ(waved.size(), 3u);
  for (size_t i = 0; i < waved.size(); ++i) {
    const float a = 0.5f * static_cast<float>(i), z = 0.25f * static_cast<float>(i);
    EXPECT_NEAR(waved[i]->centre.x, 20.0f * std::cos(a), 1e-3f) << i;
    EXPECT_NEAR(waved[i]->centre.z, 1.0f + 8.0f * std::sin(z), 1e-3f) << i;
  }
  EXPECT_FLOAT_EQ(d->gen_angle.z, 0.75f);

  // Planes ignore the shape: no angle moves.
  Manager().Clear();
  d->draw_flags = 0x800;
  game_.EmitVisualEffect(d, Vec3(5, 5, 5), 1);
  EXPECT_FLOAT_EQ(d->gen_angle.x, 1.5f);
  for (const Particle3D* p : Planes()) EXPECT_FLOAT_EQ(p->position.x, 5.0f);
}

TEST_F(GameVisualEffects, LifeRules) {
  host_.ftime = 2.5f;
  struct Case {
    uint32_t flags;
    bool mesh;
    int32_t life_min, life_max;
    float expected;
  };
  // -1: alpha over alpha speed; -2: a still texture's one frame in frame
  // time, for planes only; elsewhere -2 is a plain lower bound.
  const Case cases[] = {
      {0x800, false, -1, 0, 51.0f}, {0, false, -1, 0, 51.0f}, {0, true, -1, 0, 51.0f},    {0x800, false, -2, 9, 2.5f},
      {0, false, -2, -2, -2.0f},    {0, true, -2, -2, -2.0f}, {0x800, false, 7, 7, 7.0f}, {0, false, 30, 30, 30.0f},
  };
  for (const Case& c : cases) {
    VisualEffectDef* d =
        Load(std::string("    genNum_Min = 1; genNum_Max = 1; color_Min = [255, 0, 0, 0];\n") +
             "    color_Max = [255, 0, 0, 0]; colorSpeed_Min = [-5, 0, 0, 0]; colorSpeed_Max = [-5, 0, 0, 0];\n" +
             (c.mesh ? "    mshName = [\"box.msh\"];" : "    texName = [\"a.bmp\"];"));
    ASSERT_NE(d, nullptr);
    d->draw_flags = c.flags;
    d->life_min = c.life_min, d->life_max = c.life_max;
    Manager().Clear();
    game_.EmitVisualEffect(d, Vec3(0, 0, 0), 1);
    ASSERT_EQ(Manager().Count(), 1);
    const float life = (c.flags & 0x9C0) || c.mesh ? Planes()[0]->life : Groups()[0]->particles[0]->life;
    EXPECT_FLOAT_EQ(life, c.expected) << c.flags << " mesh " << c.mesh << " life " << c.life_min;
  }
}

TEST_F(GameVisualEffects, MeshParticlesDrawEveryAxisAndComeWithTheTexturedOnes) {
  VisualEffectDef* d = Load(
      "    drawFlags = 0; genNum_Min = 2; genNum_Max = 2; texName = [\"a.bmp\"]; mshName = [\"box.msh\"];\n"
      "    priority = 3; drawPriority = 7; scl_Min = [1, 0, 0]; scl_Max = [2, 5, 5]; alphaRef = 4;\n"
      "    genType_offPos = [1, 1, 1]; pivotX = 3;");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->meshes.size(), 1u);
  game_.EmitVisualEffect(d, Vec3(2, 2, 2), 3);
  EXPECT_EQ(Groups(3).size(), 1u);
  EXPECT_EQ(Groups(3)[0]->particles.size(), 6u);
  ASSERT_EQ(Planes(3).size(), 6u);
  for (const Particle3D* p : Planes(3)) {
    EXPECT_EQ(p->mesh, d->meshes[0]);
    EXPECT_EQ(p->texture, nullptr);
    EXPECT_EQ(p->draw_flags, 0u);
    EXPECT_EQ(p->draw_priority, 7);
    EXPECT_EQ(p->alpha_ref, 4);
    EXPECT_FLOAT_EQ(p->pivot_x, 0.0f);
    EXPECT_FLOAT_EQ(p->position.y, 3.0f);
    // y and z draw ranges of their own, even from a minimum of 0.
    EXPECT_NE(p->scale.y, p->scale.x);
    EXPECT_GE(p->scale.y, 0.0f);
    EXPECT_LE(p->scale.y, 5.0f);
  }
  // Textured planes of the same ranges copy x into y.
  Manager().Clear();
  d->draw_flags = 0x800;
  d->meshes.clear();
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 1);
  ASSERT_EQ(Planes(3).size(), 2u);
  for (const Particle3D* p : Planes(3)) EXPECT_FLOAT_EQ(p->scale.y, p->scale.x);
}

TEST_F(GameVisualEffects, AnEmptyMeshSlotLogsOncePerPass) {
  VisualEffectDef* d = Load("    genNum_Min = 2; genNum_Max = 2; mshName = [\"box.msh\"];");
  ASSERT_NE(d, nullptr);
  d->name = QEN_String("sparks");
  // What VisualEffect_SetMesh leaves for a null handle.
  d->meshes[0] = nullptr;
  kt::LogCapture log;
  game_.EmitVisualEffect(d, Vec3(0, 0, 0), 3);
  EXPECT_EQ(Manager().Count(), 0);
  EXPECT_EQ(log.lines().size(), 6u);
  EXPECT_TRUE(log.Contains("Mesh not found in _effect sparks"));
}

TEST_F(GameVisualEffects, DefinitionsThatMakeNothing) {
  VisualEffectDef* plain = Load("    genNum_Min = 4; genNum_Max = 4; texName = [\"a.bmp\"];");
  VisualEffectDef* empty = Load("    genNum_Min = 4; genNum_Max = 4;");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(empty, nullptr);
  kt::LogCapture log;
  game_.EmitVisualEffect(nullptr, Vec3(0, 0, 0), 1);
  game_.EmitVisualEffect(empty, Vec3(0, 0, 0), 1);
  plain->kind = 1;
  game_.EmitVisualEffect(plain, Vec3(0, 0, 0), 1);
  EXPECT_EQ(Manager().Count(), 0);
  plain->kind = 0;
  plain->draw_flags = 0;
  plain->gen_type = 1;
  plain->gen_angle_step = Vec3(1, 1, 1);
  plain->kind = 1;
  game_.EmitVisualEffect(plain, Vec3(0, 0, 0), 1);
  EXPECT_FLOAT_EQ(plain->gen_angle.x, 0.0f);
  EXPECT_EQ(plain->next_texture, 0);
  EXPECT_TRUE(log.lines().empty());
  // A texture slot a script emptied makes no particle and no group.
  plain->kind = 0;
  plain->textures[0] = nullptr;
  game_.EmitVisualEffect(plain, Vec3(0, 0, 0), 1);
  plain->draw_flags = 0x800;
  game_.EmitVisualEffect(plain, Vec3(0, 0, 0), 1);
  EXPECT_TRUE(Groups().empty());
  EXPECT_EQ(Planes().size(), 4u);
  for (const Particle3D* p : Planes()) EXPECT_EQ(p->texture, nullptr);
}

TEST_F(GameVisualEffects, TheSameSeedRepeatsABurst) {
  VisualEffectDef* d = Load(
      "    genNum_Min = 2; genNum_Max = 9; texName = [\"a.bmp\", \"b.bmp\"]; mshName = [\"box.msh\"];\n"
      "    speed_Min = [-1, -1, -1]; speed_Max = [1, 1, 1]; life_Min = 1; life_Max = 50;\n"
      "    color_Min = [0, 0, 0, 0]; color_Max = [255, 255, 255, 255]; scl_Min = [1, 1, 1]; scl_Max = [2, 3, 4];");
  ASSERT_NE(d, nullptr);
  auto burst = [&](uint32_t seed) {
    Manager().Clear();
    RandomSeed(seed);
    game_.EmitVisualEffect(d, Vec3(0, 0, 0), 2);
    std::vector<float> values;
    for (const Particle3D* p : Planes())
      values.insert(values.end(), {p->velocity.x, p->velocity.y, p->velocity.z, p->life, p->color.c[1], p->scale.z,
                                   p->texture ? 1.0f : 0.0f});
    return values;
  };
  const std::vector<float> first = burst(1234);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(burst(1234), first);
  EXPECT_NE(burst(4321), first);
}

}  // namespace
