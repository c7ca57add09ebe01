// Finds and loads the browser module on first use.
#include "platform/web_window.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/shared_library.h"

namespace plat {

namespace {

constexpr const char* kModuleName = "kolven_webkit.so";

// Beside the program first; then where the build put it.
std::string FindModule() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + kModuleName;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
#ifdef KOLVEN_WEBKIT_MODULE
  if (access(KOLVEN_WEBKIT_MODULE, R_OK) == 0) return KOLVEN_WEBKIT_MODULE;
#endif
  return "";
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
