// The system's mouse cursor over SDL2: a display count that goes up and down
// the way a Windows program shows and hides its cursor, and the image over
// the window (the arrow, or none at all). The cursor is seen only while the
// count is not negative and the image is the arrow.
#pragma once

namespace plat {

enum class CursorImage { kArrow, kNone };

// Raises (show) or lowers the display count; gives the new count.
int ShowSystemCursor(bool show);
void SetSystemCursorImage(CursorImage image);
int SystemCursorCount();
CursorImage SystemCursorImage();
// What SDL was last told: the arrow is seen over the window.
bool SystemCursorVisible();

}  // namespace plat
