// Whole programs assembled with ca65/ld65 at test time and run on the core:
// an arithmetic and flag exerciser checked against the NMOS formulas worked
// out here, a stack and B-flag program, and the CLI/SEI interrupt windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/machines/chips/mos6510_test_machine.h"
#include "tests/support/test_support.h"

namespace {

using m6510test::TestMachine;

const std::string kSources = std::string(KOLVEN_TEST_DATA) + "/../machines/chips/m6510/";

// Assembles name.s, loads it at 0x0200 and returns its exported labels.
class Program {
 public:
  bool Build(const std::string& name, TestMachine& m) {
    std::string obj = dir_.File(name + ".o"), bin = dir_.File(name + ".bin"),
                lbl = dir_.File(name + ".lbl");
    if (kt::RunCommand("ca65 -o " + obj + " " + kSources + name + ".s") != 0) return false;
    if (kt::RunCommand("ld65 -C " + kSources + "flat.cfg -o " + bin + " -Ln " + lbl + " " + obj) != 0)
      return false;
    std::ifstream f(bin, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    m.Load(0x0200, bytes);
    std::istringstream lines(kt::ReadFileText(lbl));
    std::string al, address, label;
    while (lines >> al >> address >> label) labels_[label.substr(1)] = std::stoi(address, nullptr, 16);
    m.cpu.PC = 0x0200;
    return true;
  }
  uint16_t operator[](const std::string& label) const { return static_cast<uint16_t>(labels_.at(label)); }

 private:
  kt::TempDir dir_;
  std::map<std::string, int> labels_;
};

bool HaveAssembler() { return kt::RunCommand("ca65 --version >/dev/null 2>&1") == 0; }

// The NMOS arithmetic, written out again from the published rules.
struct Model {
  uint8_t a;
  bool n, v, d, z, c;

  void NZ(uint8_t r) {
    n = r & 0x80;
    z = r == 0;
  }
  // As PHP pushes it: bits 5 and 4 set.
  uint8_t P() const { return (n << 7) | (v << 6) | 0x30 | (d << 3) | 0x04 | (z << 1) | c; }

