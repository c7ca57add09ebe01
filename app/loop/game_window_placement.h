// Placing the game's window: windowed or full screen, its position and
// client size (kept in the configuration as the frame's), showing it, and
// the cursor's confinement to it.
#pragma once
#include <cstdint>
#include <functional>

struct GameConfig;
namespace plat {
class Window;
}

// What the placement reaches of the game: its current configuration, whether
// a renderer runs (a mode already taken is then left alone), the window that
// takes input and placement (null without one) and the screen's size.
struct WindowPlacementLinks {
  std::function<GameConfig&()> config;
  std::function<bool()> has_renderer;
  std::function<plat::Window*()> window;
  std::function<void(int32_t* width, int32_t* height)> screen_size;
};

class GameWindowPlacement {
 public:
  explicit GameWindowPlacement(WindowPlacementLinks links);
  GameWindowPlacement(const GameWindowPlacement&) = delete;
  GameWindowPlacement& operator=(const GameWindowPlacement&) = delete;

  // Centred on the screen, sized by the resolution or by the client area.
  void SetWindowed(bool size_from_resolution, bool force);
  void SetFullScreen();
  // The frame's top-left corner.
  void MoveTo(int32_t x, int32_t y);
  void ResizeClient(int32_t width, int32_t height);
  void BringToFront();
  void Hide();
  void Maximize();
  void Minimize();
  // Bits: 1 to the front, 2 maximise, 4 minimise, 8 hide, in that order.
  void ShowFlags(int32_t flags);
  bool IsForeground();
  void ClipCursor();
  void UnclipCursor();

 private:
  WindowPlacementLinks links_;
};
