// The ULA: contention, line and frame timing with the interrupt, the ports
// (keyboard, tape bit, border, beeper, paging and its lock, AY, palette
// extension, the unemulated ones).
#include <gtest/gtest.h>

#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_dac.h"
#include "machines/zx/zx_ay8910.h"
#include "tests/machines/zx/zx_test_machine.h"

namespace {

using zxtest::Assemble;
using zxtest::Rom;
using zxtest::RomFolder;
using zxtest::TestZX;

constexpr uint32_t kLineTicks = 1368;
constexpr uint8_t kDelays[8] = {6, 5, 4, 3, 2, 1, 0, 0};

class ZxUla : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zx.Build(roms));
    zx.core().regs.iff1 = zx.core().regs.iff2 = 0;
    zx.Place(0x8000, {0x18, 0xFE});  // jr $: a spin in uncontended RAM
  }
  // Time one instruction placed at the address takes.
  uint32_t Time(uint16_t at, const std::vector<uint8_t>& code) {
    zx.Place(at, code);
    zx.core().regs.pc = at;
    const uint32_t start = zx.core().time;
    zx.cpu().Run(1);
    return zx.core().time - start;
  }

  RomFolder roms{Rom(Assemble(zxtest::kCountingRom), 0), Rom({}, 0xB1)};
  TestZX zx;
};

TEST_F(ZxUla, ContentionFollowsTheTableOnDisplayLinesOnly) {
  // The delay of a read of 4000-7FFF, by line counter, while the flag is set.
  for (uint32_t line : {65u, 100u, 101u, 200u, 256u}) {
    zx.RunToLine(line);
    ASSERT_TRUE(zx.ula().IsDisplayLine()) << line;
    const uint32_t expected = kDelays[(kLineTicks * line / 6 + 1) & 7] * 6u;
    EXPECT_EQ(zx.ula().ContentionDelay(0x5000), expected) << line;
    EXPECT_EQ(zx.ula().ContentionDelay(0x4000), expected);
    EXPECT_EQ(zx.ula().ContentionDelay(0x7FFF), expected);
    EXPECT_EQ(zx.ula().ContentionDelay(0x8000), 0u);
    EXPECT_EQ(zx.ula().ContentionDelay(0x3FFF), 0u);
    // Through the CPU: LD A,(nn) from 5000 costs the delay more than from 9000;
    // the write and the port access cost the same.
    const uint32_t contended = Time(0x8100, {0x3A, 0x00, 0x50});
    const uint32_t plain = Time(0x8100, {0x3A, 0x00, 0x90});
    EXPECT_EQ(contended - plain, expected) << line;
    EXPECT_EQ(Time(0x8100, {0x32, 0x00, 0x50}), Time(0x8100, {0x32, 0x00, 0x90}));
    // An opcode fetch from 6000 is a read too.
    EXPECT_EQ(Time(0x6000, {0x00}) - Time(0x8100, {0x00}), expected);
  }
  EXPECT_NE(kDelays[(kLineTicks * 100 / 6 + 1) & 7], 0) << "line 100 is a delayed one";
  zx.RunToLine(31);
  EXPECT_FALSE(zx.ula().IsDisplayLine());
  EXPECT_EQ(zx.ula().ContentionDelay(0x5000), 0u);
  EXPECT_EQ(Time(0x8100, {0x3A, 0x00, 0x50}), Time(0x8100, {0x3A, 0x00, 0x90}));
}

TEST_F(ZxUla, DisplayFlagCoversLinesSixtyFourToTwoFiftySix) {
  const struct {
    uint32_t drawn;
    bool display;
  } cases[] = {{62, false}, {63, false}, {64, true}, {150, true}, {256, true}, {257, false}, {311, false}};
  for (const auto& c : cases) {
    zx.RunToLine(c.drawn + 1);
    EXPECT_EQ(zx.ula().IsDisplayLine(), c.display) << c.drawn;
  }
}

