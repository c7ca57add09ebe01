// The texture object: nested locks, pixels by format, the image operations
// with their clipping, rotations, flips, rectangle copies, read-back, and
// the blit that uploads pictures.
#include "render/texture/qen_texture.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/render.h"
#include "image/texture_io.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

class TextureObjectTest : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.ReleaseAllResources(); }
  // An A8R8G8B8 texture (kind 14 with an explicit format) of the given size.
  QEN_Texture* Make(int w, int h, uint32_t format = gfx::kFmtA8R8G8B8) {
    return render.NewTexture(QEN_String("t"), w, h, 14, 0, nullptr, format, 0, 0, nullptr, 0);
  }
  uint32_t At(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c;
  }
  // Each pixel gets x + 16 y in its blue byte and full alpha.
  void Number(QEN_Texture* t) {
    t->Lock(TEXTURE_LOCK_WRITE);
    for (uint32_t y = 0; y < t->height; ++y)
      for (uint32_t x = 0; x < t->width; ++x) t->SetPixel(int(x), int(y), 0xff000000u | (x + 16 * y));
    t->Unlock();
  }
};

TEST_F(TextureObjectTest, NestedLocksShareTheFirstData) {
  QEN_Texture* t = Make(4, 4);
  ASSERT_NE(t, nullptr);
  void* first = t->Lock(TEXTURE_LOCK_READ);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(t->Lock(TEXTURE_LOCK_WRITE), first);
  EXPECT_EQ(t->GetLockFlags(), uint32_t{TEXTURE_LOCK_WRITE});
  t->Unlock();
  EXPECT_TRUE(t->IsLocked());
  t->Unlock();
  EXPECT_FALSE(t->IsLocked());
  t->Unlock();  // one too many: ignored
  EXPECT_EQ(t->lockCount, 0);
  EXPECT_NE(t->Lock(TEXTURE_LOCK_READ), nullptr);
  t->Unlock();
}

TEST_F(TextureObjectTest, PixelsRoundTripByFormat) {
  struct Case {
    uint32_t format;
    uint32_t written, read;
  };
  // Formats the device cannot hold are exercised on a locked buffer of our own.
  const Case cases[] = {
      {gfx::kFmtA8R8G8B8, 0x80123456, 0x80123456}, {gfx::kFmtX8R8G8B8, 0x00123456, 0xff123456},
      {gfx::kFmtR5G6B5, 0x12ffffff, 0xfff8fcf8},   {gfx::kFmtR5G6B5, 0x00876543, 0xff806440},
      {gfx::kFmtX4R4G4B4, 0x00abcdef, 0xffa0c0e0}, {gfx::kFmtA4R4G4B4, 0x9abcdef0, 0x90b0d0f0},
      {gfx::kFmtR8G8B8, 0x00123456, 0xff123456},   {gfx::kFmtA1R5G5B5, 0x80ffffff, 0xfff8f8f8},
  };
  for (const Case& c : cases) {
    QEN_Texture t;
    std::vector<uint8_t> memory(64, 0);
    t.format = c.format;
    t.width = t.height = 4;
    t.bits = memory.data();
    t.pitch = 16;
    t.lockedWidth = t.lockedHeight = 4;
    t.SetPixel(1, 2, c.written);
    EXPECT_EQ(t.GetPixel(1, 2), c.read) << "format " << c.format << " " << std::hex << c.written;
    EXPECT_EQ(t.GetPixel(4, 0), 0u);
    t.bits = nullptr;
  }
}

TEST_F(TextureObjectTest, OutsideCoordinatesAndRectanglesAreClipped) {
  QEN_Texture* t = Make(4, 4);
  ASSERT_NE(t, nullptr);
  t->Fill(0xff000000);
  t->Lock(TEXTURE_LOCK_WRITE);
  for (int v : {-1, 4, 1 << 30, -(1 << 30)}) {
    t->SetPixel(v, 0, 0xffffffff);
    t->SetPixel(0, v, 0xffffffff);
    EXPECT_EQ(t->GetPixel(v, 0), 0u);
  }
  t->Unlock();
  t->FillRect(-2, -2, 3, 3, 0xff0000ff);                      // only (0, 0) .. (0, 0)
  t->FillRect(3, 3, 0x7fffffff, 0x7fffffff, 0xff00ff00);      // only (3, 3)
  t->ReplaceColor(-100, 1, 1000, 1, 0xff000000, 0xffff0000);  // row 1
  t->ScaleHSV(2, 2, -5, 9, 1, 0, 1);                          // empty
  t->DrawBitRow(2, 0, 0xffffffff, 1000000, 0xff111111, 0);
  EXPECT_EQ(At(t, 0, 0), 0xff0000ffu);
  EXPECT_EQ(At(t, 1, 1), 0xffff0000u);
  EXPECT_EQ(At(t, 1, 2), 0xff000000u);
  EXPECT_EQ(At(t, 3, 3), 0xff00ff00u);
  EXPECT_EQ(At(t, 3, 0), 0xff111111u);
  uint32_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  t->Lock(TEXTURE_LOCK_WRITE);
  t->WriteRow32(-2, 2, row, 8);  // columns 0..3 get 3..6
  t->Unlock();
  EXPECT_EQ(At(t, 0, 2), 3u);
  EXPECT_EQ(At(t, 3, 2), 6u);
}

