// The TC8566AF floppy controller.
#include "machines/msx/storage/msx_tc8566af.h"

#include <cstring>

#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/zk_cpu.h"
#include "machines/msx/msx.h"

namespace {

constexpr uint8_t kRqm = 0x80;
constexpr uint8_t kDio = 0x40;
constexpr uint8_t kExecution = 0x20;
constexpr uint8_t kCommandBusy = 0x10;

struct CommandMatch {
  uint8_t mask;
  uint8_t value;
  int32_t command;
};

// In order: a later match replaces an earlier one.
constexpr CommandMatch kCommandMatches[] = {
    {0x1F, 0x06, MSX_TC8566AF::kReadData},
    {0x3F, 0x05, MSX_TC8566AF::kWriteData},
    {0x3F, 0x09, MSX_TC8566AF::kWriteDeletedData},
    {0x1F, 0x0C, MSX_TC8566AF::kReadDeletedData},
    {0xBF, 0x02, MSX_TC8566AF::kReadDiagnostic},
    {0xBF, 0x0A, MSX_TC8566AF::kReadId},
    {0xBF, 0x0D, MSX_TC8566AF::kFormatTrack},
    {0x1F, 0x11, MSX_TC8566AF::kScanEqual},
    {0x1F, 0x19, MSX_TC8566AF::kScanLowOrEqual},
    {0x1F, 0x1D, MSX_TC8566AF::kScanHighOrEqual},
    {0xFF, 0x0F, MSX_TC8566AF::kSeek},
    {0xFF, 0x07, MSX_TC8566AF::kRecalibrate},
    {0xFF, 0x08, MSX_TC8566AF::kSenseInterruptStatus},
    {0xFF, 0x03, MSX_TC8566AF::kSpecify},
    {0xFF, 0x04, MSX_TC8566AF::kSenseDriveStatus},
};

}  // namespace

MSX_TC8566AF::MSX_TC8566AF(MSX* machine) : ZK_Device_Interface(machine, "TC8566AF"), msx_(machine) { Reset(); }

MSX_DiskManager* MSX_TC8566AF::Disks() const { return msx_ ? msx_->GetDiskManager() : nullptr; }

