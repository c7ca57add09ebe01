#include <gtest/gtest.h>


#include "foundation/codecs/pletter.h"
#include "tests/foundation/codecs/codec_test_support.h"

using codec_test::Bytes;
using codec_test::StreamBuilder;

namespace {

const std::string kEndCode(34, '1');

// Packs into a block of exactly capacity bytes (ASan sees any write past it).
struct Packed {
  int result;
  Bytes block;
};

Packed Pack(const Bytes& input, size_t capacity) {
  Packed packed{0, Bytes(capacity)};
  packed.result = PletterPack(input.data(), static_cast<uint32_t>(input.size()), packed.block.data(),
                              static_cast<uint32_t>(capacity));
  if (packed.result > 0) packed.block.resize(packed.result);
  return packed;
}

Bytes PackWhole(const Bytes& input) {
  Packed packed = Pack(input, 2 * input.size() + 16);
  EXPECT_GT(packed.result, 0);
  return packed.block;
}

Bytes Unpack(const Bytes& packed, size_t capacity, uint32_t* result) {
  Bytes output(capacity);
  *result = PletterUnpack(packed.data(), static_cast<uint32_t>(packed.size()), output.data(),
                          static_cast<uint32_t>(capacity));
  output.resize(*result);
  return output;
}

// Gamma of n >= 1 as a bit string: 1 and each bit below the top, then 0.
std::string Gamma(uint32_t n) {
  int top = 0;
  while ((n >> (top + 1)) != 0) top++;
  std::string bits;
  for (int i = top - 1; i >= 0; i--) bits += ((n >> i) & 1) ? "11" : "10";
  return bits + "0";
}

// Plain transcription of the packer: chain walks without shortcuts and a parse
// that tries every length. Used to check the fast packer's choices.
class ReferencePletter {
 public:
  explicit ReferencePletter(const Bytes& input) : d_(input), n_(input.size()) { d_.push_back(0); }

  Bytes Pack() {
    FindMatches();
    int bestMode = 0;
    size_t bestCost = 0;
    for (int mode = 1; mode <= 6; mode++) {
      Parse(mode);
      if (bestMode == 0 || cost_[1] < bestCost) {
        bestMode = mode;
        bestCost = cost_[1];
      }
    }
    Parse(bestMode);
    return Write(bestMode);
  }

 private:
  static constexpr size_t kReach[7] = {128, 256, 640, 1152, 2176, 4224, 8320};

  void FindMatches() {
    std::vector<long> last(65536, -1), prev(n_);
    for (size_t i = 0; i < n_; i++) {
      size_t key = d_[i] + d_[i + 1] * 256;
      prev[i] = last[key];
      last[key] = static_cast<long>(i);
    }
    std::vector<size_t> run(n_);
    for (size_t i = n_; i-- > 0;) run[i] = (i + 1 < n_ && d_[i] == d_[i + 1]) ? run[i + 1] + 1 : 1;
    for (int c = 0; c < 7; c++) {
      len_[c].assign(n_, 0);
      dist_[c].assign(n_, 0);
      for (size_t i = 0; i < n_; i++) {
        long p = static_cast<long>(i);
        if (c) {
          len_[c][i] = len_[c - 1][i];
          dist_[c][i] = dist_[c - 1][i];
          p = static_cast<long>(i - dist_[c][i]);
        }
        while ((p = prev[p]) != -1) {
          if (i - p > kReach[c]) break;
          size_t l = 0;
          while (i + l < n_ && d_[p + l] == d_[i + l]) {
            if (run[i + l] > 1) l += std::min(run[i + l], run[p + l]);
            else l++;
          }
          if (l > len_[c][i]) {
            len_[c][i] = l;
            dist_[c][i] = i - p;
          }
        }
      }
    }
  }

  static size_t GammaCost(size_t n) {
    size_t k = 0;
    while (n >>= 1) k++;
    return 2 * k + 1;
  }

  void Parse(int mode) {
    cost_.assign(n_ + 1, 0);
    kind_.assign(n_ + 1, 0);
    mlen_.assign(n_ + 1, 0);
    for (size_t i = n_; i-- > 1;) {
      size_t best = 9 + cost_[i + 1], kind = 0, len = 0;
      for (size_t l = len_[0][i]; l > 1; l--) {
        size_t c = 9 + GammaCost(l - 1) + cost_[i + l];
        if (c < best) best = c, kind = 1, len = l;
      }
      size_t base = mode == 1 ? 9 : 9 + mode;
      for (size_t l = len_[mode][i]; l > 1; l--) {
        size_t c = base + GammaCost(l - 1) + cost_[i + l];
        if (c < best) best = c, kind = 2, len = l;
      }
      cost_[i] = best;
      kind_[i] = kind;
      mlen_[i] = len;
    }
  }

