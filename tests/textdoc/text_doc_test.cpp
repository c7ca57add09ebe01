// TextDoc without a device: the item model, markup, undo, editing, layout
// numbers, queries and search.
#include "textdoc/text_doc.h"

#include <gtest/gtest.h>

#include "foundation/files/file_system.h"
#include "script/runtime/qen_script_value.h"
#include "tests/textdoc/text_doc_test_host.h"
#include "tests/support/test_support.h"

using tdtest::Kinds;
using tdtest::RecordingHost;

namespace {

class TextDocTest : public ::testing::Test {
 protected:
  void SetUp() override { tdtest::UseFixedMetrics(doc); }
  QEN_String Html(int pos = 0, int count = -1) {
    QEN_String out;
    EXPECT_TRUE(doc.GetHTMLText(out, pos, count));
    return out;
  }
  std::string Plain() {
    QEN_String out;
    doc.GetText(out, 0, -1);
    return out.CStr();
  }
  RecordingHost host;
  TextDoc doc{nullptr, &host};
};

// --- Model and markup

TEST_F(TextDocTest, NewDocumentHoldsOnlyTheEndItemAndStyleZero) {
  kt::LogCapture log;
  TextDoc fresh(nullptr, &host);
  EXPECT_EQ(Kinds(fresh), "E");
  EXPECT_EQ(fresh.cursorPos, 0);
  TextDocStyle* s0 = fresh.GetStyleById(0);
  ASSERT_NE(s0, nullptr);
  EXPECT_STREQ(s0->fontName.CStr(), "Arial");
  EXPECT_EQ(s0->fontHeight, 12.0f);
  EXPECT_EQ(fresh.currentStyle, s0);
  EXPECT_TRUE(log.Contains("TextDoc::SetStyle -> Font <Arial> can't be loaded"));
}

TEST_F(TextDocTest, LineEndsAndWhitespace) {
  struct Case {
    const char* text;
    const char* kinds;
  } cases[] = {
      {"a\r\nb", "aRbE"}, {"a\nb", "aRbE"}, {"a\rb", "abE"}, {"a\tb", "aTbE"}, {"a  b", "a  bE"}, {"", "E"},
      {"x<y", "x<yE"},  // tags off: "<" is a character
  };
  for (const Case& c : cases) {
    doc.SetText(QEN_String(c.text), false);
    EXPECT_EQ(Kinds(doc), c.kinds) << c.text;
  }
}

TEST_F(TextDocTest, EscapesSelectStylesAndDropUnknownOnes) {
  doc.NewStyle(3, QEN_String(""), 5, 7, 0, 0xFF112233u, 0);
  doc.SetText(QEN_String("a\\3x\\qb\\nc\\t"), true);
  EXPECT_EQ(Kinds(doc), "axbRcTE");
  EXPECT_EQ(doc.items[1]->style, doc.GetStyleById(3));
  EXPECT_EQ(doc.items[1]->kind, TEXTDOC_ITEM_TYPE_CHAREX);
  doc.currentStyle = doc.GetStyleById(0);
  doc.SetText(QEN_String("a\\b"), false);
  EXPECT_EQ(Kinds(doc), "a\\bE");
  EXPECT_EQ(doc.items[1]->kind, TEXTDOC_ITEM_TYPE_CHAR);
  EXPECT_EQ(doc.items[1]->style, nullptr);
}

TEST_F(TextDocTest, StyleTagsMatchCaseInsensitivelyAndSkipTheMinusOfUnquotedIds) {
  doc.SetHTMLText(QEN_String("<STYLE ID=\"0\" COLORFG=\"ff102030\">a"));
  EXPECT_EQ(doc.GetStyleById(0)->colorFG, 0xFF102030u);
  EXPECT_EQ(doc.items[0]->style, doc.GetStyleById(0));
  // An id that no style has makes a new style under the next free id.
  doc.SetHTMLText(QEN_String("<style id=-1 fontname=\"\" colorFG=\"ff00ff00\">b"));
  TextDocStyle* made = doc.GetStyleById(1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->colorFG, 0xFF00FF00u);
  EXPECT_EQ(made->fontHeight, 16.0f);
  EXPECT_EQ(doc.items[0]->style, made);
  // The same attributes again find the style instead of making another.
  doc.SetHTMLText(QEN_String("<style fontname=\"Arial\" fonth=\"16\" colorFG=\"ff00ff00\">c"));
  EXPECT_EQ(doc.items[0]->style, made);
  EXPECT_EQ(doc.GetStyleById(2), nullptr);
}

TEST_F(TextDocTest, TagGrammarEdges) {
  doc.SetHTMLText(QEN_String("a<br>b<unknown x=\"1\">c<br"));
  EXPECT_EQ(Kinds(doc), "aRbcE") << "a tag cut off at the end is not acted on";
  doc.SetHTMLText(QEN_String("<color fg=\"ff00ff00\">x"));
  ASSERT_EQ(Kinds(doc), "CxE");
  auto* color = static_cast<QEN_TextItem_Color*>(doc.items[0]);
  EXPECT_TRUE(color->hasForeground);
  EXPECT_FALSE(color->hasBackground);
  EXPECT_EQ(color->foreground, 0xFF00FF00u);
}

TEST_F(TextDocTest, VariablesFirstNameWinsIgnoringCase) {
  TextDoc::AddVariable(QEN_String("Name"), QEN_String("Ann"));
  TextDoc::AddVariable(QEN_String("NAME"), QEN_String("Bob"));
  EXPECT_STREQ(TextDoc::GetVariable(QEN_String("name")).CStr(), "Ann");
  EXPECT_TRUE(TextDoc::GetVariable(QEN_String("none")).IsEmpty());
  doc.SetHTMLText(QEN_String("hi <var id=\"name\">!"));
  EXPECT_EQ(Kinds(doc), "hi Ann!E");
  EXPECT_EQ(doc.items[3]->kind, TEXTDOC_ITEM_TYPE_CHAR);
  TextDoc::FreeVariables();
  EXPECT_TRUE(TextDoc::GetVariable(QEN_String("name")).IsEmpty());
}

TEST_F(TextDocTest, MaximumLengthLimitsCharactersButNotLineBreaks) {
  doc.SetMaxLen(5);
  doc.InsertText(QEN_String("abcdefg"), 0, false, false);
  EXPECT_EQ(Kinds(doc), "abcdE");
  doc.SetMaxLen(-1);
  doc.SetText(QEN_String("abcdef"), false);
  doc.SetMaxLen(3);
  EXPECT_EQ(Kinds(doc), "abE") << "the end item is kept";
  doc.DoAction(TEXTDOC_ACTION_END);
  EXPECT_EQ(doc.cursorPos, 2);
}

TEST_F(TextDocTest, LinksNeedAHandler) {
  doc.SetHTMLText(QEN_String("<link url=\"u\">a</link>"));
  EXPECT_EQ(Kinds(doc), "aE");
  host.handlers[TEXTDOC_EVENT_LINK_ENTER] = true;
  kt::LogCapture log;
  doc.SetHTMLText(QEN_String("<link url=\"one\">a<link url=\"two\">b</link>c</link>"));
  EXPECT_EQ(Kinds(doc), "LaLbLcE");
  EXPECT_TRUE(log.Contains("Link was opened"));
  EXPECT_STREQ(static_cast<QEN_TextItem_Link*>(doc.items[2])->url.CStr(), "two");
}

TEST_F(TextDocTest, WriterGivesTheExactTags) {
  EXPECT_STREQ(TextDoc::FormatColor(0xFF0000C8u).CStr(), "ff0000c8");
  doc.SetText(QEN_String("a b\n"), false);
  const char* s0 =
      "<style id=\"0\" fontname=\"Arial\" fontw=\"8.000000\" fonth=\"12.000000\" fontflags=\"0\" colorFG=\"ff000000\" "
      "colorBG=\"ffffffff\">";
  EXPECT_EQ(std::string(Html().CStr()), std::string(s0) + s0 + "a b<br>");
  EXPECT_EQ(std::string(Html(1, 2).CStr()), std::string(" ") + s0 + "b") << "each range starts with no style";
  QEN_String out;
  EXPECT_FALSE(doc.GetHTMLText(out, doc.GetItemCount(), 1));
  EXPECT_FALSE(doc.GetHTMLText(out, -1, 1));
}

TEST_F(TextDocTest, WrittenTextReadsBackWithItsStyles) {
  doc.NewStyle(4, QEN_String(""), 6, 9, 0, 0xFF00FF00u, 0xFF000000u);
  doc.SetText(QEN_String("ab\\4cd\te\nf"), true);
  const QEN_String html = Html();
  TextDoc other(nullptr, &host);
  tdtest::UseFixedMetrics(other);
  other.SetHTMLText(html);
  EXPECT_EQ(Kinds(other), Kinds(doc));
  const TextDocStyle* green = other.items[2]->style;
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->colorFG, 0xFF00FF00u);
  EXPECT_EQ(green->fontWidth, 6.0f);
  EXPECT_NE(green->id, 0);
}

