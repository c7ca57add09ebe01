// Pletter packing (matches for every position in seven distance classes, an
// optimal parse per offset mode, the cheapest mode written) and a checked
// unpacker.
#include "foundation/codecs/pletter.h"

#include <climits>
#include <cstring>
#include <utility>

#include "foundation/core/memory.h"

namespace {

constexpr int kModes = 6;
constexpr int kClasses = 7;  // class 0: short offsets; class k: mode k's reach
constexpr uint32_t kClassReach[kClasses] = {128, 256, 640, 1152, 2176, 4224, 8320};
// Gamma codes cover 1..65535, so a match is at most 65536 bytes.
constexpr uint32_t kMaxMatchLength = 65536;
constexpr int kGammaBuckets = 16;  // length - 1 in [2^k, 2^(k+1))
constexpr uint32_t kNoPosition = 0xFFFFFFFF;
constexpr uint32_t kMaxInput = 1u << 28;  // keeps bit costs in 32 bits

enum Choice : uint8_t { kLiteral, kShortMatch, kLongMatch };

uint32_t FloorLog2(uint32_t n) {
  uint32_t k = 0;
  while (n >>= 1) k++;
  return k;
}

// Extra flag bits of a long offset in a mode.
int ExtraBits(int mode) { return mode == 1 ? 0 : mode; }

// The match search state of every position: the run of equal bytes starting
// there and, per class, the best length and its distance.
class PletterMatches {
 public:
  ~PletterMatches() {
    MemFree(data_);
    MemFree(previous_);
    MemFree(run_);
    MemFree(runStart_);
    for (int c = 0; c < kClasses; c++) {
      MemFree(length_[c]);
      MemFree(distance_[c]);
    }
  }

  bool Build(const uint8_t* input, uint32_t length) {
    n_ = length;
    data_ = static_cast<uint8_t*>(MemAlloc(length + 1));
    previous_ = Allocate<uint32_t>(length);
    run_ = Allocate<uint32_t>(length);
    runStart_ = Allocate<uint32_t>(length);
    bool ok = data_ && previous_ && run_ && runStart_;
    for (int c = 0; c < kClasses; c++) {
      length_[c] = Allocate<uint32_t>(length);
      distance_[c] = Allocate<uint16_t>(length);
      ok = ok && length_[c] && distance_[c];
    }
    uint32_t* head = Allocate<uint32_t>(65536);
    if (!ok || !head) {
      MemFree(head);
      return false;
    }
    std::memcpy(data_, input, length);
    data_[length] = 0;
    std::memset(head, 0xFF, 65536 * sizeof(uint32_t));
    for (uint32_t i = 0; i < length; i++) {
      uint32_t key = data_[i] | (uint32_t{data_[i + 1]} << 8);
      previous_[i] = head[key];
      head[key] = i;
    }
    MemFree(head);
    for (uint32_t i = length; i-- > 0;)
      run_[i] = (i + 1 < length && data_[i] == data_[i + 1]) ? run_[i + 1] + 1 : 1;
    for (uint32_t i = 0; i < length; i++) runStart_[i] = (i > 0 && data_[i] == data_[i - 1]) ? runStart_[i - 1] : i;
    for (int c = 0; c < kClasses; c++)
      for (uint32_t i = 0; i < length; i++) SearchClass(c, i);
    return true;
  }

  uint32_t Length(int cls, uint32_t i) const { return length_[cls][i]; }
  uint32_t Distance(int cls, uint32_t i) const { return distance_[cls][i]; }

 private:
  template <typename T>
  static T* Allocate(size_t count) {
    return static_cast<T*>(MemAlloc((count ? count : 1) * sizeof(T)));
  }

  // Common length of the bytes at from and at i, counted from known, at most
  // limit; a run of one byte at both places is passed in one step.
  uint32_t CommonLength(uint32_t from, uint32_t i, uint32_t known, uint32_t limit) const {
    uint32_t n = known;
    while (n < limit && data_[from + n] == data_[i + n]) {
      uint32_t a = run_[i + n], b = run_[from + n];
      n += a > 1 ? (a < b ? a : b) : 1;
    }
    return n < limit ? n : limit;
  }

