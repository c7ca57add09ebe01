#include "platform/sdl_calls.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/shared_library.h"

namespace plat {

namespace {

std::atomic<const SdlCalls*> g_sdl{nullptr};

std::string FindSdlModule() {
  // Tests point this elsewhere to see a run without the module.
  if (const char* path = std::getenv("KOLVEN_TEST_SDL_MODULE"); path && *path) return path;
#ifdef KOLVEN_SDL_MODULE
  return FindEngineModule("kolven_sdl.so", KOLVEN_SDL_MODULE);
#else
  return FindEngineModule("kolven_sdl.so", nullptr);
#endif
}

}  // namespace

// Loaded once and kept: the libraries it brings are not unloaded.
bool LoadSdl() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string path = FindSdlModule();
    void* module = path.empty() ? nullptr : OpenSharedLibrary(path.c_str(), nullptr);
    auto calls =
        module ? reinterpret_cast<const SdlCalls* (*)()>(SharedLibrarySymbol(module, "kolven_sdl_calls")) : nullptr;
    g_sdl.store(calls ? calls() : nullptr, std::memory_order_release);
  });
  return SdlLoaded();
}

bool SdlLoaded() { return g_sdl.load(std::memory_order_acquire) != nullptr; }

bool SdlInProcess() {
  if (SdlLoaded()) return true;
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

const SdlCalls& Sdl() {
  // Code that holds an SDL object has loaded it; the rest (tests that drive
  // SDL themselves) load it here.
  if (!SdlLoaded()) LoadSdl();
  return *g_sdl.load(std::memory_order_acquire);
}

}  // namespace plat
