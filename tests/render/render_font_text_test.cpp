// Drawing and measuring text: the queued glyph quads of a sheet font whose
// cells are 8 x 8 pixels and advance one cell each, so every position is a
// multiple of 8; then a TrueType font drawn to the back buffer and a device
// font handed to the device's text drawer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render.h"
#include "render/font/render_font.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct Quad {
  QEN_Texture* texture;
  float x, y, w, h;
  uint32_t color;
  float u, v;
};

class FontTextTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    render.SetVirtualSize(640, 480);
    QEN_Font::Globals() = QEN_FontGlobals{};
    QEN_Font::Globals().textureHSpace = 16;
    QEN_Font::Globals().textureVSpace = 6;
    ASSERT_EQ(kt::RunCommand("convert -size 128x48 xc:white '" + dir.File("cells.png") + "' 2>/dev/null"), 0);
    font = std::make_unique<QEN_Font>(&render);
    ASSERT_TRUE(font->Load(QEN_String((dir.path() + "/").c_str()), QEN_String("cells"), 8, 8, 0));
    ASSERT_TRUE(font->HasGlyphTables());
    render.DiscardOperations(true, true, true);
  }
  void TearDown() override {
    font.reset();
    QEN_Font::Globals() = QEN_FontGlobals{};
  }

  // The textured quads queued in the 2-D buffer since the last discard.
  std::vector<Quad> Quads() {
    std::vector<Quad> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
    for (uint32_t at = 0; at + sizeof(RenderOp) <= b.used;) {
      auto* op = reinterpret_cast<const RenderOp*>(b.data + at);
      if (op->size == 0) break;
      if (op->type == RENDEROP_TEXQUAD2D) {
        auto* q = static_cast<const RenderOpTexQuad2D*>(op);
        out.push_back({q->textures[0], q->x, q->y, q->width, q->height, q->color, q->u, q->v});
      }
      at += op->size;
    }
    render.DiscardOperations(true, true, true);
    return out;
  }
  std::vector<float> Xs(const std::vector<Quad>& quads) {
    std::vector<float> xs;
    for (const Quad& q : quads) xs.push_back(q.x);
    return xs;
  }
  QEN_Texture* Page() { return (*font->currentPages)[0]; }

  kt::TempDir dir;
  std::unique_ptr<QEN_Font> font;
};

TEST_F(FontTextTest, PrintPlacesOneCellPerCharacter) {
  font->Print(10, 20, QEN_String("AB C"), 0xff00ff00u, 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(Xs(q), (std::vector<float>{10, 18, 34}));
  for (const Quad& g : q) {
    EXPECT_FLOAT_EQ(g.y, 20.0f);
    EXPECT_FLOAT_EQ(g.w, 8.0f);
    EXPECT_FLOAT_EQ(g.h, 8.0f);
    EXPECT_EQ(g.color, 0xff00ff00u);
    EXPECT_EQ(g.texture, Page());
  }
  EXPECT_FLOAT_EQ(q[1].u, 2.0f * 8.0f / 128.0f);  // 'B' is cell 34: column 2, row 2
  EXPECT_FLOAT_EQ(q[1].v, 2.0f * 8.0f / 48.0f);
  EXPECT_FLOAT_EQ(font->lastX, 42.0f);
  EXPECT_FLOAT_EQ(font->lastY, 20.0f);
}

TEST_F(FontTextTest, DigitEscapeDrawsTheIconThenChangesTheColour) {
  QEN_Texture icon;
  font->icons[1] = &icon;
  font->colorEntries[1] = 0xffff0000u;
  font->Print(0, 0, QEN_String("A\\1B"), 0x80123456u, 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].color, 0x80123456u);
  EXPECT_EQ(q[1].texture, &icon);
  EXPECT_EQ(q[1].color, 0x80ffffffu);  // white with the text's alpha
  EXPECT_FLOAT_EQ(q[1].x, 8.0f);
  EXPECT_EQ(q[2].color, 0xffff0000u);
  EXPECT_FLOAT_EQ(q[2].x, 16.0f);
  font->icons[1] = nullptr;
}

