// The 8255 parallel interface chip: three ports with latches and a control
// word that makes each group an input or an output. The owner supplies the
// inputs and takes the outputs through MSX_I8255_Interface.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class MSX_I8255_Interface {
 public:
  virtual ~MSX_I8255_Interface() = default;
  virtual uint8_t ReadA() { return 0xFF; }
  virtual void WriteA(uint8_t value) {}
  virtual uint8_t ReadB() { return 0xFF; }
  virtual void WriteB(uint8_t value) {}
  // Port C halves travel in bits 0-3.
  virtual uint8_t ReadCLow() { return 0xFF; }
  virtual void WriteCLow(uint8_t value) {}
  virtual uint8_t ReadCHigh() { return 0xFF; }
  virtual void WriteCHigh(uint8_t value) {}
};

class MSX_I8255 : public MSX_Device_Interface {
 public:
  MSX_I8255(ZK_Machine* machine, MSX_I8255_Interface* owner);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;

  uint8_t GetControl() const { return control_; }
  void SetControl(uint8_t control) { control_ = control; }
  uint8_t GetLatchC() const { return latch_c_; }

 private:
  void WritePortC(uint8_t value);

  MSX_I8255_Interface* owner_;
  uint8_t latch_a_ = 0, latch_b_ = 0, latch_c_ = 0;
  uint8_t control_ = 0x9B;
};
