// The Z80 as the Spectrum and the CPC run it, without the MSX's wait on every
// M1 cycle: every opcode of every table against the chip's published T-state
// counts, the interrupt responses, and the MSX timing left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/machines/chips/z80_test_machine.h"

namespace {

using chips::Z80Core;
using z80test::TestMachine;

constexpr uint32_t kTicksPerT = 6;

// Unprefixed opcodes in T-states from the Z80 data sheet; 0 marks the
// conditional ones (listed below) and the prefixes.
constexpr uint8_t kMain[256] = {
    4, 10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4, 4,  7, 4,   // 00
    0, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4, 4,  7, 4,   // 10
    0, 10, 16, 6,  4,  4,  7,  4,  0,  11, 16, 6,  4, 4,  7, 4,   // 20
    0, 10, 13, 6,  11, 11, 10, 4,  0,  11, 13, 6,  4, 4,  7, 4,   // 30
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4, 4,  7, 4,   // 40
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4, 4,  7, 4,   // 50
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4, 4,  7, 4,   // 60
    7, 7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4, 4,  7, 4,   // 70
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4, 4,  7, 4,   // 80
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4, 4,  7, 4,   // 90
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4, 4,  7, 4,   // A0
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4, 4,  7, 4,   // B0
    0, 10, 10, 10, 0,  11, 7,  11, 0,  10, 10, 0,  0, 17, 7, 11,  // C0
    0, 10, 10, 11, 0,  11, 7,  11, 0,  4,  10, 11, 0, 0,  7, 11,  // D0
    0, 10, 10, 19, 0,  11, 7,  11, 0,  4,  10, 4,  0, 0,  7, 11,  // E0
    0, 10, 10, 4,  0,  11, 7,  11, 0,  6,  10, 4,  0, 0,  7, 11,  // F0
};

// Conditional opcodes: T-states when the condition holds and when it fails.
struct Conditional {
  uint8_t op;
  uint8_t taken, notTaken;
};
std::vector<Conditional> Conditionals() {
  std::vector<Conditional> list;
  for (int y = 0; y < 8; ++y) {
    if (y >= 4) list.push_back({uint8_t(0x20 + (y - 4) * 8), 12, 7});  // JR cc
    list.push_back({uint8_t(0xC0 + y * 8), 11, 5});                    // RET cc
    list.push_back({uint8_t(0xC4 + y * 8), 17, 10});                   // CALL cc
  }
  return list;
}

bool IsPrefix(int op) { return op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD; }

// The condition of cc field y with F all clear: NZ, NC, PO and P hold.
bool HoldsWithFlagsClear(uint8_t op) {
  const int y = (op >> 3) & 7;
  return op < 0x40 ? ((y - 4) & 1) == 0 : (y & 1) == 0;
}

// Runs the bytes as one instruction on a core with the plain timing and
// returns its T-states. Registers point into zeroed RAM; the condition flags
// are all clear or all set; BC is 0x0201, so DJNZ jumps and every repeating
// block instruction goes round again.
uint32_t Time(std::initializer_list<uint8_t> bytes, uint8_t flags = 0, uint16_t bc = 0x0201) {
  TestMachine m;
  m.core.timing = Z80Core::kTimingPlain;
  m.core.SetCpuMode();
  m.core.regs.pc = 0x1000;
  m.core.regs.sp = 0x8000;
  m.core.regs.hl.set(0x4000);
  m.core.regs.de.set(0x5000);
  m.core.regs.bc.set(bc);
  m.core.regs.ix.set(0x4000);
  m.core.regs.iy.set(0x4000);
  m.core.regs.af.set(uint16_t(0x5500 | flags));
  m.Load(0x1000, bytes);
  const uint32_t ticks = m.StepTicks();
  EXPECT_EQ(ticks % kTicksPerT, 0u);
  return ticks / kTicksPerT;
}

TEST(Z80PlainTiming, EveryUnprefixedOpcode) {
  for (int op = 0; op < 256; ++op) {
    if (IsPrefix(op) || kMain[op] == 0) continue;
    EXPECT_EQ(Time({uint8_t(op), 0x00, 0x00}), kMain[op]) << std::hex << "opcode " << op;
  }
  for (const Conditional& c : Conditionals()) {
    const bool clear = HoldsWithFlagsClear(c.op);
    EXPECT_EQ(Time({c.op, 0x00, 0x00}, 0x00), clear ? c.taken : c.notTaken) << std::hex << "opcode " << int(c.op);
    EXPECT_EQ(Time({c.op, 0x00, 0x00}, 0xFF), clear ? c.notTaken : c.taken) << std::hex << "opcode " << int(c.op);
  }
  EXPECT_EQ(Time({0x10, 0x00}), 13u) << "DJNZ that jumps";
  EXPECT_EQ(Time({0x10, 0x00}, 0, 0x0102), 8u) << "DJNZ with B = 1 falls through";
}

TEST(Z80PlainTiming, EveryCbOpcode) {
  for (int op = 0; op < 256; ++op) {
    const bool memory = (op & 7) == 6;
    const uint32_t want = !memory ? 8 : (op >> 6) == 1 ? 12 : 15;
    EXPECT_EQ(Time({0xCB, uint8_t(op)}), want) << std::hex << "CB " << op;
  }
}

TEST(Z80PlainTiming, EveryEdOpcode) {
  for (int op = 0; op < 256; ++op) {
    if (op == 0xFD) continue;  // the engine's host trap, not a Z80 instruction
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    uint32_t want = 8;  // every opcode the chip does not define acts as two NOPs
    if (x == 1) {
      static constexpr uint8_t kByZ[8] = {12, 12, 15, 20, 8, 14, 8, 9};
      want = kByZ[z];
      if (z == 7 && (y == 4 || y == 5)) want = 18;  // RRD, RLD
      if (z == 7 && y >= 6) want = 8;
    } else if (x == 2 && z <= 3 && y >= 4) {
      want = y >= 6 ? 21 : 16;  // block instructions; the repeating ones go round again
    }
    EXPECT_EQ(Time({0xED, uint8_t(op), 0x00, 0x00}), want) << std::hex << "ED " << op;
  }
  EXPECT_EQ(Time({0xED, 0xB0}, 0x00, 0x0001), 16u) << "LDIR on its last byte";
  EXPECT_EQ(Time({0xED, 0xB2}, 0x00, 0x0101), 16u) << "INIR on its last byte";
}

// DD and FD: the HL forms with IX/IY cost 4 more, the (HL) forms become
// (IX+d) with their own counts, and the rest run as the plain opcode after a
// 4 T-state prefix.
uint32_t IndexedWant(int op, uint8_t flags) {
  const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (op == 0x10) return 4u + 13u;  // DJNZ, jumping
  if (op == 0x34 || op == 0x35) return 23;
  if (op == 0x36) return 19;
  if (op != 0x76 && ((x == 1 && (y == 6 || z == 6)) || (x == 2 && z == 6))) return 19;
  if (kMain[op]) return kMain[op] + 4u;
  for (const Conditional& c : Conditionals())
    if (c.op == op) return 4u + ((HoldsWithFlagsClear(c.op) == (flags == 0)) ? c.taken : c.notTaken);
  return 0;
}

TEST(Z80PlainTiming, EveryIndexedOpcode) {
  for (uint8_t prefix : {uint8_t(0xDD), uint8_t(0xFD)}) {
    for (int op = 0; op < 256; ++op) {
      if (IsPrefix(op)) continue;
      EXPECT_EQ(Time({prefix, uint8_t(op), 0x00, 0x00}), IndexedWant(op, 0)) << std::hex << int(prefix) << " " << op;
    }
    for (int op = 0; op < 256; ++op) {
      const uint32_t want = (op >> 6) == 1 ? 20 : 23;
      EXPECT_EQ(Time({prefix, 0xCB, 0x05, uint8_t(op)}), want) << std::hex << int(prefix) << " CB d " << op;
    }
  }
}

// Runs one instruction with an interrupt waiting and returns the T-states of
// the instruction and the response together.
uint32_t TimeInterrupt(uint8_t im, bool nmi) {
  TestMachine m;
  m.core.timing = Z80Core::kTimingPlain;
  m.core.SetCpuMode();
  m.core.regs.pc = 0x1000;
  m.core.regs.sp = 0x8000;
  m.core.regs.i = 0x20;
  m.core.regs.im = im;
  m.core.regs.iff1 = m.core.regs.iff2 = 1;
  m.Load(0x1000, {0x00});  // NOP
  if (nmi)
    m.core.nmiPending = 1;
  else
    m.core.irqLine = Z80Core::kLineAsserted;
  return m.StepTicks() / kTicksPerT;
}

TEST(Z80PlainTiming, InterruptResponses) {
  EXPECT_EQ(TimeInterrupt(0, false), 4u + 13u) << "IM 0 with RST 38 on the bus";
  EXPECT_EQ(TimeInterrupt(1, false), 4u + 13u);
  EXPECT_EQ(TimeInterrupt(2, false), 4u + 19u);
  EXPECT_EQ(TimeInterrupt(1, true), 4u + 11u) << "NMI";
}

TEST(Z80PlainTiming, TheMsxKeepsItsWaitOnEveryM1) {
  // The default timing: one more T-state on every opcode fetch.
  TestMachine m;
  m.core.regs.pc = 0x1000;
  m.Load(0x1000, {0x00, 0xED, 0x44, 0xDD, 0x21, 0x00, 0x00});  // NOP, NEG, LD IX,nn
  EXPECT_EQ(m.StepTicks(), 5u * kTicksPerT);
  EXPECT_EQ(m.StepTicks(), 10u * kTicksPerT);
  EXPECT_EQ(m.StepTicks(), 16u * kTicksPerT);
}

}  // namespace
