#include "platform/vorbis_calls.h"

#include "platform/shared_library.h"

#ifndef KOLVEN_VORBIS_MODULE
#define KOLVEN_VORBIS_MODULE nullptr
#endif

namespace plat {

// Loaded once and kept: open streams hold its code.
const VorbisCalls* Vorbis() {
  static const VorbisCalls* calls = [] {
    auto entry = reinterpret_cast<const VorbisCalls* (*)()>(
        OpenEngineModuleEntry("kolven_vorbis.so", KOLVEN_VORBIS_MODULE,
                              "KOLVEN_TEST_VORBIS_MODULE", "kolven_vorbis_calls"));
    return entry ? entry() : nullptr;
  }();
  return calls;
}

}  // namespace plat
