// Fonts: face lookup through fontconfig, measuring and drawing with the
// formatting flags. Widths are worked out here with FreeType directly.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/font.h"
#include "tests/platform/gfx/gfx_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace gfx;

constexpr uint32_t kFontW = 200, kFontH = 120;

// Advance width of the text in the font's face at that pixel height.
int Width(const std::string& path, int height, const std::string& text) {
  FT_Library lib;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height));
  int w = 0;
  for (unsigned char c : text) {
    FT_Load_Char(face, c, FT_LOAD_RENDER);
    w += static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return w;
}

struct Ink {
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  int count = 0;
};

Ink InkOf(Device& d) {
  auto px = gfxt::ReadBackBuffer(d);
  Ink ink;
  for (uint32_t y = 0; y < kFontH; ++y)
    for (uint32_t x = 0; x < kFontW; ++x)
      if ((px[y * kFontW + x] & 0xffffff) != 0) {
        ink.minX = std::min(ink.minX, static_cast<int>(x));
        ink.maxX = std::max(ink.maxX, static_cast<int>(x));
        ink.minY = std::min(ink.minY, static_cast<int>(y));
        ink.maxY = std::max(ink.maxY, static_cast<int>(y));
        ++ink.count;
      }
  return ink;
}

std::vector<std::string> gLogged;
void Collect(const char* text) { gLogged.push_back(text); }

TEST(GfxFont, ArialIsFoundByNameOnFirstUseAndTheChoiceIsLogged) {
  auto f = gfxt::MakeDevice(kFontW, kFontH);
  gLogged.clear();
  SetLogSink(&Collect);
  auto font = Font::Create(*f->device, 20, 0, 400, 1, false, 0, 0, 0, 0, "Arial");
  ASSERT_TRUE(font);
  // Made, not yet used: nothing was looked up.
  EXPECT_TRUE(gLogged.empty());
  Rect r{0, 0, 100, 100};
  EXPECT_GT(font->DrawTextA("A", -1, &r, kDtCalcRect, 0xffffffff), 0);
  font->DrawTextA("B", -1, &r, kDtCalcRect, 0xffffffff);
  SetLogSink(nullptr);
  ASSERT_EQ(gLogged.size(), 1u);
  EXPECT_EQ(gLogged[0], "gfx: font \"Arial\" drawn with " + font->FacePath());
  EXPECT_NE(font->FacePath().find("Liberation"), std::string::npos) << font->FacePath();
  auto bold = Font::Create(*f->device, 20, 0, 700, 1, false, 0, 0, 0, 0, "Arial");
  ASSERT_TRUE(bold);
  EXPECT_NE(bold->FacePath(), font->FacePath());
  // An unknown family still draws, with whatever fontconfig offers.
  auto other = Font::Create(*f->device, 12, 0, 400, 1, false, 0, 0, 0, 0, "No Such Face 12345");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->FacePath().empty());
}

// A copy of DejaVu Sans whose family is renamed "Kolvn Sans" in the name
// table (same length, so the table stays valid; its checksum is not read).
std::string RenamedFace(const kt::TempDir& dir) {
  const std::string system_face = FindFontFile("DejaVu Sans", false, false);
  std::ifstream in(system_face, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto replace_all = [&bytes](const std::string& from, const std::string& to) {
    int count = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()), ++count)
      bytes.replace(at, from.size(), to);
    return count;
  };
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string(1, '\0') + c;
    return out;
  };
  EXPECT_GT(replace_all("DejaVu Sans", "Kolvn Sansx") + replace_all(utf16("DejaVu Sans"), utf16("Kolvn Sansx")), 0);
  const std::string path = dir.File("renamed.ttf");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A font found late still sees the files of the moment it was made: adding
