// Storage, growth, construction, width, comparison, concatenation and number
// conversion of the engine string.
#include "foundation/core/qen_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/memory.h"
#include "tests/foundation/foundation_test_helpers.h"

namespace {

using ftest::Narrow;

std::u16string Wide(const QEN_String& s) {
  EXPECT_TRUE(s.IsWide());
  return std::u16string(s.WCStr(), static_cast<size_t>(s.GetLength()));
}

// Every non-empty result of construction, assignment and concatenation is exact-size.
void ExpectExact(const QEN_String& s) {
  if (s.GetLength() == 0) return;
  EXPECT_EQ(s.GetCapacity(), s.GetLength() + 1);
  if (s.IsWide())
    EXPECT_EQ(s.WCStr()[s.GetLength()], 0);
  else
    EXPECT_EQ(s.CStr()[s.GetLength()], 0);
}

struct NarrowCase {
  const char* name;
  QEN_String value;
  const char* text;
};

}  // namespace

TEST(QenStringConstruct, NarrowSourcesGiveTheirText) {
  const NarrowCase cases[] = {
      {"c string", QEN_String("abc"), "abc"},
      {"char", QEN_String('x'), "x"},
      {"zero char", QEN_String('\0'), ""},
      {"true", QEN_String(true), "true"},
      {"false", QEN_String(false), "false"},
      {"int", QEN_String(-7), "-7"},
      {"int min", QEN_String(INT_MIN), "-2147483648"},
      {"unsigned 0", QEN_String(0u), "0"},
      {"unsigned max", QEN_String(4294967295u), "4294967295"},
      {"long", QEN_String(-5L), "-5"},
      {"unsigned long", QEN_String(18446744073709551615UL), "18446744073709551615"},
      {"long long min", QEN_String(LLONG_MIN), "-9223372036854775808"},
      {"unsigned long long", QEN_String(12345ULL), "12345"},
      {"float", QEN_String(1.5f), "1.500000"},
      {"double", QEN_String(-0.25), "-0.250000"},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Narrow(c.value), c.text);
    ExpectExact(c.value);
  }
}

TEST(QenStringConstruct, HugeDoubleIsFormattedWhole) {
  QEN_String s(1e300);
  EXPECT_EQ(s.GetLength(), 301 + 7);
  EXPECT_EQ(Narrow(s).substr(0, 4), "1000");
  EXPECT_EQ(Narrow(s).substr(301), ".000000");
  ExpectExact(s);
}

TEST(QenStringConstruct, EmptyAndNullSourcesDifferInBuffer) {
  QEN_String from_empty("");
  QEN_String from_null(static_cast<const char*>(nullptr));
  EXPECT_EQ(from_empty.GetCapacity(), 1);
  EXPECT_NE(from_empty.GetText(), nullptr);
  EXPECT_EQ(from_null.GetCapacity(), 0);
  EXPECT_EQ(from_null.GetText(), nullptr);
  EXPECT_STREQ(from_null.CStr(), "");
  EXPECT_TRUE(from_empty == "");
  EXPECT_TRUE(from_null == "");
  EXPECT_TRUE(from_empty == from_null);

  QEN_String wide_null(static_cast<const char16_t*>(nullptr));
  EXPECT_TRUE(wide_null.IsWide());
  EXPECT_EQ(wide_null.GetText(), nullptr);
  EXPECT_EQ(wide_null.WCStr()[0], 0);
  EXPECT_EQ(wide_null.LastWideChar(), 0);
  EXPECT_EQ(from_null.LastChar(), 0);
}

TEST(QenStringConstruct, CopyKeepsWidthButAssignmentOfEmptyNarrows) {
  QEN_String empty_wide(u"");
  ASSERT_TRUE(empty_wide.IsWide());
  QEN_String copy(empty_wide);
  EXPECT_TRUE(copy.IsWide());
  EXPECT_EQ(copy.GetText(), nullptr);

  QEN_String assigned(u"xyz");
  assigned = empty_wide;
  EXPECT_FALSE(assigned.IsWide());
  EXPECT_EQ(assigned.GetText(), nullptr);

  QEN_String wide(u"h\u00e9");
  QEN_String wide_copy(wide);
  EXPECT_EQ(Wide(wide_copy), u"h\u00e9");
  ExpectExact(wide_copy);
}

TEST(QenStringAssign, FormsOfAssignment) {
  QEN_String s("start");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.GetCapacity(), 1);
  EXPECT_EQ(s.GetLength(), 0);

  s = u"w\u20ac";
  EXPECT_EQ(Wide(s), u"w\u20ac");
  ExpectExact(s);

  s = -42;
  EXPECT_EQ(Narrow(s), "-42");

  s = s;  // self-assignment leaves it alone
  EXPECT_EQ(Narrow(s), "-42");

  // A source inside the string's own buffer stays valid while it is copied.
  s = "hello world";
  s = s.CStr() + 6;
  EXPECT_EQ(Narrow(s), "world");
  ExpectExact(s);
}

