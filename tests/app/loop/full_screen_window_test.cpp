// Full screen and activation on a real display (the CTest entry runs the
// RealWindow suite under xvfb-run): full screen switches the display mode
// when one of the resolution exists, and System_Activate's bits maximise,
// minimise and hide as well as show.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "api/core/system_host.h"
#include "app/core/game.h"
#include "app/loop/game_window_placement.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

// A game on the real display at a given resolution, started windowed.
class DisplayGame {
 public:
  DisplayGame(int width, int height) {
    setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
    plat::ReloadTestClock();
    game_.OwnConfig().width = width;
    game_.OwnConfig().height = height;
    started_ = game_.InitSystem();
  }
  ~DisplayGame() {
    game_.Shutdown();
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  bool Started() { return started_ && !game_.headless && game_.GetWindow() && game_.GetWindow()->Handle(); }
  Game& game() { return game_; }
  SDL_Window* sdl() { return game_.GetWindow()->Handle(); }
  // Lets the window system answer what was asked of it.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      SDL_PumpEvents();
      SDL_Delay(10);
    }
  }

 private:
  Game game_;
  bool started_ = false;
};

// The display's own size.
bool DesktopSize(int* w, int* h) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *w = mode.w, *h = mode.h;
  return true;
}

}  // namespace

TEST(RealWindow, FullScreenSwitchesTheDisplayModeOfTheResolution) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  int dw = 0, dh = 0;
  {
    DisplayGame probe(320, 240);
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(DesktopSize(&dw, &dh));
  }
  // The display's own mode exists: the window goes full screen in it.
  DisplayGame g(dw, dh);
  ASSERT_TRUE(g.Started());
  g.game().Config().full_screen = 0;
  g.game().Placement().SetFullScreen();
  g.Settle();
  EXPECT_EQ(g.game().Config().full_screen, 1);
  const Uint32 flags = SDL_GetWindowFlags(g.sdl());
  EXPECT_TRUE(flags & SDL_WINDOW_FULLSCREEN);
  EXPECT_NE(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP) << "a mode switch, not the desktop";
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetWindowDisplayMode(g.sdl(), &mode), 0);
  EXPECT_EQ(mode.w, dw);
  EXPECT_EQ(mode.h, dh);
  // Windowed again: the full-screen state goes.
  g.game().Placement().SetWindowed(true, true);
  g.Settle();
  EXPECT_EQ(g.game().Config().full_screen, 0);
  EXPECT_FALSE(SDL_GetWindowFlags(g.sdl()) & SDL_WINDOW_FULLSCREEN);
}

TEST(RealWindow, FullScreenWithoutAModeOfTheResolutionCoversItBorderless) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // No display offers 333 x 217.
  DisplayGame g(333, 217);
  ASSERT_TRUE(g.Started());
  g.game().Config().full_screen = 0;
  g.game().Placement().SetFullScreen();
  g.Settle();
  const Uint32 flags = SDL_GetWindowFlags(g.sdl());
  EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  int w = 0, h = 0;
  g.game().GetWindow()->GetClientSize(&w, &h);
  EXPECT_EQ(w, 333);
  EXPECT_EQ(h, 217);
}

// Bits 1, 2, 4 and 8: show, maximise, minimise, hide, in that order.
TEST(RealWindow, ActivateMaximisesMinimisesAndHides) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  DisplayGame g(320, 240);
  ASSERT_TRUE(g.Started());
  SystemHost* host = GetSystemHost();
  ASSERT_NE(host, nullptr);
  SDL_Window* w = g.sdl();
  host->Activate(8);
  g.Settle();
  EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) << "hidden";
  host->Activate(1);
  g.Settle();
  EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) << "shown again";
  // 6: maximised, then minimised. A minimised window is the window
  // manager's to show, and the virtual display runs none, so only the
  // maximised state can be read back here.
  host->Activate(6);
  g.Settle();
  EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED);
  // 9: shown first, then hidden.
  host->Activate(9);
  g.Settle();
  EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
}
