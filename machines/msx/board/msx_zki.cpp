// The board device: opening and closing the shared board, its properties,
// the machine hooks that follow slot changes, fetches and interrupts, and
// the cartridge side of the memory and I/O interfaces.
#include "machines/msx/board/msx_zki.h"

#include <algorithm>

#include "events/event_manager.h"
#include "foundation/core/log.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_board_link.h"
#include "machines/msx/board/msx_zki_state.h"
#include "machines/msx/msx.h"
#include "platform/hardware_io.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

using zki::Board;
using zki::GetBoard;

namespace {

// The engine's character input event.
constexpr int32_t kInputEventChar = 15;
constexpr uint16_t kIoWriteWord = 0xFF9F, kIoReadWord = 0xFF3F;
// Bits 11-14 of a control word select cartridges 1-4 when low.
constexpr uint16_t kCartridgeBits = 0x7800;

struct PropertyName {
  const char* name;
  int32_t id;
};

constexpr PropertyName kPropertyNames[] = {
    {"POKE_WAIT", MSX_ZKI::kPokeWait},
    {"PEEK_WAIT", MSX_ZKI::kPeekWait},
    {"INP_WAIT", MSX_ZKI::kInpWait},
    {"OUTP_WAIT", MSX_ZKI::kOutpWait},
    {"RESET_WAIT", MSX_ZKI::kResetWait},
    {"INTACK_WAIT", MSX_ZKI::kIntackWait},
    {"M1_WAIT", MSX_ZKI::kM1Wait},
    {"A1_WAIT", MSX_ZKI::kA1Wait},
    {"A2_WAIT", MSX_ZKI::kA2Wait},
    {"A3_WAIT", MSX_ZKI::kA3Wait},
    {"B_WAIT", MSX_ZKI::kBWait},
    {"C_WAIT", MSX_ZKI::kCWait},
    {"D_WAIT", MSX_ZKI::kDWait},
    {"IPE_WAIT", MSX_ZKI::kIpeWait},
    {"OPE_WAIT", MSX_ZKI::kOpeWait},
    {"SYNC_WAIT", MSX_ZKI::kSyncWait},
    {"CACHE", MSX_ZKI::kCache},
    {"DEBUG", MSX_ZKI::kDebug},
    {"POKE_EVER", MSX_ZKI::kPokeEver},
    {"CACHE_PEEK_WAIT", MSX_ZKI::kCachePeekWait},
    {"PORT_LIST", MSX_ZKI::kPortList},
    {"CACHE_EXCEPTION_LIST", MSX_ZKI::kCacheExceptionList},
    {"CACHE_STRATEGY", MSX_ZKI::kCacheStrategy},
    {"MAPPER", MSX_ZKI::kMapper},
};

constexpr PropertyName kMapperStrategies[] = {
    {"DEFAULT", 0}, {"KONAMI4", 1}, {"KONAMI5", 2}, {"ASCII8", 3}, {"ASCII16", 4}, {"MSXDOS2", 5},
};

// The wait table index of a wait property, -1 for the others.
int32_t WaitOf(int32_t id) {
  if (id >= MSX_ZKI::kPokeWait && id <= MSX_ZKI::kSyncWait) return id - MSX_ZKI::kPokeWait;
  if (id == MSX_ZKI::kCachePeekWait) return zki::kCachePeek;
  return -1;
}

bool IsBiasedWait(int32_t wait) { return wait == zki::kPoke || wait == zki::kOutp; }

bool BusOpen() { return GetBoard().io != nullptr; }

// A reference to the machine's board device, made when there is none.
MSX_ZKI* TakeBoardDevice(ZK_Machine* machine) {
  if (!machine) return nullptr;
  if (MSX_ZKI* board = MSX_ZKI::Find(machine)) {
    ++board->reference_count_;
    return board;
  }
  return dynamic_cast<MSX_ZKI*>(ZK_AddDevice(machine, "ZKI", "", ""));
}

}  // namespace

// ---- Opening and closing ----

MSX_ZKI::MSX_ZKI(ZK_Machine* machine) : MSX_Device_Interface(machine, "ZKI") { Init(); }

