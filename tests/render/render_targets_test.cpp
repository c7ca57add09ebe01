// Render targets over textures: names, kinds and formats (float targets
// included), the redirection of drawing with everything it saves and puts
// back, drawing that lands in the target's texture, and back-buffer copies.
#include <gtest/gtest.h>

#include "render/render.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

class TargetTest : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.ReleaseAllResources(); }
  uint32_t Texel(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c;
  }
  gfx::Surface* DeviceTarget0() {
    gfx::Ref<gfx::Surface> s;
    device().GetRenderTarget(0, &s);
    return s.get();
  }
};

TEST_F(TargetTest, ColourTargetsAreNamedAfterTheirTexture) {
  struct Case {
    uint32_t word;
    int kind;
  };
  // Colour, colour with the extra target flag, the float formats of the 3-D scene, depth.
  for (Case c : {Case{5, 0}, Case{4, 0}, Case{5 | 0x200000, 2}, Case{11, 0}, Case{16, 0}, Case{12, 1}}) {
    QEN_RenderTarget* target = render.NewColorTarget("glow", 32, 16, c.word);
    ASSERT_NE(target, nullptr) << c.word;
    EXPECT_STREQ(target->name.CStr(), "glow_sfc");
    EXPECT_EQ(target->kind, c.kind) << c.word;
    ASSERT_NE(target->texture, nullptr);
    EXPECT_EQ(target->texture->renderTarget, target);
    EXPECT_EQ(target->width, 32u);
    EXPECT_EQ(target->category, RENDER_RESOURCE_RENDERTARGET);
    render.ReleaseResource(target);
  }
  EXPECT_EQ(render.CountTextures(), 0u);  // each target took its texture with it
}

TEST_F(TargetTest, FailuresLeaveNothingBehind) {
  kt::LogCapture log;
  // An explicit-format kind without a format cannot be made.
  EXPECT_EQ(render.NewColorTarget("bad", 16, 16, 13), nullptr);
  EXPECT_TRUE(log.Contains("NewColorTarget texture creation error!"));
  // A plain texture of another format is no target, without a line.
  QEN_Texture* a8 = render.NewTexture(QEN_String("r5g6b5"), 8, 8, 13, 0, nullptr, gfx::kFmtR5G6B5, 0, 0, nullptr, 0);
  ASSERT_NE(a8, nullptr);
  log.Clear();
  EXPECT_EQ(render.NewRenderTargetFromTextured(a8), nullptr);
  EXPECT_TRUE(log.lines().empty());
  render.ReleaseResource(a8);
  EXPECT_EQ(render.CountTextures(), 0u);
}

TEST_F(TargetTest, RedirectionSavesAndRestoresThe2DSetup) {
  QEN_RenderTarget* target = render.NewColorTarget("rt", 32, 16, 5);
  ASSERT_NE(target, nullptr);
  render.Set2DOffset(5, 6);
  render.SetDeviceViewport(2, 2, 40, 30);
  const float scaleX = render.Screen().screenScaleX;
  ASSERT_TRUE(render.SetTarget(target, nullptr));
  EXPECT_EQ(render.Screen().offset2DX, 0);
  EXPECT_FLOAT_EQ(render.Screen().offsetHalfX, -0.5f);
  EXPECT_EQ(render.Screen().width, 32);
  EXPECT_EQ(render.Screen().height, 16);
  EXPECT_FLOAT_EQ(render.Screen().screenScaleX, 1.0f);
  EXPECT_EQ(render.GetDeviceViewport().width, 32);
  EXPECT_EQ(render.CurrentColorTarget(), target);
  EXPECT_EQ(DeviceTarget0(), target->surface.get());

  render.RestoreTarget();
  EXPECT_EQ(render.Screen().offset2DX, 5);
  EXPECT_FLOAT_EQ(render.Screen().offsetHalfY, 5.5f);
  EXPECT_EQ(render.Screen().width, rtest::kWidth);
  EXPECT_FLOAT_EQ(render.Screen().screenScaleX, scaleX);
  RenderRect v = render.GetDeviceViewport();
  EXPECT_EQ(v.x, 2);
  EXPECT_EQ(v.width, 40);
  EXPECT_EQ(render.CurrentColorTarget(), nullptr);
  EXPECT_EQ(DeviceTarget0(), render.Platform().backBuffer.get());
}

TEST_F(TargetTest, PowerOfTwoTexturesScale2DDrawing) {
  render.Options().pow2Textures = true;
  QEN_RenderTarget* target = render.NewColorTarget("pow", 300, 200, 5);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->texture->width, 256u);
  ASSERT_TRUE(render.SetTarget(target, nullptr));
  EXPECT_FLOAT_EQ(render.Screen().screenScaleX, 0.85333335f);
  EXPECT_FLOAT_EQ(render.Screen().screenScaleY, 1.28f);
  render.RestoreTarget();
}

TEST_F(TargetTest, DrawingLandsInTheTargetTexture) {
  QEN_RenderTarget* target = render.NewColorTarget("paint", 16, 16, 5);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(render.SetTarget(target, nullptr));
  ASSERT_TRUE(render.Clear(true, false, false, 0xff00ff00u, 1.0f, 0));
  render.RestoreTarget();
  EXPECT_EQ(Texel(target->texture, 3, 3), 0xff00ff00u);
  EXPECT_NE(Pixel(3, 3), 0x00ff00u);  // the back buffer kept its own pixels
}

TEST_F(TargetTest, BackBufferCopiesAndTargetBindings) {
  ASSERT_TRUE(render.Clear(true, false, false, 0xffff0000u, 1.0f, 0));
  QEN_RenderTarget* target = render.NewColorTarget("copy", 16, 16, 5);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(render.CopyBackBufferToTexture(0, 0, 16, 16, false, target), target);
  EXPECT_EQ(Texel(target->texture, 8, 8) & 0xffffffu, 0xff0000u);

  // Without a target one is made at the size asked, over an unnamed texture.
  QEN_RenderTarget* made = render.CopyBackBufferToTexture(4, 4, 8, 8, false, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->width, 8u);
  EXPECT_STREQ(made->name.CStr(), "_sfc");
  EXPECT_EQ(Texel(made->texture, 2, 2) & 0xffffffu, 0xff0000u);
  render.ReleaseResource(made);

  EXPECT_TRUE(render.SetColorAndDepthTarget(0, target, nullptr));
  EXPECT_EQ(DeviceTarget0(), target->surface.get());
  EXPECT_TRUE(render.SetColorAndDepthTarget(0, nullptr, nullptr));
  EXPECT_EQ(DeviceTarget0(), render.Platform().backBuffer.get());
  EXPECT_TRUE(render.ReapplyTargets());
  QEN_RenderTarget* depth = render.NewDepthTarget("z", rtest::kWidth, rtest::kHeight);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->kind, 1);
  render.ReleaseResource(depth);
}

}  // namespace
