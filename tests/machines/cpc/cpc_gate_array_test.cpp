// The gate array: pens and border, ROM banking and the pending mode, the
// interrupt every 52 HSYNC ends and after VSYNC, the acknowledge, the port
// dispatch with its bounded log lines, the border lines and the frame clock.
#include <gtest/gtest.h>

#include "tests/machines/cpc/cpc_test_machine.h"

namespace {

using cpctest::Rom;
using cpctest::RomFolder;
using cpctest::TestCPC;

class CpcGateArray : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cpc.Build(roms)); }
  bool Irq() { return (cpc.cpu().GetIRQ() & cpc.ga().GetIrqBit()) != 0; }
  void HsyncEnds(int n) {
    for (int i = 0; i < n; ++i) cpc.ga().OnHsyncEnd();
  }

  // The OS ROM spins on "jr $" at 0; BASIC is a fill byte.
  RomFolder roms{Rom({0x18, 0xFE}, 0xC1), Rom({}, 0xB2)};
  TestCPC cpc;
};

TEST_F(CpcGateArray, NoRendererLogsTheTextureError) {
  kt::LogCapture log;
  TestCPC other;
  EXPECT_TRUE(log.Contains("GateArray Error - BG_TEX creation error!"));
  EXPECT_EQ(other.GetGateArray()->GetTexture(nullptr), nullptr);
}

TEST_F(CpcGateArray, PensAndBorderColours) {
  EXPECT_EQ(cpc.ga().border_color_, 0xFF000000u) << "every pen starts black";
  const struct {
    uint8_t select, colour;
    uint32_t pen, rgb;
  } cases[] = {
      {0x10, 0x54, 16, 0x000000}, {0x10, 0x4B, 16, 0xFFFFFF}, {0x1F, 0x52, 16, 0x00FF00}, {0x00, 0x4C, 0, 0xFF0000},
      {0x0F, 0x55, 15, 0x0000FF}, {0x2F, 0x4A, 15, 0xFFFF00}, {0x03, 0x40, 3, 0x808080},  {0x05, 0x5F, 5, 0x8080FF},
  };
  for (const auto& c : cases) {
    cpc.cpu().Out(0x7F00, c.select);
    cpc.cpu().Out(0x7F00, c.colour);
    EXPECT_EQ(cpc.ga().GetSelectedPen(), c.pen) << std::hex << int(c.select);
    EXPECT_EQ(cpc.ga().GetPenColour(c.pen), c.colour & 31);
    EXPECT_EQ(cpc.ga().GetPenDeviceColour(c.pen) & 0xFFFFFFu, c.rgb) << std::hex << int(c.colour);
    if (c.pen == 16) {
      EXPECT_EQ(cpc.ga().border_color_ & 0xFFFFFFu, c.rgb);
    }
  }
  cpc.cpu().Out(0x7F00, 0x10);
  cpc.cpu().Out(0x7F00, 0x54);
  EXPECT_EQ(cpc.ga().border_color_, 0xFF000000u);
  cpc.cpu().Out(0x7F00, 0xC5);  // function 11: nothing
  EXPECT_EQ(cpc.ga().GetSelectedPen(), 16);
  EXPECT_EQ(cpc.ga().border_color_, 0xFF000000u);
}

TEST_F(CpcGateArray, RomBankingAndThePendingMode) {
  cpc.GetRam()[0x0010] = 0x11;
  cpc.GetRam()[0xC000] = 0xAA;
  cpc.GetRam()[0xFFFF] = 0xAB;
  EXPECT_EQ(cpc.Peek(0x0010), 0xC1) << "the OS ROM after reset";
  EXPECT_EQ(cpc.Peek(0xC000), 0xB2) << "BASIC after reset";
  EXPECT_EQ(cpc.ga().GetMode(), 0);

  cpc.cpu().Out(0x7F00, 0x89);
  EXPECT_EQ(cpc.Peek(0xC000), 0xAA);
  EXPECT_EQ(cpc.Peek(0xFFFF), 0xAB);
  EXPECT_EQ(cpc.Peek(0x0010), 0xC1) << "the OS ROM stays";
  EXPECT_EQ(cpc.ga().GetMode(), 0) << "mode 1 waits for an HSYNC end";
  cpc.ga().OnHsyncEnd();
  EXPECT_EQ(cpc.ga().GetMode(), 1);
  EXPECT_EQ(cpc.ga().GetWidth(), 320u);

  cpc.cpu().Out(0x7F00, 0x86);  // lower ROM off, BASIC on, mode 2
  EXPECT_EQ(cpc.Peek(0x0010), 0x11);
  EXPECT_EQ(cpc.Peek(0xC000), 0xB2);
  cpc.Poke(0xC000, 0x5C);
  EXPECT_EQ(cpc.GetRam()[0xC000], 0x5C) << "writes under a ROM reach RAM";
  EXPECT_EQ(cpc.Peek(0xC000), 0xB2);
  cpc.ga().OnHsyncEnd();
  EXPECT_EQ(cpc.ga().GetWidth(), 640u) << "the width follows the mode current when shown";
  cpc.cpu().Out(0x7F00, 0x83);
  cpc.ga().OnHsyncEnd();
  EXPECT_EQ(cpc.ga().GetWidth(), 160u);
}

