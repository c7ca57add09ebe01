// The tape's output line as runs of one level, for what a tape plays and for
// what a test expects, so both sides are compared in the same shape.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"

namespace fwtest {

struct TapeRun {
  uint8_t level;
  uint64_t cycles;
  bool operator==(const TapeRun&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TapeRun& r) { return os << int(r.level) << ":" << r.cycles; }

struct TapeLine {
  std::vector<TapeRun> runs;

  // Merges with the last run when the level is the same.
  TapeLine& Add(uint8_t level, uint64_t cycles) {
    if (!cycles) return *this;
    if (!runs.empty() && runs.back().level == level)
      runs.back().cycles += cycles;
    else
      runs.push_back({level, cycles});
    return *this;
  }
  TapeLine& Pairs(uint32_t count, uint32_t low, uint32_t high) {
    for (uint32_t i = 0; i < count; ++i) Add(0, low).Add(1, high);
    return *this;
  }
  TapeLine& Low(uint64_t cycles) { return Add(0, cycles); }
  TapeLine& High(uint64_t cycles) { return Add(1, cycles); }
};

// The cycles of the pulse part the tape plays next: the current pair's low
// part, else its high part, else one (no block, or a pair of no length).
inline uint32_t NextPartCycles(ZX_Tape& tape) {
  const ZX_TapeBlock* block = tape.GetCurrentBlock();
  if (block && block->GetLow()) return block->GetLow();
  if (block && block->GetHigh()) return block->GetHigh();
  return 1;
}

// Plays a started tape until it halts, feeding it exactly the cycles of each
// pulse part; a call that ends in a run of silent steps plays less, so the
// line counts what the tape says it played.
inline TapeLine PlayTapeToHalt(ZX_Tape& tape) {
  TapeLine line;
  while (!tape.IsHalted()) {
    const uint64_t before = tape.GetPlayedCycles();
    tape.Update(NextPartCycles(tape));
    if (tape.IsHalted()) break;
    line.Add(tape.GetLevel(), tape.GetPlayedCycles() - before);
  }
  return line;
}

}  // namespace fwtest
