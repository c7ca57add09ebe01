// Stand-ins for the C64 chips that are not part of the engine yet. They keep
// the machine's seams in place. The real chips replace them one for one.
#pragma once
#include <cstdint>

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
