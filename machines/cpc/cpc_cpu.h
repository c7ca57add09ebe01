// The CPC's Z80: the framework's CPU device with its core rewired. Every IN
// and OUT goes to the gate array with the full port, the deadline only runs
// the machine's timers (the gate array ends the frames) and the interrupt
// acknowledge releases the gate array's interrupt. The gate array holds the
// Z80's WAIT line for three T-states of every four, so each memory access
// starts on a microsecond and each I/O cycle one T-state before one: every
// instruction takes a whole number of microseconds.
#pragma once
#include <cstdint>

#include "machines/framework/z80/msx_cpu.h"

class CPC;

class CPC_CPU : public MSX_CPU {
 public:
  explicit CPC_CPU(CPC* machine);

  // Sends all port traffic to the device and installs the CPC's deadline and acknowledge.
  void Rewire(ZK_IO_Interface* port_device);
  // Ports reached from outside the instruction stream take no wait.
  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;

 private:
  static uint8_t InPort(void* cpu, uint16_t port);
  static void OutPort(void* cpu, uint16_t port, uint8_t value);
  // The timed paths with the gate array's wait.
  static void AlignToMicrosecond(chips::Z80Core& core);
  static uint8_t FetchAligned(chips::Z80Core& core, uint16_t address);
  static uint8_t ReadAligned(chips::Z80Core& core, uint16_t address);
  static void WriteAligned(chips::Z80Core& core, uint16_t address, uint8_t value);
  static uint8_t InAligned(void* cpu, uint16_t port);
  static void OutAligned(void* cpu, uint16_t port, uint8_t value);
  static void OnDeadline(void* cpu);
  static void OnInterruptAck(void* cpu);

  CPC* cpc_;
  ZK_IO_Interface* port_device_ = nullptr;
};
