// The readers with their own decoders: TGA (with the engine's .DXT and raw
// forms), BMP, PCX, PVR and TIF. Fixtures come from ImageMagick and netpbm or
// are built byte by byte where the engine's own forms are concerned.
#include <gtest/gtest.h>

#include <cstring>

#include "image/texture_io.h"
#include "tests/image/support/image_test_util.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

using imgtest::kConvert;

// A 5 x 3 picture with distinct colours, as a binary PPM.
Bytes ReferencePpm() {
  Bytes b;
  PutText(b, "P6\n5 3\n255\n");
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      Put8(b, 40 * x + 10);
      Put8(b, 70 * y + 5);
      Put8(b, (x * 31 + y * 17) % 256);
    }
  return b;
}

void ExpectMatchesReference(const Decoded& d, bool alpha) {
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.image.width, 5u);
  ASSERT_EQ(d.image.height, 3u);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      std::vector<int> want = {int(40 * x + 10), int(70 * y + 5), int((x * 31 + y * 17) % 256)};
      if (alpha) want.push_back(255);
      EXPECT_EQ(d.At(x, y), want) << x << "," << y;
    }
}

Bytes TgaHeader(uint8_t idLength, uint8_t mapType, uint8_t type, uint16_t mapLength, uint8_t mapBits, uint16_t w,
                uint16_t h, uint8_t depth, uint8_t descriptor) {
  Bytes b;
  Put8(b, idLength), Put8(b, mapType), Put8(b, type), Put16(b, 0), Put16(b, mapLength), Put8(b, mapBits);
  Put16(b, 0), Put16(b, 0), Put16(b, w), Put16(b, h), Put8(b, depth), Put8(b, descriptor);
  return b;
}

}  // namespace

namespace {

// The red, green, blue (alpha) bytes of a picture as ImageMagick decodes it.
// Its BMP reader decodes a whole RLE4 picture and still ends with an
// end-of-file complaint, so its exit status is not asked.
Bytes MagickPixels(const std::string& path, const char* form = "rgb") {
  std::string text = Capture(kConvert + " " + path + " -depth 8 " + form + ":- 2>/dev/null || true");
  return Bytes(text.begin(), text.end());
}

// Each pixel of a decoded picture through its palette (indexed) or as stored,
// as red, green, blue and alpha when `alpha`.
Bytes Colours(const Decoded& d, bool alpha) {
  Bytes out;
  for (uint32_t y = 0; y < d.image.height; ++y)
    for (uint32_t x = 0; x < d.image.width; ++x) {
      std::vector<int> p = d.At(x, y);
      if (d.image.layout == 1 && p.size() == 1) {
        const uint8_t* e = d.image.palette + p[0] * 4;
        p = {e[2], e[1], e[0], e[3]};
      }
      for (size_t k = 0; k < (alpha ? 4u : 3u); ++k) out.push_back(static_cast<uint8_t>(p[k]));
    }
  return out;
}

// 8 x 4 in sixteen distinct colours (each row of the lower half shifted), as a binary PPM.
Bytes SixteenColourPpm(int colours = 16) {
  Bytes b;
  PutText(b, "P6\n8 4\n255\n");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      int i = (y * 8 + x + y / 2 * 3) % colours;
      Put8(b, i * 16 + 5), Put8(b, 255 - i * 13), Put8(b, (i * 97) % 256);
    }
  return b;
}

}  // namespace

