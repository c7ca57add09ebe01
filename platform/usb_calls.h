// libusb (with libudev) lives in the module kolven_usb.so, loaded beside the
// program by the first USB device list or hot-plug watch: a run that touches
// no USB device does not map it. The module hands the functions over as a
// table; the types and constants come from its header here.
#pragma once
#include <libusb.h>

namespace plat {

// Every libusb function the engine calls, by its name without "libusb_".
// clang-format off
#define KOLVEN_USB_CALLS(X) X(attach_kernel_driver) X(bulk_transfer) X(claim_interface) X(close) \
  X(control_transfer) X(detach_kernel_driver) X(exit) X(free_config_descriptor) X(free_device_list) \
  X(get_config_descriptor) X(get_device_descriptor) X(get_device_list) X(get_string_descriptor_ascii) \
  X(handle_events_timeout_completed) X(has_capability) X(hotplug_deregister_callback) \
  X(hotplug_register_callback) X(init) X(interrupt_event_handler) X(interrupt_transfer) X(kernel_driver_active) \
  X(open) X(ref_device) X(release_interface) X(reset_device) X(set_configuration) X(unref_device)
// clang-format on

struct UsbCalls {
#define KOLVEN_USB_MEMBER(name) decltype(&::libusb_##name) name;
  KOLVEN_USB_CALLS(KOLVEN_USB_MEMBER)
#undef KOLVEN_USB_MEMBER
};

// The table, loading the module on the first call; null when it is missing or
// does not load, which callers take as libusb failing to start. Every other
// call goes through a context that started, so it has the table.
const UsbCalls* Usb();

}  // namespace plat

extern "C" const plat::UsbCalls* kolven_usb_calls();
