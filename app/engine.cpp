#include "app/engine.h"

#include "foundation/core/engine_time.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file_system.h"
#include "foundation/net/internet.h"

int Engine_Init() {
  MemInit();
  EngineTimeInit();
  FileSystemInit();
  FileSystemSetWebFetch(InternetFetchToFile);  // web names download through the HTTP client
  LogSetMode(LOG_MODE_STDOUT);
  LogSetErrorMode(LOG_MODE_STDOUT);
  LogOpen("game_log.txt", false);
  return 0;
}

int Engine_Start(int argc, char** argv) {
  Log("%s", kEngineTitle);
  Log("RAM:%u", MemGetUsed());
  return 0;
}

void Engine_End() {
  FileSystemExit();
  MemEnd();
}
