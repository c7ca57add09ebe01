// The Z80/R800 CPU device: construction, memory and port paths, interrupt
// lines, the run entries with the frame deadline, registers by index and the
// simulated CALL.
#include "machines/framework/z80/msx_cpu.h"

#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/log.h"
#include "machines/framework/zk_machine.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr uint32_t kZ80Clock = 3579545;
constexpr uint32_t kR800Clock = 7159090;
constexpr uint32_t kDefaultFrameRate = 50;

uint32_t EntryOf(uint32_t page, uint32_t block) { return (page & 3) * 8 + (block & 7); }
uint32_t EntryOfAddress(uint16_t address) { return uint32_t(chips::Z80Core::PageIndex(address)); }

}  // namespace

// ---- Built-in interfaces ----

void MSX_CPU_MemoryAccessDefault::Write(uint16_t address, uint8_t value) { cpu_->WriteMem(address, value); }
uint32_t MSX_CPU_MemoryAccessDefault::Read(uint16_t address) { return cpu_->ReadMem(address) & 0xFF; }
void MSX_CPU_MemoryAccessNative::Write(uint16_t address, uint8_t value) { cpu_->WriteMemDirect(address, value); }
uint32_t MSX_CPU_MemoryAccessNative::Read(uint16_t address) { return cpu_->ReadMemDirect(address); }

// ---- Construction ----

MSX_CPU::MSX_CPU(ZK_Machine* machine) : machine_(machine) {
  std::memset(empty_block_, 0xFF, sizeof empty_block_);
  std::memset(write_sink_, 0xFF, sizeof write_sink_);

  core_.trap = &OnTrap;
  core_.trapData = this;
  core_.Reset();
  // Both saved register sets start from the reset values; the Z80 stays active.
  core_.z80Clock = kZ80Clock;
  core_.leavingMode = chips::Z80Core::kModeZ80;
  core_.SetCpuMode();
  core_.r800Clock = kR800Clock;
  core_.leavingMode = chips::Z80Core::kModeR800;
  core_.SetCpuMode();

  master_read_ = master_write_ = &default_memory_;
  core_.ioRead = &ReadFF;
  core_.ioWrite = &WriteNothing;
  core_.ioReadData = core_.ioWriteData = this;
  for (uint32_t port = 0; port < kNumPorts; ++port) in_ports_[port] = out_ports_[port] = &null_io_;
  core_.memRead = &ReadViaMapper;
  core_.memWrite = &WriteViaMapper;
  core_.memReadData = core_.memWriteData = this;
  for (int e = 0; e < 32; ++e) {
    read_blocks_[e] = empty_block_;
    write_blocks_[e] = write_sink_;
    core_.readPages[e] = core_.writePages[e] = nullptr;
    read_mappers_[e] = write_mappers_[e] = &native_memory_;
  }

  callbacks_[Z80CPU_CB_TIMER].native_function = &OnDeadline;
  callbacks_[Z80CPU_CB_TIMER].native_data = this;
  RefreshHookOptions();
  frame_start_ = core_.time;
  core_.deadlineCallback = &DispatchTimer;
  core_.deadlineData = this;
}

MSX_CPU::~MSX_CPU() = default;

uint32_t MSX_CPU::GetWaitStates(uint32_t index) {
  return index < uint32_t(chips::Z80Core::kWaitCount) ? core_.waits[index] : 0;
}

// ---- Interrupt lines ----

void MSX_CPU::AssertIRQ() {
  core_.irqLine = chips::Z80Core::kLineAsserted;
  core_.irqAcknowledged = 0;
}

void MSX_CPU::SetIRQ(uint32_t source_bit) {
  irq_sources_ |= source_bit;
  AssertIRQ();
}

void MSX_CPU::ReleaseIRQ() { core_.irqLine = chips::Z80Core::kLineReleased; }

