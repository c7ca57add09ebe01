// Z80 programs assembled with pasmo run on an MSX with the slot system, the
// PPI, a RAM mapper and a cartridge, and do the switching themselves: OUT A8,
// LD (FFFFh),A, bank-register writes and OUT FE. What they read they store in
// RAM, where the test looks.
#include <gtest/gtest.h>

#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::PatternByte;
using msxtest::PatternImage;
using msxtest::TestMSX;

constexpr const char* kSwitcher = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a       ; port A and port C become outputs
        ld a, 0F0h          ; pages 2-3 in slot 3
        out (0A8h), a
        xor a
        ld (0FFFFh), a      ; sub-slot 0 everywhere in slot 3
        ld sp, 0F000h
        ld a, (0FFFFh)
        ld (0C001h), a
        ld hl, sig
        ld de, 0C010h
        ld bc, 4
        ldir
        ld hl, 0C010h       ; read the signature back out of RAM
        ld de, 0C020h
        ld bc, 4
        ldir
        ld a, 0D0h          ; page 2 in slot 1: the cartridge
        out (0A8h), a
        ld a, 5
        ld (8000h), a
        ld a, (8010h)
        ld (0C002h), a
        ld a, 9
        ld (0A000h), a
        ld a, (0A010h)
        ld (0C003h), a
        ld a, 0F0h          ; page 2 back in RAM
        out (0A8h), a
        ld a, 6
        out (0FEh), a
        ld a, 77h
        ld (8000h), a
        in a, (0FEh)
        ld (0C004h), a
        ld a, 10h           ; page 2 to sub-slot 1, where nothing is
        ld (0FFFFh), a
        ld a, (8000h)
        ld (0C005h), a
        ld a, (0FFFFh)
        ld (0C006h), a
        ld a, 8             ; keyboard row 8
        out (0AAh), a
        in a, (0A9h)
        ld (0C007h), a
        call store
        halt
store:  ld a, 42h           ; the stack lives in RAM too
        ld (0C008h), a
        ret
sig:    db "MSX!"
)";

TEST(MsxPrograms, ProgramSwitchesSlotsSubSlotsAndBanks) {
  TestMSX m;
  std::vector<uint8_t> code = msxtest::Assemble(kSwitcher);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> rom(16384, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ASSERT_NE(m.Insert("KONAMI4", PatternImage(16), 1, 0), nullptr);
  ZK_Mapper* ram = m.AddConfiguredMapper("RAM", 3, 0, 0, "", 128, "");
  ASSERT_NE(ram, nullptr);
  m.memory().RefreshAll();
  m.Reset();
  m.ppi().PressKey(0x39);  // space

  m.RunUntilHalt(0);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  EXPECT_EQ(m.Peek(0xC001), 0xFF) << "FFFFh reads the complement of 00h";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram->GetBankData(0)) + 0x20, 4), "MSX!");
  EXPECT_EQ(m.Peek(0xC002), PatternByte(5)) << "KONAMI4 bank 5 at 8000h";
  EXPECT_EQ(m.Peek(0xC003), PatternByte(9)) << "KONAMI4 bank 9 at A000h";
  EXPECT_EQ(m.Peek(0xC004), 6);
  EXPECT_EQ(ram->GetBankData(12)[0], 0x77) << "segment 6 is banks 12 and 13";
  EXPECT_EQ(m.Peek(0xC005), 0xFF) << "sub-slot 3-1 is empty";
  EXPECT_EQ(m.Peek(0xC006), 0xEF);
  EXPECT_EQ(m.Peek(0xC007), 0xFE) << "space pressed";
  EXPECT_EQ(m.Peek(0xC008), 0x42);
  EXPECT_EQ(m.memory().GetPrimaryRegister(), 0xF0);
  EXPECT_EQ(m.memory().GetSecondaryRegister(3), 0x10);
}

// Super Lode Runner switches on a write to 0000h, which a program makes in
// whatever slot page 0 shows: here the system ROM's.
constexpr const char* kLodeRunner = R"(
        org 0
        ld a, 82h
        out (0ABh), a
        ld a, 0F4h          ; page 1 slot 1, pages 2-3 slot 3
        out (0A8h), a
        ld a, 3
        ld (0000h), a
        ld a, 0D4h          ; page 2 in slot 1 too
        out (0A8h), a
        ld a, (8010h)
        ld b, a
        ld a, 0F4h
        out (0A8h), a
        ld a, b
        ld (0C000h), a
        halt
)";

TEST(MsxPrograms, SuperLodeRunnerFollowsWritesToZero) {
  TestMSX m;
  std::vector<uint8_t> code = msxtest::Assemble(kLodeRunner);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> rom(8192, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ASSERT_NE(m.Insert("SUPERLODERUNNER", PatternImage(8), 1, 0), nullptr);
  ASSERT_NE(m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, ""), nullptr);
  m.memory().RefreshAll();
  m.Reset();
  m.RunUntilHalt(0);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  EXPECT_EQ(m.Peek(0xC000), PatternByte(6)) << "16 KB bank 3 at 8000h";
}

}  // namespace
