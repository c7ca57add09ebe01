// The window's X11 id, apart from window.cpp: the window-system header brings
// Xlib's names, which would meet the window class's.
#include "platform/sdl_calls.h"
#include <SDL_syswm.h>

#include "platform/window.h"

uint64_t plat::Window::SystemId() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window_ || headless_) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!Sdl().GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<uint64_t>(info.info.x11.window);
#else
  return 0;
#endif
}
