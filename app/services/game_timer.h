// Game timers: fire a script function or an engine callback whenever their
// period has elapsed on the game clock (milliseconds, stops while the game is
// paused) or on the high-resolution clock (seconds).
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class QEN_ScriptContext;
class QEN_ScriptObjectFunction;
struct GameTimer;

using GameTimerCallback = void (*)(GameTimer* timer);

constexpr uint64_t kTimerTypeMask = 0x10ull << 32;

struct GameTimer {
  uint64_t type_mask = kTimerTypeMask;
  int32_t level_id = 0;
  QEN_String name;
  double remaining = 0.0;
  double period = 0.0;
  uint8_t stopped = 1;
  uint8_t deleted = 0;
  double start = 0.0;
  uint8_t high_resolution = 0;
  QEN_ScriptContext* context = nullptr;
  QEN_ScriptObjectFunction* function = nullptr;
  GameTimerCallback callback = nullptr;
  void* user = nullptr;  // for engine callbacks
  // What a script stored with the timer: a handle and, for a script object, its context.
  uint32_t user_handle = 0;
  QEN_ScriptContext* user_context = nullptr;
};
