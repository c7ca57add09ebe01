// The slot system: page installation, the primary and sub-slot registers and
// the memory-mapper registers.
#include "machines/msx/memory/msx_memory.h"

#include "events/event_manager.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/msx/msx.h"

MSX_Memory::MSX_Memory(MSX* machine)
    : MSX_Device_Interface(machine, "MEM"), msx_(machine), cpu_(static_cast<MSX_CPU*>(machine->GetCPU())) {
  cpu_->SetMasterReadInterface(this);
  cpu_->SetMasterWriteInterface(this);
}

MSX_Memory::~MSX_Memory() {
  msx_->ForgetDevice(this);
  cpu_->DetachHooks(this);
  cpu_->DetachMapper(this);
  for (uint32_t port = 0; port < MSX_CPU::kNumPorts; ++port) {
    if (cpu_->GetPortDevice(port) == this) cpu_->RemovePortDevice(port);
  }
  cpu_->SetMasterReadInterface(nullptr);
  cpu_->SetMasterWriteInterface(nullptr);
}

// ---- Slot table and page installation ----

void MSX_Memory::SetSlotEntry(uint32_t primary, uint32_t secondary, uint32_t page, ZK_Memory_Interface* provider) {
  if (primary >= 4 || secondary >= 4 || page >= 8) return;
  slots_[primary][secondary][page] = provider;
}

ZK_Memory_Interface* MSX_Memory::GetSlotEntry(uint32_t primary, uint32_t secondary, uint32_t page) const {
  if (primary >= 4 || secondary >= 4 || page >= 8) return nullptr;
  return slots_[primary][secondary][page];
}

void MSX_Memory::SetExpanded(uint32_t primary, bool expanded) {
  if (primary < 4) expanded_[primary] = expanded ? 1 : 0;
}

void MSX_Memory::RefreshPage(uint32_t page) {
  if (page >= 8) return;
  for (uint32_t q = 0; q < 4; ++q) {
    ZK_Memory_Interface* provider = slots_[primary_[q]][secondary_[q]][page];
    cpu_->MapWritePage(q, page, provider);
    cpu_->MapReadPage(q, page, provider);
  }
}

void MSX_Memory::RefreshAll() {
  for (uint32_t page = 0; page < 8; ++page) RefreshPage(page);
}

void MSX_Memory::RemoveInterface(ZK_Memory_Interface* provider) {
  for (auto& secondaries : slots_)
    for (auto& pages : secondaries)
      for (ZK_Memory_Interface*& entry : pages)
        if (entry == provider) entry = nullptr;
  RefreshAll();
}

void MSX_Memory::UpdateSecondarySlots() {
  for (uint32_t q = 0; q < 4; ++q)
    secondary_[q] = expanded_[primary_[q]] ? uint8_t((secondary_register_[primary_[q]] >> (2 * q)) & 3) : 0;
}

void MSX_Memory::WritePrimarySlot(uint8_t value) {
  if (value == primary_register_) return;
  primary_register_ = value;
  for (uint32_t q = 0; q < 4; ++q) primary_[q] = uint8_t((value >> (2 * q)) & 3);
  UpdateSecondarySlots();
  if (EventManager* events = msx_->GetEvents()) {
    QEN_String arguments;
    arguments.Format("@I%u", unsigned(value));
    events->Fire(MSX_EVENT_MEM_CHANGE_PSLOT, arguments, false, 1);
  }
  RefreshAll();
}

// ---- Memory side ----

void MSX_Memory::PlainWrite(uint16_t address, uint8_t value) {
  uint8_t p3 = primary_[3];
  if (address == 0xFFFF && expanded_[p3]) {
    if (value != secondary_register_[p3]) {
      secondary_register_[p3] = value;
      UpdateSecondarySlots();
      EventManager* events = msx_->GetEvents();
      if (events && events->HasHandlers(MSX_EVENT_MEM_CHANGE_SSLOT)) {
        QEN_String arguments;
        arguments.Format("@I%u", unsigned(value));
        events->Fire(MSX_EVENT_MEM_CHANGE_SSLOT, arguments, false, 1);
      }
      RefreshAll();
    }
  }
  // The byte also lands in whatever now answers the address.
  cpu_->WriteMem(address, value);
}

void MSX_Memory::Write(uint16_t address, uint8_t value) {
  if (watched_) {
    if (EventManager* events = msx_->GetEvents()) {
      QEN_String arguments;
      arguments.Format("@I%u|@I%u", unsigned(address), unsigned(value));
      events->Fire(MSX_EVENT_MEM_WRITE, arguments, false, 1);
    }
  }
  PlainWrite(address, value);
}

uint32_t MSX_Memory::Read(uint16_t address) {
  uint8_t p3 = primary_[3];
  if (address == 0xFFFF && expanded_[p3]) return uint8_t(~secondary_register_[p3]);
  return cpu_->ReadMem(address);
}

// ---- Device side ----

void MSX_Memory::WriteIO(uint16_t port, uint8_t value) {
  port &= 0xFF;
  if (port < 0xFC) return;
  if (msx_->GetModel() < 2) return;
  uint32_t index = port - 0xFC;
  uint8_t mask = uint8_t(msx_->GetRamSize() / 16 - 1);
  mapper_registers_[index] = value & mask;
  EventManager* events = msx_->GetEvents();
  if (events && events->HasHandlers(MSX_EVENT_MEM_CHANGE_RAM_BANK)) {
    QEN_String arguments;
    arguments.Format("@I%u|@I%u", index, unsigned(mapper_registers_[index]));
    events->Fire(MSX_EVENT_MEM_CHANGE_RAM_BANK, arguments, false, 1);
  }
  RefreshAll();
}

uint8_t MSX_Memory::ReadIO(uint16_t port) {
  port &= 0xFF;
  return port >= 0xFC ? mapper_registers_[port - 0xFC] : 0xFF;
}

void MSX_Memory::Reset() {
  for (uint32_t q = 0; q < 4; ++q)
    for (uint32_t page = 0; page < 8; ++page)
      if (ZK_Memory_Interface* provider = slots_[primary_[q]][secondary_[q]][page]) provider->Reset();
  primary_register_ = 255;
  for (uint32_t q = 0; q < 4; ++q) {
    primary_[q] = secondary_[q] = secondary_register_[q] = 0;
    mapper_registers_[q] = uint8_t(3 - q);
  }
  RefreshAll();
}
