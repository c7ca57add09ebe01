// The Scene natives of routes, particles and footprints called as scripts
// call them: a route pack read from the scene's folder, particles that join
// the game's particle layer and live through their steps, and footprints
// laid, moved, recoloured and deleted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_resource_natives.h"
#include "render/render_resources.h"
#include "scene3d/footprint.h"
#include "scene3d/particle_manager.h"
#include "scene3d/scene.h"
#include "script/runtime/native_library.h"
#include "tests/scene3d/effects_test_support.h"
#include "tests/scene3d/scene_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/native_call.h"
#include "tests/support/null_scene_native_host.h"

namespace {

namespace sn = scene_natives;

class EffectCall : public kt::NativeArgs<EffectCall> {
 public:
  std::string Run(NativeCallback native) { return kt::DescribeResult(Invoke(native)); }
  QEN_ScriptValue* Raw(NativeCallback native) { return Invoke(native); }
};

// Only the footprint switch matters here.
class FootPrintSwitchHost : public NullSceneNativeHost {
 public:
  FootPrint* GenerateFootPrint(Scene* s, const FootPrintRequest& q) override {
    return on ? ::GenerateFootPrint(s, q) : nullptr;
  }
  bool on = true;
};

class SceneEffectNatives : public testing::Test {
 protected:
  void SetUp() override {
    SetSceneNativeHost(&switch_host_);
    s3files::AniModel m;
    m.first = 0, m.last = 100;
    s3files::AniTrackRows road{"Road", {}};
    for (int k = 0; k <= 100; ++k) {
      s3files::AniKeyRow key;
      key.frame = k;
      key.pos[0] = 10.0f * k, key.pos[1] = 5;
      road.keys.push_back(key);
    }
    m.tracks = {road};
    const s3files::Bytes b = s3files::WriteAniPack(m);
    kt::WriteFileText(dir_.File("routes.ANI"), std::string(b.begin(), b.end()));
    scene_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("fx"), QEN_String((dir_.path() + "/").c_str()), nullptr, nullptr, nullptr, &host_);
    bare_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    bare_->Init(QEN_String("bare"), QEN_String((empty_.path() + "/").c_str()), nullptr, nullptr, nullptr, &host_);
  }
  void TearDown() override { SetSceneNativeHost(nullptr); }
  EngineHandle S() const { return scene_->GetHandle(); }
  ParticleManager& Particles() { return *scene_->GetParticleManager(); }

  FootPrintSwitchHost switch_host_;
  s3test::TestHost host_;
  kt::TempDir dir_, empty_;
  std::unique_ptr<Scene> scene_, bare_;
};

TEST_F(SceneEffectNatives, RoutesAnswerFromTheScenesPack) {
  ASSERT_TRUE(scene_->GetRoutes());
  EXPECT_EQ(EffectCall().Handle(S()).Run(sn::Scene_GetAniTimeStart), "int:0");
  EXPECT_EQ(EffectCall().Handle(S()).Run(sn::Scene_GetAniTimeEnd), "int:99");
  EXPECT_EQ(EffectCall().Handle(S()).Text("ROAD").Run(sn::Scene_GetAniRoute), "int:0");

  struct Case {
    float time, x;
  } cases[] = {{-5, 0}, {2.5f, 25}, {250, 1000}};
  for (const Case& c : cases) {
    QEN_ScriptValue* v = EffectCall().Handle(S()).Int(0).Float(c.time).Raw(sn::Scene_GetAniRoutePos);
    ASSERT_TRUE(v && v->GetList());
    ASSERT_EQ(v->GetList()->GetCount(), 3u);
    EXPECT_FLOAT_EQ(v->GetList()->GetValue(0)->GetFloat(), c.x) << c.time;
    EXPECT_FLOAT_EQ(v->GetList()->GetValue(1)->GetFloat(), 5) << c.time;
    ReleaseScriptValue(v);
  }
  // Nearest to x = 427 is the key at frame 43: a whole frame.
  EXPECT_EQ(EffectCall().Handle(S()).Int(0).Float(427).Float(5).Float(0).Run(sn::Scene_RouteFindTime),
            "float:43.000000");
  EffectCall().Handle(S()).Float(0.5f).Run(sn::Scene_SetPathTimeSpeedFactor);
  EXPECT_EQ(scene_->path_time_speed_factor_, 0.5f);
}