  Bytes Write(int mode) {
    StreamBuilder out;
    for (int s = 2; s >= 0; s--) out.Bits(((mode - 1) >> s) & 1 ? "1" : "0");
    out.Byte(d_[0]);
    for (size_t i = 1; i < n_;) {
      if (kind_[i] == 0) {
        out.Bits("0").Byte(d_[i]);
        i++;
        continue;
      }
      size_t distance = dist_[kind_[i] == 1 ? 0 : mode][i];
      out.Bits("1").Bits(Gamma(static_cast<uint32_t>(mlen_[i] - 1)));
      if (distance <= 128) {
        out.Byte(static_cast<uint8_t>(distance - 1));
      } else {
        size_t h = distance - 129;
        out.Byte(static_cast<uint8_t>(128 + (h & 127)));
        int extra = mode == 1 ? 0 : mode;
        for (int b = 6 + extra; b >= 7; b--) out.Bits((h >> b) & 1 ? "1" : "0");
      }
      i += mlen_[i];
    }
    out.Bits(kEndCode);
    return out.bytes();
  }

  Bytes d_;
  size_t n_;
  std::vector<size_t> len_[7], dist_[7], cost_, kind_, mlen_;
};

}  // namespace

TEST(Pletter, ThousandZerosPackToOneRunAndTheEndCode) {
  Bytes input(1000, 0);
  // Mode bits 000 and first byte 0; match flag, gamma(999 - 1 = 998), offset
  // byte 0 (distance 1); 34 end bits; the flag bytes sit where their first bit
  // was written.
  const Bytes expected = {0x1F, 0x00, 0xFA, 0xF9, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
  Packed packed = Pack(input, 2000);
  EXPECT_EQ(packed.result, 10);
  EXPECT_EQ(packed.block, expected);
  uint32_t result;
  EXPECT_EQ(Unpack(expected, 1000, &result), input);
  EXPECT_EQ(result, 1000u);
}

TEST(Pletter, GammaCodes) {
  struct Case {
    uint32_t n;
    const char* bits;
  } cases[] = {{1, "0"}, {2, "100"}, {3, "110"}, {4, "10100"}, {7, "11110"}, {8, "1010100"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Gamma(c.n), c.bits);
    // First byte, then a match of n + 1 at distance 1.
    Bytes input(c.n + 2, 'z');
    Bytes expected = StreamBuilder().Bits("000").Byte('z').Bits("1").Bits(c.bits).Byte(0).Bits(kEndCode).bytes();
    EXPECT_EQ(PackWhole(input), expected) << c.n;
    uint32_t result;
    EXPECT_EQ(Unpack(expected, input.size(), &result), input) << c.n;
  }
}

// Distance 129 is the nearest long offset: byte 128, and in mode 1 no extra
// bits. Distance 300 needs mode 2: byte 128 + (171 & 127), bits 8 and 7 of 171.
TEST(Pletter, LongOffsetsAndTheModeChoice) {
  struct Case {
    uint32_t distance;
    const char* modeBits;
    uint8_t offsetByte;
    const char* extraBits;
  } cases[] = {{129, "000", 0x80, ""}, {300, "001", 0xAB, "01"}};
  for (const auto& c : cases) {
    // A prefix whose adjacent byte pairs never repeat, then its first 11 bytes.
    Bytes input;
    for (uint32_t i = 0; i < c.distance; i++) input.push_back(static_cast<uint8_t>(c.distance <= 256 ? i : i / 2));
    for (uint32_t i = 0; i < 11; i++) input.push_back(input[i]);
    StreamBuilder expected;
    expected.Bits(c.modeBits).Byte(input[0]);
    for (uint32_t i = 1; i < c.distance; i++) expected.Bits("0").Byte(input[i]);
    expected.Bits("1").Bits(Gamma(10)).Byte(c.offsetByte).Bits(c.extraBits).Bits(kEndCode);
    EXPECT_EQ(PackWhole(input), expected.bytes()) << c.distance;
    uint32_t result;
    EXPECT_EQ(Unpack(expected.bytes(), input.size(), &result), input) << c.distance;
  }
}

TEST(Pletter, RoundTripsAndMatchesAPlainTranscriptionOfThePacker) {
  for (const auto& sample : codec_test::SmallSamples()) {
    Bytes packed = PackWhole(sample.data);
    EXPECT_EQ(packed, ReferencePletter(sample.data).Pack()) << sample.name;
    uint32_t result;
    EXPECT_EQ(Unpack(packed, sample.data.size(), &result), sample.data) << sample.name;
    EXPECT_EQ(result, sample.data.size()) << sample.name;
  }
}

TEST(Pletter, LargeInputsRoundTrip) {
  for (const auto& sample : codec_test::LargeSamples()) {
    Packed packed = Pack(sample.data, 2 * sample.data.size());
    ASSERT_GT(packed.result, 0) << sample.name;
    uint32_t result;
    Bytes unpacked = Unpack(packed.block, sample.data.size(), &result);
    EXPECT_EQ(result, sample.data.size()) << sample.name;
    EXPECT_TRUE(unpacked == sample.data) << sample.name;
  }
  // Runs longer than one gamma code can count are split into several matches.
  Bytes zeros(200000, 0);
  Packed packed = Pack(zeros, 1000);
  ASSERT_GT(packed.result, 0);
  EXPECT_LT(packed.result, 40);
  uint32_t result;
  EXPECT_TRUE(Unpack(packed.block, zeros.size(), &result) == zeros);
}

TEST(Pletter, PackerStaysInsideItsBlock) {
  EXPECT_EQ(Pack(Bytes(), 16).result, 0);
  Bytes input = codec_test::RandomBytes(1000, 31);
  Bytes whole = PackWhole(input);
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{500}, whole.size() - 1})
    EXPECT_EQ(Pack(input, capacity).result, -1) << capacity;
  EXPECT_EQ(Pack(input, whole.size()).block, whole);
  for (size_t n = 1; n < 40; n++) {
    Bytes incompressible = codec_test::RandomBytes(n, static_cast<uint32_t>(n) + 40);
    Packed twice = Pack(incompressible, 2 * n);
    if (n >= 6) {
      EXPECT_GT(twice.result, 0) << n;
    }
    Packed roomy = Pack(incompressible, 2 * n + 16);
    ASSERT_GT(roomy.result, 0) << n;
    uint32_t result;
    EXPECT_EQ(Unpack(roomy.block, n, &result), incompressible) << n;
  }
}