TEST_F(TextDocTest, LoadReadsUtf16FilesAndRefusesOutsideNames) {
  kt::TempDir dir;
  const std::string folder = dir.path() + "/";
  std::string wide = "\xFF\xFE";
  for (char c : std::string("hi\nyou")) wide += c, wide += '\0';
  kt::WriteFileText(dir.File("wide.txt"), wide);
  kt::WriteFileText(dir.File("plain.txt"), "<br>ok");
  ASSERT_TRUE(doc.Load(QEN_String(folder.c_str()), QEN_String("wide.txt"), true, true));
  EXPECT_EQ(Kinds(doc), "hiRyouE");
  ASSERT_TRUE(doc.Load(QEN_String(folder.c_str()), QEN_String("plain.txt"), true, true));
  EXPECT_EQ(Kinds(doc), "RokE");
  kt::LogCapture log;
  for (const char* bad : {"../plain.txt", "/etc/passwd", "c:plain.txt", "a/../../plain.txt"})
    EXPECT_FALSE(doc.Load(QEN_String(folder.c_str()), QEN_String(bad), true, true)) << bad;
  EXPECT_FALSE(doc.Load(QEN_String(folder.c_str()), QEN_String("missing.txt"), true, true));
  EXPECT_EQ(Kinds(doc), "RokE") << "a failed load leaves the document alone";
}

