#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/codecs/cbb.h"
#include "tests/foundation/codecs/codec_test_support.h"
#include "tests/support/test_support.h"

using codec_test::Bytes;
using codec_test::CbbHeader;
using codec_test::StreamBuilder;

namespace {

size_t WorstCase(size_t n) { return 8 + (9 * n + 26) / 8 + 2; }

// Packs into a block of exactly the given size (so ASan sees any write past
// it); returns the whole block trimmed to what was written, or nothing.
struct Packed {
  int result;
  Bytes block;
};

Packed Pack(const Bytes& input, size_t capacity) {
  Packed packed{0, Bytes(capacity)};
  packed.result = CbbPackBuffer(input.data(), static_cast<uint32_t>(input.size()), packed.block.data(),
                                static_cast<uint32_t>(capacity));
  return packed;
}

// The packed block including its closing token. The packer reports the size
// without it; the token adds one data byte and two or three flag bytes, so the
// smallest block that takes the whole stream is one of two sizes.
Bytes PackWhole(const Bytes& input) {
  Packed sized = Pack(input, WorstCase(input.size()));
  EXPECT_GT(sized.result, 0);
  for (size_t extra : {3, 4}) {
    Packed exact = Pack(input, sized.result + extra);
    if (exact.result == sized.result) {
      EXPECT_EQ(Bytes(exact.block.begin(), exact.block.end()), Bytes(sized.block.begin(), sized.block.begin() + exact.block.size()));
      return exact.block;
    }
  }
  ADD_FAILURE() << "no exact block size";
  return {};
}

Bytes Unpack(const Bytes& packed, uint32_t* result) {
  uint32_t length = packed.size() >= 8 ? packed[4] | packed[5] << 8 | packed[6] << 16 | uint32_t{packed[7]} << 24 : 0;
  Bytes output(length);
  *result = CbbDepack(output.data(), length, packed.data(), static_cast<uint32_t>(packed.size()), true);
  return output;
}

// Gamma code as a bit string: ones for each bit of value + 1 below its top, a
// zero, then those bits.
std::string Gamma(uint32_t value) {
  uint32_t n = value + 1;
  int below = 0;
  while ((n >> below) > 1) below++;
  std::string bits(below, '1');
  bits += '0';
  for (int i = below - 1; i >= 0; i--) bits += ((n >> i) & 1) ? '1' : '0';
  return bits;
}

// A match token of the given distance and length, long offsets included.
void PutMatch(StreamBuilder& stream, uint32_t distance, uint32_t length) {
  uint32_t offset = distance - 1;
  stream.Bits("1");
  if (offset < 128) {
    stream.Byte(static_cast<uint8_t>(offset));
  } else {
    stream.Byte(static_cast<uint8_t>((offset & 0x7F) | 0x80));
    for (int s = 3; s >= 0; s--) stream.Bits(((offset >> 7 >> s) & 1) ? "1" : "0");
  }
  stream.Bits(Gamma(length - 2));
}

const char kClosing[] = "1111111111111111 0";

// Plain transcription of the packer: every distance tried, the tree searched
// without shortcuts. Used to check the fast packer's choices.
class ReferenceCbb {
 public:
  explicit ReferenceCbb(const Bytes& input) : in_(input), out_(CbbHeader(static_cast<uint32_t>(input.size()))) {}

  Bytes Pack() {
    size_t p = 0;
    while (p < in_.size()) {
      haveBest_ = false;
      Explore(0, p, 0);
      for (auto& step : bestPath_) {
        if (step.distance) {
          PutMatch(out_, static_cast<uint32_t>(step.distance), static_cast<uint32_t>(step.length));
          p += step.length;
        } else {
          out_.Bits("0").Byte(in_[p]);
          p++;
        }
      }
    }
    out_.Bits("1").Byte(0).Bits(kClosing);
    return out_.bytes();
  }

 private:
  struct Step {
    size_t distance, length;
  };

  void Longest(size_t p, size_t* distance, size_t* length) {
    *distance = *length = 0;
    for (size_t d = 1; d <= 2046 && d <= p; d++) {
      size_t n = 0;
      while (p + n < in_.size() && in_[p + n - d] == in_[p + n]) n++;
      if (n > *length) {
        *length = n;
        *distance = d;
      }
    }
    if (*length < 2) *length = *distance = 0;
    if (*length > 65535) *length = 65535;
  }

  void Explore(int depth, size_t p, size_t cost) {
    if (depth == 8 || p >= in_.size()) {
      if (!haveBest_ || p > bestPos_ || (p == bestPos_ && cost < bestCost_)) {
        haveBest_ = true;
        bestPos_ = p;
        bestCost_ = cost;
        bestPath_.assign(path_, path_ + depth);
      }
      return;
    }
    path_[depth] = {0, 1};
    Explore(depth + 1, p + 1, cost + 9);
    size_t distance, length;
    Longest(p, &distance, &length);
    if (length) {
      path_[depth] = {distance, length};
      Explore(depth + 1, p + length, cost + 9 + (distance > 128 ? 4 : 0) + Gamma(uint32_t(length - 2)).size());
    }
  }

