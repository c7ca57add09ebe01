// Packing and unpacking of ".cbb" blocks. The unpacker is one pass over the
// stream with every read and copy checked; the packer chooses each stretch of
// up to eight tokens by an exhaustive search over literal/longest-match steps.
#include "foundation/codecs/cbb.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

constexpr uint32_t kMaxDistance = 2046;  // the format reaches 2048; the packer stays below
constexpr uint32_t kMaxLength = 65535;
constexpr int kSearchDepth = 8;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint16_t kNotSearched = 0xFFFF;

uint32_t LoadLittle32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void StoreLittle32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---------------------------------------------------------------- unpacking

struct CbbBitState {
  const uint8_t* input;
  uint32_t size;
  uint32_t position;
  uint8_t flags;
  int used;  // bits of flags already taken; 8 = none left

  bool ReadByte(uint8_t* value) {
    if (position >= size) return false;
    *value = input[position++];
    return true;
  }

  bool ReadBit(uint32_t* bit) {
    if (used == 8) {
      if (!ReadByte(&flags)) return false;
      used = 0;
    }
    *bit = flags >> 7;
    flags = static_cast<uint8_t>(flags << 1);
    used++;
    return true;
  }
};

// k one bits, a zero, then k bits into N (starting at 1); the value is N - 1.
bool CbbReadGamma(CbbBitState* state, uint32_t* value) {
  int ones = 0;
  uint32_t bit;
  for (;;) {
    if (!state->ReadBit(&bit)) return false;
    if (!bit) break;
    if (++ones > 31) return false;  // no length in range needs that many
  }
  uint64_t n = 1;
  for (int i = 0; i < ones; i++) {
    if (!state->ReadBit(&bit)) return false;
    n = n * 2 + bit;
  }
  if (n - 1 > UINT32_MAX - 2) return false;
  *value = static_cast<uint32_t>(n - 1);
  return true;
}

// One match token after its first flag bit: offset byte, four high offset
// bits for long offsets, gamma length.
bool ReadMatch(CbbBitState* state, uint32_t* distance, uint32_t* length) {
  uint8_t offsetByte;
  if (!state->ReadByte(&offsetByte)) return false;
  uint32_t offset = offsetByte;
  if (offsetByte & 0x80) {
    offset &= 0x7F;
    for (int shift = 10; shift >= 7; shift--) {
      uint32_t bit;
      if (!state->ReadBit(&bit)) return false;
      offset |= bit << shift;
    }
  }
  uint32_t value;
  if (!CbbReadGamma(state, &value)) return false;
  *distance = offset + 1;
  *length = value + 2;
  return true;
}

// Writes count bytes at to, each the byte distance before it: a distance
// below the count repeats the last distance bytes. The bytes from to -
// distance on form a pattern of that period, so each step copies a stretch
// already written to the far side of it, twice as long as the last.
void CopyMatch(uint8_t* to, uint32_t distance, uint32_t count) {
  const uint8_t* from = to - distance;
  size_t done = 0;
  while (done < count) {
    size_t step = std::min<size_t>(count - done, distance + done);
    std::memcpy(to + done, from, step);
    done += step;
  }
}

bool DepackStream(uint8_t* output, uint32_t length, CbbBitState* state) {
  uint32_t written = 0;
  while (written < length) {
    uint32_t bit;
    if (!state->ReadBit(&bit)) return false;
    if (!bit) {
      if (!state->ReadByte(&output[written])) return false;
      written++;
      continue;
    }
    uint32_t distance, count;
    if (!ReadMatch(state, &distance, &count)) return false;
    if (distance > written || count > length - written) return false;
    CopyMatch(output + written, distance, count);
    written += count;
  }
  return true;
}

// ---------------------------------------------------------------- packing

uint32_t GammaBits(uint32_t value) {
  int k = 0;
  for (uint32_t n = value + 1; n > 1; n >>= 1) k++;
  return static_cast<uint32_t>(2 * k + 1);
}

