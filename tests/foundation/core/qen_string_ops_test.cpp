// Text operations of the engine string: formatting, trimming, cutting,
// searching, replacing, tokens, splitting and counting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/qen_string.h"

#include "tests/foundation/foundation_test_helpers.h"

namespace {

// The text of either width, widened, so one table covers both widths.
std::u16string Units(const QEN_String& s) {
  QEN_String copy(s);
  copy.ToWide();
  return std::u16string(copy.WCStr(), static_cast<size_t>(copy.GetLength()));
}

using ftest::Narrow;

// Runs a check on the narrow form and on the wide form of one ASCII text.
template <class Check>
void ForBothWidths(const char* text, Check check) {
  QEN_String narrow(text);
  QEN_String wide(narrow);
  wide.ToWide();
  {
    SCOPED_TRACE("narrow");
    check(narrow);
  }
  {
    SCOPED_TRACE("wide");
    check(wide);
  }
}

void ExpectSameWidthExact(const QEN_String& source, const QEN_String& result) {
  if (result.GetLength() == 0) return;
  EXPECT_EQ(result.IsWide(), source.IsWide());
  EXPECT_EQ(result.GetCapacity(), result.GetLength() + 1);
}

}  // namespace

TEST(QenStringFormat, FormatsAndCutsBackToExactSize) {
  QEN_String s;
  s.Format("%s=%d %05.1f %x", "n", 42, 3.14159, 255u);
  EXPECT_EQ(Narrow(s), "n=42 003.1 ff");
  EXPECT_EQ(s.GetCapacity(), s.GetLength() + 1);

  s.Format(nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetText(), nullptr);
}

TEST(QenStringFormat, LongArgumentsAreNeverCut) {
  for (int length : {4095, 4097, 20000}) {
    SCOPED_TRACE(length);
    std::string big(static_cast<size_t>(length), 'y');
    QEN_String s;
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), length + 2);
    EXPECT_EQ(Narrow(s), "<" + big + ">");
  }
}

TEST(QenStringFormat, MayFormatItsOwnText) {
  QEN_String s("abc");
  s.Format("%s-%s", s.CStr(), s.CStr());
  EXPECT_EQ(Narrow(s), "abc-abc");
}

TEST(QenStringTrim, WhiteSpaceIsTheCLocaleSet) {
  struct Case {
    const char* text;
    const char16_t* left;
    const char16_t* right;
    const char16_t* removed;
  };
  const Case cases[] = {
      {"   ", u"", u"", u""},
      {"", u"", u"", u""},
      {" \t\na b\v\f\r ", u"a b\v\f\r ", u" \t\na b", u"ab"},
      {"x\t ", u"x\t ", u"x", u"x"},
      {"\xA0x\xA0", u"\uFFA0x\uFFA0", u"\uFFA0x\uFFA0", u"\uFFA0x\uFFA0"},  // 0xA0 is no white space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ForBothWidths(c.text, [&](const QEN_String& s) {
      EXPECT_EQ(Units(s.TrimLeft()), c.left);
      EXPECT_EQ(Units(s.TrimRight()), c.right);
      EXPECT_EQ(Units(s.RemoveSpaces()), c.removed);
      ExpectSameWidthExact(s, s.TrimLeft());
      ExpectSameWidthExact(s, s.RemoveSpaces());
    });
  }
}

