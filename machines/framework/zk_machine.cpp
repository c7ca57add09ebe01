// The machine base: construction and building, devices on ports, mappers,
// joystick ports, ROM paths, LEDs and events.
#include "machines/framework/zk_machine.h"

#include <algorithm>
#include <vector>

#include "events/event_manager.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_mapper.h"
#include "machines/framework/zk_port_device.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

constexpr int kMaxTokens = 32;

// Every comma starts a new text, so "98," is "98" and an empty text.
std::vector<QEN_String> SplitCommaList(const QEN_String& text) {
  std::vector<QEN_String> tokens;
  if (text.IsEmpty()) return tokens;
  const char* chars = text.CStr();
  int start = 0;
  for (int i = 0; i <= text.GetLength() && int(tokens.size()) < kMaxTokens; ++i) {
    if (i < text.GetLength() && chars[i] != ',') continue;
    tokens.push_back(text.Mid(start, i - start));
    start = i + 1;
  }
  return tokens;
}

// A port text as hexadecimal digits; any other character makes it 0.
uint64_t ParsePort(const QEN_String& text) {
  uint64_t value = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return 0;
    value = value < (1ull << 40) ? value * 16 + uint64_t(digit) : value;  // stays out of range, never wraps
  }
  return value;
}

double total_creation_seconds = 0.0;

}  // namespace

// ---- Construction ----

ZK_Machine::ZK_Machine(ZK_CPU* cpu, ZK_AudioMixer* mixer, uint32_t port_device_count)
    : cpu_(cpu), mixer_(mixer), timer_list_(nullptr), port_devices_(port_device_count, nullptr) {
  GetMachineScreen().GetArea(&render_width_, &render_height_);
  events_ = GetMachineHost().NewEventManager(ZK_EVENT_COUNT);
  uint32_t now = cpu_ ? cpu_->GetTime() : 0;
  timer_base_time_ = now;
  grid_accumulator_ = uint64_t(now) * 100000;
  grid_last_time_ = now;
  NewTimerList();
  if (mixer_) mixer_->SetMachine(this);
  handle_ = HandleRegister(this, kTypeMask);
}

ZK_Machine::~ZK_Machine() {
  // A deletion that waited has already left the handle table.
  if (!delete_pending_) HandleUnregister(handle_);
  GetMachineHost().DetachFromServices(this);
  DestroyDevices();
  delete cpu_;
  cpu_ = nullptr;
  delete mixer_;
  mixer_ = nullptr;
  GetMachineHost().DeleteEventManager(events_);
  events_ = nullptr;
  for (ZK_PortDevice*& device : port_devices_) {
    delete device;
    device = nullptr;
  }
}

void ZK_Machine::Delete(ZK_Machine* machine) {
  if (!machine || machine->delete_pending_) return;
  if (machine->call_depth_ == 0) {
    delete machine;
    return;
  }
  machine->delete_pending_ = true;
  HandleUnregister(machine->handle_);
  GetMachineHost().DetachFromServices(machine);
}

ZK_Machine::CallScope::~CallScope() {
  if (--machine_->call_depth_ == 0 && machine_->delete_pending_) delete machine_;
}

void ZK_Machine::NewTimerList() {
  delete timer_list_;
  timer_list_ = new ZK_Timer();
}

void ZK_Machine::ClearMachine() {
  creation_start_ = GetMachineHost().GetHiResSeconds();
  DestroyDevices();
  ClearTimers();
  timer_base_time_ = cpu_->GetTime();
  NewTimerList();
}

void ZK_Machine::FinishCreateMachine() {
  Reset();
  if (!video_devices_.empty()) {
    if (current_video_) current_video_->visible_ = false;
    MakeCurrent(0);
    current_video_->visible_ = true;
  }
  double seconds = GetMachineHost().GetHiResSeconds() - creation_start_;
  Log("[%f/%f] %s", total_creation_seconds, seconds, "CreateMachine");
  total_creation_seconds += seconds;
}

