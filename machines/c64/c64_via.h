// The 1541's two 6522 VIAs: registers, latches, timer 1 (one-shot or free
// run) and timer 2 (one-shot), the interrupt flag and enable registers that
// drive the drive CPU's IRQ, and the CA/CB flags the port accesses clear.
// VIA 1 faces the serial bus; VIA 2 faces the disk (head, motor, LED, data).
#pragma once
#include <cstdint>

class C64_Drive1541;

class C64_VIA6522 {
 public:
  enum : uint32_t { kACR = 11, kPCR = 12, kIFR = 13, kIER = 14 };
  enum : uint8_t { kCA2 = 0x01, kCA1 = 0x02, kSR = 0x04, kCB2 = 0x08, kCB1 = 0x10, kT2 = 0x20, kT1 = 0x40 };

  explicit C64_VIA6522(C64_Drive1541* drive) : drive_(drive) {}
  virtual ~C64_VIA6522() = default;
  C64_VIA6522(const C64_VIA6522&) = delete;
  C64_VIA6522& operator=(const C64_VIA6522&) = delete;

  virtual uint8_t Read(uint32_t reg);
  virtual void Write(uint32_t reg, uint8_t value);

  void Reset();
  // One cycle of both timers. Inline: each drive ticks two VIAs a cycle, and
  // most cycles only count down.
  void TickTimers() {
    if (t1_fired_)
      FireT1();
    else if (t1_counter_ != 0)
      t1_fired_ = t1_counter_-- == 1;
    if (t2_fired_)
      FireT2();
    else if (t2_counter_ != 0)
      t2_fired_ = t2_counter_-- == 1;
  }
  // Raises or releases the drive CPU's IRQ by IER AND IFR.
  void UpdateInterrupt();

  uint8_t GetRegister(uint32_t reg) const { return regs_[reg & 15]; }
  void SetFlag(uint8_t bits) { regs_[kIFR] |= bits; }
  uint8_t GetORA() const { return ora_; }
  uint8_t GetORB() const { return orb_; }
  uint8_t GetDDRA() const { return ddra_; }
  uint8_t GetDDRB() const { return ddrb_; }
  uint8_t GetIRA() const { return ira_; }
  void SetIRA(uint8_t value) { ira_ = value; }
  uint16_t GetT1() const { return t1_counter_; }
  uint16_t GetT2() const { return t2_counter_; }

 protected:
  // The cycle after a timer reached zero: its flag, and T1's free-run reload.
  void FireT1();
  void FireT2();
  // A port register's access clears its CA/CB flags.
  void TouchPort(uint32_t reg);
  void ClearFlag(uint8_t bits) {
    regs_[kIFR] &= uint8_t(~bits);
    UpdateInterrupt();
  }

  C64_Drive1541* drive_;
  uint8_t ddra_ = 0, ddrb_ = 0, ira_ = 0, ora_ = 0, orb_ = 0;
  uint8_t regs_[16] = {};
  uint16_t t1_counter_ = 0;
  uint8_t t1_latch_low_ = 0, t1_latch_high_ = 0;
  uint16_t t2_counter_ = 0;
  uint8_t t2_latch_low_ = 0;
  bool t1_fired_ = false, t2_fired_ = false;
};

// Serial-bus side: port B carries ATN in, CLK and DATA in and out, the ATN
// acknowledge and the device-number jumpers.
class C64_VIA1 final : public C64_VIA6522 {
 public:
  using C64_VIA6522::C64_VIA6522;
  uint8_t Read(uint32_t reg) override;
  void Write(uint32_t reg, uint8_t value) override;
};

// Disk side: port B has SYNC, write protect, LED, motor, stepper and speed
// zone; port A is the byte under the head.
class C64_VIA2 final : public C64_VIA6522 {
 public:
  using C64_VIA6522::C64_VIA6522;
  uint8_t Read(uint32_t reg) override;
  void Write(uint32_t reg, uint8_t value) override;
};
