// A ZX Spectrum 128 for the tests: ROMs assembled with pasmo and written into
// a ROM folder the test owns, a joystick-port device the test drives, and
// helpers that place code in RAM and run it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_port_device.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_cpu.h"
#include "machines/zx/zx_ula.h"
#include "tests/machines/framework/byte_files.h"
#include "tests/machines/framework/z80_assemble.h"
#include "tests/support/test_support.h"

namespace zxtest {

inline std::vector<uint8_t> Assemble(const std::string& source) { return fwtest::AssembleZ80(source); }

using fwtest::ReadBytes;
using fwtest::WriteBytes;

// A 16 KB ROM: the code from 0, the rest filled with the byte.
inline std::vector<uint8_t> Rom(const std::vector<uint8_t>& code, uint8_t fill) {
  std::vector<uint8_t> rom(16384, fill);
  std::copy(code.begin(), code.begin() + std::min<size_t>(code.size(), rom.size()), rom.begin());
  return rom;
}

// ROM 0 halts with interrupts on; its IM 1 handler counts interrupts at 9000h.
constexpr const char* kCountingRom = R"(
        org 0
        di
        ld sp, 0BF00h
        im 1
        ei
idle:   halt
        jr idle
        org 38h
        push af
        ld a, (9000h)
        inc a
        ld (9000h), a
        pop af
        ei
        ret
)";

// A ROM folder holding zx/128-0.rom and zx/128-1.rom (and the Interface 1 ROM when given).
class RomFolder {
 public:
  RomFolder(const std::vector<uint8_t>& rom0, const std::vector<uint8_t>& rom1,
            const std::vector<uint8_t>* if1 = nullptr) {
    std::filesystem::create_directories(dir_.File("zx"));
    if (!rom0.empty()) WriteBytes(dir_.File("zx/128-0.rom"), rom0);
    if (!rom1.empty()) WriteBytes(dir_.File("zx/128-1.rom"), rom1);
    if (if1) WriteBytes(dir_.File("zx/if1-2.rom"), *if1);
  }
  const std::string& path() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  kt::TempDir dir_;
};

// A joystick whose six active-low lines the test sets.
class TestJoystick : public ZK_PortDevice {
 public:
  TestJoystick(ZK_Machine* machine, uint8_t port) : ZK_PortDevice(machine, port, "test") {}
  uint8_t Read() override {
    ++reads;
    return lines;
  }
  uint8_t lines = 63;
  int reads = 0;
};

class TestZX : public ZX {
 public:
  // "test" plugs a joystick the test drives; other names are the machine's.
  ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) override {
    if (name == "test") return new TestJoystick(this, port);
    return ZX::CreatePortDevice(port, name);
  }
  bool Build(const RomFolder& roms, int32_t model = 3) {
    SetPath("roms", roms.path().c_str());
    return CreateMachine(model);
  }
  ZX_CPU& cpu() { return *GetZXCPU(); }
  chips::Z80Core& core() { return cpu().GetCore(); }
  ZX_ULA& ula() { return *GetULA(); }
  TestJoystick* Joystick(uint32_t port) { return static_cast<TestJoystick*>(PlugPortDevice(port, "test")); }

  // Memory as the CPU sees it, untimed.
  uint8_t Peek(uint16_t address) { return core().ReadMemory(address); }
  void Poke(uint16_t address, uint8_t value) { core().WriteMemory(address, value); }
  void Place(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) Poke(uint16_t(address + i), bytes[i]);
  }
  // Runs from the address until HALT, at most the limit of instructions.
  void RunUntilHalt(uint16_t start, int32_t limit = 200000) {
    core().regs.pc = start;
    core().regs.halted = 0;
    for (int32_t i = 0; i < limit && !core().regs.halted; ++i) cpu().Run(1);
  }
  // Runs single instructions until the ULA has just finished the line.
  void RunToLine(uint32_t line, int32_t limit = 400000) {
    for (int32_t i = 0; i < limit && ula().GetLine() != line; ++i) cpu().Run(1);
  }
};

}  // namespace zxtest