TEST(QenStringCut, MidLeftRightClipToTheText) {
  struct Case {
    const char* name;
    QEN_String (*cut)(const QEN_String&);
    const char16_t* result;
  };
  const Case cases[] = {
      {"Mid(1,-1)", [](const QEN_String& s) { return s.Mid(1, -1); }, u"ello"},
      {"Mid(1,2)", [](const QEN_String& s) { return s.Mid(1, 2); }, u"el"},
      {"Mid(3,99)", [](const QEN_String& s) { return s.Mid(3, 99); }, u"lo"},
      {"Mid(10,2)", [](const QEN_String& s) { return s.Mid(10, 2); }, u""},
      {"Mid(5)", [](const QEN_String& s) { return s.Mid(5); }, u""},
      {"Mid(2,-5)", [](const QEN_String& s) { return s.Mid(2, -5); }, u""},
      {"Mid(1,INT_MAX)", [](const QEN_String& s) { return s.Mid(1, 2147483647); }, u"ello"},
      {"Left(2)", [](const QEN_String& s) { return s.Left(2); }, u"he"},
      {"Left(99)", [](const QEN_String& s) { return s.Left(99); }, u"hello"},
      {"Left(0)", [](const QEN_String& s) { return s.Left(0); }, u""},
      {"Left(-1)", [](const QEN_String& s) { return s.Left(-1); }, u""},
      {"Right(2)", [](const QEN_String& s) { return s.Right(2); }, u"lo"},
      {"Right(-1)", [](const QEN_String& s) { return s.Right(-1); }, u"hello"},
      {"Right(99)", [](const QEN_String& s) { return s.Right(99); }, u"hello"},
      {"Insert(0)", [](const QEN_String& s) { return s.Insert(0, QEN_String(">")); }, u">hello"},
      {"Insert(5)", [](const QEN_String& s) { return s.Insert(5, QEN_String(u"!")); }, u"hello!"},
      {"Insert(2,empty)", [](const QEN_String& s) { return s.Insert(2, QEN_String()); }, u"hello"},
      {"Delete(1,3)", [](const QEN_String& s) { return s.Delete(1, 3); }, u"ho"},
      {"Delete(0,5)", [](const QEN_String& s) { return s.Delete(0, 5); }, u""},
      {"Delete(4,1)", [](const QEN_String& s) { return s.Delete(4, 1); }, u"hell"},
      {"Reverse", [](const QEN_String& s) { return s.Reverse(); }, u"olleh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForBothWidths("hello", [&](const QEN_String& s) {
      QEN_String result = c.cut(s);
      EXPECT_EQ(Units(result), c.result);
      ExpectSameWidthExact(s, result);
    });
  }
}

TEST(QenStringCut, InsertConvertsTheTextToTheStringsWidth) {
  QEN_String narrow("ab");
  QEN_String r = narrow.Insert(1, QEN_String(u"\u0141"));
  EXPECT_EQ(Narrow(r), "a\x41" "b");
  QEN_String wide(u"ab");
  r = wide.Insert(1, QEN_String("\xE9"));
  EXPECT_EQ(Units(r), u"a\uFFE9b");
}

TEST(QenStringFind, PositionsCaseAndWholeWords) {
  struct Case {
    const char* text;
    const char* find;
    bool case_sensitive;
    int start;
    bool whole_word;
    int position;
  };
  const Case cases[] = {
      {"abc", "b", true, 0, false, 2},
      {"abc", "b", true, 2, false, 0},
      {"abc", "B", true, 0, false, 0},
      {"abc", "B", false, 0, false, 2},
      {"abcabc", "abc", true, 1, false, 4},
      {"abc", "abc", true, -3, false, 1},
      {"abc", "", true, 0, false, 0},
      {"", "a", true, 0, false, 0},
      {"abc", "abcd", true, 0, false, 0},
      {"cat food", "cat", true, 0, true, 1},
      {"concat", "cat", true, 0, true, 0},
      {"cat_s", "cat", true, 0, true, 0},
      {"cat9", "cat", true, 0, true, 1},
      {"concat cat", "cat", true, 0, true, 8},
      {"xcatcat cat", "cat", true, 0, true, 9},
      {"the CAT.", "cat", false, 0, true, 5},
      {"a cat", "cat", true, 3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.find);
    ForBothWidths(c.text, [&](const QEN_String& s) {
      EXPECT_EQ(s.Find(QEN_String(c.find), c.case_sensitive, c.start, c.whole_word), c.position);
    });
  }
  // A narrow search text is widened for a wide string.
  EXPECT_EQ(QEN_String(u"x\u00e9y").Find(QEN_String("y")), 3);
  EXPECT_EQ(QEN_String(u"\uFFE9").Find(QEN_String("\xE9")), 1);
}

