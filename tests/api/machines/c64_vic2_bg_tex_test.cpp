// The VIC-II's "bg_tex": made with the chip, and filled from the finished
// frame buffer when the frame is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "render/render_resources.h"
#include "tests/api/machines/machine_picture_rig.h"
#include "tests/machines/c64/c64_vic2_test.h"

namespace {

using c64test::SetUpScreen;
using c64test::VicMachine;

TEST(C64VicPicture, DrawFrameUploadsTheCurrentBufferIntoBgTex) {
  MachinePictureRig rig(64, 48);
  ASSERT_TRUE(rig.ready);
  {
    VicMachine b;
    QEN_Texture* texture = b.vic().GetBgTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->name.CStr()), "bg_tex");
    EXPECT_EQ(texture->askedWidth, 428);
    EXPECT_EQ(texture->askedHeight, 284);
    EXPECT_TRUE(texture->flags & TEXTURE_FLAG_LOCKSWITCH);
    EXPECT_EQ(b.vic().GetTexture(nullptr), nullptr);
    SetUpScreen(b);
    b.Frames(3);
    b.vic().DrawFrame();
    const MachineFrameBuffer& current = b.vic().GetPipeline().GetCurrent();
    ASSERT_TRUE(texture->Lock(TEXTURE_LOCK_READ));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{60, 50}, std::pair{200, 120}, std::pair{427, 283}})
      EXPECT_EQ(texture->GetPixel(x, y) & 0xFFFFFFu, current.pixels[size_t(y) * current.stride + x] & 0xFFFFFFu)
          << x << "," << y;
    texture->Unlock();
  }
}

}  // namespace
