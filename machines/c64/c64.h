// The Commodore 64: 64 KB of RAM, a 64 KB ROM image (BASIC, characters,
// KERNAL) banked in by the memory map, the 6510 CPU device, two CIAs, the
// datasette, a DAC that sounds the tape and a 1541 drive on the serial bus.
// It runs in lockstep: every CPU cycle the CPU, the video chip, both CIAs
// and the tape advance together, and the video chip's frame end stops the
// frame run. The drives follow cycle for cycle, in stretches (CatchUpDrives).
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/containers/buffer.h"
#include "machines/framework/zk_machine.h"

class C64_CIA1;
class C64_CIA2;
class C64_CPU;
class C64_Drive1541;
class C64_MemoryMap;
class C64_SerialBus;
class C64_SID;
class C64_Tape;
class C64_VIC;
class ZK_DAC;

class C64 : public ZK_Machine {
 public:
  static constexpr uint32_t kPalClock = 985257;
  static constexpr uint32_t kNtscClock = 1022725;
  static constexpr double kNtscSidClock = 1022725.47;
  // CreateMachine's model numbers: 1 builds the NTSC machine, any other the PAL one.
  static constexpr int32_t kModelNtsc = 1;
  static constexpr uint32_t kMemoryBytes = 0x10000;
  static constexpr uint32_t kDriveSlots = 4;
  // Frames per draw while the datasette loads fast (F8).
  static constexpr uint32_t kFastTapeFrames = 50;
  static constexpr int32_t kKeyPlayTape = 65;  // F7
  static constexpr int32_t kKeyFastTape = 66;  // F8

  C64();
  ~C64() override;

  void Reset() override;
  void PressKey(int32_t key) override;
  void ReleaseKey(int32_t key) override;
  bool CreateMachine(int32_t model) override;
  ZK_Mapper* InsertCartridge(int32_t slot, const QEN_String& file, const QEN_String& mapper) override;
  bool InsertDisk(int32_t drive, const QEN_String& file, bool read_only) override;
  bool RemoveDisk(int32_t drive) override;
  bool LoadTape(const QEN_String& file, int32_t flag) override;
  bool UnloadTape() override;
  bool PlayTape() override;
  bool StopTape() override;
  bool RewindTape() override;
  void SetTapeLevel(uint8_t level) override;
  bool LoadState(const QEN_String&) override { return false; }

  // Reads a CRT cartridge file to its end; nothing is mapped.
  static bool LoadCRT(const QEN_String& file_name);

  // One CPU cycle of the whole machine, in the order the chips see the bus.
  void CycleStep();
  // Cycle steps while running is set and tracing is off: the frame run's
  // loop, kept beside the step so the step inlines into it.
  void RunCycles(const uint8_t& running, const uint8_t& tracing);
  // The video chip's frame end: time-of-day clocks, serial bus, end of the run.
  void FrameEnd();
  // The drives lag behind the C64 and run in one stretch up to its present
  // cycle: before the C64 touches the serial bus (the only way the two
  // sides see each other) and at the end of every run.
  void CatchUpDrives();
  // The drives and the CIAs' skipped cycles, up to the present: the end of a run.
  void CatchUp();

  Buffer& GetRam() { return ram_; }
  Buffer& GetRom() { return rom_; }
  C64_CPU& GetC64CPU() { return *c64_cpu_; }
  // Cycles run since the machine was made: the CIAs' time for their catch-up.
  uint64_t GetClock() const { return clock_; }
  C64_MemoryMap& GetMemoryMap() { return *memory_map_; }
  C64_VIC& GetVic() { return *vic_; }
  C64_SID& GetSid() { return *sid_; }
  C64_CIA1& GetCIA1() { return *cia1_; }
  C64_CIA2& GetCIA2() { return *cia2_; }
  C64_Tape& GetTape() { return *tape_; }
  C64_SerialBus& GetSerialBus() { return *serial_bus_; }
  // The drive in slot 0-3, or null.
  C64_Drive1541* GetDrive(int32_t slot) const {
    return slot >= 0 && slot < int32_t(kDriveSlots) ? drives_[slot].get() : nullptr;
  }
  ZK_DAC& GetDAC() { return *dac_; }
  uint32_t IsNTSC() const { return ntsc_; }
  // The model number of the last build (0 before the first).
  int32_t GetModel() const { return model_; }

 private:
  C64_CPU* c64_cpu_;
  Buffer rom_;
  Buffer ram_;
  std::unique_ptr<C64_MemoryMap> memory_map_;
  std::unique_ptr<C64_VIC> vic_;
  std::unique_ptr<C64_CIA1> cia1_;
  std::unique_ptr<C64_CIA2> cia2_;
  std::unique_ptr<C64_SID> sid_;
  std::unique_ptr<C64_Tape> tape_;
  std::unique_ptr<ZK_DAC> dac_;
  std::unique_ptr<C64_SerialBus> serial_bus_;
  void Cycle();

  std::unique_ptr<C64_Drive1541> drives_[kDriveSlots];
  // Slots past this one are empty: the cycle step looks no further.
  uint32_t drive_count_ = 0;
  // C64 cycles the drives have still to run.
  uint32_t drive_lag_ = 0;
  uint64_t clock_ = 0;
  uint32_t ntsc_ = 0;
  int32_t model_ = 0;
};
