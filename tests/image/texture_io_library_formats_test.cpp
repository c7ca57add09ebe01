// Readers over libpng, libjpeg, OpenJPEG and giflib, on files made at test time
// by netpbm, ImageMagick, cjpeg, opj_compress and giflib's tools; truncated and
// corrupted copies must fail (or decode partly) without a sanitizer report.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/files/file_system.h"
#include "image/texture_io.h"
#include "tests/image/support/image_test_util.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

using imgtest::kConvert;

// 16 x 8 with flat 4 x 4 blocks, so lossy codecs stay close to the original.
Bytes BlockPpm(bool grey = false) {
  Bytes b;
  PutText(b, grey ? "P5\n16 8\n255\n" : "P6\n16 8\n255\n");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      int block = (y / 4) * 4 + x / 4;
      if (grey) {
        Put8(b, block * 30);
      } else {
        Put8(b, (block * 37) % 256), Put8(b, (block * 91) % 256), Put8(b, 255 - block * 29);
      }
    }
  return b;
}

std::vector<int> BlockColor(uint32_t x, uint32_t y) {
  int block = int(y / 4) * 4 + int(x / 4);
  return {(block * 37) % 256, (block * 91) % 256, 255 - block * 29};
}

void ExpectBlocks(const Decoded& d, int tolerance, bool alpha) {
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.image.width, 16u);
  ASSERT_EQ(d.image.height, 8u);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      std::vector<int> got = d.At(x, y), want = BlockColor(x, y);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << x << "," << y << " channel " << k;
      if (alpha) {
        EXPECT_EQ(got[3], 255);
      }
    }
}

std::string Make(const kt::TempDir& dir, const std::string& name, const std::string& command) {
  std::string path = dir.File(name);
  EXPECT_EQ(kt::RunCommand(command + " > " + path + " 2>/dev/null"), 0) << command;
  return path;
}

// Every prefix of a file, cut at a few places, and copies with bytes flipped:
// the reader may fail or succeed but must stay inside its buffers.
void SurvivesDamage(Reader reader, const Bytes& good) {
  for (size_t cut : {size_t{0}, size_t{4}, size_t{20}, good.size() / 3, good.size() / 2, good.size() - 1}) {
    Decoded d;
    DecodeBytes(&d, reader, Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
  }
  uint32_t seed = 12345;
  for (int round = 0; round < 40; ++round) {
    Bytes bad = good;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 214013 + 2531011;
      bad[(seed >> 8) % bad.size()] ^= static_cast<uint8_t>(seed >> 16 | 1);
    }
    Decoded d;
    DecodeBytes(&d, reader, bad);
  }
}

bool LoadJPG0(TextureIOImage* i, File* f) { return TextureIO::LoadJPG(i, f, 0); }
bool LoadJPG1(TextureIOImage* i, File* f) { return TextureIO::LoadJPG(i, f, 1); }

}  // namespace