TEST_F(CpcGateArray, InterruptEvery52HsyncEndsAndAfterVsync) {
  HsyncEnds(51);
  EXPECT_FALSE(Irq());
  HsyncEnds(1);
  EXPECT_TRUE(Irq());
  EXPECT_EQ(cpc.ga().GetLineCounter(), 0u);
  cpc.cpu().Out(0x7F00, 0x9C);  // bit 4: release the interrupt and clear the counter
  EXPECT_FALSE(Irq());
  HsyncEnds(30);
  cpc.cpu().Out(0x7F00, 0x9C);
  EXPECT_EQ(cpc.ga().GetLineCounter(), 0u);

  // VSYNC: two HSYNC ends later the counter restarts, with an interrupt only past 31.
  const struct {
    int before;
    bool irq;
  } cases[] = {{0, false}, {20, false}, {29, false}, {30, true}, {45, true}, {51, true}};
  for (const auto& c : cases) {
    cpc.cpu().Out(0x7F00, 0x9C);
    HsyncEnds(c.before);
    cpc.ga().StartVsyncDelay();
    HsyncEnds(1);
    EXPECT_FALSE(Irq()) << c.before << ": not on the first HSYNC end, not even at 52";
    HsyncEnds(1);
    EXPECT_EQ(Irq(), c.irq) << c.before;
    EXPECT_EQ(cpc.ga().GetLineCounter(), 0u) << c.before;
    EXPECT_EQ(cpc.ga().GetVsyncDelay(), 0u);
  }
}

TEST_F(CpcGateArray, AcknowledgeReleasesTheInterruptAndClearsBit5) {
  HsyncEnds(40);
  cpc.cpu().SetIRQ(cpc.ga().GetIrqBit());
  cpc.core().regs.im = 1;
  cpc.core().regs.iff1 = cpc.core().regs.iff2 = 1;
  cpc.core().regs.pc = 0;
  cpc.cpu().Run(1);
  EXPECT_EQ(cpc.core().regs.pc, 0x38);
  EXPECT_FALSE(Irq());
  EXPECT_EQ(cpc.ga().GetLineCounter(), 8u) << "40 less 32";
}

TEST_F(CpcGateArray, PortDispatchAndBoundedUnknownPortLines) {
  kt::LogCapture log;
  cpc.cpu().Out(0xBE00, 0x12);
  EXPECT_TRUE(log.Contains("ERROR UNKNOWN IOWRITE(be00)=12"));
  EXPECT_EQ(cpc.cpu().In(0x1234), 0xFF);
  EXPECT_TRUE(log.Contains("ERROR UNKNOWN IOREAD(1234)"));
  log.Clear();
  for (uint16_t port : {0xDF00, 0xEF12, 0xF8FF}) cpc.cpu().Out(port, 1);
  EXPECT_TRUE(log.lines().empty()) << "expansion ports are ignored quietly";
  cpc.cpu().Out(0xBC00, 12);  // CRTC select and data, readable back
  cpc.cpu().Out(0xBD00, 0x2C);
  EXPECT_EQ(cpc.cpu().In(0xBF00), 0x2C);
  EXPECT_EQ(cpc.cpu().In(0xF500) & 0x0E, 0x0E) << "the PPI's port B: maker 7";

  // A guest polling an unknown port: the first accesses in full, then one line now and then.
  log.Clear();
  for (int i = 0; i < 70000; ++i) cpc.cpu().In(0x0100);
  size_t full = 0, summaries = 0;
  for (const std::string& line : log.lines()) {
    if (line.find("ERROR UNKNOWN IOREAD(100)") != std::string::npos) ++full;
    if (line.find("unknown port accesses") != std::string::npos) ++summaries;
  }
  EXPECT_LE(full, size_t(CPC_GateArray::kPortLinesInFull));
  EXPECT_GE(summaries, 1u);
  EXPECT_LT(log.lines().size(), 1010u);
  EXPECT_EQ(cpc.ga().GetUnknownPortCount(), 70000u + 2u);
  cpc.Reset();
  EXPECT_EQ(cpc.ga().GetUnknownPortCount(), 0u);
}

// Sets a green border, pen 1 white, mode 2 and the CRTC registers, then runs
// the CRTC for three frames, which draws every row from screen memory.
void DrawMode2(TestCPC& cpc, const std::vector<std::pair<uint8_t, uint8_t>>& registers) {
  cpc.FirmwareCrtc();
  for (const auto& r : registers) cpc.crtc().SetRegister(r.first, r.second);
  cpc.cpu().Out(0x7F00, 0x10);
  cpc.cpu().Out(0x7F00, 0x52);  // green border
  cpc.cpu().Out(0x7F00, 0x01);
  cpc.cpu().Out(0x7F00, 0x4B);  // pen 1 white
  cpc.cpu().Out(0x7F00, 0x8E);  // mode 2
  cpc.crtc().Run(3 * CPC_GateArray::kFrameClocks);
  ASSERT_EQ(cpc.crtc().GetStartAddress(), 0x3000);
}

