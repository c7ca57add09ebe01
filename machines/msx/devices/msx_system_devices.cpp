// The F4 flag, the turbo R LED port and timer, the S1990, the Kanji ROM and
// the printer port.
#include "machines/msx/devices/msx_system_devices.h"

#include <algorithm>

#include "events/event_manager.h"
#include "foundation/files/file.h"
#include "machines/chips/z80_core.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"
#include "machines/msx/msx.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"

// ---- F4 ----

MSX_F4Device::MSX_F4Device(ZK_Machine* machine, bool inverted)
    : MSX_Device_Interface(machine, "F4Device"), inverted_(inverted ? 1 : 0) {
  MSX_F4Device::Reset();
}

void MSX_F4Device::WriteIO(uint16_t, uint8_t value) {
  // Bit 5 (a warm boot happened) cannot be cleared once set.
  register_ = inverted_ ? uint8_t(value | 0x7F) : uint8_t((value | (register_ & 0x20)) & 0xA0);
}

void MSX_F4Device::SaveState(File* file) {
  if (!file) return;
  file->WriteInt(register_);
  file->WriteInt(inverted_);
}

void MSX_F4Device::LoadState(File* file) {
  if (!file) return;
  register_ = uint8_t(file->ReadInt());
  inverted_ = uint8_t(file->ReadInt());
}

// ---- Turbo R LED port ----

void MSX_TurboRIO::WriteIO(uint16_t, uint8_t value) {
  machine_->SetLed(0, (value & 1) != 0);
  machine_->SetLed(1, (value & 0x80) != 0);
}

// ---- Turbo R timer ----

MSX_TurboRTimer::MSX_TurboRTimer(ZK_Machine* machine) : MSX_Device_Interface(machine, "TURBOR_TIMER") {
  last_time_ = machine->GetCPU()->GetTime();
}

void MSX_TurboRTimer::WriteIO(uint16_t, uint8_t) {
  counter_ = 0;
  last_time_ = machine_->GetCPU()->GetTime();
  remainder_ = 0;
}

uint8_t MSX_TurboRTimer::ReadIO(uint16_t port) {
  const uint32_t now = machine_->GetCPU()->GetTime();
  const uint32_t elapsed = now - last_time_;
  last_time_ = now;
  const uint64_t master = machine_->GetMasterClock() ? machine_->GetMasterClock() : ZK_Machine::kDefaultMasterClock;
  const uint64_t t = uint64_t(elapsed) * kCountsPerSecond + remainder_;
  remainder_ = uint32_t(t % master);
  counter_ += uint32_t(t / master);
  return (port & 1) ? uint8_t(counter_ >> 8) : uint8_t(counter_);
}

// ---- S1990 ----

MSX_S1990::MSX_S1990(ZK_Machine* machine) : MSX_Device_Interface(machine, "S1990") {
  index_ = 0;
  register6_ = 0x60;
}

void MSX_S1990::Reset() {
  index_ = 0;
  SetRegister6(0x60);
}

void MSX_S1990::WriteIO(uint16_t port, uint8_t value) {
  switch (port & 3) {
    case 0: index_ = value; break;
    case 1:
      if (index_ == 6) SetRegister6(value);
      break;
    default: break;
  }
}

uint8_t MSX_S1990::ReadIO(uint16_t port) {
  switch (port & 3) {
    case 0: return index_;
    case 1:
      switch (index_) {
        case 5: return 0;
        case 6: return register6_;
        case 13: return 0x03;
        case 14: return 0x2F;
        case 15: return 0x8B;
        default: return 0xFF;
      }
    default: return 0;
  }
}

void MSX_S1990::SetRegister6(uint8_t value) {
  const uint8_t old = register6_;
  register6_ = value & 0x60;
  // The core switches registers and timing itself before its next instruction.
  if (auto* cpu = dynamic_cast<MSX_CPU*>(machine_->GetCPU())) {
    chips::Z80Core& core = cpu->GetCore();
    const uint8_t mode = (register6_ & 0x20) ? chips::Z80Core::kModeZ80 : chips::Z80Core::kModeR800;
    if (mode != core.cpuMode) {
      core.leavingMode = core.cpuMode;
      core.cpuMode = mode;
    }
  }
  const bool dram = (register6_ & 0x40) == 0;
  if (dram == ((old & 0x40) == 0)) return;
  EventManager* events = machine_->GetEvents();
  if (!events) return;
  QEN_ScriptList arguments;
  ScriptList_AddBool(dram, &arguments, nullptr);
  events->FireList(MSX_EVENT_DRAM_MODE, &arguments, false, 1);
  for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
}

// ---- Kanji ----

MSX_Kanji::MSX_Kanji(ZK_Machine* machine, const uint8_t* image, uint32_t size)
    : MSX_Device_Interface(machine, "MSX_KANJI"), rom_(image, image + size) {}

void MSX_Kanji::WriteIO(uint16_t port, uint8_t value) {
  const uint32_t v = value & 0x3F;
  switch (port & 3) {
    case 0: level1_address_ = (level1_address_ & 0x1F800) | (v << 5); break;
    case 1: level1_address_ = (level1_address_ & 0x007E0) | (v << 11); break;
    case 2: level2_address_ = (level2_address_ & 0x3F800) | (v << 5); break;
    default: level2_address_ = (level2_address_ & 0x207E0) | (v << 11); break;
  }
}

uint8_t MSX_Kanji::ReadIO(uint16_t port) {
  uint32_t* address = nullptr;
  if ((port & 3) == 1) address = &level1_address_;
  if ((port & 3) == 3 && rom_.size() == kLevel2Size) address = &level2_address_;
  if (!address) return 0xFF;
  // A short image reads as an empty one past its end.
  const uint8_t value = *address < rom_.size() ? rom_[*address] : 0xFF;
  *address = (*address & ~0x1Fu) | ((*address + 1) & 0x1F);
  return value;
}

// ---- Printer ----

MSX_Printer::MSX_Printer(ZK_Machine* machine) : MSX_Device_Interface(machine, "PRINTER") {}

void MSX_Printer::WriteIO(uint16_t port, uint8_t value) {
  if ((port & 1) == 0) {
    strobe_ = (value & 1) ? 4 : 0;
  } else {
    // Data bits 0-7 go to lines 1, 0, 31, 30, 29, 28, 27 and 26.
    static constexpr uint8_t kLine[8] = {1, 0, 31, 30, 29, 28, 27, 26};
    status_ = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (value & (1 << bit)) status_ |= 1u << kLine[bit];
  }
  output_ = status_ | strobe_;
}

uint8_t MSX_Printer::ReadIO(uint16_t port) {
  if ((port & 1) != 0) return 0xFF;
  // Line 24 is the busy input, and the general lines read 1 while no
  // interface board drives them: busy.
  return 0xFF;
}
