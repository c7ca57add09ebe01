// The Z80/R800 CPU device: the core behind the CPU interface. It adds the
// memory path (direct 8 KB blocks with mapper and master-interface
// fallbacks), the 256-entry port tables, the interrupt-source mask, the frame
// deadline, the run entries, register access by index and the simulated CALL.
// The MSX uses it as it is; the ZX and CPC CPUs derive from it.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "machines/chips/z80_core.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_memory_interface.h"

class ZK_Machine;
class MSX_CPU;
class QEN_ScriptObjectFunction;

// Unassigned ports: writes vanish, reads give 0xFF.
class MSX_CPU_IOAccessNULL : public ZK_IO_Interface {
 public:
  explicit MSX_CPU_IOAccessNULL(MSX_CPU* cpu) : cpu_(cpu) {}
  void WriteIO(uint16_t, uint8_t) override {}
  uint8_t ReadIO(uint16_t) override { return 0xFF; }
  MSX_CPU* cpu_;
};

// The default master interface: each block's mapper.
class MSX_CPU_MemoryAccessDefault : public ZK_Memory_Interface {
 public:
  explicit MSX_CPU_MemoryAccessDefault(MSX_CPU* cpu) : cpu_(cpu) {}
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  MSX_CPU* cpu_;
};

// The mapper of a block nobody maps: its direct block (empty or the sink).
class MSX_CPU_MemoryAccessNative : public ZK_Memory_Interface {
 public:
  explicit MSX_CPU_MemoryAccessNative(MSX_CPU* cpu) : cpu_(cpu) {}
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  MSX_CPU* cpu_;
};

class MSX_CPU : public ZK_CPU {
 public:
  // Indexes of the callback entries.
  enum CallbackIndex : int {
    Z80CPU_CB_TRAP = 0,
    Z80CPU_CB_BREAKPOINT = 1,
    Z80CPU_CB_DEBUG = 2,
    Z80CPU_CB_TIMER = 3,
    kCallbackInstructionHook = 4,
    kCallbackInterruptAckHook = 5,
    kCallbackBeforeFetchHook = 6,
    kCallbackAfterFetchHook = 7,
    kCallbackAfterExecuteHook = 8,
    kCallbackCount = 9,
  };
  struct CallbackEntry {
    QEN_ScriptContext* context = nullptr;
    QEN_String function_name;
    QEN_ScriptObjectFunction* function = nullptr;
    ZK_CPUNativeFunction native_function = nullptr;
    void* native_data = nullptr;
  };
  // A watch on PC, memory or ports; its snapshot holds the watched bytes as
  // they were last seen (byte-changes breakpoints).
  struct Breakpoint {
    int32_t type = 0;
    int32_t address = 0;
    int32_t length = 0;
    int32_t value = 0;
    std::vector<uint8_t> snapshot;
    bool armed = true;
  };
  struct PeriodicEntry {
    CallbackEntry entry;
    double last_call = 0.0;
    double interval = 0.0;
  };
  static constexpr uint32_t kNumPorts = 256;
  static constexpr uint32_t kIdleStep = 5000;  // ticks per idle step
  // How long a simulated CALL may run before it is given up, in emulated seconds.
  static constexpr uint32_t kCallLimitSeconds = 10;

  explicit MSX_CPU(ZK_Machine* machine);
  ~MSX_CPU() override;
  MSX_CPU(const MSX_CPU&) = delete;
  MSX_CPU& operator=(const MSX_CPU&) = delete;

