// Virtual textures on the reference device: pictures made at test time by
// ImageMagick are cut into tiles no larger than the renderer's maximum, their
// colours are read back at and past the edges, and the grid is drawn as one
// image (checked by pixels, also with missing tiles and widened tiles).
#include "render/texture/virtual_texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/render.h"
#include "tests/image/support/image_test_util.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

const std::string kConvert = "/usr/bin/convert";
constexpr uint32_t kW = 10, kH = 6;  // the test picture
constexpr uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu, kBorder = 0xff123456u;

// A distinct opaque colour for every pixel of the picture.
uint32_t PictureColor(uint32_t x, uint32_t y) {
  return 0xff000000u | (20 * x + 10) << 16 | (40 * y + 5) << 8 | (100 + x + 10 * y);
}

// The picture in memory, red first, at 24 or 32 bits.
std::vector<uint8_t> PictureBytes(uint32_t bits) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const uint32_t c = PictureColor(x, y);
      out.push_back((c >> 16) & 255), out.push_back((c >> 8) & 255), out.push_back(c & 255);
      if (bits == 32) out.push_back(255);
    }
  return out;
}

Bytes PictureP6() {
  Bytes b;
  PutText(b, "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n");
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const uint32_t c = PictureColor(x, y);
      Put8(b, (c >> 16) & 255), Put8(b, (c >> 8) & 255), Put8(b, c & 255);
    }
  return b;
}

Bytes SolidP6(uint32_t w, uint32_t h, uint32_t argb) {
  Bytes b;
  PutText(b, "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n");
  for (uint32_t i = 0; i < w * h; ++i) Put8(b, (argb >> 16) & 255), Put8(b, (argb >> 8) & 255), Put8(b, argb & 255);
  return b;
}

class VirtualTextureTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    render.SetTexturePath(QEN_String((dir.path() + "/").c_str()));
    render.Options().pow2Textures = false;
    render.Options().maxTextureWidth = 4;
    render.Options().maxTextureHeight = 4;
    render.Draw().SetTexFilter(false);  // point sampling, so drawn pixels are texels
  }
  void TearDown() override {
    delete vt;
    render.ReleaseAllResources();
  }

  // Writes the picture (or a solid one) as a PPM and converts it to the name.
  void Make(const std::string& name, const Bytes& ppm = PictureP6(), const std::string& options = "") {
    WriteAll(dir.File("src.ppm"), ppm);
    const std::string command = kConvert + " " + dir.File("src.ppm") + " " + options + " " + dir.File(name);
    ASSERT_EQ(kt::RunCommand(command + " 2>/dev/null"), 0);
  }
  VirtualTexture* Load(const char* name, int32_t kind = 0) {
    return VirtualTexture::Load(&render, QEN_String(name), kind);
  }
  static uint32_t Texel(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    const uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c;
  }
  // Every texel of every tile equals the picture pixel it was cut from.
  void ExpectTilesHoldPicture(VirtualTexture* v, bool exact = true) {
    ASSERT_EQ(v->columns, 3u);
    ASSERT_EQ(v->rows, 2u);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        QEN_Texture* tile = v->Tile(x / 4, y / 4);
        ASSERT_NE(tile, nullptr);
        const uint32_t got = Texel(tile, x % 4, y % 4) | 0xff000000u, want = PictureColor(x, y);
        if (exact) {
          EXPECT_EQ(got, want) << x << "," << y;
        } else {
          for (int shift : {0, 8, 16})
            EXPECT_NEAR((got >> shift) & 255, (want >> shift) & 255, 24) << x << "," << y;
        }
      }
  }
  void Flush() { render.FlushOperations(true, true, true, false); }

  kt::TempDir dir;
  VirtualTexture* vt = nullptr;
};

// --- Cutting

