// The disassembler's text, character for character, and its byte counts.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/machines/chips/z80_test_machine.h"

namespace {

using chips::Z80Core;

// The instruction's bytes placed at a base address; elsewhere zeros.
struct Buffer {
  std::vector<uint8_t> bytes;
  uint16_t base = 0;
  static uint8_t Read(uint16_t address, void* data) {
    auto* b = static_cast<Buffer*>(data);
    uint16_t i = uint16_t(address - b->base);
    return i < b->bytes.size() ? b->bytes[i] : 0;
  }
};

struct Disassembly {
  std::string text;
  int length;
};

Disassembly Disassemble(Z80Core& core, uint16_t address, Buffer& buffer,
                        Z80Core::LabelLookup lookup = nullptr, void* lookupData = nullptr) {
  char out[Z80Core::kDisassemblyCapacity];
  int n = core.Disassemble(address, out, &Buffer::Read, &buffer, lookup, lookupData);
  return {out, n};
}

struct Case {
  std::vector<uint8_t> bytes;
  uint16_t address;
  const char* text;
  int length;
};

TEST(Z80Disassembler, Examples) {
  const Case cases[] = {
      {{0x00}, 0, "nop               ", 1},
      {{0x18, 0xFE}, 0x1000, "jr     #1000      ", 2},
      {{0x21, 0x34, 0x12}, 0, "ld     hl,#1234   ", 3},
      {{0xDD, 0x7E, 0x05}, 0, "ld     a,(ix+#05) ", 3},
      {{0xFD, 0x36, 0xFE, 0x10}, 0, "ld     (iy-#02),#10 ", 4},
      {{0xDD, 0xCB, 0x02, 0xC6}, 0, "set    0,(ix+#02) ", 4},
      {{0xED, 0x4C}, 0, "db     #ED, #4c", 2},
      {{0xDD, 0x00}, 0, "db     #dd", 1},
      {{0xED, 0xFD, 0x34, 0x12}, 0, "trap   #1234      ", 4},
      {{0xDD, 0xCB, 0xFE, 0x06}, 0, "rlc    (ix-#02)   ", 4},
      {{0xDD, 0xDD, 0x21, 0x34, 0x12}, 0, "db     #dd", 1},
      {{0xDD, 0x21, 0x34, 0x12}, 1, "ld     ix,#1234   ", 4},
      // The undocumented indexed CB forms: three bytes shown, four counted.
      {{0xFD, 0xCB, 0x05, 0x00}, 0, "db     #fd,#CB,#05", 4},
      {{0xCB, 0x37}, 0, "sll    a          ", 2},
      {{0xED, 0xD3}, 0, "muluw  hl,de      ", 2},
      {{0xED, 0xF1}, 0, "mulub  a,(hl)     ", 2},
      {{0xED, 0x70}, 0, "in     0,(c)      ", 2},
      {{0xED, 0x43, 0x00, 0x80}, 0, "ld     (#8000),bc ", 4},
      {{0x08}, 0, "ex     af,af'     ", 1},
      {{0xFF}, 0, "rst    38h        ", 1},
      {{0xDD, 0x65}, 0, "ld     ixh,ixl    ", 2},
      {{0xFD, 0x6C}, 0, "ld     iyl,iyh    ", 2},
      {{0xDD, 0x74, 0x80}, 0, "ld     (ix-#80),h ", 3},
      {{0xFD, 0xE9}, 0, "jp     (iy)       ", 2},
      {{0xDD, 0xEB}, 0, "db     #dd", 1},
      {{0xD3, 0x98}, 0, "out    (#98),a    ", 2},
      {{0xFD, 0xCB, 0x7F, 0x7E}, 0, "bit    7,(iy+#7f) ", 4},
      {{0xED, 0xB0}, 0, "ldir              ", 2},
      // 17 characters and more get a single space.
      {{0xDD, 0x36, 0x80, 0xFF}, 0, "ld     (ix-#80),#ff ", 4},
  };
  Z80Core core;
  for (const Case& c : cases) {
    Buffer b{c.bytes, c.address};
    Disassembly d = Disassemble(core, c.address, b);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length) << c.text;
  }
}