TEST(QenStringReplace, ExactMatchesAndWholeWordRules) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    int start;
    bool whole_word;
    const char* extra;
    const char16_t* result;
  };
  const Case cases[] = {
      {"cat cat9", "cat", "dog", 0, true, nullptr, u"dog cat9"},
      {"xcat", "cat", "dog", 0, true, nullptr, u"xcat"},
      {"9cat", "cat", "dog", 0, true, nullptr, u"9cat"},
      {"cat", "cat", "dog", 0, true, nullptr, u"dog"},
      {"cat.cat", "cat", "dog", 0, true, nullptr, u"dog.dog"},
      {"cat.cat", "cat", "dog", 0, true, ".", u"cat.cat"},
      {"Cat cat", "cat", "dog", 0, false, nullptr, u"Cat dog"},
      {"aaaa", "aa", "b", 0, false, nullptr, u"bb"},
      {"abcabc", "abc", "", 0, false, nullptr, u""},
      {"abcabc", "abc", "x", 1, false, nullptr, u"abcx"},
      {"abc", "abc", "x", 3, false, nullptr, u"abc"},
      {"abc", "", "x", 0, false, nullptr, u"abc"},
      {"ab", "abc", "x", 0, false, nullptr, u"ab"},
      {"a.b", ".", "..", 0, false, nullptr, u"a..b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.search);
    ForBothWidths(c.text, [&](const QEN_String& s) {
      QEN_String result = s.Replace(QEN_String(c.search), QEN_String(c.replacement), c.start, c.whole_word, c.extra);
      EXPECT_EQ(Units(result), c.result);
      ExpectSameWidthExact(s, result);
    });
  }
  QEN_String wide(u"\u20ac1\u20ac");
  EXPECT_EQ(Units(wide.Replace(QEN_String("1"), QEN_String(u"\u00e9"))), u"\u20ac\u00e9\u20ac");
}

