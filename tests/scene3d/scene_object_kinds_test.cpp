// The small object kinds of the application scene: lights, processes and
// particle systems run their scripts as each kind says, a reference moves as
// a plain object, particle systems emit into shared groups, 3-D sprites are
// measured on the screen, water leaves the view only beyond one clip plane,
// and the scene's end of initialisation starts processes and makes water
// static for the frame to move and draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/maths/scalar_helpers.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/particle_manager.h"
#include "scene3d/scene.h"
#include "scene3d/scene_light.h"
#include "scene3d/scene_particle_system.h"
#include "scene3d/scene_process.h"
#include "scene3d/scene_reference.h"
#include "scene3d/scene_sprite3d.h"
#include "scene3d/scene_water.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/support/test_support.h"

namespace {

::testing::AssertionResult VecIs(const Vec3& got, const Vec3& want) {
  if (got.x == want.x && got.y == want.y && got.z == want.z) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

// Every move of the state adds one to hp; "Start" sets it to 100.
const char* KindCounter(const char* base) {
  static std::string text;
  text = std::string("class Counter<") + base +
         "> { properties: hp : int = 0; function Start() { hp = 100; } state \"Initial\" { hp = hp + 1; } }";
  return text.c_str();
}

// The sound device's side: which sounds it was asked to play.
class PlayedSounds : public SceneSoundDevice {
 public:
  QEN_String GetFolder() override { return QEN_String(); }
  void SetFolder(const QEN_String&) override {}
  QEN_Sound* LoadSound(const QEN_String&, int32_t, int32_t, int32_t, bool) override { return nullptr; }
  QEN_Sound* LoadSound3D(const QEN_String&, const Vec3&, int32_t, int32_t, int32_t, bool) override { return nullptr; }
  int32_t DeleteSound(QEN_Sound*) override { return 0; }
  void StopSound(QEN_Sound*) override {}
  void Stop(QEN_Sound*) override {}
  void Play(QEN_Sound* sound) override { played.push_back(sound); }
  void Pause(QEN_Sound*) override {}
  void Resume(QEN_Sound*) override {}
  void SetPosition3D(QEN_Sound*, const Vec3&, const Quaternion&) override {}
  void SetDuckingExempt(QEN_Sound*) override {}
  void SetRadius3D(QEN_Sound*, float) override {}
  void SetVolume3D(QEN_Sound*, int32_t) override {}
  bool Is3D(QEN_Sound*) override { return true; }
  QEN_String GetName(QEN_Sound*) override { return QEN_String(); }

  std::vector<QEN_Sound*> played;
};

class SceneObjectKinds : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    rtest::InitRender(render_);
    if (HasFatalFailure()) return;
    for (auto [name, id] : {std::pair{"Light", 2}, {"ParticleSystem", 3}, {"Reference", 6}, {"SceneObj", 14}})
      library_->RegisterClass(QEN_String(name), id, QEN_String());
    scene_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("kinds"), QEN_String(root_.c_str()), &script_, &render_, &sounds_, &host_);
    {
      kt::LogCapture quiet;
      scene_->SetSize(Vec3(-100, -100, -100), Vec3(100, 100, 100));
    }
    camera_.SetViewMatrix(Matrix::Identity());
    camera_.SetProjectionMatrix(Matrix::Identity());
    scene_->frame_camera_ = &camera_;
  }
  void TearDown() override {
    scene_.reset();
    render_.ReleaseAllResources();
    sc::DiskScriptTest::TearDown();
  }
  QEN_ScriptObject* Compile(const char* source) {
    QEN_ScriptObject* compiled = script_.CompileString(QEN_String(source), QEN_String("kind.pi"));
    EXPECT_NE(compiled, nullptr) << source;
    if (compiled) compiled_.push_back(compiled);
    return compiled;
  }
  // An object of the scene made from a script that extends `base`.
  QEN_SceneObj* Made(const char* base) {
    QEN_ScriptObject* compiled = Compile(KindCounter(base));
    QEN_SceneObj* object = compiled ? scene_->NewObjectFromScript(QEN_String(base), compiled) : nullptr;
    if (object) scene_->AttachObject(object);
    return object;
  }
  // A kind with no class of its own in the native library, given the script.
  template <typename Kind>
  Kind* Bound(int32_t class_id) {
    auto* object = new Kind(scene_.get());
    object->class_id_ = class_id;
    scene_->BindObjectScript(object, Compile(KindCounter("SceneObj")), nullptr);
    scene_->AttachObject(object);
    return object;
  }
  static int Hp(QEN_SceneObj* object) {
    QEN_ScriptContext* context = object->GetScriptContext();
    QEN_ScriptObjectProperty* p = context ? context->FindProperty(QEN_String("hp")) : nullptr;
    return p ? p->GetInt() : -1;
  }

  Render render_;
  PlayedSounds sounds_;
  s3test::TestHost host_;
  QEN_Camera camera_;
  std::unique_ptr<Scene> scene_;
};

