// Stand-ins for the C64 chips that are not part of the engine yet. They keep
// the machine's seams in place: the VIC-II stand-in ends the frame every
// 63 x 312 cycles and holds what the CPU writes to its registers. The real
// chips replace them one for one.
#pragma once
#include <cstdint>

class C64;

// STAND-IN for the VIC-II: frame timing only, no picture and no bus fetches.
class C64_VicStandIn {
 public:
  static constexpr uint32_t kCyclesPerLine = 63;
  static constexpr uint32_t kLines = 312;

  explicit C64_VicStandIn(C64* machine) : machine_(machine) {}

  void Reset();
  // One cycle; the last cycle of the last line ends the frame.
  void Step();
  uint8_t ReadRegister(uint32_t reg) const { return registers_[reg & 0x3F]; }
  void WriteRegister(uint32_t reg, uint8_t value) { registers_[reg & 0x3F] = value; }

  uint32_t GetFrameCounter() const { return frame_counter_; }
  uint8_t GetLastFetched() const { return last_fetched_; }
  void SetLastFetched(uint8_t value) { last_fetched_ = value; }
  uint32_t GetBankBase() const { return bank_base_; }
  void SetBankBase(uint32_t base) { bank_base_ = base; }

 private:
  C64* machine_;
  uint8_t registers_[64] = {};
  uint32_t cycle_ = 0;
  uint32_t line_ = 0;
  uint32_t frame_counter_ = 0;
  uint8_t last_fetched_ = 0;
  uint32_t bank_base_ = 0;
};

// The serial bus as far as the C64 drives it: ATN, CLK and DATA pulled low
// by CIA 2's port A. The drive's side joins with the 1541.
class C64_SerialBus {
 public:
  void Reset() {
    c64_lines_ = 0;
    countdown_ = 0;
  }
  // Lines the C64 pulls low: its DDRA bit and its PRA bit both 1.
  void SetC64Port(uint8_t pra, uint8_t ddra) { c64_lines_ = uint8_t(pra & ddra & 0x38); }
  // Levels, 1 = released.
  uint8_t GetAtn() const { return (c64_lines_ & 0x08) ? 0 : 1; }
  uint8_t GetClk() const { return (c64_lines_ & 0x10) ? 0 : 1; }
  uint8_t GetData() const { return (c64_lines_ & 0x20) ? 0 : 1; }
  // Counted down once per frame while above 0.
  void FrameTick() {
    if (countdown_ > 0) --countdown_;
  }

  int32_t countdown_ = 0;

 private:
  uint8_t c64_lines_ = 0;
};
