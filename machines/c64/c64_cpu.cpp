#include "machines/c64/c64_cpu.h"

#include <string>

#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/c64/c64.h"
#include "machines/c64/c64_memory_map.h"

C64_CPU::C64_CPU(C64* machine) : machine_(machine) {
  core_.ownerData = this;
  core_.readCallback = &BusRead;
  core_.writeCallback = &BusWrite;
}

C64_CPU::~C64_CPU() {
  running_ = 0;
  CloseTrace();
}

uint8_t C64_CPU::BusRead(void* owner, uint16_t address) {
  return static_cast<C64_CPU*>(owner)->machine_->GetMemoryMap().Read(address);
}

void C64_CPU::BusWrite(void* owner, uint16_t address, uint8_t value) {
  static_cast<C64_CPU*>(owner)->machine_->GetMemoryMap().Write(address, value);
}

void C64_CPU::SetIRQ(uint32_t source_bit) {
  irq_sources_ |= source_bit;
  core_.RaiseIrq();
}

void C64_CPU::ClearIRQ(uint32_t source_bit) {
  irq_sources_ &= ~source_bit;
  if (irq_sources_ == 0) core_.ReleaseIrq();
}

void C64_CPU::SetNMI() {
  Log("SET_NMI");
  core_.RaiseNmi();
}

void C64_CPU::ClearNMI() {
  Log("CLEAR_NMI");
  core_.ReleaseNmi();
}

void C64_CPU::WriteMem(uint16_t address, uint8_t value) { machine_->GetMemoryMap().Write(address, value); }

uint8_t C64_CPU::ReadMem(uint16_t address) { return machine_->GetMemoryMap().Read(address); }

void C64_CPU::WriteMemDirect(uint16_t address, uint8_t value) {
  Buffer& ram = machine_->GetRam();
  if (address < ram.GetSize()) ram.GetData()[address] = value;
}

uint8_t C64_CPU::ReadMemDirect(uint16_t address) {
  const Buffer& ram = machine_->GetRam();
  return address < ram.GetSize() ? ram.GetData()[address] : 0xFF;
}

void C64_CPU::SetReg(int index, uint32_t value) {
  switch (index) {
    case 0: core_.A = uint8_t(value); break;
    case 1: core_.X = uint8_t(value); break;
    case 2: core_.Y = uint8_t(value); break;
    case 3: core_.S = uint8_t(value); break;
    case 4: core_.PC = uint16_t(value); break;
    case 5:
      core_.C = value & 0x01;
      core_.Z = value & 0x02;
      core_.I = value & 0x04;
      core_.D = value & 0x08;
      core_.V = value & 0x40;
      core_.N = value & 0x80;
      break;
    case 6: core_.RDY = value ? 1 : 0; break;
    default: break;
  }
}

uint32_t C64_CPU::GetReg(int index) {
  switch (index) {
    case 0: return core_.A;
    case 1: return core_.X;
    case 2: return core_.Y;
    case 3: return core_.S;
    case 4: return core_.PC;
    // The six flags: bits 4 and 5 are no flags of the chip.
    case 5: return core_.PackStatus() & 0xCF;
    case 6: return core_.RDY;
    default: return 0;
  }
}

int C64_CPU::Disassemble(uint16_t address, QEN_String* out, void*, Buffer* bytes) {
  QEN_String text;
  if (bytes) {
    // The core reads three bytes from the buffer: past its end they read 0xFF.
    uint8_t window[3];
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t at = uint32_t(address) + i;
      window[i] = at < bytes->GetSize() ? bytes->GetData()[at] : 0xFF;
    }
    core_.FormatInstruction(text, address, window[0], window[1], uint16_t(window[1] | window[2] << 8));
  } else {
    core_.Disassemble(address, text, 0, nullptr);
  }
  if (out) *out = text;
  return 1;
}

void C64_CPU::CloseTrace() {
  if (trace_file_) FileSystemClose(trace_file_);
  trace_file_ = nullptr;
}

void C64_CPU::SetDebugMode(int mode) {
  trace_ = mode != 0;
  if (trace_) return;
  CloseTrace();
  Log("VERBOSE - DEBUG OFF | TRACEPC:%d | TRACEFILE:%d", int(uint32_t(core_.cycleCounter)), int(trace_allowance_));
  // The next time tracing is switched on it starts the next file.
  trace_opened_ = false;
  trace_allowance_ = 0;
}

void C64_CPU::WriteTraceRecord() {
  if (!trace_opened_) {
    trace_opened_ = true;
    trace_allowance_ = kTraceAllowance;
    const std::string name = "cpu_trace_" + std::to_string(trace_number_) + ".bin";
    trace_file_ = FileSystemCreate("", name.c_str());
    ++trace_number_;
  }
  if (!trace_file_) return;
  const uint32_t cycle = uint32_t(core_.cycleCounter);
  const uint8_t record[kTraceRecordBytes] = {
      uint8_t(cycle),
      uint8_t(cycle >> 8),
      uint8_t(cycle >> 16),
      uint8_t(cycle >> 24),
      uint8_t(core_.PC),
      uint8_t(core_.PC >> 8),
      core_.S,
      core_.A,
      core_.X,
      core_.Y,
      uint8_t(core_.PackStatus() & 0xCF),
  };
  trace_file_->WriteBytes(record, kTraceRecordBytes);
  // A full file is closed; nothing more is written until tracing starts again.
  if (--trace_allowance_ == 0) CloseTrace();
}

void C64_CPU::RunFrame() {
  running_ = 1;
  while (running_) {
    if (!trace_) {
      machine_->RunCycles(running_, trace_);
      continue;
    }
    if (core_.RDY) WriteTraceRecord();
    machine_->CycleStep();
  }
}

void C64_CPU::RunIdleFrame() {
  // Only time passes; the frame ends after one frame's worth of cycles.
  running_ = 1;
  for (uint32_t done = 0; running_ && done < kFrameCycles; done += kIdleStep) core_.cycleCounter += kIdleStep;
  running_ = 0;
}
