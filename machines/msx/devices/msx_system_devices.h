// Small I/O devices of the MSX2+ and turbo R: the F4 boot flag, the turbo R
// LED port and 255 kHz timer, the S1990 system controller (Z80/R800 switch,
// ROM-in-DRAM mode), the Kanji character ROM and the printer port.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/framework/zk_device.h"

class MSX;

class MSX_F4Device : public MSX_Device_Interface {
 public:
  MSX_F4Device(ZK_Machine* machine, bool inverted);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override { return register_; }
  void Reset() override { register_ = inverted_ ? 0xFF : 0x00; }
  void SaveState(File* file) override;
  void LoadState(File* file) override;

  uint8_t inverted_;
  uint8_t register_ = 0;
};

class MSX_TurboRIO : public MSX_Device_Interface {
 public:
  explicit MSX_TurboRIO(ZK_Machine* machine) : MSX_Device_Interface(machine, "TURBOR_IO") {}
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override { return 0; }
};

class MSX_TurboRTimer : public MSX_Device_Interface {
 public:
  static constexpr uint64_t kCountsPerSecond = 255682;

  explicit MSX_TurboRTimer(ZK_Machine* machine);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;

  uint32_t counter_ = 0;
  uint32_t last_time_ = 0;
  uint32_t remainder_ = 0;
};

class MSX_S1990 : public MSX_Device_Interface {
 public:
  explicit MSX_S1990(ZK_Machine* machine);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  uint8_t index_ = 0;
  uint8_t register6_ = 0;

 private:
  void SetRegister6(uint8_t value);
};

class MSX_Kanji : public MSX_Device_Interface {
 public:
  static constexpr uint32_t kLevel2Size = 0x40000;

  // Copies the ROM image.
  MSX_Kanji(ZK_Machine* machine, const uint8_t* image, uint32_t size);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;

  std::vector<uint8_t> rom_;
  uint32_t level1_address_ = 0;
  uint32_t level2_address_ = 0x20000;
};

// The printer port over the interface board's general lines. Without a board
// the lines read high: the printer is always busy.
class MSX_Printer : public MSX_Device_Interface {
 public:
  explicit MSX_Printer(ZK_Machine* machine);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override { status_ = strobe_ = 0; }

  uint32_t status_ = 0;
  uint32_t strobe_ = 0;
  // The word last driven onto the general lines.
  uint32_t output_ = 0;
};
