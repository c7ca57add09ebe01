// Test programs assembled at test time from programs/*.asm, run on our core
// and on libz80ex in lockstep: the flag exerciser, the opcode walker and the
// interrupt program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/machines/chips/z80_lockstep.h"
#include "tests/support/test_support.h"

namespace {

using z80test::Lockstep;
using z80test::PortAccess;

std::vector<uint8_t> Assemble(const std::string& name) {
  kt::TempDir dir;
  std::string out = dir.File(name + ".bin");
  std::string command = std::string(KOLVEN_PASMO) + " --bin " + KOLVEN_Z80_PROGRAMS + "/" + name + ".asm " + out;
  EXPECT_EQ(kt::RunCommand(command), 0) << command;
  std::ifstream in(out, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ProgramRun {
  std::vector<PortAccess> outputs;  // port writes other than requests to FEh
  long steps = 0;
  bool finished = false;  // reached HALT with interrupts off and nothing pending
};

// Steps both cores until the program halts for good; every difference fails
// the test with the instruction that caused it.
ProgramRun RunProgram(Lockstep& l, long maxSteps) {
  ProgramRun run;
  bool irqRaised = false;
  int nmiCountdown = -1;
  for (; run.steps < maxSteps; run.steps++) {
    std::string diff = l.StepAndCompare();
    if (!diff.empty()) {
      ADD_FAILURE() << "step " << run.steps << ": " << diff;
      return run;
    }
    bool nmiEdge = false;
    if (nmiCountdown >= 0 && nmiCountdown-- == 0) nmiEdge = true;
    for (const PortAccess& p : l.ours.ports) {
      if (!p.write) continue;
      if ((p.port & 0xFF) != 0xFE) {
        run.outputs.push_back(p);
      } else if (p.value == 1) {
        irqRaised = true;
      } else if ((p.value & 0xF0) == 0x20) {
        nmiCountdown = p.value & 0x0F;
        if (nmiCountdown-- == 0) nmiEdge = true;
      }
    }
    diff = l.ServiceInterrupts(irqRaised, nmiEdge);
    if (!diff.empty()) {
      ADD_FAILURE() << "interrupt after step " << run.steps << ": " << diff;
      return run;
    }
    const chips::Z80Core& c = l.ours.core;
    if (c.regs.halted && !c.regs.iff1 && !irqRaised && nmiCountdown < 0 && !c.nmiPending) {
      run.finished = true;
      return run;
    }
  }
  return run;
}

TEST(Z80Programs, FlagExerciserAgreesGroupByGroup) {
  std::vector<uint8_t> code = Assemble("flags");
  ASSERT_FALSE(code.empty());
  Lockstep l;
  l.Load(0, code);
  for (int p = 0; p < 256; p++) l.SetPortValue(uint8_t(p), uint8_t(p * 37 + 11));
  chips::Z80Registers start;
  l.SetState(start);
  ProgramRun run = RunProgram(l, 20000000);
  EXPECT_TRUE(run.finished) << run.steps << " steps";
  // Twelve groups, two CRC bytes each on port F0h; equal on both sides
  // since every port write was compared. (OUTI and OUTD write elsewhere.)
  std::vector<uint8_t> bytes;
  for (const PortAccess& p : run.outputs)
    if ((p.port & 0xFF) == 0xF0) bytes.push_back(p.value);
  ASSERT_EQ(bytes.size(), 24u);
  std::vector<uint16_t> crcs;
  for (size_t i = 0; i < bytes.size(); i += 2) crcs.push_back(uint16_t(bytes[i] << 8 | bytes[i + 1]));
  // ALU with a register, with (HL) and with an immediate see the same
  // operands and leave the same results; the index group does not.
  EXPECT_EQ(crcs[0], crcs[1]);
  EXPECT_EQ(crcs[0], crcs[2]);
  EXPECT_NE(crcs[0], crcs[3]);
}

TEST(Z80Programs, OpcodeWalkerCoversTheSixTables) {
  std::vector<uint8_t> code = Assemble("walker");
  ASSERT_FALSE(code.empty());
  Lockstep l;
  l.Load(0, code);
  for (int p = 0; p < 256; p++) l.SetPortValue(uint8_t(p), uint8_t(p ^ 0x5A));
  l.SetState(chips::Z80Registers{});
  ProgramRun run = RunProgram(l, 5000000);
  EXPECT_TRUE(run.finished) << run.steps << " steps";
  // Seven pages done in order; 256 opcodes each, less the 43 jumps, calls,
  // returns and HALT skipped in the main and the two index tables and the 8
  // returns of ED, each came back through its slot's jump.
  std::vector<int> tables;
  std::vector<uint8_t> count;
  for (const PortAccess& p : run.outputs) {
    if ((p.port & 0xFF) == 0xF1) tables.push_back(p.value);
    if ((p.port & 0xFF) == 0xF2) count.push_back(p.value);
  }
  EXPECT_EQ(tables, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(count.size(), 2u);
  EXPECT_EQ(count[0] | count[1] << 8, 7 * 256 - 3 * 43 - 8);
}

TEST(Z80Programs, InterruptsHaltAndNmi) {
  std::vector<uint8_t> code = Assemble("interrupts");
  ASSERT_FALSE(code.empty());
  Lockstep l;
  l.Load(0, code);
  l.SetState(chips::Z80Registers{});
  ProgramRun run = RunProgram(l, 100000);
  ASSERT_TRUE(run.finished) << run.steps << " steps";
  const chips::Z80Core& c = l.ours.core;
  // Handler calls in order: IM 1 after EI, IM 0 waking HALT, IM 2, the NMI
  // waking HALT (with IFF2 off), the NMI with interrupts on (IFF2 kept), and
  // the interrupt right after LD A,I.
  std::vector<std::pair<int, int>> calls;
  for (const PortAccess& p : run.outputs) calls.push_back({p.port & 0xFF, p.value});
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0], std::make_pair(0x11, 1));
  EXPECT_EQ(calls[1], std::make_pair(0x11, 2));
  EXPECT_EQ(calls[2], std::make_pair(0x12, 1));
  EXPECT_EQ(calls[3], std::make_pair(0x13, 1));
  EXPECT_EQ(calls[4].second & 0x04, 0);  // LD A,I in the NMI: IFF2 was 0
  EXPECT_EQ(calls[5], std::make_pair(0x13, 2));
  EXPECT_EQ(calls[6].second & 0x04, 0x04);  // IFF2 kept through the NMI
  EXPECT_EQ(calls[7], std::make_pair(0x11, 3));
  EXPECT_EQ(c.regs.bc.h, 6);  // LD B,5 ran before the first interrupt, INC B after HALT
  EXPECT_EQ(c.regs.bc.l, 0);  // from FFh: the NMI returned after its HALT to INC C
  EXPECT_EQ(c.regs.de.l & 0x04, 0);  // an interrupt came right after LD A,I
}

}  // namespace
