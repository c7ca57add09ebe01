// Block-compressed textures on the reference device: blocks built field by
// field decode to the colours worked out here from their layout, levels lock
// with block-row pitches, draws sample them like the same texels stored
// uncompressed, and filtering makes compressed mips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/block_format.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

// --- Blocks assembled from their fields (little-endian words)

struct C565 {
  uint32_t r, g, b;  // 5, 6 and 5 bits
};

uint32_t Word565(C565 c) { return c.r << 11 | c.g << 5 | c.b; }

// A 5- or 6-bit channel widened to 8 bits by repeating its top bits.
uint32_t Wide5(uint32_t v) { return v * 8 + v / 4; }
uint32_t Wide6(uint32_t v) { return v * 4 + v / 16; }

struct Rgb {
  uint32_t r, g, b;
};
Rgb Wide(C565 c) { return {Wide5(c.r), Wide6(c.g), Wide5(c.b)}; }

// Weighted mean of two channels, rounded half up.
uint32_t Mean(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) { return (wa * a + wb * b + (wa + wb) / 2) / (wa + wb); }

uint32_t Argb(uint32_t a, Rgb c) { return a << 24 | c.r << 16 | c.g << 8 | c.b; }

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Colour half of a block: two endpoints, then 2-bit indices, texel 0 lowest.
std::vector<uint8_t> ColorBlock(C565 c0, C565 c1, const int (&index)[16]) {
  std::vector<uint8_t> out;
  Put16(out, Word565(c0));
  Put16(out, Word565(c1));
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(index[i]) << (2 * i);
  Put16(out, bits & 0xffff);
  Put16(out, bits >> 16);
  return out;
}

// Explicit alpha: sixteen 4-bit values, two per byte, low nibble first.
std::vector<uint8_t> ExplicitAlpha(const int (&alpha)[16]) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 16; i += 2) out.push_back(static_cast<uint8_t>(alpha[i] | alpha[i + 1] << 4));
  return out;
}

// Interpolated alpha: two endpoints, then sixteen 3-bit indices in 48 bits.
std::vector<uint8_t> InterpolatedAlpha(uint32_t a0, uint32_t a1, const int (&index)[16]) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(index[i]) << (3 * i);
  for (int k = 0; k < 6; ++k) out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  return out;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const int kAllIndices[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};

std::vector<uint32_t> Decoded(uint32_t format, const std::vector<uint8_t>& block) {
  std::vector<uint32_t> argb(16);
  DecodeBlock(format, block.data(), argb.data());
  return argb;
}

// --- Decoding

TEST(GfxBlockFormat, Dxt1FourColoursInterpolateByThirds) {
  // Pure red over pure blue: the thirds are 170/85, worked out by hand.
  auto block = ColorBlock({31, 0, 0}, {0, 0, 31}, kAllIndices);
  const uint32_t kPalette[4] = {0xffff0000, 0xff0000ff, 0xffaa0055, 0xff5500aa};
  auto argb = Decoded(kFmtDxt1, block);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(argb[i], kPalette[kAllIndices[i]]) << i;

  // Uneven endpoints, where widening and rounding both matter.
  C565 c0{20, 45, 3}, c1{7, 12, 26};
  Rgb a = Wide(c0), b = Wide(c1);
  const uint32_t expected[4] = {
      Argb(255, a), Argb(255, b), Argb(255, {Mean(a.r, b.r, 2, 1), Mean(a.g, b.g, 2, 1), Mean(a.b, b.b, 2, 1)}),
      Argb(255, {Mean(a.r, b.r, 1, 2), Mean(a.g, b.g, 1, 2), Mean(a.b, b.b, 1, 2)})};
  argb = Decoded(kFmtDxt1, ColorBlock(c0, c1, kAllIndices));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(argb[i], expected[kAllIndices[i]]) << i;
}

TEST(GfxBlockFormat, Dxt1WithoutAscendingEndpointsHasThreeColoursAndTransparentBlack) {
  for (C565 c0 : {C565{3, 40, 9}, C565{10, 20, 30}}) {  // below, then equal to the second endpoint
    C565 c1{10, 20, 30};
    Rgb a = Wide(c0), b = Wide(c1);
    const uint32_t expected[4] = {Argb(255, a), Argb(255, b),
                                  Argb(255, {Mean(a.r, b.r, 1, 1), Mean(a.g, b.g, 1, 1), Mean(a.b, b.b, 1, 1)}), 0};
    auto argb = Decoded(kFmtDxt1, ColorBlock(c0, c1, kAllIndices));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(argb[i], expected[kAllIndices[i]]) << i;
  }
}

