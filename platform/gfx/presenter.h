// Shows the back buffer in an SDL2 window when the game has one. Headless
// runs never make a presenter: the back buffer simply stays in memory.
// Full screen takes the desktop's mode (the window covers the display and
// the back buffer is scaled to it); vsync is the present interval one. Where
// the display gives no vertical sync (a software renderer, a virtual X
// server), the presenter waits after each present as the vertical blank
// would, at the pace rate.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/gfx/surface.h"

struct SDL_Cursor;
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

  void* Window() const { return window_; }
  // Switches between a window and the full-screen desktop, and vsync on or off.
  void Configure(bool vsync, bool windowed);
  bool Vsync() const { return vsync_; }
  bool Windowed() const { return windowed_; }

  // Copies the image into the window and shows it.
  bool Show(const Surface& image);
  // Frames per second kept by Pace (0: 60).
  void SetPaceRate(uint32_t hz) { paceRate_ = hz ? hz : 60; }
  // After a present: with vsync on, waits for the next blank the display
  // does not give. Presents that come back faster than the display's refresh
  // tell that the vsync the renderer reports is not real.
  void Pace();
  // True while Pace stands in for the display's vertical sync.
  bool Pacing() const { return vsync_ && pacing_; }

  // The window's cursor from ARGB words (row by row); false when the video
  // driver has no colour cursors.
  bool SetCursorImage(const uint32_t* argb, uint32_t width, uint32_t height, uint32_t hotX, uint32_t hotY);
  // Shown: the image above replaces the system cursor over the window.
  // Hidden: the system cursor comes back; whether that one shows is the
  // window's business.
  void ShowCursor(bool show);
  void MoveCursor(int x, int y);
  // The SDL cursor made by SetCursorImage, for tests; null when none.
  SDL_Cursor* Cursor() const { return cursor_; }

 private:
  Presenter() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Cursor* cursor_ = nullptr;
  bool cursorShown_ = false;
  bool vsync_ = false, windowed_ = true;
  uint32_t width_ = 0, height_ = 0;
  // Pacing. The first presents with vsync on are measured in windows of
  // kMeasured: a window that ends sooner than half its refresh periods has
  // no real vertical sync.
  static constexpr int kMeasured = 30;
  uint32_t paceRate_ = 60;
  bool software_ = false;      // SDL's software renderer: no vsync at all
  bool pacing_ = false;        // the display gives no vsync: Pace waits
  bool judgedVsync_ = false;   // the vsync setting pacing_ was judged for
  int measured_ = 0;
  std::chrono::steady_clock::time_point windowStart_{}, next_{};
  void Judge();
};

}  // namespace gfx