// or removing a file first settles the fonts not yet used.
TEST(GfxFont, AFontUsedLateGetsTheFaceOfItsMaking) {
  kt::TempDir dir;
  const std::string renamed = RenamedFace(dir);
  auto f = gfxt::MakeDevice(kFontW, kFontH);
  const std::string without = FindFontFile("Kolvn Sansx", false, false);
  ASSERT_NE(without, renamed);
  auto before_add = Font::Create(*f->device, 20, 0, 400, 1, false, 0, 0, 0, 0, "Kolvn Sansx");
  ASSERT_TRUE(AddFontFile(renamed.c_str()));
  ASSERT_EQ(FindFontFile("Kolvn Sansx", false, false), renamed);
  auto after_add = Font::Create(*f->device, 20, 0, 400, 1, false, 0, 0, 0, 0, "Kolvn Sansx");
  auto used_while_added = Font::Create(*f->device, 20, 0, 400, 1, false, 0, 0, 0, 0, "Kolvn Sansx");
  EXPECT_EQ(used_while_added->FacePath(), renamed);
  ASSERT_TRUE(RemoveFontFile(renamed.c_str()));
  auto after_remove = Font::Create(*f->device, 20, 0, 400, 1, false, 0, 0, 0, 0, "Kolvn Sansx");
  EXPECT_EQ(before_add->FacePath(), without);
  EXPECT_EQ(after_add->FacePath(), renamed);
  EXPECT_EQ(after_remove->FacePath(), without);
  // The late font draws with the added face even though the file is gone
  // from the lookups now.
  Rect r{0, 0, 100, 100};
  EXPECT_EQ(after_add->DrawTextA("MWM", -1, &r, kDtCalcRect, 0xffffffff), after_add->LineHeight());
  EXPECT_EQ(r.right, Width(renamed, 20, "MWM"));
}

TEST(GfxFont, CalcRectMeasuresLinesWordBreakAndSingleLine) {
  auto f = gfxt::MakeDevice(kFontW, kFontH);
  auto font = Font::Create(*f->device, 20, 0, 400, 1, false, 0, 0, 0, 0, "Arial");
  ASSERT_TRUE(font);
  const std::string& path = font->FacePath();
  const int lh = font->LineHeight();
  ASSERT_GT(lh, 0);
  struct Case {
    const char* text;
    uint32_t format;
    int width;  // rect width given
    int wantW, wantLines;
  };
  int hello = Width(path, 20, "Hello"), world = Width(path, 20, "world"), both = Width(path, 20, "Hello world");
  const Case cases[] = {
      {"Hello", kDtCalcRect, 10, hello, 1},
      {"Hello\nworld", kDtCalcRect, 10, std::max(hello, world), 2},
      {"Hello\nworld", kDtCalcRect | kDtSingleLine, 10, both, 1},
      {"Hello world", kDtCalcRect | kDtWordBreak, hello + 4, std::max(hello, world), 2},
      {"Hello world", kDtCalcRect | kDtWordBreak, both + 4, both, 1},
      {"Hello world", kDtCalcRect, hello + 4, both, 1},  // no word break: one line
      {"", kDtCalcRect, 10, 0, 0},
  };
  for (const Case& c : cases) {
    Rect r{5, 7, 5 + c.width, 8};
    int h = font->DrawTextA(c.text, -1, &r, c.format, 0xffffffff);
    EXPECT_EQ(h, lh * c.wantLines) << c.text;
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.right, 5 + c.wantW) << c.text << " format " << c.format;
    EXPECT_EQ(r.bottom, 7 + lh * c.wantLines) << c.text;
  }
  // Measuring draws nothing; a length stops early; the wide form agrees.
  EXPECT_EQ(InkOf(*f->device).count, 0);
  Rect r{0, 0, 10, 10};
  font->DrawTextA("Hello world", 5, &r, kDtCalcRect, 0xffffffff);
  EXPECT_EQ(r.right, hello);
  const uint16_t wide[] = {'H', 'e', 'l', 'l', 'o', 0};
  Rect rw{0, 0, 10, 10};
  font->DrawTextW(wide, -1, &rw, kDtCalcRect, 0xffffffff);
  EXPECT_EQ(rw.right, hello);
}