// --- Undo stack

TEST_F(TextDocTest, PushDropsUndoneCommandsAndUndoRedoStopAtTheEnds) {
  for (const char* t : {"a", " ", "b", " "}) doc.InsertText(QEN_String(t), doc.GetItemCount() - 1, false, false);
  ASSERT_EQ(doc.undoRoot.commands.size(), 2u) << "typing merges up to the first character after a space";
  doc.Undo();
  doc.Undo();
  doc.Undo();  // position 0: nothing
  EXPECT_EQ(Kinds(doc), "E");
  doc.InsertText(QEN_String("z"), 0, false, false);
  EXPECT_EQ(doc.undoRoot.commands.size(), 1u);
  EXPECT_EQ(doc.undoRoot.position, 1);
  doc.Redo();  // nothing left to redo
  EXPECT_EQ(Kinds(doc), "zE");
}

TEST_F(TextDocTest, TypingMergesAndUndoRemovesTheLastWord) {
  int at = 0;
  for (const char* t : {"h", "i", " ", "y", "o"}) {
    doc.InsertText(QEN_String(t), at, false, false);
    ++at;
  }
  EXPECT_EQ(Kinds(doc), "hi yoE");
  ASSERT_EQ(doc.undoRoot.commands.size(), 2u);
  doc.DoAction(TEXTDOC_ACTION_UNDO);
  EXPECT_EQ(Kinds(doc), "hi E");
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_UNDO).back(), "@I0|@I3|@I2");
  doc.DoAction(TEXTDOC_ACTION_REDO);
  EXPECT_EQ(Kinds(doc), "hi yoE");
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_REDO).back(), "@I0|@I3|@I2");
}

