// Font resources: the lookup order by extension, TrueType and OpenType atlases
// checked against FreeType's own rendering of real fonts, sheet fonts cut
// from a picture made at test time, size levels, clones and properties.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/render.h"
#include "render/font/render_font.h"
#include "script/runtime/qen_script_value.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string kFreeSans = "/usr/share/fonts/opentype/freefont/FreeSans.otf";

// What FreeType itself renders for one character at a pixel height.
struct Rendered {
  int width, rows, left, top, advance;
  std::vector<uint8_t> coverage;
};

Rendered RenderWithFreeType(const std::string& path, int pixels, uint32_t code) {
  Rendered out{};
  FT_Library lib;
  FT_Face face;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(pixels), static_cast<FT_UInt>(pixels));
  FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
  const FT_Bitmap& bm = face->glyph->bitmap;
  out.width = static_cast<int>(bm.width);
  out.rows = static_cast<int>(bm.rows);
  out.left = face->glyph->bitmap_left;
  out.top = face->glyph->bitmap_top;
  out.advance = static_cast<int>(face->glyph->advance.x >> 6);
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.width; ++x) out.coverage.push_back(bm.buffer[y * bm.pitch + x]);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

class FontTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    folder = dir.path() + "/";
    QEN_Font::Globals() = QEN_FontGlobals{};
  }
  void TearDown() override { QEN_Font::Globals() = QEN_FontGlobals{}; }

  void Copy(const std::string& from, const std::string& to) {
    ASSERT_EQ(kt::RunCommand("cp '" + from + "' '" + dir.File(to) + "'"), 0);
  }
  // A white sheet of 16 x 6 cells of 8 x 8 pixels.
  void MakeSheet(const std::string& name) {
    ASSERT_EQ(kt::RunCommand("convert -size 128x48 xc:white '" + dir.File(name) + "' 2>/dev/null"), 0);
  }
  bool Load(QEN_Font& font, const char* name, float w, float h, int32_t flags = 0) {
    return font.Load(QEN_String(folder.c_str()), QEN_String(name), w, h, flags);
  }

  kt::TempDir dir;
  std::string folder;
};

TEST_F(FontTest, TrueTypeIsPreferredOverASheetOfTheSameName) {
  Copy(kDejaVu, "both.ttf");
  MakeSheet("both.png");
  QEN_Font font(&render);
  ASSERT_TRUE(Load(font, "both", 0, 16));
  EXPECT_NE(font.ftLibrary, nullptr);
  EXPECT_TRUE(font.HasGlyphTables());
  EXPECT_EQ(font.deviceFont, nullptr);
  ASSERT_EQ(font.lodTable.size(), 1u);
  EXPECT_STREQ(font.lodTable[0].pages.at(0)->name.CStr(), "ttf_base");
  EXPECT_EQ(font.lodTable[0].pages[0]->width, 1024u);
  EXPECT_FLOAT_EQ(font.width, 8.0f);  // width 0 takes half the height
  EXPECT_FLOAT_EQ(font.loadHeight, 16.0f);
  EXPECT_STREQ(font.name.CStr(), "both");
}

TEST_F(FontTest, ALoneFntIsRefusedAndBecomesADeviceFont) {
  kt::WriteFileText(dir.File("old.fnt"), "bitmap font data");
  kt::LogCapture log;
  QEN_Font font(&render);
  ASSERT_TRUE(Load(font, "old", 10, 20));
  EXPECT_TRUE(log.Contains("FNT not supported more ... please, use TTF"));
  EXPECT_NE(font.deviceFont, nullptr);
  EXPECT_FALSE(font.HasGlyphTables());
  EXPECT_STREQ(font.deviceFont->name.CStr(), "Font");
  QEN_ScriptValue lods;
  font.GetProperty(FONT_NUM_LODS, lods);
  EXPECT_EQ(lods.GetInt(), 0);
}

