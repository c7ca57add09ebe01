// The game's USB concern: the hot-plug watch whose notices reach scripts as
// the USB device event, and the engine-wide USB MIDI manager's life.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "app/services/usb_event_table.h"
#include "foundation/core/handle_table.h"

class EventManager;

class GameUsbEvents {
 public:
  // The events are the game's system events, where the device event fires.
  explicit GameUsbEvents(EventManager& events);
  ~GameUsbEvents();
  GameUsbEvents(const GameUsbEvents&) = delete;
  GameUsbEvents& operator=(const GameUsbEvents&) = delete;

  // The watch starts with the first subscriber of the device event and stops
  // with the last; both are harmless when repeated.
  void Register();
  void Unregister();
  // Fires the pending notices (the game's update calls this).
  void Pump();
  // The USB MIDI manager, made at initialisation and closed at the final step.
  void InitManager();
  void FinalManager();

  // Puts a record into the pending table as the watch's thread does;
  // false when it was dropped.
  bool Feed(const plat::UsbDeviceReport& report) { return table_.Push(report); }
  bool Watching() const { return watch_ != nullptr; }

 private:
  EngineHandle HandleOfDevice(const plat::UsbDeviceReport& r);
  void ForgetDevice(const plat::UsbDeviceReport& r, EngineHandle handle);

  EventManager& events_;
  UsbEventTable table_;
  std::unique_ptr<plat::UsbHotplugWatch> watch_;
  // A device keeps one engine handle from its arrival to its departure.
  std::map<const void*, EngineHandle> handles_;
};
