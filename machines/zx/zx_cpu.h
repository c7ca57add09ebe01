// The Spectrum's Z80: the framework's CPU device with two hooks of its own,
// the ULA's contention on memory reads and the Interface 1 paging after
// every instruction. Writes and ports take the plain paths.
#pragma once
#include <cstdint>

#include "machines/framework/z80/msx_cpu.h"

class ZX;

class ZX_CPU : public MSX_CPU {
 public:
  explicit ZX_CPU(ZX* machine);

  // Opcode fetches and data reads: the core's memory wait, the ULA's delay, the page tables.
  static uint8_t ReadMemoryContended(void* cpu, uint16_t address);
  static void AfterInstruction(void* cpu);

 private:
  ZX* zx_;
};
