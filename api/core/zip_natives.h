// The ZIP family's readers and listings, let go by the game's final step when
// a script left them open, so nothing outlives the run.
#pragma once
#include <cstdint>

uint32_t ScriptZIPObjectCount();
void CloseScriptZIPs();
