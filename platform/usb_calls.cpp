#include "platform/usb_calls.h"

#include <cstdlib>
#include <string>

#include "platform/shared_library.h"

namespace plat {

namespace {

std::string FindUsbModule() {
  // Tests point this elsewhere to see a run without the module.
  if (const char* path = std::getenv("KOLVEN_TEST_USB_MODULE"); path && *path) return path;
#ifdef KOLVEN_USB_MODULE
  return FindEngineModule("kolven_usb.so", KOLVEN_USB_MODULE);
#else
  return FindEngineModule("kolven_usb.so", nullptr);
#endif
}

}  // namespace

// Loaded once and kept: open contexts hold its code.
const UsbCalls* Usb() {
  static const UsbCalls* calls = [] {
    const std::string path = FindUsbModule();
    void* module = path.empty() ? nullptr : OpenSharedLibrary(path.c_str(), nullptr);
    auto table = module ? reinterpret_cast<const UsbCalls* (*)()>(SharedLibrarySymbol(module, "kolven_usb_calls"))
                        : nullptr;
    return table ? table() : nullptr;
  }();
  return calls;
}

}  // namespace plat
