// The CPU interface every machine talks to: emulated time, interrupt lines,
// port and memory access for devices, frame runs and script access to the
// processor. The slot order is part of the interface: machine CPUs override
// it slot by slot and the machine calls it by position.
#pragma once
#include <cstdint>

class Buffer;
class QEN_ScriptContext;
class QEN_String;
class ZK_IO_Interface;

// A native callback of the CPU's debugging and timer entries.
using ZK_CPUNativeFunction = void (*)(void* data);
using ZK_CPUThreadRoutine = void (*)(void* data);

// Indexes of ZK_CPU::SetReg / GetReg.
enum ZK_CPURegister : int {
  Z80CPU_DEBUG = 0,
  Z80CPU_TIMER = 1,
  Z80CPU_SYSTIME = 2,
  Z80CPU_REG_AF_H = 3,
  Z80CPU_REG_AF_L,
  Z80CPU_REG_AF_W,
  Z80CPU_REG_BC_H,
  Z80CPU_REG_BC_L,
  Z80CPU_REG_BC_W,
  Z80CPU_REG_DE_H,
  Z80CPU_REG_DE_L,
  Z80CPU_REG_DE_W,
  Z80CPU_REG_HL_H,
  Z80CPU_REG_HL_L,
  Z80CPU_REG_HL_W,
  Z80CPU_REG_IX_H,
  Z80CPU_REG_IX_L,
  Z80CPU_REG_IX_W,
  Z80CPU_REG_IY_H,
  Z80CPU_REG_IY_L,
  Z80CPU_REG_IY_W,
  Z80CPU_REG_PC_H,
  Z80CPU_REG_PC_L,
  Z80CPU_REG_PC_W,
  Z80CPU_REG_SP_H,
  Z80CPU_REG_SP_L,
  Z80CPU_REG_SP_W,
  Z80CPU_REG_AF1_H,
  Z80CPU_REG_AF1_L,
  Z80CPU_REG_AF1_W,
  Z80CPU_REG_BC1_H,
  Z80CPU_REG_BC1_L,
  Z80CPU_REG_BC1_W,
  Z80CPU_REG_DE1_H,
  Z80CPU_REG_DE1_L,
  Z80CPU_REG_DE1_W,
  Z80CPU_REG_HL1_H,
  Z80CPU_REG_HL1_L,
  Z80CPU_REG_HL1_W,
  Z80CPU_REG_SH_H,
  Z80CPU_REG_SH_L,
  Z80CPU_REG_SH_W,
  Z80CPU_REG_I = 42,
  Z80CPU_REG_R = 43,
  Z80CPU_REG_R2 = 44,
  Z80CPU_REG_IFF1 = 45,
  Z80CPU_REG_IFF2 = 46,
  Z80CPU_REG_IM = 47,
  // SetReg only, no script constant: the halted and EI-delay flags.
  Z80CPU_REG_HALTED = 48,
  Z80CPU_REG_EI_DELAY = 49,
};

class ZK_CPU {
 public:
  virtual ~ZK_CPU() = default;                                             // 0
  virtual void SetMasterClock(uint32_t hz) = 0;                            // 1
  virtual uint32_t GetMasterClock() = 0;                                   // 2
  virtual uint32_t GetTime() = 0;                                          // 3
  virtual void SetTime(uint32_t ticks) = 0;                                // 4
  virtual void AddTime(uint32_t ticks) = 0;                                // 5
  virtual uint32_t GetWaitStates(uint32_t index) = 0;                      // 6
  virtual bool IsRunning() = 0;                                            // 7
  virtual void SetDeadline(uint32_t ticks) = 0;                            // 8
  virtual void AssertIRQ() = 0;                                            // 9
  virtual void SetIRQ(uint32_t source_bit) = 0;                            // 10
  virtual void ReleaseIRQ() = 0;                                           // 11
  virtual void ClearIRQ(uint32_t source_bit) = 0;                          // 12
  virtual uint32_t GetIRQ() = 0;                                           // 13
  virtual uint32_t TestIRQ(uint32_t source_bit) = 0;                       // 14
  virtual bool IsIRQAcknowledged() = 0;                                    // 15
  virtual void SetNMI() = 0;                                               // 16
  virtual void ClearNMI() = 0;                                             // 17
  virtual void Nop() = 0;                                                  // 18
  virtual void Stop() = 0;                                                 // 19
  virtual void Reset() = 0;                                                // 20
  virtual void SetPortDevice(uint32_t port, ZK_IO_Interface* device) = 0;  // 21
  virtual void RemovePortDevice(uint32_t port) = 0;                        // 22
  virtual bool HasPortDevice(uint32_t port) = 0;                           // 23
  virtual ZK_IO_Interface* GetPortDevice(uint32_t port) = 0;               // 24
  // Ports whose IN entry is the device (null: the unassigned ones). False
  // when the list (room for *count) filled up; else *count = ports found.
  virtual bool FindDevicePorts(ZK_IO_Interface* device, uint32_t* ports, uint32_t* count) = 0;     // 25
  virtual uint32_t GetNumPorts() = 0;                                                              // 26
  virtual void WriteMem(uint16_t address, uint8_t value) = 0;                                      // 27
  virtual uint8_t ReadMem(uint16_t address) = 0;                                                   // 28
  virtual void WriteMemDirect(uint16_t address, uint8_t value) = 0;                                // 29
  virtual uint8_t ReadMemDirect(uint16_t address) = 0;                                             // 30
  virtual void Out(uint16_t port, uint8_t value) = 0;                                              // 31
  virtual uint8_t In(uint16_t port) = 0;                                                           // 32
  virtual void Call(uint16_t address) = 0;                                                         // 33
  virtual void SetReg(int index, uint32_t value) = 0;                                              // 34
  virtual uint32_t GetReg(int index) = 0;                                                          // 35
  virtual int Disassemble(uint16_t address, QEN_String* out, void* labels, Buffer* bytes) = 0;     // 36
  virtual void SetDebugMode(int mode) = 0;                                                         // 37
  virtual int GetDebugMode() = 0;                                                                  // 38
  virtual void AddBreakpoint(int type, uint32_t address, uint32_t length, uint32_t value) = 0;     // 39
  virtual void RemoveBreakpoint(int type, uint32_t address) = 0;                                   // 40
  virtual void SetBreakpointHandler(ZK_CPUNativeFunction function, void* data) = 0;                // 41
  virtual void SetBreakpointCallback(QEN_ScriptContext* context, const QEN_String& function) = 0;  // 42
  virtual void SetTrapHandler(ZK_CPUNativeFunction function, void* data) = 0;                      // 43
  virtual void SetTrapCallback(QEN_ScriptContext* context, const QEN_String& function) = 0;        // 44
  virtual void StartThread(ZK_CPUThreadRoutine routine, void* data) = 0;                           // 45
  virtual void SetInstructionHook(ZK_CPUNativeFunction function, void* data) = 0;                  // 46
  virtual void SetInterruptAckHook(ZK_CPUNativeFunction function, void* data) = 0;                 // 47
  virtual void RunFrame() = 0;                                                                     // 48
  virtual void RunIdleFrame() = 0;                                                                 // 49
  virtual void Spare1(uint32_t value) = 0;                                                         // 50
  virtual void Spare2(uint32_t value) = 0;                                                         // 51
};
