// Cartridges and devices with their own static RAM: the PAC, the Koei-style
// ASCII8 cartridge, the turbo R's Panasonic system mapper and the Matsushita
// switched-I/O SRAM. Their SRAM lives only in memory; no file is touched.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/framework/zk_device.h"
#include "machines/msx/memory/msx_mapper.h"

class MSX_Mapper_PACSRAM : public MSX_Mapper {
 public:
  static constexpr uint32_t kSramSize = 8192;

  MSX_Mapper_PACSRAM(MSX* machine, QEN_Array* pages);
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  bool IsSramEnabled() const { return enabled_; }

 private:
  uint8_t unlock1_ = 0, unlock2_ = 0;
  bool enabled_ = false;
  uint8_t sram_[kSramSize];
};

class MSX_Mapper_KoeiSRAM : public MSX_Mapper {
 public:
  static constexpr uint32_t kSramSize = 32768;

  MSX_Mapper_KoeiSRAM(MSX* machine, QEN_Array* pages);
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  uint8_t GetSramByte(uint32_t offset) const { return sram_[offset & (kSramSize - 1)]; }

 private:
  bool SramSeen(uint16_t address) const;
  uint32_t SramOffset(uint16_t address) const;

  uint32_t bank_mask_ = 0;
  uint32_t sram_flags_ = 0;
  uint8_t sram_[kSramSize];
};

// "PANASONICWX16", "PANASONIC16", "PANASONIC32", "PANASONICTRGT": ROM, SRAM
// and main-RAM banks in one space of 8 KB banks.
class MSX_Mapper_Panasonic : public MSX_Mapper {
 public:
  static constexpr uint32_t kUnset = 0xFFFF;

  MSX_Mapper_Panasonic(MSX* machine, QEN_Array* pages, uint32_t sram_size, uint32_t covered_pages);
  ~MSX_Mapper_Panasonic() override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void Reset() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  void OnMachineEvent(int32_t event, QEN_ScriptList* arguments) override;

  uint32_t GetRegister(uint32_t index) const { return registers_[index & 7]; }
  uint8_t GetSramByte(uint32_t offset) const { return sram_.empty() ? 0xFF : sram_[offset % sram_.size()]; }

 private:
  enum class Target { kSram, kRom, kRam, kEmpty };
  Target TargetOf(uint32_t bank, uint8_t** data);
  void SetRegister(uint32_t index, uint32_t bank);

  uint8_t empty_page_[8192];
  std::vector<uint8_t> sram_;
  uint8_t* data_[8] = {};
  uint32_t sram_bank_limit_;
  uint32_t covered_pages_;
  uint32_t registers_[8];
  uint8_t control_ = 0;
  bool dram_ = false;
};

class MSX_SRAMMatsuchita : public MSX_Device_Interface {
 public:
  static constexpr uint32_t kSramSize = 2048;

  explicit MSX_SRAMMatsuchita(ZK_Machine* machine);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  // The SRAM and the registers outlive a machine reset.
  void Reset() override {}
  uint8_t GetSramByte(uint32_t offset) const { return sram_[offset % kSramSize]; }

 private:
  uint8_t sram_[kSramSize];
  uint16_t address_ = 0;
  uint8_t low_nibble_ = 0, high_nibble_ = 0;
  uint8_t shift_ = 0;
  uint8_t flag_ = 0;
};