  const Bytes& in_;
  StreamBuilder out_;
  Step path_[8];
  std::vector<Step> bestPath_;
  bool haveBest_ = false;
  size_t bestPos_ = 0, bestCost_ = 0;
};

}  // namespace

TEST(Cbb, SixteenEqualBytesPackToALiteralAndARun) {
  Bytes input(16, 'A');
  Packed packed = Pack(input, 64);
  // Literal A, run byte 0 with gamma 13 (1110110), closing token.
  Bytes expected = CbbHeader(16);
  for (uint8_t b : {0x7B, 0x41, 0x00, 0x7F, 0x00, 0xFF, 0xC0}) expected.push_back(b);
  EXPECT_EQ(packed.result, 12);  // the closing token is not counted
  EXPECT_EQ(Bytes(packed.block.begin(), packed.block.begin() + expected.size()), expected);

  uint32_t result;
  EXPECT_EQ(Unpack(expected, &result), input);
  EXPECT_EQ(result, 16u);
}

TEST(Cbb, GammaCodesOfShortRuns) {
  struct Case {
    uint32_t value;
    const char* bits;
  } cases[] = {{0, "0"}, {1, "100"}, {2, "101"}, {3, "11000"}, {13, "1110110"}, {14, "1110111"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Gamma(c.value), c.bits);
    // A literal then a run of value + 2 repeats.
    Bytes input(c.value + 3, 'z');
    Bytes expected =
        StreamBuilder(CbbHeader(c.value + 3)).Bits("0").Byte('z').Bits("1").Byte(0).Bits(c.bits).Bits("1").Byte(0).Bits(kClosing).bytes();
    EXPECT_EQ(PackWhole(input), expected) << c.value;
    uint32_t result;
    EXPECT_EQ(Unpack(expected, &result), input) << c.value;
  }
}

// Distance 128 still fits the one-byte offset (127); 129 needs the byte 0x80
// and the four high bits 0001.
TEST(Cbb, OffsetByteAndHighBitsAtTheBoundary) {
  for (uint32_t distance : {128u, 129u}) {
    Bytes input;
    for (uint32_t i = 0; i < distance; i++) input.push_back(static_cast<uint8_t>(i));
    for (uint32_t i = 0; i < 11; i++) input.push_back(static_cast<uint8_t>(i));
    StreamBuilder expected(CbbHeader(static_cast<uint32_t>(input.size())));
    for (uint32_t i = 0; i < distance; i++) expected.Bits("0").Byte(static_cast<uint8_t>(i));
    expected.Bits("1");
    if (distance == 128) expected.Byte(127);
    else expected.Byte(0x80).Bits("0001");
    expected.Bits("1110010");  // gamma of 11 - 2
    expected.Bits("1").Byte(0).Bits(kClosing);
    EXPECT_EQ(PackWhole(input), expected.bytes()) << distance;
    uint32_t result;
    EXPECT_EQ(Unpack(expected.bytes(), &result), input);
  }
}

// The unpacker takes the full reach of the format, which the packer never uses.
TEST(Cbb, UnpacksTheFarthestDistance) {
  Bytes expectedOutput;
  StreamBuilder stream(CbbHeader(2048 + 3));
  for (int i = 0; i < 2048; i++) {
    uint8_t b = static_cast<uint8_t>(i * 37 + i / 256);
    expectedOutput.push_back(b);
    stream.Bits("0").Byte(b);
  }
  stream.Bits("1").Byte(0xFF).Bits("1111").Bits("100");  // offset 2047, length 3
  for (int i = 0; i < 3; i++) expectedOutput.push_back(expectedOutput[i]);
  uint32_t result;
  EXPECT_EQ(Unpack(stream.bytes(), &result), expectedOutput);
  EXPECT_EQ(result, 2051u);
}

