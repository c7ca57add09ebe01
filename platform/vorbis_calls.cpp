#include "platform/vorbis_calls.h"

#include <cstdlib>
#include <string>

#include "platform/shared_library.h"

namespace plat {

namespace {

std::string FindVorbisModule() {
  // Tests point this elsewhere to see a run without the module.
  if (const char* path = std::getenv("KOLVEN_TEST_VORBIS_MODULE"); path && *path) return path;
#ifdef KOLVEN_VORBIS_MODULE
  return FindEngineModule("kolven_vorbis.so", KOLVEN_VORBIS_MODULE);
#else
  return FindEngineModule("kolven_vorbis.so", nullptr);
#endif
}

}  // namespace

// Loaded once and kept: open streams hold its code.
const VorbisCalls* Vorbis() {
  static const VorbisCalls* calls = [] {
    const std::string path = FindVorbisModule();
    void* module = path.empty() ? nullptr : OpenSharedLibrary(path.c_str(), nullptr);
    auto table = module ? reinterpret_cast<const VorbisCalls* (*)()>(SharedLibrarySymbol(module, "kolven_vorbis_calls"))
                        : nullptr;
    return table ? table() : nullptr;
  }();
  return calls;
}

}  // namespace plat