TEST(TextureIOPng, ReadsEveryColourTypeAsRGBA) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  WriteAll(dir.File("grey.pgm"), BlockPpm(true));
  Decoded rgb;
  DecodeFile(&rgb, TextureIO::LoadPNG, Make(dir, "rgb.png", "pnmtopng -force " + dir.File("ref.ppm")));
  ExpectBlocks(rgb, 0, true);
  EXPECT_EQ(rgb.image.hasAlpha, 0);
  EXPECT_EQ(rgb.image.pixelFormat, 32);
  EXPECT_EQ(rgb.image.layout, 6);
  EXPECT_EQ(rgb.image.pitch, 64u);

  // A palette picture without transparency still reports alpha (255 everywhere).
  Decoded pal;
  DecodeFile(&pal, TextureIO::LoadPNG, Make(dir, "pal.png", kConvert + " " + dir.File("ref.ppm") + " PNG8:-"));
  ExpectBlocks(pal, 0, true);
  EXPECT_EQ(pal.image.hasAlpha, 1);

  // 16-bit, interlaced RGB is stripped to 8 bits and de-interlaced.
  Decoded deep;
  DecodeFile(&deep, TextureIO::LoadPNG,
             Make(dir, "deep.png", kConvert + " " + dir.File("ref.ppm") + " -depth 16 -interlace PNG PNG48:-"));
  ExpectBlocks(deep, 0, true);

  // Grey becomes equal red, green and blue.
  Decoded grey;
  DecodeFile(&grey, TextureIO::LoadPNG, Make(dir, "grey.png", "pnmtopng -force " + dir.File("grey.pgm")));
  ASSERT_TRUE(grey.ok);
  EXPECT_EQ(grey.image.hasAlpha, 0);
  EXPECT_EQ(grey.At(5, 5), (std::vector<int>{150, 150, 150, 255}));

  // A transparent colour becomes alpha 0.
  Decoded trns;
  DecodeFile(&trns, TextureIO::LoadPNG,
             Make(dir, "trns.png", "pnmtopng -transparent '=rgb:00/00/ff' " + dir.File("ref.ppm")));
  ASSERT_TRUE(trns.ok);
  EXPECT_EQ(trns.At(0, 0)[3], 0);  // block 0 is 0, 0, 255
  EXPECT_EQ(trns.At(4, 0)[3], 255);
}

TEST(TextureIOPng, DamagedFilesFailCleanly) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  Bytes good = ReadAll(Make(dir, "rgb.png", "pnmtopng -force " + dir.File("ref.ppm")));
  Decoded cut;
  DecodeBytes(&cut, TextureIO::LoadPNG, Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
  EXPECT_FALSE(cut.ok);
  SurvivesDamage(TextureIO::LoadPNG, good);
}

TEST(TextureIOJpg, ReadsColourAndGreyPictures) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  WriteAll(dir.File("grey.pgm"), BlockPpm(true));
  // Compared with libjpeg-turbo's own djpeg decoding of the same file.
  for (const char* options : {"-quality 100", "-quality 75 -progressive", "-quality 100 -sample 1x1"}) {
    std::string jpg = Make(dir, "a.jpg", std::string("cjpeg ") + options + " " + dir.File("ref.ppm"));
    Pnm ref;
    ASSERT_TRUE(ReadPnm(Make(dir, "a.ppm", "djpeg -pnm " + jpg), &ref));
    Decoded d;
    DecodeFile(&d, LoadJPG0, jpg);
    ASSERT_TRUE(d.ok) << options;
    ASSERT_EQ(d.image.width, 16u);
    ASSERT_EQ(d.image.height, 8u);
    EXPECT_EQ(d.image.pixelFormat, 24);
    EXPECT_EQ(d.image.sourceBits, 24);
    EXPECT_EQ(d.image.layout, 2);
    EXPECT_EQ(d.image.dataSize, 16u * 8 * 3);
    for (size_t i = 0; i < ref.pixels.size(); ++i) EXPECT_NEAR(d.image.pixels[i], ref.pixels[i], 2) << options << " " << i;
  }
  Decoded g;
  DecodeFile(&g, LoadJPG0, Make(dir, "g.jpg", "cjpeg -quality 100 " + dir.File("grey.pgm")));
  ASSERT_TRUE(g.ok);
  for (uint32_t x : {0u, 5u, 13u}) {
    std::vector<int> p = g.At(x, 6);
    EXPECT_NEAR(p[0], (4 + x / 4) * 30, 3);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
  }
}

