// The engine-wide floor-type table: names of floor types (case ignored) to the
// bits a scene's floor decoder ORs into a face's floor id. Scripts fill it;
// every scene reads it. Game thread only.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

// Adds name -> value; an earlier entry of the same name is found first.
void AddFloorType(const QEN_String& name, int32_t value);
// The value of the first entry of that name; false when there is none.
bool FindFloorType(const QEN_String& name, int32_t* value);
// Engine start empties the table, engine end frees it.
void ClearFloorTypes();
void FreeFloorTypes();