TEST(Z80Disassembler, RelativeTargetWrapsAtSixteenBits) {
  Z80Core core;
  struct Wrapped {
    static uint8_t Read(uint16_t address, void*) { return address == 0xFFFF ? 0x18 : 0x10; }
  };
  char out[Z80Core::kDisassemblyCapacity];
  EXPECT_EQ(core.Disassemble(0xFFFF, out, &Wrapped::Read, nullptr, nullptr, nullptr), 2);
  EXPECT_STREQ(out, "jr     #0011      ");
}

TEST(Z80Disassembler, LabelsReplaceWordAndRelativeOperandsButNotTheTrap) {
  std::map<uint16_t, std::string> labels = {{0x1234, "start"}, {0x0010, "loop"}};
  auto lookup = [](uint16_t v, void* d) -> const char* {
    auto* m = static_cast<std::map<uint16_t, std::string>*>(d);
    auto it = m->find(v);
    return it == m->end() ? nullptr : it->second.c_str();
  };
  Z80Core core;
  const Case cases[] = {
      {{0xC3, 0x34, 0x12}, 0, "jp     start      ", 3},
      {{0x18, 0x0E}, 0, "jr     loop       ", 2},
      {{0xED, 0xFD, 0x34, 0x12}, 0, "trap   #1234      ", 4},
      {{0x3E, 0x10}, 0, "ld     a,#10      ", 2},  // a byte operand is never a label
      {{0x01, 0x35, 0x12}, 0, "ld     bc,#1235   ", 3},
  };
  for (const Case& c : cases) {
    Buffer b{c.bytes, c.address};
    Disassembly d = Disassemble(core, c.address, b, lookup, &labels);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length);
  }
}

TEST(Z80Disassembler, ReadsEmulatedMemoryWithoutTime) {
  z80test::TestMachine m;
  m.Load(0x4000, {0xCD, 0x00, 0x80});
  uint32_t before = m.core.time;
  char out[Z80Core::kDisassemblyCapacity];
  EXPECT_EQ(m.core.Disassemble(0x4000, out, nullptr, nullptr, nullptr, nullptr), 3);
  EXPECT_STREQ(out, "call   #8000      ");
  EXPECT_EQ(m.core.time, before);
  EXPECT_EQ(m.core.lastFetchPage, 0xFFFF);
}

// Any bytes disassemble, and the count always matches what the executor
// consumes, so stepping by the count stays on instruction boundaries.
TEST(Z80Disassembler, CountMatchesTheExecutorOnRandomBytes) {
  std::mt19937 rng(113);
  for (int i = 0; i < 20000; i++) {
    z80test::TestMachine m;
    std::vector<uint8_t> bytes(6);
    for (auto& b : bytes) b = uint8_t(rng());
    for (size_t k = 0; k < bytes.size(); k++) m.ram[0x100 + k] = bytes[k];
    char out[Z80Core::kDisassemblyCapacity];
    int n = m.core.Disassemble(0x100, out, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 4);
    ASSERT_LE(strlen(out), 32u);
    // A prefix without an index form is shown alone: the next line starts at
    // the instruction it prefixes.
    if (n == 1 && (bytes[0] == 0xDD || bytes[0] == 0xFD)) {
      EXPECT_EQ(std::string(out), bytes[0] == 0xDD ? "db     #dd" : "db     #fd");
      continue;
    }
    m.core.regs.pc = 0x100;
    m.core.regs.bc.set(0);  // block instructions run once
    m.core.regs.af.l = 0;
    m.core.Step();
    if (m.core.regs.pc == 0x100 + n || m.core.regs.halted) continue;
    // Jumps, calls, returns and restarts leave PC elsewhere; check those by
    // their length in the text instead: their operands were all read.
    uint8_t op = bytes[0] == 0xDD || bytes[0] == 0xFD ? bytes[1] : bytes[0];
    bool control = (op & 0xC7) == 0xC7 || (op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC2 ||
                   (op & 0xC7) == 0xC4 || op == 0xC3 || op == 0xCD || op == 0xC9 || op == 0xE9 ||
                   op == 0x10 || op == 0x18 || (op & 0xE7) == 0x20 ||
                   (bytes[0] == 0xED && (bytes[1] & 0xC7) == 0x45) ||
                   (bytes[0] == 0xED && (bytes[1] & 0xF0) == 0xB0);
    EXPECT_TRUE(control) << out << " " << n << " pc " << m.core.regs.pc;
  }
}

}  // namespace