TEST_F(SceneObjectKinds, ScriptsMakeTheirKindsWithTheirOwnHandleBits) {
  QEN_SceneObj* light = Made("Light");
  QEN_SceneObj* particles = Made("ParticleSystem");
  QEN_SceneObj* reference = Made("Reference");
  QEN_SceneObj* plain = Made("SceneObj");
  ASSERT_NE(dynamic_cast<SceneLight*>(light), nullptr);
  ASSERT_NE(dynamic_cast<SceneParticleSystem*>(particles), nullptr);
  ASSERT_NE(dynamic_cast<SceneReference*>(reference), nullptr);
  auto* process = Bound<SceneProcess>(8);
  auto* sprite = new SceneSprite3D(scene_.get());
  auto* water = new SceneWater(scene_.get());
  const struct {
    QEN_SceneObj* object;
    uint64_t mask;
  } kinds[] = {{particles, kSceneParticleSystemTypeMask},
               {reference, kSceneReferenceTypeMask},
               {process, kSceneProcessTypeMask},
               {sprite, kSceneSprite3DTypeMask},
               {water, kSceneWaterTypeMask}};
  for (const auto& k : kinds) {
    void* as_object = static_cast<QEN_Object*>(k.object);
    EXPECT_EQ(HandleLookup(k.object->GetHandle(), k.mask), as_object) << std::hex << k.mask;
    EXPECT_EQ(HandleLookup(k.object->GetHandle(), kSceneObjTypeMask), as_object) << "still a scene object";
    for (const auto& other : kinds) {
      if (other.object == k.object) continue;
      EXPECT_EQ(HandleLookup(k.object->GetHandle(), other.mask), nullptr) << std::hex << k.mask << " as " << other.mask;
    }
    EXPECT_EQ(HandleLookup(plain->GetHandle(), k.mask), nullptr);
  }
  // A light keeps the light's bits only.
  EXPECT_EQ(HandleLookup(light->GetHandle(), kSceneLightTypeMask), static_cast<void*>(static_cast<QEN_Object*>(light)));
  EXPECT_EQ(light->typeMask, plain->typeMask | kSceneLightTypeMask);
  delete sprite;
  delete water;
}

TEST_F(SceneObjectKinds, MovesRunTheScriptAsEachKindSays) {
  auto* light = Made("Light");
  auto* process = Bound<SceneProcess>(8);
  auto* bare = new QEN_SceneLight(scene_.get());
  scene_->BindObjectScript(bare, Compile(KindCounter("Light")), nullptr);
  scene_->AttachObject(bare);
  ASSERT_NE(light, nullptr);
  light->Move();
  bare->Move();
  EXPECT_EQ(Hp(light), 1) << "the application's light runs its script";
  EXPECT_EQ(Hp(bare), 0) << "a bare scene light does not";
  const struct {
    int32_t suspended;
    int expected;
  } steps[] = {{1, 0}, {5, 0}, {0, 1}, {-1, 2}, {1, 2}};
  for (const auto& s : steps) {
    process->suspended_ = s.suspended;
    process->Move();
    EXPECT_EQ(Hp(process), s.expected) << "suspended " << s.suspended;
  }
}