TEST_F(ZxUla, LinesAre1368TicksAndFramesThreeHundredThirteenLines) {
  zx.core().regs.pc = 0x8000;
  zx.RunToLine(10);
  uint32_t last = zx.core().time;
  // jr $ takes 12 T-states (72 ticks): a line boundary lands inside one, so
  // each line starts within an instruction of the previous plus 1368.
  for (uint32_t line = 11; line < 20; ++line) {
    zx.RunToLine(line);
    const uint32_t now = zx.core().time;
    EXPECT_GE(now - last, kLineTicks - 72) << line;
    EXPECT_LE(now - last, kLineTicks + 72) << line;
    last = now;
  }
  zx.RunToLine(0);
  const uint32_t frame_start = zx.core().time;
  zx.RunToLine(1);
  zx.RunToLine(0);
  const uint32_t frame = zx.core().time - frame_start;
  EXPECT_GE(frame, 313 * kLineTicks);
  EXPECT_LE(frame, 313 * (kLineTicks + 72));
}

TEST_F(ZxUla, FramesAre313LinesWhateverTheCodeRuns) {
  // EX (SP),HL three times and a JR back: 19 and 12 T-states, so each line's
  // due time falls inside an instruction. The lines keep their own pace.
  zx.Place(0x8000, {0xE3, 0xE3, 0xE3, 0x18, 0xFB});
  zx.core().regs.pc = 0x8000;
  zx.core().regs.sp = 0x9000;
  constexpr uint32_t kFrameTicks = 313 * kLineTicks;  // 71,364 T-states
  // A frame start is seen after the instruction that follows the line's due
  // time, which itself may run over it: two of the longest instructions.
  constexpr uint32_t kLongest = 2 * 19 * 6;
  std::vector<uint32_t> starts;
  for (int frame = 0; frame < 12; ++frame) {
    zx.RunToLine(1);
    zx.RunToLine(0);
    starts.push_back(zx.core().time);
  }
  for (size_t k = 1; k < starts.size(); ++k) {
    EXPECT_LE(starts[k] - starts[k - 1], kFrameTicks + kLongest) << "frame " << k;
    EXPECT_GE(starts[k] - starts[k - 1], kFrameTicks - kLongest) << "frame " << k;
  }
  // Over eleven frames the error stays within one instruction: nothing piles up.
  const uint32_t total = starts.back() - starts.front();
  EXPECT_LE(total, 11 * kFrameTicks + kLongest);
  EXPECT_GE(total, 11 * kFrameTicks - kLongest);
}

TEST_F(ZxUla, InterruptAtLine312IsReleasedOneTickLater) {
  zx.core().regs.pc = 0x8000;
  const uint32_t bit = zx.ula().GetIrqBit();
  ASSERT_NE(bit, 0u);
  zx.RunToLine(312);
  EXPECT_EQ(zx.cpu().GetIRQ() & bit, 0u);
  zx.RunToLine(0);
  EXPECT_NE(zx.cpu().GetIRQ() & bit, 0u) << "raised when line 312 was reached";
  zx.cpu().Run(1);
  EXPECT_EQ(zx.cpu().GetIRQ() & bit, 0u) << "released at the next instruction boundary";
}

TEST_F(ZxUla, HaltingRomCountsOneInterruptPerFrameAndFlashFlipsEverySixteen) {
  zx.Reset();  // the counting ROM from 0: EI, HALT
  zx.Poke(0x9000, 0);
  EXPECT_EQ(zx.ula().GetFlashPhase(), 0);
  uint8_t phase_at_15 = 0xFF;
  for (int frame = 1; frame <= 17; ++frame) {
    zx.RunToLine(1);
    zx.RunToLine(0);
    zx.RunToLine(1);  // the handler runs after the line
    EXPECT_EQ(zx.Peek(0x9000), frame) << "frame " << frame;
    if (frame == 15) phase_at_15 = zx.ula().GetFlashPhase();
  }
  EXPECT_EQ(phase_at_15, 0);
  EXPECT_EQ(zx.ula().GetFlashPhase(), 1);
}

