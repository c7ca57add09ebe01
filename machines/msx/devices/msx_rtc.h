// The RP5C01 clock chip on ports B4/B5: four blocks of thirteen nibble
// registers (the running clock, the alarm and 12/24-hour setting, two blocks
// of battery memory) over a clock that starts from the host's local time and
// advances with emulated time.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class MSX_RTC : public MSX_Device_Interface {
 public:
  static constexpr uint32_t kSubSeconds = 16384;

  explicit MSX_RTC(ZK_Machine* machine);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  uint8_t mode_ = 8;
  uint8_t test_ = 0;
  uint8_t reset_ = 0;
  uint8_t registers_[4][13] = {};
  uint32_t last_time_ = 0;
  uint32_t remainder_ = 0;
  uint32_t sub_seconds_ = 0;
  int32_t seconds_ = 0, minutes_ = 0, hours_ = 0, day_of_week_ = 0, day_ = 0, month_ = 0, year_ = 0, leap_ = 0;
  uint8_t index_ = 0;

 private:
  void Update();
  void ClockToRegisters();
  void RegistersToClock();
  bool TwelveHour() const { return registers_[1][10] == 0; }
};