TEST(TextureIOTga, ReadsImageMagickTrueColourBothOrientations) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), ReferencePpm());
  // netpbm writes the rows bottom-up (descriptor 0); ImageMagick with the
  // top-left origin writes them top-down (descriptor bit 5).
  ASSERT_EQ(kt::RunCommand("ppmtotga -rgb -norle " + dir.File("ref.ppm") + " > " + dir.File("a.tga")), 0);
  ASSERT_EQ(kt::RunCommand(std::string(kConvert) + " " + dir.File("ref.ppm") +
                           " -compress none -orient TopLeft " + dir.File("b.tga")),
            0);
  ASSERT_EQ(kt::RunCommand(std::string(kConvert) + " " + dir.File("ref.ppm") +
                           " -alpha on -compress none -orient TopLeft " + dir.File("c.tga")),
            0);
  for (const char* name : {"a.tga", "b.tga"}) {
    Decoded d;
    DecodeFile(&d, TextureIO::LoadTGA, dir.File(name));
    ExpectMatchesReference(d, false);
    EXPECT_EQ(d.image.pixelFormat, 24);
    EXPECT_EQ(d.image.layout, 2);
    EXPECT_EQ(d.image.pitch, 15u);
    EXPECT_EQ(d.image.dataSize, 45u);
  }
  Decoded d;
  DecodeFile(&d, TextureIO::LoadTGA, dir.File("c.tga"));
  ExpectMatchesReference(d, true);
  EXPECT_EQ(d.image.pixelFormat, 32);
  EXPECT_EQ(d.image.layout, 6);
  EXPECT_EQ(d.image.hasAlpha, 1);
}

TEST(TextureIOTga, DescriptorBitsPlaceRows) {
  // 2 x 2, 24 bits, file pixels numbered 1..4 in file order (blue byte = number).
  struct Case {
    uint8_t descriptor;
    int topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {0x00, 3, 4, 1, 2},  // first file row is the bottom row
      {0x20, 1, 2, 3, 4},  // first file row is the top row
      {0x10, 4, 3, 2, 1},  // rows filled right to left
      {0x30, 2, 1, 4, 3},
  };
  for (const Case& c : cases) {
    Bytes b = TgaHeader(0, 0, 2, 0, 0, 2, 2, 24, c.descriptor);
    for (int i = 1; i <= 4; ++i) Put8(b, i), Put8(b, 0), Put8(b, 0);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadTGA, b);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.At(0, 0)[2], c.topLeft) << int(c.descriptor);
    EXPECT_EQ(d.At(1, 0)[2], c.topRight);
    EXPECT_EQ(d.At(0, 1)[2], c.bottomLeft);
    EXPECT_EQ(d.At(1, 1)[2], c.bottomRight);
  }
}

TEST(TextureIOTga, GreyAndIndexedPictures) {
  // Grey: depth 8 without a map becomes 24-bit grey, sourceBits still 8.
  Bytes grey = TgaHeader(3, 0, 3, 0, 0, 2, 1, 8, 0x20);
  PutText(grey, "abc");  // identification bytes are skipped
  Put8(grey, 7), Put8(grey, 200);
  Decoded g;
  DecodeBytes(&g, TextureIO::LoadTGA, grey);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.image.sourceBits, 8);
  EXPECT_EQ(g.image.pixelFormat, 24);
  EXPECT_EQ(g.At(0, 0), (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(g.At(1, 0), (std::vector<int>{200, 200, 200}));

  // Indexed with a 2-entry 32-bit map; the index 9 lies beyond it and is clamped.
  Bytes idx = TgaHeader(0, 1, 1, 2, 32, 3, 1, 8, 0x20);
  Put32(idx, 0x80102030), Put32(idx, 0xFF405060);
  Put8(idx, 1), Put8(idx, 0), Put8(idx, 9);
  Decoded i;
  DecodeBytes(&i, TextureIO::LoadTGA, idx);
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.image.layout, 1);
  EXPECT_EQ(i.image.pixelFormat, 8);
  EXPECT_EQ(i.image.paletteCount, 2u);
  EXPECT_EQ(i.image.hasAlpha, 1);
  EXPECT_EQ(i.image.palette[0], 0x30);  // stored blue first, as in the file
  EXPECT_EQ(i.image.palette[3], 0x80);
  EXPECT_EQ(i.At(0, 0), std::vector<int>{1});
  EXPECT_EQ(i.At(2, 0), std::vector<int>{1});

  // A 24-bit map gets alpha 255.
  Bytes idx24 = TgaHeader(0, 1, 1, 1, 24, 1, 1, 8, 0);
  Put8(idx24, 1), Put8(idx24, 2), Put8(idx24, 3), Put8(idx24, 0);
  Decoded j;
  DecodeBytes(&j, TextureIO::LoadTGA, idx24);
  ASSERT_TRUE(j.ok);
  EXPECT_EQ(j.image.hasAlpha, 0);
  EXPECT_EQ(j.image.palette[3], 255);
}