TEST(GfxBlockFormat, ExplicitAlphaFormatsKeepFourColoursAndStoredColour) {
  const int alpha[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  C565 c0{2, 4, 6}, c1{30, 60, 20};  // ascending: DXT1 would switch modes, these do not
  Rgb a = Wide(c0), b = Wide(c1);
  const Rgb palette[4] = {a, b, {Mean(a.r, b.r, 2, 1), Mean(a.g, b.g, 2, 1), Mean(a.b, b.b, 2, 1)},
                          {Mean(a.r, b.r, 1, 2), Mean(a.g, b.g, 1, 2), Mean(a.b, b.b, 1, 2)}};
  auto block = Join(ExplicitAlpha(alpha), ColorBlock(c0, c1, kAllIndices));
  for (uint32_t format : {kFmtDxt2, kFmtDxt3}) {  // premultiplied DXT2 is returned as stored
    auto argb = Decoded(format, block);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(argb[i], Argb(alpha[i] * 17, palette[kAllIndices[i]])) << i;
  }
}

TEST(GfxBlockFormat, InterpolatedAlphaUsesEightOrSixStepsWithTheExtremes) {
  const int index[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
  C565 c{31, 63, 31};
  auto colour = ColorBlock(c, c, {});
  // a0 > a1: six values between them in sevenths.
  uint32_t a0 = 200, a1 = 11;
  uint32_t eight[8] = {a0, a1};
  for (uint32_t k = 1; k <= 6; ++k) eight[k + 1] = Mean(a0, a1, 7 - k, k);
  // a0 <= a1: four values in fifths, then 0 and 255.
  uint32_t b0 = 40, b1 = 90;
  uint32_t six[8] = {b0, b1, Mean(b0, b1, 4, 1), Mean(b0, b1, 3, 2), Mean(b0, b1, 2, 3), Mean(b0, b1, 1, 4), 0, 255};
  for (uint32_t format : {kFmtDxt4, kFmtDxt5}) {
    auto argb = Decoded(format, Join(InterpolatedAlpha(a0, a1, index), colour));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(argb[i], eight[index[i]] << 24 | 0xffffffu) << i;
    argb = Decoded(format, Join(InterpolatedAlpha(b0, b1, index), colour));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(argb[i], six[index[i]] << 24 | 0xffffffu) << i;
  }
  EXPECT_EQ(eight[2], (6 * 200 + 11 + 3) / 7);  // one value by hand: 173
  EXPECT_EQ(eight[2], 173u);
}

// --- Device textures

TEST(GfxBlockFormat, FormatsAreOfferedForTexturesOnly) {
  System sys;
  for (uint32_t f : {kFmtDxt1, kFmtDxt2, kFmtDxt3, kFmtDxt4, kFmtDxt5}) {
    EXPECT_EQ(sys.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, f), Result::Ok) << f;
    EXPECT_NE(sys.CheckDeviceFormat(kFmtX8R8G8B8, kUsageRenderTarget, kRtypeTexture, f), Result::Ok) << f;
    EXPECT_NE(sys.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeSurface, f), Result::Ok) << f;
  }
  EXPECT_NE(sys.CheckDeviceFormat(kFmtX8R8G8B8, 0, kRtypeTexture, kFmtR8G8B8), Result::Ok);

  auto f = gfxt::MakeDevice(4, 4);
  Ref<Texture> t;
  EXPECT_EQ(f->device->CreateTexture(8, 8, 1, kUsageRenderTarget, kFmtDxt1, kPoolDefault, &t), Result::InvalidCall);
  EXPECT_EQ(f->device->CreateTexture(8, 8, 1, kUsageDepthStencil, kFmtDxt5, kPoolDefault, &t), Result::InvalidCall);
  Ref<Surface> s;
  EXPECT_EQ(f->device->CreateOffscreenPlainSurface(8, 8, kFmtDxt1, kPoolSystemMem, &s), Result::InvalidCall);
}