uint32_t MSX_TC8566AF::Now() const {
  ZK_CPU* cpu = msx_ ? msx_->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

int32_t MSX_TC8566AF::CommandOf(uint8_t byte) {
  int32_t command = kNone;
  for (const CommandMatch& match : kCommandMatches)
    if ((byte & match.mask) == match.value) command = match.command;
  return command;
}

void MSX_TC8566AF::Reset() {
  drive_ = 0;
  st0_ = st1_ = st2_ = st3_ = 0;
  command_byte_ = 0;
  command_ = kNone;
  phase_ = kPhaseCommand;
  counter_ = 0;
  fill_byte_ = 0;
  c_ = h_ = r_ = n_ = 0;
  cylinder_ = 0;
  sectors_to_format_ = 0;
  data_index_ = 0;
  last_transfer_time_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  main_status_ = 0xA0;
  if (msx_) {
    msx_->SetLed(4, false);
    msx_->SetLed(3, false);
  }
}

void MSX_TC8566AF::WriteRegister(uint32_t reg, uint32_t value) {
  const uint8_t v = uint8_t(value);
  if (reg == 2) {
    MSX_DiskManager* disks = Disks();
    msx_->SetLed(4, (v & 0x10) && disks && disks->IsDrivePresent(0));
    msx_->SetLed(3, (v & 0x20) && disks && disks->IsDrivePresent(1));
    drive_ = v & 3;
    return;
  }
  if (reg != 5) return;
  switch (phase_) {
    case kPhaseCommand: CommandByte(v); break;
    case kPhaseParameters:
      ParameterByte(v);
      ++counter_;
      break;
    case kPhaseExecution:
      ExecutionWrite(v);
      main_status_ &= uint8_t(~kRqm);
      last_transfer_time_ = Now();
      break;
    default: break;
  }
}

uint32_t MSX_TC8566AF::ReadRegister(uint32_t reg) {
  if (reg == 4) {
    const uint32_t clock = msx_ ? msx_->GetMasterClock() : 0;
    if (!(main_status_ & kRqm) && Now() - last_transfer_time_ > uint64_t(clock) * 60 / 1000000) main_status_ |= kRqm;
    return uint8_t((main_status_ & ~kExecution) | (phase_ == kPhaseExecution ? kExecution : 0));
  }
  if (reg != 5) return 0;
  if (phase_ == kPhaseExecution) {
    const uint8_t value = ExecutionRead();
    main_status_ &= uint8_t(~kRqm);
    last_transfer_time_ = Now();
    return value;
  }
  if (phase_ == kPhaseResult) return ResultRead();
  return 0;
}

void MSX_TC8566AF::EndCommand() {
  main_status_ &= uint8_t(~(kCommandBusy | kDio));
  phase_ = kPhaseCommand;
}

void MSX_TC8566AF::CommandByte(uint8_t value) {
  command_ = CommandOf(value);
  main_status_ |= kCommandBusy;
  command_byte_ = value;
  phase_ = kPhaseParameters;
  counter_ = 0;
  switch (command_) {
    case kReadData:
    case kWriteData:
    case kFormatTrack:
      st0_ &= 0x3F;
      st1_ &= uint8_t(~0x06);
      break;
    case kSeek:
    case kSpecify:
    case kSenseDriveStatus: break;
    case kRecalibrate: st0_ &= uint8_t(~0x20); break;
    case kSenseInterruptStatus:
      main_status_ |= kDio;
      phase_ = kPhaseResult;
      break;
    default:
      // Commands this controller does not run are dropped.
      main_status_ &= uint8_t(~kCommandBusy);
      phase_ = kPhaseCommand;
      break;
  }
}

void MSX_TC8566AF::UnitByte(uint8_t value) {
  const uint8_t unit = value & 3;
  MSX_DiskManager* disks = Disks();
  const bool present = disks && disks->IsDrivePresent(drive_);
  const bool image = disks && disks->IsDiskInserted(drive_);
  st0_ = uint8_t((st0_ & 0x3C) | (present ? 0 : 0x80) | (image ? 0 : 0x01) | unit);
  st3_ = uint8_t((disks && disks->IsReadOnly(drive_) ? 0x40 : 0) | (image ? 0x20 : 0) | (cylinder_ == 0 ? 0x10 : 0) |
                 (disks && disks->GetSides(drive_) == 2 ? 0x04 : 0) | unit);
}

void MSX_TC8566AF::ParameterByte(uint8_t value) {
  switch (command_) {
    case kReadData:
    case kWriteData:
      switch (counter_) {
        case 0: UnitByte(value); break;
        case 1: c_ = value; break;
        case 2: h_ = value & 1; break;
        case 3: r_ = value; break;
        case 4:
          n_ = value;
          // Only 512-byte MFM sectors of one side carry data.
          data_index_ = n_ == 2 && (command_byte_ & 0xC0) == 0x40 ? 0 : kSectorBytes;
          break;
        case 7:
          if (command_ == kReadData) {
            // Sectors count from 1: sector 0 would read the track before.
            if (r_ == 0 || Disks()->ReadSector(drive_, buffer_, r_, h_, cylinder_, 0, nullptr) != 0) {
              st0_ |= 0x40;
              st1_ |= 0x04;
            }
            main_status_ |= kDio;
          } else {
            main_status_ &= uint8_t(~kDio);
          }
          phase_ = kPhaseExecution;
          counter_ = -1;  // the caller's increment makes it 0
          break;
        default: break;
      }
      break;
    case kFormatTrack:
      switch (counter_) {
        case 0: UnitByte(value); break;
        case 1: n_ = value; break;
        case 2: sectors_to_format_ = r_ = value; break;
        case 4:
          fill_byte_ = value;
          data_index_ = 0;
          main_status_ &= uint8_t(~kDio);
          phase_ = kPhaseExecution;
          counter_ = -1;
          break;
        default: break;
      }
      break;
    case kSeek:
      if (counter_ == 0) {
        UnitByte(value);
      } else {
        st0_ |= 0x20;
        cylinder_ = value;
        main_status_ &= uint8_t(~kCommandBusy);
        phase_ = kPhaseCommand;
      }
      break;
    case kRecalibrate:
      UnitByte(value);
      cylinder_ = 0;
      st0_ |= 0x20;
      main_status_ &= uint8_t(~kCommandBusy);
      phase_ = kPhaseCommand;
      break;
    case kSpecify:
      if (counter_ == 1) {
        main_status_ &= uint8_t(~kCommandBusy);
        phase_ = kPhaseCommand;
      }
      break;
    case kSenseDriveStatus:
      UnitByte(value);
      phase_ = kPhaseResult;
      counter_ = -1;
      main_status_ |= kDio;
      break;
    default: break;
  }
}

void MSX_TC8566AF::ExecutionWrite(uint8_t value) {
  if (command_ == kWriteData) {
    if (data_index_ >= kSectorBytes) return;
    buffer_[data_index_++] = value;
    if (data_index_ < kSectorBytes) return;
    if (r_ == 0 || Disks()->WriteSector(drive_, buffer_, r_, h_, cylinder_, 0) != MSX_DiskManager::kWritten)
      st1_ |= 0x02;
    main_status_ |= kDio;
    counter_ = 0;
    phase_ = kPhaseResult;
    return;
  }
  if (command_ != kFormatTrack) return;
  switch (counter_ % 4) {
    case 0: cylinder_ = value; break;
    case 1: {
      MSX_DiskManager* disks = Disks();
      const MSX_DiskManager::Drive* d = disks->GetDrive(drive_);
      const int64_t sides = disks->GetSides(drive_);
      const int64_t per_track = d ? d->sectors_per_track : 0;
      const int64_t index = (int64_t(cylinder_) * sides + (value & 1)) * per_track + r_ - 1;
      std::memset(buffer_, fill_byte_, sizeof buffer_);
      // Sector 0 does not exist: it would overwrite the track before.
      if (r_ == 0 || index < 0 || index > INT32_MAX ||
          disks->WriteLinearSector(drive_, buffer_, int32_t(index)) != MSX_DiskManager::kWritten)
        st1_ |= 0x02;
      break;
    }
    case 2: r_ = value; break;
    default: break;
  }
  ++counter_;
  if (counter_ == 4 * int32_t(sectors_to_format_) - 2) {
    main_status_ |= kDio;
    counter_ = 0;
    phase_ = kPhaseResult;
  }
}

uint8_t MSX_TC8566AF::ExecutionRead() {
  if (command_ != kReadData || data_index_ >= kSectorBytes) return 0xFF;
  const uint8_t value = buffer_[data_index_++];
  if (data_index_ == kSectorBytes) {
    phase_ = kPhaseResult;
    counter_ = 0;
  }
  return value;
}

uint8_t MSX_TC8566AF::ResultRead() {
  const int32_t index = counter_++;
  switch (command_) {
    case kReadData:
    case kWriteData:
    case kFormatTrack: {
      const uint8_t results[7] = {st0_, st1_, st2_, c_, h_, r_, n_};
      if (index >= 7) return 0xFF;
      if (index == 6) EndCommand();
      return results[index];
    }
    case kSenseInterruptStatus:
      if (index == 0) return st0_;
      if (index == 1) {
        EndCommand();
        return cylinder_;
      }
      return 0xFF;
    case kSenseDriveStatus:
      if (index == 0) {
        EndCommand();
        return st3_;
      }
      return 0xFF;
    default: return 0xFF;
  }
}
