// UTF-8, escaped text with HTML entities, hexadecimal and Base64 conversions of
// the engine string. Malformed inputs are given in exact-size heap blocks so the
// sanitizer catches any read past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/qen_string.h"

#include "tests/foundation/foundation_test_helpers.h"

namespace {

using ftest::Narrow;

std::u16string Wide(const QEN_String& s) {
  EXPECT_TRUE(s.IsWide());
  return std::u16string(s.WCStr(), static_cast<size_t>(s.GetLength()));
}

// An exact-size heap copy of some bytes, optionally without a terminator.
std::unique_ptr<char[]> HeapBytes(const std::string& bytes, bool terminated) {
  std::unique_ptr<char[]> block(new char[bytes.size() + (terminated ? 1 : 0)]);
  memcpy(block.get(), bytes.data(), bytes.size());
  if (terminated) block[bytes.size()] = 0;
  return block;
}

QEN_String FromUTF8(const std::string& bytes, int count, bool terminated) {
  auto block = HeapBytes(bytes, terminated);
  QEN_String s;
  s.FromUTF8(block.get(), count);
  return s;
}

QEN_String DecodeHTML(const std::string& text, int capacity = 0) {
  auto block = HeapBytes(text, true);
  QEN_String s("previous");
  s.DecodeHTML(block.get(), capacity);
  return s;
}

}  // namespace