// A text assigned over another, for every pair of lengths around the block
// sizes (shorter, longer, the same, across a block's edge), from a separate
// text and from a piece of the string's own buffer that overlaps where the
// copy goes: each byte lands once, nothing of the old text stays.
TEST(QenStringAssign, ReassignedTextsGrowAndShrinkWholly) {
  const std::string pattern = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int from = 0; from <= 40; ++from) {
    for (int to = 0; to <= 40; ++to) {
      QEN_String s(std::string(static_cast<size_t>(from), '#').c_str());
      const std::string text = pattern.substr(static_cast<size_t>(from % 7), static_cast<size_t>(to));
      s = text.c_str();
      ASSERT_EQ(Narrow(s), text) << from << " -> " << to;
      ASSERT_EQ(s.GetLength(), to);
      ASSERT_EQ(s.GetText()[to], '\0');
      ExpectExact(s);
    }
    // The tail of its own text, one to `from` bytes in: the source starts
    // inside the bytes being written.
    for (int skip = 1; skip <= from; ++skip) {
      const std::string whole = pattern.substr(0, static_cast<size_t>(from));
      QEN_String s(whole.c_str());
      s = s.GetText() + skip;
      ASSERT_EQ(Narrow(s), whole.substr(static_cast<size_t>(skip))) << from << " skip " << skip;
      ExpectExact(s);
    }
  }
}

TEST(QenStringAssign, MoveKeepsExactSizeAndEmptyRules) {
  QEN_String reserved;
  reserved.Reserve(100);
  reserved += 'a';
  QEN_String moved(std::move(reserved));
  EXPECT_EQ(Narrow(moved), "a");
  ExpectExact(moved);

  QEN_String target("old");
  target = QEN_String(u"");
  EXPECT_FALSE(target.IsWide());
  EXPECT_EQ(target.GetText(), nullptr);
}

// ---------------------------------------------------------------------------
// Storage and growth

TEST(QenStringStorage, AllocateLeavesRoomForCallerThenUpdateLength) {
  QEN_String s("old text");
  char* buffer = s.Allocate(50);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(s.GetLength(), 49);
  EXPECT_EQ(s.GetCapacity(), 50);
  EXPECT_EQ(buffer[0], 0);
  memcpy(buffer, "twenty characters!!!", 21);
  s.UpdateLength();  // shorter than the stored 49: moved to an exact buffer
  EXPECT_EQ(s.GetLength(), 20);
  EXPECT_EQ(s.GetCapacity(), 21);
  EXPECT_NE(s.GetText(), buffer);
}

TEST(QenStringStorage, UpdateLengthKeepsReservedRoomForSmallGrowth) {
  struct Case {
    int written;
    int capacity_after;
  };
  const Case cases[] = {{10, 1001}, {255, 1001}, {256, 257}, {300, 301}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    QEN_String s;
    char* buffer = s.Reserve(1000);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(s.GetLength(), 0);
    memset(buffer, 'x', static_cast<size_t>(c.written));
    buffer[c.written] = 0;
    s.UpdateLength();
    EXPECT_EQ(s.GetLength(), c.written);
    EXPECT_EQ(s.GetCapacity(), c.capacity_after);
    EXPECT_EQ(Narrow(s), std::string(static_cast<size_t>(c.written), 'x'));
  }
}

TEST(QenStringStorage, UpdateLengthNeverRunsPastAnUnterminatedBuffer) {
  QEN_String s;
  char* buffer = s.Allocate(4);
  memcpy(buffer, "abcd", 4);  // no room left for a terminator
  s.UpdateLength();
  EXPECT_EQ(Narrow(s), "abc");
  QEN_String w;
  char16_t* units = w.AllocateWide(2);
  units[0] = u'x';
  units[1] = u'y';
  w.UpdateLength();
  EXPECT_EQ(Wide(w), u"x");
}

TEST(QenStringStorage, WideStorageAndFailures) {
  QEN_String s;
  EXPECT_EQ(s.AllocateWide(-1), nullptr);
  EXPECT_EQ(s.GetText(), nullptr);
  EXPECT_EQ(s.Allocate(0), nullptr);

  char16_t* units = s.ReserveWide(8);
  ASSERT_NE(units, nullptr);
  EXPECT_TRUE(s.IsWide());
  EXPECT_EQ(s.GetCapacity(), 9);
  units[0] = u'\u0416';
  units[1] = 0;
  s.UpdateLength();
  EXPECT_EQ(Wide(s), u"\u0416");
  EXPECT_EQ(s.SetWideChar(0, u'Z'), 0);
  EXPECT_EQ(s.LastWideChar(), u'Z');

  QEN_String r;
  r.AssignReserve("abc", 64);
  EXPECT_EQ(Narrow(r), "abc");
  EXPECT_EQ(r.GetCapacity(), 64);
  r.AssignWideReserve(u"de", 10);
  EXPECT_EQ(Wide(r), u"de");
  EXPECT_EQ(r.GetCapacity(), 10);
  r.AssignReserve(nullptr, 4);
  EXPECT_EQ(r.GetLength(), 0);
  // A capacity too small for the text is raised instead of overflowing.
  r.AssignReserve("longer than four", 4);
  EXPECT_EQ(Narrow(r), "longer than four");

  r.Clear();
  EXPECT_EQ(r.GetText(), nullptr);
  EXPECT_FALSE(r.IsWide());
}