  // Class 0 starts empty; class k takes class k - 1's best and walks on from
  // there, so each class only looks further back than the one before. A
  // strictly longer match replaces the best, so the nearest of equal ones wins.
  void SearchClass(int cls, uint32_t i) {
    Best best = {0, 0};
    if (cls > 0) best = {length_[cls - 1][i], distance_[cls - 1][i]};
    uint32_t limit = n_ - i < kMaxMatchLength ? n_ - i : kMaxMatchLength;
    uint32_t from = i - best.distance;
    uint32_t runEnd = i + run_[i];
    while (best.length < limit && (from = previous_[from]) != kNoPosition) {
      uint32_t distance = i - from;
      if (distance > kClassReach[cls]) break;
      if (run_[i] > 1 && from + run_[from] != runEnd) {
        // Another run of the same byte: its starts are weighed all at once.
        uint32_t nearest = i - kClassReach[cls];
        uint32_t lowest = runStart_[from] > nearest || i < kClassReach[cls] ? runStart_[from] : nearest;
        WeighRun(from, lowest, i, limit, &best);
        if (lowest != runStart_[from]) break;  // the rest of the run is out of reach
        from = lowest;
        continue;
      }
      // The match one position back at the same distance, shortened by one,
      // is already known to match here.
      uint32_t known = 0;
      if (i > 0 && distance_[cls][i - 1] == distance && length_[cls][i - 1] > 0) known = length_[cls][i - 1] - 1;
      Offer(CommonLength(from, i, known, limit), distance, &best);
      // Earlier starts inside the same run measure exactly the same length.
      if (run_[i] > 1 && from + run_[from] == runEnd) from = runStart_[from];
    }
    length_[cls][i] = best.length;
    distance_[cls][i] = static_cast<uint16_t>(best.distance);
  }

  struct Best {
    uint32_t length, distance;
  };

  static void Offer(uint32_t length, uint32_t distance, Best* best) {
    if (length > best->length) *best = {length, distance};
  }

  // The chain's starts from down to lowest lie in one run of the byte that
  // starts a run at i. With r the run left from a start, the match there is
  // r while r is below i's run, continues past both runs where r equals it,
  // and is i's run beyond; so walking back the lengths rise to that one start
  // and never exceed it afterwards. The nearest start of the greatest length
  // is what a walk over every start would keep.
  void WeighRun(uint32_t from, uint32_t lowest, uint32_t i, uint32_t limit, Best* best) const {
    uint32_t end = from + run_[from];
    uint32_t runAtI = run_[i];
    uint32_t capped = runAtI < limit ? runAtI : limit;
    if (end - from >= runAtI) {  // every start here is at least as long as i's run
      uint32_t length = end - from == runAtI ? CommonLength(from, i, capped, limit) : capped;
      Offer(length, i - from, best);
      return;
    }
    if (end - lowest < runAtI) {  // none reaches i's run: the farthest is longest
      uint32_t length = end - lowest < limit ? end - lowest : limit;
      uint32_t at = end - length < from ? end - length : from;
      Offer(length, i - at, best);
      return;
    }
    uint32_t even = end - runAtI;  // the start whose run equals i's
    if (limit < runAtI) {  // the cap is met before that start
      uint32_t at = end - limit < from ? end - limit : from;
      Offer(limit, i - at, best);
      return;
    }
    Offer(CommonLength(even, i, capped, limit), i - even, best);
  }

  uint32_t n_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t* previous_ = nullptr;
  uint32_t* run_ = nullptr;
  uint32_t* runStart_ = nullptr;
  uint32_t* length_[kClasses] = {};
  uint16_t* distance_[kClasses] = {};
};

// Positions whose cost, over one range of match lengths with one gamma size,
// may still be the cheapest: kept in position order with costs falling
// towards the far end, so the far end is the minimum of the whole range and
// the last entry at or before a limit is the minimum up to that limit. Among
// equal costs the farther position (the longer match) wins.
class CostWindow {
 public:
  void Reset(uint32_t* slots, uint32_t capacity) {
    slots_ = slots;
    mask_ = capacity - 1;
    first_ = 0;
    count_ = 0;
  }