TEST(TextEncodingsUTF8, EncodesEveryCharacterInOneToThreeBytes) {
  struct Case {
    QEN_String text;
    std::string bytes;
  };
  const Case cases[] = {
      {QEN_String(u"\u00e9"), "\xC3\xA9"},
      {QEN_String(u"\u20ac"), "\xE2\x82\xAC"},
      {QEN_String("\xE9"), "\xC3\xA9"},  // narrow bytes are U+0080-U+00FF
      {QEN_String("az"), "az"},
      {QEN_String(u"\u007f\u0080\u07ff\u0800\uffff"), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {QEN_String(u"\xD83D"), "\xED\xA0\xBD"},  // a lone surrogate is encoded by itself
      {QEN_String(), ""},
  };
  for (const Case& c : cases) {
    QEN_String utf8 = c.text.ToUTF8();
    EXPECT_EQ(Narrow(utf8), c.bytes);
    if (utf8.GetLength()) {
      EXPECT_EQ(utf8.GetCapacity(), utf8.GetLength() + 1);
    }
  }
}

TEST(TextEncodingsUTF8, DecodesWellFormedAndMalformedInput) {
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    std::u16string units;
  };
  const Case cases[] = {
      {"ascii", "abc", 3, u"abc"},
      {"two bytes", "\xC3\xA9", 2, u"\u00e9"},
      {"three bytes", "\xE2\x82\xAC", 3, u"\u20ac"},
      {"four bytes keep the low 16 bits", "\xF0\x9F\x98\x80", 4, u"\uF600"},
      {"count cuts a sequence", "\xC3\xA9", 1, u""},
      {"count limits bytes", "abcdef", 3, u"abc"},
      {"stray continuation skipped", "a\x80" "b", 3, u"ab"},
      {"FE and FF skipped", "\xFE\xFFx", 3, u"x"},
      {"terminator cuts a sequence", std::string("a\xE2\x82", 3), 10, u"a"},
      {"continuation bytes taken as they are", "\xC3(", 2, u"\u00e8"},
      {"five bytes", "\xF8\x88\x80\x80\x80", 5, u"\u0000"},
      {"six bytes", "\xFC\x80\x80\x80\x81\x81", 6, u"\u0041"},
      {"overlong zero adds nothing", "\xC0\x80z", 3, u"z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QEN_String s = FromUTF8(c.bytes, c.count, true);
    std::u16string expected = c.units;
    if (expected.size() == 1 && expected[0] == 0) expected.clear();
    EXPECT_EQ(Wide(s), expected);
  }
}

TEST(TextEncodingsUTF8, NeverReadsPastTheCount) {
  // No terminator: the block ends where the count does.
  const std::string inputs[] = {"\xE2\x82", "\xF0\x9F\x98", "ab\xC3", "\xFC\x80\x80", "\x80\x80"};
  for (const std::string& bytes : inputs) {
    QEN_String s = FromUTF8(bytes, static_cast<int>(bytes.size()), false);
    EXPECT_TRUE(s.IsWide());
    EXPECT_LE(s.GetLength(), 2);
  }
  QEN_String s;
  s.FromUTF8(nullptr, 5);
  EXPECT_TRUE(s.IsWide());
  EXPECT_EQ(s.GetLength(), 0);
  s.FromUTF8("abc", -1);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(TextEncodingsUTF8, EveryUnitRoundTrips) {
  std::u16string all;
  for (uint32_t u = 1; u <= 0xFFFF; ++u) all.push_back(static_cast<char16_t>(u));
  QEN_String wide(all.c_str());
  QEN_String utf8 = wide.ToUTF8();
  QEN_String back;
  back.FromUTF8(utf8.CStr(), utf8.GetLength());
  EXPECT_EQ(Wide(back), all);
}

TEST(TextEncodingsUTF8, DecodeCharTakesPayloadBits) {
  const unsigned char two[] = {0xC3, 0xA9};
  const unsigned char three[] = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(DecodeUTF8Char(two, 2), 0x00E9);
  EXPECT_EQ(DecodeUTF8Char(three, 3), 0x20AC);
  EXPECT_EQ(DecodeUTF8Char(two, 1), 0);
  EXPECT_EQ(DecodeUTF8Char(nullptr, 2), 0);
}

TEST(TextEncodingsHTML, DecodesEntitiesAndEscapes) {
  struct Case {
    const char* name;
    std::string text;
    bool wide;
    std::u16string units;  // narrow results compared through their widened form
  };
  const Case cases[] = {
      {"amp", "a&amp;b", false, u"a&b"},
      {"case ignored", "&LT;&Gt;&QUOT;&nbsp;", false, u"<>\" "},
      {"decimal byte", "&#233;", false, u"\uFFE9"},
      {"decimal wide", "&#8364;", true, u"\u20ac"},
      {"decimal zero adds nothing", "a&#0;b", false, u"ab"},
      {"decimal not digits", "a&#x41;b", false, u"ab"},
      {"byte then wide: earlier bytes widen", "&#233;&#8364;&#233;", true, u"\uFFE9\u20ac\u00e9"},
      {"unknown entity kept", "&foo;", false, u"&foo;"},
      {"short entity kept", "&#;", false, u"&#;"},
      {"unfinished entity kept", "a &b", false, u"a &b"},
      {"semicolon outside entity", "a;b", false, u"a;b"},
      {"second ampersand keeps the first text", "Tom & Jerry &amp; co", false, u"Tom & Jerry & co"},
      {"u escape byte", "\\u00e9", false, u"\uFFE9"},
      {"u escape wide", "x\\u20AC", true, u"x\u20ac"},
      {"u escape not hex", "\\uzzzzy", false, u"y"},
      {"u escape zero", "\\u0000y", false, u"y"},
      {"short u escape", "a\\u12", false, u"au12"},
      {"other escape", "\\n\\&amp;", false, u"n&amp;"},
      {"final backslash dropped", "ab\\", false, u"ab"},
      {"bytes after wide sign-extend", "&#8364;\xE9", true, u"\u20ac\uFFE9"},
      {"empty", "", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QEN_String s = DecodeHTML(c.text);
    EXPECT_EQ(s.IsWide(), c.wide);
    QEN_String widened(s);
    widened.ToWide();
    EXPECT_EQ(std::u16string(widened.WCStr(), static_cast<size_t>(widened.GetLength())), c.units);
  }
  QEN_String narrow_byte = DecodeHTML("&#233;");
  EXPECT_EQ(Narrow(narrow_byte), "\xE9");
}

TEST(TextEncodingsHTML, DecodeKeepsTheReservedCapacity) {
  QEN_String s = DecodeHTML("a&lt;b", 64);
  EXPECT_EQ(Narrow(s), "a<b");
  EXPECT_EQ(s.GetCapacity(), 65);
  QEN_String grown = DecodeHTML(std::string(100, 'x'), 4);
  EXPECT_EQ(grown.GetLength(), 100);
  QEN_String null_text;
  null_text.DecodeHTML(nullptr, 8);
  EXPECT_EQ(null_text.GetLength(), 0);
}

TEST(TextEncodingsHTML, EncodesSpecialCharacters) {
  struct Case {
    QEN_String text;
    const char* html;
  };
  const Case cases[] = {
      {QEN_String("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;"},
      {QEN_String("line\nnext"), "line&lt;br/&gt;next"},
      {QEN_String("a b"), "a b"},
      {QEN_String("a  b"), "a &nbsp;b"},
      {QEN_String("a     b  c"), "a &nbsp; &nbsp; b &nbsp;c"},
      {QEN_String("\xE9\x7F"), "&#233;\x7F"},
      {QEN_String(u"\u20ac<"), "&#8364;&lt;"},
      {QEN_String(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(c.text.EncodeHTML()), c.html);
}

TEST(TextEncodingsHex, EncodesAndDecodesDigitPairs) {
  const unsigned char bytes[] = {0x0A, 0xFF};
  QEN_String s;
  s.SetHex(bytes, 2);
  EXPECT_EQ(Narrow(s), "0AFF");
  s.SetHex(bytes, 0);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(Narrow(QEN_String("Az\x01").EncodeHex()), "417A01");
  EXPECT_EQ(Narrow(QEN_String(u"A\u20ac").EncodeHex()), "4100AC20");

  struct Case {
    QEN_String digits;
    std::string bytes;
  };
  const Case cases[] = {
      {QEN_String("414200"), "AB"},
      {QEN_String("41zz42"), "AB"},  // a pair that is not hexadecimal adds nothing
      {QEN_String("4142a"), "AB\x0A"},  // an odd final digit is taken alone
      {QEN_String(u"6162"), "ab"},
      {QEN_String("ff"), "\xFF"},
      {QEN_String(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(c.digits.DecodeHex()), c.bytes);
}

TEST(TextEncodingsBase64, EncodesWithPadding) {
  struct Case {
    std::string bytes;
    const char* base64;
  };
  const Case cases[] = {
      {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""},
      {std::string("\x00\xFF\xFE", 3), "AP/+"}, {"hello world", "aGVsbG8gd29ybGQ="},
  };
  for (const Case& c : cases) {
    QEN_String s;
    s.SetBase64(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Narrow(s), c.base64);
  }
  EXPECT_EQ(Narrow(QEN_String("ab").EncodeBase64()), "YWI=");
}

TEST(TextEncodingsBase64, DecodesUntilTheDataEnds) {
  struct Case {
    QEN_String text;
    std::string bytes;
  };
  const Case cases[] = {
      {QEN_String("YWI="), "ab"},
      {QEN_String("YWJj"), "abc"},
      {QEN_String("YW Jj"), "a"},
      {QEN_String("YQ"), "a"},
      {QEN_String("YWJjZ"), "abc"},  // a lone final character gives nothing
      {QEN_String("AP/+"), std::string("\x00\xFF\xFE", 3)},  // zero bytes are kept
      {QEN_String("=YWJj"), ""},
      {QEN_String(u"YWJj\u20acYWJj"), "abc"},
      {QEN_String("YWJj\nYWJj"), "abc"},
      {QEN_String(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(c.text.DecodeBase64()), c.bytes);
}

TEST(TextEncodingsBase64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  for (size_t length : {size_t{1}, size_t{2}, size_t{3}, size_t{254}, size_t{256}}) {
    SCOPED_TRACE(length);
    QEN_String encoded;
    encoded.SetBase64(bytes.data(), static_cast<int>(length));
    EXPECT_EQ(encoded.GetLength(), static_cast<int>((length + 2) / 3 * 4));
    EXPECT_EQ(Narrow(encoded.DecodeBase64()), bytes.substr(0, length));
  }
}

// Random short inputs built from the characters the decoders react to; the
// sanitizer reports any read past an input's end.
TEST(TextEncodingsMalformed, RandomInputsStayInBounds) {
  const char alphabet[] = "&#;\\u0aZ=+/ \xC3\xE2\xF0\xF8\xFC\xFE\xFF\x80\xBF" "9lt";
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 214013 + 2531011;
    return (state >> 16) & 32767;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    size_t length = next() % 24;
    for (size_t i = 0; i < length; ++i) bytes.push_back(alphabet[next() % (sizeof(alphabet) - 1)]);

    QEN_String utf8 = FromUTF8(bytes, static_cast<int>(bytes.size()), false);
    EXPECT_LE(utf8.GetLength(), static_cast<int>(bytes.size()));
    QEN_String html = DecodeHTML(bytes);
    EXPECT_LE(html.GetLength(), static_cast<int>(bytes.size()));
    QEN_String text(HeapBytes(bytes, true).get());
    EXPECT_LE(text.DecodeBase64().GetLength(), static_cast<int>(bytes.size()));
    EXPECT_LE(text.DecodeHex().GetLength(), static_cast<int>(bytes.size()));
    QEN_String round_trip = text.EncodeHTML();
    EXPECT_GE(round_trip.GetLength(), text.GetLength());
  }
}
