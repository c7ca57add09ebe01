// A check on what a caller must get right and the code takes on trust, such as
// an index in range. Builds without NDEBUG (ci, dev) stop at the first broken
// one with its condition and place; release builds drop it, so the condition
// must have no effect of its own.
#pragma once

// Writes the failure to standard error and aborts. Not through the engine log:
// the log may be the code that broke the rule, and may hold its lock.
[[noreturn]] void DebugAssertFailed(const char* condition, const char* file, int line);

#ifdef NDEBUG
#define QEN_DEBUG_ASSERTS_ON 0
// Unevaluated, so names used only in checks still count as used.
#define QEN_DEBUG_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#else
#define QEN_DEBUG_ASSERTS_ON 1
#define QEN_DEBUG_ASSERT(cond) ((cond) ? static_cast<void>(0) : DebugAssertFailed(#cond, __FILE__, __LINE__))
#endif
