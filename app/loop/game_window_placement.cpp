// Placing the game's window through the window that takes input (a host's
// window keeps its style).
#include "app/loop/game_window_placement.h"

#include <utility>

#include "app/config/game_config.h"
#include "platform/window.h"

namespace {

struct WindowFrame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

WindowFrame FrameOf(const plat::Window& w) {
  WindowFrame f;
  w.GetFrame(&f.left, &f.top, &f.right, &f.bottom);
  return f;
}

}  // namespace

GameWindowPlacement::GameWindowPlacement(WindowPlacementLinks links) : links_(std::move(links)) {}

void GameWindowPlacement::SetWindowed(bool size_from_resolution, bool force) {
  GameConfig& c = links_.config();
  if (links_.has_renderer() && !c.full_screen && !force) return;
  c.full_screen = 0;
  if (!links_.window()) return;
  links_.window()->SetWindowedStyle(c.window_resizable != 0);
  const WindowFrame f = FrameOf(*links_.window());
  int outer_w = 0, outer_h = 0;
  if (size_from_resolution) {
    outer_w = c.width + f.left + f.right;
    outer_h = c.height + f.top + f.bottom;
  } else {
    links_.window()->GetClientSize(&outer_w, &outer_h);
    outer_w += f.left + f.right + 1;
    outer_h += f.top + f.bottom + 1;
  }
  int32_t screen_width = 0, screen_height = 0;
  links_.screen_size(&screen_width, &screen_height);
  c.window_x = (screen_width - outer_w) / 2;
  c.window_y = (screen_height - outer_h) / 2;
  c.window_width = outer_w;
  c.window_height = outer_h;
  links_.window()->SetClientSize(outer_w - f.left - f.right, outer_h - f.top - f.bottom);
  // The stored position is the frame's; the window is placed by its client area.
  links_.window()->MoveTo(c.window_x + f.left, c.window_y + f.top);
  links_.window()->Show();
  links_.window()->Raise();
}

void GameWindowPlacement::SetFullScreen() {
  GameConfig& c = links_.config();
  if (links_.has_renderer() && c.full_screen) return;
  c.full_screen = 1;
  if (!links_.window()) return;
  links_.window()->SetFullScreenStyle(c.width, c.height);
  links_.window()->Raise();
}

void GameWindowPlacement::MoveTo(int32_t x, int32_t y) {
  GameConfig& c = links_.config();
  c.window_x = x;
  c.window_y = y;
  if (!links_.window()) return;
  const WindowFrame f = FrameOf(*links_.window());
  links_.window()->MoveTo(x + f.left, y + f.top);
}

void GameWindowPlacement::ResizeClient(int32_t width, int32_t height) {
  if (!links_.window()) return;
  GameConfig& c = links_.config();
  links_.window()->SetClientSize(width, height);
  const WindowFrame f = FrameOf(*links_.window());
  int x = 0, y = 0;
  links_.window()->GetPosition(&x, &y);
  c.window_x = x - f.left;
  c.window_y = y - f.top;
  c.window_width = width + f.left + f.right;
  c.window_height = height + f.top + f.bottom;
  if (c.clip_cursor) links_.window()->ClipCursor(true);
}

void GameWindowPlacement::BringToFront() {
  if (links_.window()) links_.window()->Raise();
}
void GameWindowPlacement::Hide() {
  if (links_.window()) links_.window()->Hide();
}
void GameWindowPlacement::Maximize() {
  if (links_.window()) links_.window()->Maximize();
}
void GameWindowPlacement::Minimize() {
  if (links_.window()) links_.window()->Minimize();
}

void GameWindowPlacement::ShowFlags(int32_t flags) {
  if (flags & 1) BringToFront();
  if (flags & 2) Maximize();
  if (flags & 4) Minimize();
  if (flags & 8) Hide();
}

bool GameWindowPlacement::IsForeground() { return links_.window() && links_.window()->HasInputFocus(); }

void GameWindowPlacement::ClipCursor() {
  links_.config().clip_cursor = 1;
  if (links_.window()) links_.window()->ClipCursor(true);
}

void GameWindowPlacement::UnclipCursor() {
  links_.config().clip_cursor = 0;
  if (links_.window()) links_.window()->ClipCursor(false);
}