MSX_ZKI::~MSX_ZKI() { Shutdown(); }

bool MSX_ZKI::Init() {
  Board& b = GetBoard();
  if (b.open_count == 0) {
    MachineHost& host = GetMachineHost();
    b.io = &host.GetHardwareIO();
    if (!b.io->Init()) {
      b.io = nullptr;
      Log("ZKI - GPIO Init Error");
      return false;
    }
    zki::SetupPins();
    Log("GPIO_INIT Ok!");
    zki::ClearCache();
    if (!InitI2C()) Log("ZKI WARNING - I2C Init Failed!");
    SetLed(7, true);
    SetLed(6, true);
    b.power = false;
    for (uint32_t page = 0; page < 4; ++page) {
      b.selection[page] = 0;
      zki::FillPageWords(page, 0);
    }
    for (uint32_t page = 0; page < 4; ++page) SetPageSlot(page, 1, true);
    Reset();
    b.timer = host.NewTimer("ZKIDriverUpdate", OnDriverTimer, nullptr, 0, false);
    if (b.timer) host.StartTimer(b.timer);
    // POKE_WAIT and OUTP_WAIT are held lowered from the start, so opening
    // the board again does not lower them twice.
    for (int32_t wait : {zki::kPoke, zki::kPeek, zki::kCachePeek, zki::kOutp, zki::kInp, zki::kA1, zki::kA2,
                         zki::kA3, zki::kB, zki::kC, zki::kD, zki::kReset})
      zki::SplitWait(wait, b.waits[wait].value);
    if (EventManager* input = host.GetInputEvents()) input->AddNativeEvent(kInputEventChar, OnCapsChar, nullptr);
    Log("ZKI Initialized OK!");
  }
  opener_ = b.open_count == 0;
  counted_ = true;
  ++b.open_count;
  b.devices.push_back(this);
  return true;
}

void MSX_ZKI::Shutdown() {
  Board& b = GetBoard();
  // A device whose opening failed holds no share of the board.
  if (b.open_count == 0 || !counted_) return;
  Reset();
  b.devices.erase(std::find(b.devices.begin(), b.devices.end(), this));
  for (auto& driver : b.drivers)
    if (driver->GetBoard() == this) driver->SetBoard(b.devices.empty() ? nullptr : b.devices.front());
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (b.open_count == 1) {
    MachineHost& host = GetMachineHost();
    for (uint32_t led = 0; led < 8; ++led) SetLed(led, false);
    b.drivers.clear();
    if (b.font) host.DeleteFont(b.font);
    b.font = nullptr;
    if (b.timer) host.DeleteTimer(b.timer);
    b.timer = nullptr;
    if (EventManager* input = host.GetInputEvents()) input->RemoveNativeEvent(kInputEventChar, OnCapsChar);
    if (cpu)
      for (uint16_t port : ports_) cpu->RemovePortDevice(port);
    ports_.clear();
    for (int32_t channel = 0; channel < 4; ++channel) b.io->I2CExit(channel);
    b.i2c_ready = false;
    b.io->Exit();
    zki::ReleasePins();
    b.io = nullptr;
    b.power = false;
    std::fill(std::begin(b.selection), std::end(b.selection), 0u);
  }
  if (msx_) {
    msx_->RemoveEvent(MSX_EVENT_MEM_CHANGE_PSLOT, OnPrimarySlot);
    msx_->RemoveEvent(MSX_EVENT_MEM_CHANGE_SSLOT, OnSecondarySlot);
    msx_->RemoveEvent(MSX_EVENT_MEM_WRITE, OnMemoryWrite);
  }
  if (auto* z80 = dynamic_cast<MSX_CPU*>(cpu)) {
    z80->DetachHooks(this);
    z80->DetachMapper(this);
  }
  if (cpu)
    for (uint16_t port : ports_) cpu->RemovePortDevice(port);
  ports_.clear();
  --b.open_count;
  counted_ = false;
}