// Checks the rows: all border outside [first, last], and on the listed rows
// white exactly at the listed x within the picture's span, border beside it.
void CheckMode2(TestCPC& cpc, uint32_t first, uint32_t last, uint32_t left, uint32_t right,
                const std::vector<std::pair<uint32_t, uint32_t>>& white) {
  const MachineFrameBuffer& frame = cpc.ga().GetFrameBuffer();
  auto pixel = [&](uint32_t x, uint32_t y) { return frame.pixels[y * frame.stride + x] & 0xFFFFFFu; };
  for (uint32_t line : {0u, first - 1, last + 1, 311u}) {
    for (uint32_t x = 0; x < CPC_GateArray::kFrameWidth; ++x) ASSERT_EQ(pixel(x, line), 0x00FF00u) << x << "," << line;
  }
  for (const auto& w : white) {
    const uint32_t y = w.first;
    for (uint32_t x = 0; x < 16 + 640 + 16; ++x) {
      bool lit = false;
      for (const auto& v : white) lit = lit || (v.first == y && v.second == x);
      const uint32_t want = x < left || x >= right ? 0x00FF00u : lit ? 0xFFFFFFu : 0x000000u;
      ASSERT_EQ(pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(CpcGateArray, BorderLinesAndTheFirstCharacterRow) {
  uint8_t* ram = cpc.GetRam();
  ram[0xC000] = 0x80;  // line 56: the first pixel
  ram[0xC800] = 0x01;  // line 57: the eighth pixel
  ram[0xC050] = 0x40;  // line 64: the second row's first line, second pixel
  ram[0xFFCF] = 0x01;  // line 255: the last pixel of the last row's last line
  DrawMode2(cpc, {});
  CheckMode2(cpc, 56, 255, 16, 656, {{56, 16}, {57, 16 + 7}, {64, 16 + 1}, {255, 655}});
}

TEST_F(CpcGateArray, ThirtyTwoColumnScreenFollowsR1R2R6AndR7) {
  // The usual 32 x 32 character screen: R1 32 and R2 42 centre 64-byte lines,
  // R6 32 rows of 8 lines (16 KB), R7 34 moves the VSYNC so they stay centred.
  uint8_t* ram = cpc.GetRam();
  ram[0xC000] = 0x80;  // row 0, line 0, first character
  ram[0xC03F] = 0x01;  // row 0, line 0, the 32nd character's second byte
  ram[0xC040] = 0x40;  // row 1: 32 characters (64 bytes) on
  ram[0xFFC0] = 0x01;  // row 31, line 7: MA 33E0 at C000 + 3800 + 7C0
  DrawMode2(cpc, {{1, 32}, {2, 42}, {6, 32}, {7, 34}});
  // Four characters of 16 pixels right of the 40-column start; rows 32 lines higher.
  const uint32_t left = 16 + 4 * 16, right = left + 32 * 16;
  CheckMode2(cpc, 24, 279, left, right, {{24, left}, {24, right - 1}, {32, left + 1}, {279, left + 7}});
}

TEST_F(CpcGateArray, EachRunFrameIs19968CrtcClocks) {
  cpc.FirmwareCrtc();
  for (int i = 0; i < 3; ++i) {
    const uint64_t hsync = cpc.crtc().GetHsyncEnds();
    const uint32_t start = cpc.cpu().GetTime();
    cpc.cpu().RunFrame();
    const uint32_t ticks = cpc.cpu().GetTime() - start;
    EXPECT_GE(ticks, CPC_GateArray::kFrameClocks * 24u);
    EXPECT_LT(cpc.ga().GetFrameClock(), 16u) << "the frame ends on the clock that reaches it";
    EXPECT_NEAR(double(cpc.crtc().GetHsyncEnds() - hsync), 312.0, 1.0);
  }
}

TEST_F(CpcGateArray, IdleFramesRunAfterAFrameTheGateArrayEnded) {
  cpc.FirmwareCrtc();
  cpc.cpu().RunFrame();
  for (int i = 0; i < 2; ++i) {
    const uint64_t hsync = cpc.crtc().GetHsyncEnds();
    const uint32_t start = cpc.cpu().GetTime();
    cpc.cpu().RunIdleFrame();
    EXPECT_GE(cpc.cpu().GetTime() - start, CPC_GateArray::kFrameClocks * 24u);
    EXPECT_NEAR(double(cpc.crtc().GetHsyncEnds() - hsync), 312.0, 1.0);
  }
}

}  // namespace
