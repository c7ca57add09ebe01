#include "machines/framework/tape/tape_signal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/core/qen_string.h"
#include "tests/support/test_support.h"

namespace {

std::vector<uint8_t> Samples16(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> bytes;
  for (uint16_t v : values) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  return bytes;
}

std::vector<uint8_t> ReadAll(TapeSignal& signal, int n) {
  std::vector<uint8_t> bits;
  for (int i = 0; i < n; ++i) bits.push_back(signal.ReadBit());
  return bits;
}

TEST(TapeSignal, HasBitsOnlyWithMoreThanEightUnread) {
  TapeSignal signal;
  signal.Start();
  auto one = Samples16({0});
  for (int i = 0; i < 8; ++i) {
    signal.AddSamples(one.data(), 2);
    EXPECT_FALSE(signal.HasBits()) << i + 1;
  }
  signal.AddSamples(one.data(), 2);
  EXPECT_TRUE(signal.HasBits());
  signal.ReadBit();
  EXPECT_FALSE(signal.HasBits());
}

TEST(TapeSignal, NegativeSamplesAreOnesMostSignificantBitFirst) {
  TapeSignal signal;
  signal.Start();
  auto s = Samples16({0x0000, 0x7FFF, 0x8000, 0xFFFF, 0x0001, 0x8001, 0x0000, 0x0000, 0x9000});
  signal.AddSamples(s.data(), uint32_t(s.size()));
  EXPECT_EQ(ReadAll(signal, 9), (std::vector<uint8_t>{0, 0, 1, 1, 0, 1, 0, 0, 1}));
}

TEST(TapeSignal, ThirtyTwoBitSamplesUseBitNineteen) {
  TapeSignal signal;
  signal.bits_per_sample_ = 32;
  signal.Start();
  const uint32_t values[] = {1u << 19, 1u << 31, 0xFFF7FFFFu, 0x00080000u | 0x7};
  std::vector<uint8_t> bytes;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  signal.AddSamples(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(ReadAll(signal, 4), (std::vector<uint8_t>{1, 0, 0, 1}));
}

TEST(TapeSignal, StereoSkipsTheSecondSampleOfEachPair) {
  TapeSignal signal;
  signal.stereo_ = 1;
  signal.Start();
  auto s = Samples16({0x8000, 0x0000, 0x0000, 0x8000, 0x8000, 0x8000});
  signal.AddSamples(s.data(), uint32_t(s.size()));
  EXPECT_EQ(signal.GetBitsWritten(), 3u);
  EXPECT_EQ(ReadAll(signal, 3), (std::vector<uint8_t>{1, 0, 1}));
}

TEST(TapeSignal, ByteCountNotMultipleOfSampleSizeIsLoggedAndWholeSamplesKept) {
  kt::LogCapture log;
  TapeSignal signal;
  signal.Start();
  auto s = Samples16({0x8000, 0x8000, 0x8000});
  signal.AddSamples(s.data(), 5);
  EXPECT_TRUE(log.Contains("Error SIZE(5) NO ES MUL de 2"));
  EXPECT_EQ(signal.GetBitsWritten(), 2u);
}

TEST(TapeSignal, RingWrapsAndClearsEachByteBeforeFilling) {
  TapeSignal signal;
  signal.Start();
  // Fill every bit of the ring with 1, then write eight 0 bits over byte 0.
  std::vector<uint8_t> ones(size_t(TapeSignal::kRingBytes) * 8 * 2, 0xFF);
  signal.AddSamples(ones.data(), uint32_t(ones.size()));
  auto zeros = Samples16({0, 0, 0, 0, 0, 0, 0, 0, 0x8000});
  signal.AddSamples(zeros.data(), uint32_t(zeros.size()));
  EXPECT_EQ(ReadAll(signal, 10), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST(TapeSignal, SaveWavHeaderAndSizes) {
  kt::TempDir dir;
  TapeSignal signal;
  signal.pcm_.assign(1000, 0x11);
  const std::string path = dir.File("out.wav");
  ASSERT_TRUE(signal.SaveWAV(QEN_String(path.c_str())));
  auto text = kt::ReadFileText(path);
  ASSERT_EQ(text.size(), 1044u);
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(text[at])) | uint32_t(uint8_t(text[at + 1])) << 8 |
           uint32_t(uint8_t(text[at + 2])) << 16 | uint32_t(uint8_t(text[at + 3])) << 24;
  };
  EXPECT_EQ(text.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(4), 1036u);
  EXPECT_EQ(text.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(le32(28), 88200u);
  EXPECT_EQ(text.substr(36, 4), "data");
  EXPECT_EQ(le32(40), 1000u);
  // The system's own reader accepts it.
  std::string cmd = "soxi -s '" + path + "' > '" + dir.File("n.txt") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(kt::ReadFileText(dir.File("n.txt")), "500\n");
}

TEST(TapeSignal, SaveWavFailsWhenTheFileCannotBeCreated) {
  kt::TempDir dir;
  TapeSignal signal;
  std::string path = dir.File("missing/folder/out.wav");
  EXPECT_FALSE(signal.SaveWAV(QEN_String(path.c_str())));
}

TEST(TapeSignal, StartSpoolsPrivatelyAndLeavesTheCurrentFolderAlone) {
  kt::TempDir dir;
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    TapeSignal signal;
    signal.Start();
    EXPECT_TRUE(signal.IsSpooling());
    EXPECT_FALSE(std::filesystem::exists("tmp.dat"));
    signal.Stop();
    EXPECT_FALSE(signal.IsSpooling());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // A game file of the old spool's name is neither truncated nor replaced.
  std::ofstream("tmp.dat") << "game data";
  {
    TapeSignal signal;
    signal.Start();
    auto s = Samples16({0x8000, 0x8000, 0, 0});
    signal.AddSamples(s.data(), uint32_t(s.size()));
    signal.Stop();
  }
  EXPECT_EQ(kt::ReadFileText("tmp.dat"), "game data");
  std::filesystem::current_path(old);
}

TEST(TapeSignal, StopClearsCountersButKeepsTheRing) {
  TapeSignal signal;
  signal.Start();
  auto s = Samples16({0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  signal.AddSamples(s.data(), uint32_t(s.size()));
  signal.Stop();
  EXPECT_EQ(signal.GetBitsWritten(), 0u);
  EXPECT_FALSE(signal.HasBits());
  EXPECT_EQ(signal.ReadBit(), 1);  // read position stays; ring contents stay
}

}  // namespace