TEST_F(ZxUla, KeyboardPortAndsTheRowsOfTheLowAddressBits) {
  EXPECT_EQ(zx.cpu().In(0xFEFE) & 0xBF, 0x1F);
  zx.PressKey(42);  // CAPS SHIFT: row 0 bit 0
  EXPECT_EQ(zx.cpu().In(0xFEFE) & 0xBF, 0x1E);
  EXPECT_EQ(zx.cpu().In(0x7FFE) & 0xBF, 0x1F);
  zx.PressKey(30);  // A: row 1 bit 0
  zx.PressKey(50);  // M: row 7 bit 2
  EXPECT_EQ(zx.cpu().In(0x00FE) & 0xBF, 0x1A);
  EXPECT_EQ(zx.cpu().In(0x7EFE) & 0xBF, 0x1A);
  EXPECT_EQ(zx.cpu().In(0xFFFE) & 0xBF, 0x1F) << "no row selected";
  // The tape bit is noise while the tape is paused: mostly 0, now and then 1.
  int ones = 0;
  for (int i = 0; i < 4000; ++i) ones += (zx.cpu().In(0xFFFE) >> 6) & 1;
  EXPECT_GT(ones, 0);
  EXPECT_LT(ones, 100);
  EXPECT_EQ(zx.cpu().In(0xFFFE) & 0xA0, 0) << "bits 5 and 7 read 0";
}

