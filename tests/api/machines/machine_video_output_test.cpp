// Video output on the reference device: the border Draw fills and the frame
// buffer's copy into a texture.
#include <gtest/gtest.h>

#include "api/machines/machine_screen_binding.h"
#include "machines/framework/zk_device.h"
#include "render/render.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/render/render_test_fixture.h"

namespace {

using fwtest::TestMachine;
using fwtest::TestVideo;

class VideoOutput : public rtest::RenderFixture {
 protected:
  ScopedRenderMachineScreen machine_screen;
  void TearDown() override { render.ReleaseAllResources(); }
  uint32_t Texel(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c;
  }
};

TEST_F(VideoOutput, ShowAllFillsTheBorderOfTheFirstDeviceOnly) {
  TestMachine m;  // made after the renderer: fits into its 64 x 48
  m.Pause();
  TestVideo first(&m, "first"), second(&m, "second");
  first.border_color_ = 0xffff0000u;
  second.border_color_ = 0xff0000ffu;
  m.SelectVideoDevice(1);
  m.SetShowAllVideoDevices(true);
  m.Draw();
  render.FlushOperations(true, true, true, false);
  EXPECT_EQ(Pixel(0, 0), 0xff0000u);
  EXPECT_EQ(Pixel(63, 47), 0xff0000u);

  m.SetShowAllVideoDevices(false);
  m.Draw();
  render.FlushOperations(true, true, true, false);
  EXPECT_EQ(Pixel(32, 24), 0x0000ffu) << "the current device's border";
}

TEST_F(VideoOutput, CopyToTextureSkipsRowsAndStopsAtTheBuffer) {
  QEN_Texture* texture =
      render.NewTexture(QEN_String("bg_tex"), 4, 6, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(texture, nullptr);
  texture->Fill(0xff000000u);
  MachineFrameBuffer frame;
  ASSERT_TRUE(frame.Allocate(4, 3));
  EXPECT_EQ(frame.stride, 8u);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t i = 0; i < 8; ++i) frame.pixels[r * 8 + i] = 0xff000000u | (r << 8) | i;

  frame.CopyToTexture(texture, 0, -1, 2, 2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t expected = y % 2 ? 0xff000000u : 0xff000000u | uint32_t(y / 2) << 8 | uint32_t(x + 2);
      EXPECT_EQ(Texel(texture, x, y), expected) << x << "," << y;
    }

  // More rows asked than the buffer holds, from near a row's end.
  texture->Fill(0xff000000u);
  frame.CopyToTexture(texture, 1, 100, 1, 6);
  EXPECT_EQ(Texel(texture, 0, 1), 0xff000006u);
  EXPECT_EQ(Texel(texture, 1, 3), 0xff000207u);
  EXPECT_EQ(Texel(texture, 2, 1), 0xff000000u) << "past the row's end nothing is read";
  EXPECT_EQ(Texel(texture, 0, 4), 0xff000000u) << "past the last buffer row nothing is read";
  frame.Free();
  EXPECT_EQ(frame.pixels, nullptr);
  EXPECT_EQ(frame.width, 0u);
}

}  // namespace