TEST(QenStringStorage, CharacterAccess) {
  QEN_String s("abc");
  s[0] = 'X';
  EXPECT_EQ(s.SetChar(1, 'Y'), 1);
  EXPECT_EQ(s.At(2), 'c');
  EXPECT_EQ(s.LastChar(), 'c');
  EXPECT_EQ(Narrow(s), "XYc");
}

TEST(QenStringGrowth, UnreservedAppendsStayExactSize) {
  QEN_String s;
  for (int i = 0; i < 1000; ++i) s += static_cast<char>('a' + i % 26);
  EXPECT_EQ(s.GetLength(), 1000);
  EXPECT_EQ(s.GetCapacity(), 1001);
  EXPECT_EQ(s.CStr()[25], 'z');
}

TEST(QenStringGrowth, ReservedAppendsNeverReallocate) {
  QEN_String s;
  char* buffer = s.Reserve(1000);
  for (int i = 0; i < 1000; ++i) s.AppendChar('q');
  EXPECT_EQ(s.GetText(), buffer);
  EXPECT_EQ(s.GetLength(), 1000);
  EXPECT_EQ(s.GetCapacity(), 1001);
  s += 'r';  // the room is used up: rebuilt exact-size
  EXPECT_NE(s.GetText(), buffer);
  ExpectExact(s);
  EXPECT_EQ(s.LastChar(), 'r');
}

TEST(QenStringGrowth, AppendStringInPlaceOnlyWithinRoomAndWidth) {
  QEN_String s;
  char* buffer = s.Reserve(6);
  s += QEN_String("abc");
  s += QEN_String("def");
  EXPECT_EQ(s.GetText(), buffer);
  EXPECT_EQ(Narrow(s), "abcdef");
  s += QEN_String("");  // nothing appended
  EXPECT_EQ(s.GetText(), buffer);
  s += s;  // no room left: rebuilt
  EXPECT_EQ(Narrow(s), "abcdefabcdef");
  ExpectExact(s);

  QEN_String w;
  w.ReserveWide(10);
  w += QEN_String("ab");  // an empty side gives a copy of the other, width included
  EXPECT_EQ(Narrow(w), "ab");
  w += QEN_String(u"\u20ac");  // widths differ: rebuilt wide
  EXPECT_EQ(Wide(w), u"ab\u20ac");
  ExpectExact(w);
}

TEST(QenStringGrowth, AppendingUnitsAndZeroCharacters) {
  QEN_String s("a");
  s += '\0';
  s += u'\0';
  EXPECT_EQ(Narrow(s), "a");
  s += u'b';  // below 256: stays narrow
  EXPECT_EQ(Narrow(s), "ab");
  s += u'\u20ac';  // 256 or more: the string turns wide first
  EXPECT_EQ(Wide(s), u"ab\u20ac");
  s += static_cast<char>(0xE9);  // sign-extended into the wide text
  EXPECT_EQ(s.LastWideChar(), 0xFFE9);

  QEN_String r;
  r.ReserveWide(4);
  r += static_cast<char>(0xF1);
  EXPECT_EQ(r.LastWideChar(), 0xFFF1);
  EXPECT_EQ(r.GetCapacity(), 5);
}

// ---------------------------------------------------------------------------
// Width and case

TEST(QenStringWidth, WideningSignExtendsAndNarrowingKeepsLowByte) {
  QEN_String s("a\xF1");
  EXPECT_TRUE(s.IsSingleByte());
  s.ToWide();
  EXPECT_EQ(Wide(s), std::u16string(u"a\uFFF1"));
  ExpectExact(s);
  EXPECT_FALSE(s.IsSingleByte());
  s.ToNarrow();
  EXPECT_EQ(Narrow(s), "a\xF1");

  QEN_String w(u"\u0141x");
  w.ToNarrow();
  EXPECT_EQ(Narrow(w), "\x41x");
  EXPECT_TRUE(QEN_String(u"\u00ff").IsSingleByte());

  QEN_String empty;
  EXPECT_EQ(empty.ToWide(), nullptr);
  EXPECT_TRUE(empty.IsWide());
}

