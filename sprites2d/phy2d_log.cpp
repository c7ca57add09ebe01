#include "sprites2d/phy2d_log.h"

#include <cstdarg>
#include <cstdio>

namespace {
Phy2DLogCallback g_phy2d_log_callback = nullptr;
}

void Phy2D_SetLogCallback(Phy2DLogCallback callback) { g_phy2d_log_callback = callback; }

Phy2DLogCallback Phy2D_GetLogCallback() { return g_phy2d_log_callback; }

void Phy2D_Log(const char* text) {
  if (g_phy2d_log_callback != nullptr && text != nullptr) g_phy2d_log_callback(text);
}

void Phy2D_Logf(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  Phy2D_Log(buffer);
}