void MSX_CPU::ClearIRQ(uint32_t source_bit) {
  irq_sources_ &= ~source_bit;
  if (irq_sources_ == 0) ReleaseIRQ();
}

void MSX_CPU::SetNMI() {
  // The NMI is taken on the falling edge only.
  if (core_.nmiLine != chips::Z80Core::kLineAsserted) core_.nmiPending = 1;
  core_.nmiLine = chips::Z80Core::kLineAsserted;
}

void MSX_CPU::ClearNMI() { core_.nmiLine = chips::Z80Core::kLineReleased; }

// ---- Ports ----

uint8_t MSX_CPU::ReadFF(void*, uint16_t) { return 0xFF; }
void MSX_CPU::WriteNothing(void*, uint16_t, uint8_t) {}

uint8_t MSX_CPU::InViaPorts(void* data, uint16_t port) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  ZK_IO_Interface* device = cpu->in_ports_[port & 0xFF];
  if (device != &cpu->null_io_) return device->ReadIO(cpu->narrow_ports_ ? uint16_t(port & 0xFF) : port);
  // A device on port 0 answers every port nobody else has.
  ZK_IO_Interface* catch_all = cpu->in_ports_[0];
  if (catch_all != &cpu->null_io_) return catch_all->ReadIO(port);
  return 0xFF;
}

void MSX_CPU::OutViaPorts(void* data, uint16_t port, uint8_t value) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  ZK_IO_Interface* device = cpu->out_ports_[port & 0xFF];
  if (device != &cpu->null_io_) device->WriteIO(cpu->narrow_ports_ ? uint16_t(port & 0xFF) : port, value);
  // A device on port 0 sees every OUT, so an OUT to port 0 reaches it twice.
  ZK_IO_Interface* catch_all = cpu->out_ports_[0];
  if (catch_all != &cpu->null_io_) catch_all->WriteIO(port, value);
}

void MSX_CPU::RefreshInCallback() {
  bool any = false;
  for (ZK_IO_Interface* device : in_ports_) any = any || device != &null_io_;
  core_.ioRead = any ? &InViaPorts : &ReadFF;
}

void MSX_CPU::RefreshOutCallback() {
  bool any = false;
  for (ZK_IO_Interface* device : out_ports_) any = any || device != &null_io_;
  core_.ioWrite = any ? &OutViaPorts : &WriteNothing;
}

void MSX_CPU::SetReadPortDevice(uint32_t port, ZK_IO_Interface* device) {
  if (port >= kNumPorts) return;
  in_ports_[port] = device ? device : &null_io_;
  RefreshInCallback();
}

void MSX_CPU::SetWritePortDevice(uint32_t port, ZK_IO_Interface* device) {
  if (port >= kNumPorts) return;
  out_ports_[port] = device ? device : &null_io_;
  RefreshOutCallback();
}

void MSX_CPU::SetPortDevice(uint32_t port, ZK_IO_Interface* device) {
  SetReadPortDevice(port, device);
  SetWritePortDevice(port, device);
}

void MSX_CPU::RemovePortDevice(uint32_t port) { SetPortDevice(port, nullptr); }

bool MSX_CPU::HasPortDevice(uint32_t port) {
  return port < kNumPorts && (in_ports_[port] != &null_io_ || out_ports_[port] != &null_io_);
}

ZK_IO_Interface* MSX_CPU::GetPortDevice(uint32_t port) {
  if (port >= kNumPorts || in_ports_[port] == &null_io_) return nullptr;
  return in_ports_[port];
}

bool MSX_CPU::FindDevicePorts(ZK_IO_Interface* device, uint32_t* ports, uint32_t* count) {
  if (!ports || !count || *count == 0) return false;
  ZK_IO_Interface* wanted = device ? device : &null_io_;
  uint32_t found = 0;
  for (uint32_t port = 0; port < kNumPorts; ++port) {
    if (in_ports_[port] != wanted) continue;
    ports[found++] = port;
    if (found == *count) return false;
  }
  *count = found;
  return true;
}

