// The CIAs stepped one cycle at a time. Each table row is one cycle: the
// register accesses the CPU makes in it (before the chip's step, as in the
// machine's cycle step), then what the chip shows after its step. The rows
// were worked out by hand from the delay-word rules: a start takes two
// cycles to reach the counter, a load one, an interrupt one more.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "machines/framework/machine_host.h"
#include "tests/machines/c64/c64_test_machine.h"

namespace {

struct Access {
  uint8_t reg;
  int16_t value;  // -1: a read, whose result is checked against `read`
  uint8_t read = 0;
};

struct Row {
  std::vector<Access> accesses;
  uint16_t counter_a, counter_b;
  uint8_t icr_data;
  bool line;
  int16_t port_b = -1;  // -1: not checked
};

class CiaBench : public ::testing::Test {
 protected:
  void SetUp() override {
    C64_CIA::SetHostClock(&c64test::FixedHostTime);
    machine_ = std::make_unique<C64>();
    machine_->GetCIA1().Reset();
    machine_->GetCIA2().Reset();
  }
  void TearDown() override { C64_CIA::SetHostClock(nullptr); }

  void Run(C64_CIA& cia, const std::vector<Row>& rows) {
    for (size_t cycle = 0; cycle < rows.size(); ++cycle) {
      const Row& row = rows[cycle];
      for (const Access& a : row.accesses) {
        if (a.value < 0) {
          EXPECT_EQ(cia.ReadRegister(a.reg), a.read) << "cycle " << cycle << " reg " << int(a.reg);
        } else {
          cia.WriteRegister(a.reg, uint8_t(a.value));
        }
      }
      cia.Step();
      EXPECT_EQ(cia.GetCounterA(), row.counter_a) << "cycle " << cycle;
      EXPECT_EQ(cia.GetCounterB(), row.counter_b) << "cycle " << cycle;
      EXPECT_EQ(cia.GetInterruptData(), row.icr_data) << "cycle " << cycle;
      EXPECT_EQ(cia.IsInterruptAsserted(), row.line) << "cycle " << cycle;
      if (row.port_b >= 0) {
        EXPECT_EQ(cia.GetPortB(), row.port_b) << "cycle " << cycle;
      }
    }
  }

