// The MSX's PPI: an 8255 whose port A selects the primary slots, port B reads
// the keyboard row chosen by port C bits 0-3, and port C bits 4, 6 and 7 drive
// the cassette motor, the CAPS LED and the key click. It owns the keyboard
// matrix and the map from host key codes to matrix positions.
#pragma once
#include <cstdint>

#include "machines/msx/devices/msx_i8255.h"

class MSX;

class MSX_PPI : public MSX_Device_Interface, public MSX_I8255_Interface {
 public:
  static constexpr uint32_t kRows = 16;

  explicit MSX_PPI(MSX* machine);
  ~MSX_PPI() override;

  void WriteIO(uint16_t port, uint8_t value) override { chip_->WriteIO(port, value); }
  uint8_t ReadIO(uint16_t port) override { return chip_->ReadIO(port); }
  void Reset() override;

  void PressKey(uint8_t code);
  // Code 0 releases every key.
  void ReleaseKey(uint8_t code);
  uint8_t GetRow(uint32_t row) const { return matrix_[row & 15]; }

  // MSX_I8255_Interface
  void WriteA(uint8_t value) override;
  uint8_t ReadB() override { return matrix_[keyboard_row_ & 15]; }
  void WriteCLow(uint8_t value) override { keyboard_row_ = value; }
  void WriteCHigh(uint8_t value) override;

  MSX_I8255* GetChip() const { return chip_; }

 private:
  MSX* msx_;
  MSX_I8255* chip_;
  uint8_t keyboard_row_ = 0;
  uint32_t port_a_copy_ = 0xFFFFFFFF;
  uint32_t port_c_high_copy_ = 0xFFFFFFFF;
  uint8_t matrix_[kRows];
  uint8_t key_map_[256][2];
};