// ---- Memory ----

uint8_t MSX_CPU::ReadViaMapper(void* data, uint16_t address) { return static_cast<MSX_CPU*>(data)->ReadMem(address); }

void MSX_CPU::WriteViaMapper(void* data, uint16_t address, uint8_t value) {
  static_cast<MSX_CPU*>(data)->WriteMem(address, value);
}

uint8_t MSX_CPU::ReadViaDispatch(void* data, uint16_t address) {
  return uint8_t(static_cast<MSX_CPU*>(data)->master_read_->Read(address));
}

void MSX_CPU::WriteViaDispatch(void* data, uint16_t address, uint8_t value) {
  static_cast<MSX_CPU*>(data)->master_write_->Write(address, value);
}

void MSX_CPU::WriteMem(uint16_t address, uint8_t value) {
  write_mappers_[EntryOfAddress(address)]->Write(address, value);
}

uint8_t MSX_CPU::ReadMem(uint16_t address) { return uint8_t(read_mappers_[EntryOfAddress(address)]->Read(address)); }

void MSX_CPU::WriteMemDirect(uint16_t address, uint8_t value) {
  write_blocks_[EntryOfAddress(address)][address & 0x1FFF] = value;
}

uint8_t MSX_CPU::ReadMemDirect(uint16_t address) { return read_blocks_[EntryOfAddress(address)][address & 0x1FFF]; }

bool MSX_CPU::MapPage(bool write, uint32_t page, uint32_t block, ZK_Memory_Interface* memory) {
  uint32_t e = EntryOf(page, block);
  ZK_Memory_Interface** mappers = write ? write_mappers_ : read_mappers_;
  uint8_t** core_pages = write ? core_.writePages : core_.readPages;
  mappers[e] = memory ? memory : &native_memory_;
  if (debug_mode_ == 2) {
    // Every access goes through the callbacks, where the debugger watches.
    for (int i = 0; i < 32; ++i) core_pages[i] = nullptr;
    return false;
  }
  uint8_t* fallback = write ? write_sink_ : empty_block_;
  uint8_t* direct = memory ? (write ? memory->write_pages_ : memory->read_pages_)[block & 7] : nullptr;
  (write ? write_blocks_ : read_blocks_)[e] = direct ? direct : fallback;
  core_pages[e] = memory ? direct : fallback;
  return true;
}

void MSX_CPU::MapReadPage(uint32_t page, uint32_t block, ZK_Memory_Interface* memory) {
  if (MapPage(false, page, block, memory)) core_.memRead = memory ? &ReadViaDispatch : &ReadViaMapper;
}

void MSX_CPU::MapWritePage(uint32_t page, uint32_t block, ZK_Memory_Interface* memory) {
  if (MapPage(true, page, block, memory)) core_.memWrite = memory ? &WriteViaDispatch : &WriteViaMapper;
}

void MSX_CPU::SetReadPagePointer(uint32_t page, uint32_t block, uint8_t* data) {
  uint32_t e = EntryOf(page, block);
  read_blocks_[e] = data ? data : empty_block_;
  core_.readPages[e] = data;
}

void MSX_CPU::SetMasterReadInterface(ZK_Memory_Interface* memory) { master_read_ = memory ? memory : &default_memory_; }

void MSX_CPU::SetMasterWriteInterface(ZK_Memory_Interface* memory) {
  master_write_ = memory ? memory : &default_memory_;
}

void MSX_CPU::DetachMapper(ZK_Memory_Interface* memory) {
  if (!memory) return;
  if (master_read_ == memory) master_read_ = &default_memory_;
  if (master_write_ == memory) master_write_ = &default_memory_;
  for (int e = 0; e < 32; ++e) {
    if (read_mappers_[e] == memory) read_mappers_[e] = &native_memory_;
    if (write_mappers_[e] == memory) write_mappers_[e] = &native_memory_;
  }
}