TEST_F(SceneEffectNatives, RoutesTheSceneLacksAnswerNeutrally) {
  const EngineHandle bare = bare_->GetHandle();
  ASSERT_FALSE(bare_->GetRoutes());
  EXPECT_EQ(EffectCall().Handle(S()).Text("nowhere").Run(sn::Scene_GetAniRoute), "int:-1");
  EXPECT_EQ(EffectCall().Handle(S()).Int(1).Float(0).Run(sn::Scene_GetAniRoutePos), "list:");
  EXPECT_EQ(EffectCall().Handle(S()).Int(-1).Float(0).Float(0).Float(0).Run(sn::Scene_RouteFindTime),
            "float:-1.000000");
  EXPECT_EQ(EffectCall().Handle(bare).Text("Road").Run(sn::Scene_GetAniRoute), "int:-1");
  EXPECT_EQ(EffectCall().Handle(bare).Run(sn::Scene_GetAniTimeStart), "int:0");
  EXPECT_EQ(EffectCall().Handle(bare).Run(sn::Scene_GetAniTimeEnd), "int:0");
  EXPECT_EQ(EffectCall().Handle(bare).Int(0).Float(0).Run(sn::Scene_GetAniRoutePos), "list:");
  EXPECT_EQ(EffectCall().Handle(bare).Int(0).Float(0).Float(0).Float(0).Run(sn::Scene_RouteFindTime),
            "float:-1.000000");
}

TEST_F(SceneEffectNatives, TwoDimensionalParticlesJoinLayerThreeAndRiseOnlyInZ) {
  QEN_Texture texture;
  EffectCall plain;
  plain.Handle(S()).Handle(texture.handle);
  plain.Float(1).Float(2).Float(3);              // position
  plain.Float(40).Float(50).Float(6);            // speed
  plain.Float(0).Float(0).Float(0);              // acceleration
  plain.Float(8).Float(0.5f);                    // radius, radius speed
  plain.Int(0x80FF4020);                         // colour
  plain.Float(-1).Float(0).Float(0).Float(0);    // colour speed
  plain.Float(0.25f).Float(0);                   // angle, angle speed
  plain.Float(0).Float(3).Float(4).Float(0.5f);  // orbit angle, radii, speed
  plain.Float(20);                               // life
  EXPECT_EQ(plain.Run(sn::Scene_GenerateParticle), "none");
  ASSERT_EQ(Particles().Groups(3).size(), 1u);
  ParticleGroup* group = Particles().Groups(3)[0];
  EXPECT_EQ(group->texture, &texture);
  ASSERT_EQ(group->particles.size(), 1u);
  Particle* p = group->particles[0];
  EXPECT_EQ(p->drawn.y, 2.0f);
  EXPECT_EQ(p->color.c[0], 128.0f);
  EXPECT_EQ(p->color.c[2], 64.0f);
  EXPECT_EQ(p->color_max.c[3], 255.0f);
  EXPECT_EQ(p->size_max, 0.0f);
  EXPECT_EQ(p->orbit_radius_y, 4.0f);
  EXPECT_EQ(p->life, 20.0f);
  Particles().Update();
  EXPECT_EQ(p->centre.x, 1.0f);  // velocity factors 0: no x or y motion
  EXPECT_EQ(p->centre.z, 9.0f);
  EXPECT_FLOAT_EQ(p->drawn.x, 1 + 3);  // the orbit still offsets the drawn position
  EXPECT_EQ(p->color.c[0], 127.0f);

  EffectCall ex;
  ex.Handle(S()).Handle(texture.handle).Float(0).Float(0).Float(0).Float(0).Float(0).Float(0);
  ex.Float(0).Float(0).Float(0).Float(1).Float(5).Float(2).Float(0);  // radius 1, speed 5, min 2, max 0
  ex.Int(0xFF000000).Float(0).Float(0).Float(0).Float(0);
  ex.Float(10).Float(20).Float(30).Float(40).Float(200).Float(210).Float(220).Float(230);
  ex.Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Float(9);
  ex.Int(0).Int(0).Int(0).Int(0);  // read by nobody
  ex.Run(sn::Scene_GenerateParticleEx);
  ASSERT_EQ(group->particles.size(), 2u);
  Particle* q = group->particles[1];
  EXPECT_EQ(q->size_min, 2.0f);
  EXPECT_EQ(q->color_min.c[1], 20.0f);
  EXPECT_EQ(q->color_max.c[3], 230.0f);
  EXPECT_EQ(q->life, 9.0f);
  for (int i = 0; i < 5; ++i) Particles().Update();
  EXPECT_EQ(q->size, 1.0f + 25.0f);  // no maximum: grows on
  EXPECT_EQ(q->color.c[0], 200.0f);  // the alpha within its limits
}