TEST(GfxBlockFormat, LevelsLockAsRowsOfBlocks) {
  auto f = gfxt::MakeDevice(4, 4);
  struct Case {
    uint32_t format, width, height;
    int pitches[4];  // per level, down to the last
    uint32_t levels;
    uint64_t bytes;
  };
  const Case cases[] = {
      {kFmtDxt1, 8, 8, {16, 8, 8, 8}, 4, 32 + 8 + 8 + 8},
      {kFmtDxt5, 10, 6, {48, 32, 16, 16}, 4, 48 * 2 + 32 + 16 + 16},
      {kFmtDxt3, 1, 1, {16}, 1, 16},
  };
  for (const Case& c : cases) {
    uint64_t before = f->device->VideoMemoryHeld();
    Ref<Texture> t;
    ASSERT_EQ(f->device->CreateTexture(c.width, c.height, 0, 0, c.format, kPoolManaged, &t), Result::Ok);
    ASSERT_EQ(t->LevelCount(), c.levels);
    EXPECT_EQ(f->device->VideoMemoryHeld() - before, c.bytes) << c.format;
    for (uint32_t level = 0; level < c.levels; ++level) {
      LockedRect lr;
      ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), Result::Ok);
      EXPECT_EQ(lr.pitch, c.pitches[level]) << c.format << " level " << level;
      t->UnlockRect(level);
    }
  }
  // Rectangles cover whole blocks; a partial block only at the right and bottom edges.
  Ref<Texture> t;
  ASSERT_EQ(f->device->CreateTexture(10, 6, 1, 0, kFmtDxt5, kPoolManaged, &t), Result::Ok);
  LockedRect whole, part;
  ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), Result::Ok);
  t->UnlockRect(0);
  Rect edge{8, 4, 10, 6};
  ASSERT_EQ(t->LockRect(0, &part, &edge, 0), Result::Ok);
  EXPECT_EQ(static_cast<uint8_t*>(part.bits) - static_cast<uint8_t*>(whole.bits), 48 + 2 * 16);
  t->UnlockRect(0);
  for (Rect bad : {Rect{2, 0, 8, 4}, Rect{0, 0, 6, 4}, Rect{0, 1, 4, 5}})
    EXPECT_EQ(t->LockRect(0, &part, &bad, 0), Result::InvalidCall);
}

// Fills a texture level with blocks, row of blocks by row of blocks.
void Fill(Texture& t, uint32_t level, const std::vector<std::vector<uint8_t>>& blocks) {
  LockedRect lr;
  ASSERT_EQ(t.LockRect(level, &lr, nullptr, 0), Result::Ok);
  SurfaceDesc desc;
  t.GetLevelDesc(level, &desc);
  uint32_t across = BlocksAlong(desc.width), size = BlockBytes(desc.format);
  for (size_t i = 0; i < blocks.size(); ++i)
    std::memcpy(static_cast<uint8_t*>(lr.bits) + (i / across) * lr.pitch + (i % across) * size, blocks[i].data(),
                size);
  t.UnlockRect(level);
}

// Decoded texels of a level, by the test's own block decoding.
std::vector<uint32_t> Texels(uint32_t format, uint32_t w, uint32_t h, const std::vector<std::vector<uint8_t>>& blocks) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  uint32_t across = BlocksAlong(w);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      auto argb = Decoded(format, blocks[(y / 4) * across + x / 4]);
      out[static_cast<size_t>(y) * w + x] = argb[(y % 4) * 4 + x % 4];
    }
  return out;
}

TEST(GfxBlockFormat, ReadBackDecodesEveryBlockOfALevel) {
  auto f = gfxt::MakeDevice(4, 4);
  // 6 x 5: partial blocks at the right and bottom.
  std::vector<std::vector<uint8_t>> blocks = {
      ColorBlock({31, 0, 0}, {0, 63, 0}, kAllIndices), ColorBlock({1, 2, 3}, {4, 5, 6}, kAllIndices),
      ColorBlock({9, 9, 9}, {20, 50, 1}, kAllIndices), ColorBlock({31, 63, 31}, {0, 0, 0}, kAllIndices)};
  Ref<Texture> t;
  ASSERT_EQ(f->device->CreateTexture(6, 5, 1, 0, kFmtDxt1, kPoolManaged, &t), Result::Ok);
  Fill(*t, 0, blocks);
  std::vector<uint32_t> argb;
  ASSERT_EQ(f->device->ReadBack(t->Level(0), &argb), Result::Ok);
  EXPECT_EQ(argb, Texels(kFmtDxt1, 6, 5, blocks));
}

