// Our core against libz80ex, instruction by instruction: every opcode of the
// six tables from random states, and random instruction streams.
#include "tests/machines/chips/z80_lockstep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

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
  // Eight bytes per draw of a generator seeded from the test's own: the memory
  // stays random per round at a fraction of the cost under the sanitizers.
  std::mt19937_64 fill(rng());
  std::vector<uint8_t> bytes(0x10000);
  for (size_t i = 0; i < bytes.size(); i += 8) {
    uint64_t v = fill();
    std::memcpy(&bytes[i], &v, 8);
  }
  l.Load(0, bytes);
  for (int p = 0; p < 256; p++) l.SetPortValue(uint8_t(p), uint8_t(rng()));
}

// Every opcode of the six tables from random states. The R800 runs the same
// handlers with other costs: its results must agree too, except for the
// multiplications that only it performs.
void EveryOpcode(uint8_t mode) {
  const std::vector<std::vector<uint8_t>> prefixes = {{}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB}, {0xFD, 0xCB}};
  std::mt19937 rng(65 + mode);
  int failures = 0;
  for (const auto& prefix : prefixes) {
    for (int op = 0; op < 256; op++) {
      bool multiply = prefix == std::vector<uint8_t>{0xED} &&
                      (op == 0xC1 || op == 0xC3 || op == 0xC9 || op == 0xD1 || op == 0xD9 || op == 0xF3);
      if (mode == chips::Z80Core::kModeR800 && multiply) continue;
      for (int round = 0; round < 6 && failures < 20; round++) {
        Lockstep l;
        l.ours.SwitchMode(mode);
        l.compareCost = mode == chips::Z80Core::kModeZ80;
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

TEST(Z80Lockstep, EveryOpcodeOfTheSixTables) { EveryOpcode(chips::Z80Core::kModeZ80); }
TEST(Z80Lockstep, EveryOpcodeOfTheSixTablesOnTheR800) { EveryOpcode(chips::Z80Core::kModeR800); }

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

namespace {

// Each instruction whose latch rule is our own, followed by BIT 0,(HL): the
// latch shows in Y and X. Rows say whether the oracle's latch shows a
// different high byte there, so that each allowance is both needed and used.
TEST(Z80Lockstep, LatchRulesSeenThroughBit) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t bc, de;
    bool differs;
  };
  const Case cases[] = {
      {"OUT (n),A with n FFh", {0xD3, 0xFF}, 0x0000, 0x5000, true},
      {"LD (BC),A", {0x02}, 0x5000, 0x5000, true},
      {"LD (DE),A", {0x12}, 0x5000, 0x5000, true},
      {"LD A,(BC)", {0x0A}, 0x2800, 0x5000, true},
      {"LD A,(DE)", {0x1A}, 0x5000, 0x2800, true},
      {"LD (nn),A", {0x32, 0x00, 0x90}, 0x5000, 0x5000, false},  // same high byte: A
      {"IND", {0xED, 0xAA}, 0x2800, 0x5000, true},
      {"OUTD", {0xED, 0xAB}, 0x2900, 0x5000, true},
      {"CPI", {0xED, 0xA1}, 0x0005, 0x5000, false},
      {"LDIR repeating", {0xED, 0xB0}, 0x0002, 0x5000, true},
      {"LDDR repeating", {0xED, 0xB8}, 0x0002, 0x5000, true},
      {"CPIR repeating", {0xED, 0xB1}, 0x0002, 0x5000, true},
      {"INIR repeating", {0xED, 0xB2}, 0x0210, 0x5000, false},
      {"OTDR repeating, same high byte", {0xED, 0xBB}, 0x0210, 0x5000, false},
      {"INI", {0xED, 0xA2}, 0x2800, 0x5000, false},
      {"LD A,(nn)", {0x3A, 0x00, 0x90}, 0x5000, 0x5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lockstep l;
    chips::Z80Registers r;
    r.pc = 0x2800;
    r.bc.set(c.bc);
    r.de.set(c.de);
    r.hl.set(0x8000);
    r.sp = 0xF000;
    l.SetState(r);
    // LD A,(0000h) sets the latch to 0001h on both sides; then A = 27h.
    std::vector<uint8_t> code = {0x3A, 0x00, 0x00, 0x3E, 0x27};
    code.insert(code.end(), c.code.begin(), c.code.end());
    uint16_t bit = uint16_t(0x2800 + code.size());
    code.insert(code.end(), {0xCB, 0x46});
    l.Load(0x2800, code);
    for (int i = 0; i < 10 && l.ours.core.regs.pc != bit; i++) EXPECT_EQ(l.StepAndCompare(), "");
    ASSERT_EQ(l.ours.core.regs.pc, bit);
    EXPECT_EQ(l.StepAndCompare(), "");
    EXPECT_EQ(l.allowancesUsed, c.differs ? 1 : 0);
  }
}

}  // namespace