TEST_F(TextDocTest, DeletionUndoRedoUndoKeepsTheSameItems) {
  doc.SetText(QEN_String("abcdef"), false);
  QEN_TextItem* c = doc.items[2];
  QEN_TextItem* d = doc.items[3];
  ASSERT_TRUE(doc.DeleteText(2, 2));
  EXPECT_EQ(Kinds(doc), "abefE");
  doc.Undo();
  EXPECT_EQ(Kinds(doc), "abcdefE");
  EXPECT_EQ(doc.items[2], c);
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_UNDO).back(), "@I1|@I2|@I2");
  doc.Redo();
  EXPECT_EQ(Kinds(doc), "abefE");
  doc.Undo();
  EXPECT_EQ(doc.items[2], c);
  EXPECT_EQ(doc.items[3], d);
}

TEST_F(TextDocTest, UndoGroupsNestAndUndoAsOne) {
  doc.DoAction(TEXTDOC_ACTION_BEGIN_UNDO_GROUP);
  doc.DoAction(TEXTDOC_ACTION_BEGIN_UNDO_GROUP);
  doc.InsertText(QEN_String("ab"), 0, false, false);
  doc.InsertText(QEN_String(" cd"), 2, false, false);
  doc.DoAction(TEXTDOC_ACTION_END_UNDO_GROUP);
  EXPECT_TRUE(doc.undoRoot.commands.empty());
  doc.DoAction(TEXTDOC_ACTION_END_UNDO_GROUP);
  ASSERT_EQ(doc.undoRoot.commands.size(), 1u);
  EXPECT_EQ(doc.undoRoot.commands[0]->kind, 2);
  doc.DoAction(TEXTDOC_ACTION_UNDO);
  EXPECT_EQ(Kinds(doc), "E");
  doc.DoAction(TEXTDOC_ACTION_REDO);
  EXPECT_EQ(Kinds(doc), "ab cdE");
}

// --- Layout numbers (no font: 8 x 12 per character)

TEST_F(TextDocTest, EmptyDocumentIsOneLineOfStyleHeight) {
  EXPECT_EQ(doc.GetLineCount(), 1);
  EXPECT_EQ(doc.GetLineHeight(0), 12.0f);
  EXPECT_EQ(doc.contentHeight, 12.0f);
}

TEST_F(TextDocTest, TabStopsAndLineBreaks) {
  doc.SetText(QEN_String("ab\tc\nxy"), false);
  EXPECT_EQ(doc.items[2]->width, 16.0f) << "a tab after two characters spans two columns";
  ASSERT_EQ(doc.GetLineCount(), 2);
  EXPECT_EQ(doc.GetLineStart(1), 5) << "the line break belongs to the line it ends";
  EXPECT_EQ(doc.lineWidths[0], 40.0f);
  EXPECT_EQ(doc.contentHeight, 24.0f);
  EXPECT_EQ(doc.GetCursorColumn(4), 5);
}

TEST_F(TextDocTest, WordWrapAndItsAbsence) {
  doc.SetSize(40, 100);
  doc.SetText(QEN_String("abcdefghijkl"), false);
  ASSERT_EQ(doc.GetLineCount(), 3);
  EXPECT_EQ(doc.GetLineStart(1), 5);
  EXPECT_EQ(doc.GetLineStart(2), 10);
  doc.SetWordWrap(0);
  EXPECT_EQ(doc.GetLineCount(), 1);
  EXPECT_EQ(doc.contentWidth, 13 * 8.0f);
  doc.SetWordWrap(1);
  doc.SetMultiline(false);
  doc.SetText(QEN_String("ab\ncd"), false);
  EXPECT_EQ(doc.GetLineCount(), 1) << "single-line mode keeps line breaks on the line";
}

