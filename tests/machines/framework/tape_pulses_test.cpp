// The player's pulses against the list that fuse-emulator-utils' tape2pulses
// prints for the same file: TAP files written here, the TZX that tapeconv
// makes of them, and TZX blocks written byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/support/test_support.h"

namespace {

// Every non-empty part of every pulse pair, block after block, as the player
// walks the chain: a block's Start loads its first pair, each Step the next.
std::vector<uint32_t> PlayerPulses(ZX_Tape& tape) {
  std::vector<uint32_t> pulses;
  ZX_TapeBlock* block = tape.GetCurrentBlock();
  while (block) {
    if (block->GetLow()) pulses.push_back(block->GetLow());
    if (block->GetHigh()) pulses.push_back(block->GetHigh());
    if (block->Step()) continue;
    block = block->Next();
    if (block) block->Start();
  }
  return pulses;
}

// The first place two lists part, for a readable failure.
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "equal";
  auto at = [i](const std::vector<uint32_t>& v) { return i < v.size() ? std::to_string(v[i]) : std::string("end"); };
  return "pulse " + std::to_string(i) + ": " + at(a) + " vs " + at(b) + " (sizes " + std::to_string(a.size()) + ", " +
         std::to_string(b.size()) + ")";
}

// tape2pulses writes one "length : level" line per pulse.
std::vector<uint32_t> ToolPulses(const kt::TempDir& dir, const std::string& image) {
  const std::string list = dir.File("pulses.txt");
  EXPECT_EQ(kt::RunCommand("tape2pulses '" + image + "' '" + list + "' >/dev/null 2>&1"), 0) << image;
  std::vector<uint32_t> pulses;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    uint32_t length = 0;
    char colon = 0;
    int level = -1;
    if (fields >> length >> colon >> level && colon == ':') pulses.push_back(length);
  }
  return pulses;
}

// The tool plays the ROM's odd pilots (8063 pulses before a header, 3223
// before data); this player plays whole pairs: 8064 and 3220.
std::vector<uint32_t> WithPairedPilots(const std::vector<uint32_t>& tool) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < tool.size();) {
    size_t run = 0;
    while (i + run < tool.size() && tool[i + run] == 2168) ++run;
    if (run == 8063 || run == 3223) {
      out.insert(out.end(), run == 8063 ? 8064 : 3220, 2168);
      i += run;
    } else {
      out.push_back(tool[i++]);
    }
  }
  return out;
}

std::vector<uint32_t> LoadAndWalk(const std::string& image) {
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  EXPECT_TRUE(tape.LoadTapeFile(QEN_String(image.c_str()))) << image;
  return PlayerPulses(tape);
}

std::vector<uint8_t> WithChecksum(std::vector<uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum ^= b;
  bytes.push_back(sum);
  return bytes;
}

TEST(TapePulses, TapAndItsConvertedTzxMatchTheToolsList) {
  kt::TempDir dir;
  // A header block (flag 0x00, long pilot) and a data block (flag 0xFF).
  std::vector<std::vector<uint8_t>> blocks = {
      WithChecksum({0x00, 0x03, 'L', 'O', 'A', 'D', 'E', 'R', ' ', ' ', ' ', ' ', 0x05, 0x00, 0x00, 0x80, 0x00, 0x00}),
      WithChecksum({0xFF, 0xF3, 0xAF, 0x00, 0x81, 0x7E}),
  };
  const std::string tap = dir.File("game.tap");
  {
    std::ofstream out(tap, std::ios::binary);
    for (auto& b : blocks) {
      out.put(char(b.size() & 0xFF)).put(char(b.size() >> 8));
      out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
  }
  const std::string tzx = dir.File("game.tzx");
  ASSERT_EQ(kt::RunCommand("tapeconv '" + tap + "' '" + tzx + "' >/dev/null 2>&1"), 0);

  const std::vector<uint32_t> tool = ToolPulses(dir, tap);
  ASSERT_GT(tool.size(), 8063u + 3223u);
  EXPECT_EQ(FirstDifference(ToolPulses(dir, tzx), tool), "equal");
  const std::vector<uint32_t> expected = WithPairedPilots(tool);
  ASSERT_EQ(expected.size(), tool.size() - 2);
  EXPECT_EQ(FirstDifference(LoadAndWalk(tap), expected), "equal");
  EXPECT_EQ(FirstDifference(LoadAndWalk(tzx), expected), "equal");
}

TEST(TapePulses, TzxTimingBlocksMatchTheToolsList) {
  kt::TempDir dir;
  std::string b("ZXTape!\x1A\x01\x14", 10);
  auto put = [&b](std::initializer_list<uint32_t> values, int bytes) {
    for (uint32_t v : values)
      for (int i = 0; i < bytes; ++i) b.push_back(char(v >> (8 * i)));
  };
  // 0x11 turbo: 3 bytes with 5 bits used in the last, 2 ms pause.
  put({0x11}, 1);
  put({100, 30, 40, 50, 60, 6}, 2);
  put({5}, 1);
  put({2}, 2);
  put({3}, 3);
  put({0xA5, 0x0F, 0xF0}, 1);
  // 0x12 tone, 0x13 pulses, 0x14 pure data with 3 bits in the last byte.
  put({0x12}, 1);
  put({70, 4}, 2);
  put({0x13, 4}, 1);
  put({11, 12, 13, 14}, 2);
  put({0x14}, 1);
  put({20, 25}, 2);
  put({3}, 1);
  put({2}, 2);
  put({2}, 3);
  put({0x80, 0xE0}, 1);
  // A loop of 3 around a tone, then a 3 ms pause.
  put({0x24}, 1);
  put({3}, 2);
  put({0x12}, 1);
  put({90, 2}, 2);
  put({0x25, 0x20}, 1);
  put({3}, 2);
  const std::string tzx = dir.File("timings.tzx");
  std::ofstream(tzx, std::ios::binary).write(b.data(), std::streamsize(b.size()));

  std::vector<uint32_t> expected = ToolPulses(dir, tzx);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FirstDifference(LoadAndWalk(tzx), expected), "equal");
}

}  // namespace
