// Finds and loads the browser module on first use.
#include "platform/web_window.h"

#include <cstdlib>

#include "platform/shared_library.h"

namespace plat {

namespace {

constexpr const char* kModuleName = "kolven_webkit.so";

std::string FindModule() {
#ifdef KOLVEN_WEBKIT_MODULE
  return FindEngineModule(kModuleName, KOLVEN_WEBKIT_MODULE);
#else
  return FindEngineModule(kModuleName, nullptr);
#endif
}

}  // namespace

WebWindows* WebWindowsOnDisplay(std::string* why) {
  // Tried once: the toolkit neither starts twice nor unloads.
  static std::string reason;
  static WebWindows* const windows = [] () -> WebWindows* {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
      reason = "no display";
      return nullptr;
    }
    const std::string path = FindModule();
    if (path.empty()) {
      reason = std::string("the browser module ") + kModuleName + " is missing";
      return nullptr;
    }
    std::string error;
    void* module = OpenSharedLibrary(path.c_str(), &error);
    auto open = module ? reinterpret_cast<WebWindows* (*)(std::string*)>(SharedLibrarySymbol(module, "kolven_webkit_open"))
                       : nullptr;
    if (!open) {
      reason = "the browser module cannot be loaded: " + error;
      return nullptr;
    }
    return open(&reason);
  }();
  if (!windows && why) *why = reason;
  return windows;
}

}  // namespace plat