// The normalised metrics give back FreeType's pixels when the font is drawn at
// the size it was built with and half that width.
TEST_F(FontTest, GlyphMetricsAndAtlasMatchFreeType) {
  struct Case {
    const std::string* path;
    const char* file;
  };
  const Case cases[] = {{&kDejaVu, "dejavu.ttf"}, {&kLiberation, "liberation.ttf"}, {&kFreeSans, "free.otf"}};
  for (const Case& c : cases) {
    Copy(*c.path, c.file);
    std::string name(c.file);
    name = name.substr(0, name.find('.'));
    QEN_Font font(&render);
    ASSERT_TRUE(Load(font, name.c_str(), 12, 24)) << c.file;
    ASSERT_NE(font.ftLibrary, nullptr) << c.file;
    for (uint32_t code : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{'W'}, uint32_t{0xe9}}) {
      Rendered r = RenderWithFreeType(*c.path, 24, code);
      float w = 0, h = 0;
      font.GetCharSize(code, &w, &h);
      EXPECT_NEAR(w, static_cast<float>(r.advance), 1e-3f) << c.file << " " << code;
      const QEN_FontGlyph& g = font.infoChar[font.charTable[code]];
      const float sx = font.width * font.cellScale, sy = font.height * font.cellScale;
      EXPECT_NEAR(g.blackWidth * sx, static_cast<float>(r.width + 2), 1e-3f);
      EXPECT_NEAR(g.leftBearing * sx, static_cast<float>(r.left), 1e-3f);
      EXPECT_NEAR(g.cellHeight * sy, static_cast<float>(r.rows + 2), 1e-3f);
      EXPECT_NEAR(g.cellTop * sy, 24.0f - static_cast<float>(r.top) - 1.0f, 1e-3f);
      // The cell's pixels are FreeType's coverage, one pixel in from the corner.
      QEN_Texture* page = (*font.currentPages)[g.page];
      ASSERT_NE(page->Lock(TEXTURE_LOCK_READ), nullptr);
      const int x0 = static_cast<int>(std::lround(g.u * 1024)) + 1, y0 = static_cast<int>(std::lround(g.v * 1024)) + 1;
      for (int y = 0; y < r.rows; y += 3)
        for (int x = 0; x < r.width; x += 2)
          ASSERT_EQ(page->GetPixel(x0 + x, y0 + y) >> 24, r.coverage[y * r.width + x]) << c.file << " " << code;
      page->Unlock();
    }
    EXPECT_GT(font.GetLineHeight(), 24.0f);
  }
}

// FreeType renders a contour without width lying on a pixel edge as rows
// with no columns and no buffer: the glyph keeps its advance and an empty
// cell, and the glyphs after it are drawn as usual.
TEST_F(FontTest, AGlyphWithRowsButNoColumnsIsBlank) {
  const std::string face = std::string(KOLVEN_TEST_DATA) + "/fonts/zero_width_glyph.ttf";
  Copy(face, "edge.ttf");
  QEN_Font font(&render);
  ASSERT_TRUE(Load(font, "edge", 0, 16));
  Rendered empty = RenderWithFreeType(face, 16, 'A');
  ASSERT_EQ(empty.width, 0);
  ASSERT_GT(empty.rows, 0);
  Rendered box = RenderWithFreeType(face, 16, 'B');
  ASSERT_GT(box.width, 0);
  const float sx = font.width * font.cellScale;
  ASSERT_NE(font.charTable['A'], 0);
  const QEN_FontGlyph& a = font.infoChar[font.charTable['A']];
  EXPECT_EQ(a.blackWidth, 0.0f);
  EXPECT_EQ(a.du, 0.0f);
  float w = 0, h = 0;
  font.GetCharSize('A', &w, &h);
  EXPECT_NEAR(w, static_cast<float>(empty.advance), 1e-3f);
  const QEN_FontGlyph& b = font.infoChar[font.charTable['B']];
  EXPECT_NEAR(b.blackWidth * sx, static_cast<float>(box.width + 2), 1e-3f);
}

TEST_F(FontTest, SizeLevelsAreHalvedAndChosenByNearestSize) {
  Copy(kDejaVu, "lod.ttf");
  QEN_Font::Globals().enableLod = true;
  QEN_Font font(&render);
  ASSERT_TRUE(Load(font, "lod", 0, 8));
  ASSERT_EQ(font.lodCount, 3u);
  EXPECT_FLOAT_EQ(font.lodTable[0].pixelSize, 8.0f);
  EXPECT_FLOAT_EQ(font.lodTable[1].pixelSize, 4.0f);
  EXPECT_FLOAT_EQ(font.lodTable[2].pixelSize, 2.0f);
  EXPECT_EQ(font.lodTable[1].pages.at(0)->width, 512u);
  EXPECT_EQ(font.lodTable[2].pages.at(0)->width, 256u);
  for (const QEN_FontLevel& level : font.lodTable)
    for (QEN_Texture* p : level.pages) EXPECT_EQ(p->flags & 0x100u, 0u);

  // Choice alone, on levels of 64, 32 and 16 pixels.
  float sizes[3] = {64, 32, 16};
  for (int k = 0; k < 3; ++k) font.lodTable[k].pixelSize = sizes[k];
  struct Case {
    float height;
    int level;
  };
  for (Case c : {Case{40, 1}, Case{48, 0}, Case{64, 0}, Case{20, 2}, Case{24, 1}, Case{100, 0}, Case{4, 2}}) {
    font.SetSize(0, c.height, false);
    EXPECT_EQ(font.currentPages, &font.lodTable[c.level].pages) << c.height;
  }
}

