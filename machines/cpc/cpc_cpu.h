// The CPC's Z80: the framework's CPU device with its core rewired. Every IN
// and OUT goes to the gate array with the full port, the deadline only runs
// the machine's timers (the gate array ends the frames) and the interrupt
// acknowledge releases the gate array's interrupt.
#pragma once
#include <cstdint>

#include "machines/framework/z80/msx_cpu.h"

class CPC;

class CPC_CPU : public MSX_CPU {
 public:
  explicit CPC_CPU(CPC* machine);

  // Sends all port traffic to the device and installs the CPC's deadline and acknowledge.
  void Rewire(ZK_IO_Interface* port_device);

 private:
  static uint8_t InPort(void* cpu, uint16_t port);
  static void OutPort(void* cpu, uint16_t port, uint8_t value);
  static void OnDeadline(void* cpu);
  static void OnInterruptAck(void* cpu);

  CPC* cpc_;
  ZK_IO_Interface* port_device_ = nullptr;
};