// Matches shorter than, as long as and longer than their distance, and two
// in a row, give what copying one byte at a time from distance bytes back
// gives.
TEST(Cbb, MatchesRepeatTheirDistanceWhateverTheirLength) {
  std::vector<uint32_t> distances;
  for (uint32_t d = 1; d <= 20; d++) distances.push_back(d);
  for (uint32_t d : {63u, 127u, 128u, 129u, 300u, 2047u, 2048u}) distances.push_back(d);
  for (uint32_t distance : distances) {
    for (uint32_t length : {2u, distance - 1, distance, distance + 1, 2 * distance, 2 * distance + 1, 3 * distance + 5,
                            4 * distance + 3, 1000u, 70000u}) {
      if (length < 2) continue;
      SCOPED_TRACE(testing::Message() << distance << " " << length);
      Bytes expected;
      for (uint32_t i = 0; i < distance; i++) expected.push_back(static_cast<uint8_t>(i * 29 + 7));
      size_t total = distance + size_t{length} + 5;
      StreamBuilder stream(CbbHeader(static_cast<uint32_t>(total)));
      for (uint8_t b : expected) stream.Bits("0").Byte(b);
      PutMatch(stream, distance, length);
      PutMatch(stream, 1, 5);
      for (uint32_t i = 0; i < length; i++) expected.push_back(expected[expected.size() - distance]);
      for (int i = 0; i < 5; i++) expected.push_back(expected.back());
      uint32_t result;
      Bytes output = Unpack(stream.bytes(), &result);
      EXPECT_EQ(result, total);
      ASSERT_TRUE(output == expected);
    }
  }
}

TEST(Cbb, RoundTripsAndMatchesAPlainTranscriptionOfThePacker) {
  for (const auto& sample : codec_test::SmallSamples()) {
    Bytes packed = PackWhole(sample.data);
    EXPECT_EQ(packed, ReferenceCbb(sample.data).Pack()) << sample.name;
    uint32_t result;
    EXPECT_EQ(Unpack(packed, &result), sample.data) << sample.name;
    EXPECT_EQ(result, sample.data.size()) << sample.name;
  }
}

TEST(Cbb, LargeInputsRoundTrip) {
  for (const auto& sample : codec_test::LargeSamples()) {
    Packed packed = Pack(sample.data, WorstCase(sample.data.size()));
    ASSERT_GT(packed.result, 0) << sample.name;
    packed.block.resize(packed.result);  // the unpacker needs nothing beyond the packed size
    uint32_t result;
    Bytes unpacked = Unpack(packed.block, &result);
    // Lengths of 65536 and more come back whole, not modulo 65536.
    EXPECT_EQ(result, sample.data.size()) << sample.name;
    EXPECT_TRUE(unpacked == sample.data) << sample.name;
  }
}

TEST(Cbb, PackerStaysInsideItsBlock) {
  Bytes input = codec_test::RandomBytes(1000, 21);
  Bytes whole = PackWhole(input);
  for (size_t capacity : {size_t{0}, size_t{8}, size_t{9}, size_t{500}, whole.size() - 1})
    EXPECT_EQ(Pack(input, capacity).result, -1) << capacity;
  Packed exact = Pack(input, whole.size());
  EXPECT_GT(exact.result, 0);
  EXPECT_EQ(exact.block, whole);

  // Inputs that do not compress still fit twice their size from 13 bytes on.
  for (size_t n = 13; n < 40; n++) {
    Bytes incompressible = codec_test::RandomBytes(n, static_cast<uint32_t>(n));
    EXPECT_GT(Pack(incompressible, 2 * n).result, 0) << n;
  }
  EXPECT_EQ(Pack(Bytes(), 64).result, -1);
  EXPECT_EQ(CbbPackBuffer(nullptr, 10, exact.block.data(), 100), -1);
}

TEST(Cbb, HeaderChecks) {
  Bytes packed = PackWhole(Bytes(100, 'q'));
  Bytes output(100, 0xEE);
  // Wrong magic: nothing written.
  Bytes wrongMagic = packed;
  wrongMagic[1] = 0xFE;
  EXPECT_EQ(CbbDepack(output.data(), 100, wrongMagic.data(), uint32_t(wrongMagic.size()), true), 0u);
  EXPECT_EQ(output, Bytes(100, 0xEE));
  // Output smaller than the unpacked length: nothing written.
  Bytes small(99, 0xEE);
  EXPECT_EQ(CbbDepack(small.data(), 99, packed.data(), uint32_t(packed.size()), true), 0u);
  EXPECT_EQ(small, Bytes(99, 0xEE));
  // Shorter than the header.
  EXPECT_EQ(CbbDepack(output.data(), 100, packed.data(), 7, true), 0u);
  EXPECT_EQ(CbbDepack(output.data(), 100, nullptr, 0, true), 0u);

  // Without the header flag the block is the length followed by the stream.
  Bytes headless(packed.begin() + 4, packed.end());
  EXPECT_EQ(CbbDepack(output.data(), 100, headless.data(), uint32_t(headless.size()), false), 100u);
  EXPECT_EQ(output, Bytes(100, 'q'));
}