TEST_F(FontTextTest, EscapesTabsAndLineFeeds) {
  struct Case {
    const char* text;
    uint32_t flags;
    std::vector<float> xs, ys;
  };
  const Case cases[] = {
      {"a\\tb\\tc", 0, {0, 0, 100}, {0, 0, 0}},
      {"ab\\ncd", 0, {0, 8, 0, 8}, {0, 0, 8, 8}},
      {"ab\ncd", 0, {0, 8, 0, 8}, {0, 0, 8, 8}},
      {"a\\nb", DT_NOUSECOMMANDS, {0, 8, 16, 24}, {0, 0, 0, 0}},
      {"a\\qb", 0, {0, 8, 16, 24}, {0, 0, 0, 0}},  // an unknown escape draws its backslash
      {"a\tb", 0, {0, 8}, {0, 0}},                  // other control characters are skipped
  };
  for (const Case& c : cases) {
    font->Print(0, 0, QEN_String(c.text), 0xffffffffu, c.flags);
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), c.xs.size()) << c.text;
    for (size_t i = 0; i < q.size(); ++i) {
      EXPECT_FLOAT_EQ(q[i].x, c.xs[i]) << c.text << " " << i;
      EXPECT_FLOAT_EQ(q[i].y, c.ys[i]) << c.text << " " << i;
    }
  }
}

TEST_F(FontTextTest, AlignmentCentresEachLineAndRightAlignsTheBlock) {
  font->Print(100, 50, QEN_String("ABCD\nEF"), 0xffffffffu, DT_CENTER);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 6u);
  EXPECT_FLOAT_EQ(q[0].x, 84.0f);  // 32 pixels centred on 100
  EXPECT_FLOAT_EQ(q[4].x, 92.0f);  // 16 pixels centred on 100
  EXPECT_FLOAT_EQ(q[4].y, 58.0f);

  font->PrintRect(0, 0, 100, 40, QEN_String("AB"), 0xffffffffu, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  q = Quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0].x, 84.0f);
  EXPECT_FLOAT_EQ(q[0].y, 32.0f);

  font->PrintRect(0, 0, 100, 40, QEN_String("AB"), 0xffffffffu, DT_VCENTER | DT_SINGLELINE);
  q = Quads();
  EXPECT_FLOAT_EQ(q.at(0).y, 16.0f);
}

TEST_F(FontTextTest, WordWrappingMovesWholeWordsOrSingleCharacters) {
  font->PrintRect(0, 0, 24, 100, QEN_String("AB CD"), 0xffffffffu, 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_FLOAT_EQ(q[2].x, 0.0f);
  EXPECT_FLOAT_EQ(q[2].y, 8.0f);

  font->PrintRect(0, 0, 24, 100, QEN_String("ABCDEF"), 0xffffffffu, DT_FULLRECT);
  q = Quads();
  ASSERT_EQ(q.size(), 6u);
  EXPECT_FLOAT_EQ(q[3].x, 0.0f);  // three cells fit in 24 + 1 pixels
  EXPECT_FLOAT_EQ(q[3].y, 8.0f);

  float w = 24, h = 100;
  int lines = 0;
  font->GetTextSize(QEN_String("AB CD"), &w, &h, &lines, DT_WORDBREAK);
  EXPECT_EQ(lines, 2);
  EXPECT_FLOAT_EQ(w, 24.0f);  // "AB " is the widest line
  EXPECT_FLOAT_EQ(h, 16.0f);
}

TEST_F(FontTextTest, CentredWrappedTextCentresEveryLine) {
  // A box of 8 cells; each line is centred on its own width, the wrapped
  // ones as much as the last, and a line after a short one keeps its words.
  struct Case {
    const char* text;
    std::vector<float> xs, ys;
  } cases[] = {
      {"AB CDEFGH", {24, 32, 8, 16, 24, 32, 40, 48}, {0, 0, 8, 8, 8, 8, 8, 8}},
      {"AB CD EFG HI", {12, 20, 36, 44, 8, 16, 24, 40, 48}, {0, 0, 0, 0, 8, 8, 8, 8, 8}},
      {"A\nBCDEFGH", {28, 4, 12, 20, 28, 36, 44, 52}, {0, 8, 8, 8, 8, 8, 8, 8}},
      {"ABCDEFGHIJ K", {-8, 0, 8, 16, 24, 32, 40, 48, 56, 64, 28}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}},
  };
  for (const Case& c : cases) {
    font->PrintRect(0, 0, 64, 100, QEN_String(c.text), 0xffffffffu, DT_CENTER);
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), c.xs.size()) << c.text;
    for (size_t i = 0; i < q.size(); ++i) {
      EXPECT_FLOAT_EQ(q[i].x, c.xs[i]) << c.text << " " << i;
      EXPECT_FLOAT_EQ(q[i].y, c.ys[i]) << c.text << " " << i;
    }
  }
}