// Longest-match search over hash chains of the two bytes at each position.
// The result is the same as trying every distance from 1 up and keeping the
// first that reaches the greatest length; runs of one byte are measured in a
// step, and results are kept per position because the parser asks again.
class CbbMatchFinder {
 public:
  ~CbbMatchFinder() {
    MemFree(head_);
    MemFree(previous_);
    MemFree(run_);
    MemFree(runStart_);
    MemFree(foundDistance_);
    MemFree(foundLength_);
  }

  bool Setup(const uint8_t* data, uint32_t length) {
    data_ = data;
    length_ = length;
    size_t n = length ? length : 1;
    head_ = static_cast<uint32_t*>(MemAlloc(65536 * sizeof(uint32_t)));
    previous_ = static_cast<uint32_t*>(MemAlloc(n * sizeof(uint32_t)));
    run_ = static_cast<uint32_t*>(MemAlloc(n * sizeof(uint32_t)));
    runStart_ = static_cast<uint32_t*>(MemAlloc(n * sizeof(uint32_t)));
    foundDistance_ = static_cast<uint16_t*>(MemAlloc(n * sizeof(uint16_t)));
    foundLength_ = static_cast<uint16_t*>(MemAlloc(n * sizeof(uint16_t)));
    if (!head_ || !previous_ || !run_ || !runStart_ || !foundDistance_ || !foundLength_) return false;
    std::memset(head_, 0xFF, 65536 * sizeof(uint32_t));
    std::memset(foundDistance_, 0xFF, n * sizeof(uint16_t));
    for (uint32_t i = 0; i + 1 < length; i++) {
      uint32_t key = data[i] | (uint32_t{data[i + 1]} << 8);
      previous_[i] = head_[key];
      head_[key] = i;
    }
    for (uint32_t i = length; i-- > 0;)
      run_[i] = (i + 1 < length && data[i] == data[i + 1]) ? run_[i + 1] + 1 : 1;
    for (uint32_t i = 0; i < length; i++) runStart_[i] = (i > 0 && data[i] == data[i - 1]) ? runStart_[i - 1] : i;
    return true;
  }

  // Longest match at position (length 0 when none of at least 2 bytes).
  void Find(uint32_t position, uint32_t* distance, uint32_t* length) {
    if (foundDistance_[position] == kNotSearched) Search(position);
    *distance = foundDistance_[position];
    *length = foundLength_[position];
  }

 private:
  // Common length of the bytes at from and at position, at most limit.
  uint32_t CommonLength(uint32_t from, uint32_t position, uint32_t limit) const {
    uint32_t n = 0;
    while (n < limit && data_[from + n] == data_[position + n]) {
      uint32_t a = run_[position + n], b = run_[from + n];
      n += a > 1 ? (a < b ? a : b) : 1;
    }
    return n < limit ? n : limit;
  }

  void Search(uint32_t position) {
    uint32_t bestLength = 0, bestDistance = 0;
    uint32_t limit = length_ - position < kMaxLength ? length_ - position : kMaxLength;
    uint32_t runEnd = position + run_[position];
    for (uint32_t from = limit >= 2 ? previous_[position] : kNone;
         from != kNone && position - from <= kMaxDistance; from = previous_[from]) {
      uint32_t n = CommonLength(from, position, limit);
      if (n > bestLength) {
        bestLength = n;
        bestDistance = position - from;
        if (bestLength == limit) break;
      }
      // Earlier starts inside the same run measure exactly the same length.
      if (run_[position] > 1 && from + run_[from] == runEnd) from = runStart_[from];
    }
    if (bestLength < 2) bestLength = bestDistance = 0;
    foundDistance_[position] = static_cast<uint16_t>(bestDistance);
    foundLength_[position] = static_cast<uint16_t>(bestLength);
  }

  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t* head_ = nullptr;
  uint32_t* previous_ = nullptr;
  uint32_t* run_ = nullptr;
  uint32_t* runStart_ = nullptr;
  uint16_t* foundDistance_ = nullptr;
  uint16_t* foundLength_ = nullptr;
};

struct CbbStep {
  uint32_t distance;  // 0 for a literal
  uint32_t length;
};

