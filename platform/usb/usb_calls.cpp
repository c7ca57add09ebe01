// The USB module: libusb linked here, handed to the program as a table.
#include "platform/usb_calls.h"

extern "C" __attribute__((visibility("default"))) const plat::UsbCalls* kolven_usb_calls() {
  static const plat::UsbCalls calls = [] {
    plat::UsbCalls c{};
#define KOLVEN_USB_TAKE(name) c.name = &::libusb_##name;
    KOLVEN_USB_CALLS(KOLVEN_USB_TAKE)
#undef KOLVEN_USB_TAKE
    return c;
  }();
  return &calls;
}
