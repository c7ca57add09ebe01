// MKI and MAG readers on files built byte by byte from the formats' tables (no
// packaged tool writes them), including damaged and truncated ones.
#include <gtest/gtest.h>

#include "render/render.h"
#include "image/texture_io.h"
#include "tests/image/support/image_test_util.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

// Header, palette and flag A of a MAKI01 picture; flag B and pixel bytes follow.
Bytes MkiFile(const std::string& id) {
  Bytes b;
  PutText(b, id);
  b.resize(48, 0);
  b.resize(96, 0);  // palette, filled by the tests
  b.resize(96 + 1000, 0);
  return b;
}

struct MagParts {
  std::string machineName = "X68K";
  uint8_t machine = 0, flag = 0, mode = 0;
  uint16_t left = 0, top = 0, right = 7, bottom = 0;
  Bytes palette, flagA, flagB, pixels;
};

Bytes MagFile(const MagParts& p) {
  Bytes b;
  PutText(b, "MAKI02  ");
  PutText(b, p.machineName);
  PutText(b, "tester  comment");
  Put8(b, 0x1A);
  const uint32_t flagA = 32 + static_cast<uint32_t>(p.palette.size());
  const uint32_t flagB = flagA + static_cast<uint32_t>(p.flagA.size());
  const uint32_t pixels = flagB + static_cast<uint32_t>(p.flagB.size());
  Put8(b, 0), Put8(b, p.machine), Put8(b, p.flag), Put8(b, p.mode);
  Put16(b, p.left), Put16(b, p.top), Put16(b, p.right), Put16(b, p.bottom);
  Put32(b, flagA), Put32(b, flagB), Put32(b, static_cast<uint32_t>(p.flagB.size()));
  Put32(b, pixels), Put32(b, static_cast<uint32_t>(p.pixels.size()));
  for (const Bytes* part : {&p.palette, &p.flagA, &p.flagB, &p.pixels}) b.insert(b.end(), part->begin(), part->end());
  return b;
}

// n palette entries (green, red, blue) where entry i is (i * 16, i * 16 + 8, 255 - i * 16) as red, green, blue.
Bytes MagPalette(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) Put8(b, i * 16 + 8), Put8(b, i * 16), Put8(b, 255 - i * 16);
  return b;
}

}  // namespace

TEST(TextureIOMki, DecodesFlagsPixelsAndRowXor) {
  struct Case {
    const char* id;
    uint32_t distanceRows;
  } cases[] = {{"MAKI01B ", 4}, {"MAKI01A ", 2}};
  for (const Case& c : cases) {
    Bytes f = MkiFile(c.id);
    // Palette entry 1: green 0x1F, red 0x20, blue 0x0F.
    f[48 + 3] = 0x1F, f[48 + 4] = 0x20, f[48 + 5] = 0x0F;
    f[96] = 0x80;             // flag A: band 0, column 0 has flag B bytes
    Put8(f, 0x80), Put8(f, 0);  // cell (0, 0) = 8: its first byte is a pixel byte
    Put8(f, 0x12);              // packed byte 0 of row 0: pixels 1 and 2
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMKI, f);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.image.width, 640u);
    ASSERT_EQ(d.image.height, 400u);
    EXPECT_EQ(d.image.pitch, 1920u);
    EXPECT_EQ(d.image.dataSize, 768000u);
    EXPECT_EQ(d.image.layout, 2);
    EXPECT_EQ(d.At(0, 0), (std::vector<int>{0x2F, 0x1F, 0}));  // 0x20 -> 0x2F, 0x1F stays, 0x0F -> 0
    EXPECT_EQ(d.At(2, 0), (std::vector<int>{0, 0, 0}));
    // The row c.distanceRows below repeats row 0 through the XOR pass; the row
    // between does not.
    EXPECT_EQ(d.At(0, c.distanceRows), d.At(0, 0));
    EXPECT_EQ(d.At(0, c.distanceRows * 2), d.At(0, 0));
    EXPECT_EQ(d.At(0, c.distanceRows - 1), (std::vector<int>{0, 0, 0}));
  }
}

TEST(TextureIOMki, ShortAndEmptyFilesStillDecode) {
  for (size_t size : {size_t{0}, size_t{10}, size_t{500}}) {
    Bytes f = MkiFile("MAKI01A ");
    f.resize(size);
    if (size == 500) f[96] = 0xFF;  // flags asking for bytes that are not there
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMKI, f);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.At(639, 399), (std::vector<int>{0, 0, 0}));
  }
}

