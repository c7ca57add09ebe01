// Writers: byte layouts checked directly, every file read back by an
// independent tool (netpbm, ImageMagick, djpeg, pngcheck), and short writes
// reported.
#include <gtest/gtest.h>

#include <cstring>

#include "image/texture_io.h"
#include "tests/image/support/image_test_util.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

using imgtest::kConvert;

// An image over caller-owned buffers (the writers never free anything).
TextureIOImage MakeImage(uint32_t w, uint32_t h, int32_t bits, Bytes& pixels, Bytes* palette = nullptr) {
  TextureIOImage image{};
  image.width = w;
  image.height = h;
  image.pixelFormat = bits;
  image.pixels = pixels.data();
  image.pitch = w * static_cast<uint32_t>(bits) / 8;
  image.layout = bits == 8 ? 1 : (bits == 24 ? 2 : 6);
  if (palette) {
    image.palette = palette->data();
    image.paletteCount = static_cast<uint32_t>(palette->size() / 4);
  }
  return image;
}

// Noise defeats compression: used where output size matters.
Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& v : b) {
    seed = seed * 214013 + 2531011;
    v = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

Bytes Gradient(uint32_t w, uint32_t h, uint32_t channels) {
  Bytes b;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < channels; ++c) b.push_back(static_cast<uint8_t>(c == 3 ? 100 + x : (x * 10 + y * 5 + c * 40)));
  return b;
}

Bytes GreyPalette() {
  Bytes p;
  for (int i = 0; i < 256; ++i) Put8(p, i), Put8(p, 255 - i), Put8(p, i / 2), Put8(p, 255);
  return p;
}

}  // namespace

TEST(TextureIOSavePcx, EightBitRunsAndPalette) {
  kt::TempDir dir;
  Bytes one = {200};
  Bytes palette = GreyPalette();
  TextureIOImage image = MakeImage(1, 1, 8, one, &palette);
  ASSERT_TRUE(SaveToFile(TextureIO::SavePCX, image, dir.File("one.pcx")));
  Bytes f = ReadAll(dir.File("one.pcx"));
  ASSERT_EQ(f.size(), 128u + 2 + 1 + 768);
  EXPECT_EQ(f[0], 10);
  EXPECT_EQ(f[1], 5);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[3], 8);
  EXPECT_EQ(f[65], 1);
  EXPECT_EQ(f[16], 0);  // palette entry 0 as red, green, blue: bytes 2, 1, 0
  EXPECT_EQ(f[17], 255);
  EXPECT_EQ(f[128], 0xC1);
  EXPECT_EQ(f[129], 200);
  EXPECT_EQ(f[130], 12);
  EXPECT_EQ(f[131 + 5 * 3 + 1], 250);

  Bytes row(70, 17);
  TextureIOImage wide = MakeImage(70, 1, 8, row, &palette);
  ASSERT_TRUE(SaveToFile(TextureIO::SavePCX, wide, dir.File("row.pcx")));
  Bytes w = ReadAll(dir.File("row.pcx"));
  EXPECT_EQ((Bytes{w[128], w[129], w[130], w[131], w[132]}), (Bytes{0xFF, 17, 0xC7, 17, 12}));

  // ImageMagick reads the 8-bit file back to the same colours.
  Bytes pixels = Gradient(6, 3, 1);
  TextureIOImage g = MakeImage(6, 3, 8, pixels, &palette);
  ASSERT_TRUE(SaveToFile(TextureIO::SavePCX, g, dir.File("g.pcx")));
  ASSERT_EQ(kt::RunCommand(kConvert + " " + dir.File("g.pcx") + " " + dir.File("g.ppm")), 0);
  Pnm back;
  ASSERT_TRUE(ReadPnm(dir.File("g.ppm"), &back));
  ASSERT_EQ(back.width, 6u);
  ASSERT_EQ(back.height, 3u);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* e = palette.data() + pixels[i] * 4;
    EXPECT_EQ((Bytes{back.pixels[i * 3], back.pixels[i * 3 + 1], back.pixels[i * 3 + 2]}), (Bytes{e[2], e[1], e[0]}));
  }
}

