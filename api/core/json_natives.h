// The JSON family's documents and free objects, freed by the game's final step.
#pragma once
#include <cstdint>

uint32_t JSONObjectCount();
void FreeJSONObjects();
