// Particles and footprints drawn headless through the scene's own frame:
// billboards scattered by a fixed random seed, textured plane particles and
// a footprint on a sloped floor, each after a fixed number of updates,
// compared with golden pictures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/maths/scalar_helpers.h"
#include "scene3d/camera.h"
#include "scene3d/footprint.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/effects_test_support.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/scene3d/scene_test_support.h"

namespace {

class EffectsGolden : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    s3test::LookThroughClipSpace(render, camera_);
    scene_ = std::make_unique<QEN_Scene>(Vec3(25, 25, 100));
    scene_->Init(QEN_String("effects"), QEN_String(""), nullptr, &render, nullptr, &host_);
    {
      kt::LogCapture quiet;
      scene_->SetSize(Vec3(-100, -100, -100), Vec3(100, 100, 100));
    }
    scene_->SetState(SCENE_STATE_READY);
    scene_->frame_camera_ = &camera_;
    // A soft round spot, and a two-colour check.
    std::vector<uint32_t> spot(16 * 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const float dx = (x - 7.5f) / 8, dy = (y - 7.5f) / 8, d = dx * dx + dy * dy;
        spot[y * 16 + x] = d < 1 ? (static_cast<uint32_t>((1 - d) * 255) << 24) | 0xffffff : 0;
      }
    MakeTexture(&spot_, 16, 16, spot);
    MakeTexture(&check_, 2, 2, {0xffe03030u, 0xff3030e0u, 0xff3030e0u, 0xffe03030u});
  }
  void TearDown() override {
    render.SetCamera(nullptr);
    scene_.reset();
    render.ReleaseAllResources();
  }
  std::vector<uint32_t> Frame(int updates) {
    for (int i = 0; i < updates - 1; ++i) scene_->Move(Vec3(0, 0, 0));
    EXPECT_TRUE(render.ClearViewport());
    scene_->Move(Vec3(0, 0, 0));
    EXPECT_TRUE(scene_->Draw());
    render.FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    device().ReadBack(render.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;
    return argb;
  }
  ParticleManager& Particles() { return *scene_->GetParticleManager(); }

  s3test::TestHost host_;
  QEN_Camera camera_;
  std::unique_ptr<QEN_Scene> scene_;
  QEN_Texture spot_, check_;
};

TEST_F(EffectsGolden, BillboardsFromAFixedSeedRiseAndFade) {
  RandomSeed(2026);
  ParticleGroup* group = Particles().GetGroup(3, &spot_);
  for (int i = 0; i < 12; ++i) {
    Particle* p = group->NewParticle();
    p->life = 100;
    p->centre = Vec3(RandomFloat(-80, 80), RandomFloat(-80, 40), 50);
    p->velocity = Vec3(0, 5, 0);
    p->velocity_factor_y = 1;
    p->size = RandomFloat(15, 35);
    p->color = ParticleManager::SplitColor(0xff000000u | (static_cast<uint32_t>(RandomInt(64, 255)) << 16) |
                                           (static_cast<uint32_t>(RandomInt(64, 255)) << 8) | 0x40);
    p->color_speed.c[0] = -10;
    p->color_max = ParticleManager::SplitColor(0xffffffffu);
    p->draw_flags = 0x40;
  }
  const std::vector<uint32_t> frame = Frame(4);
  EXPECT_EQ(Particles().Count(), 12);
  EXPECT_TRUE(s3golden::MatchesGolden("effects_billboards", frame, rtest::kWidth, rtest::kHeight));
}

TEST_F(EffectsGolden, PlaneParticlesTurnAndGrow) {
  for (int i = 0; i < 3; ++i) {
    Particle3D* p = Particles().NewParticle3D(1);
    p->life = 50;
    p->texture = &check_;
    p->position = Vec3(-60.0f + 60.0f * i, 0, 50);
    p->scale = Vec3(30, 30, 1);
    p->scale_speed = Vec3(5, 5, 0);
    p->scale_max = Vec3(100, 100, 100);
    p->angle_speed = Vec3(0.2f * i, 0, 0);
    p->color = ParticleManager::SplitColor(0xffffffffu);
    p->color_max = p->color;
    p->draw_flags = 0x40;
  }
  const std::vector<uint32_t> frame = Frame(3);
  EXPECT_TRUE(s3golden::MatchesGolden("effects_planes", frame, rtest::kWidth, rtest::kHeight));
}

TEST_F(EffectsGolden, AFootprintOnASlopedFloor) {
  s3effects::PlaneFloor floor(-100, -100, 100, 100, 25, 50, 0.2f);
  scene_->AddFloorFacesToCells(&floor.list);
  FootPrintRequest q;
  q.texture = &check_;
  q.position = Vec3(10, -10, 50);
  q.size = 100;
  q.angle = 0.4f;
  q.color = 0xffffffffu;
  q.draw_priority = 2;
  q.fade = 0;
  FootPrint* f = GenerateFootPrint(scene_.get(), q);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->subdivisions, 9u);  // (0 + 100) / 25 × 2 + 1
  const std::vector<uint32_t> frame = Frame(2);
  for (const RenderVertexSimple& v : f->vertices) EXPECT_NEAR(v.z, 50 + 0.2f * v.x, 1e-3) << v.x;
  EXPECT_TRUE(s3golden::MatchesGolden("effects_footprint", frame, rtest::kWidth, rtest::kHeight));
}

}  // namespace