TEST_F(TextureObjectTest, BitRowsTakeTheHighestBitOfTheirWidthFirst) {
  QEN_Texture* t = Make(16, 1);
  ASSERT_NE(t, nullptr);
  const uint32_t on = 0xffffffff, off = 0xff000000;
  t->DrawBitRow(0, 0, 0xA0, 3, on, off);
  EXPECT_EQ(At(t, 0, 0), on);
  EXPECT_EQ(At(t, 1, 0), off);
  EXPECT_EQ(At(t, 2, 0), on);
  t->Fill(0);
  t->DrawBitRow(0, 0, 0xA000, 12, on, off);
  EXPECT_EQ(At(t, 0, 0), on);
  EXPECT_EQ(At(t, 1, 0), off);
  EXPECT_EQ(At(t, 2, 0), on);
  EXPECT_EQ(At(t, 11, 0), off);
  EXPECT_EQ(At(t, 12, 0), 0u) << "count ends the row";
}

TEST_F(TextureObjectTest, ReplaceAndHsvScaling) {
  QEN_Texture* t = Make(2, 1);
  ASSERT_NE(t, nullptr);
  t->Lock(TEXTURE_LOCK_WRITE);
  t->SetPixel(0, 0, 0x80ff0000);
  t->SetPixel(1, 0, 0x8000ff00);
  t->Unlock();
  t->ReplaceColor(0, 0, 2, 1, 0x80ff0000, 0x11223344);
  t->ReplaceColor(0, 0, 2, 1, 0xff00ff00, 0x11223344);  // alpha differs: kept
  EXPECT_EQ(At(t, 0, 0), 0x11223344u);
  EXPECT_EQ(At(t, 1, 0), 0x8000ff00u);
  t->ScaleHSV(0, 0, 2, 1, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(At(t, 1, 0), 0xffffffffu) << "grey and opaque";
  float h, s, v;
  ColorToHSV(0xff0000ff, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 240.0f / 360.0f);
  EXPECT_FLOAT_EQ(s, 1.0f);
  ColorToHSV(0xffff00ff, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 300.0f / 360.0f);
  ColorToHSV(0xff000000, &h, &s, &v);
  EXPECT_EQ(s, 0.0f);
}

TEST_F(TextureObjectTest, RotationsAndFlips) {
  QEN_Texture* t = Make(8, 4);
  ASSERT_NE(t, nullptr);
  Number(t);
  QEN_Texture* left = t->RotateLeft();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->width, 4u);
  EXPECT_EQ(left->height, 8u);
  EXPECT_EQ(At(left, 0, 0), At(t, 7, 0)) << "top-left is the source's top-right";
  EXPECT_EQ(At(left, 3, 7), At(t, 0, 3));
  EXPECT_STREQ(left->name.CStr(), t->name.CStr());
  QEN_Texture* right = t->RotateRight();
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(At(right, 3, 0), At(t, 0, 0)) << "top-right is the source's top-left";
  EXPECT_EQ(At(right, 0, 7), At(t, 7, 3));

  const uint32_t corner = At(t, 0, 0), far = At(t, 7, 3);
  t->FlipHorizontal();
  EXPECT_EQ(At(t, 7, 0), corner);
  t->FlipVertical();
  EXPECT_EQ(At(t, 7, 3), corner);
  EXPECT_EQ(At(t, 0, 0), far);
}

TEST_F(TextureObjectTest, CopyRectStepsAndRefusesOtherFormats) {
  QEN_Texture* src = Make(8, 8);
  QEN_Texture* dst = Make(4, 4, gfx::kFmtX8R8G8B8);
  ASSERT_NE(src, nullptr);
  ASSERT_NE(dst, nullptr);
  Number(src);
  src->Lock(TEXTURE_LOCK_WRITE);
  src->SetPixel(2, 2, 0x12345678);
  src->Unlock();
  EXPECT_TRUE(render.CopyTextureRect(src, 0, 0, 8, 8, dst, 0, 0, 4, 4));
  EXPECT_EQ(At(dst, 1, 1) & 0xffffffu, 0x345678u) << "every second pixel; the bytes unchanged";
  EXPECT_EQ(At(dst, 3, 3) & 0xffu, 6u + 16 * 6);
  // Destination partly outside: only what lies inside is written.
  EXPECT_TRUE(render.CopyTextureRect(src, 0, 0, 8, 8, dst, -2, 3, 8, 8));
  EXPECT_EQ(At(dst, 0, 3) & 0xffu, 2u);
  QEN_Texture* other = Make(4, 4, gfx::kFmtR5G6B5);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(render.CopyTextureRect(src, 0, 0, 8, 8, other, 0, 0, 4, 4));
  EXPECT_FALSE(render.CopyTextureRect(src, 0, 0, 8, 8, dst, 0, 0, 0, 4));
  // A source rectangle beyond the source reads nothing from outside it.
  EXPECT_TRUE(render.CopyTextureRect(src, 6, 6, 100, 100, dst, 0, 0, 4, 4));
}

