#include "platform/gfx/presenter.h"

#include <SDL2/SDL.h>

#include <vector>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/pixel_format.h"

namespace gfx {

std::unique_ptr<Presenter> Presenter::Create(void* window, bool vsync) {
  if (!window) return nullptr;
  std::unique_ptr<Presenter> p(new Presenter());
  p->window_ = static_cast<SDL_Window*>(window);
  uint32_t flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  p->renderer_ = SDL_CreateRenderer(p->window_, -1, flags);
  if (!p->renderer_) p->renderer_ = SDL_CreateRenderer(p->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!p->renderer_) {
    LogLine("gfx: no renderer for the window: %s", SDL_GetError());
    return nullptr;
  }
  return p;
}

bool Presenter::WindowSize(void* window, uint32_t* width, uint32_t* height) {
  if (!window) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(window), &w, &h);
  if (w <= 0 || h <= 0) return false;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

Presenter::~Presenter() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

bool Presenter::Show(const Surface& image) {
  if (!texture_ || width_ != image.Width() || height_ != image.Height()) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(image.Width()), static_cast<int>(image.Height()));
    if (!texture_) return false;
    width_ = image.Width();
    height_ = image.Height();
  }
  int rc;
  if (image.Format() == kFmtA8R8G8B8 || image.Format() == kFmtX8R8G8B8) {
    rc = SDL_UpdateTexture(texture_, nullptr, image.Bits(), image.Pitch());
  } else {
    std::vector<uint32_t> rows(static_cast<size_t>(width_) * height_);
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) rows[static_cast<size_t>(y) * width_ + x] = image.ReadArgb(x, y);
    rc = SDL_UpdateTexture(texture_, nullptr, rows.data(), static_cast<int>(width_ * 4));
  }
  if (rc != 0) return false;
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  frames_ += 1;
  return true;
}

}  // namespace gfx
