// The CPU's debugging services: debug modes with trace lines or watched
// paths, breakpoints on PC, memory and ports that call a script function and
// stop the CPU, the trap instruction's script call and the periodic callbacks.
#include <algorithm>

#include "foundation/core/log.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/z80/msx_cpu.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"

namespace {

enum BreakpointType : int32_t {
  kPcEqual = 0,
  kMemByteEqual = 1,
  kMemByteChanges = 2,
  kMemWordEqual = 3,
  kPortWrite = 5,
  kPortRead = 6,
};

bool InRange(int64_t at, int32_t start, int64_t length) { return at >= start && at < int64_t(start) + length; }

}  // namespace

// ---- Modes ----

void MSX_CPU::SetDebugMode(int mode) {
  debug_mode_ = mode;
  if (mode == 0 || mode == 1) {
    trace_ = mode == 1;
    // The running frame ends; the next frame run executes one traced instruction.
    if (mode == 1) core_.stopRequested = 1;
    core_.loopHook = nullptr;
    core_.loopHookData = nullptr;
    core_.memWrite = master_write_ == &default_memory_ ? &WriteViaMapper : &WriteViaDispatch;
    core_.ioWrite = &OutViaPorts;
    core_.ioRead = &InViaPorts;
    core_.memWriteData = core_.ioWriteData = core_.ioReadData = this;
  } else if (mode == 2) {
    trace_ = false;
    core_.loopHook = &OnDebugPass;
    core_.memWrite = &WriteWatched;
    core_.ioWrite = &OutWatched;
    core_.ioRead = &InWatched;
    core_.loopHookData = core_.memWriteData = core_.ioWriteData = core_.ioReadData = this;
    // Every access goes through the callbacks, where the watches are.
    for (int e = 0; e < 32; ++e) core_.readPages[e] = core_.writePages[e] = nullptr;
  }
}

void MSX_CPU::LogTraceLine() {
  QEN_String text;
  const uint16_t pc = core_.regs.pc;
  Disassemble(pc, &text, nullptr, nullptr);
  Log("%04x : %s AF=%04x BC=%04x DE=%04x HL=%04x IX=%04x IY=%04x PC=%04x", pc, text.CStr(), core_.regs.af.w(),
      core_.regs.bc.w(), core_.regs.de.w(), core_.regs.hl.w(), core_.regs.ix.w(), core_.regs.iy.w(), pc);
}

// ---- Breakpoints ----

void MSX_CPU::AddBreakpoint(int type, uint32_t address, uint32_t length, uint32_t value) {
  if (address >= 0x10000) address = 0;
  // Lengths beyond the address space watch no more than it has.
  if (length > 0x7FFFFFFF) length = 0x7FFFFFFF;
  RemoveBreakpoint(type, address);
  Breakpoint record;
  record.type = type;
  record.address = int32_t(address);
  record.length = int32_t(length);
  record.value = int32_t(value);
  const uint32_t kept = address + uint64_t(length) > 0xFFFF ? 0x10000 - address : length;
  record.snapshot.resize(kept);
  for (uint32_t i = 0; i < kept; ++i) record.snapshot[i] = ReadMem(uint16_t(address + i));
  breakpoints_.push_back(std::move(record));
}

void MSX_CPU::RemoveBreakpoint(int type, uint32_t address) {
  auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(), [&](const Breakpoint& b) {
    return b.type == type && uint32_t(b.address) == address;
  });
  if (it != breakpoints_.end()) breakpoints_.erase(it);
}

void MSX_CPU::FireBreakpoint(uint32_t index) {
  CallbackEntry& entry = callbacks_[Z80CPU_CB_BREAKPOINT];
  if (!entry.context || index >= breakpoints_.size()) return;
  const Breakpoint& b = breakpoints_[index];
  const int32_t arguments[4] = {b.type, b.address, b.length, b.value};
  CallScript(entry, arguments, 4);
  Stop();
}

// The loop hook of mode 2: PC watches fire before the instruction and re-arm
// on the pass that resumes there.
void MSX_CPU::OnDebugPass(void* data, int, int) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  for (uint32_t i = 0; i < cpu->breakpoints_.size(); ++i) {
    if (cpu->breakpoints_[i].type != kPcEqual) continue;
    const int32_t pc = int32_t(cpu->GetReg(Z80CPU_REG_PC_W));
    if (pc == cpu->breakpoints_[i].address && cpu->breakpoints_[i].armed) {
      cpu->FireBreakpoint(i);
      if (i < cpu->breakpoints_.size()) cpu->breakpoints_[i].armed = false;
    } else {
      cpu->breakpoints_[i].armed = true;
    }
  }
  CallbackEntry& debug = cpu->callbacks_[Z80CPU_CB_DEBUG];
  if (debug.native_function)
    debug.native_function(debug.native_data);
  else if (debug.context)
    cpu->CallScript(debug, nullptr, 0);
}