namespace {

// A four-channel JPEG written by libjpeg itself: the block picture's inks
// (stored inverted, under the Adobe marker libjpeg adds), kept as CMYK or
// turned into YCCK by the library.
void WriteFourChannelJpeg(const std::string& path, J_COLOR_SPACE stored) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = 16;
  cinfo.image_height = 8;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, stored);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPLE line[16 * 4];
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      std::vector<int> rgb = BlockColor(x, y);
      // Black takes what the three colours share; 255 is no ink.
      const int k = 255 - std::max({rgb[0], rgb[1], rgb[2]});
      for (int c = 0; c < 3; ++c)
        line[x * 4 + c] = static_cast<JSAMPLE>(k == 255 ? 255 : 255 - (255 - rgb[c] - k) * 255 / (255 - k));
      line[x * 4 + 3] = static_cast<JSAMPLE>(255 - k);
    }
    JSAMPROW row = line;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
}

}  // namespace

// CMYK and YCCK pictures (libjpeg's own and ImageMagick's) come out as RGB,
// as ImageMagick decodes them.
TEST(TextureIOJpg, ReadsCmykAndYcckPicturesAsRgb) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  WriteFourChannelJpeg(dir.File("cmyk.jpg"), JCS_CMYK);
  WriteFourChannelJpeg(dir.File("ycck.jpg"), JCS_YCCK);
  ASSERT_EQ(
      kt::RunCommand(kConvert + " " + dir.File("ref.ppm") + " -colorspace CMYK -quality 100 " + dir.File("im.jpg")), 0);
  for (const char* name : {"cmyk.jpg", "ycck.jpg", "im.jpg"}) {
    const std::string path = dir.File(name);
    const std::string text = Capture(kConvert + " " + path + " -colorspace sRGB -depth 8 rgb:-");
    ASSERT_EQ(text.size(), 16u * 8 * 3) << name;
    Decoded d;
    DecodeFile(&d, LoadJPG0, path);
    ASSERT_TRUE(d.ok) << name;
    // CMYK keeps every channel whole; YCCK subsamples colour across the blocks.
    if (std::strcmp(name, "cmyk.jpg") == 0) ExpectBlocks(d, 4, false);
    EXPECT_EQ(d.image.pixelFormat, 24);
    EXPECT_EQ(d.image.sourceBits, 24);
    EXPECT_EQ(d.image.layout, 2);
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_NEAR(d.image.pixels[i], static_cast<uint8_t>(text[i]), 1) << name << " byte " << i;
  }
}

TEST(TextureIOJpg, SecondPictureModeReadsThePictureAfterTheFirst) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  WriteAll(dir.File("grey.pgm"), BlockPpm(true));
  Bytes first = ReadAll(Make(dir, "g.jpg", "cjpeg -quality 100 " + dir.File("grey.pgm")));
  Bytes second = ReadAll(Make(dir, "c.jpg", "cjpeg -quality 100 " + dir.File("ref.ppm")));
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  Decoded normal;
  DecodeBytes(&normal, LoadJPG0, both);
  ASSERT_TRUE(normal.ok);
  EXPECT_EQ(normal.At(15, 0)[0], normal.At(15, 0)[2]);  // the grey picture
  Decoded flagged;
  DecodeBytes(&flagged, LoadJPG1, both);
  Decoded direct;
  DecodeBytes(&direct, LoadJPG0, second);
  ASSERT_TRUE(flagged.ok);
  ASSERT_TRUE(direct.ok);
  EXPECT_EQ(0, std::memcmp(flagged.image.pixels, direct.image.pixels, direct.image.dataSize));
  // A single picture has nothing after it.
  Decoded alone;
  DecodeBytes(&alone, LoadJPG1, second);
  EXPECT_FALSE(alone.ok);
}

TEST(TextureIOJpg, DamagedFilesFailCleanly) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  Bytes good = ReadAll(Make(dir, "a.jpg", "cjpeg -quality 90 " + dir.File("ref.ppm")));
  Decoded cut;
  DecodeBytes(&cut, LoadJPG0,
              Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
  EXPECT_FALSE(cut.ok);
  SurvivesDamage(LoadJPG0, good);
  SurvivesDamage(LoadJPG1, good);
}