// ---- Callbacks ----

void MSX_CPU::DispatchTimer(void* data) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  CallbackEntry& entry = cpu->callbacks_[Z80CPU_CB_TIMER];
  if (entry.native_function)
    entry.native_function(entry.native_data);
  else if (entry.context)
    cpu->CallScript(entry, nullptr, 0);
}

void MSX_CPU::RefreshHookOptions() {
  uint32_t options = core_.options & ~uint32_t(chips::Z80Core::kOptionHooks);
  if (core_.beforeFetchHook) options |= chips::Z80Core::kOptionBeforeFetchHook;
  if (core_.afterFetchHook) options |= chips::Z80Core::kOptionAfterFetchHook;
  if (core_.afterExecuteHook) options |= chips::Z80Core::kOptionAfterExecuteHook;
  core_.options = options;
}

void MSX_CPU::SetHookEntry(int index, ZK_CPUNativeFunction function, void* data) {
  if (index < kCallbackInstructionHook || index > kCallbackAfterExecuteHook) return;
  callbacks_[index].native_function = function;
  callbacks_[index].native_data = data;
  const CallbackEntry& entry = callbacks_[index];
  bool present = entry.native_function || entry.context;
  if (index == kCallbackInstructionHook) {
    core_.instructionHook = present ? entry.native_function : nullptr;
    core_.instructionHookData = present ? this : nullptr;
  } else if (index == kCallbackInterruptAckHook) {
    core_.interruptAckHook = present ? entry.native_function : nullptr;
    core_.interruptAckData = present ? this : nullptr;
  } else {
    core_.beforeFetchHook = callbacks_[kCallbackBeforeFetchHook].native_function;
    core_.afterFetchHook = callbacks_[kCallbackAfterFetchHook].native_function;
    core_.afterExecuteHook = callbacks_[kCallbackAfterExecuteHook].native_function;
    core_.beforeFetchData = core_.afterFetchData = core_.afterExecuteData = this;
  }
  RefreshHookOptions();
}

void MSX_CPU::SetInstructionHook(ZK_CPUNativeFunction function, void* data) {
  SetHookEntry(kCallbackInstructionHook, function, data);
}

void MSX_CPU::SetInterruptAckHook(ZK_CPUNativeFunction function, void* data) {
  SetHookEntry(kCallbackInterruptAckHook, function, data);
}

void MSX_CPU::SetFetchHook(ZK_CPUNativeFunction function, void* data) {
  SetHookEntry(kCallbackBeforeFetchHook, function, data);
}

void MSX_CPU::SetBreakpointHandler(ZK_CPUNativeFunction function, void* data) {
  callbacks_[Z80CPU_CB_BREAKPOINT].native_function = function;
  callbacks_[Z80CPU_CB_BREAKPOINT].native_data = data;
}

void MSX_CPU::SetTrapHandler(ZK_CPUNativeFunction function, void* data) {
  callbacks_[Z80CPU_CB_TRAP].native_function = function;
  callbacks_[Z80CPU_CB_TRAP].native_data = data;
}

void MSX_CPU::UseCPCDeadline(ZK_CPUNativeFunction routine, void* data) {
  callbacks_[Z80CPU_CB_TIMER].native_function = routine;
  callbacks_[Z80CPU_CB_TIMER].native_data = data;
  RefreshHookOptions();
}

void MSX_CPU::DetachHooks(void* object) {
  for (int i = 0; i < kCallbackCount; ++i) {
    if (callbacks_[i].native_data != object) continue;
    callbacks_[i].native_function = nullptr;
    callbacks_[i].native_data = nullptr;
  }
  for (PeriodicEntry& periodic : periodic_) {
    if (periodic.entry.native_data != object) continue;
    periodic = PeriodicEntry{};
  }
}

// ---- Running ----

