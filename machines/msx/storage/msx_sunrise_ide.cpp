// The IDE cartridge and its two ATA disks.
#include "machines/msx/storage/msx_sunrise_ide.h"

#include <algorithm>
#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/msx/msx.h"

namespace {

constexpr uint8_t kStatusErr = 0x01;
constexpr uint8_t kStatusDrq = 0x08;
constexpr uint8_t kAbort = 0x04;
constexpr uint8_t kIdNotFound = 0x14;
constexpr uint8_t kUncorrectable = 0x44;
constexpr uint32_t kEmptyRomBytes = 524288;
constexpr uint32_t kRomBankBytes = 16384;

void PutWord(uint8_t* block, uint32_t word, uint16_t value) {
  block[word * 2] = uint8_t(value);
  block[word * 2 + 1] = uint8_t(value >> 8);
}

uint8_t Reverse8(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r | (((v >> i) & 1) << (7 - i)));
  return r;
}

}  // namespace

// ---- Disk ----

MSX_IDEDisk::MSX_IDEDisk(MSX* machine, int32_t drive) : machine_(machine), buffer_(kBufferBytes), drive_(drive) {}

MSX_DiskManager* MSX_IDEDisk::Disks() const { return machine_ ? machine_->GetDiskManager() : nullptr; }

bool MSX_IDEDisk::HoldsImage() const {
  MSX_DiskManager* disks = Disks();
  return disks && disks->IsDiskInserted(drive_);
}

uint32_t MSX_IDEDisk::Capacity() const {
  MSX_DiskManager* disks = Disks();
  const MSX_DiskManager::Drive* d = disks ? disks->GetDrive(drive_) : nullptr;
  return d && d->sectors_per_track > 0 ? uint32_t(d->sectors_per_track) : 0;
}

uint32_t MSX_IDEDisk::Lba() const {
  return uint32_t(device_head_ & 0x0F) << 24 | uint32_t(lba_high_) << 16 | uint32_t(lba_mid_) << 8 | lba_low_;
}

void MSX_IDEDisk::Reset() {
  error_ = 1;
  sector_count_ = 1;
  lba_low_ = 1;
  lba_mid_ = 0;
  lba_high_ = 0;
  device_head_ = 0;
  status_ = 0x50;
  features_ = 0;
  StopTransfers();
}

void MSX_IDEDisk::StopTransfers() {
  reading_ = false;
  writing_ = false;
  words_remaining_ = 0;
  buffer_index_ = 0;
}

void MSX_IDEDisk::Fail(uint8_t code) {
  error_ = code;
  status_ = uint8_t((status_ & ~kStatusDrq) | kStatusErr);
  StopTransfers();
}

uint8_t MSX_IDEDisk::ReadRegister(uint32_t reg) {
  if (!HoldsImage()) return 0x7F;
  switch (reg) {
    case 1: return error_;
    case 2: return sector_count_;
    case 3: return lba_low_;
    case 4: return lba_mid_;
    case 5: return lba_high_;
    case 6: return device_head_;
    case 7: return status_;
    default: return 0x7F;
  }
}

void MSX_IDEDisk::WriteRegister(uint32_t reg, uint8_t value) {
  if (!HoldsImage()) return;
  switch (reg) {
    case 1: features_ = value; break;
    case 2: sector_count_ = value; break;
    case 3: lba_low_ = value; break;
    case 4: lba_mid_ = value; break;
    case 5: lba_high_ = value; break;
    case 6: device_head_ = value; break;
    case 7:
      status_ &= uint8_t(~(kStatusErr | kStatusDrq));
      StopTransfers();
      RunCommand(value);
      break;
    default: break;
  }
}

uint16_t MSX_IDEDisk::ReadData() {
  if (!HoldsImage() || !reading_) return 0x7F7F;
  if (buffer_index_ + 1 >= kBufferBytes) {
    StopTransfers();
    return 0x7F7F;
  }
  const uint16_t value = uint16_t(buffer_[buffer_index_] | buffer_[buffer_index_ + 1] << 8);
  buffer_index_ += 2;
  if (--words_remaining_ == 0) {
    status_ &= uint8_t(~kStatusDrq);
    reading_ = false;
  }
  return value;
}

