// The program entry: initialise, start, end. The exit status is 0 after a
// run or a tool that completed, 1 after a failed start, a failed tool or a
// run that -stopwhenerrors ended at a script error.
#include "app/core/engine.h"
#include "app/core/game.h"
#include "platform/net_socket.h"
#include "platform/quit_signal.h"

int main(int argc, char** argv) {
  // Before SDL starts: it then leaves SIGINT and SIGTERM to these handlers.
  plat::InstallQuitSignals();
  // A network wait gives up as soon as a quit is asked for.
  plat::NetSetCancelCheck(&plat::QuitRequested);
  VUDOduzoz_Init();
  int result = Engine_Start(nullptr, argc, argv);
  Game* game = Engine_GetGame();
  bool tool_completed = game && game->tool == ToolOutcome::kCompleted;
  bool stopped_by_error = game && game->stopped_by_error;
  Engine_End();
  return (result == 1 || tool_completed) && !stopped_by_error ? 0 : 1;
}
