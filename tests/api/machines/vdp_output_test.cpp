// The picture on the reference device: "bg_tex" filled at each frame start,
// interlaced frames on alternate rows, the viewport of DrawFrame, the
// picture texture cut from "bg_tex", a whole frame on demand and the two
// pattern views.
#include <gtest/gtest.h>

#include <vector>

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "tests/machines/chips/vdp/vdp_picture_rig.h"

namespace {

using vdptest::PictureRig;
using vdptest::Rgb;

class VdpOutput : public ::testing::Test {
 protected:
  // Big enough that the frame is drawn at least 1:1.
  static constexpr int kBigWidth = 544, kBigHeight = 480;
  void SetUp() override {
    static const bool registry_ready = (ResourceSystem::Init(), true);
    (void)registry_ready;
    render.SetVirtualSize(kBigWidth, kBigHeight);
    ASSERT_TRUE(render.InitDefaults(kBigWidth, kBigHeight, 32, 0, nullptr, 0, false, false));
    ASSERT_TRUE(render.ClearViewport());
  }
  void TearDown() override { render.ReleaseAllResources(); }
  uint32_t BigPixel(int x, int y) {
    std::vector<uint32_t> argb;
    EXPECT_EQ(render.Device()->ReadBack(render.Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    return argb.at(size_t(y) * kBigWidth + size_t(x)) & 0xFFFFFFu;
  }
  Render render;
  ScopedRenderMachineScreen machine_screen;
  static uint32_t Texel(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    const uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c;
  }
  // G4 with page 0 in colour 2 and page 1 in colour 7, sprites off.
  static void TwoPages(PictureRig& r) {
    r.Reg(7, 0x05);
    r.Screen(5);
    r.Reg(8, 0x0A);
    for (uint32_t i = 0; i < 0x8000; ++i) r.Vram()[i] = 0x22, r.Vram()[0x8000 + i] = 0x77;
  }
};

TEST_F(VdpOutput, EachFrameStartCopiesTheFinishedFrameIntoBgTex) {
  PictureRig r;
  QEN_Texture* bg = r.vdp->GetBackgroundTexture();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->width, 672u);
  EXPECT_EQ(bg->height, 480u);
  r.Reg(7, 0x05);
  r.Screen(5);
  r.Poke(0, {0x2F});
  r.Frame();
  const int32_t row = r.Row(0);
  EXPECT_EQ(Texel(bg, 8, row), r.Pal(2));
  EXPECT_EQ(Texel(bg, 9, row), r.Pal(15));
  EXPECT_EQ(Texel(bg, 0, row), r.Pal(5));
  EXPECT_EQ(Texel(bg, 271, row), r.Pal(5));
}

// Only the rows that changed are copied at a frame start: whatever changed
// (a byte of the picture, the border, the mode and with it the row width),
// "bg_tex" must hold every row of the frame just finished.
TEST_F(VdpOutput, BgTexHoldsEveryRowOfTheFinishedFrame) {
  PictureRig r;
  QEN_Texture* bg = r.vdp->GetBackgroundTexture();
  ASSERT_NE(bg, nullptr);
  auto same_rows = [&](const char* step) {
    const MachineFrameBuffer* frame = r.vdp->GetFrameBuffer();
    ASSERT_NE(frame, nullptr);
    bg->Lock(TEXTURE_LOCK_READ);
    int32_t wrong = 0, first_row = -1, first_x = -1;
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < int32_t(frame->width); ++x)
        if (bg->GetPixel(x, y) != frame->pixels[size_t(y) * frame->stride + size_t(x)] && wrong++ == 0)
          first_row = y, first_x = x;
    bg->Unlock();
    EXPECT_EQ(wrong, 0) << step << ": first at row " << first_row << ", x " << first_x;
  };
  r.Reg(7, 0x05);
  r.Screen(5);
  for (uint32_t i = 0; i < 0x6A00; ++i) r.Vram()[i] = uint8_t(i * 7 + (i >> 7));
  r.Frame();
  same_rows("G4");
  r.Poke(128 * 100 + 5, {0x3C});
  r.Frame();
  same_rows("one byte of line 100");
  r.Reg(7, 0x09);
  r.Frame();
  same_rows("the border");
  r.Screen(7);
  r.Frame();
  same_rows("G6, twice as wide");
  r.Screen(1);
  r.Frame();
  same_rows("G1, narrow again");
  r.Screen(5);
  r.Frame();
  same_rows("G4 again");
}

TEST_F(VdpOutput, GetTextureCutsTheActiveAreaAndClampsTallPictures) {
  PictureRig r;
  r.Reg(7, 0x05);
  r.Screen(5);
  r.Poke(0, {0x2F});
  r.Frame();
  QEN_Texture* picture = r.vdp->GetTexture(nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 256u);
  EXPECT_EQ(picture->height, 212u);
  // (240 - 212) / 2 = 14 is the first display line of a 212-line frame.
  EXPECT_EQ(Texel(picture, 0, 0), r.Pal(2));
  EXPECT_EQ(Texel(picture, 1, 0), r.Pal(15));

  r.Reg(9, 0x88);  // 424 lines: taller than the 240 rows, taken from the top
  QEN_Texture* tall = r.vdp->GetTexture(nullptr);
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->height, 424u);
  QEN_Texture* bg = r.vdp->GetBackgroundTexture();
  for (int y : {0, 13, 300, 423}) EXPECT_EQ(Texel(tall, 0, y), Texel(bg, 8, y)) << y;
}

