// The system cursor: SDL knows only shown or hidden, so the count and the
// image are kept here and SDL gets their outcome.
#include "platform/cursor.h"

#include "platform/sdl_calls.h"
#include "platform/window.h"

namespace plat {
namespace {

int g_cursor_count = 0;
// What SDL would answer while it is not loaded (a headless run without it):
// the cursor starts shown.
bool g_shown_without_sdl = true;
CursorImage g_cursor_image = CursorImage::kArrow;

void ApplySystemCursor() {
  const bool visible = g_cursor_count >= 0 && g_cursor_image == CursorImage::kArrow;
  if (!SdlLoaded() && (HeadlessWithoutSdl() || !LoadSdl())) {
    g_shown_without_sdl = visible;
    return;
  }
  if (visible) {
    // The driver's default cursor is its arrow; SDL owns it, so nothing here
    // outlives a restart of SDL.
    if (SDL_Cursor* arrow = Sdl().GetDefaultCursor()) Sdl().SetCursor(arrow);
  }
  Sdl().ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

int ShowSystemCursor(bool show) {
  if (show && g_cursor_count < 0) ++g_cursor_count;
  if (!show && g_cursor_count >= 0) --g_cursor_count;
  ApplySystemCursor();
  return g_cursor_count;
}

void SetSystemCursorImage(CursorImage image) {
  g_cursor_image = image;
  ApplySystemCursor();
}

int SystemCursorCount() { return g_cursor_count; }
CursorImage SystemCursorImage() { return g_cursor_image; }
bool SystemCursorVisible() {
  if (!SdlLoaded() && (HeadlessWithoutSdl() || !LoadSdl())) return g_shown_without_sdl;
  return Sdl().ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

}  // namespace plat
