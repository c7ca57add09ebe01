// Shows the back buffer in an SDL2 window when the game has one. Headless
// runs never make a presenter: the back buffer simply stays in memory.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gfx/surface.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace gfx {

class Presenter {
 public:
  // window is an SDL_Window. Null when no renderer can be made for it (logged).
  static std::unique_ptr<Presenter> Create(void* window, bool vsync);
  static bool WindowSize(void* window, uint32_t* width, uint32_t* height);
  ~Presenter();

  // Copies the image into the window and shows it.
  bool Show(const Surface& image);
  uint64_t FramesShown() const { return frames_; }

 private:
  Presenter() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace gfx