  void PushNear(uint32_t position, const uint32_t* cost) {
    while (count_ && cost[At(0)] > cost[position]) Drop(1);
    first_ = (first_ - 1) & mask_;
    slots_[first_] = position;
    count_++;
  }

  void DropFarBeyond(uint32_t limit) {
    while (count_ && At(count_ - 1) > limit) count_--;
  }

  uint32_t Farthest() const { return At(count_ - 1); }

  // The last position at or before limit; the window is known to hold one.
  uint32_t BestUpTo(uint32_t limit) const {
    uint32_t low = 0, high = count_ - 1;
    while (low < high) {
      uint32_t middle = (low + high + 1) / 2;
      if (At(middle) <= limit) low = middle;
      else high = middle - 1;
    }
    return At(low);
  }

 private:
  uint32_t At(uint32_t index) const { return slots_[(first_ + index) & mask_]; }
  void Drop(uint32_t count) {
    first_ = (first_ + count) & mask_;
    count_ -= count;
  }

  uint32_t* slots_ = nullptr;
  uint32_t mask_ = 0;
  uint32_t first_ = 0;
  uint32_t count_ = 0;
};

// The optimal parse of one mode, from the end backwards. The candidates are
// tried in the order literal, short lengths from the longest down, long
// lengths from the longest down, and one replaces the choice only when it is
// strictly cheaper.
class PletterParse {
 public:
  ~PletterParse() {
    MemFree(cost_);
    MemFree(choice_);
    MemFree(length_);
    MemFree(slots_);
  }

  bool Setup(uint32_t n) {
    n_ = n;
    cost_ = static_cast<uint32_t*>(MemAlloc((size_t{n} + 1) * sizeof(uint32_t)));
    choice_ = static_cast<uint8_t*>(MemAlloc(size_t{n} + 1));
    length_ = static_cast<uint32_t*>(MemAlloc((size_t{n} + 1) * sizeof(uint32_t)));
    slots_ = static_cast<uint32_t*>(MemAlloc((2u << kGammaBuckets) * sizeof(uint32_t)));  // every window's ring
    return cost_ && choice_ && length_ && slots_;
  }

  void Run(const PletterMatches& matches, int mode) {
    uint32_t* slot = slots_;
    for (int k = 0; k < kGammaBuckets; k++) {
      windows_[k].Reset(slot, 2u << k);
      slot += 2u << k;
    }
    uint32_t longBase = 9 + ExtraBits(mode);
    cost_[n_] = 0;
    for (uint32_t i = n_; i-- > 1;) {
      Slide(i);
      uint32_t best = 9 + cost_[i + 1];
      uint8_t choice = kLiteral;
      uint32_t length = 0;
      Consider(i, matches.Length(0, i), 9, kShortMatch, &best, &choice, &length);
      Consider(i, matches.Length(mode, i), longBase, kLongMatch, &best, &choice, &length);
      cost_[i] = best;
      choice_[i] = choice;
      length_[i] = length;
    }
  }

  uint32_t TotalCost() const { return n_ > 1 ? cost_[1] : 0; }
  uint8_t Choice(uint32_t i) const { return choice_[i]; }
  uint32_t Length(uint32_t i) const { return length_[i]; }

  void SwapWith(PletterParse& other) {
    std::swap(cost_, other.cost_);
    std::swap(choice_, other.choice_);
    std::swap(length_, other.length_);
  }