void MSX_CPU::WriteWatched(void* data, uint16_t address, uint8_t value) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  if (cpu->master_write_ != &cpu->default_memory_)
    cpu->master_write_->Write(address, value);
  else
    cpu->WriteMem(address, value);
  for (uint32_t i = uint32_t(cpu->breakpoints_.size()); i-- > 0;) {
    if (i >= cpu->breakpoints_.size()) continue;  // a callback removed some
    Breakpoint& b = cpu->breakpoints_[i];
    const int32_t start = b.address;
    bool hit = false;
    if (b.type == kMemByteEqual) {
      hit = InRange(address, start, b.length) && value == (b.value & 0xFF);
    } else if (b.type == kMemByteChanges) {
      hit = InRange(address, start, int64_t(b.snapshot.size())) && value != b.snapshot[address - start];
    } else if (b.type == kMemWordEqual) {
      const uint16_t word = uint16_t(cpu->ReadMem(address) | cpu->ReadMem(uint16_t(address + 1)) << 8);
      hit = InRange(address, start, b.length) && int32_t(word) == b.value;
    }
    if (!hit) continue;
    b.address = address;
    cpu->FireBreakpoint(i);
    if (i >= cpu->breakpoints_.size()) continue;
    Breakpoint& after = cpu->breakpoints_[i];
    after.address = start;
    if (after.type == kMemByteChanges && InRange(address, start, int64_t(after.snapshot.size())))
      after.snapshot[address - start] = value;
  }
}

void MSX_CPU::OutWatched(void* data, uint16_t port, uint8_t value) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  for (uint32_t i = uint32_t(cpu->breakpoints_.size()); i-- > 0;) {
    if (i >= cpu->breakpoints_.size()) continue;
    Breakpoint& b = cpu->breakpoints_[i];
    // A negative value watches every byte.
    if (b.type != kPortWrite || !InRange(port, b.address, b.length) || (b.value >= 0 && b.value != value)) continue;
    const int32_t address = b.address, watched = b.value;
    b.address = port;
    b.value = value;
    cpu->FireBreakpoint(i);
    if (i >= cpu->breakpoints_.size()) continue;
    cpu->breakpoints_[i].address = address;
    cpu->breakpoints_[i].value = watched;
  }
  OutViaPorts(cpu, port, value);
}

uint8_t MSX_CPU::InWatched(void* data, uint16_t port) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  const uint8_t byte = InViaPorts(cpu, port);
  for (uint32_t i = uint32_t(cpu->breakpoints_.size()); i-- > 0;) {
    if (i >= cpu->breakpoints_.size()) continue;
    Breakpoint& b = cpu->breakpoints_[i];
    if (b.type != kPortRead || !InRange(port, b.address, b.length)) continue;
    const int32_t address = b.address;
    b.address = port;
    b.value = byte;  // keeps the last byte read
    cpu->FireBreakpoint(i);
    if (i < cpu->breakpoints_.size()) cpu->breakpoints_[i].address = address;
  }
  return byte;
}

// ---- Script callbacks ----

void MSX_CPU::CallScript(CallbackEntry& entry, const int32_t* arguments, int count) {
  QEN_Script* script = QEN_Script::GetCurrent();
  // A context that went away since it was set is forgotten, never called.
  if (!entry.context || !entry.function || !script || !script->IsContextRegistered(entry.context)) {
    entry.context = nullptr;
    return;
  }
  QEN_ScriptList list;
  for (int i = 0; i < count; ++i) entry.context->AddIntArgument(&list, arguments[i], true);
  entry.context->CallFunction(entry.function, &list, nullptr, nullptr);
}

void MSX_CPU::SetScriptCallback(int index, QEN_ScriptContext* context, const QEN_String& function) {
  CallbackEntry& entry = callbacks_[index];
  entry.context = context;
  if (!context) return;  // the null context alone disables the calls
  entry.function_name = function;
  entry.function = context->FindFunctionByArgs(function, nullptr);
  if (!entry.function) {
    Log("Error MSX_CPU function not found <%s>", function.CStr());
    entry.context = nullptr;
  }
}

void MSX_CPU::SetBreakpointCallback(QEN_ScriptContext* context, const QEN_String& function) {
  SetScriptCallback(Z80CPU_CB_BREAKPOINT, context, function);
}

void MSX_CPU::SetTrapCallback(QEN_ScriptContext* context, const QEN_String& function) {
  SetScriptCallback(Z80CPU_CB_TRAP, context, function);
}

// ED FD nn nn: calls the script only while debugging; the CPU goes on.
void MSX_CPU::OnTrap(void* data, uint16_t operand) {
  auto* cpu = static_cast<MSX_CPU*>(data);
  CallbackEntry& entry = cpu->callbacks_[Z80CPU_CB_TRAP];
  if (cpu->GetDebugMode() == 0 || !entry.context) return;
  const int32_t argument = operand;
  cpu->CallScript(entry, &argument, 1);
}

void MSX_CPU::PollPeriodicCallbacks() {
  for (PeriodicEntry& periodic : periodic_) {
    CallbackEntry& entry = periodic.entry;
    if (!entry.native_function && !entry.context) continue;
    const double now = GetMachineHost().GetHiResSeconds();
    if (now - periodic.last_call < periodic.interval) continue;
    if (entry.context)
      CallScript(entry, nullptr, 0);
    else
      entry.native_function(entry.native_data);
    periodic.last_call = now;
  }
}