TEST_F(SceneObjectKinds, ALightGatheredByTheFrameRunsItsScript) {
  auto* light = dynamic_cast<SceneLight*>(Made("Light"));
  ASSERT_NE(light, nullptr);
  light->SetVisible(true);
  light->radius_ = 1000.0f;
  scene_->GatherLights(scene_.get(), Vec3(0, 0, 0));
  scene_->GatherLights(scene_.get(), Vec3(0, 0, 0));
  EXPECT_EQ(Hp(light), 2);
  ASSERT_EQ(scene_->FrameLights().size(), 2u);
}

TEST_F(SceneObjectKinds, AReferenceMovesAsAPlainObject) {
  QEN_SceneObj* reference = Made("Reference");
  QEN_SceneObj* plain = Made("SceneObj");
  ASSERT_NE(reference, nullptr);
  ASSERT_NE(plain, nullptr);
  for (QEN_SceneObj* o : {reference, plain}) {
    o->position_ = Vec3(3, -2, 7);
    o->scale_ = Vec3(2, 2, 2);
    o->Move();
    o->Move();
  }
  EXPECT_EQ(Hp(reference), 2);
  EXPECT_EQ(Hp(plain), 2);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(reference->world.m[r][c], plain->world.m[r][c]) << r << "," << c;
  EXPECT_EQ(reference->world.m[3][0], 3.0f);
  EXPECT_EQ(reference->world.m[0][0], 2.0f);
}

// --- Particle systems

class ParticleSystems : public SceneObjectKinds {
 protected:
  SceneParticleSystem* System(uint8_t priority, QEN_Texture* texture, int32_t count) {
    auto* system = new SceneParticleSystem(scene_.get());
    system->class_id_ = kParticleSystemClass;
    system->priority_ = priority;
    system->texture_ = texture;
    system->emission_count_ = count;
    scene_->AttachObject(system);
    return system;
  }
  ParticleManager& Particles() { return *scene_->GetParticleManager(); }
  QEN_Texture smoke_, spark_;
};

TEST_F(ParticleSystems, EachMoveAddsTheEmissionCountToItsLayersGroup) {
  SceneParticleSystem* a = System(2, &smoke_, 3);
  SceneParticleSystem* b = System(2, &smoke_, 2);
  SceneParticleSystem* c = System(5, &smoke_, 1);
  SceneParticleSystem* d = System(2, &spark_, 4);
  a->Move();
  ASSERT_EQ(Particles().Groups(2).size(), 1u);
  EXPECT_EQ(Particles().Groups(2)[0]->particles.size(), 3u);
  EXPECT_EQ(Particles().Groups(2)[0]->draw_priority, 2);
  a->Move();
  b->Move();
  c->Move();
  d->Move();
  ASSERT_EQ(Particles().Groups(2).size(), 2u) << "same texture and layer: one group";
  EXPECT_EQ(Particles().Groups(2)[0]->texture, &smoke_);
  EXPECT_EQ(Particles().Groups(2)[0]->particles.size(), 8u);
  EXPECT_EQ(Particles().Groups(2)[1]->texture, &spark_);
  EXPECT_EQ(Particles().Groups(2)[1]->particles.size(), 4u);
  ASSERT_EQ(Particles().Groups(5).size(), 1u) << "another layer, another group";
  EXPECT_EQ(Particles().Groups(5)[0]->particles.size(), 1u);
  EXPECT_EQ(Particles().Count(), 13);
}

TEST_F(ParticleSystems, NoEmissionStillMakesTheGroupTheUpdateThenDrops) {
  SceneParticleSystem* quiet = System(1, &spark_, 0);
  SceneParticleSystem* negative = System(1, &smoke_, -4);
  quiet->Move();
  negative->Move();
  ASSERT_EQ(Particles().Groups(1).size(), 2u);
  EXPECT_TRUE(Particles().Groups(1)[0]->particles.empty());
  EXPECT_TRUE(Particles().Groups(1)[1]->particles.empty());
  Particles().Update();
  EXPECT_TRUE(Particles().Groups(1).empty());
}

