// Format descriptions, pixel packing and the converter family: layouts,
// stretching, palettes, grey coverage and the refused pairs with their lines.
#include <gtest/gtest.h>

#include <vector>

#include "render/pixel_format.h"
#include "tests/support/test_support.h"

namespace {

struct Target {
  std::vector<uint8_t> data;
  PixelTarget t{};
  Target(uint32_t format, uint32_t w, uint32_t h) {
    PixelFormatInfo info{};
    EXPECT_TRUE(DescribePixelFormat(format, &info));
    t.info = info;
    t.width = w;
    t.height = h;
    t.pitch = w * info.bitsPerPixel / 8 + 4;  // a device pitch wider than the row
    data.assign(size_t{t.pitch} * h, 0xEE);
    t.data = data.data();
  }
  uint32_t Pixel32(uint32_t x, uint32_t y) const {
    const uint8_t* p = data.data() + y * t.pitch + x * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t Pixel16(uint32_t x, uint32_t y) const {
    const uint8_t* p = data.data() + y * t.pitch + x * 2;
    return p[0] | p[1] << 8;
  }
};

PixelSource Source(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, uint32_t bits, int32_t layout = 6) {
  PixelSource s{};
  s.pixels = pixels.data();
  s.layout = layout;
  s.pitch = w * bits / 8;
  s.width = w;
  s.height = h;
  s.bits = bits;
  return s;
}

}  // namespace

TEST(PixelFormatInfo, DescriptionsFromTheTable) {
  PixelFormatInfo f{};
  ASSERT_TRUE(DescribePixelFormat(gfx::kFmtR5G6B5, &f));
  EXPECT_EQ(f.redBits, 5u);
  EXPECT_EQ(f.redShift, 11u);
  EXPECT_EQ(f.redMask, 0xf800u);
  EXPECT_EQ(f.redLoss, 3u);
  EXPECT_EQ(f.greenLoss, 2u);
  EXPECT_EQ(f.blueLoss, 3u);
  EXPECT_EQ(f.alphaLoss, 8u);
  EXPECT_EQ(f.bitsPerPixel, 16u);
  PixelFormatInfo d{};
  ASSERT_TRUE(DescribePixelFormat(gfx::kFmtD24S8, &d));
  EXPECT_EQ(d.depthBits, 24u);
  EXPECT_EQ(d.stencilBits, 8u);
  EXPECT_EQ(d.bitsPerPixel, 0u);
  PixelFormatInfo x{};
  ASSERT_TRUE(DescribePixelFormat(0x35545844, &x));  // "DXT5"
  EXPECT_EQ(x.compressed, 1);
  EXPECT_EQ(x.alphaMask, 0x8000u);
  PixelFormatInfo a{};
  a.compressed = 1;
  EXPECT_FALSE(DescribePixelFormat(28, &a));  // A8 is not described
  EXPECT_EQ(a.format, 28u);
  EXPECT_EQ(a.compressed, 0);
}

TEST(PixelFormatInfo, PackUnpackAndSwap) {
  PixelFormatInfo f{};
  DescribePixelFormat(gfx::kFmtR5G6B5, &f);
  EXPECT_EQ(PackPixel(f, 0xFFFF0000), 0xF800u);
  EXPECT_EQ(PackPixel(f, 0x00FFFFFF), 0xFFFFu);
  uint8_t out[4];
  UnpackPixel(out, f, 0xF81F);
  EXPECT_EQ(out[2], 0xF8);  // low bits stay 0
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[0], 0xF8);
  EXPECT_EQ(out[3], 255);  // no alpha bits
  PixelFormatInfo a{};
  DescribePixelFormat(gfx::kFmtA4R4G4B4, &a);
  UnpackPixel(out, a, 0x8F00);
  EXPECT_EQ(out[3], 0x80);
  EXPECT_EQ(out[2], 0xF0);
  EXPECT_EQ(SwapRedBlue(0x11223344), 0x11443322u);
}

