#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace plat {

namespace {

struct TestClock {
  std::atomic<bool> active{false};
  std::atomic<int64_t> start_millis{0};  // the set date, UTC
  std::atomic<uint64_t> advance_nanos{0};
};

// Accepts "YYYY-MM-DD HH:MM:SS", the same with a "T", or a date alone.
bool ParseUtc(const char* text, int64_t* millis) {
  tm fields{};
  const char* end = strptime(text, "%Y-%m-%d", &fields);
  if (!end) return false;
  if (*end == ' ' || *end == 'T') {
    end = strptime(end + 1, "%H:%M:%S", &fields);
    if (!end) return false;
  }
  if (*end == 'Z') ++end;
  if (*end != '\0') return false;
  *millis = static_cast<int64_t>(timegm(&fields)) * 1000;
  return true;
}

TestClock& Clock() {
  static TestClock* clock = [] {
    auto* c = new TestClock;
    const char* text = getenv("KOLVEN_TEST_CLOCK");
    int64_t millis = 0;
    if (text && ParseUtc(text, &millis)) {
      c->start_millis = millis;
      c->active = true;
    }
    return c;
  }();
  return *clock;
}

uint64_t RealNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint64_t MonotonicNanos() {
  TestClock& clock = Clock();
  if (clock.active) return clock.advance_nanos.load();
  return RealNanos();
}

uint64_t MonotonicMillis() { return MonotonicNanos() / 1000000ull; }

void SleepMicros(uint32_t micros) {
  timespec ts{static_cast<time_t>(micros / 1000000u), static_cast<long>(micros % 1000000u) * 1000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int64_t WallClockMillis() {
  TestClock& clock = Clock();
  if (clock.active) return clock.start_millis + static_cast<int64_t>(clock.advance_nanos / 1000000ull);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool TestClockActive() { return Clock().active; }

void AdvanceTestClock(uint64_t nanos) {
  TestClock& clock = Clock();
  if (clock.active) clock.advance_nanos += nanos;
}

void ReloadTestClock() {
  TestClock& clock = Clock();
  const char* text = getenv("KOLVEN_TEST_CLOCK");
  int64_t millis = 0;
  clock.advance_nanos = 0;
  if (text && ParseUtc(text, &millis)) {
    clock.start_millis = millis;
    clock.active = true;
  } else {
    clock.active = false;
  }
}

}  // namespace plat
