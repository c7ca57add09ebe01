#include "platform/usb_hotplug.h"

#include <unistd.h>

#include "platform/usb_calls.h"

namespace plat {

namespace {

constexpr int kUsbTextBytes = 256;

std::string ReadAscii(libusb_device_handle* handle, uint8_t index) {
  if (!handle || index == 0) return "";
  unsigned char text[kUsbTextBytes] = {};
  const int n = Usb()->get_string_descriptor_ascii(handle, index, text, sizeof text - 1);
  return n > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n)) : std::string();
}

UsbDeviceReport Describe(libusb_device* device, int event) {
  UsbDeviceReport r;
  r.event = event;
  r.device = device;
  libusb_device_descriptor d{};
  if (Usb()->get_device_descriptor(device, &d) != 0) return r;
  r.vendor = d.idVendor;
  r.product = d.idProduct;
  libusb_device_handle* handle = nullptr;
  if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED && Usb()->open(device, &handle) == 0) {
    r.manufacturer = ReadAscii(handle, d.iManufacturer);
    r.product_name = ReadAscii(handle, d.iProduct);
    r.serial = ReadAscii(handle, d.iSerialNumber);
    Usb()->close(handle);
  }
  std::vector<UsbSettingClass> settings;
  if (d.bDeviceClass == 0) {
    for (uint8_t c = 0; c < d.bNumConfigurations; ++c) {
      libusb_config_descriptor* config = nullptr;
      if (Usb()->get_config_descriptor(device, c, &config) != 0 || !config) continue;
      for (uint8_t i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& inter = config->interface[i];
        for (int a = 0; a < inter.num_altsetting; ++a)
          settings.push_back({inter.altsetting[a].bInterfaceClass, inter.altsetting[a].bInterfaceSubClass});
      }
      Usb()->free_config_descriptor(config);
    }
  }
  ResolveUsbClass(d.bDeviceClass, d.bDeviceSubClass, settings, &r.device_class, &r.subclass);
  return r;
}

int LIBUSB_CALL HotplugTrampoline(libusb_context* context, libusb_device* device, libusb_hotplug_event event,
                                  void* self);

}  // namespace

void ResolveUsbClass(int device_class, int device_subclass, const std::vector<UsbSettingClass>& settings,
                     int* out_class, int* out_subclass) {
  *out_class = device_class;
  *out_subclass = device_subclass;
  if (device_class != 0) return;
  for (const UsbSettingClass& s : settings) {
    *out_class = s.interface_class;
    *out_subclass = s.interface_subclass;
  }
}

int UsbHotplugWatch::OnHotplug(libusb_context*, libusb_device* device, int event, void* self) {
  auto* watch = static_cast<UsbHotplugWatch*>(self);
  const UsbDeviceReport report =
      Describe(device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? kUsbArrived : kUsbLeft);
  if (watch->callback_) watch->callback_(report, watch->user_);
  return 0;
}

namespace {
int LIBUSB_CALL HotplugTrampoline(libusb_context* context, libusb_device* device, libusb_hotplug_event event,
                                  void* self) {
  return UsbHotplugWatch::OnHotplug(context, device, static_cast<int>(event), self);
}
}  // namespace

UsbWatchResult UsbHotplugWatch::Start(UsbReportCallback callback, void* user) {
  if (context_) return UsbWatchResult::kStarted;
  // Without the module libusb cannot start.
  if (!Usb()) return UsbWatchResult::kCannotInit;
  if (!Usb()->has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return UsbWatchResult::kNoHotplug;
  if (Usb()->init(&context_) != 0) {
    context_ = nullptr;
    return UsbWatchResult::kCannotInit;
  }
  callback_ = callback;
  user_ = user;
  const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
  if (Usb()->hotplug_register_callback(context_, events, LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY,
                                       LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, HotplugTrampoline, this,
                                       &callback_handle_) != LIBUSB_SUCCESS) {
    Usb()->exit(context_);
    context_ = nullptr;
    return UsbWatchResult::kRegisterFailed;
  }
  active_ = true;
  try {
    thread_ = std::thread(&UsbHotplugWatch::Loop, this);
  } catch (...) {
    active_ = false;
    Usb()->hotplug_deregister_callback(context_, callback_handle_);
    Usb()->exit(context_);
    context_ = nullptr;
    return UsbWatchResult::kRegisterFailed;
  }
  return UsbWatchResult::kStarted;
}

void UsbHotplugWatch::Loop() {
  while (active_) {
    timeval wait{60, 0};
    Usb()->handle_events_timeout_completed(context_, &wait, nullptr);
    usleep(10000);
  }
}

void UsbHotplugWatch::Stop() {
  if (!context_) return;
  // The thread must be gone before libusb closes under it: wake it from its
  // wait instead of letting it sleep out the minute.
  active_ = false;
  Usb()->hotplug_deregister_callback(context_, callback_handle_);
  Usb()->interrupt_event_handler(context_);
  if (thread_.joinable()) thread_.join();
  Usb()->exit(context_);
  context_ = nullptr;
  callback_handle_ = 0;
}

}  // namespace plat