TEST(TextureIOTga, BlockCompressedAndRawForms) {
  struct Case {
    uint8_t depth;
    const char* fourcc;
    int alpha;
  } cases[] = {{33, "DXT1", 0}, {34, "DXT1", 1}, {37, "DXT3", 0}, {42, "DXT5", 1}};
  for (const Case& c : cases) {
    Bytes b = TgaHeader(2, 0, 0, 0, 0, 4, 4, c.depth, 0);
    PutText(b, "id");
    Put32(b, 8);
    for (int k = 0; k < 8; ++k) Put8(b, k);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadTGA, b);
    ASSERT_TRUE(d.ok) << int(c.depth);
    const uint32_t code = gfx::FourCC(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]);
    EXPECT_EQ(d.image.pixelFormat, static_cast<int32_t>(code));
    EXPECT_EQ(d.image.hasAlpha, c.alpha);
    EXPECT_EQ(d.image.layout, 7);
    EXPECT_EQ(d.image.dataSize, 8u);
    EXPECT_EQ(d.image.pitch, 0u);
    EXPECT_EQ(d.image.sourceBits, 0);
    EXPECT_EQ(d.image.pixels[7], 7);
  }
  Bytes raw = TgaHeader(0, 0, 0, 0, 0, 1, 1, 50, 0);
  Put8(raw, 1), Put32(raw, 3), Put8(raw, 9), Put8(raw, 8), Put8(raw, 7);
  Decoded r;
  DecodeBytes(&r, TextureIO::LoadTGA, raw);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.image.layout, 0);
  EXPECT_EQ(r.image.pitch, 3u);
  EXPECT_EQ(r.image.hasAlpha, 1);
}

TEST(TextureIOTga, RefusesBadFiles) {
  Bytes sixteen = TgaHeader(0, 0, 2, 0, 0, 1, 1, 16, 0);
  Put16(sixteen, 0xFFFF);
  Bytes truncated = TgaHeader(0, 0, 2, 0, 0, 100, 100, 24, 0);
  Put8(truncated, 1);
  Bytes hugeBlock = TgaHeader(0, 0, 0, 0, 0, 4, 4, 33, 0);
  Put32(hugeBlock, 0xFFFFFFF0);
  Bytes rle = TgaHeader(0, 0, 10, 0, 0, 1, 1, 24, 0);
  Put8(rle, 0), Put8(rle, 1), Put8(rle, 2), Put8(rle, 3);
  Bytes map16 = TgaHeader(0, 1, 1, 2, 16, 1, 1, 8, 0);
  Put32(map16, 0), Put8(map16, 0);
  for (const Bytes& b : {sixteen, truncated, hugeBlock, rle, map16, Bytes{1, 2, 3}}) {
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadTGA, b);
    EXPECT_FALSE(d.ok);
  }
}

TEST(TextureIOBmp, ReadsImageMagickBitmapsOfEveryDepth) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), ReferencePpm());
  // 24 bits (width 5: 15 bytes and 1 padding byte per row), 4 bits (fifteen
  // colours) and 8 bits with a palette.
  ASSERT_EQ(kt::RunCommand(std::string(kConvert) + " " + dir.File("ref.ppm") + " bmp3:" + dir.File("a.bmp")), 0);
  ASSERT_EQ(kt::RunCommand(std::string(kConvert) + " " + dir.File("ref.ppm") + " -type Palette bmp3:" + dir.File("p.bmp")), 0);
  ASSERT_EQ(kt::RunCommand("ppmtobmp -bpp 8 " + dir.File("ref.ppm") + " > " + dir.File("q.bmp") + " 2>/dev/null"), 0);
  for (const char* name : {"a.bmp", "p.bmp", "q.bmp"}) {
    Decoded d;
    DecodeFile(&d, TextureIO::LoadBMP, dir.File(name));
    ExpectMatchesReference(d, true);
    EXPECT_EQ(d.image.pixelFormat, 32);
    EXPECT_EQ(d.image.layout, 6);
    EXPECT_EQ(d.image.pitch, 20u);
  }
  Decoded p;
  DecodeFile(&p, TextureIO::LoadBMP, dir.File("p.bmp"));
  EXPECT_EQ(p.image.sourceBits, 4);
  Decoded q;
  DecodeFile(&q, TextureIO::LoadBMP, dir.File("q.bmp"));
  EXPECT_EQ(q.image.sourceBits, 8);
  EXPECT_GT(p.image.paletteCount, 0u);
  EXPECT_LE(p.image.paletteCount, 256u);
}

