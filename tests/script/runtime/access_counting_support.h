// Access counting for tests that compare a run's counts with the tree
// walker's: on for a scope, and every kind's count read at once.
#pragma once
#include <cstdint>
#include <vector>

#include "script/runtime/script_access_counters.h"

struct ScopedAccessCounting {
  ScopedAccessCounting() { SetScriptAccessCounting(true); }
  ~ScopedAccessCounting() { SetScriptAccessCounting(false); }
  ScopedAccessCounting(const ScopedAccessCounting&) = delete;
  ScopedAccessCounting& operator=(const ScopedAccessCounting&) = delete;
};

inline std::vector<uint64_t> AllAccessCounts() {
  std::vector<uint64_t> all;
  for (int kind = 0; kind < SCRIPT_ACCESS_KINDS; ++kind) all.push_back(ScriptAccessCount(ScriptAccessKind(kind)));
  return all;
}
