// The Phy2D log hook: one process-wide callback that the sprite side points
// at the engine log. Physics texts reach it only through Phy2D_Log.
#pragma once

using Phy2DLogCallback = void (*)(const char* text);

// Null switches the hook off.
void Phy2D_SetLogCallback(Phy2DLogCallback callback);
Phy2DLogCallback Phy2D_GetLogCallback();
void Phy2D_Log(const char* text);
// Formats into a 256-byte buffer (longer texts are cut) and logs the result.
void Phy2D_Logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
