// A C64 built from test ROMs: KERNAL programs assembled with ca65/ld65 from
// programs/, BASIC and character images of one repeated byte, all written
// into a ROM folder the test owns. No real C64 ROM is used.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machines/c64/c64.h"
#include "machines/c64/c64_cia.h"
#include "machines/c64/c64_cpu.h"
#include "machines/c64/c64_disk_image.h"
#include "machines/c64/c64_drive1541.h"
#include "machines/c64/c64_memory_map.h"
#include "machines/c64/c64_sid.h"
#include "machines/c64/c64_serial_bus.h"
#include "machines/c64/c64_tape.h"
#include "machines/c64/c64_vic2.h"
#include "tests/machines/framework/byte_files.h"
#include "tests/support/test_support.h"

namespace c64test {

constexpr uint8_t kBasicByte = 0xBA;
constexpr uint8_t kCharByte = 0xC4;
constexpr uint8_t kKernalFill = 0xEE;

using fwtest::ReadBytes;
using fwtest::WriteBytes;

// The 8 KB KERNAL image of programs/<name>.s.
inline std::vector<uint8_t> AssembleKernal(const std::string& name) {
  kt::TempDir dir;
  const std::string sources = KOLVEN_C64_SOURCES;
  const std::string object = dir.File(name + ".o"), image = dir.File(name + ".bin");
  EXPECT_EQ(kt::RunCommand(std::string(KOLVEN_CA65) + " -o " + object + " " + sources + "/" + name + ".s"), 0);
  EXPECT_EQ(kt::RunCommand(std::string(KOLVEN_LD65) + " -C " + sources + "/kernal.cfg -o " + image + " " + object), 0);
  return ReadBytes(image);
}

// The host clock of the tests: 13:45:30.
inline C64_HostTime FixedHostTime() { return {13, 45, 30}; }

// The 16 KB drive ROM image of programs/<name>.s (C000-FFFF, code from EAA0).
inline std::vector<uint8_t> AssembleDriveRom(const std::string& name) {
  kt::TempDir dir;
  const std::string sources = KOLVEN_C64_SOURCES;
  const std::string object = dir.File(name + ".o"), image = dir.File(name + ".bin");
  EXPECT_EQ(kt::RunCommand(std::string(KOLVEN_CA65) + " -o " + object + " " + sources + "/" + name + ".s"), 0);
  EXPECT_EQ(kt::RunCommand(std::string(KOLVEN_LD65) + " -C " + sources + "/drive.cfg -o " + image + " " + object), 0);
  return ReadBytes(image);
}

constexpr const char* kDriveRomFile = "c64/1541-II.355640-01.bin";

// A ROM folder with the three images; kernal names a program in programs/,
// drive (when given) the drive ROM's program.
class RomFolder {
 public:
  explicit RomFolder(const std::string& kernal = "counter", const std::string& drive = "") {
    kt::RunCommand("mkdir -p " + dir_.File("c64"));
    WriteBytes(dir_.File("c64/basic.901226-01.bin"), std::vector<uint8_t>(0x2000, kBasicByte));
    WriteBytes(dir_.File("c64/characters.901225-01.bin"), std::vector<uint8_t>(0x1000, kCharByte));
    if (!kernal.empty()) WriteBytes(dir_.File("c64/kernal.901227-03.bin"), AssembleKernal(kernal));
    if (!drive.empty()) WriteBytes(dir_.File(kDriveRomFile), AssembleDriveRom(drive));
  }
  std::string Path() const { return dir_.path() + "/"; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  kt::TempDir dir_;
};

// A built machine on a ROM folder, with the host clock fixed.
struct Built {
  explicit Built(const std::string& kernal = "counter", const std::string& drive = "", int32_t model = 0)
      : roms(kernal, drive) {
    C64_CIA::SetHostClock(&FixedHostTime);
    machine = std::make_unique<C64>();
    machine->SetPath("roms", roms.Path().c_str());
    machine->CreateMachine(model);
  }
  ~Built() { C64_CIA::SetHostClock(nullptr); }
  C64& m() { return *machine; }
  C64_Drive1541& drive() { return *machine->GetDrive(0); }
  void Cycles(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) machine->CycleStep();
  }

  RomFolder roms;
  std::unique_ptr<C64> machine;
};

}  // namespace c64test