void ZK_Machine::DestroyDevices() {
  std::vector<ZK_Mapper*> mappers;
  mappers.swap(mappers_);
  for (ZK_Mapper* mapper : mappers) delete mapper;
  std::vector<ZK_Device_Interface*> devices;
  devices.swap(devices_);
  for (ZK_Device_Interface* device : devices) delete device;
  for (ZK_PortDevice*& device : port_devices_) {
    delete device;
    device = nullptr;
  }
  // Port 255 is left to whoever holds it.
  if (cpu_)
    for (uint32_t port = 0; port < 255; ++port) cpu_->RemovePortDevice(port);
  ClearTimers();
  irq_source_mask_ = 1;
}

void ZK_Machine::Destroy() {
  paused_ = true;
  visible_ = false;
}

void ZK_Machine::Pause() {
  paused_ = true;
  if (mixer_) mixer_->StopStream();
}

void ZK_Machine::Resume() {
  paused_ = false;
  if (mixer_) mixer_->PlayStream();
}

void ZK_Machine::Hide() {
  visible_ = false;
  if (current_video_) current_video_->visible_ = false;
}

void ZK_Machine::Show() {
  visible_ = true;
  if (current_video_) current_video_->visible_ = true;
}

void ZK_Machine::Reset() {
  cpu_->Reset();
  for (ZK_Mapper* mapper : mappers_) mapper->Reset();
  for (ZK_Device_Interface* device : devices_) device->Reset();
  for (ZK_PortDevice* device : port_devices_)
    if (device) device->Reset();
  if (mixer_) {
    mixer_->Restart(cpu_->GetTime());
    mixer_->StopStream();
    mixer_->PlayStream();
  }
}

// ---- Devices ----

ZK_Device_Interface* ZK_AddDevice(ZK_Machine* machine, const QEN_String& name, const QEN_String& ports,
                                  const QEN_String& parameters) {
  if (!machine) return nullptr;
  std::vector<QEN_String> texts = SplitCommaList(parameters);
  QEN_String default_ports;
  ZK_Device_Interface* device = machine->CreateDevice(name, int32_t(texts.size()), texts.data(), &default_ports);
  if (!device) {
    ZK_LogError(QEN_String("ZK_AddDevice :: Error creating device <") + name + ">");
    return nullptr;
  }
  ZK_CPU* cpu = machine->GetCPU();
  std::vector<uint16_t> added;
  // A refused port undoes this call: a new device goes, one the machine
  // already holds only gives back the ports this call gave it.
  auto refuse = [&]() -> ZK_Device_Interface* {
    if (device->reference_count_ == 0) {
      delete device;
      return nullptr;
    }
    for (uint16_t port : added) {
      cpu->RemovePortDevice(port);
      device->ports_.erase(std::find(device->ports_.begin(), device->ports_.end(), port));
    }
    return nullptr;
  };
  for (const QEN_String& text : SplitCommaList(ports.IsEmpty() ? default_ports : ports)) {
    uint64_t port = ParsePort(text);
    bool own = std::find(device->ports_.begin(), device->ports_.end(), port) != device->ports_.end();
    if (!own && cpu->HasPortDevice(uint32_t(std::min<uint64_t>(port, 0xFFFFFFFF)))) {
      auto* holder = dynamic_cast<ZK_Device_Interface*>(cpu->GetPortDevice(uint32_t(port)));
      QEN_String text_out;
      text_out.Format("ZK_AddDevice :: Error port <%llx> is used by another device:<%s>", (unsigned long long)port,
                      holder ? holder->GetName().CStr() : "");
      ZK_LogError(text_out);
      return refuse();
    }
    if (port == 0 || port >= cpu->GetNumPorts()) {
      QEN_String text_out;
      text_out.Format("ZK_AddDevice :: Port <%llx> error", (unsigned long long)port);
      ZK_LogError(text_out);
      return refuse();
    }
    if (own) continue;
    cpu->SetPortDevice(uint32_t(port), device);
    device->ports_.push_back(uint16_t(port));
    added.push_back(uint16_t(port));
  }
  device->SetName(name);
  if (++device->reference_count_ == 1) machine->devices_.push_back(device);
  return device;
}

ZK_Device_Interface* ZK_Machine::FindDevice(const QEN_String& name) const {
  for (ZK_Device_Interface* device : devices_)
    if (device->GetName() == name) return device;
  return nullptr;
}