TEST(QenStringCase, NarrowFoldsOnlyAsciiLetters) {
  QEN_String s("Hello, World! \xC9\xE9 [_]");
  s.ToUpper();
  EXPECT_EQ(Narrow(s), "HELLO, WORLD! \xC9\xE9 [_]");
  s.ToLower();
  EXPECT_EQ(Narrow(s), "hello, world! \xC9\xE9 [_]");
  EXPECT_EQ(ToLowerChar('Q'), 'q');
  EXPECT_EQ(ToUpperChar('q'), 'Q');
  EXPECT_EQ(ToUpperChar('@'), '@');
  EXPECT_EQ(ToLowerChar('['), '[');
  QEN_StringInitCaseTables();  // rebuilding gives the same tables
  EXPECT_EQ(ToLowerChar('Z'), 'z');
  EXPECT_EQ(ToLowerChar(static_cast<char>(0xC9)), static_cast<char>(0xC9));
}

TEST(QenStringCase, WideFoldsAsciiLettersAndKeepsOtherUnits) {
  QEN_String s(u"abc\u0161\u00e9\u20ac");
  s.ToUpper();
  EXPECT_EQ(Wide(s), u"ABC\u0161\u00e9\u20ac");
  s.ToLower();
  EXPECT_EQ(Wide(s), u"abc\u0161\u00e9\u20ac");
  QEN_String l(u"\u0141X");
  l.ToLower();
  EXPECT_EQ(Wide(l), u"\u0141x");
}

// ---------------------------------------------------------------------------
// Comparison

TEST(QenStringCompare, CTextComparisons) {
  EXPECT_LT(TextCompare("\xE9", "a"), 0);  // signed bytes
  EXPECT_EQ(TextCompare("abc", "abc"), 0);
  EXPECT_EQ(TextCompare("abc", "abd"), 'c' - 'd');
  EXPECT_EQ(TextCompare("ab", "abc"), -'c');
  EXPECT_EQ(TextCompare(nullptr, ""), 0);
  EXPECT_EQ(TextCompareNoCase("HeLLo", "hello"), 0);
  EXPECT_GT(TextCompareNoCase("b", "A"), 0);
  EXPECT_LT(TextCompareNoCase("[", "a"), 0);  // '[' is not folded
  EXPECT_EQ(WideTextCompare(u"a", u"\u00e9"), -1);
  EXPECT_EQ(WideTextCompare(u"\u00e9", u"a"), 1);
  EXPECT_EQ(WideTextCompare(u"x", u"x"), 0);
  EXPECT_EQ(WideTextCompareNoCase(u"ABC", u"abc"), 0);
  EXPECT_GT(WideTextCompareNoCase(u"\u00e9", u"a"), 0);
  // Only the low byte takes part in the no-case wide compare.
  EXPECT_EQ(WideTextCompareNoCase(u"\u0141", u"a"), 0);
}

TEST(QenStringCompare, EqualityRules) {
  struct Case {
    const char* name;
    bool equal;
  };
  QEN_String abc_upper("ABC"), abc("abc"), wide_abc(u"abc"), wide_ABC(u"ABC"), empty, empty_buffer("");
  const Case cases[] = {
      {"narrow ABC == c abc", abc_upper == "abc"},
      {"c abc == narrow ABC", "abc" == abc_upper},
      {"narrow != utf-16 text", !(abc_upper == u"abc")},
      {"utf-16 text != narrow", !(u"abc" == abc_upper)},
      {"wide == utf-16 text", wide_abc == u"ABC"},
      {"wide != c text", !(wide_abc == "abc")},
      {"narrow == wide (right converted)", abc == wide_ABC},
      {"wide == narrow (right converted)", wide_ABC == abc},
      {"lengths differ", !(abc == QEN_String("abcd"))},
      {"two empties", empty == empty_buffer},
      {"empty == empty c", empty == ""},
      {"empty == empty utf-16", empty == u""},
      {"empty != non-empty c", !(empty == "x")},
      {"null c text", !(empty == static_cast<const char*>(nullptr))},
      {"null utf-16 text", !(abc == static_cast<const char16_t*>(nullptr))},
      {"!= null c text", empty != static_cast<const char*>(nullptr)},
      {"!= null on the left", static_cast<const char16_t*>(nullptr) != empty},
      {"!= negates", !(abc != "ABC")},
      {"!= strings", abc != QEN_String("abd")},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.equal) << c.name;
}

TEST(QenStringCompare, OrderingRules) {
  QEN_String a("apple"), b("BANANA"), e1, e2(""), wa(u"apple"), wb(u"banana");
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a <= b);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(b >= a);
  EXPECT_TRUE(a <= QEN_String("APPLE"));
  EXPECT_TRUE(a >= QEN_String("APPLE"));
  EXPECT_TRUE(wa < wb);
  // Two empties and mixed widths are never ordered.
  EXPECT_FALSE(e1 <= e2);
  EXPECT_FALSE(e1 >= e2);
  EXPECT_FALSE(a < wb);
  EXPECT_FALSE(wb < a);
  EXPECT_FALSE(wb > a);
  // An empty side against a non-empty one of the same width orders first.
  EXPECT_TRUE(e1 < a);
  // 0xE9 orders before 'a' as a signed byte, after it as a wide unit.
  EXPECT_TRUE(QEN_String("\xE9") < QEN_String("a"));
  EXPECT_TRUE(QEN_String(u"\u00e9") > QEN_String(u"a"));
}

