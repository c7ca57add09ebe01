// The engine clock: milliseconds since the engine's time base, and short sleeps.
#pragma once
#include <cstdint>

// Takes the time base; the program does it at start-up.
void EngineTimeInit();
uint32_t GetEngineTicks();
void USleep(uint32_t microseconds);
