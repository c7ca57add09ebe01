#include "api/core/text_backends.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/runtime/qen_script_value.h"

namespace {

std::string Format(const char* format, const QEN_ScriptValue& value) {
  return FormatWithValue(QEN_String(format), &value).CStr();
}

TEST(TextBackends, FormatWithValueTakesOneConversionOfTheKinds) {
  QEN_ScriptValue i, f, l, s;
  i.SetInt(255);
  f.SetFloat(3.14159f);
  l.SetLong(0xFFFFFFFFu, 0x7FFFFFFFu);
  s.SetString(QEN_String("ok"));
  struct Case {
    const char* format;
    const QEN_ScriptValue* value;
    const char* expected;
  } cases[] = {
      {"%5.2f", &f, " 3.14"},
      {"%X", &i, "FF"},  // letters in either case
      {"%D|%%", &i, "255|%"},
      {"%-6S|", &s, "ok    |"},
      {"%ld", &l, "9223372036854775807"},
      {"%LD", &l, "9223372036854775807"},
      {"%lf", &f, "3.141590"},
      {"%c", &i, "\xff"},
      {"100%%", &i, "100%%"},  // no conversion: the format itself
      {"%e", &f, "%e"},
      {"%n", &i, ""},  // refused
      {"%*d", &i, ""},
      {"%d %d", &i, ""},
      {"%d %e", &i, ""},
      {"%hd", &i, ""},
      {"%lx", &i, ""},
      {"%1000d", &i, ""},
      {"%", &i, ""},
      {"", &i, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, *c.value), c.expected) << c.format;
  // Pieces stop at 255 characters.
  EXPECT_EQ(Format("%0300d", i).size(), 255u);
  EXPECT_EQ(Format("%300s", s).size(), 255u);
}

TEST(TextBackends, SplitTextTable) {
  struct Case {
    const char* text;
    const char* separators;
    const char* quotes;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b", ",", "", {"a", "", "b"}},
      {",a", ",", "", {"", "a"}},
      {"a,", ",", "", {"a"}},
      {"a,,,", ",", "", {"a", "", ""}},
      {"x,'y,z'", ",", "'", {"x", "y,z"}},
      {"x,'y,z", ",", "'", {"x", "y,z"}},
      {"'a\"b',c", ",", "'\"", {"ab,c"}},  // any quote closes
      {"ab", "", "", {"a", "b"}},
      {"a'bc'd", "", "'", {"a", "bc", "d"}},
      {"p|q,r", "|,", "", {"p", "q", "r"}},
      {"", ",", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    SplitText(QEN_String(c.text), QEN_String(c.separators), QEN_String(c.quotes),
              [&got](const QEN_String& piece) { got.push_back(piece.CStr()); });
    EXPECT_EQ(got, c.pieces) << c.text << " / " << c.separators;
  }
  // UTF-16 text splits as units and gives UTF-16 pieces.
  std::vector<QEN_String> wide;
  SplitText(QEN_String(u"\u20ac,b"), QEN_String(","), QEN_String(""),
            [&wide](const QEN_String& piece) { wide.push_back(piece); });
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_TRUE(wide[0].IsWide());
  EXPECT_EQ(wide[0].GetWideText()[0], u'\u20ac');
}

// A bare "%d" or "%s" is written without the printer; "%1d" and "%.255s"
// print the same text through it, so both must agree for every value.
TEST(TextBackends, BareConversionsAgreeWithPrintedOnes) {
  std::vector<QEN_ScriptValue> values(12);
  const int32_t ints[] = {0, 7, -1, 10, -10, 99999, 2147483647, -2147483647 - 1};
  for (int k = 0; k < 8; ++k) values[k].SetInt(ints[k]);
  values[8].SetFloat(-2.75f);
  values[9].SetString(QEN_String("12 apples"));
  values[10].SetString(QEN_String(std::string(300, 'w').c_str()));
  values[11].SetString(QEN_String(u"wide\u00e9"));
  const std::string long_literal(260, 'z');
  for (const QEN_ScriptValue& v : values) {
    EXPECT_EQ(Format("a%%%db%%", v), Format("a%%%1db%%", v));
    EXPECT_EQ(Format("%D", v), Format("%1d", v));
    EXPECT_EQ(Format("<%s>", v), Format("<%.255s>", v));
    EXPECT_EQ(Format("%S%%", v), Format("%.255s%%", v));
    EXPECT_EQ(Format((long_literal + "%d").c_str(), v), Format((long_literal + "%1d").c_str(), v));
    EXPECT_EQ(Format(("%s" + long_literal).c_str(), v), Format(("%.255s" + long_literal).c_str(), v));
  }
  EXPECT_STREQ(FormatWithValue(QEN_String("[%d]"), nullptr).CStr(), "[0]");
  EXPECT_STREQ(FormatWithValue(QEN_String("[%s]"), nullptr).CStr(), "[]");
}

TEST(TextBackends, SplitTextGivesTheSamePiecesForNarrowAndWideTexts) {
  struct Case {
    const char* text;
    const char* separators;
    const char* quotes;
  } cases[] = {
      {"a;b;;c;", ";", ""}, {"x,'y,z',\"w\"", ",", "'\""}, {"ab'cd'e", "", "'"}, {";;x;", ";", ""},
      {"q", "", ""},        {"p|q,r", "|,", ""},           {"'open,end", ",", "'"}, {"a b", " ", ""},
  };
  auto wide = [](const char* text) {
    std::u16string units;
    for (const char* c = text; *c; ++c) units += static_cast<char16_t>(static_cast<uint8_t>(*c));
    return QEN_String(units.c_str());
  };
  for (const Case& c : cases) {
    std::vector<std::string> narrow_pieces, wide_pieces;
    SplitText(QEN_String(c.text), QEN_String(c.separators), QEN_String(c.quotes),
              [&](const QEN_String& piece) {
                EXPECT_NE(piece.GetText(), nullptr);  // empty pieces are empty texts, not null ones
                narrow_pieces.push_back(piece.CStr());
              });
    // Wide sets against narrow text, and wide text against narrow sets.
    SplitText(QEN_String(c.text), wide(c.separators), wide(c.quotes),
              [&](const QEN_String& piece) { wide_pieces.push_back(piece.CStr()); });
    EXPECT_EQ(narrow_pieces, wide_pieces) << c.text;
    wide_pieces.clear();
    SplitText(wide(c.text), QEN_String(c.separators), QEN_String(c.quotes), [&](const QEN_String& piece) {
      QEN_String narrow = piece;
      narrow.ToNarrow();
      wide_pieces.push_back(narrow.CStr());
    });
    EXPECT_EQ(narrow_pieces, wide_pieces) << c.text;
  }
  // Zero bytes inside a narrow text are left out of its pieces.
  QEN_String with_zero;
  char* bytes = with_zero.Reserve(5);
  std::memcpy(bytes, "a\0b;c", 6);
  with_zero.SetLength(5);
  std::vector<std::string> got;
  SplitText(with_zero, QEN_String(";"), QEN_String(""),
            [&got](const QEN_String& piece) { got.push_back(std::string(piece.CStr(), piece.GetLength())); });
  EXPECT_EQ(got, (std::vector<std::string>{"ab", "c"}));
}

TEST(TextBackends, DatesPrintNamesBeforeNumbersAndParseNamedFields) {
  DateRecord date;
  EXPECT_STREQ(SysTimeToString(date, "ddd DD mmm YYYY").CStr(), "Sunday 00  0000");
  date.year = 2024;
  date.month = 8;
  date.day = 5;
  date.dayOfWeek = 1;
  date.hour = 9;
  date.minute = 7;
  date.millisecond = 123;
  EXPECT_STREQ(SysTimeToString(date, "ddd DD mmm MM YYYY YY hh:mm:ss.ms").CStr(),
               "Monday 05 Agust 08 2024 124 09:07:00.123");
  date.dayOfWeek = 7;
  date.month = 13;
  EXPECT_STREQ(SysTimeToString(date, "[ddd][mmm]").CStr(), "[Sunday][]");

  DateRecord parsed;
  parsed.second = 59;
  parsed.dayOfWeek = 3;
  SysTimeFromText(parsed, "DD/MM/YYYY hh:mm", "12/03/2024 10:30");
  EXPECT_EQ(parsed.day, 12);
  EXPECT_EQ(parsed.month, 3);
  EXPECT_EQ(parsed.year, 2024);
  EXPECT_EQ(parsed.hour, 10);
  EXPECT_EQ(parsed.minute, 30);
  EXPECT_EQ(parsed.second, 59);
  EXPECT_EQ(parsed.dayOfWeek, 3);
  SysTimeFromText(parsed, "DD/MM/YY", "25/12/99");
  EXPECT_EQ(parsed.year, 1999);
  SysTimeFromText(parsed, "x|ms", "skip|42abc");
  EXPECT_EQ(parsed.millisecond, 42);
}

class MessageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("kolven-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    FreeTextObjects();
    std::filesystem::remove_all(folder_);
  }
  void Write(const char* name, const std::string& bytes) { std::ofstream(folder_ / name, std::ios::binary) << bytes; }
  QEN_String Folder() const { return QEN_String((folder_.string() + "/").c_str()); }

  std::filesystem::path folder_;
};

TEST_F(MessageFiles, CollectionsStopAtTheFirstEmptyLine) {
  Write("eight.txt", "one\r\ntwo\r\n\r\nthree\r\n");
  std::string wide = "\xff\xfe";
  for (char16_t c : std::u16string(u"a\u20ac\r\nb\r\n"))
    wide += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  Write("wide.txt", wide);
  StrCollection* eight = LoadStrCollection(Folder(), "eight.txt", nullptr);
  ASSERT_NE(eight, nullptr);
  ASSERT_EQ(eight->texts.size(), 2u);
  EXPECT_STREQ(eight->texts[1].CStr(), "two");
  EXPECT_FALSE(eight->texts[0].IsWide());
  EXPECT_EQ(FindStrCollection(eight->handle), eight);
  StrCollection* sixteen = LoadStrCollection(Folder(), "wide.txt", nullptr);
  ASSERT_NE(sixteen, nullptr);
  ASSERT_EQ(sixteen->texts.size(), 2u);
  ASSERT_TRUE(sixteen->texts[0].IsWide());
  EXPECT_EQ(std::u16string(sixteen->texts[0].WCStr()), u"a\u20ac");
  EXPECT_EQ(LoadStrCollection(Folder(), "none.txt", nullptr), nullptr);
  EngineHandle handle = eight->handle;
  DeleteStrCollection(eight);
  EXPECT_EQ(FindStrCollection(handle), nullptr);
  EXPECT_EQ(TextObjectCount(), 1u);
}

TEST_F(MessageFiles, MessageTextByLineOrWhole) {
  Write("m.txt", "first\r\nsecond\nthird\r\n\r\n");
  Write("tiny.txt", "ab");
  QEN_String out;
  ASSERT_TRUE(LoadMessageText(Folder(), "m.txt", 2, out));
  EXPECT_STREQ(out.CStr(), "second");
  ASSERT_TRUE(LoadMessageText(Folder(), "m.txt", 0, out));
  EXPECT_STREQ(out.CStr(), "first\r\nsecond\nthird");
  ASSERT_TRUE(LoadMessageText(Folder(), "m.txt", 7, out));
  EXPECT_STREQ(out.CStr(), "");
  EXPECT_FALSE(LoadMessageText(Folder(), "tiny.txt", 1, out));
  EXPECT_FALSE(LoadMessageText(Folder(), "none.txt", 1, out));
}

TEST(TextBackends, DateObjectsLiveInTheirListUntilFreed) {
  SysTime* a = NewSysTime(nullptr);
  SysTime* b = NewSysTime(nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->date.year, 0);
  EngineHandle handle = a->handle;
  EXPECT_EQ(FindSysTime(handle), a);
  DeleteSysTime(a);
  EXPECT_EQ(FindSysTime(handle), nullptr);
  DeleteSysTime(a);  // no longer listed: nothing happens
  FreeTextObjects();
  EXPECT_EQ(TextObjectCount(), 0u);
}

}  // namespace