TEST(Cbb, DamagedStreamsStopInsideTheirBuffers) {
  uint32_t result;
  // A copy from before the start of the output.
  Bytes before = StreamBuilder(CbbHeader(4)).Bits("0").Byte('a').Bits("1").Byte(5).Bits("100").bytes();
  Unpack(before, &result);
  EXPECT_EQ(result, 0u);
  // A copy that would run past the unpacked length.
  Bytes past = StreamBuilder(CbbHeader(3)).Bits("0").Byte('a').Bits("1").Byte(0).Bits("11000").bytes();
  Unpack(past, &result);
  EXPECT_EQ(result, 0u);
  // A gamma prefix that never ends.
  Bytes endless = StreamBuilder(CbbHeader(9)).Bits("0").Byte('a').Bits("1").Byte(0).Bits(std::string(40, '1')).bytes();
  Unpack(endless, &result);
  EXPECT_EQ(result, 0u);

  // Every truncation of a real stream: the closing token may go, nothing else.
  Bytes input = codec_test::TextBytes(600, 22);
  Packed packed = Pack(input, WorstCase(input.size()));
  Bytes whole = PackWhole(input);
  for (size_t cut = 0; cut < whole.size(); cut++) {
    Bytes truncated(whole.begin(), whole.begin() + cut);
    Bytes output = Unpack(truncated, &result);
    if (cut >= static_cast<size_t>(packed.result)) {
      EXPECT_EQ(result, input.size()) << cut;
      EXPECT_EQ(output, input) << cut;
    } else {
      EXPECT_EQ(result, 0u) << cut;
    }
  }

  // Corrupted bytes anywhere after the magic: never out of bounds (ASan), and
  // the result is either the header's length or 0.
  std::mt19937 generator(23);
  for (int round = 0; round < 3000; round++) {
    Bytes damaged = whole;
    int flips = 1 + static_cast<int>(generator() % 4);
    for (int i = 0; i < flips; i++) damaged[4 + generator() % (damaged.size() - 4)] ^= static_cast<uint8_t>(1 + generator() % 255);
    damaged.resize(damaged.size() - generator() % 3);
    uint32_t length = damaged[4] | damaged[5] << 8 | damaged[6] << 16 | uint32_t{damaged[7]} << 24;
    uint32_t capacity = std::min<uint32_t>(length, 4096);
    Bytes output(capacity);
    uint32_t got = CbbDepack(output.data(), capacity, damaged.data(), uint32_t(damaged.size()), true);
    EXPECT_TRUE(got == 0 || got == length) << round;
  }
}

namespace {

Bytes FileBytes(const std::string& path) {
  std::string text = kt::ReadFileText(path);
  return Bytes(text.begin(), text.end());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

TEST(CbbFile, EmptyFilePacksToTwelveBytes) {
  kt::TempDir dir;
  std::string path = dir.File("empty.txt");
  kt::WriteFileText(path, "");
  EXPECT_EQ(CbbPackFile(path.c_str()), 12);
  Bytes expected = CbbHeader(0);
  for (uint8_t b : {0xFF, 0x00, 0xFF, 0x80}) expected.push_back(b);
  EXPECT_EQ(FileBytes(path), expected);
  EXPECT_FALSE(Exists(path + ".cbb"));
  uint8_t untouched = 0x55;
  EXPECT_EQ(CbbDepack(&untouched, 1, expected.data(), uint32_t(expected.size()), true), 0u);
  EXPECT_EQ(untouched, 0x55);
}

TEST(CbbFile, PacksInPlaceAndUnpacksBack) {
  kt::TempDir dir;
  std::string path = dir.File("script.pi");
  Bytes text = codec_test::TextBytes(90000, 41);
  kt::WriteFileText(path, std::string(text.begin(), text.end()));
  int packed = CbbPackFile(path.c_str());
  Bytes onDisk = FileBytes(path);
  EXPECT_EQ(onDisk, PackWhole(text));
  EXPECT_EQ(packed, static_cast<int>(onDisk.size()));
  EXPECT_FALSE(Exists(path + ".cbb"));
  uint32_t result;
  EXPECT_TRUE(Unpack(onDisk, &result) == text);
  EXPECT_EQ(result, text.size());
}

TEST(CbbFile, FailuresLeaveTheSourceAlone) {
  kt::TempDir dir;
  EXPECT_EQ(CbbPackFile(dir.File("missing.txt").c_str()), -1);
  EXPECT_FALSE(Exists(dir.File("missing.txt.cbb")));
  EXPECT_EQ(CbbPackFile(""), -1);
  EXPECT_EQ(CbbPackFile(nullptr), -1);

  // The packed file cannot be created: a folder holds its name.
  std::string path = dir.File("data.bin");
  kt::WriteFileText(path, "some text that stays as it is");
  ASSERT_EQ(mkdir((path + ".cbb").c_str(), 0755), 0);
  EXPECT_EQ(CbbPackFile(path.c_str()), -1);
  EXPECT_EQ(kt::ReadFileText(path), "some text that stays as it is");
  EXPECT_TRUE(Exists(path + ".cbb"));

  // A folder is no source.
  EXPECT_EQ(CbbPackFile(dir.File("data.bin.cbb").c_str()), -1);
}