void MSX_CPU::OnDeadline(void* data) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  ZK_Machine* machine = cpu->machine_;
  if (!machine) return;
  machine->RunTimers();
  // Without a video device, or with a frame rate a script set to 0 or less,
  // frames still end: at 50 Hz.
  ZK_VideoDevice_Interface* video = machine->GetCurrentVideoDevice();
  uint32_t hz = video && video->hz_ > 0 ? uint32_t(video->hz_) : kDefaultFrameRate;
  uint32_t frame_length = machine->GetMasterClock() / hz;
  if (cpu->GetTime() - cpu->frame_start_ >= frame_length) {
    // The next frame counts from the boundary, not from where this one stopped.
    cpu->frame_start_ += frame_length;
    cpu->Stop();
    cpu->stopped_by_frame_end_ = true;
  }
}

void MSX_CPU::Run(int32_t count) {
  if (count == -2 && core_.stopRequested && !stopped_by_frame_end_) return;
  core_.stopRequested = 0;
  stopped_by_frame_end_ = false;
  if (count == -1) {
    if (!trace_) {
      core_.Run();
      return;
    }
    count = 1;  // traced: one instruction per frame run
  }
  if (count == -2) {
    // Time passes and timers fire; no instruction runs.
    do {
      AddTime(kIdleStep);
      if (int32_t(core_.deadline - core_.time) <= 0) core_.deadlineCallback(core_.deadlineData);
    } while (!core_.stopRequested);
    return;
  }
  while (count > 0 && !core_.stopRequested) {
    if (trace_) LogTraceLine();
    core_.RunOne();
    --count;
    PollPeriodicCallbacks();
  }
}

void MSX_CPU::Call(uint16_t address) {
  const chips::Z80Registers saved = core_.regs;
  const uint16_t return_address = core_.regs.pc;
  core_.CallTo(address);
  Log("[START] SIMULATE Z80CALL %x", address);
  // A routine that never comes back is given up after a bound.
  const uint64_t limit = uint64_t(core_.masterClock) * kCallLimitSeconds;
  const uint32_t start = core_.time;
  do {
    Run(1);
    if (uint64_t(uint32_t(core_.time - start)) >= limit) {
      Log("[ABORT] SIMULATE Z80CALL %x: no return after %u seconds", address, kCallLimitSeconds);
      break;
    }
  } while (core_.regs.pc != return_address);
  core_.regs = saved;
  Log("[END] SIMULATE Z80CALL %x", address);
}

// ---- Registers by index ----

uint16_t MSX_CPU::GetPair(int group) const {
  const chips::Z80Registers& r = core_.regs;
  switch (group) {
    case 0: return r.af.w();
    case 1: return r.bc.w();
    case 2: return r.de.w();
    case 3: return r.hl.w();
    case 4: return r.ix.w();
    case 5: return r.iy.w();
    case 6: return r.pc;
    case 7: return r.sp;
    case 8: return r.af2;
    case 9: return r.bc2;
    case 10: return r.de2;
    case 11: return r.hl2;
    default: return r.sh;
  }
}

void MSX_CPU::SetPair(int group, uint16_t value) {
  chips::Z80Registers& r = core_.regs;
  switch (group) {
    case 0: r.af.set(value); break;
    case 1: r.bc.set(value); break;
    case 2: r.de.set(value); break;
    case 3: r.hl.set(value); break;
    case 4: r.ix.set(value); break;
    case 5: r.iy.set(value); break;
    case 6: r.pc = value; break;
    case 7: r.sp = value; break;
    case 8: r.af2 = value; break;
    case 9: r.bc2 = value; break;
    case 10: r.de2 = value; break;
    case 11: r.hl2 = value; break;
    default: r.sh = value; break;
  }
}