namespace {

Bytes BmpHeaders(uint32_t offset, int32_t w, int32_t h, uint16_t bits, uint32_t infoSize = 40, uint32_t compression = 0) {
  Bytes b;
  Put16(b, 0x4D42), Put32(b, 0), Put32(b, 0), Put32(b, offset);
  Put32(b, infoSize), Put32(b, static_cast<uint32_t>(w)), Put32(b, static_cast<uint32_t>(h)), Put16(b, 1), Put16(b, bits);
  Put32(b, compression);
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  return b;
}

}  // namespace

TEST(TextureIOBmp, EightBitIndicesBeyondThePaletteAreClampedAndLowDepthsDecode) {
  // Two palette entries; the index 7 reads the last one.
  Bytes b = BmpHeaders(54 + 8, 3, 1, 8);
  Put32(b, 0x00112233), Put32(b, 0x00445566);
  Put8(b, 0), Put8(b, 1), Put8(b, 7), Put8(b, 0);
  Decoded d;
  DecodeBytes(&d, TextureIO::LoadBMP, b);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.image.paletteCount, 2u);
  EXPECT_EQ(d.At(0, 0), (std::vector<int>{0x11, 0x22, 0x33, 255}));
  EXPECT_EQ(d.At(2, 0), (std::vector<int>{0x44, 0x55, 0x66, 255}));

  // 1 bit per pixel, 2 rows stored bottom-up: bottom row 10..., top row 01...
  Bytes one = BmpHeaders(54 + 8, 2, 2, 1);
  Put32(one, 0x00000000), Put32(one, 0x00FFFFFF);
  Put32(one, 0x80), Put32(one, 0x40);
  Decoded o;
  DecodeBytes(&o, TextureIO::LoadBMP, one);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.At(0, 1)[0], 255);
  EXPECT_EQ(o.At(1, 1)[0], 0);
  EXPECT_EQ(o.At(0, 0)[0], 0);
  EXPECT_EQ(o.At(1, 0)[0], 255);
}

// Run-length bitmaps: ImageMagick writes RLE8; RLE4 and the escapes it does
// not use (a move, odd literal counts, the early end) are built here. Each is
// compared with ImageMagick's decoding of the same file, skipped pixels too.
TEST(TextureIOBmp, ReadsRunLengthBitmapsAsImageMagickDoes) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), ReferencePpm());
  const std::string made = dir.File("m.bmp");
  ASSERT_EQ(kt::RunCommand(kConvert + " " + dir.File("ref.ppm") + " -type Palette -compress RLE bmp3:" + made), 0);
  ASSERT_EQ(ReadAll(made)[30], 1);  // RLE8
  Decoded m;
  DecodeFile(&m, TextureIO::LoadBMP, made);
  ExpectMatchesReference(m, true);

  auto withPalette = [](uint32_t w, uint32_t h, uint16_t bits, uint32_t compression, const Bytes& data) {
    const uint32_t colours[][3] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};
    Bytes b = BmpHeaders(54 + 16 * 4, static_cast<int32_t>(w), static_cast<int32_t>(h), bits, 40, compression);
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t* c = colours[i < 5 ? i : 0];
      Put8(b, c[2]), Put8(b, c[1]), Put8(b, c[0]), Put8(b, 0);
    }
    b.insert(b.end(), data.begin(), data.end());
    // File size, data size and colours used, which ImageMagick needs.
    auto put32 = [&b](size_t at, size_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, b.size()), put32(34, data.size()), put32(46, 16);
    return b;
  };
  struct Case {
    const char* name;
    uint32_t width, height;
    uint16_t bits;
    uint32_t compression;
    Bytes data;
  };
  const Case cases[] = {
      // A run, three literals (padded), end of line; a move of (1, 1), a run
      // of one, end of line, end of picture.
      {"r8.bmp", 5, 3, 8, 1, {2, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 1, 1, 1, 4, 0, 0, 0, 1}},
      // Alternating nibbles in a run and in literals, a move, the end.
      {"r4.bmp", 6, 3, 4, 2, {3, 0x12, 0, 3, 0x34, 0x10, 0, 0, 0, 2, 2, 1, 2, 0x43, 0, 1}},
      // Literal counts 5 and 3 in RLE4: three bytes and a pad, then two.
      {"odd4.bmp", 8, 2, 4, 2, {0, 5, 0x12, 0x34, 0x10, 0, 0, 3, 0x42, 0x40, 0, 0, 0, 3, 0x31, 0x20, 0, 1}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    WriteAll(path, withPalette(c.width, c.height, c.bits, c.compression, c.data));
    Decoded d;
    DecodeFile(&d, TextureIO::LoadBMP, path);
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.image.sourceBits, c.bits);
    EXPECT_EQ(d.image.layout, 6);
    EXPECT_EQ(Colours(d, true), MagickPixels(path, "rgba")) << c.name;
  }

  // Data that stops before the picture ends, and a run-length picture far
  // larger than its data could describe, are refused.
  Decoded cut, huge;
  DecodeBytes(&cut, TextureIO::LoadBMP, withPalette(4, 4, 8, 1, {4, 1, 0, 0}));
  EXPECT_FALSE(cut.ok);
  DecodeBytes(&huge, TextureIO::LoadBMP, withPalette(4000, 4000, 8, 1, {0, 1}));
  EXPECT_FALSE(huge.ok);
}