TEST_F(VirtualTextureTest, LoadedPictureIsCutIntoTilesOfTheMaximumSize) {
  struct Case {
    const char* file;
    int32_t kind;
    int32_t tileKind;
    bool exact;
    const char* options;
  };
  // Kind 0 picks opaque tiles for 24-bit pictures and alpha tiles otherwise.
  // ImageMagick stores TGA rows top first while leaving the descriptor's
  // top-left bit clear, so its source is flipped to come out upright.
  const Case cases[] = {{"p.png", 0, 1, true, ""},
                        {"p.PNG", 2, 2, true, ""},
                        {"p.tga", 0, 2, true, "-flip"},
                        {"p.jpg", 0, 2, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Make(c.file, PictureP6(), c.options);
    vt = Load(c.file, c.kind);
    ASSERT_NE(vt, nullptr);
    EXPECT_EQ(vt->width, kW);
    EXPECT_EQ(vt->height, kH);
    EXPECT_EQ(vt->tileWidth, 4u);
    EXPECT_EQ(vt->tileHeight, 4u);
    EXPECT_EQ(vt->textureKind, c.tileKind);
    // The last column and row hold the remainder: 2 pixels each.
    EXPECT_EQ(vt->Tile(2, 0)->width, 2u);
    EXPECT_EQ(vt->Tile(0, 1)->height, 2u);
    EXPECT_EQ(vt->Tile(1, 1)->width, 4u);
    ExpectTilesHoldPicture(vt, c.exact);
    delete vt;
    vt = nullptr;
  }
}

TEST_F(VirtualTextureTest, LoadFailsWithoutTexturesLeftBehind) {
  Make("p.bmp");
  Make("p.png");
  WriteAll(dir.File("broken.png"), Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
  const uint32_t before = render.CountTextures();
  EXPECT_EQ(Load("p.bmp"), nullptr) << "unsupported extension";
  EXPECT_EQ(Load("missing.png"), nullptr);
  EXPECT_EQ(Load("broken.png"), nullptr);
  EXPECT_EQ(Load("p.png", 99), nullptr) << "no such tile kind";
  EXPECT_EQ(render.CountTextures(), before);
}

// 24- and 32-bit pictures are addressed with their own pixel size: tile (1, 0)
// starts 4 pixels (12 or 16 bytes) into the first row.
TEST_F(VirtualTextureTest, BuildTilesAddressesEveryPixelDepth) {
  for (uint32_t bits : {24u, 32u}) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> pixels = PictureBytes(bits);
    VirtualTexture v(&render);
    ASSERT_TRUE(v.BuildTiles(pixels.data(), kW, kH, bits, 2, 1));
    ExpectTilesHoldPicture(&v);
  }
}

TEST_F(VirtualTextureTest, BuildTilesRefusesBadInput) {
  const std::vector<uint8_t> pixels = PictureBytes(32);
  struct Case {
    const char* what;
    const uint8_t* pixels;
    uint32_t w, h, bits;
    int32_t kind;
  };
  const Case cases[] = {
      {"no pixels", nullptr, kW, kH, 32, 2},
      {"zero width", pixels.data(), 0, kH, 32, 2},
      {"16-bit", pixels.data(), kW, kH, 16, 2},
      {"four-cc", pixels.data(), kW, kH, 0x31545844, 2},
      {"kind", pixels.data(), kW, kH, 32, 17},
      {"side", pixels.data(), VirtualTexture::kMaxSide + 1, 1, 32, 2},
  };
  for (const Case& c : cases) {
    VirtualTexture v(&render);
    EXPECT_FALSE(v.BuildTiles(c.pixels, c.w, c.h, c.bits, c.kind, 1)) << c.what;
    EXPECT_EQ(v.tiles, nullptr) << c.what;
  }
  // 300 x 300 one-pixel tiles are more than a virtual texture holds.
  render.Options().maxTextureWidth = render.Options().maxTextureHeight = 1;
  std::vector<uint8_t> big(300 * 300 * 4, 0);
  VirtualTexture v(&render);
  EXPECT_FALSE(v.BuildTiles(big.data(), 300, 300, 32, 2, 1));
  EXPECT_EQ(render.CountTextures(), 0u);
}

// --- Colour queries

TEST_F(VirtualTextureTest, GetColorAtEdgesAndOutside) {
  const std::vector<uint8_t> pixels = PictureBytes(32);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float u, v;
    uint32_t want;
  };
  const Case cases[] = {
      {0.0f, 0.0f, PictureColor(0, 0)},
      {1.0f, 1.0f, PictureColor(9, 5)},  // clamped to the last pixel
      {0.5f, 0.5f, PictureColor(5, 3)},
      {0.95f, 0.0f, PictureColor(9, 0)},  // inside the narrow last column
      {0.85f, 0.7f, PictureColor(8, 4)},  // the corner tile
      {0.39f, 0.66f, PictureColor(3, 3)},
      {1.5f, 0.5f, kBorder},
      {-0.01f, 0.5f, kBorder},
      {0.5f, 1.0001f, kBorder},
      {0.5f, -1.0f, kBorder},
      {nan, 0.5f, kBorder},
      {0.5f, std::numeric_limits<float>::infinity(), kBorder},
  };
  // Exact-size tiles, and power-of-two tiles whose last column is stretched.
  for (bool pow2 : {false, true}) {
    render.Options().pow2Textures = pow2;
    VirtualTexture v(&render);
    ASSERT_TRUE(v.BuildTiles(pixels.data(), kW, kH, 32, 2, 1));
    EXPECT_EQ(v.GetColor(2.0f, 2.0f), 0xFFFFFFFFu) << "initial border colour";
    v.SetBorderColor(kBorder);
    for (const Case& c : cases)
      EXPECT_EQ(v.GetColor(c.u, c.v) | 0xff000000u, c.want) << "pow2 " << pow2 << " at " << c.u << "," << c.v;
  }
}