TEST(GfxFont, AlignmentPlacesTheInkInsideTheRectangle) {
  struct Case {
    uint32_t format;
    const char* what;
  };
  const Case cases[] = {{kDtLeft | kDtTop, "left top"},         {kDtCenter | kDtVCenter, "centre"},
                        {kDtRight | kDtBottom, "right bottom"}, {kDtCenter | kDtBottom, "centre bottom"}};
  const Rect box{20, 10, 180, 110};
  for (const Case& c : cases) {
    auto f = gfxt::MakeDevice(kFontW, kFontH);
    Device& d = *f->device;
    d.Clear(kClearTarget, 0xff000000, 1, 0);
    auto font = Font::Create(d, 24, 0, 400, 1, false, 0, 0, 0, 0, "Arial");
    ASSERT_TRUE(font);
    int lh = font->LineHeight();
    int w = Width(font->FacePath(), 24, "MWM");
    Rect r = box;
    EXPECT_EQ(font->DrawTextA("MWM", -1, &r, c.format, 0xffffffff), lh);
    Ink ink = InkOf(d);
    ASSERT_GT(ink.count, 0) << c.what;
    // The ink lies inside the rectangle and within the text's own box.
    int left = (c.format & kDtRight) ? box.right - w : (c.format & kDtCenter) ? box.left + (box.right - box.left - w) / 2 : box.left;
    int top = (c.format & kDtBottom) ? box.bottom - lh : (c.format & kDtVCenter) ? box.top + (box.bottom - box.top - lh) / 2 : box.top;
    EXPECT_GE(ink.minX, left) << c.what;
    EXPECT_LE(ink.maxX, left + w) << c.what;
    EXPECT_LE(ink.minX, left + 3) << c.what;
    EXPECT_GE(ink.maxX, left + w - 4) << c.what;
    EXPECT_GE(ink.minY, top) << c.what;
    EXPECT_LT(ink.maxY, top + lh) << c.what;
    EXPECT_LE(ink.minY, top + lh / 2) << c.what;
    EXPECT_GE(ink.maxY, top + lh / 2) << c.what;
  }
}

TEST(GfxFont, DrawingStaysInsideTheRectangleAndBlendsTheInk) {
  auto f = gfxt::MakeDevice(kFontW, kFontH);
  Device& d = *f->device;
  d.Clear(kClearTarget, 0xff000000, 1, 0);
  auto font = Font::Create(d, 40, 0, 400, 1, false, 0, 0, 0, 0, "Arial");
  ASSERT_TRUE(font);
  Rect r{10, 10, 40, 30};  // much smaller than the text
  font->DrawTextA("WWWW", -1, &r, 0, 0xff00ff00);
  Ink ink = InkOf(d);
  ASSERT_GT(ink.count, 0);
  EXPECT_GE(ink.minX, 10);
  EXPECT_LT(ink.maxX, 40);
  EXPECT_GE(ink.minY, 10);
  EXPECT_LT(ink.maxY, 30);
  // Only green ink: full coverage gives pure green, half-transparent ink half of it.
  auto px = gfxt::ReadBackBuffer(d);
  uint32_t brightest = 0;
  for (uint32_t p : px) {
    EXPECT_EQ(p & 0x00ff00ff, 0u);
    brightest = std::max(brightest, (p >> 8) & 0xff);
  }
  EXPECT_EQ(brightest, 255u);
  d.Clear(kClearTarget, 0xff000000, 1, 0);
  Rect big{0, 0, static_cast<int>(kFontW), static_cast<int>(kFontH)};
  font->DrawTextA("W", -1, &big, 0, 0x8000ff00);
  brightest = 0;
  for (uint32_t p : gfxt::ReadBackBuffer(d)) brightest = std::max(brightest, (p >> 8) & 0xff);
  EXPECT_NEAR(static_cast<double>(brightest), 128.0, 1.0);
}

}  // namespace