TEST(QenStringCompare, ExactAndNoCaseMembers) {
  EXPECT_EQ(QEN_String("abc").CompareExact(QEN_String("abc")), 0);
  EXPECT_NE(QEN_String("abc").CompareExact(QEN_String("ABC")), 0);
  EXPECT_EQ(QEN_String("abc").CompareNoCase(QEN_String("ABC")), 0);
  EXPECT_LT(QEN_String("\xE9").CompareExact(QEN_String("a")), 0);
  // Wide left side: the right is widened and units compare unsigned.
  EXPECT_EQ(QEN_String(u"\u00e9").CompareExact(QEN_String("a")), 1);
  EXPECT_EQ(QEN_String(u"abc").CompareExact(QEN_String("abc")), 0);
  EXPECT_EQ(QEN_String().CompareExact(QEN_String("")), 0);
}

// ---------------------------------------------------------------------------
// Concatenation

TEST(QenStringConcat, WidthsOperandsAndExactSize) {
  struct Case {
    const char* name;
    QEN_String result;
    std::u16string units;  // the expected text widened
    bool wide;
  };
  QEN_String n("ab"), w(u"\u20ac"), empty, empty_wide(u"");
  const Case cases[] = {
      {"narrow + narrow", n + QEN_String("cd"), u"abcd", false},
      {"narrow + wide", n + w, u"ab\u20ac", true},
      {"wide + narrow sign-extends", w + QEN_String("\xF1"), u"\u20ac\uFFF1", true},
      {"empty + wide copies", empty + w, u"\u20ac", true},
      {"wide + empty copies", w + empty, u"\u20ac", true},
      {"narrow + c text", n + "cd", u"abcd", false},
      {"narrow + null c text", n + static_cast<const char*>(nullptr), u"ab", false},
      {"c text + narrow", "x" + n, u"xab", false},
      {"c text + wide widens", "x" + w, u"x\u20ac", true},
      {"wide + c text widens", w + "\xE9", u"\u20ac\uFFE9", true},
      {"narrow + char", n + 'c', u"abc", false},
      {"narrow + zero char", n + '\0', u"ab", false},
      {"wide + char sign-extends", w + static_cast<char>(0x80), u"\u20ac\uFF80", true},
      {"narrow + unit keeps low byte", n + u'\u0163', u"abc", false},
      {"wide + unit", w + u'\u0163', u"\u20ac\u0163", true},
      {"empty wide + unit", empty_wide + u'\u0163', u"\u0163", true},
      {"char + narrow", 'z' + n, u"zab", false},
      {"narrow + int", n + -12, u"ab-12", false},
      {"int + narrow", 7 + n, u"7ab", false},
      {"int + wide", 7 + w, u"7\u20ac", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.IsWide(), c.wide);
    QEN_String widened(c.result);
    widened.ToWide();
    EXPECT_EQ(std::u16string(widened.WCStr(), static_cast<size_t>(widened.GetLength())), c.units);
    ExpectExact(c.result);
  }
}

// ---------------------------------------------------------------------------
// Numbers

TEST(QenStringNumbers, IntegerToText) {
  char buffer[40];
  struct Case {
    int value;
    int base;
    bool negative;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, false, "0"},         {-7, 10, true, "-7"},      {INT_MIN, 10, true, "-2147483648"},
      {-1, 10, false, "4294967295"}, {255, 16, false, "ff"},  {-255, 16, true, "-ff"},
      {8, 8, false, "10"},         {5, 2, false, "101"},      {35, 36, false, "z"},
  };
  for (const Case& c : cases) EXPECT_STREQ(IntToText(c.value, buffer, c.base, c.negative), c.text);

  struct Text {
    QEN_String value;
    const char* text;
  };
  const Text texts[] = {
      {UIntToHexString(255), "FF"},
      {UIntToHexString(0), "0"},
      {UIntToHexString(0xDEADBEEF), "DEADBEEF"},
      {UIntToOctalString(8), "10"},
      {UIntToOctalString(0), "0"},
      {UIntToBinaryString(5), "101"},
      {UIntToBinaryString(0), "0"},
      {UIntToBinaryString(0x80000000u), "10000000000000000000000000000000"},
      {UInt64ToString(18446744073709551615ULL), "18446744073709551615"},
      {UInt64ToString(0), "0"},
      {Int64ToString(INT64_MIN), "-9223372036854775808"},
      {Int64ToString(-1), "-1"},
  };
  for (const Text& t : texts) EXPECT_EQ(Narrow(t.value), t.text);
}