TEST(QenStringToken, TokensUpToTheNextDelimiter) {
  struct Case {
    const char* text;
    int start;
    const char* delimiters;
    const char16_t* token;
    int next;
  };
  const Case cases[] = {
      {"a;b", 0, ";", u"a", 2},
      {"a;b", 2, ";", u"b", -1},
      {"a;b", 3, ";", u"", -1},
      {"a;b", 99, ";", u"", -1},
      {";b", 0, ";", u"", 1},
      {"1|2/3", 2, "|/", u"2", 4},
      {"abc", 0, "", u"abc", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
    ForBothWidths(c.text, [&](const QEN_String& s) {
      int next = 12345;
      EXPECT_EQ(Units(s.GetToken(c.start, QEN_String(c.delimiters), next)), c.token);
      EXPECT_EQ(next, c.next);
    });
  }
}

TEST(QenStringSplit, SeparatorsQuotesAndCapacity) {
  struct Case {
    const char* text;
    int capacity;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"a,b", 8, {"a", "b"}},
      {"a,,b", 8, {"a", "", "b"}},
      {",a", 8, {"", "a"}},
      {"a,", 8, {"a"}},
      {"a,,", 8, {"a", ""}},
      {"'x,y',z", 8, {"x,y", "z"}},
      {"z,'x,y'", 8, {"z", "x,y"}},
      {"ab'c,d", 8, {"abc,d"}},  // an unclosed quote runs to the end
      {"''", 8, {}},
      {"a|b,c", 8, {"a", "b", "c"}},
      {"a,b,c,d", 2, {"a", "b"}},
      {"a,,,,b", 3, {"a", "", ""}},
      {"a,b", 0, {}},
      {"", 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<QEN_String> fields(8);
    int count = c.capacity;
    QEN_String(c.text).Split(",|", "'", fields.data(), count);
    ASSERT_EQ(count, static_cast<int>(c.fields.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(Narrow(fields[static_cast<size_t>(i)]), c.fields[static_cast<size_t>(i)]);
  }
  std::vector<QEN_String> fields(4);
  int count = 4;
  QEN_String(u"a b").Split(" ", nullptr, fields.data(), count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Narrow(fields[1]), "b");
}

TEST(QenStringCount, OccurrencesInARange) {
  ForBothWidths("aaaa", [](const QEN_String& s) {
    EXPECT_EQ(s.Count(QEN_String("aa"), 0, 4), 3);
    EXPECT_EQ(s.Count(QEN_String("aa"), 1, 1), 1);
    EXPECT_EQ(s.Count(QEN_String("aa"), 0, 100), 3);
    EXPECT_EQ(s.Count(QEN_String("aa"), 0, 0), 0);
    EXPECT_EQ(s.Count(QEN_String(""), 0, 4), 0);
    EXPECT_EQ(s.Count(QEN_String("aaaaa"), 0, 4), 0);
    EXPECT_EQ(s.CountChar('a', 1, 2), 2);
    EXPECT_EQ(s.CountChar('a', 0, 99), 4);
    EXPECT_EQ(s.CountChar('b', 0, 4), 0);
  });
  EXPECT_EQ(QEN_String().Count(QEN_String("a"), 0, 4), 0);
  EXPECT_EQ(QEN_String(u"\u20acx\u20ac").CountChar('x', 0, 3), 1);
}

TEST(QenStringFindChar, FirstIndexInARange) {
  ForBothWidths("abcabc", [](const QEN_String& s) {
    EXPECT_EQ(s.FindChar('c'), 2);
    EXPECT_EQ(s.FindChar('c', 3), 5);
    EXPECT_EQ(s.FindChar('c', 3, 5), -1);
    EXPECT_EQ(s.FindChar('a', 4, 2), -1);
    EXPECT_EQ(s.FindChar('z'), -1);
    EXPECT_EQ(s.FindChar('a', 0, 99), 0);
    EXPECT_EQ(s.FindWideChar(u'b', 2), 4);
  });
  EXPECT_EQ(QEN_String(u"x\u20ac").FindWideChar(u'\u20ac'), 1);
  EXPECT_EQ(QEN_String("x\xAC").FindWideChar(u'\u20ac'), -1);
  EXPECT_EQ(QEN_String("x\xAC").FindWideChar(u'\uFFAC'), 1);
}

TEST(QenStringMisc, FillHashAndIsInteger) {
  QEN_String s("abc");
  s.Fill('z');
  EXPECT_EQ(Narrow(s), "zzz");
  QEN_String w(u"ab");
  w.Fill(static_cast<char>(0xE9));
  EXPECT_EQ(Units(w), u"\uFFE9\uFFE9");

  EXPECT_EQ(QEN_String().Hash(), 5381u);
  EXPECT_EQ(QEN_String("a").Hash(), 5381u * 33 + 'a');
  EXPECT_EQ(QEN_String("\xE9").Hash(), 5381u * 33 - 23);  // the byte is signed
  EXPECT_EQ(QEN_String(u"ab").Hash(), QEN_String("ab").Hash());

  struct Case {
    const char* text;
    bool integer;
  };
  const Case cases[] = {
      {" 12 ", true}, {"12", true}, {"   ", true}, {"", false}, {"-12", false},
      {"1 2", false}, {"+1", false}, {"\t1", false}, {"1.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ForBothWidths(c.text, [&](const QEN_String& t) { EXPECT_EQ(t.IsInteger(), c.integer); });
  }
}

TEST(QenStringMisc, CTextSearchAndWordCharacters) {
  const char* text = "Hello World";
  EXPECT_EQ(TextFind(text, "World"), text + 6);
  EXPECT_EQ(TextFind(text, "world"), nullptr);
  EXPECT_EQ(TextFindNoCase(text, "WORLD"), text + 6);
  EXPECT_EQ(TextFind(text, ""), nullptr);
  EXPECT_EQ(TextFind(nullptr, "a"), nullptr);
  EXPECT_EQ(TextFind("ab", "abc"), nullptr);
  const char16_t* wide = u"Hello World";
  EXPECT_EQ(WideTextFind(wide, u"o W"), wide + 4);
  EXPECT_EQ(WideTextFindNoCase(wide, u"o w"), wide + 4);
  EXPECT_EQ(WideTextFind(wide, u""), nullptr);

  EXPECT_TRUE(IsWordChar('a', nullptr));
  EXPECT_TRUE(IsWordChar('_', nullptr));
  EXPECT_FALSE(IsWordChar('5', nullptr));
  EXPECT_FALSE(IsWordChar('.', nullptr));
  EXPECT_TRUE(IsWordChar('.', ".$"));
  EXPECT_FALSE(IsWordChar('\0', "x"));
  EXPECT_TRUE(IsWordChar(u'Z', nullptr));
  EXPECT_FALSE(IsWordChar(u'\u00e9', nullptr));
  EXPECT_TRUE(IsWordChar(u'\u00e9', u"\u00e9"));

  char buffer[16] = "ab";
  TextAppend(buffer, "cd");
  EXPECT_STREQ(buffer, "abcd");
  TextCopy(buffer, nullptr);
  EXPECT_STREQ(buffer, "abcd");
  TextCopy(buffer, "x");
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(TextLength(nullptr), 0);
  char16_t units[16] = u"ab";
  WideTextAppend(units, u"c");
  WideTextAppendNarrow(units, "\xE9");
  EXPECT_EQ(std::u16string(units), u"abc\uFFE9");
  EXPECT_EQ(WideTextLength(units), 4);
  EXPECT_EQ(WideTextLengthBounded(units, 2), 2);
  WideTextCopy(units, u"z");
  EXPECT_EQ(std::u16string(units), u"z");
}
