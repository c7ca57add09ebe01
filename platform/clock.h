// Monotonic time and short sleeps.
#pragma once
#include <cstdint>

namespace plat {

// Milliseconds of a monotonic clock with an arbitrary origin.
uint64_t MonotonicMillis();
// Nanoseconds of the same clock; the performance counter runs at 1e9 per second.
uint64_t MonotonicNanos();
constexpr uint64_t kCounterFrequency = 1000000000ull;
void SleepMicros(uint32_t micros);

}  // namespace plat
