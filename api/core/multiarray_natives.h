// The multi-arrays scripts made, freed by the game's final step when a script
// never deleted them.
#pragma once
#include <cstdint>

uint32_t MultiArrayCount();
void FreeMultiArrays();