TEST(TextureIOJp2, ReadsOneToFourComponents) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  WriteAll(dir.File("grey.pgm"), BlockPpm(true));
  ASSERT_EQ(kt::RunCommand("opj_compress -i " + dir.File("ref.ppm") + " -o " + dir.File("a.jp2") + " -n 3 >/dev/null"), 0);
  ASSERT_EQ(kt::RunCommand("opj_compress -i " + dir.File("ref.ppm") + " -o " + dir.File("a.j2k") + " -n 3 >/dev/null"), 0);
  ASSERT_EQ(kt::RunCommand("opj_compress -i " + dir.File("grey.pgm") + " -o " + dir.File("g.jp2") + " -n 3 >/dev/null"), 0);
  ASSERT_EQ(kt::RunCommand(kConvert + " " + dir.File("ref.ppm") + " -alpha set -channel A -evaluate set 50% +channel " +
                           dir.File("rgba.png")),
            0);
  ASSERT_EQ(kt::RunCommand("opj_compress -i " + dir.File("rgba.png") + " -o " + dir.File("rgba.jp2") + " -n 3 >/dev/null"), 0);
  for (const char* name : {"a.jp2", "a.j2k"}) {
    Decoded d;
    DecodeFile(&d, TextureIO::LoadJP2, dir.File(name));
    ExpectBlocks(d, 0, true);  // lossless by default
    EXPECT_EQ(d.image.sourceBits, 24);
    EXPECT_EQ(d.image.pixelFormat, 32);
    EXPECT_EQ(d.image.layout, 6);
  }
  Decoded g;
  DecodeFile(&g, TextureIO::LoadJP2, dir.File("g.jp2"));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.image.sourceBits, 8);
  EXPECT_EQ(g.At(5, 5), (std::vector<int>{150, 150, 150, 255}));
  Decoded a;
  DecodeFile(&a, TextureIO::LoadJP2, dir.File("rgba.jp2"));
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.image.sourceBits, 32);
  EXPECT_NEAR(a.At(3, 3)[3], 128, 1);
  EXPECT_EQ(a.At(3, 3)[0], BlockColor(3, 3)[0]);
}

// The reader bounds a decode by the tile grid, code-blocks and precincts it
// reads from every header before the library does; real streams that use
// many tiles, the smallest code-blocks or small precincts still read.
TEST(TextureIOJp2, TiledAndFinelyCodedStreamsStillRead) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  const char* styles[] = {"-t 4,4 -n 1", "-b 4,4 -n 2", "-c [4,4] -n 2", "-t 8,4 -b 4,4 -c [4,4] -n 2 -r 4,2,1"};
  int i = 0;
  for (const char* style : styles) {
    const std::string name = dir.File("s" + std::to_string(i++) + ".j2k");
    ASSERT_EQ(kt::RunCommand("opj_compress -i " + dir.File("ref.ppm") + " -o " + name + " " + style + " >/dev/null"), 0)
        << style;
    Decoded d;
    DecodeFile(&d, TextureIO::LoadJP2, name);
    ExpectBlocks(d, 0, true);
  }
}

TEST(TextureIOJp2, DamagedFilesFailCleanly) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  ASSERT_EQ(kt::RunCommand("opj_compress -i " + dir.File("ref.ppm") + " -o " + dir.File("a.jp2") + " -n 3 >/dev/null"), 0);
  Bytes good = ReadAll(dir.File("a.jp2"));
  Decoded notJp2;
  DecodeBytes(&notJp2, TextureIO::LoadJP2, Bytes(100, 7));
  EXPECT_FALSE(notJp2.ok);
  SurvivesDamage(TextureIO::LoadJP2, good);
}

