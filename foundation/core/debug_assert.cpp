#include "foundation/core/debug_assert.h"

#include <cstdio>
#include <cstdlib>

void DebugAssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "QEN_DEBUG_ASSERT failed: %s at %s:%d\n", condition, file, line);
  std::fflush(stderr);
  std::abort();
}