TEST(Pletter, DamagedStreamsStopInsideTheirBuffers) {
  uint32_t result;
  // A copy from before the start; a mode that does not exist; output too small.
  Unpack(StreamBuilder().Bits("000").Byte('a').Bits("1").Bits("0").Byte(4).Bits(kEndCode).bytes(), 100, &result);
  EXPECT_EQ(result, 0u);
  Unpack(StreamBuilder().Bits("110").Byte('a').Bits(kEndCode).bytes(), 100, &result);
  EXPECT_EQ(result, 0u);
  Bytes zeros = PackWhole(Bytes(1000, 0));
  Unpack(zeros, 999, &result);
  EXPECT_EQ(result, 0u);
  Unpack(zeros, 0, &result);
  EXPECT_EQ(result, 0u);
  Unpack(Bytes(), 10, &result);
  EXPECT_EQ(result, 0u);

  // Every truncation of a real stream fails cleanly.
  Bytes input = codec_test::TextBytes(700, 32);
  Bytes whole = PackWhole(input);
  for (size_t cut = 0; cut < whole.size(); cut++) {
    Unpack(Bytes(whole.begin(), whole.begin() + cut), input.size(), &result);
    // The last flag byte holds only end-code bits; anything shorter fails.
    if (cut + 1 < whole.size()) {
      EXPECT_EQ(result, 0u) << cut;
    }
  }

  // Corrupted streams never step outside their buffers (ASan) and never
  // report more than the output holds.
  std::mt19937 generator(33);
  for (int round = 0; round < 3000; round++) {
    Bytes damaged = whole;
    int flips = 1 + static_cast<int>(generator() % 4);
    for (int i = 0; i < flips; i++) damaged[generator() % damaged.size()] ^= static_cast<uint8_t>(1 + generator() % 255);
    damaged.resize(damaged.size() - generator() % 3);
    size_t capacity = input.size() + generator() % 64;
    Unpack(damaged, capacity, &result);
    EXPECT_LE(result, capacity);
  }
}
