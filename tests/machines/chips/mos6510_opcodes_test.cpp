// Results, flags and cycle counts of single instructions: the published cycle
// counts of all 256 opcodes with and without page crossings, and the worked
// examples of the arithmetic, compare and undocumented operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/machines/chips/mos6510_test_machine.h"
#include "tests/support/test_support.h"

namespace {

using m6510test::TestMachine;

// Cycles per opcode without page crossing or taken branch; 3 for the JAM slots.
constexpr int kCycles[256] = {
    7, 6, 3, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 0x00
    2, 5, 3, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 0x10
    6, 6, 3, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 0x20
    2, 5, 3, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 0x30
    6, 6, 3, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 0x40
    2, 5, 3, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 0x50
    6, 6, 3, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 0x60
    2, 5, 3, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 0x70
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 0x80
    2, 6, 3, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 0x90
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 0xA0
    2, 5, 3, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  // 0xB0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // 0xC0
    2, 5, 3, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 0xD0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // 0xE0
    2, 5, 3, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 0xF0
};

// Opcodes that take one more cycle when their index crosses a page.
const std::vector<int> kPageCrossingReads = {
    0x11, 0x19, 0x1D, 0x31, 0x39, 0x3D, 0x51, 0x59, 0x5D, 0x71, 0x79, 0x7D, 0xB1, 0xB9, 0xBD,
    0xBC, 0xBE, 0xD1, 0xD9, 0xDD, 0xF1, 0xF9, 0xFD, 0xB3, 0xBF, 0xBB, 0x1C, 0x3C, 0x5C, 0x7C,
    0xDC, 0xFC};

bool IsBranch(int op) { return (op & 0x1F) == 0x10; }

// Sets the flag the branch looks at so that it is not taken.
void MakeBranchFail(Mos6510Core& cpu, int op) {
  uint8_t Mos6510Core::*flags[4] = {&Mos6510Core::N, &Mos6510Core::V, &Mos6510Core::C,
                                    &Mos6510Core::Z};
  bool takenWhenSet = (op >> 5) & 1;
  cpu.*flags[op >> 6] = takenWhenSet ? 0 : 1;
}

int RunOpcode(int op, uint8_t index, bool crossing) {
  TestMachine m;
  m.cpu.PC = 0x0400;
  m.cpu.S = 0x80;
  m.cpu.X = m.cpu.Y = index;
  m.Load(0x0400, {static_cast<uint8_t>(op), 0xF0, 0x12});
  m.mem[0xF0] = crossing ? 0xF0 : 0x00;  // (ind),Y pointer
  m.mem[0xF1] = 0x12;
  if (IsBranch(op)) MakeBranchFail(m.cpu, op);
  return m.Instruction();
}

TEST(Mos6510Cycles, EveryOpcodeWithoutCrossing) {
  for (int op = 0; op < 256; ++op) EXPECT_EQ(RunOpcode(op, 0, false), kCycles[op]) << "opcode " << op;
}

TEST(Mos6510Cycles, IndexedReadsAddOneOnPageCrossingOthersDoNot) {
  for (int op = 0; op < 256; ++op) {
    uint32_t mode = TestMachine().cpu.modeTable[op];
    if (mode != Mos6510Core::kAbsoluteX && mode != Mos6510Core::kAbsoluteY &&
        mode != Mos6510Core::kIndirectY)
      continue;
    bool extra = std::find(kPageCrossingReads.begin(), kPageCrossingReads.end(), op) !=
                 kPageCrossingReads.end();
    EXPECT_EQ(RunOpcode(op, 0x20, true), kCycles[op] + (extra ? 1 : 0)) << "opcode " << op;
  }
}

TEST(Mos6510Cycles, TakenBranchesTakeThreeOrFour) {
  for (int op = 0x10; op < 256; op += 0x20) {
    for (auto [offset, expected] : {std::pair{0x10, 3}, std::pair{0x7F, 4}}) {
      TestMachine m;
      m.cpu.PC = 0x0480;
      MakeBranchFail(m.cpu, op);
      // Flip the flag so the branch is taken.
      uint8_t Mos6510Core::*flags[4] = {&Mos6510Core::N, &Mos6510Core::V, &Mos6510Core::C,
                                        &Mos6510Core::Z};
      m.cpu.*flags[op >> 6] = !(m.cpu.*flags[op >> 6]);
      m.Load(0x0480, {static_cast<uint8_t>(op), static_cast<uint8_t>(offset)});
      EXPECT_EQ(m.Instruction(), expected) << "opcode " << op;
      EXPECT_EQ(m.cpu.PC, 0x0482 + offset);
    }
  }
}

TEST(Mos6510Tables, TwelveJamSlotsStayIllegal) {
  TestMachine m;
  std::vector<int> illegal;
  int documented = 0, undocumented = 0;
  for (int op = 0; op < 256; ++op) {
    std::string mn = m.cpu.mnemonicTable[op];
    if (mn == "???") {
      illegal.push_back(op);
      EXPECT_EQ(m.cpu.stepTable[op], &Mos6510Core::IllegalInstruction);
    } else if (mn.back() == '*') {
      ++undocumented;
    } else {
      ++documented;
    }
  }
  EXPECT_EQ(illegal, (std::vector<int>{0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92,
                                       0xB2, 0xD2, 0xF2}));
  EXPECT_EQ(documented, 151);
  EXPECT_EQ(undocumented, 93);
  EXPECT_EQ(m.cpu.stepTable[0xEB], m.cpu.stepTable[0xE9]);
}

struct Poke {
  uint16_t address;
  uint8_t value;
};

struct ResultCase {
  const char* name;
  std::vector<uint8_t> code;  // at 0x0200
  uint8_t a, x, y, p;         // p as a status byte; bit 4 sets B
  std::vector<Poke> pokes;
  uint8_t wantA, wantX, wantY, wantP;
  std::vector<Poke> wantMemory;
};

constexpr uint8_t kN = 0x80, kV = 0x40, kU = 0x20, kB = 0x10, kD = 0x08, kI = 0x04, kZ = 0x02,
                  kC = 0x01;

const std::vector<ResultCase>& ResultCases() {
  static const std::vector<ResultCase> cases = {
      {"ADC binary overflow", {0x69, 0x01}, 0x7F, 0, 0, 0, {}, 0x80, 0, 0, kN | kV, {}},
      {"ADC binary carry out", {0x69, 0x01}, 0xFF, 0, 0, kC, {}, 0x01, 0, 0, kC, {}},
      {"ADC decimal 09+01", {0x69, 0x01}, 0x09, 0, 0, kD, {}, 0x10, 0, 0, kD, {}},
      {"ADC decimal 99+01", {0x69, 0x01}, 0x99, 0, 0, kD, {}, 0x00, 0, 0, kD | kC | kN, {}},
      {"ADC decimal 58+46+C", {0x69, 0x46}, 0x58, 0, 0, kD | kC, {}, 0x05, 0, 0, kD | kC | kN | kV, {}},
      {"SBC binary overflow", {0xE9, 0x01}, 0x80, 0, 0, kC, {}, 0x7F, 0, 0, kC | kV, {}},
      {"SBC binary borrow", {0xE9, 0x01}, 0x00, 0, 0, kC, {}, 0xFF, 0, 0, kN, {}},
      {"SBC decimal 00-01", {0xE9, 0x01}, 0x00, 0, 0, kD | kC, {}, 0x99, 0, 0, kD | kN, {}},
      {"SBC decimal 46-12", {0xE9, 0x12}, 0x46, 0, 0, kD | kC, {}, 0x34, 0, 0, kD | kC, {}},
      {"SBC* decimal like SBC", {0xEB, 0x12}, 0x46, 0, 0, kD | kC, {}, 0x34, 0, 0, kD | kC, {}},
      {"CMP less", {0xC9, 0x20}, 0x10, 0, 0, 0, {}, 0x10, 0, 0, kN, {}},
      {"CMP equal", {0xC9, 0x10}, 0x10, 0, 0, 0, {}, 0x10, 0, 0, kZ | kC, {}},
      {"CPX greater", {0xE0, 0x01}, 0, 0x80, 0, 0, {}, 0, 0x80, 0, kC, {}},
      {"BIT copies bits 7 and 6", {0x24, 0x10}, 0x01, 0, 0, 0, {{0x10, 0xC0}}, 0x01, 0, 0, kN | kV | kZ, {}},
      {"LSR A clears N", {0x4A}, 0x01, 0, 0, kN, {}, 0x00, 0, 0, kZ | kC, {}},
      {"ROL A through carry", {0x2A}, 0x80, 0, 0, kC, {}, 0x01, 0, 0, kC, {}},
      {"ROR zp through carry", {0x66, 0x10}, 0, 0, 0, kC, {{0x10, 0x02}}, 0, 0, 0, kN, {{0x10, 0x81}}},
      {"TXS sets no flags", {0x9A}, 0, 0x00, 0, 0, {}, 0, 0, 0, 0, {}},
      {"TSX sets N", {0xBA}, 0, 0, 0, 0, {}, 0, 0xFD, 0, kN, {}},
      {"LDX zp,Y", {0xB6, 0x10}, 0, 0, 2, 0, {{0x12, 0x00}}, 0, 0, 2, kZ, {}},
      {"LXA* uses EE", {0xAB, 0xFF}, 0x00, 0x55, 0, 0, {}, 0xEE, 0xEE, 0, kN, {}},
      {"ANE* uses EE", {0x8B, 0xFF}, 0x00, 0xFF, 0, 0, {}, 0xEE, 0xFF, 0, kN, {}},
      {"ARR* binary", {0x6B, 0xFF}, 0xFF, 0, 0, kC, {}, 0xFF, 0, 0, kN | kC, {}},
      {"ARR* binary V from bits 6 and 5", {0x6B, 0x40}, 0x40, 0, 0, 0, {}, 0x20, 0, 0, kV, {}},
      {"ANC* copies N to C", {0x0B, 0x80}, 0xFF, 0, 0, 0, {}, 0x80, 0, 0, kN | kC, {}},
      {"ALR*", {0x4B, 0x03}, 0xFF, 0, 0, 0, {}, 0x01, 0, 0, kC, {}},
      {"AXS*", {0xCB, 0x02}, 0x0F, 0x03, 0, kD, {}, 0x0F, 0x01, 0, kD | kC, {}},
      {"AXS* borrow", {0xCB, 0x04}, 0x0F, 0x03, 0, 0, {}, 0x0F, 0xFF, 0, kN, {}},
      {"LAS*", {0xBB, 0x00, 0x30}, 0, 0, 0, 0, {{0x3000, 0xF0}}, 0xF0, 0xF0, 0, kN, {}},
      {"ISC* FF", {0xE7, 0x10}, 0x00, 0, 0, kC, {{0x10, 0xFF}}, 0x00, 0, 0, kC | kZ, {{0x10, 0x00}}},
      {"DCP* 01", {0xC7, 0x10}, 0x00, 0, 0, 0, {{0x10, 0x01}}, 0x00, 0, 0, kC | kZ, {{0x10, 0x00}}},
      {"SLO*", {0x07, 0x10}, 0x01, 0, 0, 0, {{0x10, 0x81}}, 0x03, 0, 0, kC, {{0x10, 0x02}}},
      {"RLA*", {0x27, 0x10}, 0xFF, 0, 0, kC, {{0x10, 0x80}}, 0x01, 0, 0, kC, {{0x10, 0x01}}},
      {"SRE*", {0x47, 0x10}, 0xFF, 0, 0, 0, {{0x10, 0x03}}, 0xFE, 0, 0, kN | kC, {{0x10, 0x01}}},
      {"RRA* binary with rotated carry", {0x67, 0x10}, 0x10, 0, 0, 0, {{0x10, 0x03}}, 0x12, 0, 0, 0, {{0x10, 0x01}}},
      {"RRA* decimal", {0x67, 0x10}, 0x09, 0, 0, kD | kC, {{0x10, 0x02}}, 0x90, 0, 0, kD | kN, {{0x10, 0x81}}},
      {"ISC* decimal", {0xE7, 0x10}, 0x50, 0, 0, kD | kC, {{0x10, 0x09}}, 0x40, 0, 0, kD | kC, {{0x10, 0x0A}}},
      {"SAX*", {0x87, 0x10}, 0xF0, 0x3C, 0, 0, {}, 0xF0, 0x3C, 0, 0, {{0x10, 0x30}}},
      {"SHX* abs,Y", {0x9E, 0xF0, 0x12}, 0, 0xFF, 0x20, 0, {}, 0, 0xFF, 0x20, 0, {{0x1310, 0x14}}},
      {"SHY* abs,X", {0x9C, 0xF0, 0x12}, 0, 0x05, 0xFF, 0, {}, 0, 0x05, 0xFF, 0, {{0x12F5, 0x13}}},
      {"SHA* (ind),Y high byte FF gives 0",
       {0x93, 0x20},
       0xFF,
       0xFF,
       0x10,
       0,
       {{0x20, 0x00}, {0x21, 0xFF}, {0xFF10, 0x77}},
       0xFF,
       0xFF,
       0x10,
       0,
       {{0xFF10, 0x00}}},
      {"PLP takes every flag but bits 4 and 5",
       {0x28},
       0,
       0,
       0,
       0,
       {{0x01FE, 0xFF}},
       0,
       0,
       0,
       kN | kV | kD | kI | kZ | kC,
       {}},
      {"PLP of 0 clears every flag", {0x28}, 0, 0, 0, kN | kC, {{0x01FE, 0x00}}, 0, 0, 0, 0, {}},
  };
  return cases;
}

class Results : public ::testing::TestWithParam<size_t> {};

TEST_P(Results, MatchTheOperation) {
  const ResultCase& rc = ResultCases()[GetParam()];
  SCOPED_TRACE(rc.name);
  TestMachine m;
  m.cpu.PC = 0x0200;
  m.cpu.S = 0xFD;
  m.cpu.A = rc.a;
  m.cpu.X = rc.x;
  m.cpu.Y = rc.y;
  m.cpu.UnpackStatus(rc.p);
  m.Load(0x0200, rc.code);
  for (const Poke& p : rc.pokes) m.mem[p.address] = p.value;
  m.Instruction();
  EXPECT_EQ(m.cpu.A, rc.wantA);
  EXPECT_EQ(m.cpu.X, rc.wantX);
  EXPECT_EQ(m.cpu.Y, rc.wantY);
  // No B flag is kept: the packed status always has bits 4 and 5 set.
  EXPECT_EQ(m.cpu.PackStatus(), rc.wantP | kU | kB);
  for (const Poke& p : rc.wantMemory) EXPECT_EQ(m.mem[p.address], p.value) << p.address;
}

INSTANTIATE_TEST_SUITE_P(Cases, Results, ::testing::Range<size_t>(0, ResultCases().size()));

TEST(Mos6510Reset, FixedStartWithoutVectorRead) {
  TestMachine m;
  m.cpu.A = m.cpu.X = m.cpu.Y = 7;
  m.cpu.N = m.cpu.C = m.cpu.I = 1;
  m.cpu.cycleCounter = 99;
  m.cpu.Reset();
  EXPECT_EQ(m.cpu.PC, 0xFCE2);
  EXPECT_EQ(m.cpu.S, 0);
  EXPECT_EQ(m.cpu.cycleCounter, 0u);
  EXPECT_EQ(m.cpu.PackStatus(), 0x30);
  EXPECT_EQ(m.cpu.step, &Mos6510Core::FetchStep);
  // PHP straight after reset pushes 0x30 (every flag clear, B set) at 0x0100 and wraps S to 0xFF.
  m.Load(0xFCE2, {0x08});
  m.Instruction();
  EXPECT_EQ(m.mem[0x0100], 0x30);
  EXPECT_EQ(m.cpu.S, 0xFF);
  EXPECT_EQ(m.trace.front(), "RFCE2=08");
}

TEST(Mos6510Illegal, LogsTakesThreeCyclesAndContinues) {
  kt::LogCapture log;
  TestMachine m;
  m.cpu.PC = 0x1000;
  m.Load(0x1000, {0x02, 0xA9, 0x05});
  EXPECT_EQ(m.Instruction(), 3);
  EXPECT_EQ(m.cpu.PC, 0x1001);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "MOS6510 - ERROR - ILLEGAL INSTRUCTION");
  m.Instruction();
  EXPECT_EQ(m.cpu.A, 0x05);
}

// A guest spinning on JAM opcodes gets a thousand full lines, then one line
// per 65,536 with the count, until Reset starts over.
TEST(Mos6510Illegal, LogIsThrottledUntilReset) {
  kt::LogCapture log;
  TestMachine m;
  for (int i = 0; i < 256; ++i) m.mem[i] = 0x12;
  auto runIllegal = [&](uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      m.cpu.PC = 0x0010;
      m.cpu.RunCycle();
      m.cpu.RunCycle();
      m.cpu.RunCycle();
    }
  };
  runIllegal(1000);
  EXPECT_EQ(log.lines().size(), 1000u);
  runIllegal(65535);
  EXPECT_EQ(log.lines().size(), 1000u);
  runIllegal(1);
  ASSERT_EQ(log.lines().size(), 1001u);
  EXPECT_NE(log.lines().back().find("66536"), std::string::npos) << log.lines().back();
  EXPECT_EQ(log.lines().back().rfind("MOS6510 - ERROR - ILLEGAL INSTRUCTION", 0), 0u);
  m.cpu.Reset();
  log.Clear();
  runIllegal(1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "MOS6510 - ERROR - ILLEGAL INSTRUCTION");
}

}  // namespace
