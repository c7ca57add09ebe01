// Visual-effect definitions loaded from effect scripts on disk: defaults,
// clamps, colour words and short lists; textures that fail are reported and
// left out; a shared definition counts its loads and the last delete frees
// it with every particle that draws its textures.
#include "scene3d/visual_effect.h"

#include <gtest/gtest.h>

#include <string>

#include "render/render.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"

namespace {

std::string Effect(const std::string& name, const std::string& properties) {
  return "class " + name + " {\n  properties:\n" + properties + "\n  state \"Initial\" { }\n}\n";
}

class VisualEffectTest : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    rtest::InitRender(render_);
    if (HasFatalFailure()) return;
    textures_ = textures_dir_.path() + "/";
    host_.scripts = root_;
    host_.textures = textures_;
    ASSERT_TRUE(s3golden::WritePng(textures_dir_.File("spark.png"),
                                   {0xffffffffu, 0xff808080u, 0xff000000u, 0xffff0000u}, 2, 2));
    scene_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("fx"), QEN_String(""), &script_, &render_, nullptr, &host_);
  }
  void TearDown() override {
    scene_.reset();
    render_.ReleaseAllResources();
    sc::DiskScriptTest::TearDown();
  }
  VisualEffectDef* Load(const std::string& name, bool search_first = false) {
    return scene_->LoadVisualEffect(QEN_String(name.c_str()), search_first, nullptr, nullptr);
  }

  s3test::TestHost host_;
  Render render_;
  kt::TempDir textures_dir_;
  std::string textures_;
  std::unique_ptr<QEN_Scene> scene_;
};

TEST_F(VisualEffectTest, AnAlmostEmptyScriptTakesTheDefaults) {
  Write("plain.pi", Effect("Plain", "    genType = 0;"));
  VisualEffectDef* d = Load("plain.pi");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type_mask, 0x800000u);
  EXPECT_EQ(d->references, 1);
  EXPECT_EQ(d->scene, scene_.get());
  EXPECT_EQ(d->name, QEN_String("plain.pi"));
  EXPECT_EQ(d->draw_flags, 0x800u);
  EXPECT_EQ(d->layer, 0);
  EXPECT_EQ(d->color_range_min, 0u);
  EXPECT_EQ(d->color_range_max, 0xFFFFFFFFu);
  EXPECT_EQ(d->color_min, 0u);
  EXPECT_EQ(d->size_range_max.y, 100000.0f);
  EXPECT_EQ(d->size_range_min.z, 0.0f);
  EXPECT_EQ(d->scale, 1.0f);
  EXPECT_EQ(d->angle, -1.0f);
  EXPECT_EQ(d->angle_factor, 1.0f);
  EXPECT_TRUE(d->textures.empty());
  EXPECT_EQ(scene_->VisualEffects().size(), 1u);
}