TEST(TextureIOMag, SixteenColoursWithCopyCodes) {
  MagParts p;
  p.palette = MagPalette(16);
  p.bottom = 1;        // two rows of L = 4 bytes, 8 pixels
  p.flagA = {0xC0};    // both steps read a flag B byte
  // Row 0: flag 0x04: unit 0 from the pixel data, unit 1 copies from a row
  // above the first (reads 0). Row 1: flag 0x04 ^ 0x41 = 0x45: unit 0 copies the
  // row above, unit 1 copies 2 bytes left and one row up.
  p.flagB = {0x04, 0x41};
  p.pixels = {0x01, 0x23};
  Decoded d;
  DecodeBytes(&d, TextureIO::LoadMAG, MagFile(p));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.image.width, 8u);
  ASSERT_EQ(d.image.height, 2u);
  EXPECT_EQ(d.image.pixelFormat, 24);
  const int row0[] = {0, 1, 2, 3, 0, 0, 0, 0};
  const int row1[] = {0, 1, 2, 3, 0, 1, 2, 3};
  for (uint32_t x = 0; x < 8; ++x) {
    // X68K: 5-bit components, so 0xF8 -> 0xFF and 0x08 -> 0x08.
    auto expect = [](int i) {
      auto widen = [](int c) { int v = c & 0xF8; return (v + (v >> 5)) & 0xFF; };
      return std::vector<int>{widen(i * 16), widen(i * 16 + 8), widen(255 - i * 16)};
    };
    EXPECT_EQ(d.At(x, 0), expect(row0[x])) << x;
    EXPECT_EQ(d.At(x, 1), expect(row1[x])) << x;
  }
  EXPECT_EQ(d.At(0, 0), (std::vector<int>{0, 8, 0xFF}));
}

TEST(TextureIOMag, GeometryMachinesAndPaletteLimits) {
  {
    // 16 colours, left 3, right 637: L = 320 bytes, width 640.
    MagParts p;
    p.palette = MagPalette(16);
    p.left = 3, p.right = 637;
    p.flagA = Bytes(10, 0);  // one bit for each 4 of the 320 data bytes
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMAG, MagFile(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image.width, 640u);
    EXPECT_EQ(d.image.pitch, 1920u);
  }
  {
    // 256 colours, one byte per pixel; 4-bit components by default machine code.
    MagParts p;
    p.machine = 1;
    p.mode = 0x80;
    p.right = 3;
    p.palette = MagPalette(256);
    p.flagA = {0};
    p.pixels = {0, 1, 2, 255};
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMAG, MagFile(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image.width, 4u);
    EXPECT_EQ(d.At(1, 0), (std::vector<int>{0x11, 0x11, 0xEE}));  // 16, 24, 239 -> top nibbles doubled
  }
  struct Refused {
    const char* name;
    int entries;
  } refused[] = {{"PC98", 16}, {"X68K", 257}};
  for (const Refused& r : refused) {
    MagParts p;
    p.machineName = r.name;
    p.palette = MagPalette(r.entries);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMAG, MagFile(p));
    EXPECT_FALSE(d.ok) << r.name;
  }
  for (const char* name : {"XGE ", "88VA", "TIF2", "BMP "}) {
    MagParts p;
    p.machineName = name;
    p.palette = MagPalette(16);
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMAG, MagFile(p));
    EXPECT_TRUE(d.ok) << name;
  }
}

TEST(TextureIOMag, YJKKindsWithPaletteBytesAndSmoothing) {
  MagParts p;
  p.machine = 3;
  p.mode = 0x80;
  p.right = 7;  // L = 8: two groups
  p.palette = MagPalette(16);
  p.flagA = {0};
  // Group A: Y 16 everywhere, K = 1 -> 8, J = 63 -> -1. Group B: a palette byte
  // (bit 3) first, J = K = 0.
  p.pixels = {0x81, 0x80, 0x87, 0x87, 0x18, 0x80, 0x80, 0x80};
  {
    p.flag = 36;  // kind 1
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMAG, MagFile(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image.width, 8u);
    EXPECT_EQ(d.At(0, 0), (std::vector<int>{131, 140, 163}));
    EXPECT_EQ(d.At(4, 0), (std::vector<int>{16, 24, 239}));  // palette entry 1, 8-bit components
    EXPECT_EQ(d.At(5, 0), (std::vector<int>{132, 132, 165}));
  }
  {
    p.flag = 68;  // kind 3: every byte is YJK, J and K blended across the boundary
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMAG, MagFile(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.At(0, 0), (std::vector<int>{131, 140, 163}));  // first two keep their group
    EXPECT_EQ(d.At(2, 0), (std::vector<int>{132, 139, 163}));  // K 7, J 0
    EXPECT_EQ(d.At(4, 0), (std::vector<int>{25, 28, 30}));     // Y 3, K 3, J 0
    EXPECT_EQ(d.At(7, 0), (std::vector<int>{132, 132, 165}));
  }
}

