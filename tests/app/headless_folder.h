// Headless game tests run in a fresh folder of their own, under the test
// clock, with SDL's dummy video and audio drivers.
#pragma once
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace kt {

// Makes `dir` the current folder and starts the test clock; the folder to go
// back to is returned.
inline std::string EnterHeadlessFolder(const TempDir& dir) {
  std::string saved = plat::CurrentDir();
  plat::ChangeDir(dir.path());
  setenv("KOLVEN_TEST_CLOCK", "2026-01-01T00:00:00Z", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::ReloadTestClock();
  return saved;
}

inline void LeaveHeadlessFolder(const std::string& saved) {
  unsetenv("KOLVEN_TEST_CLOCK");
  plat::ReloadTestClock();
  plat::ChangeDir(saved);
}

}  // namespace kt
