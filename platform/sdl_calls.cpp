#include "platform/sdl_calls.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "platform/shared_library.h"

#ifndef KOLVEN_SDL_MODULE
#define KOLVEN_SDL_MODULE nullptr
#endif

namespace plat {

namespace {

std::atomic<const SdlCalls*> g_sdl{nullptr};

}  // namespace

// Loaded once and kept: the libraries it brings are not unloaded.
bool LoadSdl() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto calls = reinterpret_cast<const SdlCalls* (*)()>(
        OpenEngineModuleEntry("kolven_sdl.so", KOLVEN_SDL_MODULE, "KOLVEN_TEST_SDL_MODULE", "kolven_sdl_calls"));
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
