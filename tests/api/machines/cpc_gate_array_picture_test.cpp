// The gate array's "bg_tex": filled from the frame when the frame is drawn.
#include <gtest/gtest.h>

#include "render/render_resources.h"
#include "tests/api/machines/machine_picture_rig.h"
#include "tests/machines/cpc/cpc_test_machine.h"

namespace {

using cpctest::Rom;
using cpctest::RomFolder;
using cpctest::TestCPC;

TEST(CpcGateArrayPicture, DrawFrameCopiesTheFrameIntoBgTex) {
  MachinePictureRig rig(64, 48);
  ASSERT_TRUE(rig.ready);
  {
    RomFolder roms{Rom({0x18, 0xFE}, 0), Rom({}, 0)};
    TestCPC cpc;
    ASSERT_TRUE(cpc.Build(roms));
    QEN_Texture* texture = cpc.ga().GetTexture(nullptr);
    ASSERT_NE(texture, nullptr);
    cpc.cpu().Out(0x7F00, 0x10);
    cpc.cpu().Out(0x7F00, 0x4C);  // red border
    cpc.ga().RenderLine(3);
    cpc.ga().DrawFrame();
    ASSERT_TRUE(texture->Lock(TEXTURE_LOCK_READ));
    EXPECT_EQ(texture->GetPixel(0, 3) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(texture->GetPixel(671, 3) & 0xFFFFFFu, 0xFF0000u);
    texture->Unlock();
  }
}

}  // namespace
