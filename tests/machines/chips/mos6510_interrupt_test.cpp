// IRQ, NMI and RDY timing at the instruction boundary: the two-cycle input
// delay, the previous-I rule of CLI and SEI, the taken-branch delay, BRK's NMI
// takeover, edge-triggered NMI, the B flag and the cycles RDY stalls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/machines/chips/mos6510_test_machine.h"

namespace {

using m6510test::TestMachine;

constexpr uint16_t kIrqHandler = 0x3000;
constexpr uint16_t kNmiHandler = 0x4000;

// NOPs everywhere, handlers of NOPs, vectors set, S = 0xFF, I clear.
void Prepare(TestMachine& m, uint16_t pc = 0x0200) {
  m.mem.fill(0xEA);
  m.mem[0xFFFE] = kIrqHandler & 0xFF;
  m.mem[0xFFFF] = kIrqHandler >> 8;
  m.mem[0xFFFA] = kNmiHandler & 0xFF;
  m.mem[0xFFFB] = kNmiHandler >> 8;
  m.cpu.PC = pc;
  m.cpu.S = 0xFF;
}

uint16_t PushedReturn(const TestMachine& m) {
  return static_cast<uint16_t>(m.mem[0x01FE] | (m.mem[0x01FF] << 8));
}

// Runs cycles, raising IRQ just before the cycle whose counter is raiseAt,
// until the handler is entered.
uint16_t IrqReturnAddress(TestMachine& m, uint64_t raiseAt) {
  for (int i = 0; i < 200 && m.cpu.PC != kIrqHandler; ++i) {
    if (m.cpu.cycleCounter == raiseAt) m.cpu.RaiseIrq();
    m.Cycle();
  }
  EXPECT_EQ(m.cpu.PC, kIrqHandler);
  return PushedReturn(m);
}

TEST(Mos6510Irq, TakenNoEarlierThanTwoCyclesAfterRaising) {
  // NOPs of two cycles: fetches at counters 0, 2, 4, ...
  const struct {
    uint64_t raiseAt;
    uint16_t returnTo;
  } rows[] = {{0, 0x0201}, {1, 0x0202}, {2, 0x0202}, {3, 0x0203}};
  for (const auto& r : rows) {
    TestMachine m;
    Prepare(m);
    EXPECT_EQ(IrqReturnAddress(m, r.raiseAt), r.returnTo) << "raised at " << r.raiseAt;
  }
}

TEST(Mos6510Irq, SequenceTraceAndPushedStatus) {
  TestMachine m;
  Prepare(m);
  m.cpu.C = 1;
  m.cpu.RaiseIrq();
  m.cpu.irqEarliestCycle = 0;
  for (int i = 0; i < 7; ++i) m.Cycle();
  const std::vector<std::string> expected = {"-",         "R0200=EA", "W01FF=02", "W01FE=00",
                                             "W01FD=21", "RFFFE=00", "RFFFF=30"};
  EXPECT_EQ(m.trace, expected);
  EXPECT_EQ(m.cpu.PC, kIrqHandler);
  EXPECT_NE(m.cpu.I, 0);
}

TEST(Mos6510Irq, CliLetsOneMoreInstructionRun) {
  TestMachine m;
  Prepare(m);
  m.cpu.I = 1;
  m.mem[0x0200] = 0x58;  // CLI
  m.cpu.RaiseIrq();
  EXPECT_EQ(IrqReturnAddress(m, ~0ull), 0x0202);
}

TEST(Mos6510Irq, SeiTakesAWaitingIrqAtOnceWithISetInThePush) {
  TestMachine m;
  Prepare(m);
  m.mem[0x0200] = 0x78;  // SEI
  EXPECT_EQ(IrqReturnAddress(m, 0), 0x0201);
  EXPECT_EQ(m.mem[0x01FD], 0x24);
}

TEST(Mos6510Irq, PlpChangesIWithoutDelay) {
  TestMachine m;
  Prepare(m);
  m.cpu.I = 1;
  m.cpu.S = 0xFE;
  m.mem[0x01FF] = 0x00;
  m.mem[0x0200] = 0x28;  // PLP
  m.cpu.RaiseIrq();
  for (int i = 0; i < 200 && m.cpu.PC != kIrqHandler; ++i) m.Cycle();
  EXPECT_EQ(PushedReturn(m), 0x0201);
}

TEST(Mos6510Irq, MaskedWhileISetAndLevelTriggered) {
  TestMachine m;
  Prepare(m);
  m.cpu.I = 1;
  m.cpu.RaiseIrq();
  for (int i = 0; i < 50; ++i) m.Cycle();
  EXPECT_EQ(m.cpu.PC, 0x0200 + 25);
  // A handler that returns at once is re-entered while the input stays set.
  m.cpu.I = 0;
  m.mem[kIrqHandler] = 0x40;  // RTI
  int entries = 0;
  for (int i = 0; i < 100; ++i) {
    m.Cycle();
    if (m.trace.back() == "RFFFE=00") ++entries;
  }
  EXPECT_GE(entries, 6);
  m.cpu.ReleaseIrq();
  entries = 0;
  for (int i = 0; i < 100; ++i) {
    m.Cycle();
    if (m.trace.back() == "RFFFE=00") ++entries;
  }
  EXPECT_LE(entries, 1);
}

// A branch fetched at counter 0 and taken; IRQ raised while the counter is 1.
TEST(Mos6510Irq, TakenBranchInItsPageDelaysByOneInstruction) {
  const struct {
    uint16_t at;
    uint8_t offset;
    uint16_t returnTo;
  } rows[] = {
      {0x0200, 0x00, 0x0203},  // stays in page: the NOP after it runs first
      {0x02FD, 0x01, 0x0300},  // crosses: taken right after the branch
  };
  for (const auto& r : rows) {
    TestMachine m;
    Prepare(m, r.at);
    m.Load(r.at, {0xD0, r.offset});  // BNE, Z clear
    EXPECT_EQ(IrqReturnAddress(m, 1), r.returnTo) << "branch at " << r.at;
  }
}

int CountNmiEntries(TestMachine& m, int cycles) {
  int entries = 0;
  for (int i = 0; i < cycles; ++i) {
    m.Cycle();
    if (m.trace.back().rfind("RFFFA", 0) == 0) ++entries;
  }
  return entries;
}

TEST(Mos6510Nmi, EdgeTriggered) {
  TestMachine m;
  Prepare(m);
  m.mem[kNmiHandler] = 0x40;  // RTI
  m.cpu.RaiseNmi();
  EXPECT_EQ(CountNmiEntries(m, 40), 1);
  m.cpu.RaiseNmi();  // still set: arms nothing
  EXPECT_EQ(CountNmiEntries(m, 40), 0);
  m.cpu.ReleaseNmi();
  m.cpu.RaiseNmi();
  EXPECT_EQ(CountNmiEntries(m, 40), 1);
}

TEST(Mos6510Nmi, TakesPriorityOverIrqAndIgnoresI) {
  TestMachine m;
  Prepare(m);
  m.cpu.I = 1;
  m.cpu.RaiseIrq();
  m.cpu.RaiseNmi();
  for (int i = 0; i < 12; ++i) m.Cycle();
  // Raised at counter 0: one NOP runs, then the NMI sequence, not the IRQ one.
  EXPECT_EQ(m.trace[7], "RFFFA=00");
  EXPECT_EQ(m.cpu.PC, kNmiHandler + 2);
}

// NMI pending during an IRQ sequence is taken at the first fetch after it.
TEST(Mos6510Nmi, PendingDuringIrqSequenceIsTakenBeforeTheHandler) {
  TestMachine m;
  Prepare(m);
  m.cpu.RaiseIrq();
  m.cpu.irqEarliestCycle = 0;
  m.Cycle();
  m.Cycle();
  m.cpu.RaiseNmi();
  for (int i = 0; i < 12; ++i) m.Cycle();
  EXPECT_EQ(m.trace[13], "RFFFB=40");
  EXPECT_EQ(m.mem[0x01FC], kIrqHandler >> 8);
  EXPECT_EQ(m.mem[0x01FB], kIrqHandler & 0xFF);
}

TEST(Mos6510Brk, NmiBeforeThePclPushTakesOver) {
  TestMachine m;
  Prepare(m);
  m.mem[0x0200] = 0x00;  // BRK
  for (int i = 0; i < 7; ++i) {
    if (m.cpu.cycleCounter == 2) m.cpu.RaiseNmi();
    m.Cycle();
  }
  EXPECT_EQ(m.trace[5], "RFFFA=00");
  EXPECT_EQ(m.trace[6], "RFFFB=40");
  EXPECT_EQ(m.mem[0x01FD], 0x30);  // B set in the pushed status
  EXPECT_EQ(m.cpu.nmiPending, 0);
  EXPECT_EQ(CountNmiEntries(m, 40), 0);
  EXPECT_EQ(m.cpu.PC, kNmiHandler + 20);
}

TEST(Mos6510Brk, NmiAfterTheCheckWaitsForOneHandlerInstruction) {
  TestMachine m;
  Prepare(m);
  m.mem[0x0200] = 0x00;  // BRK
  for (int i = 0; i < 7; ++i) {
    if (m.cpu.cycleCounter == 4) m.cpu.RaiseNmi();
    m.Cycle();
  }
  EXPECT_EQ(m.cpu.PC, kIrqHandler);
  EXPECT_EQ(m.cpu.nmiEarliestCycle, 8u);
  for (int i = 0; i < 30 && m.cpu.PC != kNmiHandler; ++i) m.Cycle();
  EXPECT_EQ(m.cpu.PC, kNmiHandler);
  EXPECT_EQ(m.mem[0x01FB], (kIrqHandler + 1) & 0xFF);
}

TEST(Mos6510BFlag, PhpAndBrkPushBSetInterruptsPushItClear) {
  TestMachine m;
  Prepare(m);
  m.Load(0x0200, {0x08, 0x00});  // PHP, BRK
  m.Load(kIrqHandler, {0x08, 0x28, 0x40});  // PHP, PLP, RTI
  m.Instruction();
  EXPECT_EQ(m.mem[0x01FF], 0x30);  // PHP on a fresh core: B set, no BRK needed
  m.Instruction();  // BRK pushes 0x30 at 0x01FC
  EXPECT_EQ(m.mem[0x01FC], 0x30);
  m.Instruction();
  EXPECT_EQ(m.mem[0x01FB], 0x34);  // PHP in the handler: B and I set
  m.Instruction();
  m.Instruction();  // RTI
  EXPECT_EQ(m.cpu.PC, 0x0203);
  m.cpu.RaiseIrq();
  m.cpu.irqEarliestCycle = 0;
  m.cpu.I = 0;
  for (int i = 0; i < 7; ++i) m.Cycle();
  EXPECT_EQ(m.cpu.S, 0xFB);
  EXPECT_EQ(m.mem[0x01FC], 0x20);  // the IRQ sequence pushes bit 4 clear
  // An NMI pushes it clear too, and a PHP after both still pushes it set.
  m.cpu.RaiseNmi();
  m.cpu.nmiEarliestCycle = 0;
  for (int i = 0; i < 7; ++i) m.Cycle();
  EXPECT_EQ(m.cpu.PC, kNmiHandler);
  EXPECT_EQ(m.mem[0x01F9] & 0x30, 0x20);
  m.Load(kNmiHandler, {0x08});
  m.Instruction();
  EXPECT_EQ(m.mem[0x01F8] & 0x30, 0x30);
}

TEST(Mos6510Rdy, WritesProceedAndTheNextReadRepeats) {
  TestMachine m;
  Prepare(m);
  m.Load(0x0200, {0x8D, 0x00, 0x10});  // STA 1000
  m.Cycle();
  m.Cycle();
  m.Cycle();
  m.cpu.RDY = 0;
  for (int i = 0; i < 4; ++i) m.Cycle();
  m.cpu.RDY = 1;
  m.Cycle();
  const std::vector<std::string> expected = {"R0200=8D", "R0201=00", "R0202=10", "W1000=00",
                                             "-",        "-",        "-",        "R0203=EA"};
  EXPECT_EQ(m.trace, expected);
}

TEST(Mos6510Rdy, IrqStartsAndWaitsInItsSecondCycle) {
  TestMachine m;
  Prepare(m);
  m.cpu.RaiseIrq();
  m.cpu.irqEarliestCycle = 0;
  m.cpu.RDY = 0;
  for (int i = 0; i < 3; ++i) m.Cycle();
  EXPECT_NE(m.cpu.step, &Mos6510Core::FetchStep);
  m.cpu.RDY = 1;
  for (int i = 0; i < 6; ++i) m.Cycle();
  const std::vector<std::string> expected = {"-",        "-",        "-",        "R0200=EA", "W01FF=02",
                                             "W01FE=00", "W01FD=20", "RFFFE=00", "RFFFF=30"};
  EXPECT_EQ(m.trace, expected);
}

// Which cycles of a sequence run while RDY is low from a given cycle on.
struct RdyCase {
  const char* name;
  std::vector<uint8_t> code;
  int rdyLowFrom;  // cycles run with RDY set first
  int cycles;      // cycles run with RDY clear
  std::vector<std::string> trace;
};

TEST(Mos6510Rdy, CyclesThatDoNotWait) {
  const RdyCase rows[] = {
      {"vector reads of BRK", {0x00}, 5, 3,
       {"R0200=00", "R0201=EA", "W01FF=02", "W01FE=02", "W01FD=30", "RFFFE=00", "RFFFF=30", "-"}},
      {"JMP (ind) high byte", {0x6C, 0x00, 0x50}, 4, 2,
       {"R0200=6C", "R0201=00", "R0202=50", "R5000=EA", "R5001=EA", "-"}},
      {"JSR silent cycle and pushes", {0x20, 0x00, 0x50}, 2, 4,
       {"R0200=20", "R0201=00", "-", "W01FF=02", "W01FE=02", "-"}},
      {"PLA silent cycle", {0x68}, 2, 2, {"R0200=68", "R0201=EA", "-", "-"}},
      {"read-modify-write writes", {0xEE, 0x00, 0x50}, 4, 3,
       {"R0200=EE", "R0201=00", "R0202=50", "R5000=EA", "W5000=EA", "W5000=EB", "-"}},
      {"TAS read-ahead repeats", {0x9B, 0xF0, 0x12}, 1, 3,
       {"R0200=9B", "R0202=12", "R0202=12", "R0202=12"}},
      {"TAS last cycle waits", {0x9B, 0xF0, 0x12}, 4, 2,
       {"R0200=9B", "R0202=12 R0201=F0", "R0202=12", "R12F0=EA", "-", "-"}},
      {"illegal opcode cycles", {0x02}, 1, 3, {"R0200=02", "-", "-", "-"}},
  };
  for (const RdyCase& r : rows) {
    TestMachine m;
    Prepare(m);
    m.Load(0x0200, r.code);
    for (int i = 0; i < r.rdyLowFrom; ++i) m.Cycle();
    m.cpu.RDY = 0;
    for (int i = 0; i < r.cycles; ++i) m.Cycle();
    EXPECT_EQ(m.trace, r.trace) << r.name;
  }
}

// The counter is 64-bit: interrupts keep coming past 2^32 cycles, and the
// deadline stays a signed 32-bit difference against the low bits.
TEST(Mos6510Counter, IrqTakenAndDeadlineDueAfterTwoToThe32Cycles) {
  TestMachine m;
  Prepare(m);
  m.cpu.cycleCounter = (1ull << 32) + 100;
  m.cpu.RaiseIrq();
  EXPECT_EQ(m.cpu.irqEarliestCycle, (1ull << 32) + 102);
  for (int i = 0; i < 20 && m.cpu.PC != kIrqHandler; ++i) m.Cycle();
  EXPECT_EQ(m.cpu.PC, kIrqHandler);

  static int calls;
  static uint64_t calledAt;
  calls = 0;
  m.cpu.deadlineHook = [](void* owner) {
    ++calls;
    auto* tm = static_cast<TestMachine*>(owner);
    calledAt = tm->cpu.cycleCounter;
    tm->cpu.deadline += 1000;
  };
  m.cpu.cycleCounter = (2ull << 32) - 3;
  m.cpu.deadline = 2;  // low 32 bits wrap to 0, 1, 2 after three cycles
  for (int i = 0; i < 10; ++i) m.Cycle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledAt, (2ull << 32) + 2);
}

}  // namespace