TEST_F(ParticleSystems, AParticleStartsFromTheBoundsAndMovesInEveryAxis) {
  SceneParticleSystem* s = System(0, &smoke_, 1);
  s->centre_ = Vec3(10, 20, 30);
  s->offset_min_ = s->offset_max_ = Vec3(1, 2, 3);
  s->velocity_min_ = s->velocity_max_ = Vec3(2, -3, 4);
  s->acceleration_min_ = s->acceleration_max_ = Vec3(0.5f, 0, -1);
  s->colour_min_ = s->colour_max_ = 0x80402010u;
  s->life_min_ = s->life_max_ = 12;
  s->size_min_ = s->size_max_ = 1.5f;
  s->size_speed_min_ = s->size_speed_max_ = 0.25f;
  s->angle_min_ = s->angle_max_ = 0.75f;
  s->colour_speed_[2] = s->colour_speed_[3] = -8;  // red
  s->orbit_radius_x_min_ = s->orbit_radius_x_max_ = 0;
  s->Move();
  ASSERT_EQ(Particles().Count(), 1);
  Particle p = *Particles().Groups(0)[0]->particles[0];
  EXPECT_TRUE(VecIs(p.centre, Vec3(11, 22, 33)));
  EXPECT_TRUE(VecIs(p.drawn, Vec3(11, 22, 33)));
  EXPECT_TRUE(VecIs(p.velocity, Vec3(2, -3, 4)));
  EXPECT_TRUE(VecIs(p.acceleration, Vec3(0.5f, 0, -1)));
  EXPECT_EQ(ParticleManager::ColorWord(p.color), 0x80402010u);
  EXPECT_EQ(p.color_speed.c[1], -8.0f);
  EXPECT_EQ(p.color_speed.c[0], 0.0f);
  EXPECT_EQ(p.life, 12.0f);
  EXPECT_EQ(p.size, 1.5f);
  EXPECT_EQ(p.size_speed, 0.25f);
  EXPECT_EQ(p.angle, 0.75f);
  EXPECT_EQ(ParticleManager::ColorWord(p.color_max), 0xFFFFFFFFu);
  EXPECT_EQ(ParticleManager::ColorWord(p.color_min), 0u);
  EXPECT_EQ(p.size_min, 0.0f);
  EXPECT_EQ(p.size_max, 0.0f);
  // The billboard step carries the particle along x and y too.
  ParticleManager::StepBillboard(&p, 1.0f);
  EXPECT_TRUE(VecIs(p.centre, Vec3(13, 19, 37)));
}

TEST_F(ParticleSystems, DrawsStayWithinTheirBounds) {
  SceneParticleSystem* s = System(0, &smoke_, 50);
  s->velocity_min_ = Vec3(-1, -2, 0), s->velocity_max_ = Vec3(1, 2, 5);
  s->colour_min_ = 0x10203040u, s->colour_max_ = 0xF0E0D0C0u;
  s->life_min_ = 5, s->life_max_ = 9;
  s->orbit_angle_min_ = 0, s->orbit_angle_max_ = 6;
  RandomSeed(7);
  s->Move();
  bool varied = false;
  const auto& particles = Particles().Groups(0)[0]->particles;
  for (const Particle* p : particles) {
    EXPECT_GE(p->velocity.x, -1.0f);
    EXPECT_LE(p->velocity.x, 1.0f);
    EXPECT_GE(p->velocity.y, -2.0f);
    EXPECT_LE(p->velocity.y, 2.0f);
    EXPECT_GE(p->velocity.z, 0.0f);
    EXPECT_LE(p->velocity.z, 5.0f);
    EXPECT_GE(p->life, 5.0f);
    EXPECT_LE(p->life, 9.0f);
    EXPECT_EQ(p->life, std::floor(p->life));
    EXPECT_GE(p->color.c[0], 0x10);
    EXPECT_LE(p->color.c[0], 0xF0);
    EXPECT_GE(p->color.c[3], 0x40);
    EXPECT_LE(p->color.c[3], 0xC0);
    EXPECT_GE(p->orbit_angle, 0.0f);
    EXPECT_LE(p->orbit_angle, 6.0f);
    varied = varied || p->velocity.x != particles[0]->velocity.x;
  }
  EXPECT_TRUE(varied);
}

