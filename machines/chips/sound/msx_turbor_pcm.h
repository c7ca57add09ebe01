// The turbo R's 8-bit PCM unit: D/A values on the even port, control and a
// comparator bit on the odd one, and a free-running 15750 Hz counter that
// software paces its writes by. The sound goes out through its own DAC.
#pragma once
#include <cstdint>

#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_device.h"

class MSX_TurboRPCM : public MSX_Device_Interface {
 public:
  static constexpr uint32_t kCounterRate = 15750;

  explicit MSX_TurboRPCM(ZK_Machine* machine);
  ~MSX_TurboRPCM() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  ZK_DAC* GetDAC() const { return dac_; }
  uint8_t GetCounter() const { return counter_; }
  uint8_t GetControl() const { return control_; }
  uint8_t GetDacValue() const { return dac_value_; }
  uint8_t GetHoldValue() const { return hold_value_; }

 private:
  void UpdateCounter();

  ZK_DAC* dac_ = nullptr;
  uint8_t hold_value_ = 0x80;
  uint8_t dac_value_ = 0x80;
  uint8_t control_ = 0;
  uint8_t counter_ = 0;
  uint32_t last_time_ = 0;
  uint32_t remainder_ = 0;
};
