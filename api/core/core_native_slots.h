// Slots of the core natives that the registration registers itself, in its
// fixed order. Each family fills its own rows (callback, argument counts,
// return type); a row without a callback is not registered.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/runtime/native_library.h"

struct CoreNativeSlot {
  const char* name;
  uint32_t flags;  // NATIVE_FLAG_PURE or NATIVE_FLAG_DEBUG as the library fixes them
  NativeCallback callback = nullptr;
  int32_t min_args = 0;
  int32_t max_args = 0;
  int32_t return_type = 0;
};

// The geometry, maths, time, debug, list, hash and regular-expression functions.
extern CoreNativeSlot g_core_functions_first[];
extern const size_t kCoreFunctionsFirstCount;
// List, media and route functions.
extern CoreNativeSlot g_core_functions_second[];
extern const size_t kCoreFunctionsSecondCount;
// The sixteen Poly2D functions, which follow the second group; named by their family.
constexpr size_t kPoly2DFunctionCount = 16;
extern CoreNativeSlot g_poly2d_functions[kPoly2DFunctionCount];
// Spline and shortest-path functions.
extern CoreNativeSlot g_core_functions_third[];
extern const size_t kCoreFunctionsThirdCount;
// PhyActor's own method Init (one argument, the handle; no result).
extern NativeCallback g_phy_actor_init;
