// TextDoc on the reference device: image items and their textures, and the
// drawing pass read back as pixels and queued records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render/font/render_font.h"
#include "textdoc/text_doc.h"
#include "script/runtime/qen_script_value.h"
#include "tests/render/render_test_fixture.h"
#include "tests/textdoc/text_doc_test_host.h"
#include "tests/support/test_support.h"

using tdtest::Kinds;

namespace {

// A 24-bit BMP of one colour.
std::string SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  const int row = (w * 3 + 3) & ~3;
  const int size = 54 + row * h;
  std::string out(static_cast<size_t>(size), '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 255);
  };
  out[0] = 'B', out[1] = 'M';
  put32(2, static_cast<uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  out[26] = 1, out[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(54 + y * row + x * 3);
      out[at] = static_cast<char>(b), out[at + 1] = static_cast<char>(g), out[at + 2] = static_cast<char>(r);
    }
  return out;
}

class TextDocRenderTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    folder = dir.path() + "/";
    kt::WriteFileText(dir.File("pic.bmp"), SolidBmp(4, 2, 255, 0, 0));
    render.SetTexturePath(QEN_String(folder.c_str()));
  }
  void TearDown() override { render.ReleaseAllResources(); }
  void Flush() { render.FlushOperations(true, true, true, false); }
  std::vector<RenderOp*> Records() {
    std::vector<RenderOp*> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
    for (uint32_t at = 0; at < b.used; at += reinterpret_cast<RenderOp*>(b.data + at)->size)
      out.push_back(reinterpret_cast<RenderOp*>(b.data + at));
    return out;
  }

  kt::TempDir dir;
  std::string folder;
  tdtest::RecordingHost host;
};

TEST_F(TextDocRenderTest, ImageTagsLoadInsideTheGameFilesOnly) {
  TextDoc doc(&render, &host);
  tdtest::UseFixedMetrics(doc);
  doc.SetHTMLText(QEN_String("a<image file=\"pic.bmp\" width=\"64\" height=\"32\">bc"));
  ASSERT_EQ(Kinds(doc), "aIbcE");
  auto* image = static_cast<QEN_TextItem_Image*>(doc.items[1]);
  ASSERT_NE(image->texture, nullptr);
  EXPECT_EQ(image->width, 64.0f);
  QEN_String text;
  doc.GetText(text, 0, 3);
  EXPECT_STREQ(text.CStr(), "abc") << "an image uses up nothing";
  QEN_String html;
  doc.GetHTMLText(html, 1, 1);
  EXPECT_EQ(std::string(html.CStr()), "<image file=\"" + folder + "pic.bmp\" width=\"64.000000\" height=\"32.000000\" >");

  // Its size at the end of the source, by default from the picture.
  doc.SetHTMLText(QEN_String("<image file=\"pic.bmp\">"));
  ASSERT_EQ(Kinds(doc), "IE");
  EXPECT_EQ(doc.items[0]->width, 4.0f);

  kt::LogCapture log;
  for (const char* bad : {"../pic.bmp", "/etc/hostname", "c:pic.bmp", "sub/../../pic.bmp", "none.bmp"}) {
    doc.SetHTMLText(QEN_String((std::string("<image file=\"") + bad + "\">x").c_str()));
    EXPECT_EQ(Kinds(doc), "xE") << bad;
    EXPECT_TRUE(log.Contains(std::string("Image file not found: ") + bad)) << bad;
  }
}

TEST_F(TextDocRenderTest, ImageSizeDoesNotCompoundWithTheScale) {
  TextDoc doc(&render, &host);
  tdtest::UseFixedMetrics(doc);
  doc.SetHTMLText(QEN_String("<image file=\"pic.bmp\" width=\"10\" height=\"6\">"));
  QEN_ScriptValue v;
  v.SetFloat(2.0f);
  doc.SetProperty(TEXTDOC_SCALE_FACTOR, v);
  doc.Relayout();
  doc.Relayout();
  EXPECT_EQ(doc.items[0]->width, 20.0f);
  EXPECT_EQ(doc.items[0]->height, 12.0f);
  QEN_String html;
  doc.GetHTMLText(html, 0, 2);
  EXPECT_NE(std::string(html.CStr()).find("width=\"10.000000\" height=\"6.000000\""), std::string::npos);
}