// Draws the texture on a quad with the stage taking the texture alone.
std::vector<uint32_t> DrawTextured(gfxt::Fixture& f, Texture* t, uint32_t filter, uint32_t mipFilter, float x1,
                                   float y1) {
  Device& d = *f.device;
  d.Clear(kClearTarget, 0xff102030, 1.0f, 0);
  d.SetTexture(0, t);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaTexture);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture);
  d.SetSamplerState(0, kSampMagFilter, filter);
  d.SetSamplerState(0, kSampMinFilter, filter);
  d.SetSamplerState(0, kSampMipFilter, mipFilter);
  d.SetSamplerState(0, kSampAddressU, kTaddWrap);
  d.SetSamplerState(0, kSampAddressV, kTaddWrap);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, x1, y1, 0xffffffff);
  d.EndScene();
  return gfxt::ReadBackBuffer(d);
}

TEST(GfxBlockFormat, DrawsTheDecodedTexelsAtOneToOne) {
  auto f = gfxt::MakeDevice(8, 8);
  const int split[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
  std::vector<std::vector<uint8_t>> blocks;
  for (int i = 0; i < 4; ++i)
    blocks.push_back(Join(InterpolatedAlpha(255, 255, {}), ColorBlock({31u - i * 7u, 10u * i, 4u * i}, {i * 5u, 63, 9}, split)));
  Ref<Texture> t;
  ASSERT_EQ(f->device->CreateTexture(8, 8, 1, 0, kFmtDxt5, kPoolManaged, &t), Result::Ok);
  Fill(*t, 0, blocks);
  std::vector<uint32_t> expected = Texels(kFmtDxt5, 8, 8, blocks);
  EXPECT_EQ(DrawTextured(*f, t.get(), kTexfPoint, kTexfNone, 8, 8), expected);
}

// The same texels stored as A8R8G8B8 must draw identically under every
// filter, on the span path and on the per-pixel reference, mips included.
TEST(GfxBlockFormat, SamplingMatchesTheSameTexelsUncompressed) {
  const uint32_t kFormats[] = {kFmtDxt1, kFmtDxt3, kFmtDxt5};
  const int kIdx[3][16] = {{0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2},
                           {3, 3, 0, 0, 2, 1, 2, 1, 0, 0, 3, 3, 1, 2, 1, 2},
                           {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 1, 2, 3}};
  const int kAlpha[16] = {15, 0, 7, 8, 15, 15, 3, 12, 1, 14, 5, 10, 15, 0, 9, 6};
  for (uint32_t format : kFormats) {
    auto fast = gfxt::MakeDevice(20, 12), reference = gfxt::MakeDevice(20, 12), plain = gfxt::MakeDevice(20, 12);
    reference->device->UseReferenceRaster(true);
    Ref<Texture> dxtFast, dxtRef, argb;
    ASSERT_EQ(fast->device->CreateTexture(8, 8, 0, 0, format, kPoolManaged, &dxtFast), Result::Ok);
    ASSERT_EQ(reference->device->CreateTexture(8, 8, 0, 0, format, kPoolManaged, &dxtRef), Result::Ok);
    ASSERT_EQ(plain->device->CreateTexture(8, 8, 0, 0, kFmtA8R8G8B8, kPoolManaged, &argb), Result::Ok);
    for (uint32_t level = 0; level < dxtFast->LevelCount(); ++level) {
      uint32_t side = 8u >> level, count = BlocksAlong(side) * BlocksAlong(side);
      std::vector<std::vector<uint8_t>> blocks;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t k = (i + level) % 3;
        auto colour = ColorBlock({3 + 9 * k, 60 - 17 * k, 30 - 7 * i}, {25 - 8 * k, 5 + 11 * i, 2 + 9 * k}, kIdx[k]);
        if (format == kFmtDxt1) blocks.push_back(colour);
        else if (format == kFmtDxt3) blocks.push_back(Join(ExplicitAlpha(kAlpha), colour));
        else blocks.push_back(Join(InterpolatedAlpha(30 + 50 * k, 220 - 40 * i, kIdx[(k + 1) % 3]), colour));
      }
      Fill(*dxtFast, level, blocks);
      Fill(*dxtRef, level, blocks);
      std::vector<uint32_t> texels = Texels(format, side, side, blocks);
      LockedRect lr;
      ASSERT_EQ(argb->LockRect(level, &lr, nullptr, 0), Result::Ok);
      for (uint32_t y = 0; y < side; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, &texels[y * side], side * 4);
      argb->UnlockRect(level);
    }
    struct Draw {
      uint32_t filter, mip;
      float x1, y1;
    };
    for (Draw d : {Draw{kTexfPoint, kTexfNone, 20, 12}, Draw{kTexfLinear, kTexfNone, 20, 12},
                   Draw{kTexfLinear, kTexfLinear, 5, 3}, Draw{kTexfPoint, kTexfPoint, 3, 2}}) {
      auto want = DrawTextured(*plain, argb.get(), d.filter, d.mip, d.x1, d.y1);
      EXPECT_NE(want[0], 0xff102030u) << "the quad covers the first pixel";
      EXPECT_EQ(DrawTextured(*fast, dxtFast.get(), d.filter, d.mip, d.x1, d.y1), want) << format << " " << d.filter;
      EXPECT_EQ(DrawTextured(*reference, dxtRef.get(), d.filter, d.mip, d.x1, d.y1), want) << format;
    }
  }
}