  std::unique_ptr<C64> machine_;
};

TEST_F(CiaBench, ContinuousTimerAInterruptsOneCycleAfterUnderflow) {
  C64_CIA1& cia = machine_->GetCIA1();
  Mos6510Core& core = machine_->GetC64CPU().GetCore();
  Run(cia, {
               {{{4, 3}, {5, 0}, {13, 0x81}}, 0, 0, 0, false},  // TA HI with the timer stopped: load next cycle
               {{}, 3, 0, 0, false},
               {{{14, 0x01}}, 3, 0, 0, false},  // start
               {{}, 3, 0, 0, false},
               {{}, 2, 0, 0, false},
               {{}, 1, 0, 0, false},
               {{}, 3, 0, 1, false},  // underflow: reloaded at once
               {{}, 3, 0, 1, true},   // the line one cycle later
               {{}, 2, 0, 1, true},
               {{}, 1, 0, 1, true},
               {{}, 3, 0, 1, true},
           });
  EXPECT_EQ(core.irq, 1);
  EXPECT_NE(machine_->GetCPU()->TestIRQ(cia.GetSourceBit()), 0u);
  // A read while asserted: bit 7, the line released, the flags cleared.
  Run(cia, {
               {{{13, -1, 0x81}}, 3, 0, 0, false},  // no count in the cycle after a reload
               {{{13, -1, 0x00}}, 2, 0, 0, false},
               {{}, 1, 0, 0, false},
               {{}, 3, 0, 1, false},
               {{}, 3, 0, 1, true},
           });
  EXPECT_EQ(core.irq, 1);
  cia.ReadRegister(13);
  EXPECT_EQ(core.irq, 0);
  EXPECT_EQ(machine_->GetCPU()->GetIRQ(), 0u);
}

TEST_F(CiaBench, OneShotStopsWithTheLatchInTheCounter) {
  C64_CIA1& cia = machine_->GetCIA1();
  Run(cia, {
               {{{4, 2}, {5, 0}}, 0, 0, 0, false},
               {{}, 2, 0, 0, false},
               {{{14, 0x09}}, 2, 0, 0, false},
               {{}, 2, 0, 0, false},
               {{}, 1, 0, 0, false},
               {{}, 2, 0, 1, false},  // underflow, stopped; no mask, no line
               {{{14, -1, 0x08}}, 2, 0, 1, false},
               {{}, 2, 0, 1, false},
               {{}, 2, 0, 1, false},
           });
}

TEST_F(CiaBench, ForceLoadAndControlReadBack) {
  C64_CIA1& cia = machine_->GetCIA1();
  Run(cia, {
               {{{4, 0x34}, {5, 0x12}, {6, 0x78}, {7, 0x56}}, 0, 0, 0, false},
               {{}, 0x1234, 0x5678, 0, false},
               // With load stage 2 set, a latch write reaches the counter too.
               {{{4, 0x99}}, 0x1299, 0x5678, 0, false},
               {{{4, 0x01}}, 0x1299, 0x5678, 0, false},
               {{{14, 0x10}, {15, 0x10}}, 0x1299, 0x5678, 0, false},
               {{{14, -1, 0x00}, {15, -1, 0x00}}, 0x1201, 0x5678, 0, false},
           });
}

TEST_F(CiaBench, TimerBCountsTimerAUnderflows) {
  C64_CIA1& cia = machine_->GetCIA1();
  Run(cia, {
               {{{4, 1}, {5, 0}, {6, 2}, {7, 0}}, 0, 0, 0, false},
               {{}, 1, 2, 0, false},
               {{{15, 0x41}, {14, 0x01}}, 1, 2, 0, false},
               {{}, 1, 2, 0, false},
               {{}, 1, 2, 1, false},  // A underflows every second cycle from here
               {{}, 1, 2, 1, false},
               {{}, 1, 1, 1, false},
               {{}, 1, 1, 1, false},
               {{}, 1, 0, 1, false},
               {{}, 1, 2, 3, false},  // B underflows on the third A underflow's heels
               {{}, 1, 2, 3, false},
               {{}, 1, 2, 3, false},
               {{}, 1, 1, 3, false},
           });
  // With CNT held high, 0x61 counts the same way; 0x21 counts CNT edges, of which there are none.
  for (uint8_t mode : {uint8_t(0x61), uint8_t(0x21)}) {
    SetUp();
    C64_CIA1& fresh = machine_->GetCIA1();
    fresh.WriteRegister(4, 1);
    fresh.WriteRegister(5, 0);
    fresh.WriteRegister(6, 2);
    fresh.WriteRegister(7, 0);
    fresh.Step();
    fresh.WriteRegister(15, mode);
    fresh.WriteRegister(14, 0x01);
    for (int i = 0; i < 5; ++i) fresh.Step();
    EXPECT_EQ(fresh.GetCounterB(), mode == 0x61 ? 1 : 2) << int(mode);
  }
}

TEST_F(CiaBench, TimerBFlagIsLostWhenIcrIsReadInTheSameCycle) {
  for (bool read_then : {false, true}) {
    SetUp();
    C64_CIA1& cia = machine_->GetCIA1();
    std::vector<Access> at_underflow;
    if (read_then) at_underflow.push_back({13, -1, 0x00});
    Run(cia, {
                 {{{6, 2}, {7, 0}}, 0, 0, 0, false},
                 {{}, 0, 2, 0, false},
                 {{{15, 0x01}}, 0, 2, 0, false},
                 {{}, 0, 2, 0, false},
                 {{}, 0, 1, 0, false},
                 {at_underflow, 0, 2, uint8_t(read_then ? 0 : 2), false},
                 {{}, 0, 2, uint8_t(read_then ? 0 : 2), false},
             });
  }
}

TEST_F(CiaBench, UnmaskingAPendingFlagAssertsOneCycleLater) {
  C64_CIA1& cia = machine_->GetCIA1();
  Run(cia, {
               {{{4, 1}, {5, 0}}, 0, 0, 0, false},
               {{{14, 0x09}}, 1, 0, 0, false},
               {{}, 1, 0, 0, false},
               {{}, 1, 0, 1, false},  // underflow with the mask clear
               {{}, 1, 0, 1, false},
               {{{13, 0x81}}, 1, 0, 1, false},
               {{}, 1, 0, 1, true},
               {{{13, 0x01}}, 1, 0, 1, true},  // clearing the mask leaves the line as it is
           });
  EXPECT_EQ(cia.GetInterruptMask(), 0);
}

TEST_F(CiaBench, PortBPulseAndToggleOutputs) {
  // CIA 2's port B shows the timer outputs; every other line reads 1.
  C64_CIA2& cia = machine_->GetCIA2();
  Run(cia, {
               {{{4, 2}, {5, 0}}, 0, 0, 0, false, 0xFF},
               {{}, 2, 0, 0, false, 0xFF},
               {{{14, 0x03}}, 2, 0, 0, false, 0xBF},  // pulse mode: PB6 low until an underflow
               {{}, 2, 0, 0, false, 0xBF},
               {{}, 1, 0, 0, false, 0xBF},
               {{}, 2, 0, 1, false, 0xFF},  // a one-cycle pulse
               {{}, 2, 0, 1, false, 0xBF},
               {{}, 1, 0, 1, false, 0xBF},
               {{}, 2, 0, 1, false, 0xFF},
               {{{1, -1, 0xFF}}, 2, 0, 1, false, 0xBF},  // read before this cycle's step
           });
  SetUp();
  C64_CIA2& toggled = machine_->GetCIA2();
  Run(toggled, {
                   {{{4, 2}, {5, 0}}, 0, 0, 0, false, 0xFF},
                   {{}, 2, 0, 0, false, 0xFF},
                   {{{14, 0x07}}, 2, 0, 0, false, 0xFF},  // toggle mode: starts high
                   {{}, 2, 0, 0, false, 0xFF},
                   {{}, 1, 0, 0, false, 0xFF},
                   {{}, 2, 0, 1, false, 0xBF},
                   {{}, 2, 0, 1, false, 0xBF},
                   {{}, 1, 0, 1, false, 0xBF},
                   {{}, 2, 0, 1, false, 0xFF},
               });
}

TEST_F(CiaBench, Cia2InterruptDrivesNmi) {
  C64_CIA2& cia = machine_->GetCIA2();
  Mos6510Core& core = machine_->GetC64CPU().GetCore();
  kt::LogCapture log;
  cia.WriteRegister(4, 1);
  cia.WriteRegister(5, 0);
  cia.WriteRegister(13, 0x81);
  cia.Step();
  cia.WriteRegister(14, 0x01);
  for (int i = 0; i < 4; ++i) cia.Step();
  EXPECT_EQ(core.nmi, 1);
  EXPECT_TRUE(log.Contains("SET_NMI"));
  EXPECT_EQ(cia.ReadRegister(13), 0x81);
  EXPECT_EQ(core.nmi, 0);
  EXPECT_TRUE(log.Contains("CLEAR_NMI"));
}

TEST_F(CiaBench, Cia2PortASelectsTheVideoBankAndDrivesTheSerialBus) {
  C64_CIA2& cia = machine_->GetCIA2();
  cia.WriteRegister(2, 0x3F);
  const struct {
    uint8_t pra;
    uint32_t bank;
    uint8_t read;  // DATA in bit 7, CLK in bit 6 (1 = released)
  } cases[] = {
      {0x03, 0x0000, 0xC3}, {0x02, 0x4000, 0xC2}, {0x01, 0x8000, 0xC1},
      {0x00, 0xC000, 0xC0}, {0x10, 0xC000, 0x90}, {0x20, 0xC000, 0x60},
  };
  for (const auto& c : cases) {
    cia.WriteRegister(0, c.pra);
    EXPECT_EQ(machine_->GetVic().GetBankBase(), c.bank) << int(c.pra);
    EXPECT_EQ(cia.ReadRegister(0), c.read) << int(c.pra);
  }
  // Lines that are inputs are not driven.
  cia.WriteRegister(2, 0x03);
  EXPECT_EQ(cia.ReadRegister(0) & 0xC0, 0xC0);
  EXPECT_EQ(machine_->GetSerialBus().GetAtn(), 1);
}

// --- Time of day

TEST_F(CiaBench, ResetLoadsTheHostTimeAsTwelveHourBcd) {
  const C64_CIA::TimeOfDay& t = machine_->GetCIA1().GetTime();
  EXPECT_EQ(t.hours, 0x81);  // 13 h
  EXPECT_EQ(t.minutes, 0x45);
  EXPECT_EQ(t.seconds, 0x30);
  EXPECT_EQ(t.tenths, 0);
  const struct {
    int32_t hour;
    uint8_t bcd;
  } cases[] = {{0, 0x12}, {1, 0x01}, {9, 0x09}, {10, 0x10}, {11, 0x11}, {12, 0x92}, {13, 0x81}, {23, 0x91}};
  for (const auto& c : cases) EXPECT_EQ(C64_CIA::HourToBCD(c.hour), c.bcd) << c.hour;
}

void SetClock(C64_CIA& cia, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t tenths) {
  cia.WriteRegister(11, hours);
  cia.WriteRegister(10, minutes);
  cia.WriteRegister(9, seconds);
  cia.WriteRegister(8, tenths);
}

TEST_F(CiaBench, ClockCarriesThroughBcdAndThePmFlag) {
  C64_CIA1& cia = machine_->GetCIA1();
  const struct {
    uint8_t h, m, s, t;      // written (hours as written: 0x12 flips PM)
    uint8_t eh, em, es, et;  // after one tick
  } cases[] = {
      {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}, {0x01, 0x00, 0x09, 0x09, 0x01, 0x00, 0x10, 0x00},
      {0x01, 0x00, 0x59, 0x09, 0x01, 0x01, 0x00, 0x00}, {0x09, 0x59, 0x59, 0x09, 0x10, 0x00, 0x00, 0x00},
      {0x11, 0x59, 0x59, 0x09, 0x92, 0x00, 0x00, 0x00},  // 11 AM -> 12 PM
      {0x92, 0x59, 0x59, 0x09, 0x01, 0x00, 0x00, 0x00},  // written 0x92 is 12 AM -> 1 AM
      {0x12, 0x59, 0x59, 0x09, 0x81, 0x00, 0x00, 0x00},  // written 0x12 is 12 PM -> 1 PM
      {0x91, 0x59, 0x59, 0x09, 0x12, 0x00, 0x00, 0x00},  // 11 PM -> 12 AM
  };
  for (const auto& c : cases) {
    SetClock(cia, c.h, c.m, c.s, c.t);
    EXPECT_FALSE(cia.ClockTOD());
    const C64_CIA::TimeOfDay& t = cia.GetTime();
    EXPECT_EQ(t.hours, c.eh) << int(c.h) << ":" << int(c.m) << ":" << int(c.s) << "." << int(c.t);
    EXPECT_EQ(t.minutes, c.em);
    EXPECT_EQ(t.seconds, c.es);
    EXPECT_EQ(t.tenths, c.et);
  }
}

TEST_F(CiaBench, HoursWriteHaltsUntilTenthsAndReadsLatch) {
  C64_CIA1& cia = machine_->GetCIA1();
  cia.WriteRegister(11, 0x05);
  cia.WriteRegister(10, 0x10);
  cia.WriteRegister(9, 0x20);
  cia.ClockTOD();
  EXPECT_EQ(cia.GetTime().tenths, 0);
  EXPECT_TRUE(cia.IsClockHalted());
  cia.WriteRegister(8, 0x09);
  EXPECT_FALSE(cia.IsClockHalted());
  // Reading hours freezes what seconds and minutes read until tenths is read.
  EXPECT_EQ(cia.ReadRegister(11), 0x05);
  cia.ClockTOD();  // 05:10:21.0
  EXPECT_EQ(cia.ReadRegister(9), 0x20);
  EXPECT_EQ(cia.ReadRegister(10), 0x10);
  EXPECT_EQ(cia.ReadRegister(8), 0x09);
  EXPECT_EQ(cia.ReadRegister(9), 0x21);
  EXPECT_EQ(cia.ReadRegister(8), 0x00);
}

TEST_F(CiaBench, AlarmMatchSetsItsFlagAndInterrupts) {
  C64_CIA1& cia = machine_->GetCIA1();
  cia.WriteRegister(15, 0x80);  // writes go to the alarm
  SetClock(cia, 0x83, 0x15, 0x00, 0x05);
  EXPECT_EQ(cia.GetAlarm().hours, 0x83);
  EXPECT_EQ(cia.GetAlarm().tenths, 0x05);
  EXPECT_EQ(cia.GetTime().hours, 0x81);  // the time is untouched
  cia.WriteRegister(15, 0x00);
  SetClock(cia, 0x83, 0x15, 0x00, 0x03);
  EXPECT_FALSE(cia.ClockTOD());
  EXPECT_TRUE(cia.ClockTOD());
  EXPECT_EQ(cia.GetInterruptData(), 0x04);
  EXPECT_FALSE(cia.IsInterruptAsserted());
  cia.ReadRegister(13);
  cia.WriteRegister(13, 0x84);
  SetClock(cia, 0x83, 0x15, 0x00, 0x04);
  EXPECT_TRUE(cia.ClockTOD());
  EXPECT_TRUE(cia.IsInterruptAsserted());
  EXPECT_EQ(machine_->GetC64CPU().GetCore().irq, 1);
  EXPECT_EQ(cia.ReadRegister(13), 0x84);
}

// --- Keyboard and joysticks

class KeyHost : public HeadlessMachineHost {
 public:
  bool IsKeyDown(int key) override { return held.count(key) != 0; }
  std::set<int> held;
};

// Port B seen with only PA line `row` low.
uint8_t ScanRow(C64_CIA1& cia, int row) {
  cia.WriteRegister(2, 0xFF);
  cia.WriteRegister(3, 0x00);
  cia.WriteRegister(0, uint8_t(~(1u << row)));
  return cia.ReadRegister(1);
}

TEST_F(CiaBench, KeysPressTheirMatrixPositions) {
  C64_CIA1& cia = machine_->GetCIA1();
  const struct {
    int32_t code;
    int row;
    uint8_t bit;
    bool shifted;
  } cases[] = {
      {30, 1, 2, false},  // A
      {57, 7, 4, false},  // SPACE
      {28, 0, 1, false},  // RETURN
      {60, 0, 4, true},   // F2 = shift + F1
      {200, 0, 7, true},  // UP = shift + DOWN
      {203, 0, 2, true},  // LEFT = shift + RIGHT
      {149, 7, 7, true},  // STOP
  };
  for (const auto& c : cases) {
    cia.PressKey(c.code);
    EXPECT_EQ(cia.GetMatrixRow(uint32_t(c.row)), uint8_t(~(1u << c.bit))) << c.code;
    EXPECT_EQ(cia.GetMatrixRow(1), c.shifted ? 0x7F : (c.row == 1 ? uint8_t(~(1u << c.bit)) : 0xFF)) << c.code;
    EXPECT_EQ(ScanRow(cia, c.row), uint8_t(~(1u << c.bit))) << c.code;
    cia.ReleaseKey(c.code);
    for (uint32_t row = 0; row < 8; ++row) EXPECT_EQ(cia.GetMatrixRow(row), 0xFF) << c.code;
  }
  // Codes without an entry leave the matrix alone.
  for (int32_t code : {0, 15, 41, 100, 255, 256, -1}) {
    cia.PressKey(code);
    for (uint32_t row = 0; row < 8; ++row) EXPECT_EQ(cia.GetMatrixRow(row), 0xFF) << code;
  }
}

TEST_F(CiaBench, JoysticksReadTheHostCursorKeysAndSpace) {
  KeyHost host;
  SetMachineHost(&host);
  C64_CIA1& cia = machine_->GetCIA1();
  cia.WriteRegister(2, 0x00);  // port A all inputs: no row selected
  const struct {
    std::set<int> keys;
    uint8_t bits;  // low five bits of both joystick bytes
  } cases[] = {
      {{}, 0x1F},    {{200}, 0x1E},      {{208}, 0x1D}, {{200, 208}, 0x1E},     {{203}, 0x1B},
      {{205}, 0x17}, {{203, 205}, 0x1B}, {{57}, 0x0F},  {{200, 205, 57}, 0x06},
  };
  for (const auto& c : cases) {
    host.held = c.keys;
    EXPECT_EQ(cia.ReadRegister(0) & 0x1F, c.bits);
    EXPECT_EQ(cia.ReadRegister(1) & 0x1F, c.bits);
    EXPECT_EQ(cia.ReadRegister(0) & 0xE0, 0xE0);
  }
  SetMachineHost(nullptr);
}

}  // namespace
