// Percent-encoding and decoding of URL parts.
#include "foundation/text/url_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlEncoding, EncodeKeepsOnlyTheSafeSet) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"a b+c/%", "a%20b+c/%25"},
      {"http://host.com/x", "http://host.com/x"},
      {"~-_?&=#", "%7E%2D%5F%3F%26%3D%23"},
      {std::string("\x00\xff\x7f", 3), "%00%FF%7F"},
      {"", ""},
  };
  for (const Case& c : cases) {
    QEN_String encoded = URLEncode(c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_STREQ(encoded.CStr(), c.out) << c.in;
    EXPECT_EQ(encoded.GetLength(), static_cast<int>(strlen(c.out)));
  }
  EXPECT_STREQ(URLEncodeString(QEN_String("x y")).CStr(), "x%20y");
  EXPECT_STREQ(URLEncodeString(QEN_String(u"x y")).CStr(), "x%20y");  // wide text goes by its narrow form
  EXPECT_TRUE(URLEncode(nullptr, 5).IsEmpty());
  EXPECT_TRUE(URLEncode("abc", -1).IsEmpty());
}

TEST(UrlEncoding, DecodeTakesValidSequencesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b+c%2f", "a b c/"},
      {"%zz", "%zz"},
      {"end%4", "end%4"},
      {"end%", "end%"},
      {"%4G%41", "%4GA"},
      {"a%00b", "ab"},  // a decoded zero adds nothing
      {"100%25", "100%"},
  };
  for (const Case& c : cases) EXPECT_STREQ(URLDecodeString(QEN_String(c.in)).CStr(), c.out) << c.in;

  int used = 0;
  EXPECT_EQ(URLDecodeChar("%41x", &used), 'A');
  EXPECT_EQ(used, 3);
  EXPECT_EQ(URLDecodeChar("+", &used), ' ');
  EXPECT_EQ(used, 1);
  EXPECT_EQ(URLDecodeChar("%4", &used), '%');
  EXPECT_EQ(used, 1);
}

TEST(UrlEncoding, DecodeToBufferStopsAtTheSize) {
  char out[8];
  memset(out, 'Z', sizeof out);
  EXPECT_EQ(URLDecodeToBuffer("abcdef", out, 4), 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(out[4], 'Z');
  EXPECT_EQ(URLDecodeToBuffer("%41%42+", out, 8), 4);
  EXPECT_STREQ(out, "AB ");
  EXPECT_EQ(URLDecodeToBuffer("abc", out, 1), 1);
  EXPECT_STREQ(out, "");
  out[0] = 'Z';
  EXPECT_EQ(URLDecodeToBuffer("abc", out, 0), 0);  // no room even for the zero
  EXPECT_EQ(out[0], 'Z');
}

TEST(UrlEncoding, EveryByteSurvivesARoundTripExceptPlus) {
  std::string all;
  for (int i = 1; i < 256; ++i)
    if (i != '+') all += static_cast<char>(i);
  QEN_String decoded = URLDecodeString(URLEncode(all.data(), static_cast<int>(all.size())));
  EXPECT_EQ(std::string(decoded.CStr(), decoded.GetLength()), all);
  // "+" is kept by the encoder and read as a space by the decoder.
  EXPECT_STREQ(URLDecodeString(URLEncode("+", 1)).CStr(), " ");
}

TEST(UrlEncoding, IntToHexText) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {15, "F"}, {16, "10"}, {0x7FFFFFFF, "7FFFFFFF"}, {-1, "FFFFFFFF"}, {0xABC, "ABC"}};
  for (const Case& c : cases) EXPECT_STREQ(IntToHexText(c.value).CStr(), c.text) << c.value;
}

}  // namespace
