// Display modes as the game and the System natives see them, and the choice
// of the mode nearest to an asked one.
#pragma once
#include <cstdint>
#include <functional>

struct DisplayModeRecord {
  int32_t bits = 0, width = 0, height = 0, frequency = 0;
};

// Calls enumerate with index 0, 1, ... until it answers false; out gets the
// mode with the smallest |dw| + |dh| + |dhz| + |dbits| (the first one on a
// tie). False when no mode was listed.
bool ClosestDisplayMode(const std::function<bool(int32_t, DisplayModeRecord*)>& enumerate, int32_t width,
                        int32_t height, int32_t bits, int32_t frequency, DisplayModeRecord* out);