void MSX_ZKI::AttachToMSX(MSX* msx) {
  if (!counted_ || !msx) return;
  msx_ = msx;
  for (uint32_t slot = 0; slot < zki::kCartridges; ++slot)
    SetCartridgeSlot(slot, msx->GetCartridgePrimary(slot), msx->GetCartridgeSecondary(slot));
  WatchSlots(msx);
  UpdateHooks();
  RegisterPorts();
  SetPokeEver(GetBoard().poke_ever);
}

void MSX_ZKI::ForgetSettings() {
  if (GetBoard().open_count == 0) GetBoard() = Board();
}

bool MSX_ZKI::IsPowerOn() { return GetBoard().power; }

int32_t MSX_ZKI::GetOpenCount() { return GetBoard().open_count; }

// From the board's own list of live devices: a machine tearing down may still
// list devices it has already freed.
MSX_ZKI* MSX_ZKI::Find(ZK_Machine* machine) {
  if (!machine) return nullptr;
  for (MSX_ZKI* board : GetBoard().devices)
    if (board->GetMachine() == machine) return board;
  return nullptr;
}

uint32_t MSX_ZKI::CpuTime() const {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

// ---- Properties ----

int32_t MSX_ZKI::GetPropertyId(const QEN_String& name) {
  for (const PropertyName& entry : kPropertyNames)
    if (name.CompareNoCase(entry.name) == 0) return entry.id;
  return ZK_Device_Interface::GetPropertyId(name);
}

void MSX_ZKI::SetProperty(int32_t id, const QEN_ScriptValue* value) {
  if (!value) return;
  Board& b = GetBoard();
  const int32_t wait = WaitOf(id);
  if (wait == zki::kSync) {
    b.waits[wait].value = std::max(value->GetInt(), 0);
  } else if (wait >= 0) {
    zki::SplitWait(wait, IsBiasedWait(wait) ? value->GetInt() - zki::kWriteWaitBias : value->GetInt());
  }
  QEN_String text;
  switch (id) {
    case kInpWait:
    case kOutpWait: RegisterPorts(); break;
    case kIntackWait:
    case kSyncWait: UpdateHooks(); break;
    case kM1Wait: UpdateHooks(); break;
    case kCache:
      b.cache = value->GetBool();
      std::fill(b.cacheable.begin(), b.cacheable.end(), 1);
      break;
    case kDebug:
      b.debug = value->GetBool();
      b.font_failed = false;
      break;
    case kPokeEver: SetPokeEver(value->GetBool()); break;
    case kPortList:
      b.port_list = value->GetString(text).RemoveSpaces();
      RegisterPorts();
      break;
    case kCacheExceptionList:
      b.cache_exception_list = value->GetString(text).RemoveSpaces();
      std::fill(b.cacheable.begin(), b.cacheable.end(), 1);
      for (uint32_t address : zki::ParseHexList(b.cache_exception_list, 64, 0xFFFF))
        if (address < b.cacheable.size()) b.cacheable[address] = 0;
      break;
    case kCacheStrategy: b.cache_strategy = value->GetInt(); break;
    case kMapper:
      value->GetString(text);
      for (const PropertyName& entry : kMapperStrategies)
        if (text.CompareNoCase(entry.name) == 0) b.cache_strategy = entry.id;
      break;
    default: break;
  }
}

void MSX_ZKI::GetProperty(int32_t id, QEN_ScriptValue* result) {
  if (!result) return;
  Board& b = GetBoard();
  const int32_t wait = WaitOf(id);
  if (wait >= 0) {
    result->SetInt(b.waits[wait].value + (IsBiasedWait(wait) ? zki::kWriteWaitBias : 0));
    return;
  }
  switch (id) {
    case kCache: result->SetBool(b.cache ? 1 : 0); break;
    case kDebug: result->SetBool(b.debug ? 1 : 0); break;
    case kPokeEver: result->SetBool(b.poke_ever ? 1 : 0); break;
    case kPortList: result->SetString(b.port_list); break;
    case kCacheExceptionList: result->SetString(b.cache_exception_list); break;
    case kCacheStrategy: result->SetInt(b.cache_strategy); break;
    default: ZK_Device_Interface::GetProperty(id, result); break;
  }
}

void MSX_ZKI::RegisterPorts() {
  Board& b = GetBoard();
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (cpu)
    for (uint16_t port : ports_) cpu->RemovePortDevice(port);
  ports_.clear();
  std::fill(std::begin(b.ports), std::end(b.ports), false);
  if (!cpu || (b.waits[zki::kInp].value == 0 && b.waits[zki::kOutp].value == 0)) return;
  cpu->SetPortDevice(0, this);
  ports_.push_back(0);
  if (b.port_list.IsEmpty()) {
    std::fill(std::begin(b.ports), std::end(b.ports), true);
    Log("ZKI-RegisterALLPort");
    return;
  }
  for (uint32_t port : zki::ParseHexList(b.port_list, 32, 0xFF)) {
    b.ports[port] = true;
    Log("ZKI-RegisterPort = %02X", unsigned(port));
  }
}

void MSX_ZKI::UpdateHooks() {
  Board& b = GetBoard();
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (!cpu || !counted_) return;
  if (b.waits[zki::kIntack].value == 0 && b.waits[zki::kSync].value == 0) {
    cpu->SetInstructionHook(nullptr, nullptr);
    cpu->SetInterruptAckHook(nullptr, nullptr);
  } else {
    cpu->SetInstructionHook(OnInstruction, this);
    cpu->SetInterruptAckHook(OnInterruptAck, this);
  }
  if (auto* z80 = dynamic_cast<MSX_CPU*>(cpu)) {
    if (b.waits[zki::kM1].value != 0)
      z80->SetFetchHook(OnFetch, this);
    else if (z80->GetCallbackEntry(MSX_CPU::kCallbackBeforeFetchHook).native_data == this)
      z80->SetFetchHook(nullptr, nullptr);
  }
}

void MSX_ZKI::SetPokeEver(bool on) {
  GetBoard().poke_ever = on;
  if (!msx_) return;
  msx_->RemoveEvent(MSX_EVENT_MEM_WRITE, OnMemoryWrite);
  if (on && counted_) msx_->AddEvent(MSX_EVENT_MEM_WRITE, OnMemoryWrite, this);
}

// ---- Hooks ----

void MSX_ZKI::OnFetch(void*) { GetBoard().m1_pending = true; }

void MSX_ZKI::OnInterruptAck(void* user_data) {
  auto* self = static_cast<MSX_ZKI*>(user_data);
  ZK_CPU* cpu = self->machine_->GetCPU();
  if (BusOpen() && cpu->TestIRQ(kIrqSource)) zki::InterruptAckCycle();
}

void MSX_ZKI::OnInstruction(void* user_data) {
  auto* self = static_cast<MSX_ZKI*>(user_data);
  Board& b = GetBoard();
  if (!BusOpen() || !b.power) return;
  ZK_CPU* cpu = self->machine_->GetCPU();
  if (b.waits[zki::kIntack].value != 0) cpu->ClearIRQ(kIrqSource);
  const uint32_t now = cpu->GetTime();
  const int64_t sync = b.waits[zki::kSync].value;
  if (sync != 0) {
    uint32_t cpu_clock = ZK_Machine::kDefaultCpuClock;
    if (auto* z80 = dynamic_cast<MSX_CPU*>(cpu)) {
      chips::Z80Core& core = z80->GetCore();
      cpu_clock = core.cpuMode == chips::Z80Core::kModeR800 ? core.r800Clock : core.z80Clock;
    }
    const uint32_t ticks = std::max<uint32_t>(cpu->GetMasterClock() / std::max<uint32_t>(cpu_clock - 1, 1), 1);
    const uint64_t elapsed = uint64_t(now - self->last_sync_time_) + b.leftover_ticks;
    const int64_t cycles = int64_t(elapsed / ticks);
    b.leftover_ticks = uint32_t(elapsed % ticks);
    const int64_t m = sync * cycles + b.carry - b.account;
    if (m > 0) {
      for (int64_t i = 0; i < m / zki::kWriteCost; ++i) b.io->ClearPinMask(0);
      b.carry = m % zki::kWriteCost;
    } else {
      // Bus cycles ran past the emulated time: the overrun shortens the next wait.
      b.carry = m;
    }
  }
  b.account = 0;
  self->last_sync_time_ = now;
}

void MSX_ZKI::WatchSlots(MSX* msx) {
  msx->AddEvent(MSX_EVENT_MEM_CHANGE_PSLOT, OnPrimarySlot, this);
  MSX_Memory* memory = msx->GetMemory();
  if (!memory) return;
  const Board& b = GetBoard();
  for (int32_t primary : b.slot_primary)
    if (primary >= 0 && memory->IsExpanded(uint32_t(primary))) {
      msx->AddEvent(MSX_EVENT_MEM_CHANGE_SSLOT, OnSecondarySlot, this);
      return;
    }
}

void MSX_ZKI::SelectBySlots() {
  MSX_Memory* memory = msx_ ? msx_->GetMemory() : nullptr;
  if (!memory || !BusOpen()) return;
  const Board& b = GetBoard();
  for (uint32_t page = 0; page < 4; ++page) {
    const uint32_t primary = memory->GetPrimarySlot(page);
    const bool expanded = memory->IsExpanded(primary);
    for (uint32_t k = 0; k < zki::kCartridges; ++k) {
      if (b.slot_primary[k] != int32_t(primary)) continue;
      if (expanded && b.slot_secondary[k] != int32_t(memory->GetSecondarySlot(page))) continue;
      SetPageSlot(page, k + 1, false);
      break;
    }
  }
}

void MSX_ZKI::OnPrimarySlot(QEN_ScriptList*, void* user_data) { static_cast<MSX_ZKI*>(user_data)->SelectBySlots(); }

void MSX_ZKI::OnSecondarySlot(QEN_ScriptList*, void* user_data) {
  static_cast<MSX_ZKI*>(user_data)->SelectBySlots();
}

void MSX_ZKI::OnMemoryWrite(QEN_ScriptList* arguments, void* user_data) {
  auto* self = static_cast<MSX_ZKI*>(user_data);
  Board& b = GetBoard();
  if (!arguments || !BusOpen()) return;
  const uint16_t address = uint16_t(arguments->GetInt(0));
  const uint16_t word = b.write_words[address];
  // Every cartridge takes the mirrored write; the address keeps its own word.
  b.write_words[address] = uint16_t(word & ~kCartridgeBits);
  self->Poke(address, uint8_t(arguments->GetInt(1)));
  b.write_words[address] = word;
  if (b.cache) zki::GrowAllCounters();
}

// ---- Cartridge bus ----

void MSX_ZKI::SetCartridgeSlot(uint32_t slot, int32_t primary, int32_t secondary) {
  if (slot >= zki::kCartridges) {
    Log("SETCARTRIDGESLOT:%d ERROR", int(slot));
    return;
  }
  Log("CARTRIDGE-SLOT:%d PSLOT:%d SSLOT:%d", int(slot), int(primary), int(secondary));
  GetBoard().slot_primary[slot] = primary;
  GetBoard().slot_secondary[slot] = secondary;
}

void MSX_ZKI::SetPageSlot(uint32_t page, uint32_t selection, bool switch_power) {
  Board& b = GetBoard();
  if (page > 3 || selection > zki::kCartridges || !BusOpen()) return;
  if (selection != b.selection[page]) {
    b.selection[page] = selection;
    zki::FillPageWords(page, selection);
  }
  if (!switch_power) return;
  const bool any = std::any_of(std::begin(b.selection), std::end(b.selection), [](uint32_t s) { return s != 0; });
  if (any && !b.power)
    zki::PowerOn();
  else if (!any && b.power)
    zki::PowerOff();
}

uint32_t MSX_ZKI::GetPageSlot(uint32_t page) { return page < 4 ? GetBoard().selection[page] : 0; }

bool MSX_ZKI::IsCartridgePlugged(uint32_t slot) {
  if (slot >= zki::kCartridges) {
    Log("SlotID wrong: %d", int(slot));
    return false;
  }
  Board& b = GetBoard();
  if (!BusOpen()) return false;
  const bool cache = b.cache;
  b.cache = false;
  Log("ZKI - IsCartridgePlugged in Slot:%d", int(slot + 1));
  bool found = false;
  for (uint32_t page = 0; page < 4 && !found; ++page) {
    const uint32_t previous = b.selection[page];
    const uint16_t start = uint16_t(page * 0x4000);
    SetPageSlot(page, slot + 1, false);
    const uint8_t first = Peek(start), second = Peek(uint16_t(start + 1));
    Log("ZKI - ReadMemory from %04x = %04x", unsigned(start), unsigned(first | (second << 8)));
    SetPageSlot(page, previous, false);
    if (first == 0x41 && second == 0x42) {
      Log("ZKI - Detected at %04x", unsigned(start));
      found = true;
    }
  }
  b.cache = cache;
  return found;
}

uint8_t MSX_ZKI::Peek(uint16_t address) {
  Board& b = GetBoard();
  if (!BusOpen()) return 0xFF;
  const uint32_t selection = b.selection[address >> 14];
  if (!b.cache || !b.cacheable[address] || selection == 0) return zki::MemoryRead(address, b.read_words[address]);
  const uint32_t index = (selection - 1) * zki::kAddresses + address;
  const uint32_t counter = b.counters[selection - 1][address >> 13];
  if (b.cache_stamps[index] == counter) {
    zki::Delay(zki::kCachePeek);
    return b.cache_data[index];
  }
  const uint8_t value = zki::MemoryRead(address, b.read_words[address]);
  b.cache_data[index] = value;
  b.cache_stamps[index] = counter;
  return value;
}

void MSX_ZKI::Poke(uint16_t address, uint8_t value) {
  Board& b = GetBoard();
  if (!BusOpen()) return;
  if (b.cache && !zki::CacheWrite(address, value)) return;
  zki::WriteCycle(b.write_words[address], address, value, zki::kPoke);
}

bool MSX_ZKI::ReadBlock(uint32_t cartridge, uint16_t address, uint8_t* buffer, uint32_t count) {
  if (cartridge >= zki::kCartridges || !buffer || !BusOpen()) return false;
  for (uint32_t page = 0; page < 4; ++page) SetPageSlot(page, cartridge + 1, false);
  for (uint32_t i = 0; i < count; ++i) buffer[i] = Peek(uint16_t(address + i));
  return true;
}

bool MSX_ZKI::WriteBlock(uint32_t cartridge, uint16_t address, const uint8_t* buffer, uint32_t count) {
  if (cartridge >= zki::kCartridges || !buffer || !BusOpen()) return false;
  for (uint32_t page = 0; page < 4; ++page) SetPageSlot(page, cartridge + 1, false);
  for (uint32_t i = 0; i < count; ++i) Poke(uint16_t(address + i), buffer[i]);
  return true;
}

void MSX_ZKI::WriteIO(uint16_t port, uint8_t value) {
  Board& b = GetBoard();
  if (!BusOpen() || !b.power || !b.ports[port & 0xFF]) return;
  if (b.cache && (port & 0xFF) >= 0xFC) zki::GrowCartridgeCounters((port & 0xFF) - 0xFC);
  zki::WriteCycle(kIoWriteWord, port, value, zki::kOutp);
  zki::Delay(zki::kOpe);
}

uint8_t MSX_ZKI::ReadIO(uint16_t port) {
  Board& b = GetBoard();
  if (!BusOpen() || !b.power || !b.ports[port & 0xFF]) return 0xFF;
  const uint8_t value = zki::ReadCycle(kIoReadWord, port, zki::kInp);
  zki::Delay(zki::kIpe);
  return value;
}

void MSX_ZKI::Reset() {
  Board& b = GetBoard();
  if (!BusOpen()) return;
  const bool cache = b.cache;
  b.cache = false;
  zki::ClearCache();
  b.last_ffff = 0;
  ResetPeripherals();
  b.account = 0;
  b.carry = 0;
  last_sync_time_ = CpuTime();
  if (b.power) zki::ResetCycle();
  b.cache = cache;
  for (zki::JoyPort& port : b.joy) port.last_read_time = CpuTime();
}

// ---- Mapper ----

MSX_Mapper_ZKI::MSX_Mapper_ZKI(MSX* machine, QEN_Array* pages)
    : MSX_Mapper(machine, pages), device_(TakeBoardDevice(machine)) {}

MSX_Mapper_ZKI::~MSX_Mapper_ZKI() {
  if (!device_) return;
  if (auto* cpu = dynamic_cast<MSX_CPU*>(msx_->GetCPU())) cpu->DetachMapper(device_);
  msx_->RemoveDevice(device_);
}

void MSX_Mapper_ZKI::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  // The slot table holds the mapper, which outlives its use of the device.
  if (MSX_Memory* memory = GetMemory())
    for (uint32_t page = 0; page < 8; ++page) memory->SetSlotEntry(primary, secondary, page, this);
}

