// The VisualEffect natives as scripts call them, found by name in a library
// they registered into: removing a texture from an effect takes exactly that
// texture's live particles, and clearing takes exactly the effect's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "render/render_resources.h"
#include "scene3d/particle_manager.h"
#include "scene3d/scene.h"
#include "scene3d/visual_effect.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/native_call.h"
#include "tests/support/test_support.h"

namespace {

class VfxCall : public kt::NativeArgs<VfxCall> {
 public:
  std::string Run(NativeCallback native) { return kt::DescribeResult(Invoke(native)); }
};

class VisualEffectNatives : public testing::Test {
 protected:
  void SetUp() override {
    RegisterVisualEffectNatives(&library_);
    scene_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("fx"), QEN_String((dir_.path() + "/").c_str()), nullptr, nullptr, nullptr, &host_);
    fx_ = scene_->NewVisualEffect(QEN_String("fx"));
    other_ = scene_->NewVisualEffect(QEN_String("other"));
    ASSERT_TRUE(fx_ && other_);
    fx_->textures = {&spark_, &glow_};
  }
  void TearDown() override {
    // The textures live on this stack, not in the scene's lists.
    fx_->textures.clear();
    other_->textures.clear();
  }
  NativeCallback Native(const char* name, int32_t count) {
    NativeFunction* f = library_.FindFunction(QEN_String(name), count);
    EXPECT_NE(f, nullptr) << name;
    return f ? f->GetCallback() : nullptr;
  }
  ParticleGroup* Group(int32_t layer, QEN_Texture* texture, VisualEffectDef* d) {
    ParticleGroup* g = Particles().GetGroup(layer, texture);
    g->definition = d;
    g->NewParticle();
    return g;
  }
  Particle3D* Plane(int32_t layer, QEN_Texture* texture, VisualEffectDef* d) {
    Particle3D* p = Particles().NewParticle3D(layer);
    p->texture = texture;
    p->definition = d;
    return p;
  }
  ParticleManager& Particles() { return *scene_->GetParticleManager(); }
  size_t LiveIn(int32_t layer) { return Particles().Groups(layer).size() + Particles().Particles3D(layer).size(); }

  QEN_Script script_;
  NativeLibrary library_{&script_};
  s3test::TestHost host_;
  kt::TempDir dir_;
  std::unique_ptr<Scene> scene_;
  VisualEffectDef* fx_ = nullptr;
  VisualEffectDef* other_ = nullptr;
  QEN_Texture spark_, glow_;
};

TEST_F(VisualEffectNatives, RemovingATextureTakesItsParticlesFromEveryLayerAndKeepsTheRest) {
  Group(1, &spark_, fx_);
  Plane(6, &spark_, fx_);
  Group(6, &glow_, fx_);
  EXPECT_EQ(VfxCall().Handle(fx_->handle).Int(0).Int(0).Run(Native("VisualEffect_RemoveTexture", 3)), "none");
  EXPECT_EQ(LiveIn(1), 0u);
  ASSERT_EQ(LiveIn(6), 1u);
  EXPECT_EQ(Particles().Groups(6)[0]->texture, &glow_);
  ASSERT_EQ(fx_->textures.size(), 1u);
  EXPECT_EQ(fx_->textures[0], &glow_);

  // An index past the list changes nothing.
  VfxCall().Handle(fx_->handle).Int(1).Int(0).Run(Native("VisualEffect_RemoveTexture", 3));
  EXPECT_EQ(fx_->textures.size(), 1u);
  EXPECT_EQ(LiveIn(6), 1u);
}

TEST_F(VisualEffectNatives, ClearTakesOnlyTheEffectsOwnParticles) {
  Group(0, &spark_, fx_);
  Plane(7, &glow_, fx_);
  Group(3, &glow_, other_);
  Plane(3, &spark_, other_);
  VfxCall().Handle(fx_->handle).Run(Native("VisualEffect_Clear", 1));
  EXPECT_EQ(LiveIn(0), 0u);
  EXPECT_EQ(LiveIn(7), 0u);
  EXPECT_EQ(LiveIn(3), 2u);
  EXPECT_EQ(fx_->textures.size(), 2u);
}

TEST_F(VisualEffectNatives, ReadsUndefinedForUnknownIdsAndForAnEffectOfAnotherType) {
  fx_->layer = 4;
  EXPECT_EQ(VfxCall().Handle(fx_->handle).Int(1).Run(Native("VisualEffect_GetProperty", 2)), "int:4");
  other_->kind = 1;
  other_->layer = 4;
  struct Case {
    VisualEffectDef* d;
    int32_t id;
  } cases[] = {{fx_, 103}, {fx_, -1}, {fx_, 2}, {other_, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(VfxCall().Handle(c.d->handle).Int(c.id).Run(Native("VisualEffect_GetProperty", 2)), "type0") << c.id;
  }
  VfxCall().Handle(other_->handle).Int(1).Int(6).Run(Native("VisualEffect_SetProperty", 3));
  EXPECT_EQ(other_->layer, 4);
}

}  // namespace
