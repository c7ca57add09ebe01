// The game's USB back end: the watch starts with the first subscriber of the
// USB device event, its notices wait in the pending table, and each update
// fires them as SYSTEM_EVENT_USB_DEVICE. A device is named to scripts by an
// engine handle that stays the same from its arrival to its departure.
#include "app/services/game_usb.h"

#include <string>
#include <vector>

#include "events/event_manager.h"
#include "foundation/core/log.h"
#include "foundation/net/usb_midi.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr int32_t kUsbDeviceEvent = 23;
constexpr uint64_t kUsbDeviceMask = 1ull << 62;

void OnUsbReport(const plat::UsbDeviceReport& report, void* table) { static_cast<UsbEventTable*>(table)->Push(report); }

void AddInt(QEN_ScriptList& list, int32_t n) {
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetInt(n);
    list.Push(v);
  }
}

}  // namespace

GameUsbEvents::GameUsbEvents(EventManager& events) : events_(events) {}

GameUsbEvents::~GameUsbEvents() { Unregister(); }

EngineHandle GameUsbEvents::HandleOfDevice(const plat::UsbDeviceReport& r) {
  auto at = handles_.find(r.device);
  EngineHandle handle = at != handles_.end() ? at->second : 0;
  if (!handle && r.device) {
    handle = HandleRegister(const_cast<void*>(r.device), kUsbDeviceMask);
    if (r.event == plat::kUsbArrived && handle) handles_[r.device] = handle;
  }
  return handle;
}

void GameUsbEvents::ForgetDevice(const plat::UsbDeviceReport& r, EngineHandle handle) {
  if (r.event == plat::kUsbArrived || !handle) return;
  handles_.erase(r.device);
  HandleUnregister(handle);
}

void GameUsbEvents::Register() {
  if (watch_) return;
  auto watch = std::make_unique<plat::UsbHotplugWatch>();
  switch (watch->Start(&OnUsbReport, &table_)) {
    case plat::UsbWatchResult::kNoHotplug: Log("REGISTER_USB_EVENTS No Hot plug"); return;
    case plat::UsbWatchResult::kCannotInit: Log("REGISTER_USB_EVENTS ERROR - can't init"); return;
    case plat::UsbWatchResult::kRegisterFailed: Log("REGISTER_USB_EVENTS ERROR"); return;
    case plat::UsbWatchResult::kStarted: break;
  }
  Log("REGISTER_USB_EVENTS OK!");
  watch_ = std::move(watch);
}

void GameUsbEvents::InitManager() { UsbManagerInit(); }

void GameUsbEvents::FinalManager() { UsbManagerFinal(); }

void GameUsbEvents::Unregister() {
  if (!watch_) return;
  watch_->Stop();
  watch_.reset();
  uint32_t dropped = 0;
  table_.Drain(&dropped);
  for (const auto& [device, handle] : handles_) HandleUnregister(handle);
  handles_.clear();
}

void GameUsbEvents::Pump() {
  if (!watch_) return;
  uint32_t dropped = 0;
  const std::vector<plat::UsbDeviceReport> pending = table_.Drain(&dropped);
  if (dropped) Log("USB :: %u device events dropped, the table was full", dropped);
  for (const plat::UsbDeviceReport& r : pending) {
    const EngineHandle handle = HandleOfDevice(r);
    // The device's texts are outside text: a value of their own, never parsed.
    QEN_ScriptList arguments;
    AddInt(arguments, static_cast<int32_t>(handle));
    AddInt(arguments, r.event == plat::kUsbArrived ? 1 : 0);
    AddInt(arguments, r.vendor);
    AddInt(arguments, r.product);
    AddInt(arguments, r.device_class);
    AddInt(arguments, r.subclass);
    if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
      const std::string text = r.manufacturer + "," + r.product_name;
      v->SetString(QEN_String(text.c_str()));
      arguments.Push(v);
    }
    events_.FireList(kUsbDeviceEvent, &arguments, false, 0);
    for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
    ForgetDevice(r, handle);
  }
}