TEST_F(TextureObjectTest, ToImageGivesRowsWithoutPadding) {
  QEN_Texture* t = Make(3, 2, gfx::kFmtR5G6B5);
  ASSERT_NE(t, nullptr);
  t->Lock(TEXTURE_LOCK_WRITE);
  t->SetPixel(2, 1, 0xffff0000);
  t->Unlock();
  TextureIOImage image{};
  ASSERT_TRUE(t->ToImage(&image));
  EXPECT_EQ(image.pixelFormat, 24);
  EXPECT_EQ(image.width, 3u);
  const uint8_t* p = image.pixels + (1 * 3 + 2) * 3;
  EXPECT_EQ(p[0], 0xf8);
  EXPECT_EQ(p[1], 0);
  EXPECT_FALSE(t->IsLocked());
  TextureIO::FreeImage(&image);

  QEN_Texture* argb = Make(2, 2);
  Number(argb);
  TextureIOImage full{};
  ASSERT_TRUE(argb->ToImage(&full));
  EXPECT_EQ(full.pixelFormat, 32);
  EXPECT_EQ(full.pixels[(1 * 2 + 1) * 4 + 2], 17);  // blue of (1, 1)
  EXPECT_EQ(full.pixels[(1 * 2 + 1) * 4 + 3], 255);
  TextureIO::FreeImage(&full);
}

TEST_F(TextureObjectTest, HalfSizeAlphaAveragesBlocks) {
  QEN_Texture* src = Make(4, 4);
  ASSERT_NE(src, nullptr);
  src->Fill(0x40000000);
  src->Lock(TEXTURE_LOCK_WRITE);
  src->SetPixel(2, 2, 0xff000000);
  src->Unlock();
  QEN_Texture* half = render.NewHalfSizeAlphaTexture(src, 0, 0, 4, 4);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->width, 2u);
  // The block at odd offsets is written last: (1..2, 1..2) lands on (0, 0).
  const uint32_t mixed = ((0x40u * 3 + 0xff) >> 2) << 24 | 0xffffffu;
  EXPECT_EQ(At(half, 0, 0), mixed);
  EXPECT_EQ(At(half, 1, 1), mixed);
  EXPECT_EQ(At(half, 1, 0), mixed);
  // Sizes beyond the source are clipped to it.
  EXPECT_NE(render.NewHalfSizeAlphaTexture(src, 0, 0, 64, 64), nullptr);
}

TEST_F(TextureObjectTest, BlitConvertsAndStretches) {
  QEN_Texture* t = Make(4, 2);
  ASSERT_NE(t, nullptr);
  kt::LogCapture log;
  const uint8_t rgba[2 * 4] = {10, 20, 30, 40, 50, 60, 70, 80};
  EXPECT_FALSE(render.BlitBGRAToTexture(rgba, 6, 8, 0, 0, 2, 1, 32, nullptr, t, 0, 0, 0, 2));
  EXPECT_TRUE(log.lines().empty()) << "an empty destination fails silently";
  ASSERT_TRUE(render.BlitBGRAToTexture(rgba, 6, 8, 0, 0, 2, 1, 32, nullptr, t, 0, 0, 4, 2));
  EXPECT_EQ(At(t, 0, 0), 0x280a141eu);
  EXPECT_EQ(At(t, 1, 1), 0x280a141eu);
  EXPECT_EQ(At(t, 3, 0), 0x50323c46u);
  const uint8_t grey[1] = {0x7f};
  ASSERT_TRUE(render.BlitImageToTexture(grey, 1, 0, 0, 1, 1, 8, nullptr, t, 0, 0, 1, 1));
  EXPECT_EQ(At(t, 0, 0), 0x7fffffffu) << "white with the grey value as coverage";
  EXPECT_FALSE(render.BlitBGRAToTexture(rgba, 6, 8, 0, 0, 2, 1, 16, nullptr, t, 0, 0, 4, 2));
  EXPECT_TRUE(log.Contains("pp_16_32 not supported!"));
  EXPECT_FALSE(t->IsLocked());
}

}  // namespace
