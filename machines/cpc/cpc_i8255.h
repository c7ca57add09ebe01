// The CPC's 8255 PPI on ports F4xx-F7xx and the AY-3-8910 behind it: port A
// is the AY's data bus, port B reads VSYNC, the maker's number, 50 Hz and the
// tape, port C selects the keyboard line, runs the cassette motor and drives
// the AY's bus function.
#pragma once
#include <cstdint>

#include "machines/chips/psg/zk_psg.h"
#include "machines/framework/zk_device.h"

class CPC;
class CPC_Keyboard;

// The framework's AY at the CPC's 1 MHz, its port A wired to the keyboard lines.
class CPC_AY8910 : public ZK_PSG {
 public:
  CPC_AY8910(ZK_Machine* machine, CPC_Keyboard* keyboard);
  uint8_t ReadPort(uint32_t port) override;
  void WritePort(uint32_t, uint8_t) override {}
  void SelectRegister(uint8_t value) { latch_ = uint8_t(value & 0x0F); }

 private:
  CPC_Keyboard* keyboard_;
};

class CPC_I8255 : public ZK_Device_Interface {
 public:
  static constexpr uint8_t kManufacturer = 7;
  static constexpr uint8_t kResetControl = 0x9B;
  static constexpr uint8_t kPortCInput = 0x2F;
  static constexpr uint8_t kPortBInput = 0x1E;  // maker 7 in bits 1-3, 50 Hz in bit 4

  explicit CPC_I8255(CPC* machine);

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  uint8_t GetLatchA() const { return latch_a_; }
  uint8_t GetLatchB() const { return latch_b_; }
  uint8_t GetLatchC() const { return latch_c_; }
  uint8_t GetOutA() const { return out_a_; }
  uint8_t GetOutB() const { return out_b_; }
  uint8_t GetOutC() const { return out_c_; }
  uint8_t GetMaskA() const { return mask_a_; }
  uint8_t GetMaskB() const { return mask_b_; }
  uint8_t GetMaskC() const { return mask_c_; }
  uint8_t GetControl() const { return control_; }
  uint8_t GetLastAYValue() const { return ay_value_; }

 private:
  void WriteControl(uint8_t value);
  void UpdatePortC();
  uint8_t ReadPortB();

  CPC* cpc_;
  uint8_t latch_a_ = 0, latch_b_ = 0, latch_c_ = 0;
  uint8_t out_a_ = 0xFF, out_b_ = 0xFF, out_c_ = 0xFF;
  uint8_t ay_value_ = 0xFF;
  uint8_t input_b_ = kPortBInput, input_c_ = kPortCInput;
  uint8_t mask_a_ = 0xFF, mask_b_ = 0xFF, mask_c_ = 0xFF;
  uint8_t control_ = kResetControl;
};