TEST(QenStringNumbers, ParsingInEveryBase) {
  struct Case {
    QEN_String text;
    int64_t decimal;
    uint64_t hex, octal, binary;
  };
  const Case cases[] = {
      {QEN_String("123"), 123, 0x123, 0123, 0},
      {QEN_String("-45"), -45, 0, 0, 0},
      {QEN_String("12.9"), 12, 0, 0, 0},
      {QEN_String("7-3"), -3, 0, 0, 0},
      {QEN_String("+5"), 0, 0, 0, 0},
      {QEN_String("1e3"), 0, 0x1e3, 0, 0},
      {QEN_String(" 1"), 0, 0, 0, 0},
      {QEN_String(".5"), 0, 0, 0, 0},
      {QEN_String(""), 0, 0, 0, 0},
      {QEN_String(), 0, 0, 0, 0},
      {QEN_String("ff"), 0, 255, 0, 0},
      {QEN_String("FF"), 0, 255, 0, 0},
      {QEN_String("0x10"), 0, 0, 0, 0},
      {QEN_String("777"), 777, 0x777, 0777, 0},
      {QEN_String("101"), 101, 0x101, 0101, 5},
      {QEN_String("18446744073709551617"), 1, 0x6744073709551617, 0, 0},  // wraps at 64 bits
      {QEN_String(u"\u0661"), 0, 0, 0, 0},  // a unit whose low byte is '1' is no digit
      {QEN_String(u"-42.5"), -42, 0, 0, 0},
      {QEN_String(u"1A"), 0, 0x1a, 0, 0},
      {QEN_String(u"110"), 110, 0x110, 0110, 6},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c.text.ParseDecimal(), c.decimal);
    EXPECT_EQ(c.text.ParseHex(), c.hex);
    EXPECT_EQ(c.text.ParseOctal(), c.octal);
    EXPECT_EQ(c.text.ParseBinary(), c.binary);
  }
  EXPECT_EQ(QEN_String("FFFFFFFFFFFFFFFF").ParseHex(), UINT64_MAX);
}

TEST(QenStringNumbers, IntAndFloatConversions) {
  EXPECT_EQ(QEN_String("4294967297").ToInt(), 1);  // truncated to 32 bits
  EXPECT_EQ(QEN_String("4294967297").ToInt64(), 4294967297LL);
  EXPECT_EQ(QEN_String("-2147483648").ToInt(), INT_MIN);
  EXPECT_EQ(QEN_String().ToInt(), 0);
  EXPECT_DOUBLE_EQ(QEN_String("  2.5e2xyz").ToDouble(), 250.0);
  EXPECT_DOUBLE_EQ(QEN_String(u" -0.125€").ToDouble(), -0.125);
  EXPECT_DOUBLE_EQ(QEN_String(u"1.5").ToDouble(), 1.5);
  EXPECT_DOUBLE_EQ(QEN_String(u"").ToDouble(), 0.0);
  EXPECT_DOUBLE_EQ(QEN_String("abc").ToDouble(), 0.0);
  EXPECT_FLOAT_EQ(QEN_String("0.1").ToFloat(), 0.1f);
}

// Repeated growing appends reallocate a logarithmic number of times and read
// the same as plain appends; mixed widths and self-appends take the plain path.
TEST(QenStringStorage, AppendGrowingKeepsSpareRoom) {
  QEN_String grown("x");
  std::string expected = "x";
  int reallocations = 0;
  int capacity = grown.GetCapacity();
  for (int i = 0; i < 20000; ++i) {
    grown.AppendGrowing(QEN_String("ab"));
    expected += "ab";
    if (grown.GetCapacity() != capacity) ++reallocations;
    capacity = grown.GetCapacity();
  }
  EXPECT_EQ(std::string(grown.CStr()), expected);
  EXPECT_LT(reallocations, 40);
  QEN_String copy(grown);
  EXPECT_EQ(copy.GetCapacity(), copy.GetLength() + 1);  // copies are exact

  QEN_String wide(u"\u00e9");
  wide.AppendGrowing(QEN_String("a"));
  EXPECT_TRUE(wide.IsWide());
  EXPECT_EQ(wide, QEN_String(u"\u00e9a"));
  QEN_String self("ab");
  self.AppendGrowing(self);
  EXPECT_EQ(self, QEN_String("abab"));
  QEN_String empty;
  empty.AppendGrowing(QEN_String("q"));
  EXPECT_EQ(empty, QEN_String("q"));
}

// A full buffer grows to half as much again (or to just what is needed),
// narrow or wide, and the units written before a growth are still there
// after it.
TEST(QenStringStorage, AppendGrowingGrowsByHalfKeepingTheUnits) {
  struct Row {
    QEN_String start;
    QEN_String piece;
  };
  const Row rows[] = {{QEN_String("x"), QEN_String("ab")}, {QEN_String(u"\u20ac"), QEN_String(u"\u00e9z")}};
  for (const Row& row : rows) {
    QEN_String grown(row.start);
    std::u16string expected(row.start.IsWide() ? row.start.WCStr() : u"x");
    std::u16string piece(row.piece.IsWide() ? row.piece.WCStr() : u"ab");
    int growths = 0;
    for (int i = 0; i < 5000; ++i) {
      int before = grown.GetCapacity();
      int needed = grown.GetLength() + row.piece.GetLength() + 1;
      grown.AppendGrowing(row.piece);
      expected += piece;
      int wanted = needed <= before ? before : std::max(needed, before + before / 2);
      ASSERT_EQ(grown.GetCapacity(), wanted) << i;
      growths += needed > before ? 1 : 0;
    }
    EXPECT_GT(growths, 10);
    ASSERT_EQ(grown.IsWide(), row.start.IsWide());
    ASSERT_EQ(grown.GetLength(), static_cast<int>(expected.size()));
    for (int i = 0; i < grown.GetLength(); ++i) {
      char16_t unit = grown.IsWide() ? grown.GetWideText()[i] : static_cast<char16_t>(grown.At(i));
      ASSERT_EQ(unit, expected[static_cast<size_t>(i)]) << i;
    }
  }
}