  void SetMasterClock(uint32_t hz) override { core_.masterClock = hz; }
  uint32_t GetMasterClock() override { return core_.masterClock; }
  uint32_t GetTime() override { return core_.time; }
  void SetTime(uint32_t ticks) override { core_.time = ticks; }
  void AddTime(uint32_t ticks) override { core_.time += ticks; }
  uint32_t GetWaitStates(uint32_t index) override;
  bool IsRunning() override { return core_.stopRequested == 0; }
  void SetDeadline(uint32_t ticks) override { core_.deadline = ticks; }
  void AssertIRQ() override;
  void SetIRQ(uint32_t source_bit) override;
  void ReleaseIRQ() override;
  void ClearIRQ(uint32_t source_bit) override;
  uint32_t GetIRQ() override { return irq_sources_; }
  uint32_t TestIRQ(uint32_t source_bit) override { return irq_sources_ & source_bit; }
  bool IsIRQAcknowledged() override { return core_.irqAcknowledged != 0; }
  void SetNMI() override;
  void ClearNMI() override;
  void Nop() override {}
  void Stop() override { core_.stopRequested = 1; }
  // A stop that ends the frame, made by a device that keeps the frame length
  // itself (the CPC's gate array): the next idle frame still runs.
  void StopAtFrameEnd() {
    core_.stopRequested = 1;
    stopped_by_frame_end_ = true;
  }
  void Reset() override { core_.Reset(); }
  void SetPortDevice(uint32_t port, ZK_IO_Interface* device) override;
  void RemovePortDevice(uint32_t port) override;
  bool HasPortDevice(uint32_t port) override;
  ZK_IO_Interface* GetPortDevice(uint32_t port) override;
  bool FindDevicePorts(ZK_IO_Interface* device, uint32_t* ports, uint32_t* count) override;
  uint32_t GetNumPorts() override { return kNumPorts; }
  void WriteMem(uint16_t address, uint8_t value) override;
  uint8_t ReadMem(uint16_t address) override;
  void WriteMemDirect(uint16_t address, uint8_t value) override;
  uint8_t ReadMemDirect(uint16_t address) override;
  void Out(uint16_t port, uint8_t value) override { core_.ioWrite(core_.ioWriteData, port, value); }
  uint8_t In(uint16_t port) override { return core_.ioRead(core_.ioReadData, port); }
  void Call(uint16_t address) override;
  void SetReg(int index, uint32_t value) override;
  uint32_t GetReg(int index) override;
  int Disassemble(uint16_t address, QEN_String* out, void* labels, Buffer* bytes) override;
  // 0: plain; 1: a trace line before every instruction, one per frame run;
  // 2: every write, IN and OUT and every loop pass goes through the watches.
  void SetDebugMode(int mode) override;
  int GetDebugMode() override { return debug_mode_; }
  void AddBreakpoint(int type, uint32_t address, uint32_t length, uint32_t value) override;
  void RemoveBreakpoint(int type, uint32_t address) override;
  uint32_t GetBreakpointCount() const { return uint32_t(breakpoints_.size()); }
  const Breakpoint& GetBreakpoint(uint32_t index) const { return breakpoints_[index]; }
  void SetBreakpointHandler(ZK_CPUNativeFunction function, void* data) override;
  void SetBreakpointCallback(QEN_ScriptContext* context, const QEN_String& function) override;
  void SetTrapHandler(ZK_CPUNativeFunction function, void* data) override;
  void SetTrapCallback(QEN_ScriptContext* context, const QEN_String& function) override;
  // The CPU carries no thread of its own: nothing in the engine starts one.
  void StartThread(ZK_CPUThreadRoutine routine, void* data) override {}
  void SetInstructionHook(ZK_CPUNativeFunction function, void* data) override;
  void SetInterruptAckHook(ZK_CPUNativeFunction function, void* data) override;
  void RunFrame() override { Run(-1); }
  void RunIdleFrame() override { Run(-2); }
  void Spare1(uint32_t) override {}
  void Spare2(uint32_t) override {}

  // --- Memory: providers of one (16 KB page, 8 KB block) entry; null unmaps.
  void MapReadPage(uint32_t page, uint32_t block, ZK_Memory_Interface* memory);
  void MapWritePage(uint32_t page, uint32_t block, ZK_Memory_Interface* memory);
  void SetReadPagePointer(uint32_t page, uint32_t block, uint8_t* data);
  // The master interfaces (the MSX slot system); null restores the default.
  void SetMasterReadInterface(ZK_Memory_Interface* memory);
  void SetMasterWriteInterface(ZK_Memory_Interface* memory);
  // Forgets a provider that is going away; the caller maps its pages again.
  void DetachMapper(ZK_Memory_Interface* memory);

