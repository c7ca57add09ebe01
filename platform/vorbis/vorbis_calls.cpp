// The Ogg Vorbis module: vorbisfile linked here, handed to the program as a table.
#include "platform/vorbis_calls.h"

extern "C" __attribute__((visibility("default"))) const plat::VorbisCalls* kolven_vorbis_calls() {
  static const plat::VorbisCalls calls = [] {
    plat::VorbisCalls c{};
#define KOLVEN_VORBIS_TAKE(name) c.name = &::ov_##name;
    KOLVEN_VORBIS_CALLS(KOLVEN_VORBIS_TAKE)
#undef KOLVEN_VORBIS_TAKE
    return c;
  }();
  return &calls;
}
