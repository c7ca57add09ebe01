// A started game on an empty main script, for tests that drive the game
// object's back ends directly.
#pragma once
#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "tests/support/test_support.h"

namespace kt {

// Writes main.pi into `dir` (the current folder) and starts the engine on it
// in debug mode without sound; the game, or null when it did not start.
inline GameApp* StartHeadlessGame(const TempDir& dir) {
  WriteFileText(dir.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
  VUDOduzoz_Init();
  const char* args[] = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate", "-debug"};
  Engine_Start(nullptr, 6, args);
  return dynamic_cast<GameApp*>(Engine_GetGame());
}

}  // namespace kt