TEST(TextureIOGif, ReadsPaletteAndInterlacedPictures) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  for (const char* options : {"", "-interlace"}) {
    Decoded d;
    DecodeFile(&d, TextureIO::LoadGIF, Make(dir, "a.gif", std::string("ppmtogif ") + options + " " + dir.File("ref.ppm")));
    ExpectBlocks(d, 0, false);
    EXPECT_EQ(d.image.pixelFormat, 24);
    EXPECT_EQ(d.image.layout, 2);
    EXPECT_EQ(d.image.paletteCount, 0u);
  }
}

TEST(TextureIOGif, AnAnimationGivesItsFirstFrame) {
  kt::TempDir dir;
  // Frame 1 fills the 4 x 2 screen red; frame 2 paints a 2 x 1 green patch at
  // (1, 1), which must not show. +map gives both frames the one global colour map.
  ASSERT_EQ(kt::RunCommand(kConvert + " -size 4x2 xc:red " + dir.File("r.png")), 0);
  ASSERT_EQ(kt::RunCommand(kConvert + " -size 2x1 xc:lime -page 4x2+1+1 " + dir.File("g.gif")), 0);
  ASSERT_EQ(kt::RunCommand(kConvert + " " + dir.File("r.png") + " " + dir.File("g.gif") + " +map " + dir.File("anim.gif")), 0);
  Decoded d;
  DecodeFile(&d, TextureIO::LoadGIF, dir.File("anim.gif"));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.image.width, 4u);
  ASSERT_EQ(d.image.height, 2u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(d.At(i % 4, i / 4), (std::vector<int>{255, 0, 0})) << i;
}

TEST(TextureIOGif, MessagesAndDamage) {
  {
    kt::LogCapture log;
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadGIF, Bytes{'n', 'o', 'p', 'e', 0, 0, 0});
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(log.Contains("GIF Error :: Open Error"));
  }
  {
    // A screen of width 0.
    Bytes b;
    PutText(b, "GIF89a");
    Put16(b, 0), Put16(b, 4), Put8(b, 0), Put8(b, 0), Put8(b, 0), Put8(b, 0x3B);
    kt::LogCapture log;
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadGIF, b);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(log.Contains("GIF Error :: Image of width or height"));
  }
  {
    // No global map and an image without a local one.
    Bytes b;
    PutText(b, "GIF89a");
    Put16(b, 1), Put16(b, 1), Put8(b, 0), Put8(b, 0), Put8(b, 0);
    Put8(b, 0x2C), Put16(b, 0), Put16(b, 0), Put16(b, 1), Put16(b, 1), Put8(b, 0);
    for (uint8_t v : {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B}) Put8(b, v);
    kt::LogCapture log;
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadGIF, b);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(log.Contains("GIF Error :: Gif Image does not have a colormap"));
  }
  {
    // An image larger than the screen and at an offset is clipped; its indices
    // beyond the two-entry map read the last entry.
    kt::TempDir dir;
    ASSERT_EQ(kt::RunCommand(kConvert + " -size 3x3 xc:blue -page 2x2+1+1 " + dir.File("off.gif")), 0);
    Decoded d;
    DecodeFile(&d, TextureIO::LoadGIF, dir.File("off.gif"));
    EXPECT_TRUE(d.ok);
  }
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  SurvivesDamage(TextureIO::LoadGIF, ReadAll(Make(dir, "a.gif", "ppmtogif " + dir.File("ref.ppm"))));
}

TEST(TextureIOFileSystem, ReadersWorkOnFilesOpenedThroughTheFileSystem) {
  kt::TempDir dir;
  WriteAll(dir.File("ref.ppm"), BlockPpm());
  Make(dir, "pic.png", "pnmtopng -force " + dir.File("ref.ppm"));
  File* file = FileSystemOpen((dir.path() + "/").c_str(), "PIC.PNG");  // names match without case
  ASSERT_NE(file, nullptr);
  Decoded d;
  d.ok = TextureIO::LoadPNG(&d.image, file);
  FileSystemClose(file);
  ExpectBlocks(d, 0, true);
}