TEST_F(TextDocRenderTest, TexturesAreReleasedWhenImageItemsGoForGood) {
  {
    TextDoc doc(&render, &host);
    tdtest::UseFixedMetrics(doc);
    doc.SetHTMLText(QEN_String("<image file=\"pic.bmp\"><image file=\"pic.bmp\">ab"));
    ASSERT_EQ(Kinds(doc), "IIabE");
    EXPECT_EQ(render.CountTextures(), 1u);
    ASSERT_TRUE(doc.DeleteText(0, 2));  // both now held by the undo command
    doc.SetText(QEN_String("x"), false);  // drops the command
    EXPECT_EQ(render.CountTextures(), 0u) << "the undo command gave its references back";

    doc.SetHTMLText(QEN_String("<image file=\"pic.bmp\">abc"));
    doc.SetMaxLen(1);
    EXPECT_EQ(Kinds(doc), "E");
    EXPECT_EQ(render.CountTextures(), 0u);
    doc.SetMaxLen(-1);
    doc.SetHTMLText(QEN_String("<image file=\"pic.bmp\">"));
  }
  EXPECT_EQ(render.CountTextures(), 0u) << "the document released the last one";
}

TEST_F(TextDocRenderTest, DrawingQueuesBackgroundsSelectionAndTheCursor) {
  TextDoc doc(&render, &host);
  doc.SetStyle(0, QEN_String(""), 8, 12, 0, 0xFF000000u, 0xFF00FF00u);  // green backgrounds
  doc.cursorLineColor = 0;
  doc.SetText(QEN_String("abcd"), false);
  doc.selectionBegin = 1;
  doc.selectionEnd = 2;
  doc.selectionColor = 0xFF0000FFu;
  doc.cursorColor = 0xFFFF0000u;
  doc.cursorSize = 1;
  doc.cursorVisible = 1;
  doc.MoveCursor(3);
  doc.Draw(0, 0, false, 0, 0, nullptr);
  Flush();
  EXPECT_EQ(Pixel(4, 6), 0x00ff00u);
  EXPECT_EQ(Pixel(12, 6), 0x0000ffu) << "the selected item";
  EXPECT_EQ(Pixel(24, 6), 0xff0000u) << "the cursor bar on item 3";
  EXPECT_EQ(Pixel(25, 6), 0xff0000u) << "never narrower than 2 pixels";
  EXPECT_EQ(Pixel(27, 6), 0x00ff00u);
  const std::string expected = "@I" + std::to_string(doc.GetHandle()) + "|@F33.000000|@F0.000000|@F12.000000";
  ASSERT_EQ(host.Of(TEXTDOC_EVENT_CURSOR_MOVE).size(), 1u);
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_CURSOR_MOVE)[0], expected);
  doc.Draw(0, 0, false, 0, 0, nullptr);
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_CURSOR_MOVE).size(), 1u) << "only when the place changes";
}

TEST_F(TextDocRenderTest, WrappedLinesDrawWhereLayoutPutThem) {
  TextDoc doc(&render, &host);
  doc.SetStyle(0, QEN_String(""), 8, 12, 0, 0xFF000000u, 0xFF00FF00u);
  doc.cursorLineColor = 0;
  doc.SetSize(24, 48);  // three characters per line
  doc.SetText(QEN_String("abcdefg"), false);
  ASSERT_EQ(doc.GetLineCount(), 3);
  doc.Draw(0, 0, false, 0, 0, nullptr);
  std::vector<RenderOp*> boxes = Records();
  EXPECT_EQ(boxes.size(), 8u) << "every item drawn once, none lost at a break";
  Flush();
  EXPECT_EQ(Pixel(4, 18), 0x00ff00u) << "second line";
  EXPECT_EQ(Pixel(4, 30), 0x00ff00u) << "third line";
  EXPECT_EQ(Pixel(30, 30), 0x000000u);
}