TEST_F(TextDocTest, HitTestingAndScreenPositions) {
  doc.SetSize(200, 100);
  doc.SetText(QEN_String("abc\nde"), false);
  int pos = 0;
  QEN_TextItem* item = doc.ConvertScreenToPos(9, 3, &pos);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(item, doc.items[1]);
  doc.ConvertScreenToPos(150, 14, &pos);
  EXPECT_EQ(pos, 6) << "right of a row: after the last item of the row";
  doc.ConvertScreenToPos(300, 3, &pos);
  EXPECT_EQ(pos, -1) << "outside the view";
  float x = 0, y = 0;
  doc.ConvertPosToScreen(5, &x, &y);
  EXPECT_EQ(x, 8.0f);
  EXPECT_EQ(y, 12.0f) << "the y of the position's own line";
  EXPECT_EQ(doc.cursorPos, 0);
}

// --- Editing, cursor and scrolling

TEST_F(TextDocTest, InsertDeleteAndBackspaceRules) {
  doc.SetText(QEN_String("abcdefgh"), false);
  doc.InsertText(QEN_String("XY"), 5, false, false);
  EXPECT_EQ(doc.cursorPos, 5) << "the cursor stays before the inserted text";
  EXPECT_TRUE(doc.InsertText(QEN_String(""), 0, false, false));
  EXPECT_TRUE(doc.DeleteText(doc.GetItemCount() - 1, 1));
  EXPECT_EQ(Kinds(doc), "abcdeXYfghE") << "the end item is never deleted";
  doc.MoveCursor(0);
  EXPECT_FALSE(doc.DoAction(TEXTDOC_ACTION_BACKSPACE));
  doc.MoveCursor(3);
  EXPECT_TRUE(doc.DoAction(TEXTDOC_ACTION_BACKSPACE));
  EXPECT_EQ(Kinds(doc), "abdeXYfghE");
  EXPECT_EQ(doc.cursorPos, 2);
  EXPECT_FALSE(doc.DoAction(21));
  TextDoc one(nullptr, &host);
  EXPECT_FALSE(one.DeleteText(0, 1));
}

TEST_F(TextDocTest, VerticalMovesKeepTheColumn) {
  doc.SetText(QEN_String("abcdef\nab\nabcdef"), false);
  doc.MoveCursor(4);
  EXPECT_TRUE(doc.DoAction(TEXTDOC_ACTION_UP));
  EXPECT_EQ(doc.cursorPos, 4) << "UP on the first line changes nothing";
  doc.DoAction(TEXTDOC_ACTION_DOWN);
  EXPECT_EQ(doc.cursorPos, 9) << "a short line: its last item";
  doc.DoAction(TEXTDOC_ACTION_DOWN);
  EXPECT_EQ(doc.cursorPos, 14) << "back in the kept column";
  doc.DoAction(TEXTDOC_ACTION_DOWN);
  EXPECT_EQ(doc.cursorPos, 14);
  doc.DoAction(TEXTDOC_ACTION_BEGIN_OF_LINE);
  EXPECT_EQ(doc.cursorPos, 10);
  doc.DoAction(TEXTDOC_ACTION_END_OF_LINE);
  EXPECT_EQ(doc.cursorPos, 16);
}

TEST_F(TextDocTest, WordMoves) {
  doc.SetText(QEN_String("one two, three"), false);
  doc.MoveCursor(0);
  doc.DoAction(TEXTDOC_ACTION_WORD_LEFT);
  EXPECT_EQ(doc.cursorPos, 0);
  doc.DoAction(TEXTDOC_ACTION_WORD_RIGHT);
  EXPECT_EQ(doc.cursorPos, 3);
  doc.DoAction(TEXTDOC_ACTION_WORD_RIGHT);
  EXPECT_EQ(doc.cursorPos, 7);
  doc.MoveCursor(10);
  doc.DoAction(TEXTDOC_ACTION_WORD_RIGHT);
  EXPECT_EQ(doc.cursorPos, 14) << "inside the last word: to the end item";
  doc.DoAction(TEXTDOC_ACTION_WORD_LEFT);
  EXPECT_EQ(doc.cursorPos, 9);
}