TEST(TextureIOBmp, RefusesImpossibleHeaders) {
  Bytes v4 = BmpHeaders(54, 1, 1, 24, 108);
  Bytes lowOffset = BmpHeaders(20, 1, 1, 24);
  Bytes farOffset = BmpHeaders(0x7FFFFFF0, 1, 1, 24);
  Bytes topDown = BmpHeaders(54, 1, -1, 24);
  Bytes rle = BmpHeaders(54, 1, 1, 8, 40, 2);  // RLE4 on 8-bit pixels
  Bytes shortRows = BmpHeaders(54, 64, 64, 24);
  Bytes badDepth = BmpHeaders(54, 1, 1, 7);
  Bytes magic = BmpHeaders(54, 1, 1, 24);
  magic[0] = 'X';
  for (Bytes* b : {&v4, &lowOffset, &farOffset, &topDown, &rle, &shortRows, &badDepth, &magic}) {
    Put32(*b, 0);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadBMP, *b);
    EXPECT_FALSE(d.ok);
  }
}

// netpbm writes the planar forms (ImageMagick's writer only writes 8-bit
// planes); ImageMagick's decoding of the same file is the reference.
TEST(TextureIOPcx, ReadsPlanarAndPackedPicturesOfUpToSixteenColours) {
  kt::TempDir dir;
  struct Case {
    int colours;
    const char* options;
    int bits, planes;
  };
  const Case cases[] = {
      {16, "-planes 4", 1, 4},  // EGA
      {8, "", 1, 3},           {4, "", 1, 2}, {16, "-packed", 4, 1}, {4, "-packed", 2, 1},
  };
  for (const Case& c : cases) {
    const std::string ppm = dir.File("ref.ppm"), pcx = dir.File("p.pcx");
    WriteAll(ppm, SixteenColourPpm(c.colours));
    ASSERT_EQ(kt::RunCommand(std::string("ppmtopcx ") + c.options + " " + ppm + " > " + pcx + " 2>/dev/null"), 0);
    Bytes file = ReadAll(pcx);
    ASSERT_EQ(file[3], c.bits) << c.options;
    ASSERT_EQ(file[65], c.planes) << c.options;
    Decoded d;
    DecodeFile(&d, TextureIO::LoadPCX, pcx);
    ASSERT_TRUE(d.ok) << c.colours << " " << c.options;
    EXPECT_EQ(d.image.layout, 1);
    EXPECT_EQ(d.image.pixelFormat, 8);
    EXPECT_EQ(d.image.sourceBits, c.bits * c.planes);
    EXPECT_EQ(d.image.paletteCount, 1u << (c.bits * c.planes));
    EXPECT_EQ(Colours(d, false), MagickPixels(pcx)) << c.colours << " " << c.options;
    EXPECT_EQ(Colours(d, false), MagickPixels(ppm)) << c.colours << " " << c.options;
  }
}

