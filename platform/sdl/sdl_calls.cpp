// The SDL module: SDL2 linked here, handed to the program as a table.
#include "platform/sdl_calls.h"

#include <SDL_syswm.h>

extern "C" __attribute__((visibility("default"))) const plat::SdlCalls* kolven_sdl_calls() {
  static const plat::SdlCalls calls = [] {
    plat::SdlCalls c{};
#define KOLVEN_SDL_TAKE(name) c.name = &::SDL_##name;
    KOLVEN_SDL_CALLS(KOLVEN_SDL_TAKE)
#undef KOLVEN_SDL_TAKE
    c.GetWindowWMInfo = &::SDL_GetWindowWMInfo;
    return c;
  }();
  return &calls;
}
