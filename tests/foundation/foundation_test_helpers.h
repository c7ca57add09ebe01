// Small helpers several foundation tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/core/qen_string.h"

namespace ftest {

// A narrow engine string's bytes.
inline std::string Narrow(const QEN_String& s) {
  EXPECT_FALSE(s.IsWide());
  return std::string(s.CStr(), static_cast<size_t>(s.GetLength()));
}

// Numbers stored in containers as their pointer-sized values.
inline void* V(uintptr_t n) { return reinterpret_cast<void*>(n); }
inline uintptr_t N(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace ftest
