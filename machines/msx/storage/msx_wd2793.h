// The WD279x/WD179x floppy controller at register level over the machine's
// disk images. No timers: each register access first catches the head's
// stepping up with the CPU's clock, and DRQ is worked out when polled.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class MSX;
class MSX_DiskManager;

class MSX_WD2793 : public ZK_Device_Interface {
 public:
  enum Variant : int32_t { kWD1772 = 0, kWD1793 = 1, kWD2793 = 2 };

  MSX_WD2793(MSX* machine, int32_t variant);
  void Reset() override;

  void WriteCommand(uint8_t value);
  uint8_t ReadStatus();
  void WriteTrack(uint8_t value);
  uint8_t ReadTrack();
  void WriteSector(uint8_t value);
  uint8_t ReadSector();
  void WriteData(uint8_t value);
  uint8_t ReadData();
  bool PollDRQ();
  bool GetIRQ();
  // Lights the LED of the addressed drive.
  void SetMotor(bool on);
  void SetSide(uint32_t side) { side_ = uint16_t(side); }
  int32_t GetVariant() const { return variant_; }
  uint8_t GetHeadPosition() const { return head_position_; }
  int16_t GetDrive() const { return drive_; }

 private:
  static constexpr uint32_t kSectorBytes = 512;

  void UpdateStepping();
  void StartTypeI();
  void StartTypeII();
  void StartTypeIII();
  void ForceInterrupt();
  void FinishStepping();
  // Reads the sector register's sector into the buffer; false ends the command.
  bool LoadSector();
  void RecordNotFound();
  bool DrivePresent() const;
  bool DriveHoldsImage() const;
  uint32_t Now() const;
  MSX_DiskManager* Disks() const;

  MSX* msx_;
  int32_t variant_;
  uint8_t status_ = 0;
  uint8_t command_ = 3;
  uint8_t sector_ = 1;
  uint8_t track_ = 0;
  uint8_t data_ = 0;
  bool force_irq_ = false;
  bool irq_ = false;
  bool drq_ = false;
  bool data_ready_ = false;
  int16_t direction_ = 1;
  bool stepping_ = false;
  uint32_t steps_done_ = 0;
  bool head_loaded_ = false;
  uint32_t last_transfer_time_ = 0;
  uint32_t step_start_time_ = 0;
  uint32_t buffer_index_ = 0;
  uint32_t bytes_remaining_ = 0;
  int16_t drive_ = 0;
  uint8_t head_position_ = 0;
  uint16_t side_ = 0;
  uint16_t density_ = 0;
  uint8_t buffer_[kSectorBytes] = {};
};
