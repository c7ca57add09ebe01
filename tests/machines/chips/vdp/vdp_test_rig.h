// A video chip on the framework's small test machine: the real Z80 CPU
// device and timer list, with helpers that reach the chip through its ports
// and move emulated time forward the way the CPU does, firing every timer
// whose deadline passes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machines/chips/vdp/msx_vdp.h"
#include "machines/chips/vdp/vdp_command_engine.h"
#include "tests/machines/framework/framework_test_machine.h"

namespace vdptest {

constexpr uint32_t L = 1368;

class Rig {
 public:
  explicit Rig(int32_t type = MSX_VDP::kVDP9938, int32_t banks = 8, int32_t framerate_mode = 0) {
    // Start away from 0 so no time below is special.
    machine.cpu().SetTime(1000);
    machine.RunTimers();
    vdp = std::make_unique<MSX_VDP>(&machine);
    vdp->framerate_mode_ = framerate_mode;
    vdp->InitChip(type, banks);
  }

  uint32_t Now() { return machine.cpu().GetTime(); }
  // Emulated time up to t, firing the timers due on the way.
  void RunTo(uint32_t t) {
    machine.RunTo(t);
    // Commands and the picture advance when the chip is touched: bring them
    // up to now so VRAM can be inspected.
    vdp->Sync(t);
  }
  void RunFor(uint32_t ticks) { RunTo(Now() + ticks); }
  // To the start of the next frame, whose timers see the current mode.
  void NextFrame() { RunTo(vdp->GetFrameStart() + uint32_t(vdp->GetLinesPerFrame()) * L); }

  void Out(uint8_t port, uint8_t value) { vdp->WriteIO(port, value); }
  uint8_t In(uint8_t port) { return vdp->ReadIO(port); }
  void Reg(uint8_t reg, uint8_t value) {
    Out(0x99, value);
    Out(0x99, uint8_t(0x80 | reg));
  }
  uint8_t Status(uint8_t n) {
    Reg(15, n);
    return In(0x99);
  }
  void WriteAddress(uint32_t address) {
    Reg(14, uint8_t(address >> 14));
    Out(0x99, uint8_t(address));
    Out(0x99, uint8_t(0x40 | ((address >> 8) & 0x3F)));
  }
  // Selects a mode by its R#0/R#1 bits and lets it take effect at the next line.
  void Mode(uint8_t r0, uint8_t r1) {
    Reg(0, r0);
    Reg(1, r1);
    RunFor(L);
  }
  void G4() { Mode(0x06, 0x00); }
  void G7() { Mode(0x0E, 0x00); }
  uint8_t* Vram() { return vdp->GetVramData(); }
  uint32_t IrqBits() { return machine.cpu().GetIRQ(); }

  // Command registers R#32-R#45 through the indirect port, then R#46.
  void Command(int sx, int sy, int dx, int dy, int nx, int ny, uint8_t clr, uint8_t arg, uint8_t cmd) {
    Reg(17, 32);
    const int values[] = {sx, sy, dx, dy, nx, ny};
    for (int v : values) {
      Out(0x9B, uint8_t(v));
      Out(0x9B, uint8_t(v >> 8));
    }
    Out(0x9B, clr);
    Out(0x9B, arg);
    Out(0x9B, cmd);
  }
  bool Executing() { return (Status(2) & 1) != 0; }

  fwtest::TestMachine machine;
  std::unique_ptr<MSX_VDP> vdp;
};

}  // namespace vdptest
