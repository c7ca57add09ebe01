// Block-compressed pictures through the texture factory: `.DXT` files (the
// TGA header with depths 33 to 42) and PVR files with DXT pixel types are
// copied raw into compressed device textures and draw their decoded colours.
// Files are built byte by byte in a temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render.h"
#include "render/drawables.h"
#include "image/texture_io.h"
#include "tests/image/support/image_test_util.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

// --- Blocks and files

struct C565 {
  uint32_t r, g, b;
};

// 5- and 6-bit channels widened by repeating their top bits.
uint32_t Rgb(C565 c) { return (c.r * 8 + c.r / 4) << 16 | (c.g * 4 + c.g / 16) << 8 | (c.b * 8 + c.b / 4); }

// A colour block whose first endpoint is above the second (four colours),
// every texel taking index 0 (c0) or 1 (c1) as the mask says, texel 0 lowest.
Bytes ColorBlock(C565 c0, C565 c1, uint16_t ones) {
  Bytes b;
  Put16(b, c0.r << 11 | c0.g << 5 | c0.b);
  Put16(b, c1.r << 11 | c1.g << 5 | c1.b);
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= ((ones >> i) & 1u) << (2 * i);
  Put32(b, bits);
  return b;
}

// A .DXT file: the 18-byte TGA header, identification bytes, the length of
// the block data and the data itself (the length may lie, for the tests).
Bytes DxtFile(uint32_t width, uint32_t height, uint32_t depth, const Bytes& blocks, uint32_t length) {
  Bytes b;
  Put8(b, 3);  // identification length
  Put8(b, 0), Put8(b, 0);
  Put16(b, 0), Put16(b, 0), Put8(b, 0);  // no colour map
  Put16(b, 0), Put16(b, 0);
  Put16(b, width), Put16(b, height);
  Put8(b, depth), Put8(b, 0x20);
  PutText(b, "id!");
  Put32(b, length);
  b.insert(b.end(), blocks.begin(), blocks.end());
  return b;
}

Bytes PvrFile(uint32_t width, uint32_t height, uint32_t mips, uint32_t type, const Bytes& data) {
  Bytes b;
  for (uint32_t v : {52u, height, width, mips, type, static_cast<uint32_t>(data.size()), 0u, 0u, 0u, 0u, 0u, 0u, 1u})
    Put32(b, v);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

const C565 kRed{31, 0, 0}, kBlue{0, 0, 31}, kTeal{3, 50, 20}, kOlive{20, 40, 2};

// An 8 x 8 DXT1 picture of four blocks; each block's right half takes c1.
Bytes FourBlocks() {
  Bytes b;
  const C565 pairs[4][2] = {{kRed, kBlue}, {kTeal, kRed}, {kOlive, kTeal}, {kOlive, kBlue}};
  for (const auto& p : pairs) {
    Bytes block = ColorBlock(p[0], p[1], 0xcccc);  // columns 2 and 3
    b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

// The texel (x, y) of FourBlocks, worked out from its layout.
uint32_t FourBlocksTexel(int x, int y) {
  const C565 pairs[4][2] = {{kRed, kBlue}, {kTeal, kRed}, {kOlive, kTeal}, {kOlive, kBlue}};
  const auto& p = pairs[(y / 4) * 2 + x / 4];
  return Rgb(x % 4 >= 2 ? p[1] : p[0]);
}

class CompressedTextureTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    render.SetTexturePath(QEN_String((dir.path() + "/").c_str()));
  }
  void TearDown() override {
    render.DiscardOperations(true, true, true);
    render.ReleaseAllResources();
  }
  QEN_Texture* Load(const std::string& name, const Bytes& data) {
    WriteAll(dir.File(name), data);
    return render.LoadTexture(QEN_String(name.c_str()), 0, false);
  }
  std::vector<uint32_t> Level(QEN_Texture* t, uint32_t level) {
    std::vector<uint32_t> argb;
    EXPECT_EQ(device().ReadBack(t->device->Level(level), &argb), gfx::Result::Ok);
    return argb;
  }

  kt::TempDir dir;
};

TEST_F(CompressedTextureTest, DxtFileLoadsRawAndDrawsItsBlocks) {
  QEN_Texture* t = Load("blocks.dxt", DxtFile(8, 8, 33, FourBlocks(), 32));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->format, static_cast<uint32_t>(gfx::kFmtDxt1));
  EXPECT_EQ(t->flags & (TEXTURE_FLAG_EXPLICIT | TEXTURE_FLAG_ALPHA), TEXTURE_FLAG_EXPLICIT);  // depth 33: no alpha
  EXPECT_EQ(t->byteSize, 32u);
  ASSERT_TRUE(t->device);
  EXPECT_EQ(t->device->Format(), gfx::kFmtDxt1);
  EXPECT_EQ(t->device->LevelCount(), 1u);

  t->filter = gfx::kTexfPoint;
  render.Draw().Tex(t, 0, 0, 0, 16, 16, 0xffffffffu, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  render.FlushOperations(true, true, true, false);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel(x, y), FourBlocksTexel(x / 2, y / 2)) << x << "," << y;
}

