// The files scripts open, closed by the game's final step when a script left
// them open.
#pragma once
#include <cstdint>

uint32_t ScriptFileCount();
void CloseScriptFiles();
