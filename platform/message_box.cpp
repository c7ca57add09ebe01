#include "platform/message_box.h"

#include "platform/sdl_calls.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

void MessageBoxOk(const char* text, const char* caption) {
  if (!text) text = "";
  if (!caption) caption = "";
  if (HasDisplay() && LoadSdl() && Sdl().ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0) return;
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
}

}  // namespace plat
