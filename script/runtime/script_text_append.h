// The in-place append of one text to another, shared by the tree walker and
// the compact loop form so both leave the same text and the same room.
#pragma once

#include "foundation/core/qen_string.h"

// The piece joined onto the text as a join of the two would make it (wide
// when either side is; an empty side takes the other's width), with room to
// spare so a loop of appends stays linear: a narrow text is widened once, a
// narrow piece is widened on its own copy.
inline void AppendJoined(QEN_String& own, const QEN_String& piece) {
  if (own.IsEmpty() || piece.IsEmpty() || own.IsWide() == piece.IsWide()) {
    own.AppendGrowing(piece);
    return;
  }
  if (!own.IsWide()) {
    own.ToWide();
    own.AppendGrowing(piece);
    return;
  }
  QEN_String wide(piece);
  wide.ToWide();
  own.AppendGrowing(wide);
}