uint32_t MSX_Mapper_ZKI::Read(uint16_t address) { return device_ ? device_->Peek(address) : 0xFF; }

void MSX_Mapper_ZKI::Write(uint16_t address, uint8_t value) {
  if (device_) device_->Poke(address, value);
}

// ---- Port devices ----

MSX_PortDevice_ZKI::MSX_PortDevice_ZKI(ZK_Machine* machine, uint8_t port)
    : MSX_PortDevice(machine, port, "zki"), board_(TakeBoardDevice(machine)) {
  if (!board_) Log("ERROR :: ZKI Device can't be created!");
}

MSX_PortDevice_ZKI::~MSX_PortDevice_ZKI() {
  if (board_) machine_->RemoveDevice(board_);
}

uint8_t MSX_PortDevice_ZKI::Read() { return board_ ? board_->ReadJoystickPort(port_) : 63; }

void MSX_PortDevice_ZKI::Write(uint8_t value) {
  if (board_ && MSX_ZKI::IsI2CReady()) board_->WriteJoystickPort(port_, value);
}

ZX_PortDevice_ZKI::ZX_PortDevice_ZKI(ZK_Machine* machine, uint8_t port)
    : ZX_PortDevice(machine, port, "zki"), board_(TakeBoardDevice(machine)) {
  if (!board_) Log("ERROR :: ZKI Device not found!");
}

