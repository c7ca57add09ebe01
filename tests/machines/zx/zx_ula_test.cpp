// The ULA: contention, line and frame timing with the interrupt, the ports
// (keyboard, tape bit, border, beeper, paging and its lock, AY, palette
// extension, the unemulated ones) and the picture read back from "bg_tex".
#include <gtest/gtest.h>

#include "foundation/containers/resource_system.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_dac.h"
#include "machines/zx/zx_ay8910.h"
#include "render/render.h"
#include "render/render_resources.h"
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

// ---- The picture ----

class ZxPicture : public ZxUla {
 protected:
  void SetUp() override {
    static const bool registry_ready = (ResourceSystem::Init(), true);
    (void)registry_ready;
    render.virtualWidth = 64;
    render.virtualHeight = 48;
    ASSERT_TRUE(render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false));
    ZxUla::SetUp();
    zx.core().regs.pc = 0x8000;
  }
  void TearDown() override { render.ReleaseAllResources(); }

  // Two whole ULA frames, then the copy into the texture.
  void Frame() {
    zx.RunToLine(0);
    zx.RunToLine(1);
    zx.RunToLine(0);
    zx.ula().DrawFrame();
  }
  uint32_t Pixel(int x, int y) {
    QEN_Texture* texture = zx.ula().GetTexture(nullptr);
    if (!texture || !texture->Lock(TEXTURE_LOCK_READ)) return 0;
    const uint32_t p = texture->GetPixel(x, y);
    texture->Unlock();
    return p & 0xFFFFFFu;
  }
  // Screen byte of (column, pixel row) in the bank at the offset.
  void Screen(uint32_t bank_offset, uint32_t c, uint32_t y, uint8_t bits) {
    zx.GetRam()[bank_offset + ((y & 0xC0) << 5) + ((y & 7) << 8) + ((y & 0x38) << 2) + c] = bits;
  }
  void Attribute(uint32_t bank_offset, uint32_t c, uint32_t y, uint8_t a) {
    zx.GetRam()[bank_offset + 0x1800 + (y >> 3) * 32 + c] = a;
  }
  // Frame-buffer position of a picture pixel.
  static int X(uint32_t c, int bit) { return int(48 + c * 8 + (7 - bit)); }
  static int Y(uint32_t y) { return int(48 + y); }

  Render render;
};

TEST_F(ZxPicture, PixelsAttributesBrightAndBorder) {
  ASSERT_NE(zx.ula().GetTexture(nullptr), nullptr);
  const uint32_t bank5 = 0x14000;
  const struct {
    uint32_t c, y;
    uint8_t bits, attribute;
    int bit;
    uint32_t ink, paper;
  } cells[] = {
      {0, 0, 0x80, 0x0A, 7, 0xD70000, 0x0000D7},     // red on blue
      {3, 9, 0x01, 0x46, 0, 0xFFFF00, 0x000000},     // bright yellow on black
      {31, 100, 0x10, 0x38, 4, 0x000000, 0xD7D7D7},  // black on white
      {17, 191, 0x02, 0x65, 1, 0x00FFFF, 0x00FF00},  // bright cyan on bright green
  };
  for (const auto& cell : cells) {
    Screen(bank5, cell.c, cell.y, cell.bits);
    Attribute(bank5, cell.c, cell.y, cell.attribute);
  }
  zx.cpu().Out(0x00FE, 0x04);  // green border
  Frame();
  for (const auto& cell : cells) {
    EXPECT_EQ(Pixel(X(cell.c, cell.bit), Y(cell.y)), cell.ink) << cell.c << "," << cell.y;
    const int other_bit = cell.bit == 0 ? 1 : cell.bit - 1;
    EXPECT_EQ(Pixel(X(cell.c, other_bit), Y(cell.y)), cell.paper) << cell.c << "," << cell.y;
  }
  for (auto [x, y] : {std::pair{0, 0}, std::pair{351, 295}, std::pair{47, 100}, std::pair{304, 100}, std::pair{100, 47},
                      std::pair{100, 240}}) {
    EXPECT_EQ(Pixel(x, y), 0x00D700u) << x << "," << y;
  }
  EXPECT_EQ(Pixel(48, 240 - 1), 0x000000u) << "the last picture row, paper black";
}

TEST_F(ZxPicture, FlashSwapsInkAndPaperEverySixteenFrames) {
  const uint32_t bank5 = 0x14000;
  Screen(bank5, 5, 20, 0xF0);
  Attribute(bank5, 5, 20, 0x80 | (2 << 3) | 1);  // flash, blue on red
  Frame();
  const uint8_t phase = zx.ula().GetFlashPhase();
  const uint32_t ink = phase ? 0xD70000u : 0x0000D7u;
  EXPECT_EQ(Pixel(X(5, 7), Y(20)), ink);
  for (int i = 0; i < 16; ++i) {
    zx.RunToLine(1);
    zx.RunToLine(0);
  }
  zx.RunToLine(1);
  zx.RunToLine(0);
  zx.ula().DrawFrame();
  ASSERT_NE(zx.ula().GetFlashPhase(), phase);
  EXPECT_EQ(Pixel(X(5, 7), Y(20)), phase ? 0x0000D7u : 0xD70000u);
  EXPECT_EQ(Pixel(X(5, 0), Y(20)), phase ? 0xD70000u : 0x0000D7u);
}

TEST_F(ZxPicture, ScreenFromBankSevenAndPaletteExtensionColours) {
  const uint32_t bank7 = 0x1C000;
  Screen(bank7, 0, 0, 0xFF);
  Attribute(bank7, 0, 0, 0x07);
  Screen(bank7, 1, 0, 0x0F);
  Attribute(bank7, 1, 0, 0xC7);
  zx.cpu().Out(0x7FFD, 0x08);
  Frame();
  EXPECT_EQ(Pixel(X(0, 3), Y(0)), 0xD7D7D7u) << "white ink from bank 7";
  // Attribute C7 takes ink from entry 55 and paper from entry 56.
  zx.cpu().Out(0xBF3B, 55);
  zx.cpu().Out(0xFF3B, 0x1C);  // red 7
  zx.cpu().Out(0xBF3B, 56);
  zx.cpu().Out(0xFF3B, 0x03);  // blue 3
  zx.cpu().Out(0xBF3B, 0x40);
  zx.cpu().Out(0xFF3B, 0x01);
  Frame();
  EXPECT_EQ(Pixel(X(1, 0), Y(0)), 0xE00000u);
  EXPECT_EQ(Pixel(X(1, 7), Y(0)), 0x0000C0u);
  // Attribute 07 is group 0: ink entry 7, paper entry 8, as they were made.
  EXPECT_EQ(Pixel(X(0, 0), Y(0)), ZX_ULA::ExtensionColour(7) & 0xFFFFFFu);
}

TEST_F(ZxPicture, MachineDrawRunsAFrameAndQueuesTheTexture) {
  const uint32_t start = zx.core().time;
  zx.Draw();
  // One 50 Hz frame of the 128's master clock (six ticks a T-state at 3.5469 MHz).
  EXPECT_GE(zx.core().time - start, ZX::kMasterClock128 / 50 - 100u) << "one emulated frame per draw";
  EXPECT_EQ(zx.GetCurrentVideoDevice(), static_cast<ZK_VideoDevice_Interface*>(&zx.ula()));
}

}  // namespace