TEST_F(FontTextTest, SingleLineStopsAtTheBoxButNotWithoutOne) {
  font->PrintRect(0, 0, 20, 8, QEN_String("ABCDEF"), 0xffffffffu, DT_SINGLELINE);
  EXPECT_EQ(Quads().size(), 3u);  // the pen passes 20 after the third cell
  // Print has no box: a single line is drawn whole.
  font->Print(5, 0, QEN_String("ABCDEF"), 0xffffffffu, DT_SINGLELINE);
  EXPECT_EQ(Quads().size(), 6u);
}

TEST_F(FontTextTest, TextPastTheBottomStops) {
  font->Print(0, 460, QEN_String("A\nB\nC\nD"), 0xffffffffu, 0);
  std::vector<Quad> q = Quads();
  EXPECT_EQ(q.size(), 3u);  // lines at 460, 468, 476; 484 is off the 480 screen
  EXPECT_FLOAT_EQ(font->lastY, 484.0f);
}

TEST_F(FontTextTest, ShadowAndBorderDrawEffectPassesFirst) {
  font->effect = FONT_EFFECT_SHADOW;
  font->effectRange = 2;
  font->effectColor = 0x80000080u;
  font->Print(10, 10, QEN_String("AB"), 0x80ffffffu, 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_FLOAT_EQ(q[0].x, 12.0f);
  EXPECT_FLOAT_EQ(q[0].y, 12.0f);
  EXPECT_EQ(q[0].color, 0x40000080u);  // effect alpha x text alpha / 255
  EXPECT_FLOAT_EQ(q[2].x, 10.0f);
  EXPECT_EQ(q[2].color, 0x80ffffffu);
  EXPECT_EQ(font->effectOffset, 0);

  font->effect = FONT_EFFECT_BORDER;
  font->Print(10, 10, QEN_String("A"), 0xffffffffu, 0);
  q = Quads();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_FLOAT_EQ(q[0].x, 8.0f);
  EXPECT_FLOAT_EQ(q[0].w, 10.0f);
  EXPECT_FLOAT_EQ(q[1].x, 12.0f);
  EXPECT_FLOAT_EQ(q[1].w, 10.0f);
  EXPECT_FLOAT_EQ(q[2].w, 8.0f);
  EXPECT_EQ(font->effectGrow, 0);
}

// Every pass of an aligned text is placed in the same measured box.
TEST_F(FontTextTest, BorderPassesOfCentredTextShareItsPlacement) {
  font->effect = FONT_EFFECT_BORDER;
  font->effectRange = 2;
  font->PrintRect(0, 0, 100, 20, QEN_String("A"), 0xffffffffu, DT_CENTER | DT_SINGLELINE);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_FLOAT_EQ(q[2].x, 46.0f);  // (100 - 8) / 2
  EXPECT_FLOAT_EQ(q[0].x, q[2].x - 2.0f);
  EXPECT_FLOAT_EQ(q[1].x, q[2].x + 2.0f);
}

TEST_F(FontTextTest, FitTextShortensInEveryMode) {
  const uint32_t line = DT_SINGLELINE;
  struct Case {
    const char* text;
    float width;
    uint32_t flags;
    const char* expected;
  };
  const Case cases[] = {
      {"ABCDEF", 48, DT_END_ELLIPSIS, "ABCDEF"},
      {"ABCDEFG", 48, DT_END_ELLIPSIS, "ABC..."},
      {"ABCDEFG", 48, DT_START_ELLIPSIS, "...EFG"},
      {"ABCDEFG", 48, DT_PATH_ELLIPSIS, "A...BG"},  // middles D, E, C, F dropped in turn
      {"ABCDEF", 10, DT_END_ELLIPSIS, "..."},
  };
  for (const Case& c : cases) {
    QEN_String fitted = font->FitText(QEN_String(c.text), c.width, 100, c.flags | line);
    EXPECT_STREQ(fitted.CStr(), c.expected) << c.width << " " << c.flags;
  }
}

TEST_F(FontTextTest, TextRectAndCharSize) {
  QEN_TextRect r{};
  font->GetTextRect(QEN_String("ABCD"), 100, 50, &r, DT_CENTER | DT_BOTTOM);
  EXPECT_EQ(r.left, 84);
  EXPECT_EQ(r.right, 115);
  EXPECT_EQ(r.top, 42);
  EXPECT_EQ(r.bottom, 49);
  font->hSpacing = 0.5f;
  float w = 0, h = 0;
  font->GetCharSize('A', &w, &h);
  EXPECT_FLOAT_EQ(w, 12.0f);
  EXPECT_FLOAT_EQ(h, 8.0f);
}

TEST_F(FontTextTest, CloneDrawsThroughItsBaseWithItsOwnLook) {
  QEN_Font clone(&render);
  clone.InitClone(font.get(), 16, 16);
  clone.colorEntries[2] = 0xff00ff00u;
  clone.Print(0, 0, QEN_String("A\\2B"), 0xffffffffu, 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0].w, 16.0f);
  EXPECT_FLOAT_EQ(q[1].x, 16.0f);
  EXPECT_EQ(q[1].color, 0xff00ff00u);
  EXPECT_FLOAT_EQ(font->width, 8.0f);
  EXPECT_EQ(font->colorEntries[2], 0xff000000u);
  EXPECT_FLOAT_EQ(clone.lastX, 32.0f);
}