// --- Mip filtering

TEST(GfxBlockFormat, FilteringCompressesEachLevelFromTheOneAbove) {
  auto f = gfxt::MakeDevice(4, 4);
  // Left half red, right half blue, top-right block transparent in DXT1 terms.
  const int left[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
  const int hole[16] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  C565 red{31, 0, 0}, blue{0, 0, 31};
  Ref<Texture> t;
  ASSERT_EQ(f->device->CreateTexture(8, 8, 0, 0, kFmtDxt1, kPoolManaged, &t), Result::Ok);
  Fill(*t, 0, {ColorBlock(red, red, left), ColorBlock({0, 0, 0}, blue, hole), ColorBlock(blue, red, left),
               ColorBlock(blue, blue, left)});
  ASSERT_EQ(FilterTexture(t.get()), Result::Ok);
  std::vector<uint32_t> level1;
  ASSERT_EQ(f->device->ReadBack(t->Level(1), &level1), Result::Ok);
  // Each texel of level 1 is a 2 x 2 box of one colour, so it survives exactly.
  const uint32_t expected[16] = {0xffff0000, 0xffff0000, 0, 0,          0xffff0000, 0xffff0000, 0, 0,
                                 0xff0000ff, 0xffff0000, 0xff0000ff, 0xff0000ff, 0xff0000ff, 0xffff0000,
                                 0xff0000ff, 0xff0000ff};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(level1[i], expected[i]) << i;

  // DXT5: an alpha ramp between two values and one colour keep both exactly.
  Ref<Texture> a;
  ASSERT_EQ(f->device->CreateTexture(8, 4, 0, 0, kFmtDxt5, kPoolManaged, &a), Result::Ok);
  const int halves[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
  auto block = Join(InterpolatedAlpha(240, 16, halves), ColorBlock({10, 20, 30}, {10, 20, 30}, {}));
  Fill(*a, 0, {block, block});
  ASSERT_EQ(FilterTexture(a.get()), Result::Ok);
  std::vector<uint32_t> small;
  ASSERT_EQ(f->device->ReadBack(a->Level(1), &small), Result::Ok);
  uint32_t rgb = Argb(0, Wide({10, 20, 30}));
  EXPECT_EQ(small, (std::vector<uint32_t>{240u << 24 | rgb, 16u << 24 | rgb, 240u << 24 | rgb, 16u << 24 | rgb,
                                          240u << 24 | rgb, 16u << 24 | rgb, 240u << 24 | rgb, 16u << 24 | rgb}));
}

TEST(GfxBlockFormat, R8G8B8TexturesHoldBlueGreenRedBytes) {
  auto f = gfxt::MakeDevice(4, 4);
  Ref<Texture> t;
  ASSERT_EQ(f->device->CreateTexture(2, 1, 1, 0, kFmtR8G8B8, kPoolManaged, &t), Result::Ok);
  LockedRect lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), Result::Ok);
  EXPECT_EQ(lr.pitch, 6);
  const uint8_t bytes[6] = {0x33, 0x22, 0x11, 0xff, 0x80, 0x00};
  std::memcpy(lr.bits, bytes, 6);
  t->UnlockRect(0);
  std::vector<uint32_t> argb;
  ASSERT_EQ(f->device->ReadBack(t->Level(0), &argb), Result::Ok);
  EXPECT_EQ(argb, (std::vector<uint32_t>{0xff112233, 0xff0080ff}));
}

}  // namespace