void MSX_CPU::SetReg(int index, uint32_t value) {
  chips::Z80Registers& r = core_.regs;
  const uint8_t byte = uint8_t(value);
  if (index >= Z80CPU_REG_AF_H && index <= Z80CPU_REG_SH_W) {
    int group = (index - Z80CPU_REG_AF_H) / 3;
    uint16_t old = GetPair(group);
    switch ((index - Z80CPU_REG_AF_H) % 3) {
      case 0: SetPair(group, uint16_t((old & 0x00FF) | byte << 8)); break;
      case 1: SetPair(group, uint16_t((old & 0xFF00) | byte)); break;
      default: SetPair(group, uint16_t(value)); break;
    }
    return;
  }
  switch (index) {
    case Z80CPU_DEBUG: SetDebugMode(int(int32_t(value))); break;
    case Z80CPU_TIMER: timer_value_ = value; break;
    case Z80CPU_REG_I: r.i = byte; break;
    case Z80CPU_REG_R: r.r = byte; break;
    case Z80CPU_REG_R2: r.r2 = byte; break;
    case Z80CPU_REG_IFF1: r.iff1 = byte; break;
    case Z80CPU_REG_IFF2: r.iff2 = byte; break;
    case Z80CPU_REG_IM: r.im = byte; break;
    case Z80CPU_REG_HALTED: r.halted = byte; break;
    case Z80CPU_REG_EI_DELAY: r.eiDelay = byte; break;
    default: break;  // the time (2) and unknown indexes are read-only or nothing
  }
}

uint32_t MSX_CPU::GetReg(int index) {
  const chips::Z80Registers& r = core_.regs;
  if (index >= Z80CPU_REG_AF_H && index <= Z80CPU_REG_SH_W) {
    uint16_t pair = GetPair((index - Z80CPU_REG_AF_H) / 3);
    switch ((index - Z80CPU_REG_AF_H) % 3) {
      case 0: return pair >> 8;
      case 1: return pair & 0xFF;
      default: return pair;
    }
  }
  switch (index) {
    case Z80CPU_DEBUG: return uint32_t(GetDebugMode());
    case Z80CPU_TIMER: return timer_value_;
    case Z80CPU_SYSTIME: return GetTime();
    case Z80CPU_REG_I: return r.i;
    case Z80CPU_REG_R: return r.r;
    case Z80CPU_REG_R2: return r.r2;
    case Z80CPU_REG_IFF1: return r.iff1;
    case Z80CPU_REG_IFF2: return r.iff2;
    case Z80CPU_REG_IM: return r.im;
    default: return 0;
  }
}

namespace {

// Bytes given by the caller: the address is an offset into them, and past
// their end the bus reads as nothing is there.
uint8_t ReadSourceByte(uint16_t address, void* data) {
  const Buffer* bytes = static_cast<const Buffer*>(data);
  return address < bytes->GetSize() && bytes->GetData() ? bytes->GetData()[address] : 0xFF;
}

// Labels come from a script dictionary keyed by the value in decimal; the
// label is the entry's value as text.
struct LabelLookupData {
  const QEN_HashTable* table;
  QEN_String text;
};

const char* LookupLabel(uint16_t value, void* data) {
  auto* lookup = static_cast<LabelLookupData*>(data);
  const auto* entry = static_cast<const QEN_ScriptValue*>(lookup->table->Find(QEN_String(unsigned(value))));
  if (!entry) return nullptr;
  entry->GetString(lookup->text);
  return lookup->text.CStr();
}

}  // namespace

int MSX_CPU::Disassemble(uint16_t address, QEN_String* out, void* labels, Buffer* bytes) {
  char text[chips::Z80Core::kDisassemblyCapacity] = {};
  LabelLookupData lookup{static_cast<const QEN_HashTable*>(labels), QEN_String()};
  chips::Z80Core::LabelLookup label = labels ? &LookupLabel : nullptr;
  int length = bytes ? core_.Disassemble(address, text, &ReadSourceByte, bytes, label, &lookup)
                     : core_.Disassemble(address, text, nullptr, nullptr, label, &lookup);
  if (out) *out = text;
  return length;
}