TEST_F(FontTest, SheetCellsMapFromTheFirstCharacter) {
  MakeSheet("sheet.png");
  QEN_Font::Globals().textureHSpace = 16;
  QEN_Font::Globals().textureVSpace = 6;
  QEN_Font font(&render);
  ASSERT_TRUE(Load(font, "sheet", 8, 8));
  ASSERT_TRUE(font.HasGlyphTables());
  EXPECT_EQ(font.glyphCount, 96u);
  EXPECT_EQ(font.charTable[31], 0);
  for (uint32_t code = 32; code < 128; ++code) ASSERT_EQ(font.charTable[code], code - 32);
  EXPECT_EQ(font.charTable[128], 0);
  const QEN_FontGlyph& g = font.infoChar[font.charTable['B']];  // cell 34: column 2, row 2
  EXPECT_FLOAT_EQ(g.u, 16.0f / 128.0f);
  EXPECT_FLOAT_EQ(g.v, 16.0f / 48.0f);
  EXPECT_FLOAT_EQ(g.du, 8.0f / 128.0f);
  EXPECT_FLOAT_EQ(g.advance, 1.0f);
  EXPECT_FLOAT_EQ(font.cellScale, 1.0f);
  QEN_Texture* sheet = font.lodTable[0].pages[0];
  EXPECT_EQ(sheet->refCount, 1);  // the font holds the only reference
  QEN_ScriptValue lods;
  font.GetProperty(FONT_NUM_LODS, lods);
  EXPECT_EQ(lods.GetInt(), 1);
  font.Unload();
  EXPECT_FALSE(ResourceSystem::IsResource(sheet));
}

TEST_F(FontTest, ASheetWithoutRowsOrColumnsIsRefused) {
  MakeSheet("flat.png");
  QEN_Font::Globals().textureHSpace = 16;
  QEN_Font::Globals().textureVSpace = 0;
  kt::LogCapture log;
  QEN_Font font(&render);
  uint32_t before = render.CountTextures();
  // Refused as a sheet, it falls back to a device font.
  ASSERT_TRUE(Load(font, "flat", 8, 8));
  EXPECT_FALSE(font.HasGlyphTables());
  EXPECT_NE(font.deviceFont, nullptr);
  EXPECT_EQ(render.CountTextures(), before);  // the sheet was not kept
}

TEST_F(FontTest, ClonesShareTheBaseAndCountInItsReferences) {
  MakeSheet("base.png");
  QEN_Font::Globals().textureHSpace = 16;
  QEN_Font::Globals().textureVSpace = 6;
  QEN_Font base(&render);
  ASSERT_TRUE(Load(base, "base", 8, 8));
  base.effect = FONT_EFFECT_SHADOW;
  const int32_t refs = base.refCount;
  {
    QEN_Font clone(&render);
    clone.InitClone(&base, 4, 12);
    QEN_Font second(&render);
    second.InitClone(&clone, 0, 20);
    EXPECT_EQ(clone.baseFont, &base);
    EXPECT_EQ(second.baseFont, &base);
    EXPECT_EQ(base.refCount, refs + 2);
    EXPECT_EQ(clone.effect, FONT_EFFECT_SHADOW);
    EXPECT_FLOAT_EQ(clone.width, 4.0f);
    EXPECT_FLOAT_EQ(second.width, 10.0f);
    EXPECT_TRUE(second.HasGlyphTables());
    EXPECT_STREQ(second.name.CStr(), "base");
    float w = 0, h = 0;
    clone.GetCharSize('A', &w, &h);
    EXPECT_FLOAT_EQ(w, 4.0f);
    EXPECT_FLOAT_EQ(h, 12.0f);
    EXPECT_FLOAT_EQ(base.width, 8.0f);  // the base is back at its own size
  }
  EXPECT_EQ(base.refCount, refs);
}

TEST_F(FontTest, PropertiesAndGlobalOptions) {
  QEN_Font font(&render);
  QEN_ScriptValue v;
  v.SetFloat(0.25f);
  font.SetProperty(FONT_HSPACING, v);
  EXPECT_FLOAT_EQ(font.hSpacing, 0.25f);
  v.SetUInt(0x80ff0000u);
  font.SetProperty(FONT_EFFECT_COLOR, v);
  EXPECT_EQ(font.effectColor, 0x80ff0000u);
  v.SetInt(7);
  font.SetProperty(FONT_GLOBAL_CHAR_START, v);
  EXPECT_EQ(QEN_Font::Globals().charStart, 7);
  font.lastX = 12.5f;
  v.SetFloat(99.0f);
  font.SetProperty(FONT_LASTXP, v);  // read only
  QEN_ScriptValue out;
  font.GetProperty(FONT_LASTXP, out);
  EXPECT_FLOAT_EQ(out.GetFloat(), 12.5f);
  v.SetString(QEN_String("kept"));
  font.SetProperty(FONT_USERDATA, v);
  QEN_ScriptValue data;
  font.GetProperty(FONT_USERDATA, data);
  QEN_String text;
  EXPECT_STREQ(data.GetString(text).CStr(), "kept");
  QEN_ScriptValue untouched;
  untouched.SetInt(5);
  font.GetProperty(999, untouched);
  EXPECT_EQ(untouched.GetInt(), 5);
}

}  // namespace
