// Shared pieces of the compression tests: sample inputs of every shape and a
// writer that lays out flag-bit streams by hand.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace codec_test {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 generator(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator() % alphabet);
  return bytes;
}

inline Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* kWords[] = {"the ", "engine ", "draws ", "a ", "sprite ", "on ", "every ", "frame ",
                                 "while ", "scripts ", "update ", "their ", "state ", "and ", "sound.\n"};
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < n) text += kWords[generator() % 15];
  text.resize(n);
  return Bytes(text.begin(), text.end());
}

// Runs of random lengths (some very long) of a few byte values.
inline Bytes RunBytes(size_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes;
  while (bytes.size() < n) {
    size_t run = generator() % 4 == 0 ? generator() % 3000 : 1 + generator() % 20;
    bytes.insert(bytes.end(), run, static_cast<uint8_t>(generator() % 3));
  }
  bytes.resize(n);
  return bytes;
}

inline Bytes PeriodicBytes(size_t n, size_t period, uint32_t seed) {
  Bytes pattern = RandomBytes(period, seed);
  Bytes bytes(n);
  for (size_t i = 0; i < n; i++) bytes[i] = pattern[i % period];
  return bytes;
}

struct Sample {
  std::string name;
  Bytes data;
};

// Small and medium inputs of every shape.
inline std::vector<Sample> SmallSamples() {
  std::vector<Sample> samples = {
      {"one byte", {0x5A}},
      {"two equal", {7, 7}},
      {"two different", {1, 2}},
      {"sixteen equal", Bytes(16, 'A')},
      {"1000 zeros", Bytes(1000, 0)},
      {"random 300", RandomBytes(300, 1)},
      {"random small alphabet", RandomBytes(2500, 2, 4)},
      {"binary alphabet", RandomBytes(3000, 3, 2)},
      {"text", TextBytes(3000, 4)},
      {"runs", RunBytes(3000, 5)},
      {"period 3", PeriodicBytes(700, 3, 6)},
      {"period 130", PeriodicBytes(2500, 130, 7)},
      {"period 700", PeriodicBytes(3000, 700, 8)},
  };
  Bytes mixed = TextBytes(1500, 9);
  Bytes tail = RandomBytes(500, 10);
  mixed.insert(mixed.end(), tail.begin(), tail.end());
  mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 1200);
  samples.push_back({"text random text", mixed});
  return samples;
}

// Inputs beyond 64 KiB, where long matches and long runs appear.
inline std::vector<Sample> LargeSamples() {
  Bytes zeros(70000, 0);
  Bytes runThenText(80000, 'x');
  Bytes text = TextBytes(20000, 11);
  runThenText.insert(runThenText.end(), text.begin(), text.end());
  return {
      {"random 100k", RandomBytes(100000, 12)},
      {"text 100k", TextBytes(100000, 13)},
      {"zeros 70k", zeros},
      {"long run then text", runThenText},
      {"period 5 150k", PeriodicBytes(150000, 5, 14)},
      {"runs 120k", RunBytes(120000, 15)},
  };
}

// Lays out a stream of flag bits and data bytes: a flag byte takes its place
// with its first bit, bits fill it from the top, data bytes follow in order.
class StreamBuilder {
 public:
  explicit StreamBuilder(Bytes prefix = {}) : bytes_(std::move(prefix)) {}

  StreamBuilder& Bits(const std::string& bits) {
    for (char c : bits) {
      if (c == ' ') continue;
      if (used_ == 8) {
        flagAt_ = bytes_.size();
        bytes_.push_back(0);
        used_ = 0;
      }
      if (c == '1') bytes_[flagAt_] |= static_cast<uint8_t>(0x80 >> used_);
      used_++;
    }
    return *this;
  }

  StreamBuilder& Byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  size_t flagAt_ = 0;
  int used_ = 8;
};

inline Bytes CbbHeader(uint32_t length) {
  return {0x00, 0xFF, 0x00, 0xFF, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
}

}  // namespace codec_test
