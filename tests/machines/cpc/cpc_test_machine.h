// A CPC 464 for the tests: ROMs assembled with pasmo into a ROM folder the
// test owns, a joystick the test drives, and helpers to run the Z80.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "machines/cpc/cpc.h"
#include "machines/cpc/cpc_cpu.h"
#include "machines/cpc/cpc_crt.h"
#include "machines/cpc/cpc_gate_array.h"
#include "machines/cpc/cpc_i8255.h"
#include "machines/framework/zk_port_device.h"
#include "tests/machines/framework/byte_files.h"
#include "tests/machines/framework/z80_assemble.h"
#include "tests/support/test_support.h"

namespace cpctest {

inline std::vector<uint8_t> Assemble(const std::string& source) { return fwtest::AssembleZ80(source); }

// The CRTC registers 0-15 as the firmware leaves them: 64 clocks a line, 39
// rows of 8 lines, the screen at C000h.
inline constexpr uint8_t kFirmwareCrtc[16] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, 0x30, 0, 0, 0};

// Z80 code that writes them through BCxx and BDxx as the firmware does, from
// the table that FirmwareCrtcTable() labels; it uses A, B, C, D and HL.
inline std::string FirmwareCrtcCode() {
  return R"(        ld hl, crtc               ; CRTC registers 0-15 through BCxx and BDxx
        ld d, 0
crtcl:  ld b, 0BCh
        out (c), d
        ld b, 0BDh
        ld a, (hl)
        out (c), a
        inc hl
        inc d
        ld a, d
        cp 16
        jr nz, crtcl
)";
}

inline std::string FirmwareCrtcTable() {
  std::string line = "crtc:   db ";
  for (size_t i = 0; i < std::size(kFirmwareCrtc); ++i) line += (i ? ", " : "") + std::to_string(kFirmwareCrtc[i]);
  return line + "\n";
}

// A 16 KB ROM: the code from 0, the rest filled with the byte.
inline std::vector<uint8_t> Rom(const std::vector<uint8_t>& code, uint8_t fill) {
  std::vector<uint8_t> rom(16384, fill);
  std::copy(code.begin(), code.begin() + std::min<size_t>(code.size(), rom.size()), rom.begin());
  return rom;
}

// A folder holding cpc/464_os.rom and cpc/464_basic.rom (an empty image is left out).
class RomFolder {
 public:
  RomFolder(const std::vector<uint8_t>& os, const std::vector<uint8_t>& basic) {
    std::filesystem::create_directories(dir_.File("cpc"));
    if (!os.empty()) fwtest::WriteBytes(dir_.File("cpc/464_os.rom"), os);
    if (!basic.empty()) fwtest::WriteBytes(dir_.File("cpc/464_basic.rom"), basic);
  }
  // The machine appends its file names directly: the folder ends with a slash.
  std::string path() const { return dir_.path() + "/"; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  kt::TempDir dir_;
};

class TestJoystick : public ZK_PortDevice {
 public:
  TestJoystick(ZK_Machine* machine, uint8_t port) : ZK_PortDevice(machine, port, "test") {}
  uint8_t Read() override { return lines; }
  uint8_t lines = 63;
};

class TestCPC : public CPC {
 public:
  ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) override {
    if (name == "test") return new TestJoystick(this, port);
    return CPC::CreatePortDevice(port, name);
  }
  bool Build(const RomFolder& roms) {
    SetPath("roms", roms.path().c_str());
    return CreateMachine(0);
  }
  CPC_CPU& cpu() { return *GetCPCCPU(); }
  chips::Z80Core& core() { return cpu().GetCore(); }
  CPC_GateArray& ga() { return *GetGateArray(); }
  CPC_CRT& crtc() { return *GetCRTC(); }
  CPC_I8255& ppi() { return *GetPPI(); }
  TestJoystick* Joystick() { return static_cast<TestJoystick*>(PlugPortDevice(0, "test")); }

  uint8_t Peek(uint16_t address) { return core().ReadMemory(address); }
  void Poke(uint16_t address, uint8_t value) { core().WriteMemory(address, value); }
  // Emulated frames as a draw runs them (the gate array stops the CPU).
  void Frames(int n) {
    for (int i = 0; i < n; ++i) cpu().RunFrame();
  }
  // The CRTC programmed as the firmware leaves it, register 3 (the sync widths) as given.
  void FirmwareCrtc(uint8_t r3 = kFirmwareCrtc[3]) {
    for (uint32_t i = 0; i < 16; ++i) crtc().SetRegister(i, i == 3 ? r3 : kFirmwareCrtc[i]);
  }
};

}  // namespace cpctest
