// The game's USB back end: the watch starts with the first subscriber of the
// USB device event, its notices wait in the pending table, and each update
// fires them as SYSTEM_EVENT_USB_DEVICE. A device is named to scripts by an
// engine handle that stays the same from its arrival to its departure.
#include <map>
#include <memory>

#include "app/core/game.h"
#include "app/services/game_system_host.h"
#include "app/services/usb_event_table.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/net/usb_midi.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr int32_t kUsbDeviceEvent = 23;
constexpr uint64_t kUsbDeviceMask = 1ull << 62;

struct UsbBackEnd {
  UsbEventTable table;
  std::unique_ptr<plat::UsbHotplugWatch> watch;
  std::map<const void*, EngineHandle> handles;
};

UsbBackEnd& Usb() {
  static UsbBackEnd back_end;
  return back_end;
}

void OnUsbReport(const plat::UsbDeviceReport& report, void* table) { static_cast<UsbEventTable*>(table)->Push(report); }

EngineHandle HandleOfDevice(UsbBackEnd& usb, const plat::UsbDeviceReport& r) {
  auto at = usb.handles.find(r.device);
  EngineHandle handle = at != usb.handles.end() ? at->second : 0;
  if (!handle && r.device) {
    handle = HandleRegister(const_cast<void*>(r.device), kUsbDeviceMask);
    if (r.event == plat::kUsbArrived && handle) usb.handles[r.device] = handle;
  }
  return handle;
}

void ForgetDevice(UsbBackEnd& usb, const plat::UsbDeviceReport& r, EngineHandle handle) {
  if (r.event == plat::kUsbArrived || !handle) return;
  usb.handles.erase(r.device);
  HandleUnregister(handle);
}

void AddInt(QEN_ScriptList& list, int32_t n) {
  if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
    v->SetInt(n);
    list.Push(v);
  }
}

}  // namespace

void Game::RegisterUsbEvents() {
  UsbBackEnd& usb = Usb();
  if (usb.watch) return;
  auto watch = std::make_unique<plat::UsbHotplugWatch>();
  switch (watch->Start(&OnUsbReport, &usb.table)) {
    case plat::UsbWatchResult::kNoHotplug: Log("REGISTER_USB_EVENTS No Hot plug"); return;
    case plat::UsbWatchResult::kCannotInit: Log("REGISTER_USB_EVENTS ERROR - can't init"); return;
    case plat::UsbWatchResult::kRegisterFailed: Log("REGISTER_USB_EVENTS ERROR"); return;
    case plat::UsbWatchResult::kStarted: break;
  }
  Log("REGISTER_USB_EVENTS OK!");
  usb.watch = std::move(watch);
}

void Game::InitUsb() { UsbManagerInit(); }

void Game::FinalUsb() { UsbManagerFinal(); }

void Game::UnregisterUsbEvents() {
  UsbBackEnd& usb = Usb();
  if (!usb.watch) return;
  usb.watch->Stop();
  usb.watch.reset();
  uint32_t dropped = 0;
  usb.table.Drain(&dropped);
  for (const auto& [device, handle] : usb.handles) HandleUnregister(handle);
  usb.handles.clear();
}

void Game::PumpUsbEvents() {
  UsbBackEnd& usb = Usb();
  if (!usb.watch) return;
  uint32_t dropped = 0;
  const std::vector<plat::UsbDeviceReport> pending = usb.table.Drain(&dropped);
  if (dropped) Log("USB :: %u device events dropped, the table was full", dropped);
  for (const plat::UsbDeviceReport& r : pending) {
    const EngineHandle handle = HandleOfDevice(usb, r);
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
    FireSystemEventList(kUsbDeviceEvent, &arguments);
    for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
    ForgetDevice(usb, r, handle);
  }
}

// Feeds the pending table as the watch's thread does (tests, where no device
// can be plugged in).
bool GameFeedUsbReport(const plat::UsbDeviceReport& report) { return Usb().table.Push(report); }

bool IsUsbWatchRunning() { return Usb().watch != nullptr; }