namespace {

// Live blocks of the shared pools a text buffer may take, and the heap's
// counts, to see where a buffer came from and that it went back. The pools'
// own chunks are heap blocks too (one per block under the sanitizer), so the
// heap's counts are read net of them.
struct BufferCounts {
  FixedBlockPool* small_pool = FixedBlockPool::Shared(16);
  FixedBlockPool* large_pool = FixedBlockPool::Shared(32);
  uint32_t small = small_pool->GetLiveCount();
  uint32_t large = large_pool->GetLiveCount();
  int32_t chunks = static_cast<int32_t>(small_pool->GetChunkCount() + large_pool->GetChunkCount());
  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
};

// What one new buffer of this many bytes adds to the counts.
void ExpectOneBuffer(const BufferCounts& before, size_t bytes) {
  BufferCounts now;
  bool pooled = bytes <= QEN_String::kPooledBytes;
  EXPECT_EQ(now.small - before.small, pooled && bytes <= 16 ? 1u : 0u);
  EXPECT_EQ(now.large - before.large, pooled && bytes > 16 ? 1u : 0u);
  EXPECT_EQ((now.mallocs - before.mallocs) - (now.chunks - before.chunks), pooled ? 0 : 1);
  EXPECT_EQ(now.frees, before.frees);
}

// Every pooled block is back and every heap block freed.
void ExpectAllBack(const BufferCounts& before) {
  BufferCounts now;
  EXPECT_EQ(now.small, before.small);
  EXPECT_EQ(now.large, before.large);
  EXPECT_EQ((now.mallocs - before.mallocs) - (now.frees - before.frees), now.chunks - before.chunks);
}

}  // namespace

// Texts up to the pooled size take a block of the pool of their byte size
// (units times width, terminator included), longer ones a heap block; copies
// do the same, and every buffer goes back where it came from.
TEST(QenStringStorage, ShortBuffersComeFromThePoolsAndGoBack) {
  const int most_units = static_cast<int>(QEN_String::kPooledBytes) + 3;
  for (bool wide : {false, true}) {
    for (int n = 0; n <= most_units; ++n) {
      SCOPED_TRACE(testing::Message() << (wide ? "wide, " : "narrow, ") << n << " units");
      std::string narrow_text;
      std::u16string wide_text;
      for (int i = 0; i < n; ++i) {
        narrow_text += static_cast<char>('a' + i % 26);
        wide_text += static_cast<char16_t>(0x3b1 + i % 20);
      }
      size_t bytes = static_cast<size_t>(n + 1) * (wide ? 2 : 1);
      BufferCounts start;
      {
        QEN_String text = wide ? QEN_String(wide_text.c_str()) : QEN_String(narrow_text.c_str());
        ExpectOneBuffer(start, bytes);  // an empty text from a C text has its terminator's buffer
        if (n > 0) {
          BufferCounts before_copy;
          QEN_String copy(text);
          ExpectOneBuffer(before_copy, bytes);
          if (wide)
            EXPECT_EQ(std::u16string(copy.WCStr()), wide_text);
          else
            EXPECT_EQ(std::string(copy.CStr()), narrow_text);
          // A move hands the same buffer over.
          const char* buffer = copy.GetText();
          QEN_String moved(std::move(copy));
          EXPECT_EQ(moved.GetText(), buffer);
          // Width changes move the text between pool and heap as its bytes
          // say; the balance below shows each old buffer went back.
          std::string low_bytes;
          for (int i = 0; i < n; ++i)
            low_bytes += wide ? static_cast<char>(wide_text[static_cast<size_t>(i)] & 0xFF)
                              : narrow_text[static_cast<size_t>(i)];
          text.ToWide();
          ASSERT_TRUE(text.IsWide());
          text.ToNarrow();
          EXPECT_EQ(Narrow(text), low_bytes);
        }
      }
      ExpectAllBack(start);
    }
  }
}

