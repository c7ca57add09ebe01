// A headless run keeps its window without SDL, loading none of SDL's
// libraries, and must behave as SDL's offscreen driver does: the same script
// is run both ways (scripted test input, even empty, makes the run use SDL)
// and the logs compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

#ifndef KOLVEN_PROGRAM
#error "KOLVEN_PROGRAM must name the built program"
#endif

namespace {

// Placement, the cursor put inside and outside the window, its display
// count, clipping, the clipboard, the display's modes, full screen on and off
// at the display's size and at another, each frame's state logged.
constexpr const char* kWindowScript = R"(class Main {
  properties:
    f : int = 0;
  function Show() {
    DebugLog(f, "window", System_GetParam(SP_WINDOW_X), System_GetParam(SP_WINDOW_Y), System_GetParam(SP_RESX),
             System_GetParam(SP_RESY), "full", System_GetParam(SP_FULLSCREEN), "mouse", Input_GetMouseX(),
             Input_GetMouseY(), Input_GetMouseOffX(), Input_GetMouseOffY(), "cursor", Cursor_GetX(), Cursor_GetY(),
             System_GetParam(SP_CURSOR), System_GetParam(SP_CLIPCURSOR), "toggled", Input_IsKeyToggled(58),
             Input_IsKeyToggled(69), "pads", Input_GetNumJoysticks());
  }
  state "Initial" {
    f = f + 1;
    Show();
    if (f == 1) {
      DebugLog("modes", System_GetDisplaySettings());
      DebugLog("clipboard before", System_CopyFromClipboard());
      System_PasteToClipboard("kept");
      DebugLog("clipboard after", System_CopyFromClipboard());
      Cursor_SetXY(30, 40);
    }
    if (f == 2) { System_SetParam(SP_WINDOW_X, 7); System_SetParam(SP_WINDOW_Y, 9); Cursor_SetXY(5000, -3); }
    if (f == 3) { System_SetParam(SP_CURSOR, 0); System_SetParam(SP_CLIPCURSOR, 1); Cursor_SetXY(12, 13); }
    if (f == 4) { System_SetParam(SP_WINDOW_RESIZE, 1); System_SetParam(SP_FULLSCREEN, 1); }
    if (f == 6) { System_SetParam(SP_FULLSCREEN, 0); System_SetParam(SP_WINDOW_X, 3); }
    if (f == 7) { System_SetParam(SP_CURSOR, 1); Cursor_SetXY(1, 2); }
    if (f == 8) { System_SetParam(SP_RESX, 800); System_SetParam(SP_RESY, 600); }
    if (f == 9) { System_SetParam(SP_FULLSCREEN, 1); }
    if (f == 11) { System_SetParam(SP_FULLSCREEN, 0); }
    if (f == 13) { System_Exit(); }
  }
}
)";

struct GameRun {
  int status = -1;
  std::string log;     // the game's log without the lines of the moment (dates, times, memory)
  bool sdl = false;    // SDL's library was loaded
  std::string loader;  // what the dynamic loader reported
};

GameRun RunGame(const std::string& main, const std::string& env) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("main.pi"), main);
  kt::WriteFileText(dir.File("empty.input"), "");
  GameRun run;
  const std::string command = "cd '" + dir.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR " +
                              "KOLVEN_TEST_CLOCK=2026-01-01T00:00:00Z SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" +
                              dir.path() + "' LD_DEBUG=libs " + env +
                              " '" KOLVEN_PROGRAM
                              "' -run main.pi -debug -noSound -log out.txt > stdout.txt 2> loader.txt";
  run.status = kt::RunCommand(command);
  std::istringstream lines(kt::ReadFileText(dir.File("out.txt")));
  for (std::string line; std::getline(lines, line);) {
    bool of_the_moment = false;
    for (const char* mark : {"TIME:", "DATE:", "RAM", "MHZ", "MALLOCS:", "EXIT TIME"})
      of_the_moment = of_the_moment || line.find(mark) != std::string::npos;
    if (!of_the_moment) run.log += line + "\n";
  }
  run.loader = kt::ReadFileText(dir.File("loader.txt"));
  // Looking for a library is not loading it: only a loaded one is started.
  std::istringstream loader(run.loader);
  for (std::string line; std::getline(loader, line);)
    run.sdl = run.sdl || (line.find("calling init:") != std::string::npos && line.find("libSDL2") != std::string::npos);
  return run;
}

TEST(HeadlessWithoutSdl, BehavesAsTheOffscreenDriverAndLoadsNoSdl) {
  const GameRun without = RunGame(kWindowScript, "SDL_VIDEODRIVER=dummy");
  const GameRun with = RunGame(kWindowScript, "SDL_VIDEODRIVER=dummy KOLVEN_TEST_INPUT=empty.input");
  ASSERT_EQ(without.status, 0) << without.log;
  ASSERT_EQ(with.status, 0) << with.log;
  EXPECT_FALSE(without.sdl);
  EXPECT_TRUE(with.sdl) << "the comparison run must use SDL";
  // Every frame was logged, and the two runs logged the same.
  EXPECT_NE(without.log.find("13 window"), std::string::npos) << without.log;
  EXPECT_EQ(without.log, with.log);
}

// No display in the environment: SDL's own choice would be its offscreen
// driver, so the run is headless without loading it, as if it had been.
TEST(HeadlessWithoutSdl, NoDisplayIsHeadlessWithoutSdlAndNotAFallBack) {
  if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "a DRM device could be SDL's display";
  const GameRun without = RunGame(kWindowScript, "");
  const GameRun with = RunGame(kWindowScript, "KOLVEN_TEST_INPUT=empty.input");
  ASSERT_EQ(without.status, 0) << without.log;
  ASSERT_EQ(with.status, 0) << with.log;
  EXPECT_FALSE(without.sdl);
  EXPECT_TRUE(with.sdl);
  EXPECT_EQ(without.log.find("no display"), std::string::npos) << without.log;
  EXPECT_EQ(without.log, with.log);
}

// Without the module a window that needs SDL fails as if SDL had not
// started; a headless run does not need it.
TEST(HeadlessWithoutSdl, AMissingModuleFailsOnlyWhatNeedsSdl) {
  const std::string exit_now = "class Main { state \"Initial\" { DebugLog(\"script-ran\"); System_Exit(); } }\n";
  const std::string missing = "KOLVEN_TEST_SDL_MODULE=/nonexistent/kolven_sdl.so ";
  struct Case {
    const char* what;
    std::string env;
    int status;
    bool ran;
  };
  const Case cases[] = {
      {"a display asked for, module present", "SDL_VIDEODRIVER=x11", 0, true},
      {"a display asked for, module missing", missing + "SDL_VIDEODRIVER=x11", 1, false},
      {"scripted input, module missing", missing + "SDL_VIDEODRIVER=dummy KOLVEN_TEST_INPUT=empty.input", 1, false},
      {"headless, module missing", missing + "SDL_VIDEODRIVER=dummy", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameRun run = RunGame(exit_now, c.env);
    EXPECT_EQ(run.status == 0 ? 0 : 1, c.status) << run.log;
    EXPECT_EQ(run.log.find("script-ran") != std::string::npos, c.ran) << run.log;
    if (!c.ran) {
      EXPECT_NE(run.log.find("the window cannot be created"), std::string::npos) << run.log;
    }
  }
}

}  // namespace
