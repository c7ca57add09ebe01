// The raster driven by the machine's timers: frame and line interrupts,
// the status bits that follow the beam, frame lengths by frame-rate mode,
// mid-frame register changes, the port access timing, the events and the
// render catch-up.
#include <gtest/gtest.h>

#include "machines/framework/machine_host.h"
#include "tests/machines/chips/vdp/vdp_test_rig.h"

namespace {

using vdptest::L;
using vdptest::Rig;

constexpr int32_t kNtsc = 2;
// G1 and G4 at 60 Hz: the display starts at line 24, 158 ticks into a line,
// and its active part lasts 1024 ticks.
constexpr uint32_t kFirst = 24, kLeft = 158, kWidth = 1024;

TEST(VdpInterrupts, FrameInterruptIsSetAtVblankAndReleasedByReadingS0) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  rig.In(0x99);          // the reset leaves F set
  rig.Mode(0x00, 0x20);  // G1 with IE0
  rig.NextFrame();
  rig.In(0x99);  // releases the first frame's interrupt
  const uint32_t frame = rig.vdp->GetFrameStart();
  const uint32_t vblank = frame + (kFirst + 192) * L + kLeft - 10;
  rig.RunTo(vblank - 1);
  EXPECT_EQ(rig.IrqBits() & rig.vdp->GetFrameIrqBit(), 0u);
  rig.RunTo(vblank);
  EXPECT_NE(rig.IrqBits() & rig.vdp->GetFrameIrqBit(), 0u);
  EXPECT_EQ(rig.Status(0) & 0x80, 0x80);
  EXPECT_EQ(rig.IrqBits() & rig.vdp->GetFrameIrqBit(), 0u);
  EXPECT_EQ(rig.Status(0) & 0x80, 0);
}

TEST(VdpInterrupts, EnablingIE0WhileFIsSetRaisesTheInterrupt) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  rig.RunTo(rig.vdp->GetFrameStart() + 230 * L);
  EXPECT_EQ(rig.IrqBits(), 0u);  // IE0 is off after a reset
  rig.Reg(1, 0x20);
  EXPECT_NE(rig.IrqBits() & rig.vdp->GetFrameIrqBit(), 0u);
  rig.Reg(1, 0x00);
  EXPECT_EQ(rig.IrqBits(), 0u);
}

TEST(VdpInterrupts, LineInterruptFiresTwentyTicksAfterTheDisplayPartOfItsLine) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  rig.Mode(0x16, 0x00);  // G4 with IE1
  rig.NextFrame();
  rig.Reg(19, 100);
  const uint32_t end_of_display = rig.vdp->GetFrameStart() + (kFirst + 100) * L + kLeft + kWidth;
  rig.RunTo(end_of_display + 19);
  EXPECT_EQ(rig.IrqBits() & rig.vdp->GetLineIrqBit(), 0u);
  rig.RunTo(end_of_display + 20);
  EXPECT_NE(rig.IrqBits() & rig.vdp->GetLineIrqBit(), 0u);
  EXPECT_EQ(rig.Status(1) & 1, 1);
  EXPECT_EQ(rig.IrqBits() & rig.vdp->GetLineIrqBit(), 0u);
  EXPECT_EQ(rig.Status(1) & 1, 0);
}

TEST(VdpInterrupts, R23ShiftsTheLineInterruptAndClearingIE1ReleasesIt) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  rig.Mode(0x16, 0x00);
  rig.NextFrame();
  rig.Reg(19, 100);
  rig.Reg(23, 60);  // the interrupt line counts from the scrolled top
  const uint32_t end_of_display = rig.vdp->GetFrameStart() + (kFirst + 40) * L + kLeft + kWidth;
  rig.RunTo(end_of_display + 20);
  EXPECT_NE(rig.IrqBits() & rig.vdp->GetLineIrqBit(), 0u);
  rig.Reg(0, 0x06);
  EXPECT_EQ(rig.IrqBits() & rig.vdp->GetLineIrqBit(), 0u);
}

TEST(VdpInterrupts, WithoutIE1S1ShowsTheLineFlagForTheRestOfThatLine) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  rig.G4();
  rig.NextFrame();
  rig.Reg(19, 50);
  const uint32_t end_of_display = rig.vdp->GetFrameStart() + (kFirst + 50) * L + kLeft + kWidth;
  rig.RunTo(end_of_display + 100);
  EXPECT_EQ(rig.Status(1) & 1, 1);
  EXPECT_EQ(rig.IrqBits(), 0u);
  rig.RunTo(end_of_display + L - kWidth + 10);
  EXPECT_EQ(rig.Status(1) & 1, 0);
}

