// The C64's CPU as the framework sees it: the cycle-stepped 6510 with its
// bus on the C64 memory map, the interrupt sources of the chips, frame runs
// that call the machine's cycle step until the frame end stops them, and an
// optional trace file of the CPU state, one record per cycle.
#pragma once
#include <cstdint>

#include "machines/chips/mos6510_core.h"
#include "machines/framework/zk_cpu.h"

class C64;
class File;

class C64_CPU final : public ZK_CPU {
 public:
  // Records per trace file; the next file starts when tracing is switched on again.
  static constexpr uint32_t kTraceAllowance = 1000000;
  static constexpr uint32_t kTraceRecordBytes = 11;
  // One PAL frame: 63 cycles on each of 312 lines.
  static constexpr uint32_t kFrameCycles = 63 * 312;
  static constexpr uint32_t kIdleStep = 6;

  explicit C64_CPU(C64* machine);
  ~C64_CPU() override;
  C64_CPU(const C64_CPU&) = delete;
  C64_CPU& operator=(const C64_CPU&) = delete;

  void SetMasterClock(uint32_t) override {}
  uint32_t GetMasterClock() override { return 0; }
  uint32_t GetTime() override { return uint32_t(core_.cycleCounter); }
  void SetTime(uint32_t ticks) override { core_.cycleCounter = ticks; }
  // The whole counter moves, so the interrupt timings kept beside it stay in step.
  void AddTime(uint32_t ticks) override { core_.cycleCounter += ticks; }
  uint32_t GetWaitStates(uint32_t) override { return 0; }
  bool IsRunning() override { return running_ != 0; }
  void SetDeadline(uint32_t ticks) override { core_.deadline = int32_t(ticks); }
  void AssertIRQ() override { core_.RaiseIrq(); }
  void SetIRQ(uint32_t source_bit) override;
  void ReleaseIRQ() override { core_.ReleaseIrq(); }
  void ClearIRQ(uint32_t source_bit) override;
  uint32_t GetIRQ() override { return irq_sources_; }
  uint32_t TestIRQ(uint32_t source_bit) override { return irq_sources_ & source_bit; }
  bool IsIRQAcknowledged() override { return false; }
  void SetNMI() override;
  void ClearNMI() override;
  void Nop() override {}
  void Stop() override { running_ = 0; }
  void Reset() override { core_.Reset(); }
  // The C64 has no I/O ports.
  void SetPortDevice(uint32_t, ZK_IO_Interface*) override {}
  void RemovePortDevice(uint32_t) override {}
  bool HasPortDevice(uint32_t) override { return false; }
  ZK_IO_Interface* GetPortDevice(uint32_t) override { return nullptr; }
  bool FindDevicePorts(ZK_IO_Interface*, uint32_t*, uint32_t* count) override {
    if (count) *count = 0;
    return false;
  }
  uint32_t GetNumPorts() override { return 255; }
  void WriteMem(uint16_t address, uint8_t value) override;
  uint8_t ReadMem(uint16_t address) override;
  void WriteMemDirect(uint16_t address, uint8_t value) override;
  uint8_t ReadMemDirect(uint16_t address) override;
  void Out(uint16_t, uint8_t) override {}
  uint8_t In(uint16_t) override { return 0xFF; }
  void Call(uint16_t) override {}
  void SetReg(int index, uint32_t value) override;
  uint32_t GetReg(int index) override;
  int Disassemble(uint16_t address, QEN_String* out, void* labels, Buffer* bytes) override;
  void SetDebugMode(int mode) override;
  int GetDebugMode() override { return trace_; }
  void AddBreakpoint(int, uint32_t, uint32_t, uint32_t) override {}
  void RemoveBreakpoint(int, uint32_t) override {}
  void SetBreakpointHandler(ZK_CPUNativeFunction, void*) override {}
  void SetBreakpointCallback(QEN_ScriptContext*, const QEN_String&) override {}
  void SetTrapHandler(ZK_CPUNativeFunction, void*) override {}
  void SetTrapCallback(QEN_ScriptContext*, const QEN_String&) override {}
  // Nothing in the machine starts a thread on the CPU: none is kept.
  void StartThread(ZK_CPUThreadRoutine, void*) override {}
  void SetInstructionHook(ZK_CPUNativeFunction, void*) override {}
  void SetInterruptAckHook(ZK_CPUNativeFunction, void*) override {}
  void RunFrame() override;
  void RunIdleFrame() override;
  void Spare1(uint32_t) override {}
  void Spare2(uint32_t) override {}

  Mos6510Core& GetCore() { return core_; }
  uint32_t GetTraceNumber() const { return trace_number_; }
  uint32_t GetTraceAllowance() const { return trace_allowance_; }

 private:
  static uint8_t BusRead(void* owner, uint16_t address);
  static void BusWrite(void* owner, uint16_t address, uint8_t value);
  void WriteTraceRecord();
  void CloseTrace();

  C64* machine_;
  Mos6510Core core_;
  uint32_t irq_sources_ = 0;
  uint8_t running_ = 0;
  uint8_t trace_ = 0;
  // Set once a file has been tried in this tracing period; switching tracing
  // off ends the period, so the next one starts a new file.
  bool trace_opened_ = false;
  File* trace_file_ = nullptr;
  uint32_t trace_number_ = 0;
  uint32_t trace_allowance_ = 0;
};