 private:
  // Window k holds the ends i + L of lengths L in [2^k + 1, 2^(k+1)].
  void Slide(uint32_t i) {
    for (int k = 0; k < kGammaBuckets; k++) {
      uint64_t nearEnd = uint64_t{i} + (1u << k) + 1;
      if (nearEnd > n_) break;
      windows_[k].PushNear(static_cast<uint32_t>(nearEnd), cost_);
      windows_[k].DropFarBeyond(i + (2u << k));
    }
  }

  // Lengths from longest down: a candidate replaces only when strictly
  // cheaper, which each window's minimum reproduces bucket by bucket.
  void Consider(uint32_t i, uint32_t found, uint32_t base, uint8_t kind, uint32_t* best, uint8_t* choice,
                uint32_t* length) {
    uint32_t longest = found < kMaxMatchLength ? found : kMaxMatchLength;
    if (longest < 2) return;
    int top = static_cast<int>(FloorLog2(longest - 1));
    for (int k = top; k >= 0; k--) {
      uint32_t end = k == top ? windows_[k].BestUpTo(i + longest) : windows_[k].Farthest();
      uint32_t cost = base + 2 * k + 1 + cost_[end];
      if (cost < *best) {
        *best = cost;
        *choice = kind;
        *length = end - i;
      }
    }
  }

  uint32_t n_ = 0;
  uint32_t* cost_ = nullptr;
  uint8_t* choice_ = nullptr;
  uint32_t* length_ = nullptr;
  uint32_t* slots_ = nullptr;
  CostWindow windows_[kGammaBuckets];
};

class PletterWriter {
 public:
  PletterWriter(uint8_t* output, size_t capacity) : output_(output), capacity_(capacity) {}

  void PutByte(uint8_t byte) {
    if (size_ >= capacity_) {
      overflow_ = true;
      return;
    }
    output_[size_++] = byte;
  }

  // A flag byte takes its place in the output with its first bit.
  void PutBit(uint32_t bit) {
    if (bits_ == 0) {
      flagPosition_ = size_;
      PutByte(0);
    }
    flags_ = static_cast<uint8_t>((flags_ << 1) | (bit & 1));
    if (++bits_ == 8) {
      StoreFlags();
      bits_ = 0;
    }
  }

  // For each bit of n below its top, from the highest: 1 and the bit; then 0.
  void PutGamma(uint32_t n) {
    for (int i = static_cast<int>(FloorLog2(n)) - 1; i >= 0; i--) {
      PutBit(1);
      PutBit((n >> i) & 1);
    }
    PutBit(0);
  }

  void Finish() {
    if (bits_) {
      flags_ = static_cast<uint8_t>(flags_ << (8 - bits_));
      StoreFlags();
      bits_ = 0;
    }
  }

  size_t Size() const { return size_; }
  bool Overflow() const { return overflow_; }

 private:
  void StoreFlags() {
    if (flagPosition_ < capacity_) output_[flagPosition_] = flags_;
  }

  uint8_t* output_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflow_ = false;
  size_t flagPosition_ = 0;
  uint8_t flags_ = 0;
  int bits_ = 0;
};

void WriteStream(const uint8_t* input, uint32_t n, const PletterMatches& matches, const PletterParse& parse,
                 int mode, PletterWriter* out) {
  for (int shift = 2; shift >= 0; shift--) out->PutBit(((mode - 1) >> shift) & 1);
  out->PutByte(input[0]);
  for (uint32_t i = 1; i < n && !out->Overflow();) {
    uint8_t choice = parse.Choice(i);
    if (choice == kLiteral) {
      out->PutBit(0);
      out->PutByte(input[i]);
      i++;
      continue;
    }
    uint32_t length = parse.Length(i);
    uint32_t distance = matches.Distance(choice == kShortMatch ? 0 : mode, i);
    out->PutBit(1);
    out->PutGamma(length - 1);
    if (distance <= 128) {
      out->PutByte(static_cast<uint8_t>(distance - 1));
    } else {
      uint32_t high = distance - 129;
      out->PutByte(static_cast<uint8_t>(128 + (high & 127)));
      for (int bit = 6 + ExtraBits(mode); bit >= 7; bit--) out->PutBit((high >> bit) & 1);
    }
    i += length;
  }
  for (int i = 0; i < 34; i++) out->PutBit(1);  // end code: a gamma prefix too long for any length
  out->Finish();
}

// ---------------------------------------------------------------- unpacking

struct PletterBits {
  const uint8_t* input;
  uint32_t size;
  uint32_t position = 0;
  uint8_t flags = 0;
  int left = 0;