TEST(VdpStatus, S2FollowsTheVerticalRetraceAndTheHorizontalBorder) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  rig.G4();
  rig.NextFrame();
  const uint32_t frame = rig.vdp->GetFrameStart();
  struct Point {
    uint32_t line, x;
    uint8_t vr, hr;
  };
  const Point points[] = {
      {kFirst + 10, 600, 0, 0},   // inside the active area
      {kFirst + 10, 1300, 0, 1},  // right border
      {kFirst + 11, 100, 0, 1},   // left border
      {kFirst + 200, 600, 1, 0},  // below the picture
      {250, 1300, 1, 1},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << "line " << p.line << " x " << p.x);
    rig.RunTo(frame + p.line * L + p.x);
    const uint8_t s2 = rig.Status(2);
    EXPECT_EQ((s2 >> 6) & 1, p.vr);
    EXPECT_EQ((s2 >> 5) & 1, p.hr);
    EXPECT_EQ(s2 & 0x0C, 0x0C);
  }
}

struct RateCase {
  int32_t type;
  int32_t framerate_mode;
  int32_t lines;
  int32_t hz;
};

TEST(VdpFrame, FrameLengthAndEngineRateFollowTheFrameRateMode) {
  const RateCase cases[] = {
      {MSX_VDP::kTMS9929A, 0, 313, 50}, {MSX_VDP::kTMS9929A, 2, 262, 60}, {MSX_VDP::kTMS99x8A, 0, 262, 60},
      {MSX_VDP::kTMS99x8A, 1, 313, 50}, {MSX_VDP::kVDP9958, 0, 313, 50},  {MSX_VDP::kVDP9958, 2, 262, 60},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.framerate_mode);
    GetMachineHost().SetFrameRate(1);
    GetMachineHost().SetFramePeriod(1.0);
    Rig rig(c.type, c.type <= MSX_VDP::kTMS99x8A ? 1 : 8, c.framerate_mode);
    EXPECT_EQ(rig.vdp->hz_, c.hz);
    EXPECT_EQ(GetMachineHost().GetFrameRate(), c.hz);
    EXPECT_DOUBLE_EQ(GetMachineHost().GetFramePeriod(), 1.0 / c.hz);
    const uint32_t start = rig.vdp->GetFrameStart();
    rig.RunTo(start + uint32_t(c.lines) * L - 1);
    EXPECT_EQ(rig.vdp->GetFrameStart(), start);
    rig.RunTo(start + uint32_t(c.lines) * L);
    EXPECT_EQ(rig.vdp->GetFrameStart(), start + uint32_t(c.lines) * L);
    EXPECT_EQ(rig.vdp->GetLinesPerFrame(), c.lines);
  }
}

TEST(VdpFrame, SwitchingLnMidFrameMovesThatFramesVblankTwentyLines) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  rig.Mode(0x00, 0x20);
  rig.In(0x99);
  rig.NextFrame();
  rig.In(0x99);
  const uint32_t frame = rig.vdp->GetFrameStart();
  rig.RunTo(frame + 100 * L);
  rig.Reg(9, 0x80);
  const uint32_t late = frame + (kFirst + 212) * L + kLeft - 10;
  rig.RunTo(late - 21 * L);
  EXPECT_EQ(rig.IrqBits(), 0u);
  rig.RunTo(late - 1);
  EXPECT_EQ(rig.IrqBits(), 0u);
  rig.RunTo(late);
  EXPECT_NE(rig.IrqBits() & rig.vdp->GetFrameIrqBit(), 0u);
  rig.RunTo(frame + 262 * L);
  EXPECT_EQ(rig.vdp->GetFirstDisplayLine(), 14);  // the next frame starts its picture higher
}

// Records each render call with the mode in force.
struct RenderLog : VdpLineRenderer {
  struct Call {
    int32_t row, from, to, mode;
  };
  std::vector<Call> calls;
  void RenderBlocks(MSX_VDP& vdp, int32_t row, int32_t from, int32_t to) override {
    calls.push_back({row, from, to, vdp.GetModeIndex()});
  }
};

TEST(VdpFrame, ModeBitsChangedMidLineApplyAtTheNextLine) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  RenderLog log;
  rig.vdp->SetRenderer(&log);
  rig.vdp->visible_ = true;
  rig.Mode(0x00, 0x00);
  const uint32_t frame = rig.vdp->GetFrameStart();
  rig.RunTo(frame + 30 * L + 600);
  log.calls.clear();
  rig.Reg(0, 0x06);
  EXPECT_EQ(rig.vdp->GetModeIndex(), 1);
  rig.RunTo(frame + 31 * L - 1);
  EXPECT_EQ(rig.vdp->GetModeIndex(), 1);
  rig.RunTo(frame + 31 * L);
  EXPECT_EQ(rig.vdp->GetModeIndex(), 5);
  rig.RunTo(frame + 32 * L + 600);
  ASSERT_FALSE(log.calls.empty());
  int32_t finished_row_30 = 0;
  for (const RenderLog::Call& call : log.calls) {
    if (call.row == 30) {
      EXPECT_EQ(call.mode, 1);
      if (call.to == 33) ++finished_row_30;
    }
    if (call.row >= 31) {
      EXPECT_EQ(call.mode, 5) << "row " << call.row;
    }
  }
  EXPECT_EQ(finished_row_30, 1);
}

