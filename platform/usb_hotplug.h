// USB hot-plug notices over libusb: a watch that registers for arrivals and
// departures of any device (those present at the start arrive at once) and
// runs libusb's event handling on its own thread, where each notice is
// described and handed to the owner's callback.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct libusb_context;
struct libusb_device;

namespace plat {

constexpr int kUsbArrived = 1;
constexpr int kUsbLeft = 2;

struct UsbDeviceReport {
  int event = 0;
  int vendor = 0, product = 0;
  int device_class = 0, subclass = 0;
  std::string manufacturer, product_name, serial;  // empty when the device cannot be opened
  const void* device = nullptr;                    // libusb's device; a key, never dereferenced by the owner
};

// Runs on the watch's thread.
using UsbReportCallback = void (*)(const UsbDeviceReport& report, void* user);

// One interface setting's class, in the order a configuration lists them.
struct UsbSettingClass {
  int interface_class = 0, interface_subclass = 0;
};
// A device of class 0 (composite) takes the class of the last setting listed;
// any other keeps its own.
void ResolveUsbClass(int device_class, int device_subclass, const std::vector<UsbSettingClass>& settings,
                     int* out_class, int* out_subclass);

enum class UsbWatchResult { kStarted, kNoHotplug, kCannotInit, kRegisterFailed };

class UsbHotplugWatch {
 public:
  UsbHotplugWatch() = default;
  ~UsbHotplugWatch() { Stop(); }
  UsbHotplugWatch(const UsbHotplugWatch&) = delete;
  UsbHotplugWatch& operator=(const UsbHotplugWatch&) = delete;

  UsbWatchResult Start(UsbReportCallback callback, void* user);
  // Wakes the thread, waits for it, then closes libusb.
  void Stop();
  bool Running() const { return context_ != nullptr; }
  // Called by libusb (its event type passed as int by a trampoline).
  static int OnHotplug(libusb_context* context, libusb_device* device, int event, void* self);

 private:
  void Loop();

  libusb_context* context_ = nullptr;
  int callback_handle_ = 0;
  std::thread thread_;
  std::atomic<bool> active_{false};
  UsbReportCallback callback_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace plat
