#include "foundation/core/engine_time.h"

#include "platform/clock.h"

namespace {
uint64_t g_time_base = plat::MonotonicMillis();
}

void EngineTimeInit() { g_time_base = plat::MonotonicMillis(); }

uint32_t GetEngineTicks() { return static_cast<uint32_t>(plat::MonotonicMillis() - g_time_base); }

void USleep(uint32_t microseconds) { plat::SleepMicros(microseconds); }