TEST_F(CompressedTextureTest, EvenDepthsCarryAlphaAndPickTheirFormat) {
  // Depth 42: DXT5 with alpha. Alpha endpoints 200 and 20, texels by index.
  Bytes block = {200, 20};
  for (int k = 0; k < 6; ++k) block.push_back(0);  // every texel index 0: 200
  block[2] = 0x01;                                 // texel 0 takes index 1: 20
  Bytes colour = ColorBlock(kTeal, kRed, 0x0000);
  block.insert(block.end(), colour.begin(), colour.end());
  QEN_Texture* t = Load("alpha.DXT", DxtFile(4, 4, 42, block, 16));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->format, static_cast<uint32_t>(gfx::kFmtDxt5));
  EXPECT_EQ(t->flags & TEXTURE_FLAG_ALPHA, TEXTURE_FLAG_ALPHA);
  std::vector<uint32_t> texels = Level(t, 0);
  ASSERT_EQ(texels.size(), 16u);
  EXPECT_EQ(texels[0], 20u << 24 | Rgb(kTeal));
  for (int i = 1; i < 16; ++i) EXPECT_EQ(texels[i], 200u << 24 | Rgb(kTeal)) << i;

  // Depths 35 to 40 pick DXT2 to DXT4; the odd ones have no alpha flag.
  const struct {
    uint32_t depth;
    int32_t format;
    bool alpha;
  } kDepths[] = {{35, gfx::kFmtDxt2, false}, {38, gfx::kFmtDxt3, true}, {39, gfx::kFmtDxt4, false}};
  for (const auto& d : kDepths) {
    QEN_Texture* other = Load("d" + std::to_string(d.depth) + ".dxt", DxtFile(4, 4, d.depth, block, 16));
    ASSERT_NE(other, nullptr) << d.depth;
    EXPECT_EQ(other->device->Format(), static_cast<uint32_t>(d.format));
    EXPECT_EQ((other->flags & TEXTURE_FLAG_ALPHA) != 0, d.alpha) << d.depth;
  }
}

TEST_F(CompressedTextureTest, BlockDataOfTheWrongLengthNeverReadsOrWritesPastABuffer) {
  // Short data: the first block is copied, the rest of the level stays zero
  // (black in DXT1: equal endpoints, index 0).
  QEN_Texture* shortData = Load("short.dxt", DxtFile(8, 8, 33, ColorBlock(kRed, kBlue, 0), 8));
  ASSERT_NE(shortData, nullptr);
  std::vector<uint32_t> texels = Level(shortData, 0);
  EXPECT_EQ(texels[0], 0xff000000u | Rgb(kRed));
  EXPECT_EQ(texels[63], 0xff000000u);

  // Long data: twice what an 8 x 8 level holds is cut to the level.
  Bytes twice = FourBlocks();
  Bytes more = FourBlocks();
  twice.insert(twice.end(), more.begin(), more.end());
  QEN_Texture* longData = Load("long.dxt", DxtFile(8, 8, 33, twice, 64));
  ASSERT_NE(longData, nullptr);
  texels = Level(longData, 0);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(texels[i], 0xff000000u | FourBlocksTexel(i % 8, i / 8)) << i;

  // A length beyond the file fails the reader.
  EXPECT_EQ(Load("cut.dxt", DxtFile(8, 8, 33, FourBlocks(), 4096)), nullptr);
  // A picture whose blocks are all past the device's size limit is refused, not copied.
  EXPECT_EQ(Load("wide.dxt", DxtFile(5000, 4, 33, FourBlocks(), 32)), nullptr);
}

TEST_F(CompressedTextureTest, MipmappedDxtTexturesGetCompressedLevels) {
  render.Options().mipmapping = true;
  // Four blocks, each red on its left half and blue on its right.
  Bytes blocks;
  for (int i = 0; i < 4; ++i) {
    Bytes block = ColorBlock(kRed, kBlue, 0xcccc);
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  QEN_Texture* t = Load("mips.dxt", DxtFile(8, 8, 33, blocks, 32));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->device->LevelCount(), 4u);
  // Each texel of level 1 is the box of four texels of one colour, and its
  // one block holds only two colours, so it comes back exactly: red, blue, ...
  std::vector<uint32_t> level1 = Level(t, 1);
  ASSERT_EQ(level1.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(level1[i], 0xff000000u | Rgb(i % 2 ? kBlue : kRed)) << i;
}

TEST_F(CompressedTextureTest, PvrDxtDataTakesTheSameRoute) {
  // Type 32 is DXT1; the file stores level 0 and its mips, level 0 is copied
  // and the chain is filtered from it.
  Bytes data = FourBlocks();
  Bytes mip = ColorBlock(kBlue, kBlue, 0);
  data.insert(data.end(), mip.begin(), mip.end());
  data.insert(data.end(), mip.begin(), mip.end());
  data.insert(data.end(), mip.begin(), mip.end());
  QEN_Texture* t = Load("pic.pvr", PvrFile(8, 8, 4, 32, data));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->device->Format(), gfx::kFmtDxt1);
  ASSERT_EQ(t->device->LevelCount(), 4u);
  std::vector<uint32_t> level0 = Level(t, 0);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(level0[i], 0xff000000u | FourBlocksTexel(i % 8, i / 8)) << i;
  EXPECT_EQ(Level(t, 1)[0], 0xff000000u | Rgb(kRed));

  // Type 4 is R8G8B8: bytes blue, green, red.
  QEN_Texture* rgb = Load("rgb.pvr", PvrFile(2, 1, 0, 4, Bytes{0x33, 0x22, 0x11, 0x00, 0x80, 0xff}));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->device->Format(), gfx::kFmtR8G8B8);
  EXPECT_EQ(Level(rgb, 0), (std::vector<uint32_t>{0xff112233u, 0xffff8000u}));
}

}  // namespace
