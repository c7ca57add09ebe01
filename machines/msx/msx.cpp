// The MSX machine: construction, the references to its special devices, the
// device and mapper factories and the forwarding of machine events to mappers.
#include "machines/msx/msx.h"

#include <algorithm>

#include "events/event_manager.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_mapper.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/devices/msx_ppi.h"
#include "machines/msx/memory/msx_mapper.h"
#include "machines/msx/memory/msx_memory.h"

MSX::MSX() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), kJoystickPorts) {
  auto* cpu = new MSX_CPU(this);
  Log("MSX Constructor %x", unsigned(GetHandle()));
  master_clock_ = kDefaultMasterClock;
  cpu->SetMasterClock(kDefaultMasterClock);
  cpu->SetNarrowPorts(true);
  cpu_ = cpu;
  timer_base_time_ = cpu_->GetTime();
  tape_ = new MSX_Tape(this);
  tape_dac_ = new ZK_DAC(this);
  disk_manager_ = new MSX_DiskManager(this);
}

MSX::~MSX() {
  DestroyDevices();
  delete disk_manager_;
  disk_manager_ = nullptr;
  delete tape_dac_;
  tape_dac_ = nullptr;
  delete tape_;
  tape_ = nullptr;
  Log("MSX Destructor %x", unsigned(GetHandle()));
}

void MSX::Resume() {
  ZK_Machine::Resume();
  if (ppi_) ppi_->ReleaseKey(0);
}

void MSX::Draw() {
  ZK_Machine::Draw();
  if (MSX_ZKI* board = MSX_ZKI::Find(this)) board->DrawOverlay();
}

void MSX::Reset() {
  Log("-------------------");
  Log("MSX_RESET");
  Log("-------------------");
  ZK_Machine::Reset();
  tape_->Reset();
  tape_dac_->Reset();
}

Buffer* MSX::GetRamPage(uint32_t n) const {
  if (!ram_mapper_ || n >= ram_mapper_->GetRealPageCount()) return nullptr;
  return static_cast<Buffer*>(ram_mapper_->pages_.Get(int32_t(n)));
}

void MSX::ForgetDevice(ZK_Device_Interface* device) {
  if (!device) return;
  if (device == video_) video_ = nullptr;
  if (device == reader_) reader_ = nullptr;
  if (device == board_) board_ = nullptr;
  if (device == static_cast<ZK_Device_Interface*>(ppi_)) ppi_ = nullptr;
  if (device == static_cast<ZK_Device_Interface*>(memory_)) memory_ = nullptr;
}

void MSX::ClearDeviceReferences() {
  video_ = reader_ = board_ = nullptr;
  ppi_ = nullptr;
  memory_ = nullptr;
  model_ = 0;
  ram_size_ = 0;
  ram_mapper_ = nullptr;
  for (ZK_Mapper*& mapper : cartridge_mappers_) mapper = nullptr;
}

void MSX::DestroyDevices() {
  // Mappers go first, while the slot system they leave is still there.
  ZK_Machine::DestroyDevices();
  ClearDeviceReferences();
  Log("Destroy MSX Machine End...");
}

void MSX::RemoveDevice(ZK_Device_Interface* device) {
  const auto& devices = GetDevices();
  if (device && std::find(devices.begin(), devices.end(), device) != devices.end()) {
    if (device == video_) {
      video_ = nullptr;
    } else if (device == board_) {
      board_ = nullptr;
    } else if (device == static_cast<ZK_Device_Interface*>(ppi_)) {
      ppi_ = nullptr;
    } else if (device == reader_) {
      reader_ = nullptr;
    }
  }
  // The memory reference goes when the device itself does (ForgetDevice).
  ZK_Machine::RemoveDevice(device);
}

ZK_Mapper* MSX::AddConfiguredMapper(const QEN_String& name, uint8_t slot, uint8_t sub_slot, uint32_t page,
                                    const QEN_String& file_name, uint32_t size_kb, const QEN_String& patch) {
  ZK_Mapper* mapper = AddMapper(name, slot, sub_slot, page, file_name, size_kb, patch);
  if (name.CompareNoCase("RAM") == 0) {
    ram_mapper_ = mapper;
    ram_size_ = size_kb;
    ram_primary_slot_ = slot;
    ram_secondary_slot_ = sub_slot;
  }
  return mapper;
}

// ---- Events ----

void MSX::AddEvent(int32_t event, ZK_EventCallback callback, void* user_data) {
  ZK_Machine::AddEvent(event, callback, user_data);
  if (memory_ && events_) memory_->SetWatched(events_->HasHandlers(MSX_EVENT_MEM_WRITE));
}

void MSX::RemoveEvent(int32_t event, ZK_EventCallback callback) {
  ZK_Machine::RemoveEvent(event, callback);
  if (memory_ && events_) memory_->SetWatched(events_->HasHandlers(MSX_EVENT_MEM_WRITE));
}

template <int32_t Event>
void MSX::ForwardEvent(QEN_ScriptList* arguments, void* user_data) {
  auto* msx = static_cast<MSX*>(user_data);
  // A handler may make mappers join or leave: walk a copy.
  std::vector<Listener> listeners = msx->listeners_;
  for (const Listener& listener : listeners)
    if (listener.event == Event) listener.mapper->OnMachineEvent(Event, arguments);
}

namespace {

using Forwarder = void (*)(QEN_ScriptList*, void*);

}  // namespace

void MSX::AddMapperListener(int32_t event, MSX_Mapper* mapper) {
  Forwarder forward = event == MSX_EVENT_MEM_CHANGE_RAM_BANK ? &ForwardEvent<MSX_EVENT_MEM_CHANGE_RAM_BANK>
                      : event == MSX_EVENT_MEM_WRITE         ? &ForwardEvent<MSX_EVENT_MEM_WRITE>
                      : event == MSX_EVENT_DRAM_MODE         ? &ForwardEvent<MSX_EVENT_DRAM_MODE>
                                                             : nullptr;
  if (!forward || !mapper) return;
  bool first = std::none_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.event == event; });
  listeners_.push_back({event, mapper});
  if (first) AddEvent(event, forward, this);
}

void MSX::RemoveMapperListener(int32_t event, MSX_Mapper* mapper) {
  static constexpr int32_t kEvents[] = {MSX_EVENT_MEM_CHANGE_RAM_BANK, MSX_EVENT_MEM_WRITE, MSX_EVENT_DRAM_MODE};
  static constexpr Forwarder kForwarders[] = {&ForwardEvent<MSX_EVENT_MEM_CHANGE_RAM_BANK>,
                                              &ForwardEvent<MSX_EVENT_MEM_WRITE>, &ForwardEvent<MSX_EVENT_DRAM_MODE>};
  for (int i = 0; i < 3; ++i) {
    if (event >= 0 && event != kEvents[i]) continue;
    auto matches = [&](const Listener& l) { return l.event == kEvents[i] && l.mapper == mapper; };
    auto end = std::remove_if(listeners_.begin(), listeners_.end(), matches);
    if (end == listeners_.end()) continue;
    listeners_.erase(end, listeners_.end());
    bool none =
        std::none_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.event == kEvents[i]; });
    if (none) RemoveEvent(kEvents[i], kForwarders[i]);
  }
}
