// The C64's address decoder: RAM, the ROM image, the 6510's processor port
// and the I/O chips, by the bank configuration the port selects. Every CPU
// access goes through it; the VIC-II reads memory directly.
#pragma once
#include <cstdint>

#include "machines/c64/c64.h"

class C64_MemoryMap {
 public:
  enum PageKind : int32_t { kRam = 1, kRom = 2, kIO = 3, kPortPage = 6 };

  explicit C64_MemoryMap(C64* machine) : machine_(machine) {}

  // Inline, with the I/O and port pages out of line: every CPU access comes here.
  uint8_t Read(uint16_t address) {
    const int32_t kind = read_kind_[address >> 12];
    if (kind == kRam) return RamData()[address];
    if (kind == kRom) return RomData()[address];
    return ReadOther(address);
  }
  void Write(uint16_t address, uint8_t value) {
    if (write_kind_[address >> 12] == kRam)
      RamData()[address] = value;
    else
      WriteOther(address, value);
  }
  void Reset();

  uint8_t GetDDR() const { return ddr_; }
  uint8_t GetData() const { return data_; }
  uint8_t GetLevels() const { return levels_; }
  int32_t GetReadKind(uint32_t page) const { return read_kind_[page & 15]; }
  int32_t GetWriteKind(uint32_t page) const { return write_kind_[page & 15]; }
  // The bank configuration now selected, 0-7.
  uint32_t GetConfiguration() const { return uint32_t(~ddr_ | data_) & 7; }

 private:
  uint8_t* RamData() const;
  const uint8_t* RomData() const;
  uint8_t ReadOther(uint16_t address);
  void WriteOther(uint16_t address, uint8_t value);
  uint8_t ReadIO(uint16_t address);
  void WriteIO(uint16_t address, uint8_t value);
  uint8_t ReadPort();
  void WritePort(uint16_t address, uint8_t value);
  void UpdateBanks();

  C64* machine_;
  int32_t read_kind_[16] = {};
  int32_t write_kind_[16] = {};
  uint8_t levels_ = 0x1F;
  uint8_t data_ = 0;
  uint8_t ddr_ = 0;
};

inline uint8_t* C64_MemoryMap::RamData() const { return machine_->GetRam().GetData(); }
inline const uint8_t* C64_MemoryMap::RomData() const { return machine_->GetRom().GetData(); }
