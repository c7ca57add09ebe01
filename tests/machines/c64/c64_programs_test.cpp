// Whole programs in test KERNALs, run by the machine's frames: timer
// interrupts counted by the program against the underflows the chip made,
// and a keyboard scan while keys are pressed.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/machines/c64/c64_test_machine.h"

namespace {

using c64test::Built;

TEST(C64Programs, EveryTimerUnderflowReachesTheIrqHandler) {
  Built b("timer_irq");
  C64& m = b.m();
  const uint8_t* ram = m.GetRam().GetData();
  uint32_t underflows = 0;
  uint16_t previous = m.GetCIA1().GetCounterA();
  // Three frames, cycle by cycle: a reload shows as the counter going up.
  for (uint32_t i = 0; i < 3 * 19656; ++i) {
    m.CycleStep();
    const uint16_t now = m.GetCIA1().GetCounterA();
    if (now > previous && (m.GetCIA1().GetCRA() & 1)) ++underflows;
    previous = now;
  }
  // 58,968 cycles at 1,000 a period, less the set-up before the start.
  EXPECT_GE(underflows, 57u);
  EXPECT_LE(underflows, 58u);
  const uint32_t handled = ram[5] | ram[6] << 8;
  // The last underflow may still be on its way through the handler.
  EXPECT_GE(handled + 1, underflows);
  EXPECT_LE(handled, underflows);
  // Frames through Draw keep counting at the same rate.
  m.Draw();
  const uint32_t after = ram[5] | ram[6] << 8;
  EXPECT_GE(after - handled, 19u);
  EXPECT_LE(after - handled, 20u);
}

TEST(C64Programs, KeyboardScanSeesPressedKeys) {
  Built b("keyscan");
  C64& m = b.m();
  const uint8_t* rows = m.GetRam().GetData() + 0x10;
  m.Draw();
  for (int row = 0; row < 8; ++row) EXPECT_EQ(rows[row], 0xFF) << row;
  m.PressKey(30);  // A: PA 1, PB 2
  m.PressKey(2);   // 1: PA 7, PB 0
  m.Draw();
  EXPECT_EQ(rows[1], 0xFB);
  EXPECT_EQ(rows[7], 0xFE);
  EXPECT_EQ(rows[0], 0xFF);
  m.ReleaseKey(30);
  m.PressKey(62);  // F4: shift + F3
  m.Draw();
  EXPECT_EQ(rows[1], 0x7F);
  EXPECT_EQ(rows[0], 0xDF);
  EXPECT_EQ(rows[7], 0xFE);
  m.ReleaseKey(62);
  m.ReleaseKey(2);
  m.Draw();
  for (int row = 0; row < 8; ++row) EXPECT_EQ(rows[row], 0xFF) << row;
}

}  // namespace