TEST_F(TextDocTest, ScrollingFollowsTheCursorAndFiresEvents) {
  doc.SetSize(40, 24);  // five characters, two lines
  doc.SetWordWrap(0);
  doc.SetText(QEN_String("a\nb\nc\nd\nabcdefghij"), false);
  host.events.clear();
  doc.MoveCursor(doc.GetItemCount() - 1);
  EXPECT_EQ(doc.firstVisibleLine, 3);
  EXPECT_EQ(doc.lastVisibleLine, 4);
  const std::string handle = "@I" + std::to_string(doc.GetHandle());
  ASSERT_FALSE(host.Of(TEXTDOC_EVENT_SCROLLV).empty());
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_SCROLLV).back(), handle);
  EXPECT_LT(doc.scrollX, 0.0f);
  EXPECT_EQ(host.Of(TEXTDOC_EVENT_SCROLLH).back(), handle);
  doc.SetScrollNY(2);
  EXPECT_EQ(doc.scrollNY, 1.0f);
  doc.SetScrollNY(-1);
  EXPECT_EQ(doc.scrollNY, 0.0f);
  EXPECT_EQ(doc.firstVisibleLine, 0);
}

TEST_F(TextDocTest, CopyAndPasteThroughActionEighteen) {
  doc.SetText(QEN_String("hello"), false);
  doc.selectionBegin = 3;
  doc.selectionEnd = 1;
  doc.DoAction(TEXTDOC_ACTION_COPY);
  EXPECT_STREQ(doc.clipboard.CStr(), "ell");
  doc.MoveCursor(5);
  EXPECT_TRUE(doc.DoAction(18));
  EXPECT_EQ(Kinds(doc), "helloellE");
}

// --- Properties, statistics, queries and search

TEST_F(TextDocTest, PropertiesReadBackAndReadOnlyOnesRefuse) {
  QEN_ScriptValue v, out;
  v.SetInt(250);
  EXPECT_TRUE(doc.SetProperty(TEXTDOC_BLINK_TIME, v));
  EXPECT_TRUE(doc.GetProperty(TEXTDOC_BLINK_TIME, out));
  EXPECT_EQ(out.GetInt(), 250);
  v.SetFloat(5.0f);
  EXPECT_FALSE(doc.SetProperty(TEXTDOC_CURSOR_XF, v));
  EXPECT_FALSE(doc.SetProperty(35, v));
  EXPECT_FALSE(doc.GetProperty(35, out));
  v.SetUInt(0x180);
  doc.SetProperty(TEXTDOC_ALPHA, v);
  doc.GetProperty(TEXTDOC_ALPHA, out);
  EXPECT_EQ(out.GetInt(), 128);
  v.SetInt(77);
  doc.SetProperty(TEXTDOC_NUM_LINES_STYLE, v);
  doc.GetProperty(TEXTDOC_NUM_LINES_STYLE, out);
  EXPECT_EQ(out.GetInt(), -1);
  v.SetFloat(0.5f);
  doc.SetProperty(TEXTDOC_SCROLL_DELTA, v);
  doc.GetProperty(TEXTDOC_SCROLL_DELTA, out);
  EXPECT_FLOAT_EQ(out.GetFloat(), 0.5f);
  EXPECT_EQ(doc.GetStat(99), 0.0f);
}

TEST_F(TextDocTest, ScaleFactorLaysOutOnlyWhenItChanges) {
  doc.SetText(QEN_String("ab"), false);
  QEN_ScriptValue v;
  v.SetFloat(1.0f);
  doc.items[0]->width = 99.0f;  // a layout would overwrite it
  doc.SetProperty(TEXTDOC_SCALE_FACTOR, v);
  EXPECT_EQ(doc.items[0]->width, 99.0f);
  v.SetFloat(2.0f);
  doc.SetProperty(TEXTDOC_SCALE_FACTOR, v);
  EXPECT_EQ(doc.items[0]->width, 8.0f);
}