TEST_F(VirtualTextureTest, OneTileAnswersFromItsTexture) {
  render.Options().maxTextureWidth = render.Options().maxTextureHeight = 1024;
  const std::vector<uint8_t> pixels = PictureBytes(24);
  VirtualTexture v(&render);
  ASSERT_TRUE(v.BuildTiles(pixels.data(), kW, kH, 24, 2, 1));
  EXPECT_EQ(v.columns * v.rows, 1u);
  for (float u : {0.0f, 0.25f, 0.5f, 1.0f})
    for (float t : {0.0f, 0.5f, 1.0f}) {
      const uint32_t x = std::min<uint32_t>(static_cast<uint32_t>(u * kW), kW - 1);
      const uint32_t y = std::min<uint32_t>(static_cast<uint32_t>(t * kH), kH - 1);
      EXPECT_EQ(v.GetColor(u, t) | 0xff000000u, PictureColor(x, y)) << u << "," << t;
    }
}

// Kind -1 keeps one byte per pixel (the green one) and answers grey; it draws nothing.
TEST_F(VirtualTextureTest, ByteCopyAnswersGreyAndDrawsNothing) {
  for (uint32_t bits : {24u, 32u}) {
    const std::vector<uint8_t> pixels = PictureBytes(bits);
    VirtualTexture v(&render);
    ASSERT_TRUE(v.BuildTiles(pixels.data(), kW, kH, bits, -1, 1));
    EXPECT_EQ(v.tiles, nullptr);
    EXPECT_EQ(render.CountTextures(), 0u);
    const uint32_t g = (PictureColor(3, 2) >> 8) & 255;
    EXPECT_EQ(v.GetColor(0.35f, 0.4f), 0xff000000u | g << 16 | g << 8 | g);
    const uint32_t last = (PictureColor(9, 5) >> 8) & 255;
    EXPECT_EQ(v.GetColor(1.0f, 1.0f), 0xff000000u | last << 16 | last << 8 | last);
    EXPECT_EQ(v.GetColor(1.5f, 0.5f), 0xFFFFFFFFu);
    const uint32_t used = render.OpBuffer(RENDER_BUFFER_2D).used;
    v.Draw(0, 0);
    EXPECT_EQ(render.OpBuffer(RENDER_BUFFER_2D).used, used);
  }
  // A one-byte picture has no second byte: each pixel's own byte is kept.
  const uint8_t grey[4] = {10, 20, 30, 40};
  VirtualTexture v(&render);
  ASSERT_TRUE(v.BuildTiles(grey, 2, 2, 8, -1, 1));
  EXPECT_EQ(v.GetColor(1.0f, 1.0f), 0xff282828u);
  EXPECT_EQ(v.GetColor(0.0f, 0.0f), 0xff0a0a0au);
}

// --- Drawing

TEST_F(VirtualTextureTest, DrawShowsThePictureAtItsScale) {
  Make("p.png");
  vt = Load("p.png");
  ASSERT_NE(vt, nullptr);
  vt->SetScale(2.0f, 3.0f);
  EXPECT_EQ(vt->GetWidth(), 20u);
  EXPECT_EQ(vt->GetHeight(), 18u);
  vt->Draw(5, 4);
  Flush();
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      EXPECT_EQ(Pixel(5 + 2 * x + 1, 4 + 3 * y + 1), PictureColor(x, y) & 0xffffffu) << x << "," << y;
  EXPECT_EQ(Pixel(4, 10), rtest::kBackground & 0xffffffu);
  EXPECT_EQ(Pixel(25, 10), rtest::kBackground & 0xffffffu);
}