TEST_F(VisualEffectTest, PropertiesClampsColourWordsAndShortLists) {
  struct Case {
    const char* properties;
    void (*check)(const VisualEffectDef&);
  };
  const Case cases[] = {
      {"priority = 12;", [](const VisualEffectDef& d) { EXPECT_EQ(d.layer, 7); }},
      {"priority = -3;", [](const VisualEffectDef& d) { EXPECT_EQ(d.layer, 0); }},
      {"physics = 1; physics_angleAsDir = 5;", [](const VisualEffectDef& d) { EXPECT_EQ(d.physics, 5); }},
      {"physics_checkFloor = 9;", [](const VisualEffectDef& d) { EXPECT_EQ(d.physics, 2); }},
      {"color_Min = [128, 255, 0, 0]; color_Max = [255, 1, 2, 3];",
       [](const VisualEffectDef& d) {
         EXPECT_EQ(d.color_min, 0x80FF0000u);
         EXPECT_EQ(d.color_max, 0xFF010203u);
       }},
      {"speed_Min = [1.5, 2];",
       [](const VisualEffectDef& d) {
         EXPECT_EQ(d.speed_min.x, 1.5f);
         EXPECT_EQ(d.speed_min.y, 2.0f);
         EXPECT_EQ(d.speed_min.z, 0.0f);
       }},
      {"sclRange_Max = [5];",
       [](const VisualEffectDef& d) {
         EXPECT_EQ(d.size_range_max.x, 5.0f);
         EXPECT_EQ(d.size_range_max.y, 100000.0f);
       }},
      {"drawFlags = 0x40; blendMode = 8; genNum_Min = 2; genNum_Max = 5; coefRest = 1.5; life_Min = -1;",
       [](const VisualEffectDef& d) {
         EXPECT_EQ(d.draw_flags, 0x40u);
         EXPECT_EQ(d.blend_mode, VE_BLEND_ADD);
         EXPECT_EQ(d.gen_min, 2);
         EXPECT_EQ(d.gen_max, 5);
         EXPECT_EQ(d.restitution, 1.5f);
         EXPECT_EQ(d.life_min, -1);
       }},
      {"colorSpeed_Max = [1, 2, 3, 4]; genType_radius = [10, 20, 30]; speed_Max = 7;",
       [](const VisualEffectDef& d) {
         EXPECT_EQ(d.color_speed_max[3], 4.0f);
         EXPECT_EQ(d.gen_radius.z, 30.0f);
         EXPECT_EQ(d.speed_max.x, 0.0f);  // not a list: the default
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "e" + std::to_string(n++) + ".pi";
    Write(name, Effect("E" + std::to_string(n), std::string("    genType = 1;\n    ") + c.properties));
    VisualEffectDef* d = Load(name);
    ASSERT_TRUE(d) << c.properties;
    SCOPED_TRACE(c.properties);
    c.check(*d);
  }
}

TEST_F(VisualEffectTest, ScriptsThatAreNoEffectGiveNull) {
  Write("typed.pi", Effect("Typed", "    genType = 0;\n    type = 1;"));
  Write("shapeless.pi", Effect("Shapeless", "    priority = 1;"));
  Write("broken.pi", "class Broken { properties: genType = ; }");
  kt::LogCapture log;
  EXPECT_EQ(Load("typed.pi"), nullptr);
  EXPECT_EQ(Load("shapeless.pi"), nullptr);
  EXPECT_FALSE(log.Contains("VisualEffect_Load::Script Error"));
  EXPECT_EQ(Load("broken.pi"), nullptr);
  EXPECT_TRUE(log.Contains("VisualEffect_Load::Script Error broken.pi : "));
  EXPECT_EQ(Load("missing.pi"), nullptr);
  EXPECT_TRUE(log.Contains("VisualEffect_Load::Script Error missing.pi : "));
  EXPECT_TRUE(scene_->VisualEffects().empty());
}

TEST_F(VisualEffectTest, ATextureThatFailsIsReportedAndLeftOut) {
  Write("sparks.pi", Effect("Sparks", "    genType = 0;\n    texName = [\"spark.png\", \"gone.png\", \"spark.png\"];"));
  kt::LogCapture log;
  VisualEffectDef* d = Load("sparks.pi");
  ASSERT_TRUE(d);
  EXPECT_TRUE(log.Contains("VisualEffect_Load::Texture <gone.png> can't be loaded"));
  ASSERT_EQ(d->textures.size(), 2u);
  EXPECT_EQ(d->textures[0], d->textures[1]);
  EXPECT_EQ(scene_->CountTextures(d->textures[0]), 2u);
}

TEST_F(VisualEffectTest, SharedLoadsCountReferencesAndTheLastDeleteFreesParticlesAndTextures) {
  Write("smoke.pi", Effect("Smoke", "    genType = 0;\n    texName = [\"spark.png\"];"));
  VisualEffectDef* d = Load("smoke.pi", true);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->references, 1);
  EXPECT_EQ(Load("smoke.pi", true), d);
  EXPECT_EQ(d->references, 2);
  EXPECT_EQ(scene_->VisualEffects().size(), 1u);  // one listing, whatever the count
  QEN_Texture* texture = d->textures.at(0);

  ParticleManager* particles = scene_->GetParticleManager();
  ParticleGroup* group = particles->GetGroup(2, texture);
  group->NewParticle()->life = 10;
  Particle3D* plane = particles->NewParticle3D(5);
  plane->texture = texture;
  plane->life = 10;
  QEN_Texture other;
  particles->GetGroup(2, &other)->NewParticle()->life = 10;

  scene_->DeleteVisualEffect(d);
  EXPECT_EQ(d->references, 1);
  EXPECT_EQ(particles->Count(), 3);
  scene_->DeleteVisualEffect(d);
  EXPECT_TRUE(scene_->VisualEffects().empty());
  EXPECT_EQ(particles->Count(), 1);  // only the other texture's
  EXPECT_EQ(scene_->CountTextures(texture), 0u);

  // Without searching first a second load makes a second definition.
  VisualEffectDef* a = Load("smoke.pi");
  VisualEffectDef* b = Load("smoke.pi");
  EXPECT_NE(a, b);
  EXPECT_EQ(scene_->VisualEffects().size(), 2u);
}

TEST_F(VisualEffectTest, TheSceneClearFreesItsDefinitions) {
  Write("smoke.pi", Effect("Smoke", "    genType = 0;\n    texName = [\"spark.png\"];"));
  ASSERT_TRUE(Load("smoke.pi"));
  ASSERT_TRUE(scene_->NewVisualEffect(QEN_String("made")));
  scene_->ClearAll();
  EXPECT_TRUE(scene_->VisualEffects().empty());
  EXPECT_EQ(scene_->TextureCount(), 0u);
}

}  // namespace
