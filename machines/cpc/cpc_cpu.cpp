// The CPC's Z80 callbacks.
#include "machines/cpc/cpc_cpu.h"

#include "machines/cpc/cpc.h"
#include "machines/cpc/cpc_gate_array.h"

CPC_CPU::CPC_CPU(CPC* machine) : MSX_CPU(machine), cpc_(machine) {
  chips::Z80Core& core = GetCore();
  core.timing = chips::Z80Core::kTimingPlain;
  core.SetCpuMode();
  core.fetchAccess = &FetchAligned;
  core.readAccess = &ReadAligned;
  core.writeAccess = &WriteAligned;
}

void CPC_CPU::Rewire(ZK_IO_Interface* port_device) {
  port_device_ = port_device;
  SetReadPortDevice(0, port_device);
  SetWritePortDevice(0, port_device);
  chips::Z80Core& core = GetCore();
  core.ioRead = &InAligned;
  core.ioWrite = &OutAligned;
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

void CPC_CPU::Out(uint16_t port, uint8_t value) { OutPort(this, port, value); }

uint8_t CPC_CPU::In(uint16_t port) { return InPort(this, port); }

void CPC_CPU::AlignToMicrosecond(chips::Z80Core& core) {
  const uint32_t microsecond = core.masterClock / 1000000;
  if (microsecond == 0) return;
  const uint32_t into = core.time % microsecond;
  if (into) core.time += microsecond - into;
}

uint8_t CPC_CPU::FetchAligned(chips::Z80Core& core, uint16_t address) {
  AlignToMicrosecond(core);
  core.time += core.waits[chips::Z80Core::fetchWait];
  return core.ReadMemory(address);
}

uint8_t CPC_CPU::ReadAligned(chips::Z80Core& core, uint16_t address) {
  AlignToMicrosecond(core);
  core.time += core.waits[chips::Z80Core::memWait];
  return core.ReadMemory(address);
}

void CPC_CPU::WriteAligned(chips::Z80Core& core, uint16_t address, uint8_t value) {
  AlignToMicrosecond(core);
  core.time += core.waits[chips::Z80Core::memWait];
  core.WriteMemory(address, value);
}

// The core has spent the I/O cycle's first T-state when it calls the port:
// the rest of the cycle starts on a microsecond.
uint8_t CPC_CPU::InAligned(void* data, uint16_t port) {
  AlignToMicrosecond(static_cast<CPC_CPU*>(data)->GetCore());
  return InPort(data, port);
}

void CPC_CPU::OutAligned(void* data, uint16_t port, uint8_t value) {
  AlignToMicrosecond(static_cast<CPC_CPU*>(data)->GetCore());
  OutPort(data, port, value);
}

void CPC_CPU::OnDeadline(void* data) { static_cast<CPC_CPU*>(data)->cpc_->RunTimers(); }

void CPC_CPU::OnInterruptAck(void* data) {
  // The core hands its hooks the CPU device as an MSX_CPU.
  auto* cpu = static_cast<CPC_CPU*>(static_cast<MSX_CPU*>(data));
  if (CPC_GateArray* gate_array = cpu->cpc_->GetGateArray()) gate_array->AcknowledgeInterrupt();
}