TEST_F(ParticleSystems, TheEmitterReadsItsBoundsFromTheScript) {
  QEN_ScriptObject* compiled = Compile(
      "class Fountain<ParticleSystem> { properties: MAX = 4; PRIORITY = 3; LIFEMIN = 2; LIFEMAX = 6; "
      "SPEEDXMIN = -1.0; SPEEDYMIN = -2.0; SPEEDZMIN = 1.0; SPEEDXMAX = 9.0; SPEEDYMAX = 2.5; SPEEDZMAX = 3.0; "
      "COLORAMIN = 255; COLORRMIN = 16; COLORGMIN = 32; COLORBMIN = 48; COLORAMAX = 255; COLORRMAX = 200; "
      "COLORGMAX = 300; COLORBMAX = 1; COLORSPEEDGMAX = -4.5; OFFZMAX = 0.5; RADIUSMIN = 1.0; RADIUSMAX = 2.0; "
      "POSRADIUSYMAX = 7.0; state \"Initial\" { } }");
  ASSERT_NE(compiled, nullptr);
  auto* s = dynamic_cast<SceneParticleSystem*>(scene_->NewObjectFromScript(QEN_String("fountain"), compiled));
  ASSERT_NE(s, nullptr);
  scene_->AttachObject(s);
  s->ReadEmitter(*compiled);
  EXPECT_EQ(s->emission_count_, 4);
  EXPECT_EQ(s->priority_, 3);
  EXPECT_EQ(s->life_min_, 2);
  EXPECT_EQ(s->life_max_, 6);
  EXPECT_TRUE(VecIs(s->velocity_min_, Vec3(-1, -2, 1)));
  EXPECT_TRUE(VecIs(s->velocity_max_, Vec3(2.5f, 2.5f, 3))) << "the x maximum is the y property";
  EXPECT_EQ(s->colour_min_, 0xFF102030u);
  EXPECT_EQ(s->colour_max_, 0xFFC82C01u) << "each byte masked";
  EXPECT_EQ(s->colour_speed_[5], -4.5f);
  EXPECT_TRUE(VecIs(s->offset_max_, Vec3(0, 0, 0.5f)));
  EXPECT_EQ(s->size_min_, 1.0f);
  EXPECT_EQ(s->size_max_, 2.0f);
  EXPECT_EQ(s->orbit_radius_y_max_, 7.0f);
  EXPECT_EQ(s->texture_, nullptr) << "no TEXNAME";
}

// --- 3-D sprites

