// A bare machine around the core for tests: 64 KB of flat RAM through the
// page tables, ports that answer from a table and log every access, and a
// trap log.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "machines/chips/z80_core.h"

namespace z80test {

struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
  bool operator==(const PortAccess&) const = default;
};

class TestMachine {
 public:
  TestMachine() {
    for (int block = 0; block < 8; block++) {
      int e = (block >> 1) * 8 + block;
      core.readPages[e] = core.writePages[e] = ram.data() + block * 0x2000;
    }
    core.memRead = [](void* d, uint16_t a) { return static_cast<TestMachine*>(d)->ram[a]; };
    core.memWrite = [](void* d, uint16_t a, uint8_t v) { static_cast<TestMachine*>(d)->ram[a] = v; };
    core.ioRead = [](void* d, uint16_t p) {
      auto* m = static_cast<TestMachine*>(d);
      uint8_t v = m->portValues[p & 0xFF];
      m->ports.push_back({p, v, false});
      return v;
    };
    core.ioWrite = [](void* d, uint16_t p, uint8_t v) {
      static_cast<TestMachine*>(d)->ports.push_back({p, v, true});
    };
    core.trap = [](void* d, uint16_t operand) { static_cast<TestMachine*>(d)->traps.push_back(operand); };
    core.memReadData = core.memWriteData = core.ioReadData = core.ioWriteData = core.trapData = this;
  }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  void Load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) ram[address++] = b;
  }
  // Ticks one Step plus the interrupt check costs.
  uint32_t StepTicks() {
    uint32_t before = core.time;
    core.Step();
    core.ServiceInterrupts();
    return core.time - before;
  }
  void SwitchMode(uint8_t mode) {
    if (mode == core.cpuMode) return;
    core.leavingMode = core.cpuMode;
    core.cpuMode = mode;
    core.SetCpuMode();
  }

  chips::Z80Core core;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  uint8_t portValues[256] = {};
  std::vector<PortAccess> ports;
  std::vector<uint16_t> traps;
};

}  // namespace z80test