  void Adc(uint8_t m) {
    int ci = c;
    if (!d) {
      int s = a + m + ci;
      v = (~(a ^ m) & (a ^ s) & 0x80) != 0;
      c = s > 0xFF;
      a = static_cast<uint8_t>(s);
      NZ(a);
      return;
    }
    int lo = (a & 15) + (m & 15) + ci, hi = (a >> 4) + (m >> 4);
    if (lo > 9) lo += 6;
    if (lo > 15) hi++;
    z = ((a + m + ci) & 0xFF) == 0;
    n = hi & 8;
    v = (((hi << 4) ^ a) & 0x80) && !((a ^ m) & 0x80);
    if (hi > 9) hi += 6;
    c = hi > 15;
    a = static_cast<uint8_t>((hi << 4) | (lo & 15));
  }
  void Sbc(uint8_t m) {
    int b = !c;
    int diff = (a - m - b) & 0xFFFF;
    uint8_t result = static_cast<uint8_t>(diff);
    bool newV = ((a ^ m) & (a ^ diff) & 0x80) != 0;
    if (d) {
      uint8_t lo = static_cast<uint8_t>((a & 15) - b - (m & 15));
      uint8_t hi = static_cast<uint8_t>((a >> 4) - (m >> 4));
      if (lo & 0x10) {
        lo -= 6;
        hi--;
      }
      if (hi & 0x10) hi -= 6;
      result = static_cast<uint8_t>((hi << 4) | (lo & 15));
    }
    c = diff <= 0xFF;
    v = newV;
    NZ(static_cast<uint8_t>(diff));
    a = result;
  }
  void Cmp(uint8_t m) {
    c = m <= a;
    NZ(static_cast<uint8_t>(a - m));
  }
  uint8_t Rra(uint8_t m) {
    uint8_t r = static_cast<uint8_t>((m >> 1) | (c << 7));
    c = m & 1;
    Adc(r);
    return r;
  }
  uint8_t Isc(uint8_t m) {
    uint8_t r = static_cast<uint8_t>(m + 1);
    Sbc(r);
    return r;
  }
  void Arr(uint8_t m) {
    uint8_t t = a & m;
    bool oldC = c;
    a = static_cast<uint8_t>((t >> 1) | (oldC << 7));
    if (!d) {
      NZ(a);
      c = a & 0x40;
      v = ((a >> 6) ^ (a >> 5)) & 1;
      return;
    }
    n = oldC;
    z = a == 0;
    v = (a ^ t) & 0x40;
    if ((t & 15) + (t & 1) > 5) a = static_cast<uint8_t>((a & 0xF0) | ((a + 6) & 15));
    if ((t & 0xF0) + (t & 0x10) > 0x50) {
      a = static_cast<uint8_t>(a + 0x60);
      c = true;
    } else {
      c = false;
    }
  }
};

TEST(Mos6510Programs, ArithmeticExerciserMatchesTheFormulas) {
  if (!HaveAssembler()) GTEST_SKIP() << "ca65 not installed";
  TestMachine m;
  Program p;
  ASSERT_TRUE(p.Build("arith", m));
  m.record = false;
  m.RunUntil(p["done"], 20'000'000);
  ASSERT_EQ(m.cpu.PC, p["done"]);

  const uint8_t values[] = {0x00, 0x01, 0x09, 0x0F, 0x10, 0x46, 0x58, 0x7F, 0x80, 0x99, 0xA5, 0xFF};
  const uint8_t operands[] = {0x00, 0x01, 0x09, 0x12, 0x1F, 0x46, 0x50, 0x7F, 0x80, 0x99, 0xDA, 0xFF};
  const uint8_t flagvals[] = {0x04, 0x05, 0x0C, 0x0D};
  const char* names[] = {"ADC", "SBC", "RRA*", "ISC*", "CMP", "ARR*"};
  uint16_t at = p["results"];
  int mismatches = 0;
  for (int op = 0; op < 6; ++op)
    for (uint8_t f : flagvals)
      for (uint8_t a : values)
        for (uint8_t operand : operands) {
          Model model{a, false, false, (f & 8) != 0, false, (f & 1) != 0};
          uint8_t memory = operand;
          switch (op) {
            case 0: model.Adc(operand); break;
            case 1: model.Sbc(operand); break;
            case 2: memory = model.Rra(operand); break;
            case 3: memory = model.Isc(operand); break;
            case 4: model.Cmp(operand); model.a = a; break;
            case 5: model.Arr(operand); break;
          }
          if (m.mem[at] != model.a || m.mem[at + 1] != model.P() || m.mem[at + 2] != memory) {
            if (++mismatches < 10)
              ADD_FAILURE() << names[op] << " A=" << int(a) << " M=" << int(operand)
                            << " P=" << int(f) << ": got " << int(m.mem[at]) << "/"
                            << int(m.mem[at + 1]) << "/" << int(m.mem[at + 2]) << " want "
                            << int(model.a) << "/" << int(model.P()) << "/" << int(memory);
          }
          at += 3;
        }
  EXPECT_EQ(mismatches, 0);
}

TEST(Mos6510Programs, StackAndBFlag) {
  if (!HaveAssembler()) GTEST_SKIP() << "ca65 not installed";
  TestMachine m;
  Program p;
  ASSERT_TRUE(p.Build("stack", m));
  m.mem[0xFFFE] = p["brkhandler"] & 0xFF;
  m.mem[0xFFFF] = p["brkhandler"] >> 8;
  m.RunUntil(p["waitirq"], 100'000);
  ASSERT_EQ(m.cpu.PC, p["waitirq"]);
  m.mem[0xFFFE] = p["irq"] & 0xFF;
  m.mem[0xFFFF] = p["irq"] >> 8;
  m.cpu.RaiseIrq();
  m.RunUntil(p["done"], 100'000);
  ASSERT_EQ(m.cpu.PC, p["done"]);
  uint16_t out = p["out"];
  EXPECT_EQ(m.mem[out + 0], 0xB0);         // PHP on a fresh processor: N from LDX #FF, bits 4 and 5 set
  EXPECT_EQ(m.mem[out + 6], 0x30);         // PHP after PLP of 0
  EXPECT_EQ(m.mem[out + 1] & 0x14, 0x14);  // in the BRK handler: B and I set
  EXPECT_EQ(m.mem[out + 4] & 0x30, 0x30);  // BRK pushed B set
  EXPECT_EQ(m.mem[out + 2] & 0x10, 0x10);  // PHP after RTI: B set
  EXPECT_EQ(m.mem[out + 3], 0xFF);         // the stack is balanced again
  EXPECT_EQ(m.mem[out + 5] & 0x30, 0x20);  // the IRQ sequence pushes bit 4 clear
}

TEST(Mos6510Programs, CliAndSeiInterruptWindows) {
  if (!HaveAssembler()) GTEST_SKIP() << "ca65 not installed";
  TestMachine m;
  Program p;
  ASSERT_TRUE(p.Build("cli", m));
  m.cpu.S = 0xFF;  // the IRQ comes before the program sets its stack
  m.mem[0xFFFE] = p["irq"] & 0xFF;
  m.mem[0xFFFF] = p["irq"] >> 8;
  m.cpu.RaiseIrq();
  m.RunUntil(p["done"], 100'000);
  ASSERT_EQ(m.cpu.PC, p["done"]);
  uint16_t out = p["out"];
  ASSERT_EQ(m.mem[out], 8);
  // Entry 1: straight after SEI, with I set in the pushed status.
  EXPECT_EQ(m.mem[out + 1] | (m.mem[out + 2] << 8), p["start"] + 1);
  EXPECT_EQ(m.mem[out + 3] & 0x04, 0x04);
  // Entry 2: one INC (three bytes) after CLI.
  EXPECT_EQ(m.mem[out + 5] | (m.mem[out + 6] << 8), p["afterCli"] + 3);
  EXPECT_EQ(m.mem[out + 8], 1);
  EXPECT_EQ(m.mem[out + 7] & 0x04, 0);
}

}  // namespace