void MSX_IDEDisk::WriteData(uint16_t value) {
  if (!HoldsImage() || !writing_) return;
  buffer_[buffer_index_++] = uint8_t(value);
  buffer_[buffer_index_++] = uint8_t(value >> 8);
  --words_remaining_;
  if (buffer_index_ == 512) {
    if (Disks()->WriteSector(drive_, buffer_.data(), int32_t(write_lba_ + 1), 0, 0, 0) != MSX_DiskManager::kWritten) {
      Fail(kUncorrectable);
      return;
    }
    ++write_lba_;
    buffer_index_ = 0;
  }
  if (words_remaining_ == 0) {
    status_ &= uint8_t(~kStatusDrq);
    writing_ = false;
  }
}

void MSX_IDEDisk::ReadSectors() {
  const uint32_t n = sector_count_ ? sector_count_ : 256;
  const uint32_t lba = Lba();
  if (uint64_t(lba) + n > Capacity()) {
    Fail(kIdNotFound);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    int32_t size = 0;
    if (Disks()->ReadSector(drive_, buffer_.data() + 512 * i, int32_t(lba + 1 + i), 0, 0, 0, &size) != 0) {
      Fail(kUncorrectable);
      return;
    }
  }
  status_ |= kStatusDrq;
  words_remaining_ = n * 256;
  buffer_index_ = 0;
  reading_ = true;
}

void MSX_IDEDisk::StartWrite() {
  const uint32_t n = sector_count_ ? sector_count_ : 256;
  if (uint64_t(Lba()) + n > Capacity()) {
    Fail(kIdNotFound);
    return;
  }
  write_lba_ = Lba();
  words_remaining_ = n * 256;
  status_ |= kStatusDrq;
  buffer_index_ = 0;
  writing_ = true;
}

void MSX_IDEDisk::Identify() {
  uint8_t* block = buffer_.data();
  if (Disks()->ReadSector(drive_, block, -1, 0, 0, 0, nullptr) != 0) {
    Fail(kUncorrectable);
    return;
  }
  const uint32_t n = Capacity();
  static const uint8_t kSerial[20] = {0x30, 0x73, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x00, 0x31,
                                      ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' '};
  static const uint8_t kFirmware[8] = {0x31, 0x76, ' ', ' ', ' ', ' ', ' ', ' '};
  static const char kModel[10] = {'K', 'R', 'U', 'V', 'A', ' ', 'H', 'D', 'D', '\0'};
  PutWord(block, 1, uint16_t(n / 512));
  PutWord(block, 3, 16);
  PutWord(block, 6, 32);
  std::memcpy(block + 20, kSerial, sizeof kSerial);
  std::memcpy(block + 46, kFirmware, sizeof kFirmware);
  // ATA text: the two bytes of each word swapped.
  std::memset(block + 54, ' ', 40);
  for (int i = 0; i < 10; i += 2) {
    block[54 + i] = uint8_t(kModel[i + 1]);
    block[54 + i + 1] = uint8_t(kModel[i]);
  }
  PutWord(block, 47, 0x8010);
  PutWord(block, 49, 0x0A00);
  PutWord(block, 60, uint16_t(n));
  PutWord(block, 61, uint16_t(n >> 16));
  status_ |= kStatusDrq;
  words_remaining_ = 256;
  buffer_index_ = 0;
  reading_ = true;
}

