// Monotonic time, wall-clock time and short sleeps.
//
// With the environment setting KOLVEN_TEST_CLOCK=<UTC date-time> (for example
// "2024-05-17 12:30:00") the clock is a test clock: the monotonic clock stands
// still until AdvanceTestClock moves it, and the wall clock reads that date
// plus the advance, so runs that read time are repeatable.
#pragma once
#include <cstdint>

namespace plat {

// Milliseconds of a monotonic clock with an arbitrary origin.
uint64_t MonotonicMillis();
// Nanoseconds of the same clock; the performance counter runs at 1e9 per second.
uint64_t MonotonicNanos();
constexpr uint64_t kCounterFrequency = 1000000000ull;
void SleepMicros(uint32_t micros);

// Milliseconds since 1970-01-01 00:00:00 UTC.
int64_t WallClockMillis();

// True when KOLVEN_TEST_CLOCK held a date-time the clock could read.
bool TestClockActive();
// Moves the test clock on; does nothing on the real clock.
void AdvanceTestClock(uint64_t nanos);
// Re-reads the environment setting (tests change it while the program runs).
void ReloadTestClock();

}  // namespace plat