// A text that grows in place, by reservation or by appends, crosses from a
// pooled buffer to heap ones and back when it is cut or assigned short again;
// whatever path it took, it keeps its characters and every buffer goes back.
TEST(QenStringStorage, TextsCrossThePooledSizeBothWays) {
  BufferCounts start;
  {
    QEN_String grown("x");
    std::string expected = "x";
    while (expected.size() < 3 * QEN_String::kPooledBytes) {
      grown.AppendGrowing(QEN_String("yz"));
      expected += "yz";
      ASSERT_EQ(Narrow(grown), expected);
      QEN_String appended = grown + 'w';
      ASSERT_EQ(Narrow(appended), expected + "w");
    }

    // Room reserved on both sides of the limit, filled, then cut back.
    for (int room : {5, 15, 16, 31, 32, 33, 300}) {
      SCOPED_TRACE(room);
      QEN_String reserved;
      char* buffer = reserved.Reserve(room);
      ASSERT_NE(buffer, nullptr);
      std::memset(buffer, 'r', static_cast<size_t>(room));
      buffer[room] = 0;
      reserved.UpdateLength();
      EXPECT_EQ(Narrow(reserved), std::string(static_cast<size_t>(room), 'r'));
      reserved += 's';
      EXPECT_EQ(reserved.GetLength(), room + 1);
      QEN_String held;
      ASSERT_NE(held.AssignReserve("held", room), nullptr);
      held += QEN_String("-on");
      EXPECT_EQ(Narrow(held), "held-on");
      char16_t* units = reserved.AssignWideReserve(u"wide", room);
      ASSERT_NE(units, nullptr);
      EXPECT_EQ(std::u16string(reserved.WCStr()), u"wide");
      reserved = grown;
      EXPECT_EQ(Narrow(reserved), expected);
      reserved = "q";
      EXPECT_EQ(Narrow(reserved), "q");
    }

    // Format writes into a large buffer and cuts it to the text's size.
    QEN_String formatted;
    formatted.Format("%d-%s", 42, "z");
    EXPECT_EQ(Narrow(formatted), "42-z");
    EXPECT_EQ(formatted.GetCapacity(), 5);
    grown = formatted;
    EXPECT_EQ(Narrow(grown), "42-z");
    formatted.Clear();
    EXPECT_EQ(formatted.GetText(), nullptr);
  }
  ExpectAllBack(start);
}

// One text assigned over another, for every pair of lengths on both sides of
// the pool's block sizes and its limit, narrow or wide on either side, over a
// target of exact size or with room reserved: the text, width and exact size
// are the source's, the old text leaves nothing behind, and every pooled
// block goes back to the pool it came from.
TEST(QenStringAssign, TextOverTextOfEveryLengthAndWidth) {
  const int most = static_cast<int>(QEN_String::kPooledBytes) + 8;
  auto make = [](bool wide, int n, char first) {
    std::string narrow;
    std::u16string units;
    for (int i = 0; i < n; ++i) {
      narrow += static_cast<char>(first + i % 23);
      units += static_cast<char16_t>(0x3b1 + i % 20);
    }
    return wide ? QEN_String(units.c_str()) : QEN_String(narrow.c_str());
  };
  BufferCounts start;
  for (bool target_wide : {false, true}) {
    for (bool source_wide : {false, true}) {
      for (int reserve : {0, 20, 31}) {
        for (int from = 0; from <= most; from += (from < 40 ? 1 : 7)) {
          for (int to = 0; to <= most; ++to) {
            SCOPED_TRACE(testing::Message() << (target_wide ? "wide " : "narrow ") << from << " (room " << reserve
                                            << ") <- " << (source_wide ? "wide " : "narrow ") << to);
            QEN_String target = make(target_wide, from, 'A');
            if (reserve > from && !target_wide) {
              target.AssignReserve(std::string(static_cast<size_t>(from), 'r').c_str(), reserve);
              ASSERT_EQ(target.GetLength(), from);
            }
            const QEN_String source = make(source_wide, to, 'a');
            target = source;
            ASSERT_EQ(target.GetLength(), to);
            if (to == 0) {
              // An empty text assigned leaves no buffer and a narrow string.
              EXPECT_FALSE(target.IsWide());
              EXPECT_EQ(target.GetText(), nullptr);
              continue;
            }
            ASSERT_EQ(target.IsWide(), source_wide);
            if (source_wide)
              ASSERT_EQ(std::u16string(target.WCStr()), std::u16string(source.WCStr()));
            else
              ASSERT_EQ(Narrow(target), Narrow(source));
            ExpectExact(target);
            EXPECT_NE(target.GetText(), source.GetText());
            // The copy stays as it is when the source goes on changing.
            if (!source_wide) {
              const std::string before = Narrow(target);
              source.GetText()[0] = '#';
              EXPECT_EQ(Narrow(target), before);
            }
            // A text assigned to itself is left alone.
            target = target;
            ASSERT_EQ(target.GetLength(), to);
            ExpectExact(target);
          }
        }
      }
    }
  }
  // Every pooled block went back to the pool of its size (the heap's blocks
  // are the leak checker's).
  BufferCounts now;
  EXPECT_EQ(now.small, start.small);
  EXPECT_EQ(now.large, start.large);
}
