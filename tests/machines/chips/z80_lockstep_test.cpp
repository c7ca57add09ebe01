// Our core against libz80ex, instruction by instruction: every opcode of the
// six tables from random states, and random instruction streams.
#include <gtest/gtest.h>

#include <random>

#include "tests/machines/chips/z80_lockstep.h"

namespace {

using z80test::Lockstep;

chips::Z80Registers RandomState(std::mt19937& rng) {
  auto w = [&] { return uint16_t(rng()); };
  chips::Z80Registers r;
  r.af.set(w());
  r.bc.set(w());
  r.de.set(w());
  r.hl.set(w());
  r.ix.set(w());
  r.iy.set(w());
  r.sp = w();
  r.af2 = w();
  r.bc2 = w();
  r.de2 = w();
  r.hl2 = w();
  r.i = uint8_t(w());
  r.r = uint8_t(w());
  r.iff1 = r.iff2 = uint8_t(rng() & 1);
  r.im = uint8_t(rng() % 3);
  r.sh = w();
  return r;
}

void FillRandom(Lockstep& l, std::mt19937& rng) {
  std::vector<uint8_t> bytes(0x10000);
  for (auto& b : bytes) b = uint8_t(rng());
  l.Load(0, bytes);
  for (int p = 0; p < 256; p++) l.SetPortValue(uint8_t(p), uint8_t(rng()));
}

TEST(Z80Lockstep, EveryOpcodeOfTheSixTables) {
  const std::vector<std::vector<uint8_t>> prefixes = {{}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB}, {0xFD, 0xCB}};
  std::mt19937 rng(65);
  int failures = 0;
  for (const auto& prefix : prefixes) {
    for (int op = 0; op < 256; op++) {
      for (int round = 0; round < 6 && failures < 20; round++) {
        Lockstep l;
        FillRandom(l, rng);
        chips::Z80Registers r = RandomState(rng);
        r.pc = uint16_t(rng());
        std::vector<uint8_t> code = prefix;
        if (prefix.size() == 2) code.push_back(uint8_t(rng()));  // displacement
        code.push_back(uint8_t(op));
        l.Load(r.pc, code);
        l.SetState(r);
        std::string diff = l.StepAndCompare();
        if (!diff.empty()) {
          ADD_FAILURE() << diff;
          failures++;
        }
      }
    }
  }
}

TEST(Z80Lockstep, RandomInstructionStreams) {
  std::mt19937 rng(1165);
  int failures = 0;
  long total = 0;
  for (int stream = 0; stream < 40 && failures < 10; stream++) {
    Lockstep l;
    FillRandom(l, rng);
    // HALT would end a stream early: no interrupt comes.
    for (int a = 0; a < 0x10000; a++)
      if (l.ours.ram[a] == 0x76) l.Load(uint16_t(a), {0x00});
    chips::Z80Registers r = RandomState(rng);
    r.pc = uint16_t(rng());
    l.SetState(r);
    for (int i = 0; i < 5000; i++, total++) {
      std::string diff = l.StepAndCompare();
      if (!diff.empty()) {
        ADD_FAILURE() << "stream " << stream << " step " << i << ": " << diff;
        failures++;
        break;
      }
      if (l.ours.core.regs.halted) break;  // no interrupt will come
    }
  }
  EXPECT_GT(total, 40 * 5000 / 2);
}

}  // namespace