void MSX_IDEDisk::RunCommand(uint8_t command) {
  if (command >= 0x10 && command <= 0x1F) {
    status_ &= uint8_t(~(kStatusErr | kStatusDrq));
    error_ = 0;
    StopTransfers();
    lba_mid_ = 0;
    lba_high_ = 0;
    return;
  }
  switch (command) {
    case 0x08: Fail(kAbort); break;
    case 0x20: ReadSectors(); break;
    case 0x30: StartWrite(); break;
    case 0x90:
      error_ = 1;
      sector_count_ = 1;
      lba_low_ = 1;
      lba_mid_ = 0;
      lba_high_ = 0;
      device_head_ = 0;
      break;
    case 0x91: break;
    case 0xEC: Identify(); break;
    case 0xEF:
      if (features_ != 0x03) Fail(kAbort);
      break;
    case 0xF8: {
      const uint32_t n = Capacity();
      lba_low_ = uint8_t(n);
      lba_mid_ = uint8_t(n >> 8);
      lba_high_ = uint8_t(n >> 16);
      device_head_ = uint8_t((n >> 24) & 0x0F);
      break;
    }
    default: Log("HDD_IDE(%d) CMD NOT IMPLEMENTED:%x", int(drive_), unsigned(command)); break;
  }
}

// ---- Mapper ----

MSX_Mapper_SunriseIDE::MSX_Mapper_SunriseIDE(MSX* machine, QEN_Array* pages)
    : MSX_Mapper(machine, pages), master_(machine, 2), slave_(machine, 3) {
  Buffer image;
  uint32_t size = 0;
  if (ZK_LoadFile(machine->GetPath("roms") + kRomFile, &image, 0)) size = image.GetSize();
  uint32_t block = kRomBankBytes;
  while (block < size) block *= 2;
  if (size == 0) block = kEmptyRomBytes;
  rom_.assign(block, 0xFF);
  if (size) std::memcpy(rom_.data(), image.GetData(), size);
  bank_mask_ = block / kRomBankBytes - 1;
  Reset();
}

void MSX_Mapper_SunriseIDE::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  for (uint32_t page = 0; page < 8; ++page) InstallIndirect(page);
}

void MSX_Mapper_SunriseIDE::Reset() {
  enabled_ = true;
  rom_offset_ = (255 & bank_mask_) * kRomBankBytes;
  current_ = 0;
  soft_reset_ = false;
  master_.Reset();
  slave_.Reset();
}

void MSX_Mapper_SunriseIDE::Write(uint16_t address, uint8_t value) {
  if ((address & 0xBF04) == 0x0104) {
    enabled_ = (value & 1) != 0;
    rom_offset_ = (Reverse8(value) & bank_mask_) * kRomBankBytes;
  } else if (enabled_ && (address & 0x3E00) == 0x3C00) {
    if (address & 1)
      Current().WriteData(uint16_t(value << 8 | latch_low_));
    else
      latch_low_ = value;
  } else if (enabled_ && (address & 0x3F00) == 0x3E00) {
    WriteInterface(address & 0x0F, value);
  }
}

uint32_t MSX_Mapper_SunriseIDE::Read(uint16_t address) {
  if (enabled_ && (address & 0x3E00) == 0x3C00) {
    if (address & 1) return latch_high_;
    const uint16_t word = Current().ReadData();
    latch_high_ = uint8_t(word >> 8);
    return uint8_t(word);
  }
  if (enabled_ && (address & 0x3F00) == 0x3E00) return ReadInterface(address & 0x0F);
  if (address >= 0x4000 && address < 0x8000) return rom_[(address & 0x3FFF) + rom_offset_];
  return 0xFF;
}

uint8_t MSX_Mapper_SunriseIDE::ReadInterface(uint32_t reg) {
  if (soft_reset_) return reg == 7 || reg == 14 ? 0xFF : 0x7F;
  if (reg == 14) reg = 7;
  if (reg == 0) return uint8_t(Current().ReadData());
  if (reg == 6) return uint8_t((current_ ? 0x10 : 0) | (Current().GetDeviceHead() & 0xEF));
  return Current().ReadRegister(reg);
}

void MSX_Mapper_SunriseIDE::WriteInterface(uint32_t reg, uint8_t value) {
  if (soft_reset_) {
    if (reg == 14 && !(value & 0x04)) soft_reset_ = false;
    return;
  }
  if (reg == 0) {
    Current().WriteData(uint16_t(value * 257));
  } else if (reg == 14 && (value & 0x04)) {
    soft_reset_ = true;
    master_.Reset();
    slave_.Reset();
  } else {
    if (reg == 6) current_ = (value >> 4) & 1;
    Current().WriteRegister(reg, value);
  }
}