class CbbPacker {
 public:
  CbbPacker(const uint8_t* input, uint32_t length, uint8_t* output, size_t capacity)
      : input_(input), length_(length), output_(output), capacity_(capacity) {}

  // Writes the whole block; false when it does not fit or memory is short.
  // packedSize is the size before the closing token, totalSize the size with it.
  bool Pack(size_t* packedSize, size_t* totalSize) {
    if (!matches_.Setup(input_, length_)) return false;
    uint8_t header[kCbbHeaderSize];
    StoreLittle32(header, kCbbMagic);
    StoreLittle32(header + 4, length_);
    for (uint8_t byte : header) PutByte(byte);
    flagPosition_ = size_;
    PutByte(0);
    for (uint32_t position = 0; position < length_ && !overflow_;) {
      ChoosePath(position);
      for (int i = 0; i < bestDepth_; i++) {
        const CbbStep& step = bestPath_[i];
        if (step.distance) {
          EmitMatch(step.distance, step.length);
          position += step.length;
        } else {
          EmitLiteral(input_[position]);
          position++;
        }
      }
    }
    *packedSize = size_;
    EmitClosingToken();
    *totalSize = size_;
    return !overflow_;
  }

 private:
  void PutByte(uint8_t byte) {
    if (size_ >= capacity_) {
      overflow_ = true;
      return;
    }
    output_[size_++] = byte;
  }

  void StoreFlags() {
    if (flagPosition_ < capacity_) output_[flagPosition_] = flagByte_;
  }

  void PutBit(uint32_t bit) {
    if (flagBits_ == 8) {
      StoreFlags();
      flagPosition_ = size_;
      PutByte(0);
      flagBits_ = 0;
    }
    flagByte_ = static_cast<uint8_t>((flagByte_ << 1) | (bit & 1));
    flagBits_++;
  }

  // Gamma code of value: with N = value + 1, one bits for each bit of N below
  // its top, a zero, then those bits from the highest down.
  void PutGamma(uint32_t value) {
    uint32_t n = value + 1;
    int below = 0;
    while ((n >> below) > 1) below++;
    for (int i = 0; i < below; i++) PutBit(1);
    PutBit(0);
    for (int i = below - 1; i >= 0; i--) PutBit((n >> i) & 1);
  }

  void EmitLiteral(uint8_t byte) {
    PutBit(0);
    PutByte(byte);
  }

  void EmitMatch(uint32_t distance, uint32_t length) {
    uint32_t offset = distance - 1;
    PutBit(1);
    if (offset < 128) {
      PutByte(static_cast<uint8_t>(offset));
    } else {
      PutByte(static_cast<uint8_t>((offset & 0x7F) | 0x80));
      for (int shift = 3; shift >= 0; shift--) PutBit((offset >> 7 >> shift) & 1);
    }
    PutGamma(length - 2);
  }

  // A run token with a gamma prefix of sixteen ones: no unpacker reaches it,
  // it only marks the end.
  void EmitClosingToken() {
    PutBit(1);
    PutByte(0);
    for (int i = 0; i < 16; i++) PutBit(1);
    PutBit(0);
    flagByte_ = static_cast<uint8_t>(flagByte_ << (8 - flagBits_));
    StoreFlags();
  }

  // Depth-first search of every literal/longest-match sequence of up to eight
  // steps; the best end reaches furthest, then costs fewest bits.
  void ChoosePath(uint32_t position) {
    haveBest_ = false;
    Explore(0, position, 0);
  }

  void Explore(int depth, uint32_t position, uint32_t cost) {
    if (depth == kSearchDepth || position >= length_) {
      if (!haveBest_ || position > bestPosition_ || (position == bestPosition_ && cost < bestCost_)) {
        haveBest_ = true;
        bestPosition_ = position;
        bestCost_ = cost;
        bestDepth_ = depth;
        std::memcpy(bestPath_, path_, sizeof(CbbStep) * depth);
      }
      return;
    }
    path_[depth] = {0, 1};
    Explore(depth + 1, position + 1, cost + 9);
    uint32_t distance, length;
    matches_.Find(position, &distance, &length);
    if (length >= 2) {
      path_[depth] = {distance, length};
      uint32_t matchCost = 1 + 8 + (distance > 128 ? 4 : 0) + GammaBits(length - 2);
      Explore(depth + 1, position + length, cost + matchCost);
    }
  }

