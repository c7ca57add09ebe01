// Cycle-by-cycle bus traces of every addressing shape against the published
// sequences: discarded reads at uncorrected addresses, the double write of
// read-modify-write, JMP (ind) at a page's end, branches and silent cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/machines/chips/mos6510_test_machine.h"

namespace {

using m6510test::TestMachine;

struct Poke {
  uint16_t address;
  uint8_t value;
};

struct TraceCase {
  const char* name;
  uint16_t at;
  std::vector<uint8_t> code;
  uint8_t x, y, s;
  std::vector<Poke> pokes;
  // One entry per cycle, the fetch included.
  std::vector<std::string> trace;
  uint16_t pcAfter;
};

const std::vector<TraceCase>& Cases() {
  static const std::vector<TraceCase> cases = {
      {"LDA imm", 0x0200, {0xA9, 0x42}, 0, 0, 0xFF, {}, {"R0200=A9", "R0201=42"}, 0x0202},
      {"LDA zp", 0x0200, {0xA5, 0x10}, 0, 0, 0xFF, {{0x10, 0x55}}, {"R0200=A5", "R0201=10", "R0010=55"}, 0x0202},
      {"LDA zp,X wraps in page 0",
       0x0200,
       {0xB5, 0xF0},
       0x20,
       0,
       0xFF,
       {{0x10, 0x55}},
       {"R0200=B5", "R0201=F0", "R00F0=00", "R0010=55"},
       0x0202},
      {"LDX zp,Y",
       0x0200,
       {0xB6, 0x80},
       0,
       0x05,
       0xFF,
       {{0x85, 0x66}},
       {"R0200=B6", "R0201=80", "R0080=00", "R0085=66"},
       0x0202},
      {"LDA abs",
       0x0200,
       {0xAD, 0x34, 0x12},
       0,
       0,
       0xFF,
       {{0x1234, 0x99}},
       {"R0200=AD", "R0201=34", "R0202=12", "R1234=99"},
       0x0203},
      {"LDA abs,X crossing",
       0x0200,
       {0xBD, 0xFF, 0x10},
       1,
       0,
       0xFF,
       {{0x1100, 0x77}},
       {"R0200=BD", "R0201=FF", "R0202=10", "R1000=00", "R1100=77"},
       0x0203},
      {"LDA abs,X no crossing",
       0x0200,
       {0xBD, 0xFF, 0x10},
       0,
       0,
       0xFF,
       {{0x10FF, 0x77}},
       {"R0200=BD", "R0201=FF", "R0202=10", "R10FF=77"},
       0x0203},
      {"LDA abs,Y wraps past FFFF",
       0x0200,
       {0xB9, 0xFF, 0xFF},
       0,
       2,
       0xFF,
       {{0x0001, 0x31}},
       {"R0200=B9", "R0201=FF", "R0202=FF", "RFF01=00", "R0001=31"},
       0x0203},
      {"LDA (ind,X) pointer wraps",
       0x0200,
       {0xA1, 0xFF},
       1,
       0,
       0xFF,
       {{0x00, 0x34}, {0x01, 0x12}, {0x1234, 0x5A}},
       {"R0200=A1", "R0201=FF", "R00FF=00", "R0000=34", "R0001=12", "R1234=5A"},
       0x0202},
      {"LDA (ind),Y pointer at FF",
       0x0200,
       {0xB1, 0xFF},
       0,
       0,
       0xFF,
       {{0xFF, 0x34}, {0x00, 0x12}, {0x1234, 0x5A}},
       {"R0200=B1", "R0201=FF", "R00FF=34", "R0000=12", "R1234=5A"},
       0x0202},
      {"LDA (ind),Y crossing",
       0x0200,
       {0xB1, 0x40},
       0,
       0x10,
       0xFF,
       {{0x40, 0xF8}, {0x41, 0x12}, {0x1308, 0x5A}},
       {"R0200=B1", "R0201=40", "R0040=F8", "R0041=12", "R1208=00", "R1308=5A"},
       0x0202},
      {"STA zp", 0x0200, {0x85, 0x10}, 0, 0, 0xFF, {}, {"R0200=85", "R0201=10", "W0010=00"}, 0x0202},
      {"STY zp,X", 0x0200, {0x94, 0xFE}, 3, 0x44, 0xFF, {}, {"R0200=94", "R0201=FE", "R00FE=00", "W0001=44"}, 0x0202},
      {"STX abs",
       0x0200,
       {0x8E, 0x00, 0x30},
       0x21,
       0,
       0xFF,
       {},
       {"R0200=8E", "R0201=00", "R0202=30", "W3000=21"},
       0x0203},
      {"STA abs,X crossing",
       0x0200,
       {0x9D, 0xFF, 0x10},
       1,
       0,
       0xFF,
       {},
       {"R0200=9D", "R0201=FF", "R0202=10", "R1000=00", "W1100=00"},
       0x0203},
      {"STA abs,X without crossing still reads",
       0x0200,
       {0x9D, 0x00, 0x10},
       0,
       0,
       0xFF,
       {},
       {"R0200=9D", "R0201=00", "R0202=10", "R1000=00", "W1000=00"},
       0x0203},
      {"STA (ind,X)",
       0x0200,
       {0x81, 0x20},
       4,
       0,
       0xFF,
       {{0x24, 0x00}, {0x25, 0x40}},
       {"R0200=81", "R0201=20", "R0020=00", "R0024=00", "R0025=40", "W4000=00"},
       0x0202},
      {"STA (ind),Y",
       0x0200,
       {0x91, 0x20},
       0,
       0x01,
       0xFF,
       {{0x20, 0xFF}, {0x21, 0x40}},
       {"R0200=91", "R0201=20", "R0020=FF", "R0021=40", "R4000=00", "W4100=00"},
       0x0202},
      {"INC abs double write",
       0x0200,
       {0xEE, 0x00, 0x10},
       0,
       0,
       0xFF,
       {{0x1000, 0x41}},
       {"R0200=EE", "R0201=00", "R0202=10", "R1000=41", "W1000=41", "W1000=42"},
       0x0203},
      {"ASL zp",
       0x0200,
       {0x06, 0x10},
       0,
       0,
       0xFF,
       {{0x10, 0x81}},
       {"R0200=06", "R0201=10", "R0010=81", "W0010=81", "W0010=02"},
       0x0202},
      {"DEC zp,X",
       0x0200,
       {0xD6, 0x10},
       2,
       0,
       0xFF,
       {{0x12, 0x00}},
       {"R0200=D6", "R0201=10", "R0010=00", "R0012=00", "W0012=00", "W0012=FF"},
       0x0202},
      {"ASL abs,X no crossing is 7 cycles",
       0x0200,
       {0x1E, 0xFF, 0x10},
       0,
       0,
       0xFF,
       {{0x10FF, 0x01}},
       {"R0200=1E", "R0201=FF", "R0202=10", "R10FF=01", "R10FF=01", "W10FF=01", "W10FF=02"},
       0x0203},
      {"ASL abs,X crossing",
       0x0200,
       {0x1E, 0xFF, 0x10},
       1,
       0,
       0xFF,
       {{0x1100, 0x01}},
       {"R0200=1E", "R0201=FF", "R0202=10", "R1000=00", "R1100=01", "W1100=01", "W1100=02"},
       0x0203},
      {"SLO* abs,Y crossing",
       0x0200,
       {0x1B, 0xFF, 0x10},
       0,
       1,
       0xFF,
       {{0x1100, 0x01}},
       {"R0200=1B", "R0201=FF", "R0202=10", "R1000=00", "R1100=01", "W1100=01", "W1100=02"},
       0x0203},
      {"DCP* (ind,X)",
       0x0200,
       {0xC3, 0x20},
       2,
       0,
       0xFF,
       {{0x22, 0x00}, {0x23, 0x30}, {0x3000, 0x05}},
       {"R0200=C3", "R0201=20", "R0020=00", "R0022=00", "R0023=30", "R3000=05", "W3000=05", "W3000=04"},
       0x0202},
      {"ISC* (ind),Y crossing",
       0x0200,
       {0xF3, 0x20},
       0,
       2,
       0xFF,
       {{0x20, 0xFF}, {0x21, 0x30}, {0x3101, 0x05}},
       {"R0200=F3", "R0201=20", "R0020=FF", "R0021=30", "R3001=00", "R3101=05", "W3101=05", "W3101=06"},
       0x0202},
      {"JMP abs", 0x0200, {0x4C, 0x34, 0x12}, 0, 0, 0xFF, {}, {"R0200=4C", "R0201=34", "R0202=12"}, 0x1234},
      {"JMP (ind) takes the high byte from the same page",
       0x0200,
       {0x6C, 0xFF, 0x10},
       0,
       0,
       0xFF,
       {{0x10FF, 0x78}, {0x1100, 0x56}, {0x1000, 0x99}},
       {"R0200=6C", "R0201=FF", "R0202=10", "R10FF=78", "R1000=99"},
       0x9978},
      {"JMP (ind) inside a page",
       0x0200,
       {0x6C, 0x80, 0x10},
       0,
       0,
       0xFF,
       {{0x1080, 0x34}, {0x1081, 0x12}},
       {"R0200=6C", "R0201=80", "R0202=10", "R1080=34", "R1081=12"},
       0x1234},
      {"JSR",
       0x1000,
       {0x20, 0x00, 0x20},
       0,
       0,
       0xFF,
       {},
       {"R1000=20", "R1001=00", "-", "W01FF=10", "W01FE=02", "R1002=20"},
       0x2000},
      {"RTS",
       0x2000,
       {0x60},
       0,
       0,
       0xFD,
       {{0x01FE, 0x02}, {0x01FF, 0x10}},
       {"R2000=60", "R2001=00", "R01FD=00", "R01FE=02", "R01FF=10", "R1002=00"},
       0x1003},
      {"RTI",
       0x2000,
       {0x40},
       0,
       0,
       0xFC,
       {{0x01FD, 0x00}, {0x01FE, 0x34}, {0x01FF, 0x12}},
       {"R2000=40", "R2001=00", "-", "R01FD=00", "R01FE=34", "R01FF=12"},
       0x1234},
      {"PHA", 0x0200, {0x48}, 0, 0, 0x80, {}, {"R0200=48", "R0201=00", "W0180=00"}, 0x0201},
      {"PHP after reset pushes 30", 0x0200, {0x08}, 0, 0, 0x80, {}, {"R0200=08", "R0201=00", "W0180=30"}, 0x0201},
      {"PLA", 0x0200, {0x68}, 0, 0, 0xFF, {{0x0100, 0x80}}, {"R0200=68", "R0201=00", "-", "R0100=80"}, 0x0201},
      {"PLP", 0x0200, {0x28}, 0, 0, 0x10, {{0x0111, 0xFF}}, {"R0200=28", "R0201=00", "-", "R0111=FF"}, 0x0201},
      {"BRK",
       0x0200,
       {0x00},
       0,
       0,
       0xFF,
       {{0xFFFE, 0x00}, {0xFFFF, 0x30}},
       {"R0200=00", "R0201=00", "W01FF=02", "W01FE=02", "W01FD=30", "RFFFE=00", "RFFFF=30"},
       0x3000},
      {"implied NOP", 0x0200, {0xEA}, 0, 0, 0xFF, {}, {"R0200=EA", "R0201=00"}, 0x0201},
      {"ASL A", 0x0200, {0x0A}, 0, 0, 0xFF, {}, {"R0200=0A", "R0201=00"}, 0x0201},
      {"branch not taken", 0x0200, {0xF0, 0x10}, 0, 0, 0xFF, {}, {"R0200=F0", "R0201=10"}, 0x0202},
      {"branch taken in page", 0x10FD, {0xD0, 0xFE}, 0, 0, 0xFF, {}, {"R10FD=D0", "R10FE=FE", "R10FF=00"}, 0x10FD},
      {"branch taken across a page",
       0x10FD,
       {0xD0, 0x01},
       0,
       0,
       0xFF,
       {},
       {"R10FD=D0", "R10FE=01", "R10FF=00", "R1000=00"},
       0x1100},
      {"branch backwards across a page",
       0x1100,
       {0xD0, 0xFC},
       0,
       0,
       0xFF,
       {},
       {"R1100=D0", "R1101=FC", "R1102=00", "R11FE=00"},
       0x10FE},
      {"NOP* abs,X crossing",
       0x0200,
       {0x1C, 0xFF, 0x10},
       1,
       0,
       0xFF,
       {},
       {"R0200=1C", "R0201=FF", "R0202=10", "R1000=00", "R1100=00"},
       0x0203},
      {"LAX* abs,Y crossing",
       0x0200,
       {0xBF, 0xFF, 0x10},
       0,
       1,
       0xFF,
       {{0x1100, 0x3C}},
       {"R0200=BF", "R0201=FF", "R0202=10", "R1000=00", "R1100=3C"},
       0x0203},
      {"SAX* zp,Y",
       0x0200,
       {0x97, 0x10},
       0x0F,
       0x01,
       0xFF,
       {},
       {"R0200=97", "R0201=10", "R0010=00", "W0011=00"},
       0x0202},
      {"illegal opcode", 0x1000, {0x02}, 0, 0, 0xFF, {}, {"R1000=02", "-", "-"}, 0x1001},
  };
  return cases;
}

class BusTrace : public ::testing::TestWithParam<size_t> {};

TEST_P(BusTrace, MatchesTheCycleSequence) {
  const TraceCase& tc = Cases()[GetParam()];
  SCOPED_TRACE(tc.name);
  TestMachine m;
  m.cpu.PC = tc.at;
  m.cpu.X = tc.x;
  m.cpu.Y = tc.y;
  m.cpu.S = tc.s;
  m.cpu.Z = 0;
  m.Load(tc.at, tc.code);
  for (const Poke& p : tc.pokes) m.mem[p.address] = p.value;
  int cycles = m.Instruction();
  EXPECT_EQ(m.trace, tc.trace);
  EXPECT_EQ(cycles, static_cast<int>(tc.trace.size()));
  EXPECT_EQ(m.cpu.PC, tc.pcAfter);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BusTrace, ::testing::Range<size_t>(0, Cases().size()));

// The SH* stores put the corrected high byte plus one into the value.
TEST(BusTraceSh, ShaAbsoluteYUsesTheCorrectedHighByte) {
  struct Row {
    uint8_t y;
    std::vector<std::string> trace;
  };
  const Row rows[] = {
      {0x20, {"R0200=9F", "R0201=F0", "R0202=12", "R1210=00", "W1310=04"}},
      {0x05, {"R0200=9F", "R0201=F0", "R0202=12", "R12F5=00", "W12F5=03"}},
  };
  for (const Row& r : rows) {
    TestMachine m;
    m.cpu.PC = 0x0200;
    m.cpu.A = 0x37;
    m.cpu.X = 0x0F;
    m.cpu.Y = r.y;
    m.Load(0x0200, {0x9F, 0xF0, 0x12});
    EXPECT_EQ(m.Instruction(), 5);
    EXPECT_EQ(m.trace, r.trace);
  }
}

// TAS* reads ahead at PC + 1 in its second cycle and reads before writing in its last.
TEST(BusTraceSh, TasReadsAheadAndWritesWithTheBaseHighByte) {
  TestMachine m;
  m.cpu.PC = 0x0200;
  m.cpu.A = 0xF7;
  m.cpu.X = 0x3E;
  m.cpu.Y = 0x20;
  m.Load(0x0200, {0x9B, 0xF0, 0x12});
  EXPECT_EQ(m.Instruction(), 5);
  const std::vector<std::string> expected = {"R0200=9B", "R0202=12 R0201=F0", "R0202=12",
                                             "R1210=00", "R1310=00 W1310=12"};
  EXPECT_EQ(m.trace, expected);
  EXPECT_EQ(m.cpu.S, 0xF7 & 0x3E);
}

// Every cycle makes at most one access, TAS* aside: run every executable
// opcode over a busy memory and count accesses per cycle.
TEST(BusTraceSh, AtMostOneAccessPerCycle) {
  for (int op = 0; op < 256; ++op) {
    if (op == 0x9B) continue;
    TestMachine m;
    for (size_t i = 0; i < m.mem.size(); ++i) m.mem[i] = static_cast<uint8_t>(i * 7 + 3);
    m.cpu.PC = 0x0400;
    m.cpu.S = 0x80;
    m.cpu.X = 0x91;
    m.cpu.Y = 0xC3;
    m.Load(0x0400, {static_cast<uint8_t>(op), 0xF1, 0x12});
    m.Instruction();
    for (const std::string& cycle : m.trace)
      EXPECT_EQ(cycle.find(' '), std::string::npos) << "opcode " << op << ": " << cycle;
  }
}

}  // namespace
