// The 1541 floppy drive on the C64's serial bus: its own 6502-family CPU
// running the drive ROM, 2 KB of RAM, VIA 1 on the bus, VIA 2 on the disk,
// and a disk of GCR half-tracks. It steps in lockstep with the C64, one
// cycle per C64 cycle. The disk is read byte-fast: the head moves a byte at
// each read of VIA 2's ports, and byte ready is always there while the motor
// runs. Writes to the disk are not performed.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "machines/c64/c64_disk_image.h"
#include "machines/c64/c64_via.h"
#include "machines/chips/mos6510_core.h"

class C64;

class C64_Drive1541 {
 public:
  static constexpr uint16_t kResetPC = 0xEAA0;
  static constexpr uint32_t kRomAddress = 0xC000;
  static constexpr uint32_t kRomBytes = 0x4000;
  static constexpr uint8_t kStartHalfTrack = 41;
  static constexpr uint32_t kSwapMicros = 200000;

  C64_Drive1541(C64* machine, const QEN_String& rom_file);
  C64_Drive1541(const C64_Drive1541&) = delete;
  C64_Drive1541& operator=(const C64_Drive1541&) = delete;

  void Reset();
  // One C64 cycle: both VIAs' timers, one drive CPU cycle, byte ready.
  // Inline: the C64 calls it every cycle.
  void Cycle() {
    via1_.TickTimers();
    via2_.TickTimers();
    core_.RunCycle();
    if (motor_ && (via2_.GetRegister(C64_VIA6522::kPCR) & 0x0E) == 0x0E) core_.V = 1;
  }

  // Each replaces the disk (after the swap wait when one is inserted); the
  // image stays with the caller.
  void InsertD64(const C64_D64Image& image);
  void InsertG64(C64_G64Image& image);
  void InsertNIB(const C64_NIBImage& image);
  void RemoveDisk();

  // The drive memory map, as the drive CPU sees it.
  uint8_t ReadMemory(uint16_t address);
  void WriteMemory(uint16_t address, uint8_t value);

  // --- The head, for VIA 2.
  // The byte at the head's bit position; the position stays.
  uint8_t PeekByte() const;
  void AdvanceByte();
  // Port A's next byte: latched when the PCR asks for it, the rest of a sync skipped.
  uint8_t NextByte();
  void StepIn();
  void StepOut();
  void SetLed(bool on);
  void SetMotor(bool on) { motor_ = on; }
  void SetSpeedZone(uint8_t zone) { speed_zone_ = zone; }

  C64* GetMachine() const { return machine_; }
  Mos6510Core& GetCore() { return core_; }
  C64_VIA1& GetVIA1() { return via1_; }
  C64_VIA2& GetVIA2() { return via2_; }
  C64_DiskTracks& GetTracks() { return tracks_; }
  const uint8_t* GetMemory() const { return memory_.data(); }
  uint8_t* GetMemory() { return memory_.data(); }
  uint8_t GetHalfTrack() const { return half_track_; }
  uint16_t GetBitPosition() const { return bit_position_; }
  void SetBitPosition(uint16_t position) { bit_position_ = position; }
  uint8_t GetSpeedZone() const { return speed_zone_; }
  bool IsMotorOn() const { return motor_; }
  bool IsLedOn() const { return led_; }
  bool IsInserted() const { return inserted_; }
  bool IsChanging() const { return changing_; }

 private:
  static uint8_t ReadCallback(void* owner, uint16_t address);
  static void WriteCallback(void* owner, uint16_t address, uint8_t value);
  void LoadRom(const QEN_String& rom_file);
  // The swap's first half: the wait a real drive needs to notice the change.
  void EjectDisk();
  void FinishInsert();
  uint16_t EntryLength() const { return tracks_.GetLength(half_track_ - 1u); }
  void MoveHead(uint8_t half_track);

  C64* machine_;
  Mos6510Core core_;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(0x10000, 0);
  C64_VIA1 via1_;
  C64_VIA2 via2_;
  C64_DiskTracks tracks_;
  uint8_t half_track_ = kStartHalfTrack;
  uint16_t bit_position_ = 0;
  uint8_t speed_zone_ = 0;
  bool motor_ = false;
  bool led_ = false;
  bool inserted_ = false;
  bool changing_ = false;
  uint32_t reset_time_ = 0;
};
