// Where foundation code sends the 2-D lines it draws (spline segments). The
// renderer installs itself as the sink; until one is installed, and in headless
// tools, lines go nowhere. Tests install a recorder.
#pragma once
#include <cstdint>

class LineSink {
 public:
  virtual ~LineSink() = default;
  // One 2-D line in screen pixels; colour is 0xAARRGGBB.
  virtual void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) = 0;
};

// The game's renderer sets this once at start and clears it (null) at the end;
// the sink is not owned.
void SetLineSink(LineSink* sink);
LineSink* GetLineSink();