TEST(PixelConvert, TrueColourLayoutsIntoA8R8G8B8) {
  std::vector<uint8_t> px = {1, 2, 3, 4};
  for (int32_t layout : {6, 2}) {
    Target t(gfx::kFmtA8R8G8B8, 1, 1);
    ASSERT_TRUE(ConvertPixels(Source(px, 1, 1, 32, layout), t.t, 0, 0, 1, 1));
    // Layout 6 bytes R, G, B, A become memory B, G, R, A; other layouts are copied.
    std::vector<uint8_t> want = layout == 6 ? std::vector<uint8_t>{3, 2, 1, 4} : px;
    EXPECT_EQ(std::vector<uint8_t>(t.data.begin(), t.data.begin() + 4), want);
  }
  // 24 bits into 32: opaque, the description not consulted.
  std::vector<uint8_t> rgb = {10, 20, 30};
  Target t(gfx::kFmtX8R8G8B8, 1, 1);
  ASSERT_TRUE(ConvertPixels(Source(rgb, 1, 1, 24), t.t, 0, 0, 1, 1));
  EXPECT_EQ(t.Pixel32(0, 0), 0xFF0A141Eu);
  // 32 bits into 24: B, G, R; into R5G6B5 by description.
  std::vector<uint8_t> rgba = {0xFF, 0x00, 0xFF, 0x80};
  Target t24(gfx::kFmtR8G8B8, 1, 1);
  ASSERT_TRUE(ConvertPixels(Source(rgba, 1, 1, 32), t24.t, 0, 0, 1, 1));
  EXPECT_EQ(std::vector<uint8_t>(t24.data.begin(), t24.data.begin() + 3), (std::vector<uint8_t>{0xFF, 0x00, 0xFF}));
  Target t16(gfx::kFmtA1R5G5B5, 1, 1);
  ASSERT_TRUE(ConvertPixels(Source(rgba, 1, 1, 32), t16.t, 0, 0, 1, 1));
  EXPECT_EQ(t16.Pixel16(0, 0), 0xFC1Fu);
}

TEST(PixelConvert, StretchingSamplesInsideTheSourceRectangle) {
  // 64 x 64 into 128 x 128: 2 x 2 blocks; into 32 x 32: every second pixel.
  std::vector<uint8_t> big(64 * 64 * 4);
  for (uint32_t i = 0; i < 64 * 64; ++i) big[i * 4] = uint8_t(i % 64), big[i * 4 + 1] = uint8_t(i / 64), big[i * 4 + 3] = 255;
  Target up(gfx::kFmtA8R8G8B8, 128, 128);
  ASSERT_TRUE(ConvertPixels(Source(big, 64, 64, 32), up.t, 0, 0, 128, 128));
  EXPECT_EQ(up.Pixel32(0, 0), up.Pixel32(1, 1));
  EXPECT_EQ((up.Pixel32(127, 126) >> 16) & 0xFF, 63u);
  EXPECT_EQ((up.Pixel32(127, 126) >> 8) & 0xFF, 63u);
  EXPECT_EQ((up.Pixel32(5, 0) >> 16) & 0xFF, 2u);
  Target down(gfx::kFmtA8R8G8B8, 32, 32);
  ASSERT_TRUE(ConvertPixels(Source(big, 64, 64, 32), down.t, 0, 0, 32, 32));
  EXPECT_EQ((down.Pixel32(5, 7) >> 16) & 0xFF, 10u);
  EXPECT_EQ((down.Pixel32(5, 7) >> 8) & 0xFF, 14u);

  // 3 x 1 into 2 x 1 steps 1.5 columns: source columns 0 and 1.
  std::vector<uint8_t> three = {0, 0, 0, 255, 1, 0, 0, 255, 2, 0, 0, 255};
  Target two(gfx::kFmtA8R8G8B8, 2, 1);
  ASSERT_TRUE(ConvertPixels(Source(three, 3, 1, 32), two.t, 0, 0, 2, 1));
  EXPECT_EQ((two.Pixel32(1, 0) >> 16) & 0xFF, 1u);

  // Columns 2..5 of a wider source into 8 columns: 2, 2, 3, 3, 4, 4, 5, 5.
  std::vector<uint8_t> row(8 * 4);
  for (uint32_t i = 0; i < 8; ++i) row[i * 4] = uint8_t(i);
  PixelSource s = Source(row, 8, 1, 32);
  s.x = 2;
  s.width = 4;
  Target eight(gfx::kFmtA8R8G8B8, 8, 1);
  ASSERT_TRUE(ConvertPixels(s, eight.t, 0, 0, 8, 1));
  const uint32_t want[] = {2, 2, 3, 3, 4, 4, 5, 5};
  for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ((eight.Pixel32(c, 0) >> 16) & 0xFF, want[c]);
  // A destination offset leaves the rest of the target alone.
  Target offset(gfx::kFmtA8R8G8B8, 4, 2);
  ASSERT_TRUE(ConvertPixels(Source(three, 3, 1, 32), offset.t, 1, 1, 3, 1));
  EXPECT_EQ(offset.Pixel32(0, 1), 0xEEEEEEEEu);
  EXPECT_EQ((offset.Pixel32(3, 1) >> 16) & 0xFF, 2u);
}