TEST_F(SceneEffectNatives, AThreeDimensionalParticleKeepsItsScaleAndColourAfterAStep) {
  QEN_Mesh mesh;
  EffectCall c;
  c.Handle(S()).Handle(mesh.GetHandle());
  c.Float(0).Float(0).Float(10).Float(1).Float(0).Float(0).Float(0).Float(0).Float(0);  // position, speed, acc
  c.Float(2).Float(3).Float(4).Float(0.5f).Float(0).Float(0);                           // scale, scale speed
  c.Int(0xFF102030).Float(0).Float(0).Float(0).Float(0);
  c.Float(0).Float(0).Float(0).Float(0).Float(0).Float(0.1f);  // rotation, rotation speed
  c.Float(30).Int(static_cast<int32_t>(kParticlePhysics));
  c.Run(sn::Scene_GenerateParticle3D);
  ASSERT_EQ(Particles().Particles3D(3).size(), 1u);
  Particle3D* p = Particles().Particles3D(3)[0];
  EXPECT_EQ(p->mesh, &mesh);
  EXPECT_EQ(p->restitution, 2.0f);
  Particles().Update();
  EXPECT_FLOAT_EQ(p->scale.x, 2.5f);
  EXPECT_FLOAT_EQ(p->scale.z, 4.0f);
  EXPECT_EQ(ParticleManager::ColorWord(p->color), 0xFF102030u);
  EXPECT_FLOAT_EQ(p->angle.z, 0.1f);
  EXPECT_EQ(Particles().Count(), 1);
}

TEST_F(SceneEffectNatives, FootprintsAreLaidMovedRecolouredAndDeleted) {
  s3effects::PlaneFloor floor(0, 0, 1000, 1000, 100, 10, 0);
  s3effects::LayFloor(*scene_, floor);
  QEN_Texture texture;
  auto lay = [&](EngineHandle t) {
    EffectCall c;
    c.Handle(S()).Handle(t).Float(300).Float(300).Float(50).Float(-1).Float(20).Float(0).Float(0);
    c.Int(static_cast<int32_t>(0xC0FFFFFFu)).Float(2).Int(3);
    QEN_ScriptValue* v = c.Raw(sn::Scene_GenerateFootPrint);
    const EngineHandle h = v ? v->GetPointerHandle() : 0;
    if (v) ReleaseScriptValue(v);
    return h;
  };
  EXPECT_EQ(lay(0), 0u);
  switch_host_.on = false;
  EXPECT_EQ(lay(texture.handle), 0u);
  switch_host_.on = true;
  const EngineHandle h = lay(texture.handle);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(scene_->FootPrints().size(), 1u);
  FootPrint* f = scene_->FootPrints()[0];
  EXPECT_EQ(f->draw_priority, 3);
  EXPECT_EQ(f->fade, 2.0f);
  EXPECT_FLOAT_EQ(f->vertices[0].z, 12);

  EffectCall().Handle(S()).Handle(h).Float(500).Float(600).Float(50).Run(sn::Scene_UpdateFootPrintPosition);
  EXPECT_FLOAT_EQ(f->vertices[0].x, 490);
  EffectCall().Handle(S()).Handle(h).Float(40).Run(sn::Scene_UpdateFootPrintSize);
  EXPECT_FLOAT_EQ(f->vertices[0].y, 580);
  EffectCall().Handle(S()).Handle(h).Float(3.14159265f).Run(sn::Scene_UpdateFootPrintAngle);
  EXPECT_NEAR(f->vertices[0].x, 520, 1e-3);
  EffectCall().Handle(S()).Handle(h).Int(0x10203040).Run(sn::Scene_UpdateFootPrintColor);
  EXPECT_EQ(f->vertices[3].color, Render::ToDeviceColor(0x10203040u));
  EXPECT_EQ(f->alpha, 192.0f);  // the alpha it fades from stays

  {
    kt::LogCapture log;
    EffectCall().Handle(S()).Handle(texture.handle).Run(sn::Scene_DeleteFootPrint);
    EXPECT_TRUE(log.Contains("Warning! Footprint was deleted!"));
  }
  EffectCall().Handle(S()).Handle(h).Run(sn::Scene_DeleteFootPrint);
  EXPECT_TRUE(scene_->FootPrints().empty());
  // A deleted footprint's handle moves nothing.
  EffectCall().Handle(S()).Handle(h).Float(1).Run(sn::Scene_UpdateFootPrintSize);
}

}  // namespace
