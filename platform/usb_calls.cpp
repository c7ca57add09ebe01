#include "platform/usb_calls.h"

#include "platform/shared_library.h"

#ifndef KOLVEN_USB_MODULE
#define KOLVEN_USB_MODULE nullptr
#endif

namespace plat {

// Loaded once and kept: open contexts hold its code.
const UsbCalls* Usb() {
  static const UsbCalls* calls = [] {
    auto entry = reinterpret_cast<const UsbCalls* (*)()>(
        OpenEngineModuleEntry("kolven_usb.so", KOLVEN_USB_MODULE,
                              "KOLVEN_TEST_USB_MODULE", "kolven_usb_calls"));
    return entry ? entry() : nullptr;
  }();
  return calls;
}

}  // namespace plat