TEST(PixelConvert, GreyAndPaletteSources) {
  std::vector<uint8_t> grey = {0x40};
  Target argb(gfx::kFmtA8R8G8B8, 1, 1);
  ASSERT_TRUE(ConvertPixels(Source(grey, 1, 1, 8), argb.t, 0, 0, 1, 1));
  EXPECT_EQ(argb.Pixel32(0, 0), 0x40FFFFFFu);  // white with the value as coverage
  Target xrgb(gfx::kFmtX8R8G8B8, 1, 1);
  ASSERT_TRUE(ConvertPixels(Source(grey, 1, 1, 8), xrgb.t, 0, 0, 1, 1));
  EXPECT_EQ(xrgb.Pixel32(0, 0) & 0x00FFFFFF, 0x404040u);
  Target a4(gfx::kFmtA4R4G4B4, 1, 1);
  ASSERT_TRUE(ConvertPixels(Source(grey, 1, 1, 8), a4.t, 0, 0, 1, 1));
  EXPECT_EQ(a4.Pixel16(0, 0), 0x4444u);

  // Palette entries are blue, green, red, alpha; index 5 is beyond two entries.
  std::vector<uint8_t> palette = {0x00, 0x00, 0xFF, 0x10, 0xFF, 0x00, 0x00, 0x20};
  std::vector<uint8_t> idx = {0, 5};
  PixelSource s = Source(idx, 2, 1, 8);
  s.palette = palette.data();
  s.paletteCount = 2;
  Target rgb565(gfx::kFmtR5G6B5, 2, 1);
  ASSERT_TRUE(ConvertPixels(s, rgb565.t, 0, 0, 2, 1));
  EXPECT_EQ(rgb565.Pixel16(0, 0), 0xF800u);
  EXPECT_EQ(rgb565.Pixel16(1, 0), 0x001Fu);
  Target withAlpha(gfx::kFmtA8R8G8B8, 2, 1);
  ASSERT_TRUE(ConvertPixels(s, withAlpha.t, 0, 0, 2, 1));
  EXPECT_EQ(withAlpha.Pixel32(0, 0), 0x10FF0000u);
  Target noAlpha(gfx::kFmtX8R8G8B8, 2, 1);
  ASSERT_TRUE(ConvertPixels(s, noAlpha.t, 0, 0, 2, 1));
  EXPECT_EQ(noAlpha.Pixel32(0, 0), 0x00FF0000u);  // no alpha bits: nothing written there
  Target p24(gfx::kFmtR8G8B8, 2, 1);
  ASSERT_TRUE(ConvertPixels(s, p24.t, 0, 0, 2, 1));
  EXPECT_EQ(std::vector<uint8_t>(p24.data.begin(), p24.data.begin() + 3), (std::vector<uint8_t>{0, 0, 0xFF}));
}

TEST(PixelConvert, RefusedPairsAndRectangles) {
  std::vector<uint8_t> px(64, 0);
  struct Case {
    uint32_t format, bits;
    const char* line;
  } cases[] = {
      {gfx::kFmtA8R8G8B8, 16, "pp_16_32 not supported!"},
      {gfx::kFmtR5G6B5, 16, "pp_16_16 not supported!"},
      {gfx::kFmtR8G8B8, 16, "pp_16_24 not supported!"},
      {gfx::kFmtP8, 24, "pp_24_8 not supported!"},
      {gfx::kFmtP8, 32, "pp_32_8 not supported!"},
      {gfx::kFmtA32B32G32R32F, 24, "pp_format not supported! 128 / 24"},
      {gfx::kFmtA8R8G8B8, 12, "pp_format not supported! 32 / 12"},
  };
  for (const Case& c : cases) {
    kt::LogCapture log;
    Target t(c.format, 2, 2);
    std::vector<uint8_t> before = t.data;
    EXPECT_FALSE(ConvertPixels(Source(px, 2, 2, c.bits), t.t, 0, 0, 2, 2));
    EXPECT_TRUE(log.Contains(c.line)) << c.line;
    EXPECT_EQ(t.data, before);
  }
  kt::LogCapture log;
  Target t(gfx::kFmtA8R8G8B8, 2, 2);
  EXPECT_FALSE(ConvertPixels(Source(px, 2, 2, 32), t.t, 0, 0, 0, 2));  // empty destination
  EXPECT_FALSE(ConvertPixels(Source(px, 2, 2, 32), t.t, 1, 0, 2, 2));  // outside the target
  EXPECT_TRUE(log.lines().empty());
}
