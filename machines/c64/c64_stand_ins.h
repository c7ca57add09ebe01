// Stand-ins for the C64 chips that are not part of the engine yet. They keep
// the machine's seams in place: the VIC-II stand-in ends the frame every
// 63 x 312 cycles and holds what the CPU writes to its registers; the SID
// stand-in holds its registers and makes no sound. The real chips replace
// them one for one.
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

// STAND-IN for the SID: its registers, silent.
class C64_SidStandIn {
 public:
  void Reset() {
    for (uint8_t& r : registers_) r = 0;
  }
  // The SID's write-only registers read back as 0 on this stand-in.
  uint8_t ReadRegister(uint32_t) const { return 0; }
  void WriteRegister(uint32_t reg, uint8_t value) { registers_[reg & 0x1F] = value; }
  uint8_t GetRegister(uint32_t reg) const { return registers_[reg & 0x1F]; }

 private:
  uint8_t registers_[32] = {};
};
