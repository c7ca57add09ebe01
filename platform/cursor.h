// The system's mouse cursor over SDL2: a display count that shows the cursor
// while it is not negative, and the image over the window (the arrow, or
// none at all). The cursor is seen only while both allow it.
#pragma once

namespace plat {

enum class CursorImage { kArrow, kNone };

// Raises the display count to 0 (show) or lowers it to -1 (hide); gives the
// new count. The engine applies its cursor on every mouse move, so the count
// must not run away from a single show or hide.
int ShowSystemCursor(bool show);
void SetSystemCursorImage(CursorImage image);
int SystemCursorCount();
CursorImage SystemCursorImage();
// What SDL was last told: the arrow is seen over the window.
bool SystemCursorVisible();

}  // namespace plat