void ZK_Machine::RemoveDevice(ZK_Device_Interface* device) {
  auto it = std::find(devices_.begin(), devices_.end(), device);
  if (it == devices_.end()) return;
  if (--device->reference_count_ > 0) return;
  devices_.erase(it);
  delete device;
}

// ---- Mappers ----

ZK_Mapper* ZK_Machine::AddMapper(const QEN_String& name, uint8_t slot, uint8_t sub_slot, uint32_t page,
                                 const QEN_String& file_name, uint32_t size_kb, const QEN_String& patch) {
  QEN_Array pages(8, 8);
  bool have_pages = false;
  if (size_kb > 0)
    have_pages = ZK_NewBlankPages(size_kb * 1024, &pages);
  else if (!file_name.IsEmpty())
    have_pages = ZK_LoadPagesFromFile(rom_path_ + file_name, &pages);
  ZK_Mapper* mapper = have_pages ? CreateMapper(name, &pages) : nullptr;
  // Pages no mapper took are freed (a mapper empties the list it takes).
  ZK_FreePages(&pages);
  if (!mapper) mapper = CreateMapper(name, &pages);
  if (!mapper) return nullptr;
  mapper->SetName(name);
  mappers_.push_back(mapper);
  mapper->SetSlot(slot, sub_slot, page);
  if (!patch.IsEmpty()) mapper->ApplyPatch(patch);
  return mapper;
}

ZK_Mapper* ZK_Machine::FindMapper(const QEN_String& name, uint8_t slot, uint8_t sub_slot, uint32_t page) const {
  for (ZK_Mapper* mapper : mappers_)
    if (mapper->name_ == name && mapper->primary_slot_ == slot && mapper->secondary_slot_ == sub_slot &&
        mapper->start_page_ == page)
      return mapper;
  return nullptr;
}

void ZK_Machine::RemoveMapper(ZK_Mapper* mapper) {
  auto it = std::find(mappers_.begin(), mappers_.end(), mapper);
  if (it == mappers_.end()) return;
  mappers_.erase(it);
  delete mapper;
}

// ---- Joystick ports ----

ZK_PortDevice* ZK_Machine::PlugPortDevice(uint32_t port, const QEN_String& name) {
  port &= 0xFF;
  if (port >= port_devices_.size()) return nullptr;
  delete port_devices_[port];
  port_devices_[port] = nullptr;
  port_devices_[port] = CreatePortDevice(uint8_t(port), name);
  return port_devices_[port];
}

bool ZK_Machine::UnplugPortDevice(uint32_t port) {
  port &= 0xFF;
  if (port >= port_devices_.size() || !port_devices_[port]) return false;
  delete port_devices_[port];
  port_devices_[port] = nullptr;
  return true;
}

ZK_PortDevice* ZK_Machine::GetPortDevice(uint32_t port) const {
  port &= 0xFF;
  return port < port_devices_.size() ? port_devices_[port] : nullptr;
}

QEN_String ZK_Machine::GetPortDeviceName(uint32_t port) const {
  ZK_PortDevice* device = GetPortDevice(port);
  return device ? device->GetName() : QEN_String();
}

// ---- Paths, LEDs, events ----

void ZK_Machine::SetPath(const QEN_String& kind, const QEN_String& text) {
  if (kind == "roms") rom_path_ = text;
}

QEN_String ZK_Machine::GetPath(const QEN_String& kind) { return kind == "roms" ? rom_path_ : QEN_String(); }

void ZK_Machine::SetLed(uint32_t led, bool on) {
  if (led >= kLedCount) return;
  uint8_t state = on ? 1 : 0;
  if (leds_[led] == state) return;
  leds_[led] = state;
  if (!events_) return;
  QEN_String arguments;
  arguments.Format("@I%u|@I%u", led, unsigned(state));
  events_->Fire(ZK_EVENT_LED_CHANGE, arguments, false, 1);
}

bool ZK_Machine::GetLed(uint32_t led) { return led < kLedCount && leds_[led] != 0; }

void ZK_Machine::AddEvent(int32_t event, ZK_EventCallback callback, void* user_data) {
  if (events_) events_->AddNativeEvent(event, callback, user_data);
}

void ZK_Machine::RemoveEvent(int32_t event, ZK_EventCallback callback) {
  if (events_) events_->RemoveNativeEvent(event, callback);
}
