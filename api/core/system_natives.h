// The System family: its 90 function rows in their registration order and
// its 188 constants.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/runtime/native_library.h"

struct SystemNativeRow {
  const char* name;
  NativeCallback callback;
  int32_t min_args, max_args;
  int32_t return_type;
};

struct SystemConstant {
  const char* name;
  int32_t value;
};

constexpr size_t kSystemFunctionCount = 90;
constexpr size_t kSystemConstantCount = 188;
extern const SystemNativeRow kSystemNatives[kSystemFunctionCount];
extern const SystemConstant kSystemConstants[kSystemConstantCount];

// The largest event count of a script's event manager.
constexpr uint32_t kMaxScriptEventCount = 65536;
