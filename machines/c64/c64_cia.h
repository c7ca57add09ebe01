// The C64's two 6526 CIAs: interval timers with their pipeline delays, the
// time-of-day clock with its alarm, the interrupt control register and the
// two ports. CIA 1 scans the keyboard and the joysticks and drives IRQ;
// CIA 2 picks the VIC-II bank, drives the serial bus and drives NMI.
#pragma once
#include <algorithm>
#include <cstdint>

#include "machines/framework/zk_timer.h"

class C64;

// The host's local time of day, as Reset loads it into the clock.
struct C64_HostTime {
  int32_t hours = 0;  // 0-23
  int32_t minutes = 0;
  int32_t seconds = 0;
};
using C64_HostClock = C64_HostTime (*)();

class C64_CIA {
 public:
  // Stages of the delay and feed words: an event walks up one stage a cycle.
  enum : uint32_t {
    kCountA0 = 1u << 0,
    kCountA1 = 1u << 1,
    kCountA2 = 1u << 2,
    kCountA3 = 1u << 3,
    kCountB0 = 1u << 4,
    kCountB1 = 1u << 5,
    kCountB2 = 1u << 6,
    kCountB3 = 1u << 7,
    kLoadA0 = 1u << 8,
    kLoadA1 = 1u << 9,
    kLoadA2 = 1u << 10,
    kLoadB0 = 1u << 11,
    kLoadB1 = 1u << 12,
    kLoadB2 = 1u << 13,
    kPB6Low0 = 1u << 14,
    kPB6Low1 = 1u << 15,
    kPB7Low0 = 1u << 16,
    kPB7Low1 = 1u << 17,
    kInterrupt0 = 1u << 18,
    kInterrupt1 = 1u << 19,
    kOneShotA = 1u << 20,
    kOneShotB = 1u << 21,
  };
  // Last stages and one-shot bits, dropped before the shift.
  static constexpr uint32_t kDropped =
      kCountA3 | kCountB3 | kLoadA2 | kLoadB2 | kPB6Low1 | kPB7Low1 | kInterrupt1 | kOneShotA | kOneShotB;
  // Bits that, once settled, only make the counters count.
  static constexpr uint32_t kQuiet =
      kCountA0 | kCountA1 | kCountA2 | kCountA3 | kCountB0 | kCountB1 | kCountB2 | kCountB3 | kOneShotA | kOneShotB;

  struct TimeOfDay {
    uint8_t tenths = 0, seconds = 0, minutes = 0, hours = 0;
    bool operator==(const TimeOfDay&) const = default;
  };

  C64_CIA(C64* machine, int32_t number);
  virtual ~C64_CIA() = default;
  C64_CIA(const C64_CIA&) = delete;
  C64_CIA& operator=(const C64_CIA&) = delete;

  virtual void WriteRegister(uint32_t reg, uint8_t value);
  virtual uint8_t ReadRegister(uint32_t reg);
  virtual void Reset();
  virtual void RaiseInterrupt() {}
  virtual void ReleaseInterrupt() {}

  // One CPU cycle. Inline: most cycles only count down (or do nothing), with
  // the delay pipeline at its fixed point and no underflow due; those take
  // the short way, the rest the full one.
  void Step() {
    if ((delay_ & ~kQuiet) == 0 && (((delay_ & ~kDropped) << 1) | feed_) == delay_) {
      const bool count_a = (delay_ & kCountA3) != 0, count_b = (delay_ & kCountB3) != 0;
      if (!(count_a && counter_a_ == 1) && !(count_b && counter_b_ == 1)) {
        counter_a_ = uint16_t(counter_a_ - count_a);
        counter_b_ = uint16_t(counter_b_ - count_b);
        icr_read_ = 0;
        return;
      }
    }
    FullStep();
  }
  // The machine's cycle step: skips Step while the coming cycles can do no
  // more than count down (nothing reads the counters in between, and every
  // register access catches up first), then steps for real. `now` is the
  // machine's cycle number.
  void StepAt(uint64_t now) {
    if (now < wake_) return;
    CatchUp(now - 1);
    Step();
    stepped_ = now;
    ScheduleWake(now);
  }
  // The skipped cycles up to cycle `now`, counted down at once.
  void CatchUp(uint64_t now) {
    if (int64_t(now - stepped_) <= 0) return;
    const uint64_t skipped = now - stepped_;
    stepped_ = now;
    if (delay_ & kCountA3) counter_a_ = uint16_t(counter_a_ - skipped);
    if (delay_ & kCountB3) counter_b_ = uint16_t(counter_b_ - skipped);
    icr_read_ = 0;
  }
  // A tenth of a second; true on an alarm match (the interrupt is raised here).
  bool ClockTOD();
  // An interrupt source outside the timers (the tape's FLAG): its data bit,
  // with bit 7 and the line when the mask lets it through.
  void SignalInterrupt(uint8_t bit);

