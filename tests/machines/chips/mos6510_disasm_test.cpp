// Listing lines of the disassembler for every mode, from a buffer or through
// the bus, and the mode and length of all 256 opcodes against da65's 6502X.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/core/qen_string.h"
#include "tests/machines/chips/mos6510_test_machine.h"
#include "tests/support/test_support.h"

namespace {

using m6510test::TestMachine;

struct LineCase {
  uint16_t address;
  std::vector<uint8_t> bytes;
  const char* line;
};

const LineCase kLines[] = {
    {0x1000, {0xA9, 0x05}, "LDA #05"},
    {0x1000, {0xBD, 0x00, 0xD0}, "LDA D000,X"},
    {0x1000, {0xB1, 0xFB}, "LDA (00FB),Y"},
    {0x1000, {0xA1, 0x12}, "LDA (0012,X)"},
    {0x1000, {0x6C, 0xFE, 0xFF}, "JMP (FFFE)"},
    {0x1000, {0xD0, 0xFE}, "BNE 1000"},
    {0xFFF0, {0x10, 0x7F}, "BPL 0071"},
    {0x1000, {0xEA}, "NOP  "},
    {0x1000, {0x0A}, "ASL  "},
    {0x1000, {0x02}, "???  "},
    {0x1000, {0xA7, 0x10}, "LAX* 10"},
    {0x1000, {0x0C, 0x34, 0x12}, "NOP* 1234"},
    {0x1000, {0xB5, 0x80}, "LDA 80,X"},
    {0x1000, {0xB6, 0x80}, "LDX 80,Y"},
    {0x1000, {0xBE, 0x00, 0x40}, "LDX 4000,Y"},
    {0x1000, {0x85, 0x0A}, "STA 0A"},
    {0x1000, {0x8D, 0x20, 0xD0}, "STA D020"},
    {0x1000, {0x20, 0xD2, 0xFF}, "JSR FFD2"},
    {0x1000, {0x4C, 0x00, 0x10}, "JMP 1000"},
    {0x1000, {0x9B, 0x00, 0x10}, "TAS* 1000,Y"},
    {0x1000, {0x4B, 0x0F}, "ALR* #0F"},
};

TEST(Mos6510Disassembler, LinesFromABufferWithoutBusAccess) {
  TestMachine m;
  Buffer memory(0x10000);
  for (const LineCase& c : kLines) {
    for (size_t i = 0; i < c.bytes.size(); ++i) memory.GetData()[c.address + i] = c.bytes[i];
    QEN_String text("old text");
    size_t before = m.trace.size();
    EXPECT_EQ(m.cpu.Disassemble(c.address, text, 0, &memory), 1);
    EXPECT_STREQ(text.CStr(), c.line);
    EXPECT_EQ(m.trace.size(), before);
  }
}

TEST(Mos6510Disassembler, ThroughTheBusReadsThreeBytes) {
  static std::vector<uint16_t> reads;
  reads.clear();
  Mos6510Core cpu;
  cpu.readCallback = [](void*, uint16_t address) -> uint8_t {
    reads.push_back(address);
    return address == 0xD011 ? 0xB1 : 0xFB;
  };
  QEN_String text;
  EXPECT_EQ(cpu.Disassemble(0xD011, text, 0, nullptr), 1);
  EXPECT_STREQ(text.CStr(), "LDA (00FB),Y");
  EXPECT_EQ(reads, (std::vector<uint16_t>{0xD011, 0xD012, 0xD013}));
}

// da65's operand syntax mapped onto the core's mode numbers.
uint32_t ModeFromDa65(const std::string& mnemonic, const std::string& operand, int length) {
  auto endsWith = [&](const char* tail) {
    std::string t = tail;
    return operand.size() >= t.size() && operand.compare(operand.size() - t.size(), t.size(), t) == 0;
  };
  if (operand.empty()) return Mos6510Core::kImplied;
  if (operand == "a") return Mos6510Core::kAccumulator;
  if (operand[0] == '#') return Mos6510Core::kImmediate;
  if (operand[0] == '(')
    return endsWith(",x)") ? Mos6510Core::kIndirectX
                           : endsWith("),y") ? Mos6510Core::kIndirectY : Mos6510Core::kIndirect;
  if (endsWith(",x")) return length == 2 ? Mos6510Core::kZeroPageX : Mos6510Core::kAbsoluteX;
  if (endsWith(",y")) return length == 2 ? Mos6510Core::kZeroPageY : Mos6510Core::kAbsoluteY;
  if (mnemonic.size() == 3 && mnemonic[0] == 'b' && mnemonic != "brk" && mnemonic != "bit")
    return Mos6510Core::kRelative;
  if (mnemonic == "jmp" || mnemonic == "jsr") return Mos6510Core::kJump;
  return length == 2 ? Mos6510Core::kZeroPage : Mos6510Core::kAbsolute;
}

TEST(Mos6510Disassembler, ModesAndLengthsAgreeWithDa65) {
  if (kt::RunCommand("da65 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "da65 not installed";
  kt::TempDir dir;
  TestMachine m;
  for (int op = 0; op < 256; ++op) {
    std::string bin = dir.File("op.bin"), out = dir.File("op.s");
    {
      std::ofstream f(bin, std::ios::binary);
      const char bytes[4] = {static_cast<char>(op), 0x34, 0x12, static_cast<char>(0xEA)};
      f.write(bytes, 4);
    }
    ASSERT_EQ(kt::RunCommand("da65 --cpu 6502X --start-addr 0x1000 --comments 4 -o " + out + " " +
                             bin + " 2>/dev/null"),
              0);
    // The first line carrying "; 1000" is the instruction at the slot.
    std::istringstream lines(kt::ReadFileText(out));
    std::string line;
    while (std::getline(lines, line) && line.find("; 1000 ") == std::string::npos) {
    }
    ASSERT_NE(line.find("; 1000 "), std::string::npos) << "opcode " << op;
    std::string code = line.substr(0, line.find(';'));
    // Bytes, then after a wide gap the characters, which may look like hex.
    std::string comment = line.substr(line.find("; 1000 ") + 7);
    comment = comment.substr(0, comment.find("  "));
    std::istringstream codeWords(code), byteWords(comment);
    std::string mnemonic, operand, word;
    codeWords >> mnemonic >> operand;
    int length = 0;
    while (byteWords >> word && word.size() == 2) ++length;
    uint32_t mode = m.cpu.modeTable[op];
    EXPECT_EQ(mode, ModeFromDa65(mnemonic, operand, length)) << "opcode " << op << ": " << line;
    EXPECT_EQ(Mos6510Core::InstructionLength(mode), static_cast<uint32_t>(length))
        << "opcode " << op << ": " << line;
  }
}

}  // namespace