  bool Byte(uint8_t* value) {
    if (position >= size) return false;
    *value = input[position++];
    return true;
  }

  bool Bit(uint32_t* bit) {
    if (left == 0) {
      if (!Byte(&flags)) return false;
      left = 8;
    }
    *bit = flags >> 7;
    flags = static_cast<uint8_t>(flags << 1);
    left--;
    return true;
  }
};

enum class GammaResult { kValue, kEndCode, kShort };

GammaResult ReadGamma(PletterBits* bits, uint32_t* value) {
  uint32_t n = 1, bit;
  for (int pairs = 0;; pairs++) {
    if (!bits->Bit(&bit)) return GammaResult::kShort;
    if (!bit) break;
    if (pairs == 15) return GammaResult::kEndCode;  // past 16 bits: the end code
    if (!bits->Bit(&bit)) return GammaResult::kShort;
    n = n * 2 + bit;
  }
  *value = n;
  return GammaResult::kValue;
}

}  // namespace

int PletterPack(const void* input, uint32_t length, void* output, uint32_t outputSize) {
  if (length == 0) return 0;
  if (!input || !output || length > kMaxInput) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(input);
  PletterMatches matches;
  PletterParse parse, best;
  if (!matches.Build(bytes, length) || !parse.Setup(length) || !best.Setup(length)) return -1;
  int bestMode = 0;
  uint32_t bestCost = 0;
  for (int mode = 1; mode <= kModes; mode++) {
    parse.Run(matches, mode);
    if (bestMode == 0 || parse.TotalCost() < bestCost) {
      bestMode = mode;
      bestCost = parse.TotalCost();
      best.SwapWith(parse);
    }
  }
  PletterWriter writer(static_cast<uint8_t*>(output), outputSize);
  WriteStream(bytes, length, matches, best, bestMode, &writer);
  if (writer.Overflow() || writer.Size() > INT_MAX) return -1;
  return static_cast<int>(writer.Size());
}

uint32_t PletterUnpack(const void* input, uint32_t inputSize, void* output, uint32_t outputSize) {
  if (!input || inputSize == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(output);
  PletterBits bits{static_cast<const uint8_t*>(input), inputSize};
  uint32_t modeBits = 0, bit;
  for (int i = 0; i < 3; i++) {
    if (!bits.Bit(&bit)) return 0;
    modeBits = modeBits * 2 + bit;
  }
  int mode = static_cast<int>(modeBits) + 1;
  if (mode > kModes || outputSize == 0 || !out || !bits.Byte(&out[0])) return 0;
  uint32_t written = 1;
  for (;;) {
    if (!bits.Bit(&bit)) return 0;
    if (!bit) {
      if (written >= outputSize || !bits.Byte(&out[written])) return 0;
      written++;
      continue;
    }
    uint32_t lengthLess1;
    GammaResult gamma = ReadGamma(&bits, &lengthLess1);
    if (gamma == GammaResult::kEndCode) return written;
    if (gamma == GammaResult::kShort) return 0;
    uint8_t offset;
    if (!bits.Byte(&offset)) return 0;
    uint32_t distance = offset + 1u;
    if (offset >= 128) {
      uint32_t high = offset - 128u;
      for (int b = 6 + ExtraBits(mode); b >= 7; b--) {
        if (!bits.Bit(&bit)) return 0;
        high |= bit << b;
      }
      distance = high + 129;
    }
    uint32_t count = lengthLess1 + 1;
    if (distance > written || count > outputSize - written) return 0;
    for (uint32_t i = 0; i < count; i++, written++) out[written] = out[written - distance];
  }
}