TEST_F(VdpOutput, InterlacedEvenOddFramesFillAlternateRows) {
  PictureRig r;
  TwoPages(r);
  r.Reg(2, 0x3F);
  r.Reg(9, 0x8C);  // LN, IL, EO
  r.Frame();
  r.Frame();
  QEN_Texture* bg = r.vdp->GetBackgroundTexture();
  const int32_t row = r.Row(10);
  EXPECT_EQ(Texel(bg, 8, 2 * row), r.Pal(2)) << "the even page's frames on even rows";
  EXPECT_EQ(Texel(bg, 8, 2 * row + 1), r.Pal(7)) << "the odd page's frames on odd rows";
  EXPECT_EQ(Texel(bg, 8, 2 * row + 2), r.Pal(2));
}

TEST_F(VdpOutput, DrawFrameShows480RowsWhenInterlaced) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    PictureRig r;
    r.vdp->adjust_ = 4;  // stretched over the whole area
    r.vdp->align_ = 0;
    if (interlaced) r.Reg(9, 0x08);
    QEN_Texture* bg = r.vdp->GetBackgroundTexture();
    bg->FillRect(0, 0, 672, 240, 0xFFFF0000u);
    bg->FillRect(0, 240, 672, 240, 0xFF00FF00u);
    r.vdp->DrawFrame();
    render.FlushOperations(true, true, true, false);
    EXPECT_EQ(BigPixel(100, 1), 0xFF0000u);
    EXPECT_EQ(BigPixel(100, kBigHeight - 2), interlaced ? 0x00FF00u : 0xFF0000u);
  }
}

TEST_F(VdpOutput, UpdateScreenShowsAPageWithoutTouchingR2) {
  PictureRig r;
  TwoPages(r);
  r.Frame();
  QEN_Texture* bg = r.vdp->GetBackgroundTexture();
  const int32_t row = r.Row(5);
  ASSERT_EQ(Texel(bg, 8, row), r.Pal(2));
  r.vdp->UpdateScreen(1);
  EXPECT_EQ(Texel(bg, 8, row), r.Pal(7));
  EXPECT_EQ(Texel(bg, 0, row), r.Pal(5));
  EXPECT_EQ(r.vdp->GetRegister(2), 0x1F);
  EXPECT_EQ(r.vdp->GetNameTable(), 0u);
  r.Frame();
  EXPECT_EQ(Texel(bg, 8, row), r.Pal(2)) << "the next frame is page 0 again";
}

TEST_F(VdpOutput, PatternViewsDrawTheTables) {
  PictureRig r;
  r.Screen(2);
  r.Poke(0x0008, {0xF0});  // character 1 of the first third
  r.Poke(0x2008, {0x4A});
  r.Poke(0x0800, {0x80});  // character 0 of the second third
  r.Poke(0x2800, {0xF1});
  QEN_Texture* patterns = r.vdp->GetPatternTexture();
  ASSERT_NE(patterns, nullptr);
  EXPECT_EQ(patterns->width, 256u);
  EXPECT_EQ(Texel(patterns, 8, 0), r.Pal(4));
  EXPECT_EQ(Texel(patterns, 12, 0), r.Pal(10));
  EXPECT_EQ(Texel(patterns, 0, 64), r.Pal(15));
  EXPECT_EQ(Texel(patterns, 1, 64), r.Pal(1));

  r.Poke(0x3808, {0x80});  // sprite pattern 1, first row
  QEN_Texture* sprites = r.vdp->GetSpritePatternTexture();
  ASSERT_NE(sprites, nullptr);
  EXPECT_EQ(Texel(sprites, 8, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(sprites, 9, 0), 0u);
  // 16 x 16: sprite 1 is bytes 32-63; its right column starts at byte 16.
  r.Poke(0x3820 + 8, {0x80});
  r.Poke(0x3820 + 16, {0x01});
  r.Reg(1, 0x42);
  EXPECT_EQ(r.vdp->GetSpritePatternTexture(), sprites) << "made once";
  EXPECT_EQ(Texel(sprites, 8, 0), 0u) << "cleared first";
  EXPECT_EQ(Texel(sprites, 16, 8), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(sprites, 31, 0), 0xFFFFFFFFu);
}

}  // namespace

// A screen smaller than the frame: "bg_tex" has one level, so the shrunken
// picture samples the frame itself and not mip levels nobody fills.
TEST(VdpOutputSmallScreen, DrawFrameShowsTheFrameShrunk) {
  static const bool registry_ready = (ResourceSystem::Init(), true);
  (void)registry_ready;
  constexpr int kW = 64, kH = 48;
  Render render;
  ScopedRenderMachineScreen machine_screen;
  render.SetVirtualSize(kW, kH);
  ASSERT_TRUE(render.InitDefaults(kW, kH, 32, 0, nullptr, 0, false, false));
  ASSERT_TRUE(render.ClearViewport());
  {
    PictureRig r;
    r.vdp->adjust_ = 4;
    r.vdp->align_ = 0;
    QEN_Texture* bg = r.vdp->GetBackgroundTexture();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->device->LevelCount(), 1u);
    bg->FillRect(0, 0, 672, 240, 0xFFFF0000u);
    bg->FillRect(0, 240, 672, 240, 0xFF00FF00u);
    r.vdp->DrawFrame();
    render.FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    ASSERT_EQ(render.Device()->ReadBack(render.Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    for (const auto& [x, y] : {std::pair{1, 1}, {kW / 2, kH / 2}, {kW - 2, kH - 2}})
      EXPECT_EQ(argb.at(size_t(y) * kW + size_t(x)) & 0xFFFFFFu, 0xFF0000u) << x << "," << y;
  }
  render.ReleaseAllResources();
}
