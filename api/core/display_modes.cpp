#include "api/core/display_modes.h"

#include <cstdlib>

bool ClosestDisplayMode(const std::function<bool(int32_t, DisplayModeRecord*)>& enumerate, int32_t width,
                        int32_t height, int32_t bits, int32_t frequency, DisplayModeRecord* out) {
  int64_t best = 0;
  bool found = false;
  DisplayModeRecord mode;
  for (int32_t i = 0; enumerate(i, &mode); ++i) {
    const int64_t distance = std::llabs(int64_t{mode.width} - width) + std::llabs(int64_t{mode.height} - height) +
                             std::llabs(int64_t{mode.frequency} - frequency) + std::llabs(int64_t{mode.bits} - bits);
    if (!found || distance < best) {
      best = distance;
      if (out) *out = mode;
      found = true;
    }
  }
  return found;
}
