// The picture on the reference device: "bg_tex" filled from the frame
// buffer at each frame start, and DrawFrame's rectangle and texture window
// for the three kinds of box width.
#include <gtest/gtest.h>

#include <vector>

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "tests/machines/chips/v9990/v9990_picture_rig.h"

namespace {

using v9990test::PictureRig;

class V9990Output : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = 1100, kScreenHeight = 480;
  void SetUp() override {
    static const bool registry_ready = (ResourceSystem::Init(), true);
    (void)registry_ready;
    render.SetVirtualSize(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(render.InitDefaults(kScreenWidth, kScreenHeight, 32, 0, nullptr, 0, false, false));
    ASSERT_TRUE(render.ClearViewport());
  }
  void TearDown() override { render.ReleaseAllResources(); }
  uint32_t ScreenPixel(int x, int y) {
    std::vector<uint32_t> argb;
    EXPECT_EQ(render.Device()->ReadBack(render.Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    return argb.at(size_t(y) * kScreenWidth + size_t(x)) & 0xFFFFFFu;
  }
  static uint32_t Texel(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    const uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c;
  }
  Render render;
  ScopedRenderMachineScreen machine_screen;
};

TEST_F(V9990Output, FrameStartCopiesTheFrameFromRow16) {
  struct Case {
    const char* name;
    uint8_t r6, r7;
    uint32_t column;  // first frame-buffer column copied
  };
  const Case cases[] = {
      {"4 bits", 0x81, 0x00, 0},
      {"16 bits", 0x93, 0x00, 64},
      {"8-bit direct", 0x82, 0x00, 32},
      {"interlaced", 0x81, 0x02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRig r;
    if (c.r6 == 0x82) r.Reg(13, 0x40);
    r.Screen(c.r6, false, c.r7);
    for (uint32_t i = 0; i < 0x80000; ++i) r.Vram()[i] = uint8_t(i * 13 + (i >> 9));
    r.Frame();
    QEN_Texture* bg = r.chip->GetBackgroundTexture();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->width, 1280u);
    EXPECT_EQ(bg->height, 480u);
    const bool interlaced = c.r7 & 0x02;
    // The copy ran before the new frame flipped EO.
    const int first = interlaced && !r.chip->IsEvenOdd() ? 1 : 0;
    for (int row : {0, 5, 100, 211})
      for (int x : {0, 17, 200}) {
        const int texture_row = interlaced ? first + 2 * row : row;
        ASSERT_EQ(Texel(bg, x, texture_row), r.At(16 + row, int32_t(c.column) + x)) << row << "," << x;
      }
  }
}

TEST_F(V9990Output, DrawFrameSizeAndTextureWindowFollowTheBoxWidth) {
  struct Case {
    const char* name;
    uint8_t r6, r7;
    bool clock;
    int width, height;
    bool from_texel_0;
  };
  const Case cases[] = {
      {"256 wide", 0x81, 0x00, false, 256, 212, false},
      {"512 wide", 0x91, 0x00, false, 512 + 512 * 84 / 1280, 212 + 212 * 44 / 480, true},
      {"512 wide interlaced", 0x91, 0x02, false, 512 + 512 * 84 / 1280, 424 + 424 * 25 / 480, true},
      {"1024 wide", 0xA1, 0x00, false, 1024 + 1024 * 8 / 1280, 212, false},
      {"384 wide", 0x91, 0x00, true, 384 + 384 * 8 / 1280, 240, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(render.ClearViewport());
    PictureRig r;
    r.chip->adjust_ = 0;  // 1:1 at the top left
    r.chip->align_ = 0;
    r.Mode(c.r6, c.r7, c.clock);
    r.NextFrame();
    QEN_Texture* bg = r.chip->GetBackgroundTexture();
    // Columns left of texel 31 red, the rest green.
    bg->FillRect(0, 0, 31, 480, 0xFFFF0000u);
    bg->FillRect(31, 0, 1280 - 31, 480, 0xFF00FF00u);
    r.chip->DrawFrame();
    render.FlushOperations(true, true, true, false);
    EXPECT_EQ(ScreenPixel(0, 0), c.from_texel_0 ? 0xFF0000u : 0x00FF00u);
    EXPECT_EQ(ScreenPixel(c.width - 1, c.height - 1), 0x00FF00u);
    EXPECT_EQ(ScreenPixel(c.width, 0), 0u);
    EXPECT_EQ(ScreenPixel(0, c.height), 0u);
  }
}

}  // namespace