TEST_F(SceneObjectKinds, SpritesAreMeasuredOnTheScreen) {
  // Clip space is the world with w scaled: w = 2 halves every size.
  Matrix half_w = Matrix::Identity();
  half_w.m[3][3] = 2.0f;
  const float pi = std::numbers::pi_v<float>;
  const float wide = std::pow(32.0f, 1.0f - std::sin(pi / 6)) * rtest::kWidth;
  const struct {
    const char* what;
    float fov;
    Matrix m;
    Vec3 at;
    bool in_view;
    float screen_width;  // 7 when left as it was
    float x, y, z;       // projected
  } cases[] = {
      {"centre, factor 1", pi / 2, Matrix::Identity(), Vec3(0, 0, 0.5f), true, 16, 24, 8, 0.5f},
      {"w = 2", pi / 2, half_w, Vec3(0, 0, 1), true, 8, 28, 16, 0.5f},
      {"narrow field", pi / 6, Matrix::Identity(), Vec3(0, 0, 0.5f), true, 0.25f * wide, 32 - 0.125f * wide,
       24 - 0.25f * wide, 0.5f},
      {"behind the eye", pi / 2, Matrix::Identity(), Vec3(0.5f, 0.25f, -0.5f), false, 7, 0.5f, 0.25f, -0.5f},
      {"past the far plane", pi / 2, Matrix::Identity(), Vec3(0, 0, 1.5f), false, 7, 0, 0, 1.5f},
      {"wholly left", pi / 2, half_w, Vec3(-8, 0, 1), false, 8, -100, 16, 1},
      {"wholly below", pi / 2, Matrix::Identity(), Vec3(0, -3, 0.5f), false, 16, 24, 80, 0.5f},
      {"overlapping the right edge", pi / 2, Matrix::Identity(), Vec3(1.2f, 0, 0.5f), true, 16, 62.4f, 8, 0.5f},
  };
  for (const auto& c : cases) {
    auto* sprite = new SceneSprite3D(scene_.get());
    sprite->width_ = 0.25f, sprite->height_ = 0.5f;
    sprite->screen_width_ = 7;
    sprite->SetPosition(c.at);
    camera_.fov = c.fov;
    EXPECT_EQ(sprite->UpdateVisibility(c.m), c.in_view) << c.what;
    EXPECT_EQ(sprite->IsInView(), c.in_view) << c.what;
    EXPECT_FLOAT_EQ(sprite->screen_width_, c.screen_width) << c.what;
    if (c.screen_width != 7) {
      EXPECT_FLOAT_EQ(sprite->screen_height_, 2 * c.screen_width) << c.what;
    }
    EXPECT_NEAR(sprite->projected_x_, c.x, 1e-3f) << c.what;
    EXPECT_NEAR(sprite->projected_y_, c.y, 1e-3f) << c.what;
    EXPECT_FLOAT_EQ(sprite->projected_z_, c.z) << c.what;
    delete sprite;
  }
}

// The frame measures a sprite filed as a dynamic object: in view it is
// sized and filed to draw; moved behind the eye it leaves the view and keeps
// the size it had.
TEST_F(SceneObjectKinds, TheFrameMeasuresSpritesEveryUpdate) {
  camera_.fov = std::numbers::pi_v<float> / 2;
  auto* sprite = new SceneSprite3D(scene_.get());
  sprite->width_ = 0.5f, sprite->height_ = 0.25f;
  sprite->SetVisible(true);
  sprite->SetPosition(Vec3(0.25f, 0, 0.5f));
  sprite->dynamic_entry_ = scene_->AddDynamic(sprite, 0.0f, 0, 1);
  scene_->AttachObject(sprite);
  scene_->SetState(SCENE_STATE_READY);
  scene_->Move(Vec3(0, 0, 0));
  EXPECT_TRUE(sprite->IsInView());
  EXPECT_FLOAT_EQ(sprite->screen_width_, 32.0f);
  EXPECT_FLOAT_EQ(sprite->screen_height_, 16.0f);
  EXPECT_FLOAT_EQ(sprite->projected_x_, 24.0f);
  const auto& layer = scene_->DrawLayer(0);
  EXPECT_NE(std::find(layer.begin(), layer.end(), sprite), layer.end());
  sprite->SetPosition(Vec3(0.25f, 0, -0.5f));
  scene_->Move(Vec3(0, 0, 0));
  EXPECT_FALSE(sprite->IsInView());
  EXPECT_FLOAT_EQ(sprite->screen_width_, 32.0f);
  EXPECT_EQ(std::find(layer.begin(), layer.end(), sprite), layer.end());
}

TEST_F(SceneObjectKinds, ASpriteStartsItsSoundAfterItsScript) {
  auto* quiet = Bound<SceneSprite3D>(10);
  auto* loud = Bound<SceneSprite3D>(10);
  int token = 0;
  loud->sound_ = reinterpret_cast<QEN_Sound*>(&token);
  quiet->Start();
  EXPECT_EQ(Hp(quiet), 100);
  EXPECT_TRUE(sounds_.played.empty());
  loud->Start();
  EXPECT_EQ(Hp(loud), 100);
  EXPECT_EQ(sounds_.played, std::vector<QEN_Sound*>{loud->sound_});
}

