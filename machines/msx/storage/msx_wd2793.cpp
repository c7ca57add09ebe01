// The WD2793 floppy controller.
#include "machines/msx/storage/msx_wd2793.h"

#include <cstring>

#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/zk_cpu.h"
#include "machines/msx/msx.h"

namespace {

constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kDrqBit = 0x02;
constexpr uint8_t kRecordNotFound = 0x10;
constexpr uint32_t kLedDriveA = 4;
constexpr uint32_t kLedDriveB = 3;

// Steps per second by the two low bits of a type I command.
constexpr uint32_t kStepRates[4] = {200, 100, 66, 50};

bool IsReadSector(uint8_t command) { return (command & 0xE0) == 0x80; }
bool IsWriteSector(uint8_t command) { return (command & 0xE0) == 0xA0; }
bool IsWriteTrack(uint8_t command) { return (command & 0xF0) == 0xF0; }

}  // namespace

MSX_WD2793::MSX_WD2793(MSX* machine, int32_t variant)
    : ZK_Device_Interface(machine, "WD2793"), msx_(machine), variant_(variant) {
  Reset();
}

MSX_DiskManager* MSX_WD2793::Disks() const { return msx_ ? msx_->GetDiskManager() : nullptr; }

uint32_t MSX_WD2793::Now() const {
  ZK_CPU* cpu = msx_ ? msx_->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

bool MSX_WD2793::DrivePresent() const {
  MSX_DiskManager* disks = Disks();
  return disks && disks->IsDrivePresent(drive_) != 0;
}

bool MSX_WD2793::DriveHoldsImage() const {
  MSX_DiskManager* disks = Disks();
  return disks && disks->IsDiskInserted(drive_) != 0;
}

void MSX_WD2793::Reset() {
  stepping_ = false;
  step_start_time_ = 0;
  buffer_index_ = 0;
  bytes_remaining_ = 0;
  track_ = 0;
  data_ = 0;
  irq_ = false;
  drq_ = false;
  force_irq_ = false;
  head_loaded_ = false;
  drive_ = 0;
  head_position_ = 0;
  last_transfer_time_ = 0;
  data_ready_ = false;
  direction_ = 1;
  steps_done_ = 0;
  status_ = 0;
  command_ = 3;
  sector_ = 1;
  side_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  if (msx_) {
    msx_->SetLed(kLedDriveA, false);
    msx_->SetLed(kLedDriveB, false);
  }
}

void MSX_WD2793::FinishStepping() {
  status_ &= uint8_t(~kBusy);
  irq_ = true;
  stepping_ = false;
}

void MSX_WD2793::UpdateStepping() {
  if (!stepping_) return;
  const uint32_t clock = msx_->GetMasterClock();
  if (clock == 0) return;
  const uint64_t due = uint64_t(Now() - step_start_time_) * kStepRates[command_ & 3] / clock;
  const bool restore_or_seek = (command_ & 0xE0) == 0;
  while (steps_done_ < due) {
    ++steps_done_;
    if (restore_or_seek || (command_ & 0x10)) track_ = uint8_t(track_ + direction_);
    const bool present = DrivePresent();
    if (present) {
      if (direction_ > 0 && head_position_ < 255) ++head_position_;
      if (direction_ < 0 && head_position_ > 0) --head_position_;
    }
    if (!restore_or_seek) {
      FinishStepping();
      return;
    }
    if (direction_ < 0 && present && head_position_ == 0) {
      track_ = 0;
      FinishStepping();
      return;
    }
    if (track_ == data_) {
      FinishStepping();
      return;
    }
  }
}

void MSX_WD2793::WriteCommand(uint8_t value) {
  UpdateStepping();
  command_ = value;
  irq_ = force_irq_;
  switch (value >> 4) {
    case 0xD: ForceInterrupt(); break;
    case 0xC:
    case 0xE:
    case 0xF: StartTypeIII(); break;
    default:
      if (value & 0x80)
        StartTypeII();
      else
        StartTypeI();
      break;
  }
}

void MSX_WD2793::StartTypeI() {
  drq_ = false;
  head_loaded_ = (command_ & 0x08) != 0;
  status_ = uint8_t((status_ & ~0x18) | kBusy);
  switch (command_ >> 4) {
    case 0x0:
      track_ = 0xFF;
      data_ = 0;
      direction_ = -1;
      break;
    case 0x1:
      if (data_ == track_) {
        status_ &= uint8_t(~kBusy);
        irq_ = true;
        return;
      }
      direction_ = data_ < track_ ? -1 : 1;
      break;
    case 0x4:
    case 0x5: direction_ = 1; break;
    case 0x6:
    case 0x7: direction_ = -1; break;
    default: break;  // step keeps the last direction
  }
  stepping_ = true;
  steps_done_ = 0;
  step_start_time_ = Now();
}

void MSX_WD2793::StartTypeII() {
  drq_ = false;
  data_ready_ = false;
  status_ = uint8_t((status_ & ~0x74) | kBusy);
  head_loaded_ = true;
  if (!DriveHoldsImage()) {
    status_ &= uint8_t(~kBusy);
    irq_ = true;
    return;
  }
  if (IsReadSector(command_)) {
    LoadSector();
    return;
  }
  drq_ = true;
  buffer_index_ = 0;
  const int32_t size = Disks()->GetSectorSize(drive_, side_, head_position_, density_);
  bytes_remaining_ = size > 0 && size <= int32_t(kSectorBytes) ? uint32_t(size) : kSectorBytes;
}

void MSX_WD2793::StartTypeIII() {
  drq_ = false;
  data_ready_ = false;
  status_ = uint8_t((status_ & ~0x34) | kBusy);
  head_loaded_ = true;
  if (!DriveHoldsImage()) {
    status_ &= uint8_t(~kBusy);
    irq_ = true;
    return;
  }
  // Read address and read track deliver no bytes; write track ends in the DRQ poll.
  if (!IsWriteTrack(command_)) {
    status_ &= uint8_t(~kBusy);
    irq_ = true;
  }
  drq_ = true;
}

void MSX_WD2793::ForceInterrupt() {
  if ((command_ & 0x0F) == 0) force_irq_ = false;
  if (command_ & 0x08) force_irq_ = true;
  status_ &= uint8_t(~kBusy);
  drq_ = false;
}

void MSX_WD2793::RecordNotFound() {
  irq_ = true;
  status_ = uint8_t((status_ & ~kBusy) | kRecordNotFound);
}

bool MSX_WD2793::LoadSector() {
  int32_t size = 0;
  // Sectors count from 1: sector 0 would address the track before.
  const bool missing =
      sector_ == 0 || Disks()->ReadSector(drive_, buffer_, sector_, side_, head_position_, density_, &size) != 0;
  if (missing || head_position_ != track_) {
    RecordNotFound();
    return false;
  }
  buffer_index_ = 0;
  drq_ = false;
  data_ready_ = false;
  last_transfer_time_ = Now();
  bytes_remaining_ = size > 0 && size <= int32_t(kSectorBytes) ? uint32_t(size) : kSectorBytes;
  return true;
}

uint8_t MSX_WD2793::ReadStatus() {
  UpdateStepping();
  if ((command_ & 0x80) && (command_ & 0xF0) != 0xD0) {
    status_ = uint8_t((status_ & ~kDrqBit) | (PollDRQ() ? kDrqBit : 0));
  } else {
    status_ &= 0x99;
    if (DrivePresent()) {
      const uint32_t clock = msx_->GetMasterClock();
      // The index hole: low for 2 of 32 parts of a fifth of a second.
      if (DriveHoldsImage() && clock && ((uint64_t(Now()) * 160 / clock) & 0x1E) != 0) status_ |= 0x02;
      if (head_position_ == 0) status_ |= 0x04;
      if (head_loaded_) status_ |= 0x20;
    } else {
      status_ |= 0x40;
    }
  }
  if (DriveHoldsImage())
    status_ &= 0x7F;
  else
    status_ |= 0x80;
  irq_ = force_irq_;
  return status_;
}

void MSX_WD2793::WriteTrack(uint8_t value) {
  UpdateStepping();
  track_ = value;
}

uint8_t MSX_WD2793::ReadTrack() {
  UpdateStepping();
  return track_;
}

void MSX_WD2793::WriteSector(uint8_t value) {
  UpdateStepping();
  sector_ = value;
}

uint8_t MSX_WD2793::ReadSector() {
  UpdateStepping();
  return sector_;
}

uint8_t MSX_WD2793::ReadData() {
  UpdateStepping();
  if (!IsReadSector(command_) || !(status_ & kBusy) || bytes_remaining_ == 0) return data_;
  data_ = buffer_[buffer_index_ % kSectorBytes];
  ++buffer_index_;
  if (--bytes_remaining_ == 0) {
    if (command_ & 0x10) {
      ++sector_;
      LoadSector();
    } else {
      status_ &= uint8_t(~(kBusy | kDrqBit));
      irq_ = true;
      drq_ = false;
    }
  }
  return data_;
}

void MSX_WD2793::WriteData(uint8_t value) {
  UpdateStepping();
  data_ = value;
  // Bytes after the command ended would write the sector again.
  if (!IsWriteSector(command_) || !(status_ & kBusy) || bytes_remaining_ == 0) return;
  buffer_[buffer_index_ % kSectorBytes] = value;
  ++buffer_index_;
  if (--bytes_remaining_ != 0) return;
  last_transfer_time_ = Now();
  const int result = sector_ == 0 ? MSX_DiskManager::kRefused
                                  : Disks()->WriteSector(drive_, buffer_, sector_, side_, head_position_, density_);
  buffer_index_ = 0;
  const int32_t size = Disks()->GetSectorSize(drive_, side_, head_position_, density_);
  bytes_remaining_ = size > 0 && size <= int32_t(kSectorBytes) ? uint32_t(size) : kSectorBytes;
  if (result != MSX_DiskManager::kWritten || head_position_ != track_) {
    RecordNotFound();
    return;
  }
  if (command_ & 0x10) {
    ++sector_;
    return;
  }
  status_ &= uint8_t(~(kBusy | kDrqBit));
  irq_ = true;
  drq_ = false;
}

bool MSX_WD2793::PollDRQ() {
  UpdateStepping();
  const uint32_t clock = msx_->GetMasterClock();
  if (IsWriteTrack(command_) && ((status_ & kBusy) || data_ready_)) {
    const uint32_t t = clock >= 5 ? (Now() - last_transfer_time_) / (clock / 5) : 0;
    if (data_ready_) drq_ = true;
    if (t >= 1) data_ready_ = true;
    if (t >= 2) {
      irq_ = true;
      drq_ = false;
      status_ &= uint8_t(~kBusy);
      buffer_index_ = 0;
      bytes_remaining_ = 0;
    }
    return drq_;
  }
  if (IsReadSector(command_) && (status_ & kBusy)) {
    const uint32_t t = clock >= 25 ? (Now() - last_transfer_time_) / (clock / 25) : 0;
    if (data_ready_) drq_ = true;
    const bool result = drq_;
    if (t >= 1) data_ready_ = true;
    return result;
  }
  return drq_;
}

bool MSX_WD2793::GetIRQ() {
  UpdateStepping();
  return irq_;
}

void MSX_WD2793::SetMotor(bool on) {
  UpdateStepping();
  if (!msx_) return;
  msx_->SetLed(kLedDriveA, drive_ == 0 && on);
  msx_->SetLed(kLedDriveB, drive_ == 1 && on);
}
