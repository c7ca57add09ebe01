// A virtual gamepad: directions, two extra controls, 26 numbered buttons and
// three axes, each bound in up to three slots to a key, a mouse button or the
// wheel, or a joystick button or hat. The input object folds the sources into
// the bits and axis values on each refresh.
#pragma once
#include <cstdint>

constexpr uint32_t kPadButtons = 26;
constexpr uint32_t kPadSets = 3;

struct Pad {
  static constexpr uint64_t kTypeMask = 0x40000;
  uint64_t type_mask = kTypeMask;
  uint32_t buttons = 0;
  float x = 0, y = 0, z = 0;
  float step_x = 0, step_y = 0, step_z = 0;
  int32_t direction_keys[6][kPadSets] = {};
  int32_t direction_modes[6][kPadSets] = {};
  int32_t button_keys[kPadSets][kPadButtons] = {};
  int32_t button_modes[kPadSets][kPadButtons] = {};
  int32_t axis_modes[3][kPadSets] = {};
  int32_t axis_keys[3][kPadSets][2] = {};  // negative key, positive key
  int32_t joystick_index[4] = {};          // of modes 9..12
};