  const uint8_t* input_;
  uint32_t length_;
  uint8_t* output_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflow_ = false;
  size_t flagPosition_ = 0;
  uint8_t flagByte_ = 0;
  int flagBits_ = 0;

  CbbMatchFinder matches_;
  CbbStep path_[kSearchDepth];
  CbbStep bestPath_[kSearchDepth];
  int bestDepth_ = 0;
  bool haveBest_ = false;
  uint32_t bestPosition_ = 0;
  uint32_t bestCost_ = 0;
};

}  // namespace

uint32_t CbbDepack(void* output, uint32_t outputSize, const void* input, uint32_t inputSize, bool checkHeader) {
  const uint8_t* bytes = static_cast<const uint8_t*>(input);
  if (!bytes) return 0;
  uint32_t start = checkHeader ? kCbbHeaderSize : 4;
  if (inputSize < start) return 0;
  if (checkHeader && LoadLittle32(bytes) != kCbbMagic) return 0;
  uint32_t length = LoadLittle32(bytes + start - 4);
  if (length > outputSize || (length && !output)) return 0;
  CbbBitState state = {bytes, inputSize, start, 0, 8};
  if (!DepackStream(static_cast<uint8_t*>(output), length, &state)) return 0;
  return length;
}

int CbbPackBuffer(const void* input, uint32_t length, void* output, uint32_t outputSize) {
  if (!input || !output || length == 0) return -1;
  CbbPacker packer(static_cast<const uint8_t*>(input), length, static_cast<uint8_t*>(output), outputSize);
  size_t packed, total;
  if (!packer.Pack(&packed, &total) || packed > INT_MAX) return -1;
  return static_cast<int>(packed);
}

namespace {

// The whole file in one counted block (one byte for an empty file, so that
// the block exists); null when it cannot be read.
uint8_t* ReadWholeFile(const char* path, uint32_t* length) {
  File source;
  if (!source.Open(path, "rb")) return nullptr;
  int64_t size = source.GetSize();
  if (size < 0 || size > INT_MAX) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(MemAlloc(size ? static_cast<size_t>(size) : 1));
  if (!bytes) return nullptr;
  if (source.ReadBytes(bytes, static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
    MemFree(bytes);
    return nullptr;
  }
  *length = static_cast<uint32_t>(size);
  return bytes;
}

// A file that could not be written whole is removed again.
bool WriteWholeFile(const char* path, const uint8_t* bytes, uint32_t length) {
  File target;
  if (!target.Open(path, "wb")) return false;
  bool written = target.WriteBytes(bytes, length) == length;
  target.Close();
  if (!written) FileSystemDeleteFile(path);
  return written;
}

// Nine bits per input byte at worst, the header and the closing token.
size_t CbbPackBound(uint32_t length) { return kCbbHeaderSize + (9 * size_t{length} + 26) / 8 + 2; }

}  // namespace

int CbbPackFile(const char* path) {
  if (!path || !*path) return -1;
  uint32_t length = 0;
  uint8_t* input = ReadWholeFile(path, &length);
  if (!input) return -1;
  size_t capacity = CbbPackBound(length);
  uint8_t* output = static_cast<uint8_t*>(MemAlloc(capacity));
  size_t packed = 0, total = 0;
  bool ok = output && CbbPacker(input, length, output, capacity).Pack(&packed, &total) && total <= INT_MAX;
  MemFree(input);
  if (!ok) {
    MemFree(output);
    return -1;
  }
  std::string packedPath = std::string(path) + ".cbb";
  ok = WriteWholeFile(packedPath.c_str(), output, static_cast<uint32_t>(total));
  MemFree(output);
  if (!ok) return -1;
  // The rename replaces the source in one step, so a failure leaves it whole.
  if (!FileSystemRenameFile(packedPath.c_str(), path)) {
    FileSystemDeleteFile(packedPath.c_str());
    return -1;
  }
  return static_cast<int>(total);
}
