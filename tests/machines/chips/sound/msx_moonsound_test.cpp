// The MoonSound's ports: the FM latch and OPL2-mode folding, the wave ports
// closed until 0x105 bit 1 and the load bit shown once, the busy times in
// the status, the timers' flags in it, and what a reset puts back.
#include "machines/chips/sound/msx_moonsound.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/machines/chips/sound/moonsound_test_rom.h"
#include "tests/machines/chips/sound/sound_test_machine.h"

namespace {

using moontest::RomPages;
using soundtest::SoundMachine;

void MoonFm(MSX_MoonSound& moon, uint32_t reg, uint8_t value) {
  moon.WriteIO(reg & 0x100 ? 0xC6 : 0xC4, uint8_t(reg));
  moon.WriteIO(reg & 0x100 ? 0xC7 : 0xC5, value);
}

void MoonWave(MSX_MoonSound& moon, uint8_t reg, uint8_t value) {
  moon.WriteIO(0x7E, reg);
  moon.WriteIO(0x7F, value);
}

class MoonSoundPorts : public ::testing::Test {
 protected:
  MoonSoundPorts() : rom(moontest::WaveRom()), moon(&m, 640, rom.get()) {}
  // Lets every busy time run out.
  void Settle() { m.Advance(10000); }

  SoundMachine m;
  RomPages rom;
  MSX_MoonSound moon;
};

TEST_F(MoonSoundPorts, FmLatchFoldsInOpl2ModeAndAlwaysReaches105) {
  MoonFm(moon, 0x1B0, 0x2A);
  EXPECT_EQ(moon.GetFmLatch(), 0x1B0u);
  EXPECT_EQ(moon.fm().ReadIO(0x0B0), 0x2A) << "OPL2 mode: 0x1B0 lands at 0x0B0";
  EXPECT_EQ(moon.fm().ReadIO(0x1B0), 0x00);
  moon.WriteIO(0xC4, 0xB0);
  EXPECT_EQ(moon.ReadIO(0xC5), 0x2A) << "the data port reads the register file";
  MoonFm(moon, 0x105, 0x01);
  EXPECT_TRUE(moon.fm().IsOpl3());
  MoonFm(moon, 0x1B0, 0x15);
  EXPECT_EQ(moon.fm().ReadIO(0x1B0), 0x15);
  EXPECT_EQ(moon.ReadIO(0xC7), 0x15);
  EXPECT_EQ(moon.fm().ReadIO(0x0B0), 0x2A);
}

TEST_F(MoonSoundPorts, WavePortsWaitForTheEnableBitAndTheLoadBitShowsOnce) {
  MoonWave(moon, 0x02, 0x01);
  EXPECT_EQ(moon.wave().ReadIO(2), 0x20) << "closed: the write is lost";
  EXPECT_EQ(moon.GetWaveLatch(), 0);
  EXPECT_EQ(moon.ReadIO(0x7F), 0xFF);
  Settle();
  EXPECT_EQ(moon.ReadIO(0xC4) & 0x03, 0x00);
  MoonFm(moon, 0x105, 0x03);
  Settle();
  EXPECT_EQ(moon.ReadIO(0xC4) & 0x03, 0x02) << "the first status read after enabling";
  EXPECT_EQ(moon.ReadIO(0xC4) & 0x03, 0x00) << "once only";
  MoonWave(moon, 0x02, 0x01);
  EXPECT_EQ(moon.wave().ReadIO(2), 0x21);
  moon.WriteIO(0x7E, 0x02);
  EXPECT_EQ(moon.ReadIO(0x7F), 0x21);
  EXPECT_EQ(moon.ReadIO(0x7E), 0xFF);
  moon.Reset();
  Settle();
  EXPECT_EQ(moon.GetWaveLatch(), 0);
  EXPECT_EQ(moon.GetFmLatch(), 0u);
  EXPECT_EQ(moon.ReadIO(0xC4) & 0x03, 0x02) << "shown again once after a reset";
  EXPECT_EQ(moon.ReadIO(0xC4) & 0x03, 0x00);
}

TEST_F(MoonSoundPorts, StatusShowsEachPortsBusyTime) {
  MoonFm(moon, 0x105, 0x03);
  moon.ReadIO(0xC4);
  struct Case {
    const char* what;
    uint16_t port;
    bool write;
    uint8_t latch;  // wave latch set beforehand
    uint8_t bit;
    uint32_t ticks;
  };
  const Case cases[] = {
      {"FM latch", 0xC4, true, 0, 1, 37},
      {"FM latch high", 0xC6, true, 0, 1, 37},
      {"FM data", 0xC5, true, 0, 1, 37},
      {"wave latch", 0x7E, true, 0, 1, 58},
      {"wave memory register", 0x7F, true, 3, 1, 18},
      {"wave memory data", 0x7F, true, 6, 1, 18},
      {"wave slot register", 0x7F, true, 0x50, 1, 58},
      {"wave register read", 0x7F, false, 4, 1, 25},
      {"wave number", 0x7F, true, 0x08, 2, 6666},
      {"last wave number", 0x7F, true, 0x1F, 2, 6666},
      {"wave number, short busy", 0x7F, true, 0x08, 1, 58},
  };
  for (const Case& c : cases) {
    moon.WriteIO(0x7E, c.latch);
    Settle();
    ASSERT_EQ(moon.ReadIO(0xC4) & 3, 0) << c.what;
    if (c.write)
      moon.WriteIO(c.port, 0x00);
    else
      moon.ReadIO(c.port);
    m.Advance(c.ticks - 1);
    EXPECT_EQ(moon.ReadIO(0xC4) & c.bit, c.bit) << c.what;
    m.Advance(1);
    EXPECT_EQ(moon.ReadIO(0xC4) & c.bit, 0) << c.what;
  }
}

TEST_F(MoonSoundPorts, TimerFlagsReachTheStatusPort) {
  MoonFm(moon, 0x02, 0xFF);  // one grid tick
  MoonFm(moon, 0x04, 0x01);
  Settle();
  m.RunTimers();
  EXPECT_EQ(moon.ReadIO(0xC4), 0xC0);
  EXPECT_NE(m.GetCPU()->TestIRQ(moon.fm().GetIrqBit()), 0u);
  MoonFm(moon, 0x04, 0x80);
  Settle();
  EXPECT_EQ(moon.ReadIO(0xC4), 0x00);
  EXPECT_EQ(m.GetCPU()->TestIRQ(moon.fm().GetIrqBit()), 0u);
  moon.Reset();
  EXPECT_FALSE(moon.fm().IsTimerRunning(0));
}

}  // namespace