TEST(VdpFrame, SyncDrawsEachRowOnceInBlockOrder) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  RenderLog log;
  rig.vdp->SetRenderer(&log);
  rig.vdp->visible_ = true;
  rig.NextFrame();
  log.calls.clear();  // each frame draws its rows again
  rig.RunTo(rig.vdp->GetFrameStart() + 100 * L + 500);
  std::vector<int32_t> next(240, -1);
  for (const RenderLog::Call& call : log.calls) {
    ASSERT_GE(call.row, 0);
    ASSERT_LT(call.row, 240);
    EXPECT_EQ(call.from, next[size_t(call.row)]) << "row " << call.row;
    EXPECT_GT(call.to, call.from);
    next[size_t(call.row)] = call.to;
  }
  for (int32_t row = 1; row < 100; ++row) EXPECT_EQ(next[size_t(row)], 33) << row;
  EXPECT_GT(next[100], -1);
  EXPECT_LT(next[100], 33);
}

TEST(VdpTiming, PortAccessesCostOneCycleOnTheZ80AndNothingAt50Hz) {
  for (int32_t mode : {kNtsc, 1}) {
    Rig rig(MSX_VDP::kVDP9938, 8, mode);
    const uint32_t before = rig.Now();
    rig.Out(0x98, 0);
    rig.In(0x99);
    EXPECT_EQ(rig.Now() - before, mode == kNtsc ? 12u : 0u);
  }
}

TEST(VdpTiming, R800AccessesAreSpacedFiftySevenCyclesApart) {
  Rig rig(MSX_VDP::kVDP9938, 8, kNtsc);
  chips::Z80Core& core = rig.machine.cpu().GetCore();
  core.leavingMode = core.cpuMode;
  core.cpuMode = chips::Z80Core::kModeR800;
  core.SetCpuMode();
  rig.RunTo(rig.Now() + 1001 - rig.Now() % 6);  // one past a multiple of 6
  const uint32_t t0 = rig.Now();
  rig.Out(0x98, 0);
  const uint32_t first = rig.Now();
  EXPECT_EQ(first % 6, 0u);
  EXPECT_GE(first, t0 + 3);
  EXPECT_LT(first, t0 + 3 + 6);
  rig.Out(0x98, 0);
  EXPECT_EQ(rig.Now(), first + 57 * 3);
  rig.RunFor(1000);
  const uint32_t late = rig.Now();
  rig.In(0x98);
  EXPECT_LT(rig.Now() - late, 9u);  // far enough apart: only the cycle and the alignment
}

TEST(VdpEvents, ResolutionAndBackColourEventsAfterTheFirstReset) {
  fwtest::TestMachine machine;
  fwtest::EventRecorder resolution, back;
  machine.AddEvent(ZK_EVENT_VDP_CHANGE_RESOLUTION, &fwtest::EventRecorder::Callback, &resolution);
  machine.AddEvent(ZK_EVENT_VDP_CHANGE_BACK_COLOR, &fwtest::EventRecorder::Callback, &back);
  MSX_VDP vdp(&machine);
  vdp.InitChip(MSX_VDP::kVDP9938, 8);
  EXPECT_TRUE(resolution.calls.empty());
  EXPECT_TRUE(back.calls.empty());

  // G4 with 212 lines.
  vdp.WriteIO(0x99, 0x80);
  vdp.WriteIO(0x99, 0x89);
  vdp.WriteIO(0x99, 0x06);
  vdp.WriteIO(0x99, 0x80);
  vdp.WriteIO(0x99, 0x00);
  vdp.WriteIO(0x99, 0x81);
  machine.cpu().SetTime(machine.cpu().GetTime() + 2 * L);
  machine.RunTimers();
  ASSERT_EQ(resolution.calls.size(), 1u);
  EXPECT_EQ(resolution.calls[0], (std::vector<int32_t>{256, 212}));

  vdp.WriteIO(0x99, 0xF4);
  vdp.WriteIO(0x99, 0x87);
  const uint32_t blue = 0xFF2424FFu;  // palette entry 4 of the V9938
  ASSERT_EQ(back.calls.size(), 1u);
  EXPECT_EQ(back.calls[0], (std::vector<int32_t>{int32_t(blue)}));
  EXPECT_EQ(vdp.border_color_, blue);
  vdp.WriteIO(0x99, 0xF4);
  vdp.WriteIO(0x99, 0x87);
  EXPECT_EQ(back.calls.size(), 1u);  // no change, no event
}

TEST(VdpPalette, PalettePortSetsEntriesAndAdvancesR16) {
  Rig rig;
  rig.Reg(16, 5);
  rig.Out(0x9A, 0x70);  // red 7, blue 0
  rig.Out(0x9A, 0x03);  // green 3
  EXPECT_EQ(rig.vdp->GetPaletteColour(5), 0xFFFF6D00u);
  EXPECT_EQ(rig.vdp->GetRegister(16), 6);
  rig.Reg(16, 15);
  rig.Out(0x9A, 0x07);
  rig.Out(0x9A, 0x07);
  EXPECT_EQ(rig.vdp->GetPaletteColour(15), 0xFF00FFFFu);
  EXPECT_EQ(rig.vdp->GetRegister(16), 0);
}

}  // namespace