TEST(TextureIOMag, DamagedFilesStayInBounds) {
  MagParts p;
  p.palette = MagPalette(16);
  p.right = 639, p.bottom = 399;
  p.flagA = Bytes(4000, 0xFF);  // one bit for each 4 of the 320 x 400 data bytes
  p.flagB = Bytes(100, 0x9C);  // copy codes reaching far back and up
  p.pixels = Bytes(50, 0x5A);
  Bytes good = MagFile(p);
  for (size_t cut : {size_t{0}, size_t{11}, size_t{40}, size_t{70}, good.size() - 1}) {
    Decoded d;
    DecodeBytes(&d, TextureIO::LoadMAG, Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
  }
  Decoded d;
  DecodeBytes(&d, TextureIO::LoadMAG, good);
  EXPECT_TRUE(d.ok);
  // Offsets pointing far outside the file and a bottom above the top.
  Bytes wild = good;
  for (int i = 0; i < 4; ++i) wild[good.size() - p.pixels.size() - p.flagB.size() - p.flagA.size() - 48 - 20 + i] = 0xFF;  // flag A offset
  Decoded w;
  DecodeBytes(&w, TextureIO::LoadMAG, wild);
  EXPECT_FALSE(w.ok);  // the palette would run to the wrapped flag A position
  MagParts upside = p;
  upside.top = 10, upside.bottom = 2;
  Decoded u;
  DecodeBytes(&u, TextureIO::LoadMAG, MagFile(upside));
  EXPECT_FALSE(u.ok);
}

// The same pictures as files loaded by name through the texture factory: the
// extension picks the reader (.max is a MAG) and the texels carry its colours.
class RetroTextureLoad : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    render.SetTexturePath(QEN_String((dir.path() + "/").c_str()));
    render.Options().pow2Textures = false;
  }
  void TearDown() override { render.ReleaseAllResources(); }

  uint32_t Texel(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c | 0xff000000u;
  }

  kt::TempDir dir;
};

TEST_F(RetroTextureLoad, MagFilesLoadByExtension) {
  MagParts p;
  p.palette = MagPalette(16);
  p.bottom = 1;
  p.flagA = {0xC0};
  p.flagB = {0x04, 0x41};
  p.pixels = {0x01, 0x23};
  // Palette entries 0 to 3 after widening the X68K's 5-bit components.
  const uint32_t colours[4] = {0xff0008ffu, 0xff1018efu, 0xff2129deu, 0xff3139ceu};
  const int row0[] = {0, 1, 2, 3, 0, 0, 0, 0};
  const int row1[] = {0, 1, 2, 3, 0, 1, 2, 3};
  for (const char* name : {"scene.mag", "SCENE2.Max"}) {
    WriteAll(dir.File(name), MagFile(p));
    QEN_Texture* t = render.LoadTexture(QEN_String(name), 0, false);
    ASSERT_NE(t, nullptr) << name;
    ASSERT_EQ(t->width, 8u);
    ASSERT_EQ(t->height, 2u);
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(Texel(t, x, 0), colours[row0[x]]) << name << " " << x;
      EXPECT_EQ(Texel(t, x, 1), colours[row1[x]]) << name << " " << x;
    }
  }
  // A damaged file gives no texture.
  MagParts upside = p;
  upside.top = 10, upside.bottom = 2;
  WriteAll(dir.File("bad.mag"), MagFile(upside));
  EXPECT_EQ(render.LoadTexture(QEN_String("bad.mag"), 0, false), nullptr);
}

TEST_F(RetroTextureLoad, MkiFilesLoadByExtension) {
  Bytes f = MkiFile("MAKI01A ");
  f[48 + 3] = 0x1F, f[48 + 4] = 0x20, f[48 + 5] = 0x0F;
  f[96] = 0x80;
  Put8(f, 0x80), Put8(f, 0);
  Put8(f, 0x12);
  WriteAll(dir.File("title.mki"), f);
  QEN_Texture* t = render.LoadTexture(QEN_String("title.mki"), 0, false);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, 640u);
  ASSERT_EQ(t->height, 400u);
  EXPECT_EQ(Texel(t, 0, 0), 0xff2f1f00u);
  EXPECT_EQ(Texel(t, 0, 2), 0xff2f1f00u);  // repeated by the row XOR
  EXPECT_EQ(Texel(t, 0, 1), 0xff000000u);
  EXPECT_EQ(Texel(t, 2, 0), 0xff000000u);
}