TEST_F(ZxUla, TapeBitFollowsAPlayingTape) {
  // A TAP block of 40 bytes: pilot, sync and data pulses.
  std::vector<uint8_t> tap = {42, 0, 0xFF};
  for (int i = 0; i < 40; ++i) tap.push_back(uint8_t(i * 37));
  tap.push_back(0);
  zxtest::WriteBytes(roms.File("t.tap"), tap);
  ASSERT_TRUE(zx.LoadTape(QEN_String(roms.File("t.tap").c_str()), 0));
  ASSERT_TRUE(zx.PlayTape());
  zx.core().regs.pc = 0x8000;
  int seen[2] = {0, 0};
  for (int i = 0; i < 3000; ++i) {
    zx.cpu().Run(1);
    const uint8_t bit = (zx.cpu().In(0xFFFE) >> 6) & 1;
    EXPECT_EQ(bit, zx.GetTape()->GetLevel() ? 1 : 0);
    ++seen[bit];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

TEST_F(ZxUla, BorderAndBeeper) {
  zx.cpu().Out(0x00FE, 0x1D);  // border 5, beeper on, bit 3 ignored
  EXPECT_EQ(zx.ula().GetBorderIndex(), 5);
  EXPECT_EQ(zx.ula().border_color_, 0xFF00D7D7u);
  EXPECT_EQ(zx.GetDAC()->level_, 255 << 8);
  zx.cpu().Out(0xFFFE, 0x02);
  EXPECT_EQ(zx.ula().border_color_, 0xFFD70000u);
  EXPECT_EQ(zx.GetDAC()->level_, 0);
}

TEST_F(ZxUla, PagingPortSelectsBankRomAndScreenUntilLocked) {
  zx.cpu().Out(0x7FFD, 0x13);  // bank 3, ROM 1
  EXPECT_EQ(zx.Peek(0x0000), 0xB1);
  zx.Poke(0xC000, 0x33);
  EXPECT_EQ(zx.GetRam()[3 * 0x4000], 0x33);
  EXPECT_EQ(zx.GetRam()[0], 0x00);
  zx.cpu().Out(0x7FFD, 0x08);  // screen in bank 7
  EXPECT_EQ(zx.ula().GetScreenOffset(), 0x1C000u);
  EXPECT_EQ(zx.Peek(0x0000), zx.GetRom()[0]);
  // Only A15 = 0, A14 = 1 and FD select the port.
  zx.cpu().Out(0x3FFD, 0x01);
  EXPECT_EQ(zx.ula().GetRamBank(), 0);
  zx.cpu().Out(0x7FFD, 0x24);  // bank 4 and the lock
  EXPECT_EQ(zx.ula().GetRamBank(), 4);
  EXPECT_FALSE(zx.ula().IsPagingAllowed());
  zx.cpu().Out(0x7FFD, 0x01);
  EXPECT_EQ(zx.ula().GetRamBank(), 4) << "locked until reset";
  zx.Poke(0xC000, 0x44);
  EXPECT_EQ(zx.GetRam()[4 * 0x4000], 0x44);
  zx.Reset();
  zx.cpu().Out(0x7FFD, 0x01);
  EXPECT_EQ(zx.ula().GetRamBank(), 1);
}

TEST_F(ZxUla, AyPortsAndUnemulatedPortsAreLoggedWithinBounds) {
  zx.cpu().Out(0xFFFD, 0x18);  // register 8 (the low nibble)
  zx.cpu().Out(0xBFFD, 0x0C);
  EXPECT_EQ(zx.GetPSG()->GetRegisterValue(8), 0x0C);
  EXPECT_EQ(zx.cpu().In(0xFFFD), 0x0C);
  zx.cpu().Out(0xFFFD, 0x00);
  zx.cpu().Out(0xBFFD, 0xAB);
  EXPECT_EQ(zx.cpu().In(0xFFFD), 0xAB);
  EXPECT_EQ(zx.cpu().In(0x00FF), 0xFF);

  kt::LogCapture log;
  EXPECT_EQ(zx.cpu().In(0x7FFD), 0xFF);
  EXPECT_TRUE(log.Contains("IOPORTREAD(7fFD) :: TODO :: NOT IMPLEMENTED"));
  EXPECT_EQ(zx.cpu().In(0x1234), 0xFF);
  EXPECT_TRUE(log.Contains("IOPORTREAD(1234) :: TODO :: NOT IMPLEMENTED"));
  zx.cpu().Out(0x3FFD, 0x5A);
  EXPECT_TRUE(log.Contains("IOPORTWRITE(3ffd)=5a :: TODO :: NOT IMPLEMENTED"));
  zx.cpu().Out(0x00FF, 0x01);
  EXPECT_TRUE(log.Contains("IOPORTWRITE(ff)=01 :: TODO :: NOT IMPLEMENTED"));

  // A guest polling such a port: a thousand lines in full, then one per 65536.
  log.Clear();
  for (int i = 0; i < 70000; ++i) zx.cpu().In(0x0055);
  size_t full = 0, summaries = 0;
  for (const std::string& line : log.lines()) {
    if (line.find("IOPORTREAD(55)") != std::string::npos) ++full;
    if (line.find("unemulated port accesses") != std::string::npos) ++summaries;
  }
  EXPECT_EQ(full, 1000u - 4u);  // four went out above
  EXPECT_EQ(summaries, 1u);
  zx.Reset();
  log.Clear();
  zx.cpu().In(0x0055);
  EXPECT_TRUE(log.Contains("IOPORTREAD(55) :: TODO :: NOT IMPLEMENTED")) << "counted again from reset";
}

TEST_F(ZxUla, PaletteExtensionRegisters) {
  EXPECT_FALSE(zx.ula().IsPaletteEnabled());
  EXPECT_EQ(zx.ula().GetPaletteColour(0x3F), ZX_ULA::ExtensionColour(0x3F));
  zx.cpu().Out(0xBF3B, 0x40 | 0x05);  // group 1
  zx.cpu().Out(0xFF3B, 0x01);
  EXPECT_TRUE(zx.ula().IsPaletteEnabled());
  zx.cpu().Out(0xBF3B, 55);    // group 0, entry 55
  zx.cpu().Out(0xFF3B, 0xE3);  // green 7, red 0, blue 3
  EXPECT_EQ(zx.ula().GetPaletteColour(55), 0xFF00E0C0u);
  zx.cpu().Out(0x7F3B, 0x00);  // another high byte: ignored
  EXPECT_EQ(zx.ula().GetPaletteColour(55), 0xFF00E0C0u);
  zx.cpu().Out(0xBF3B, 0x40);
  zx.cpu().Out(0xFF3B, 0x00);
  EXPECT_FALSE(zx.ula().IsPaletteEnabled());
}

}  // namespace