TEST_F(TextDocRenderTest, LinkEnterAndLeaveFollowTheMouse) {
  host.handlers[TEXTDOC_EVENT_LINK_ENTER] = true;
  TextDoc doc(&render, &host);
  tdtest::UseFixedMetrics(doc);
  // A "|" in the address stays inside the one text value the handlers get.
  doc.SetHTMLText(QEN_String("x<link url=\"http://a|b\">ab</link>"));
  ASSERT_EQ(Kinds(doc), "xLabLE");
  host.mouseX = 12, host.mouseY = 4;
  doc.Draw(0, 0, false, 0, 0, nullptr);
  const std::string arg = std::to_string(doc.GetHandle()) + " [http://a|b]";
  ASSERT_EQ(host.Of(TEXTDOC_EVENT_LINK_ENTER).size(), 1u);
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_LINK_ENTER)[0], arg);
  doc.Draw(0, 0, false, 0, 0, nullptr);
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_LINK_ENTER).size(), 1u);
  host.mouseX = 40;
  doc.Draw(0, 0, false, 0, 0, nullptr);
  ASSERT_EQ(host.Of(TEXTDOC_EVENT_LINK_LEAVE).size(), 1u);
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_LINK_LEAVE)[0], arg);
  EXPECT_EQ(doc.hoveredLink, nullptr);
}

// Fonts through the game's hands: loaded from the test folder, freed when
// their last reference goes.
class FontHost : public tdtest::RecordingHost {
 public:
  FontHost(Render* r, std::string dir) : render(r), folder(std::move(dir)) {}
  QEN_Font* NewFont(const QEN_String& name, float w, float h, int32_t flags) override {
    auto* font = new QEN_Font(render);
    if (!font->Load(QEN_String(folder.c_str()), name, w, h, flags)) {
      delete font;
      return nullptr;
    }
    font->refCount = 1;
    return font;
  }
  void DeleteFont(QEN_Font* font) override {
    if (--font->refCount <= 0) delete font;
  }
  Render* render;
  std::string folder;
};

TEST_F(TextDocRenderTest, StylesWithFontsPrintTheirRuns) {
  ASSERT_EQ(kt::RunCommand("cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + dir.File("dv.ttf") + "'"), 0);
  FontHost fonts(&render, folder);
  TextDoc doc(&render, &fonts);
  doc.SetStyle(0, QEN_String("dv"), 0, 16, 0, 0xFFFFFFFFu, 0);
  TextDocStyle* s0 = doc.GetStyleById(0);
  ASSERT_NE(s0->font, nullptr);
  QEN_Font* font = s0->font;
  doc.SetStyleWithFont(0, font, 0xFFFFFFFFu, 0);
  EXPECT_EQ(font->refCount, 1) << "its own font again: the count is unchanged";
  doc.SetSize(600, 48);
  doc.SetText(QEN_String("Hi there\nagain"), true);
  EXPECT_EQ(doc.GetLineCount(), 2);
  EXPECT_GT(doc.items[0]->width, 0.0f);
  EXPECT_EQ(doc.GetLineHeight(0), font->GetLineHeight());
  doc.Draw(0, 0, false, 0, 0, nullptr);
  Flush();
  int lit = 0;
  for (uint32_t p : Pixels()) lit += p != 0;
  EXPECT_GT(lit, 10) << "glyphs reached the back buffer";
  EXPECT_EQ(font->width, s0->fontWidth) << "the font is back at its style's size";
}

}  // namespace