  // Reset reads the host's time through this; tests set their own clock.
  static void SetHostClock(C64_HostClock clock);
  static C64_HostTime ReadHostClock();
  // A 0-23 hour as the clock keeps it: 12-hour BCD with the PM flag in bit 7.
  static uint8_t HourToBCD(int32_t hour);

  int32_t GetNumber() const { return number_; }
  uint16_t GetCounterA() const { return counter_a_; }
  uint16_t GetCounterB() const { return counter_b_; }
  uint16_t GetLatchA() const { return latch_a_; }
  uint16_t GetLatchB() const { return latch_b_; }
  uint8_t GetCRA() const { return cra_; }
  uint8_t GetCRB() const { return crb_; }
  uint8_t GetInterruptData() const { return icr_data_; }
  uint8_t GetInterruptMask() const { return icr_mask_; }
  bool IsInterruptAsserted() const { return interrupt_idle_ == 0; }
  uint8_t GetPortA() const { return port_a_; }
  uint8_t GetPortB() const { return port_b_; }
  uint32_t GetDelay() const { return delay_; }
  const TimeOfDay& GetTime() const { return tod_; }
  const TimeOfDay& GetAlarm() const { return alarm_; }
  bool IsClockHalted() const { return tod_halted_; }

 protected:
  void UpdatePortA() { port_a_ = uint8_t(pra_ | ~ddra_); }
  void UpdatePortB() { port_b_ = uint8_t(((prb_ | ~ddrb_) & ~pb_enable_) | (pb_timer_ & pb_enable_)); }
  void WriteControl(uint8_t value, bool timer_b);
  void FullStep();
  // Before a register access: the skipped cycles counted, and the cycle
  // after it stepped for real.
  void Touch();
  void ScheduleWake(uint64_t now) {
    if ((delay_ & ~kQuiet) != 0 || (((delay_ & ~kDropped) << 1) | feed_) != delay_) {
      wake_ = now + 1;
      return;
    }
    // Counting only, up to the cycle that finds a counter at 1.
    uint64_t quiet = uint64_t(1) << 32;
    if (delay_ & kCountA3) quiet = std::min<uint64_t>(quiet, uint16_t(counter_a_ - 1));
    if (delay_ & kCountB3) quiet = std::min<uint64_t>(quiet, uint16_t(counter_b_ - 1));
    wake_ = now + quiet + 1;
  }

  C64* machine_;
  int32_t number_;
  uint16_t counter_a_ = 0, latch_a_ = 0xFFFF, counter_b_ = 0, latch_b_ = 0xFFFF;
  TimeOfDay tod_, alarm_, tod_latch_;
  bool tod_latched_ = false;
  bool tod_halted_ = false;
  uint32_t delay_ = 0;
  uint32_t feed_ = 0;
  uint8_t cra_ = 0, crb_ = 0;
  uint8_t icr_data_ = 0, icr_mask_ = 0;
  uint8_t pb_enable_ = 0, pb_timer_ = 0, toggle_ = 0;
  uint8_t pra_ = 0, prb_ = 0, ddra_ = 0, ddrb_ = 0;
  uint8_t port_a_ = 0xFF, port_b_ = 0xFF;
  uint8_t cnt_ = 1;
  uint8_t interrupt_idle_ = 1;
  uint8_t icr_read_ = 0;
  // The machine cycle Step last ran for (or was caught up to), and the next
  // one that must run it.
  uint64_t stepped_ = 0;
  uint64_t wake_ = 0;
};

class C64_CIA1 final : public C64_CIA {
 public:
  struct KeyEntry {
    uint8_t used = 0;
    uint8_t pa_line = 0, pb_line = 0;
    uint8_t with_shift = 0;
  };

  explicit C64_CIA1(C64* machine);

  void WriteRegister(uint32_t reg, uint8_t value) override;
  uint8_t ReadRegister(uint32_t reg) override;
  void Reset() override;
  void RaiseInterrupt() override;
  void ReleaseInterrupt() override;

  void PressKey(int32_t code);
  void ReleaseKey(int32_t code);
  uint8_t GetMatrixRow(uint32_t pa_line) const { return matrix_[pa_line & 7]; }
  uint32_t GetSourceBit() const { return irq_source_.GetBit(); }

 private:
  void RefreshJoystick(uint8_t& joystick);

  ZK_IrqSource irq_source_;
  KeyEntry keys_[256] = {};
  uint8_t matrix_[8] = {};
  uint8_t joystick1_ = 0xFF;  // read through port B
  uint8_t joystick2_ = 0xFF;  // read through port A
};

class C64_CIA2 final : public C64_CIA {
 public:
  explicit C64_CIA2(C64* machine) : C64_CIA(machine, 2) {}

  void WriteRegister(uint32_t reg, uint8_t value) override;
  uint8_t ReadRegister(uint32_t reg) override;
  void RaiseInterrupt() override;
  void ReleaseInterrupt() override;
};