TEST_F(TextDocTest, StatisticsCountWordsBeforeSpacesAndLineBreaks) {
  doc.SetText(QEN_String("one two\nthree_3 ,x\t"), false);
  EXPECT_EQ(doc.GetStat(TEXTDOC_STAT_NUM_WORDS), 4.0f);
  EXPECT_EQ(doc.GetStat(TEXTDOC_STAT_NUM_RETURNS), 1.0f);
  EXPECT_EQ(doc.GetStat(TEXTDOC_STAT_NUM_SPACES), 2.0f);
  EXPECT_EQ(doc.GetStat(5), 1.0f);
  EXPECT_EQ(doc.GetStat(TEXTDOC_STAT_NUM_CHARS), 18.0f);
  EXPECT_EQ(doc.GetStat(TEXTDOC_STAT_NUM_ITEMS), 20.0f);
  EXPECT_EQ(doc.GetStat(TEXTDOC_STAT_NUM_LINES), 2.0f);
  EXPECT_EQ(doc.GetLineNumItems(0), 7);
  EXPECT_EQ(doc.GetLineFromPos(9), 1);
  EXPECT_EQ(doc.GetLineFromPos(-1), -1);
}

TEST_F(TextDocTest, SearchRetriesAfterAPartialMatch) {
  struct Case {
    const char* text;
    const char* find;
    int start, end;
    bool matchCase, wholeWord;
    int expected;
  } cases[] = {
      {"aab", "ab", 0, -1, false, false, 1},   {"xAB", "ab", 0, -1, false, false, 1},
      {"xAB", "ab", 0, -1, true, false, -1},   {"ab ab ab", "ab", 10, 0, false, false, 6},
      {"cab ab", "ab", 0, -1, false, true, 4}, {"abc ab", "ab", 0, -1, false, true, 4},
      {"ab", "abc", 0, -1, false, false, -1},  {"a b", "", 0, -1, false, false, -1},
  };
  for (const Case& c : cases) {
    doc.SetText(QEN_String(c.text), false);
    EXPECT_EQ(doc.FindText(QEN_String(c.find), c.start, c.end, c.matchCase, c.wholeWord, false, 0, QEN_String()),
              c.expected)
        << c.text << " / " << c.find;
  }
}

TEST_F(TextDocTest, ReplaceAllKeepsAdjacentMatchesAndUndoesAsOne) {
  doc.SetText(QEN_String("aaaa"), false);
  EXPECT_EQ(doc.FindText(QEN_String("a"), 0, -1, false, false, false, 2, QEN_String("bb")), 4);
  EXPECT_EQ(Plain(), "bbbbbbbb");
  doc.SetText(QEN_String("abab-ab"), false);
  EXPECT_EQ(doc.FindText(QEN_String("ab"), 0, -1, false, false, false, 2, QEN_String("")), 3);
  EXPECT_EQ(Plain(), "-");
  doc.Undo();
  EXPECT_EQ(Plain(), "abab-ab");
  doc.Redo();
  EXPECT_EQ(Plain(), "-");
  doc.SetText(QEN_String("one two"), false);
  EXPECT_EQ(doc.FindText(QEN_String("two"), 0, -1, false, false, false, 1, QEN_String("2")), 4);
  EXPECT_EQ(Plain(), "one 2");
}

TEST_F(TextDocTest, StylesByPosition) {
  doc.NewStyle(2, QEN_String(""), 4, 4, 0, 0xFF00FF00u, 0);
  doc.SetText(QEN_String("ab\ncd"), false);
  doc.MoveCursor(1);
  doc.ApplyStyleFromPos(3, 2, 2);
  EXPECT_EQ(doc.items[3]->style, doc.GetStyleById(2));
  EXPECT_EQ(doc.items[2]->style, nullptr);
  doc.Relayout();
  EXPECT_EQ(doc.GetStyleFromPos(4), doc.GetStyleById(2));
  EXPECT_EQ(doc.cursorPos, 1) << "the cursor comes back";
  doc.ApplyStyleFromPos(0, 1, 9);  // no such style: nothing
  EXPECT_EQ(doc.items[0]->style, doc.GetStyleById(0));
}

}  // namespace
