// A flash ROM programmed with the AMD command sequences: unlock writes, then
// program (bits can only be cleared), sector erase or chip erase. Writes are
// kept in a short history that is matched against the sequences.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/framework/zk_device.h"

class MSX_AMDFlash : public MSX_Device_Interface {
 public:
  static constexpr uint32_t kSize = 0x80000;
  static constexpr uint32_t kSectorSize = 0x10000;
  static constexpr uint32_t kHistoryLength = 8;

  struct Command {
    uint32_t address = 0;
    uint8_t value = 0;
  };

  // kSize bytes of FFh with the image copied over their start.
  MSX_AMDFlash(ZK_Machine* machine, const uint8_t* image, uint32_t image_size);
  void Reset() override;
  void SaveState(File* file) override;
  // Leaves the flash as it was when the state does not hold a sound one.
  void LoadState(File* file) override;

  uint8_t Read(uint32_t address) const { return data_[address & (data_.size() - 1)]; }
  void Write(uint32_t address, uint8_t value);

  uint32_t GetSize() const { return uint32_t(data_.size()); }
  bool IsAutoselect() const { return autoselect_ != 0; }
  uint32_t GetHistoryCount() const { return history_count_; }
  // A set bit n keeps sector n from programming and erasing.
  void SetProtection(uint32_t mask) { protection_ = mask; }

 private:
  bool Protected(uint32_t address) const;
  // Whether the first count entries of the history follow the sequence.
  bool Matches(uint32_t sequence, uint32_t count) const;
  void Run(uint32_t sequence);

  std::vector<uint8_t> data_;
  uint32_t unlock1_ = 0xAAA, unlock2_ = 0x555;
  uint32_t autoselect_ = 0;
  uint32_t sector_size_ = kSectorSize;
  Command history_[kHistoryLength];
  uint32_t history_count_ = 0;
  uint32_t protection_ = 0;
  QEN_String flash_name_;
};
