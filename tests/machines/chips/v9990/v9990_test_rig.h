// The V9990 on the framework's small test machine: the real Z80 CPU device
// and timer list, ports reached as a program would, and emulated time moved
// forward the way the CPU does, firing every timer on the way.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "machines/chips/v9990/msx_v9990.h"
#include "machines/chips/v9990/v9990_command_engine.h"
#include "machines/chips/v9990/v9990_renderer.h"
#include "tests/machines/framework/framework_test_machine.h"

namespace v9990test {

constexpr uint32_t kLine = MSX_V9990::kLineTicks;
constexpr uint8_t kPort = 0x60;

class Rig {
 public:
  Rig() {
    // Start away from 0 so no time below is special.
    machine.cpu().SetTime(1000);
    machine.RunTimers();
    chip = std::make_unique<MSX_V9990>(&machine);
  }

  uint32_t Now() { return machine.cpu().GetTime(); }
  void RunTo(uint32_t t) { machine.RunTo(t); }
  void RunFor(uint32_t ticks) { RunTo(Now() + ticks); }
  // To the next frame start.
  void NextFrame() { RunTo(chip->GetFrameStart() + uint32_t(chip->Vertical().total) * kLine); }

  void Out(uint8_t port, uint8_t value) { chip->WriteIO(uint16_t(kPort + port), value); }
  uint8_t In(uint8_t port) { return chip->ReadIO(uint16_t(kPort + port)); }
  void Reg(uint8_t n, uint8_t value) {
    Out(4, uint8_t(0x80 | n));
    Out(3, value);
  }
  uint8_t ReadReg(uint8_t n) {
    Out(4, uint8_t(0x40 | n));
    return In(3);
  }
  void WriteAddress(uint32_t address) {
    Out(4, 0);
    Out(3, uint8_t(address));
    Out(3, uint8_t(address >> 8));
    Out(3, uint8_t(address >> 16));
  }
  void WriteBytes(uint32_t address, std::initializer_list<uint8_t> bytes) {
    WriteAddress(address);
    for (uint8_t b : bytes) Out(0, b);
  }
  // R#6 (and the clock select of P#7), taking effect at the next line.
  void Mode(uint8_t r6, uint8_t r7 = 0, bool clock_select = false) {
    Reg(6, r6);
    Reg(7, r7);
    Out(7, clock_select ? 1 : 0);
    RunFor(kLine);
  }
  uint8_t* Vram() { return chip->Vram(); }
  uint32_t IrqBits() { return machine.cpu().GetIRQ(); }
  bool IrqRaised() { return (IrqBits() & chip->GetIrqBit()) != 0; }

  struct Command {
    uint16_t sx = 0, sy = 0, dx = 0, dy = 0, nx = 0, ny = 0;
    uint8_t arg = 0, lop = 0x0C;
    uint16_t wm = 0xFFFF, fc = 0, bc = 0;
  };
  // R#32-R#51 in one run of auto-incremented writes, then R#52.
  void Start(const Command& c, uint8_t op) {
    Out(4, 32);
    for (uint16_t v : {c.sx, c.sy, c.dx, c.dy, c.nx, c.ny}) {
      Out(3, uint8_t(v));
      Out(3, uint8_t(v >> 8));
    }
    Out(3, c.arg);
    Out(3, c.lop);
    for (uint16_t v : {c.wm, c.fc, c.bc}) {
      Out(3, uint8_t(v));
      Out(3, uint8_t(v >> 8));
    }
    Out(3, op);
  }
  bool Executing() { return (In(5) & 1) != 0; }
  // Lets a timed command run to its end.
  void Finish() {
    for (int i = 0; i < 10000 && Executing(); ++i) RunFor(kLine);
  }

  fwtest::TestMachine machine;
  std::unique_ptr<MSX_V9990> chip;
};

}  // namespace v9990test