TEST_F(VirtualTextureTest, GridOfFilesDrawsWithGapsAndAdjustedSize) {
  Make("red.png", SolidP6(4, 4, kRed));
  Make("blue.png", SolidP6(4, 4, kBlue));
  struct Case {
    int32_t adjust;
    int x;
    uint32_t want;
  };
  // Tiles at x 10 (red) and 18 (blue) with an empty cell between them; the
  // adjusted tiles grow one pixel on each side.
  const Case cases[] = {
      {0, 9, 0x000000u}, {0, 10, 0xff0000u}, {0, 13, 0xff0000u}, {0, 14, 0x000000u}, {0, 17, 0x000000u},
      {0, 18, 0x0000ffu}, {0, 21, 0x0000ffu}, {0, 22, 0x000000u}, {1, 9, 0xff0000u}, {1, 14, 0xff0000u},
      {1, 15, 0x000000u}, {1, 17, 0x0000ffu}, {1, 22, 0x0000ffu}, {1, 23, 0x000000u},
  };
  for (int32_t adjust : {0, 1}) {
    VirtualTexture v(&render);
    ASSERT_TRUE(v.InitGrid(12, 4, 4, 4));
    EXPECT_EQ(v.columns, 3u);
    EXPECT_EQ(v.rows, 1u);
    ASSERT_TRUE(v.SetTile(0, 0, QEN_String("red.png"), 4, 4));
    ASSERT_TRUE(v.SetTile(2, 0, QEN_String("blue.png"), 4, 4));
    EXPECT_FALSE(v.SetTile(1, 0, QEN_String("missing.png"), 4, 4));
    EXPECT_EQ(v.Tile(1, 0), nullptr);
    v.SetAdjustSize(adjust, 0);
    ASSERT_TRUE(render.ClearViewport());
    v.Draw(10, 10);
    Flush();
    for (const Case& c : cases) {
      if (c.adjust == adjust) {
        EXPECT_EQ(Pixel(c.x, 11), c.want) << "adjust " << adjust << " x " << c.x;
      }
    }
    EXPECT_EQ(v.GetColor(0.5f, 0.5f), 0xFFFFFFFFu) << "an empty cell answers the border colour";
    EXPECT_EQ(v.GetColor(0.9f, 0.5f) | 0xff000000u, kBlue);
  }
}

// --- Sizes and indices from scripts

TEST_F(VirtualTextureTest, GridAndTileIndicesAreBounded) {
  struct Case {
    uint32_t w, h, tw, th;
    bool ok;
  };
  const Case cases[] = {
      {16, 4, 4, 4, true},   {0, 4, 4, 4, false},    {16, 4, 0, 4, false},
      {16, 4, 4, 0, false},  {16, 4, 64, 64, true},  {0xFFFFFFFFu, 4, 4, 4, false},
      {4096, 4096, 1, 1, false},  // more tiles than one virtual texture holds
  };
  for (const Case& c : cases) {
    VirtualTexture v(&render);
    EXPECT_EQ(v.InitGrid(c.w, c.h, c.tw, c.th), c.ok) << c.w << "x" << c.h << " / " << c.tw << "x" << c.th;
    EXPECT_EQ(v.tiles != nullptr, c.ok);
  }
  Make("red.png", SolidP6(4, 4, kRed));
  VirtualTexture v(&render);
  ASSERT_TRUE(v.InitGrid(16, 4, 4, 4));
  EXPECT_FALSE(v.SetTile(5, 0, QEN_String("red.png"), 4, 4)) << "column past a 4-column grid";
  EXPECT_FALSE(v.SetTile(0, 1, QEN_String("red.png"), 4, 4));
  EXPECT_FALSE(v.SetTile(0xFFFFFFFFu, 0, QEN_String("red.png"), 4, 4));
  EXPECT_EQ(render.CountTextures(), 0u) << "nothing loaded for a cell outside";
  // Replacing a tile releases the one before; asked sizes are held to the bounds.
  ASSERT_TRUE(v.SetTile(3, 0, QEN_String("red.png"), -5, 1 << 30));
  EXPECT_EQ(v.Tile(3, 0)->askedWidth, 0);
  EXPECT_EQ(v.Tile(3, 0)->askedHeight, static_cast<int32_t>(VirtualTexture::kMaxSide));
  ASSERT_TRUE(v.SetTile(3, 0, QEN_String("red.png"), 4, 4));
  EXPECT_EQ(v.Tile(3, 0)->refCount, 1);
}

TEST_F(VirtualTextureTest, ScaledSizesStayInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float scale;
    uint32_t want;
  };
  const Case cases[] = {{1.0f, 10u}, {0.5f, 5u}, {-2.0f, 0u}, {nan, 0u}, {1e30f, 0xFFFFFFFFu}};
  VirtualTexture v(&render);
  const std::vector<uint8_t> pixels = PictureBytes(24);
  ASSERT_TRUE(v.BuildTiles(pixels.data(), kW, kH, 24, -1, 1));
  for (const Case& c : cases) {
    v.SetScale(c.scale, c.scale);
    EXPECT_EQ(v.GetWidth(), c.want) << c.scale;
  }
}

}  // namespace