// A TrueType font drawn to the back buffer: white text lights pixels only
// where the glyphs are.
TEST(FontDrawTest, TrueTypeTextReachesTheBackBuffer) {
  static const bool registryReady = (ResourceSystem::Init(), true);
  (void)registryReady;
  kt::TempDir dir;
  ASSERT_EQ(kt::RunCommand("cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + dir.File("sans.ttf") + "'"), 0);
  Render render;
  render.SetVirtualSize(rtest::kWidth, rtest::kHeight);
  ASSERT_TRUE(render.InitDefaults(rtest::kWidth, rtest::kHeight, 32, 0, nullptr, 0, false, false));
  ASSERT_TRUE(render.ClearViewport());
  QEN_Font::Globals() = QEN_FontGlobals{};
  {
    QEN_Font font(&render);
    ASSERT_TRUE(font.Load(QEN_String((dir.path() + "/").c_str()), QEN_String("sans"), 8, 16, 0));
    ASSERT_TRUE(render.BeginScene());
    font.Print(2, 2, QEN_String("H"), 0xffffffffu, 0);
    render.EndScene(true, true, true);
    std::vector<uint32_t> argb;
    ASSERT_EQ(render.Device()->ReadBack(render.Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    int lit = 0, litOutside = 0;
    for (int y = 0; y < rtest::kHeight; ++y)
      for (int x = 0; x < rtest::kWidth; ++x) {
        bool on = (argb[y * rtest::kWidth + x] & 0xff) > 0x80;
        lit += on;
        if (on && (x > 14 || y > 20)) ++litOutside;
      }
    EXPECT_GT(lit, 15);
    EXPECT_EQ(litOutside, 0);
  }
}

TEST_F(FontTextTest, DeviceFontTextGoesToTheDeviceDrawer) {
  QEN_Font device(&render);
  ASSERT_TRUE(device.Load(QEN_String((dir.path() + "/").c_str()), QEN_String("NoSuchFace"), 8, 16, 0));
  ASSERT_NE(device.deviceFont, nullptr);
  float w = 640, h = 480;
  device.GetTextSize(QEN_String("Hi"), &w, &h, nullptr, 0);
  EXPECT_GT(w, 0.0f);
  EXPECT_GT(h, 0.0f);
  device.Print(10, 10, QEN_String("Hi"), 0xffffffffu, DT_NOUSECOMMANDS | DT_TEXTDOC | DT_CENTER);
  const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
  ASSERT_GE(b.used, sizeof(RenderOpText2D));
  auto* op = reinterpret_cast<const RenderOpText2D*>(b.data);
  EXPECT_EQ(op->type, static_cast<uint32_t>(RENDEROP_TEXT2D));
  EXPECT_EQ(op->format, static_cast<uint32_t>(DT_CENTER));
  EXPECT_EQ(op->left, static_cast<int32_t>(10 - w / 2));
  render.DiscardOperations(true, true, true);
}

}  // namespace
