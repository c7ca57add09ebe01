#include "foundation/text/hex_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i < 16 ? i : 'A' + (i - 16) % 26);
  return b;
}

TEST(HexDump, FullAndShortLinesStayAligned) {
  const std::vector<uint8_t> b = Bytes(21);
  const std::vector<std::string> lines = HexDumpLines(b.data(), b.size(), 0, 100);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "00000000| 0001 0203 0405 0607 0809 0a0b 0c0d 0e0f | ................");
  // Five bytes: the missing eleven are blanks, the separator column unchanged.
  EXPECT_EQ(lines[1], "00000010| 4142 4344 45                            | ABCDE");
  EXPECT_EQ(lines[0].find("| ", 10), lines[1].find("| ", 10));
}

TEST(HexDump, StartAndCountAreHonouredAndClippedToTheBuffer) {
  const std::vector<uint8_t> b = Bytes(40);
  std::vector<std::string> lines = HexDumpLines(b.data(), b.size(), 18, 3);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 18), "00000012| 4344 45 ");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 5), "| CDE");
  // A count past the end stops at the buffer's last byte.
  lines = HexDumpLines(b.data(), b.size(), 32, 1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 10), "| QRSTUVWX");
  EXPECT_TRUE(HexDumpLines(b.data(), b.size(), 40, 4).empty());
  EXPECT_TRUE(HexDumpLines(nullptr, 0, 0, 4).empty());
}

}  // namespace
