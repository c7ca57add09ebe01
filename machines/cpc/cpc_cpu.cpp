// The CPC's Z80 callbacks.
#include "machines/cpc/cpc_cpu.h"

#include "machines/cpc/cpc.h"
#include "machines/cpc/cpc_gate_array.h"

CPC_CPU::CPC_CPU(CPC* machine) : MSX_CPU(machine), cpc_(machine) {}

void CPC_CPU::Rewire(ZK_IO_Interface* port_device) {
  port_device_ = port_device;
  SetReadPortDevice(0, port_device);
  SetWritePortDevice(0, port_device);
  chips::Z80Core& core = GetCore();
  core.ioRead = &InPort;
  core.ioWrite = &OutPort;
  core.ioReadData = core.ioWriteData = this;
  UseCPCDeadline(&OnDeadline, this);
  SetInterruptAckHook(&OnInterruptAck, this);
}

uint8_t CPC_CPU::InPort(void* data, uint16_t port) {
  auto* cpu = static_cast<CPC_CPU*>(data);
  return cpu->port_device_ ? cpu->port_device_->ReadIO(port) : 0xFF;
}

void CPC_CPU::OutPort(void* data, uint16_t port, uint8_t value) {
  auto* cpu = static_cast<CPC_CPU*>(data);
  if (cpu->port_device_) cpu->port_device_->WriteIO(port, value);
}

void CPC_CPU::OnDeadline(void* data) { static_cast<CPC_CPU*>(data)->cpc_->RunTimers(); }

void CPC_CPU::OnInterruptAck(void* data) {
  // The core hands its hooks the CPU device as an MSX_CPU.
  auto* cpu = static_cast<CPC_CPU*>(static_cast<MSX_CPU*>(data));
  if (CPC_GateArray* gate_array = cpu->cpc_->GetGateArray()) gate_array->AcknowledgeInterrupt();
}