// One bit in one plane: the header's two colours. ImageMagick reads this form
// as white on black whatever the header says, so netpbm's reading is the
// reference here; a header whose two entries are alike means black and white.
TEST(TextureIOPcx, ReadsOneBitPicturesThroughTheHeaderColours) {
  kt::TempDir dir;
  const std::string pbm = dir.File("m.pbm"), pcx = dir.File("m.pcx");
  ASSERT_EQ(kt::RunCommand(kConvert + " -size 13x5 xc:white -fill black -draw 'rectangle 2,1 6,3' " + pbm), 0);
  ASSERT_EQ(kt::RunCommand("ppmtopcx " + pbm + " > " + pcx + " 2>/dev/null"), 0);
  ASSERT_EQ(ReadAll(pcx)[65], 1);
  Decoded d;
  DecodeFile(&d, TextureIO::LoadPCX, pcx);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.image.sourceBits, 1);
  EXPECT_EQ(Colours(d, false), MagickPixels(pbm));
  ASSERT_EQ(kt::RunCommand("pcxtoppm " + pcx + " > " + dir.File("n.ppm") + " 2>/dev/null"), 0);
  EXPECT_EQ(Colours(d, false), MagickPixels(dir.File("n.ppm")));

  // Hand-made: 3 x 1, raw bits 101, header colours both 0.
  Bytes bw(128, 0);
  bw[0] = 10, bw[3] = 1, bw[8] = 2, bw[65] = 1, bw[66] = 2;
  Put8(bw, 0xA0), Put8(bw, 0);
  Decoded e;
  DecodeBytes(&e, TextureIO::LoadPCX, bw);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(Colours(e, false), (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255}));
}

TEST(TextureIOPcx, ReadsImageMagickPcxWithPalette) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), ReferencePpm());
  ASSERT_EQ(kt::RunCommand(std::string(kConvert) + " " + dir.File("ref.ppm") + " -type Palette " + dir.File("p.pcx")), 0);
  Decoded d;
  DecodeFile(&d, TextureIO::LoadPCX, dir.File("p.pcx"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.image.width, 5u);
  EXPECT_EQ(d.image.height, 3u);
  EXPECT_EQ(d.image.layout, 1);
  ASSERT_EQ(d.image.paletteCount, 256u);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      const uint8_t* e = d.image.palette + d.At(x, y)[0] * 4;
      EXPECT_EQ(e[2], int(40 * x + 10));
      EXPECT_EQ(e[1], int(70 * y + 5));
      EXPECT_EQ(e[0], int((x * 31 + y * 17) % 256));
      EXPECT_EQ(e[3], 255);
    }
}

namespace {

Bytes PcxHeader(uint8_t encoding, uint8_t bits, uint16_t w, uint16_t h) {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = encoding, b[3] = bits;
  b[8] = static_cast<uint8_t>(w - 1), b[9] = static_cast<uint8_t>((w - 1) >> 8);
  b[10] = static_cast<uint8_t>(h - 1), b[11] = static_cast<uint8_t>((h - 1) >> 8);
  return b;
}

}  // namespace

