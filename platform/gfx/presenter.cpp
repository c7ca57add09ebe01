#include "platform/gfx/presenter.h"

#include "platform/sdl_calls.h"
#include <dirent.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {

// A direct-rendering device node: the machine has a GPU to draw with.
bool HasGpuDevice() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, "renderD", 7) == 0 || strncmp(entry->d_name, "card", 4) == 0) found = true;
  }
  closedir(dir);
  return found;
}

}  // namespace

std::unique_ptr<Presenter> Presenter::Create(void* window, bool vsync) {
  if (!window) return nullptr;
  std::unique_ptr<Presenter> p(new Presenter());
  p->window_ = static_cast<SDL_Window*>(window);
  p->vsync_ = vsync;
  p->windowed_ = (plat::Sdl().GetWindowFlags(p->window_) & SDL_WINDOW_FULLSCREEN) == 0;
  // Without a GPU a GL context is a software rasterizer that costs far more
  // than the copy it would make, and its vsync is no display's: SDL's own
  // software renderer then, paced by Pace.
  if (HasGpuDevice()) {
    uint32_t flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    p->renderer_ = plat::Sdl().CreateRenderer(p->window_, -1, flags);
  }
  if (!p->renderer_) {
    // The software renderer draws into the window's surface, which SDL
    // would otherwise back with a GL texture: the same software GL again.
    if (!HasGpuDevice()) plat::Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    p->renderer_ = plat::Sdl().CreateRenderer(p->window_, -1, SDL_RENDERER_SOFTWARE);
    // Whatever it reports, it presents at once.
    p->software_ = p->renderer_ != nullptr;
  }
  if (!p->renderer_) {
    LogLine("gfx: no renderer for the window: %s", plat::Sdl().GetError());
    return nullptr;
  }
  p->Judge();
  return p;
}

bool Presenter::WindowSize(void* window, uint32_t* width, uint32_t* height) {
  if (!window) return false;
  int w = 0, h = 0;
  plat::Sdl().GetWindowSize(static_cast<SDL_Window*>(window), &w, &h);
  if (w <= 0 || h <= 0) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

Presenter::~Presenter() {
  if (cursor_) {
    if (plat::Sdl().GetCursor() == cursor_) plat::Sdl().SetCursor(plat::Sdl().GetDefaultCursor());
    plat::Sdl().FreeCursor(cursor_);
  }
  if (texture_) plat::Sdl().DestroyTexture(texture_);
  if (renderer_) plat::Sdl().DestroyRenderer(renderer_);
}

void Presenter::Configure(bool vsync, bool windowed) {
  if (windowed != windowed_) {
    if (plat::Sdl().SetWindowFullscreen(window_, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) windowed_ = windowed;
    else LogLine("gfx: cannot switch the window %s: %s", windowed ? "back from full screen" : "to full screen",
                 plat::Sdl().GetError());
  }
  if (vsync != vsync_) {
    if (plat::Sdl().RenderSetVSync(renderer_, vsync ? 1 : 0) == 0) vsync_ = vsync;
    else LogLine("gfx: cannot turn vsync %s: %s", vsync ? "on" : "off", plat::Sdl().GetError());
  }
}

bool Presenter::SetCursorImage(const uint32_t* argb, uint32_t width, uint32_t height, uint32_t hotX, uint32_t hotY) {
  SDL_Surface* image = plat::Sdl().CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), static_cast<int>(width),
                                                          static_cast<int>(height), 32, static_cast<int>(width * 4),
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (!image) return false;
  SDL_Cursor* made = plat::Sdl().CreateColorCursor(image, static_cast<int>(hotX), static_cast<int>(hotY));
  plat::Sdl().FreeSurface(image);
  if (!made) return false;
  if (cursorShown_) plat::Sdl().SetCursor(made);
  if (cursor_) plat::Sdl().FreeCursor(cursor_);
  cursor_ = made;
  return true;
}

void Presenter::ShowCursor(bool show) {
  cursorShown_ = show;
  if (show && cursor_) {
    plat::Sdl().SetCursor(cursor_);
    plat::Sdl().ShowCursor(SDL_ENABLE);
  } else if (!show && cursor_ && plat::Sdl().GetCursor() == cursor_) {
    plat::Sdl().SetCursor(plat::Sdl().GetDefaultCursor());
  }
}

void Presenter::MoveCursor(int x, int y) { plat::Sdl().WarpMouseInWindow(window_, x, y); }

bool Presenter::Show(const Surface& image) {
  if (!texture_ || width_ != image.Width() || height_ != image.Height()) {
    if (texture_) plat::Sdl().DestroyTexture(texture_);
    texture_ = plat::Sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(image.Width()), static_cast<int>(image.Height()));
    if (!texture_) return false;
    width_ = image.Width();
    height_ = image.Height();
  }
  int rc;
  if (image.Format() == kFmtA8R8G8B8 || image.Format() == kFmtX8R8G8B8) {
    rc = plat::Sdl().UpdateTexture(texture_, nullptr, image.Bits(), image.Pitch());
  } else {
    std::vector<uint32_t> rows(static_cast<size_t>(width_) * height_);
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) rows[static_cast<size_t>(y) * width_ + x] = image.ReadArgb(x, y);
    rc = plat::Sdl().UpdateTexture(texture_, nullptr, rows.data(), static_cast<int>(width_ * 4));
  }
  if (rc != 0) return false;
  plat::Sdl().RenderClear(renderer_);
  plat::Sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
  const auto start = std::chrono::steady_clock::now();
  plat::Sdl().RenderPresent(renderer_);
  // No display refreshes slower than this: a present that waits longer
  // waits on a stand-in (a virtual X server's blank comes once a second),
  // and Pace keeps the rate instead.
  if (vsync_ && !pacing_ && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(250)) {
    plat::Sdl().RenderSetVSync(renderer_, 0);
    pacing_ = true;
    judgedVsync_ = vsync_;
    LogLine("gfx: the display's vsync waits too long: presents are paced at %u per second", paceRate_);
  }
  return true;
}

// The software renderer, or one that does not report vsync, has none:
// pacing from the start. One that reports it is believed until the presents show
// otherwise.
void Presenter::Judge() {
  judgedVsync_ = vsync_;
  measured_ = 0;
  next_ = {};
  SDL_RendererInfo info{};
  pacing_ = vsync_ && (software_ || plat::Sdl().GetRendererInfo(renderer_, &info) != 0 ||
                       !(info.flags & SDL_RENDERER_PRESENTVSYNC));
}

void Presenter::Pace() {
  using Clock = std::chrono::steady_clock;
  if (vsync_ != judgedVsync_) Judge();
  if (!vsync_) return;
  const Clock::time_point now = Clock::now();
  if (!pacing_) {
    if (measured_ == 0) windowStart_ = now;
    if (++measured_ <= kMeasured) return;
    SDL_DisplayMode mode{};
    int refresh = plat::Sdl().GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
    if (refresh <= 0) refresh = static_cast<int>(paceRate_);
    const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(now - windowStart_);
    pacing_ = span.count() < static_cast<int64_t>(kMeasured) * 500000000 / refresh;
    measured_ = 0;
    if (!pacing_) return;
    LogLine("gfx: the display's vsync does not wait: presents are paced at %u per second", paceRate_);
  }
  const auto period = std::chrono::nanoseconds(1000000000 / paceRate_);
  // Far behind (a long frame): the next blank counts from now.
  if (next_ == Clock::time_point{} || now - next_ > period) next_ = now;
  next_ += period;
  if (next_ > now) std::this_thread::sleep_until(next_);
}

}  // namespace gfx