// --- Water

TEST_F(SceneObjectKinds, WaterLeavesTheViewOnlyBeyondOnePlane) {
  const struct {
    const char* what;
    Vec3 at, min, max;
    bool in_view;
  } cases[] = {
      {"inside", Vec3(0, 0, 0.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), true},
      {"straddling the right edge", Vec3(1.2f, 0, 0.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), true},
      {"wider than the view", Vec3(0, 0, 0.5f), Vec3(-5, -5, 0), Vec3(5, 5, 0.1f), true},
      {"right of the view", Vec3(2, 0, 0.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), false},
      {"above the view", Vec3(0, 1.6f, 0.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), false},
      {"behind the eye", Vec3(0, 0, -0.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), false},
      {"past the far plane", Vec3(0, 0, 1.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), false},
      {"over the top right corner", Vec3(1, 1, 0.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), true},
      {"beyond right and top together", Vec3(2, 2, 0.5f), Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f), false},
  };
  for (const auto& c : cases) {
    SceneWater water(scene_.get());
    water.SetBBox(c.min, c.max);
    water.world = s3test::Translation(c.at.x, c.at.y, c.at.z);
    EXPECT_EQ(water.UpdateVisibility(Matrix::Identity()), c.in_view) << c.what;
  }
}

TEST_F(SceneObjectKinds, TheWaterMoveKeepsTheSurfacesLastSpeed) {
  SceneWater water(scene_.get());
  water.surface_ = std::make_unique<WaterSurface>();
  ASSERT_TRUE(water.surface_->Init(&render_, 4, 4, 0, 2));
  water.speed_factor_ = 3.0f;
  water.surface_->wave_speed_ = 0.5f;
  water.Move();
  EXPECT_EQ(water.surface_->wave_speed_, 0.5f);
  water.DoDrop(Vec3(0, 0, 0), 1.0f);
  water.Move();
  EXPECT_EQ(water.surface_->wave_speed_, 0.5f) << "nor does a drop change it";
}

TEST_F(SceneObjectKinds, EndingInitialisationStartsProcessesAndMakesWaterStatic) {
  auto* process = Bound<SceneProcess>(8);
  auto* water = new SceneWater(scene_.get());
  water->class_id_ = 11;
  water->SetVisible(true);
  water->SetBBox(Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f, 0.1f));
  water->SetPosition(Vec3(0, 0, 0.5f));
  water->UpdateWorldMatrix(false);
  water->surface_ = std::make_unique<WaterSurface>();
  ASSERT_TRUE(water->surface_->Init(&render_, 1, 1, 0, 3));
  scene_->AttachObject(water);
  EXPECT_EQ(Hp(process), 0);
  EXPECT_FALSE(water->IsStatic());
  scene_->EndInit();
  EXPECT_EQ(Hp(process), 100) << "the process's Start ran";
  EXPECT_TRUE(water->IsStatic());
  EXPECT_EQ(water->dynamic_entry_, nullptr);

  // The frame moves the static water (one surface step) and files it to draw.
  water->DoDrop(Vec3(0, 0, 0.5f), 1.0f);
  EXPECT_EQ(water->surface_->GetHeight(4, 4), 0.0f);
  scene_->Move(Vec3(0, 0, 0));
  EXPECT_NE(water->surface_->GetHeight(4, 4), 0.0f);
  const auto& layer = scene_->DrawLayer(0);
  EXPECT_NE(std::find(layer.begin(), layer.end(), water), layer.end());
  const uint64_t before = render_.Device()->Stats().Of(gfx::Call::DrawIndexedPrimitive);
  ASSERT_TRUE(scene_->Draw());
  render_.FlushOperations(true, true, true, false);
  EXPECT_EQ(render_.Device()->Stats().Of(gfx::Call::DrawIndexedPrimitive) - before, 1u);
}

}  // namespace