TEST(TextureIOPcx, RunsLiteralsAndShortData) {
  // 0xC1 0x20 is one pixel 0x20; 0xC0 alone is a literal; a run longer than the
  // rest of the buffer stops at its end.
  Bytes b = PcxHeader(1, 8, 4, 1);
  for (uint8_t v : {0xC1, 0x20, 0xC0, 0xFF, 0x05}) Put8(b, v);
  Decoded d;
  DecodeBytes(&d, TextureIO::LoadPCX, b);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.image.paletteCount, 0u);
  EXPECT_EQ(d.At(0, 0)[0], 0x20);
  EXPECT_EQ(d.At(1, 0)[0], 0xC0);
  EXPECT_EQ(d.At(2, 0)[0], 0x05);
  EXPECT_EQ(d.At(3, 0)[0], 0x05);

  Bytes shortRle = PcxHeader(1, 8, 8, 8);
  Put8(shortRle, 0xC5);  // a run whose value byte is missing
  Bytes shortRaw = PcxHeader(0, 24, 8, 8);
  Put8(shortRaw, 1);
  Bytes badBits = PcxHeader(0, 4, 2, 2);
  Bytes backwards = PcxHeader(0, 8, 1, 1);
  backwards[4] = 9;  // x minimum beyond x maximum
  for (const Bytes& bad : {shortRle, shortRaw, badBits, backwards, Bytes(50, 0)}) {
    Decoded e;
    DecodeBytes(&e, TextureIO::LoadPCX, bad);
    EXPECT_FALSE(e.ok);
  }
}

TEST(TextureIOPvr, HeaderFormatsAndSurfaceData) {
  auto header = [](uint32_t size, uint32_t flags, uint32_t data, uint32_t surfaces) {
    Bytes b;
    Put32(b, size), Put32(b, 8), Put32(b, 16), Put32(b, 3), Put32(b, flags), Put32(b, data);
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    Put32(b, surfaces);
    return b;
  };
  struct Case {
    uint32_t type;
    int32_t format;
    bool logs;
  } cases[] = {{18, 21, false}, {2, 23, false}, {25, 119, false}, {34, gfx::kFmtDxt3, false},
               {56, 122, false}, {3, 3, true}};
  for (const Case& c : cases) {
    kt::LogCapture log;
    // 512 bytes hold the first 16 x 8 level of every format here.
    Bytes b = header(52, c.type | 0x8000, 512, 1);
    b.resize(b.size() + 512, 0xA5);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadPVR, b);
    ASSERT_TRUE(d.ok) << c.type;
    EXPECT_EQ(d.image.pixelFormat, c.format);
    EXPECT_EQ(d.image.width, 16u);
    EXPECT_EQ(d.image.height, 8u);
    EXPECT_EQ(d.image.mipLevels, 3u);
    EXPECT_EQ(d.image.hasAlpha, 1);
    EXPECT_EQ(d.image.dataSize, 512u);
    EXPECT_EQ(d.image.layout, 0);
    EXPECT_EQ(log.Contains("TextureIO::LoadPVR -> Format not supported"), c.logs);
  }
  {
    kt::LogCapture log;
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadPVR, header(44, 5, 0, 0));
    EXPECT_FALSE(d.ok);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("header size 44"), std::string::npos) << log.lines()[0];
  }
  {
    kt::LogCapture log;
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadPVR, header(52, 5, 4, 2));
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(log.Contains("LoadPVR -> number_of_surfaces > 1"));
  }
  {
    kt::LogCapture log;
    Bytes b = header(52, 5, 0xFFFFFF00, 1);  // far more data than the file has
    Put32(b, 1);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadPVR, b);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(log.Contains("TextureIO::LoadPVR -> Wrong surface data"));
  }
  {
    // Data that is there, but less than the first level the header's size needs.
    kt::LogCapture log;
    Bytes b = header(52, 5, 16, 1);
    b.resize(b.size() + 16, 0);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadPVR, b);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"TextureIO::LoadPVR -> Wrong surface data"});
  }
}

TEST(TextureIOTif, NeverDecodes) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), ReferencePpm());
  ASSERT_EQ(kt::RunCommand(std::string(kConvert) + " " + dir.File("ref.ppm") + " " + dir.File("a.tif")), 0);
  Decoded d;
  DecodeFile(&d, TextureIO::LoadTIF, dir.File("a.tif"));
  EXPECT_FALSE(d.ok);
}

TEST(TextureIOImageRecord, ClearKeepsPitchAndFreeReleases) {
  TextureIOImage image;
  std::memset(&image, 0x5A, sizeof(image));
  image.pitch = 12;
  TextureIO::ClearImage(&image);
  EXPECT_EQ(image.pitch, 12u);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0u);
  TextureIO::FreeImage(&image);  // null buffers tolerated
  EXPECT_EQ(image.palette, nullptr);
}
