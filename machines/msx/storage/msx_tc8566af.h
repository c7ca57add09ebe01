// The TC8566AF floppy controller: uPD765-style command, execution and result
// phases over the machine's disk images, addressed by register number.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class MSX;
class MSX_DiskManager;

class MSX_TC8566AF : public ZK_Device_Interface {
 public:
  enum Command : int32_t {
    kNone = 0,
    kReadData = 1,
    kWriteData = 2,
    kWriteDeletedData = 3,
    kReadDeletedData = 4,
    kReadDiagnostic = 5,
    kReadId = 6,
    kFormatTrack = 7,
    kScanEqual = 8,
    kScanLowOrEqual = 9,
    kScanHighOrEqual = 10,
    kSeek = 11,
    kRecalibrate = 12,
    kSenseInterruptStatus = 13,
    kSpecify = 14,
    kSenseDriveStatus = 15,
  };
  enum Phase : int32_t { kPhaseCommand = 0, kPhaseParameters = 1, kPhaseExecution = 2, kPhaseResult = 3 };

  explicit MSX_TC8566AF(MSX* machine);
  void Reset() override;
  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override;

  static int32_t CommandOf(uint8_t byte);
  int32_t GetPhase() const { return phase_; }
  uint8_t GetCylinder() const { return cylinder_; }

 private:
  static constexpr uint32_t kSectorBytes = 512;

  void CommandByte(uint8_t value);
  void ParameterByte(uint8_t value);
  void ExecutionWrite(uint8_t value);
  uint8_t ExecutionRead();
  uint8_t ResultRead();
  void UnitByte(uint8_t value);
  void EndCommand();
  uint32_t Now() const;
  MSX_DiskManager* Disks() const;

  MSX* msx_;
  uint8_t drive_ = 0;
  uint8_t main_status_ = 0xA0;
  uint8_t st0_ = 0, st1_ = 0, st2_ = 0, st3_ = 0;
  uint8_t command_byte_ = 0;
  int32_t command_ = kNone;
  int32_t phase_ = kPhaseCommand;
  int32_t counter_ = 0;
  uint8_t fill_byte_ = 0;
  uint8_t c_ = 0, h_ = 0, r_ = 0, n_ = 0;
  uint8_t cylinder_ = 0;
  uint8_t sectors_to_format_ = 0;
  uint32_t data_index_ = 0;
  uint32_t last_transfer_time_ = 0;
  uint8_t buffer_[kSectorBytes] = {};
};