  // --- Ports
  void SetReadPortDevice(uint32_t port, ZK_IO_Interface* device);
  void SetWritePortDevice(uint32_t port, ZK_IO_Interface* device);
  // Devices get only the low 8 bits of the port (the MSX decodes that way).
  void SetNarrowPorts(bool on) { narrow_ports_ = on; }
  bool GetNarrowPorts() const { return narrow_ports_; }

  // --- Callbacks
  // Clears every native entry whose data is the object (a dying device).
  void DetachHooks(void* object);
  // Replaces the frame deadline handler (the CPC's own routine).
  void UseCPCDeadline(ZK_CPUNativeFunction routine, void* data);
  void SetFetchHook(ZK_CPUNativeFunction function, void* data);
  void SetHookEntry(int index, ZK_CPUNativeFunction function, void* data);
  const CallbackEntry& GetCallbackEntry(int index) const { return callbacks_[index]; }

  // --- Running: -1 a frame, -2 an idle frame, n >= 1 that many instructions.
  void Run(int32_t count);
  // The default deadline handler: timers, then the end of the frame.
  static void OnDeadline(void* cpu);
  uint32_t GetFrameStart() const { return frame_start_; }

  chips::Z80Core& GetCore() { return core_; }
  ZK_Machine* GetMachine() const { return machine_; }

 private:
  static uint8_t ReadFF(void* cpu, uint16_t port);
  static void WriteNothing(void* cpu, uint16_t port, uint8_t value);
  static uint8_t InViaPorts(void* cpu, uint16_t port);
  static void OutViaPorts(void* cpu, uint16_t port, uint8_t value);
  static uint8_t ReadViaMapper(void* cpu, uint16_t address);
  static void WriteViaMapper(void* cpu, uint16_t address, uint8_t value);
  static uint8_t ReadViaDispatch(void* cpu, uint16_t address);
  static void WriteViaDispatch(void* cpu, uint16_t address, uint8_t value);
  static void DispatchTimer(void* cpu);
  // One direction of MapReadPage/MapWritePage; false when the debugger holds
  // every access in the callbacks, which then stay as they are.
  bool MapPage(bool write, uint32_t page, uint32_t block, ZK_Memory_Interface* memory);
  static void OnTrap(void* cpu, uint16_t operand);
  static void OnDebugPass(void* cpu, int, int);
  static void WriteWatched(void* cpu, uint16_t address, uint8_t value);
  static uint8_t InWatched(void* cpu, uint16_t port);
  static void OutWatched(void* cpu, uint16_t port, uint8_t value);
  void FireBreakpoint(uint32_t index);
  void LogTraceLine();
  void PollPeriodicCallbacks();
  // Calls the entry's script function with the arguments when its context is still alive.
  void CallScript(CallbackEntry& entry, const int32_t* arguments, int count);
  void SetScriptCallback(int index, QEN_ScriptContext* context, const QEN_String& function);
  void RefreshInCallback();
  void RefreshOutCallback();
  void RefreshHookOptions();
  uint16_t GetPair(int group) const;
  void SetPair(int group, uint16_t value);

  ZK_Machine* machine_;
  uint32_t frame_start_ = 0;
  uint32_t irq_sources_ = 0;
  chips::Z80Core core_;
  CallbackEntry callbacks_[kCallbackCount];
  PeriodicEntry periodic_[4];
  MSX_CPU_IOAccessNULL null_io_{this};
  MSX_CPU_MemoryAccessDefault default_memory_{this};
  MSX_CPU_MemoryAccessNative native_memory_{this};
  ZK_IO_Interface* out_ports_[kNumPorts];
  ZK_IO_Interface* in_ports_[kNumPorts];
  ZK_Memory_Interface* master_read_;
  ZK_Memory_Interface* master_write_;
  ZK_Memory_Interface* write_mappers_[32];
  ZK_Memory_Interface* read_mappers_[32];
  uint8_t* read_blocks_[32];
  uint8_t* write_blocks_[32];
  uint32_t timer_value_ = 0;
  bool narrow_ports_ = false;
  // The stop that ended a frame does not keep the next idle frame from running.
  bool stopped_by_frame_end_ = false;
  uint8_t empty_block_[8192];
  uint8_t write_sink_[8192];
  int debug_mode_ = 0;
  bool trace_ = false;
  std::vector<Breakpoint> breakpoints_;
};