TEST(TextureIOSavePcx, TrueColourReadsBackUnchanged) {
  for (int32_t bits : {24, 32}) {
    Bytes pixels = Gradient(5, 4, static_cast<uint32_t>(bits / 8));
    TextureIOImage image = MakeImage(5, 4, bits, pixels);
    kt::TempDir dir;
    ASSERT_TRUE(SaveToFile(TextureIO::SavePCX, image, dir.File("t.pcx")));
    Decoded d;
    DecodeFile(&d, TextureIO::LoadPCX, dir.File("t.pcx"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image.pixelFormat, bits);
    ASSERT_EQ(d.image.dataSize, pixels.size());
    EXPECT_EQ(0, std::memcmp(d.image.pixels, pixels.data(), pixels.size()));
  }
}

TEST(TextureIOSaveTga, LayoutAndIndependentReadBack) {
  kt::TempDir dir;
  // 2 x 2, 24 bits: bottom row first, each pixel blue, green, red.
  Bytes px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TextureIOImage small = MakeImage(2, 2, 24, px);
  ASSERT_TRUE(SaveToFile(TextureIO::SaveTGA, small, dir.File("s.tga")));
  Bytes f = ReadAll(dir.File("s.tga"));
  ASSERT_EQ(f.size(), 18u + 12);
  EXPECT_EQ(f[2], 2);
  EXPECT_EQ(f[16], 24);
  EXPECT_EQ(f[17], 0);
  EXPECT_EQ((Bytes(f.begin() + 18, f.begin() + 24)), (Bytes{9, 8, 7, 12, 11, 10}));

  // netpbm reads 24-bit and 8-bit colour-mapped files back.
  Bytes rgb = Gradient(7, 3, 3);
  TextureIOImage image = MakeImage(7, 3, 24, rgb);
  ASSERT_TRUE(SaveToFile(TextureIO::SaveTGA, image, dir.File("a.tga")));
  ASSERT_EQ(kt::RunCommand("tgatoppm " + dir.File("a.tga") + " > " + dir.File("a.ppm") + " 2>/dev/null"), 0);
  Pnm back;
  ASSERT_TRUE(ReadPnm(dir.File("a.ppm"), &back));
  EXPECT_EQ(back.pixels, rgb);

  Bytes idx = Gradient(7, 3, 1);
  Bytes palette = GreyPalette();
  TextureIOImage indexed = MakeImage(7, 3, 8, idx, &palette);
  ASSERT_TRUE(SaveToFile(TextureIO::SaveTGA, indexed, dir.File("i.tga")));
  ASSERT_EQ(kt::RunCommand("tgatoppm " + dir.File("i.tga") + " > " + dir.File("i.ppm") + " 2>/dev/null"), 0);
  Pnm ib;
  ASSERT_TRUE(ReadPnm(dir.File("i.ppm"), &ib));
  for (size_t i = 0; i < idx.size(); ++i) EXPECT_EQ(ib.pixels[i * 3], palette[idx[i] * 4 + 2]);

  // 32 bits read back through the engine's own reader, alpha included.
  Bytes rgba = Gradient(4, 3, 4);
  TextureIOImage alpha = MakeImage(4, 3, 32, rgba);
  ASSERT_TRUE(SaveToFile(TextureIO::SaveTGA, alpha, dir.File("r.tga")));
  Decoded d;
  DecodeFile(&d, TextureIO::LoadTGA, dir.File("r.tga"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(0, std::memcmp(d.image.pixels, rgba.data(), rgba.size()));
  EXPECT_NE(Capture("/usr/bin/identify -format '%wx%h %A' " + dir.File("r.tga")).find("4x3"), std::string::npos);
}

TEST(TextureIOSaveJpg, DjpegReadsItAndLargeOutputFits) {
  kt::TempDir dir;
  for (int32_t bits : {24, 32}) {
    Bytes pixels = Gradient(10, 10, static_cast<uint32_t>(bits / 8));
    TextureIOImage image = MakeImage(10, 10, bits, pixels);
    ASSERT_TRUE(SaveToFile(TextureIO::SaveJPG, image, dir.File("a.jpg")));
    Pnm back;
    ASSERT_EQ(kt::RunCommand("djpeg -pnm " + dir.File("a.jpg") + " > " + dir.File("a.ppm")), 0);
    ASSERT_TRUE(ReadPnm(dir.File("a.ppm"), &back));
    ASSERT_EQ(back.width, 10u);
    for (uint32_t i = 0; i < 100; ++i)
      for (uint32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(back.pixels[i * 3 + c], pixels[i * (bits / 8) + c], 6) << bits << " " << i;
  }
  // Noise at quality 100 compresses to more than 3 x width x height bytes (the
  // old fixed work buffer); the growing output still holds it.
  Bytes noise = Noise(16 * 16 * 3, 7);
  TextureIOImage image = MakeImage(16, 16, 24, noise);
  ASSERT_TRUE(SaveToFile(TextureIO::SaveJPG, image, dir.File("n.jpg")));
  EXPECT_GT(ReadAll(dir.File("n.jpg")).size(), 1024u);
  EXPECT_EQ(kt::RunCommand("djpeg " + dir.File("n.jpg") + " > /dev/null 2>&1"), 0);
  Bytes sixteen(8);
  EXPECT_FALSE(SaveToFile(TextureIO::SaveJPG, MakeImage(2, 2, 16, sixteen), dir.File("x.jpg")));
}

TEST(TextureIOSavePng, ColourTypesAndPngcheck) {
  kt::TempDir dir;
  Bytes rgba = Gradient(5, 4, 4);
  ASSERT_TRUE(SaveToFile(TextureIO::SavePNG, MakeImage(5, 4, 32, rgba), dir.File("a.png")));
  std::string report = Capture("pngcheck -v " + dir.File("a.png"));
  EXPECT_NE(report.find("RGB+alpha"), std::string::npos) << report;
  EXPECT_NE(report.find("No errors"), std::string::npos) << report;
  Pnm back;
  ASSERT_EQ(kt::RunCommand("pngtopam -alphapam " + dir.File("a.png") + " > " + dir.File("a.pam")), 0);
  ASSERT_TRUE(ReadPnm(dir.File("a.pam"), &back));
  EXPECT_EQ(back.pixels, rgba);

  // Layout 3: the buffer is blue first and comes out red first.
  Bytes bgr = Gradient(5, 4, 3);
  TextureIOImage swapped = MakeImage(5, 4, 24, bgr);
  swapped.layout = 3;
  ASSERT_TRUE(SaveToFile(TextureIO::SavePNG, swapped, dir.File("b.png")));
  ASSERT_EQ(kt::RunCommand("pngtopam " + dir.File("b.png") + " > " + dir.File("b.ppm")), 0);
  ASSERT_TRUE(ReadPnm(dir.File("b.ppm"), &back));
  EXPECT_EQ(back.pixels[0], bgr[2]);
  EXPECT_EQ(back.pixels[2], bgr[0]);

  Bytes idx = Gradient(5, 4, 1);
  Bytes palette = GreyPalette();
  ASSERT_TRUE(SaveToFile(TextureIO::SavePNG, MakeImage(5, 4, 8, idx, &palette), dir.File("p.png")));
  report = Capture("pngcheck -v " + dir.File("p.png"));
  EXPECT_NE(report.find("palette"), std::string::npos) << report;
  EXPECT_NE(report.find("256 palette entries"), std::string::npos) << report;

  // A short palette is padded to 256 entries, never read past its end.
  Bytes fewer(palette.begin(), palette.begin() + 16);
  ASSERT_TRUE(SaveToFile(TextureIO::SavePNG, MakeImage(5, 4, 8, idx, &fewer), dir.File("f.png")));
  EXPECT_NE(Capture("pngcheck " + dir.File("f.png")).find("OK"), std::string::npos);

  Bytes sixteen(40);
  EXPECT_FALSE(SaveToFile(TextureIO::SavePNG, MakeImage(5, 4, 16, sixteen), dir.File("x.png")));
  EXPECT_FALSE(SaveToFile(TextureIO::SavePNG, MakeImage(5, 4, 8, idx), dir.File("y.png")));  // no palette
}

TEST(TextureIOWriters, ShortWritesAreReported) {
  Bytes pixels = Noise(32 * 32 * 3, 3);
  TextureIOImage image = MakeImage(32, 32, 24, pixels);
  using Writer = bool (*)(const TextureIOImage*, File*);
  for (Writer writer : {Writer(TextureIO::SavePCX), Writer(TextureIO::SaveTGA), Writer(TextureIO::SaveJPG),
                        Writer(TextureIO::SavePNG)}) {
    // A memory File of fixed size drops what does not fit.
    Bytes block(100);
    File memory;
    ASSERT_TRUE(memory.OpenMemory(block.data(), static_cast<uint32_t>(block.size()), 0, true));
    EXPECT_FALSE(writer(&image, &memory));
    // A full disk shows when the buffered bytes are flushed.
    File full;
    ASSERT_TRUE(full.Open("/dev/full", "wb"));
    EXPECT_FALSE(writer(&image, &full));
  }
}
