// The SQLite family's open databases and statements, finalised and closed by
// the game's final step when a script left them open.
#pragma once
#include <cstdint>

uint32_t SQLiteObjectCount();
void CloseSQLiteObjects();
