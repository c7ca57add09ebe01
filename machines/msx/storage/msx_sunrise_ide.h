// The IDE cartridge: a banked flash ROM and an ATA interface with a master
// and a slave disk, which are the hard-disk images of disk-manager drives 2
// and 3. Each disk runs the few ATA commands a disk driver needs, staging
// whole transfers in its buffer.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/msx/memory/msx_mapper.h"

class MSX_DiskManager;

class MSX_IDEDisk {
 public:
  static constexpr uint32_t kBufferBytes = 256 * 512;

  MSX_IDEDisk(MSX* machine, int32_t drive);
  void Reset();
  uint8_t ReadRegister(uint32_t reg);
  void WriteRegister(uint32_t reg, uint8_t value);
  uint16_t ReadData();
  void WriteData(uint16_t value);
  uint8_t GetDeviceHead() const { return device_head_; }
  int32_t GetDrive() const { return drive_; }

 private:
  bool HoldsImage() const;
  uint32_t Capacity() const;
  uint32_t Lba() const;
  void Fail(uint8_t code);
  void StopTransfers();
  void RunCommand(uint8_t command);
  void ReadSectors();
  void StartWrite();
  void Identify();
  MSX_DiskManager* Disks() const;

  MSX* machine_;
  uint8_t error_ = 1;
  uint8_t sector_count_ = 1;
  uint8_t lba_low_ = 1, lba_mid_ = 0, lba_high_ = 0;
  uint8_t device_head_ = 0;
  uint8_t status_ = 0x50;
  uint8_t features_ = 0;
  bool reading_ = false;
  bool writing_ = false;
  uint32_t words_remaining_ = 0;
  uint32_t write_lba_ = 0;
  uint32_t buffer_index_ = 0;
  std::vector<uint8_t> buffer_;
  int32_t drive_;
};

class MSX_Mapper_SunriseIDE : public MSX_Mapper {
 public:
  static constexpr const char* kRomFile = "msx/Nextor-2.1.0-beta2.SunriseIDE.rom";

  MSX_Mapper_SunriseIDE(MSX* machine, QEN_Array* pages);
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void Reset() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;

  bool IsEnabled() const { return enabled_; }
  uint32_t GetRomOffset() const { return rom_offset_; }
  uint32_t GetRomSize() const { return uint32_t(rom_.size()); }

 private:
  uint8_t ReadInterface(uint32_t reg);
  void WriteInterface(uint32_t reg, uint8_t value);
  MSX_IDEDisk& Current() { return current_ ? slave_ : master_; }

  std::vector<uint8_t> rom_;
  uint32_t bank_mask_ = 0;
  uint32_t rom_offset_ = 0;
  bool enabled_ = true;
  uint8_t latch_low_ = 0;
  uint8_t latch_high_ = 0;
  uint32_t current_ = 0;
  bool soft_reset_ = false;
  MSX_IDEDisk master_;
  MSX_IDEDisk slave_;
};