ZX_PortDevice_ZKI::~ZX_PortDevice_ZKI() {
  if (board_) machine_->RemoveDevice(board_);
}

uint8_t ZX_PortDevice_ZKI::Read() { return board_ ? board_->ReadJoystickPort(port_) : 127; }

CPC_PortDevice_ZKI::CPC_PortDevice_ZKI(ZK_Machine* machine, uint8_t port)
    : CPC_PortDevice(machine, port, "zki"), board_(TakeBoardDevice(machine)) {
  if (!board_) Log("ERROR :: ZKI Device not found!");
}

CPC_PortDevice_ZKI::~CPC_PortDevice_ZKI() {
  if (board_) machine_->RemoveDevice(board_);
}

uint8_t CPC_PortDevice_ZKI::Read() { return board_ ? uint8_t(board_->ReadJoystickPort(port_) | 0x40) : 127; }

void CPC_PortDevice_ZKI::Write(uint8_t value) {
  if (board_ && MSX_ZKI::IsI2CReady()) board_->WriteJoystickPort(port_, value);
}

void MSX_ZKI_LinkMachines() {
  ZK_BoardLink link;
  link.new_device = [](ZK_Machine* machine) -> ZK_Device_Interface* { return new MSX_ZKI(machine); };
  link.new_port_device = [](ZK_Machine* machine, uint8_t port, ZK_BoardMachine kind) -> ZK_PortDevice* {
    if (kind == ZK_BoardMachine::kZX) return new ZX_PortDevice_ZKI(machine, port);
    return new CPC_PortDevice_ZKI(machine, port);
  };
  ZK_SetBoardLink(link);
}
