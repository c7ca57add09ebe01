// A game on a real display (the CTest entry runs RealWindow.* under
// xvfb-run): what the engine presents is what the window shows, read back by
// ImageMagick from outside the engine, and vertical sync bounds the draws.
#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/app/child_program.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/support/test_support.h"

#ifndef KOLVEN_PROGRAM
#error "KOLVEN_PROGRAM must name the built program"
#endif

namespace {

const std::string kDemo = std::string(KOLVEN_TEST_DATA) + "/../../demos/01-boxes/main.pi";

// The X11 window the engine shows its frames in.
unsigned long X11WindowOf(Game* game) {
  if (!game || !game->GetWindow()) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!SDL_GetWindowWMInfo(game->GetWindow()->Handle(), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
#else
  return 0;
#endif
}

// ImageMagick's figure for a picture: its mean, 0 for all black.
double MeanOf(const std::string& picture) {
  const std::string out = picture + ".mean";
  if (kt::RunCommand("identify -format '%[fx:mean]' '" + picture + "' > '" + out + "' 2>/dev/null") != 0) return -1;
  return std::atof(kt::ReadFileText(out).c_str());
}

// Runs the game in `folder` (its main.pi there) a few frames, then compares
// the engine's screenshot of the last frame with the window as the X server
// shows it. The capture is taken again while the server may not have drawn
// the frame yet; the first that matches ends the wait.
void ExpectWindowShowsTheFrame(const std::string& folder) {
  plat::ChangeDir(folder);
  std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate", "-res", "640", "480"};
  VUDOduzoz_Init();
  ASSERT_EQ(Engine_Start(nullptr, static_cast<int>(args.size()), args.data()), 1);
  Game* game = Engine_GetGame();
  ASSERT_NE(game, nullptr);
  ASSERT_FALSE(game->headless);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Engine_Frame(), 0);
  ASSERT_TRUE(game->SaveScreenshot(QEN_String("engine.png")));
  const unsigned long window = X11WindowOf(game);
  ASSERT_NE(window, 0ul);
  char id[32];
  snprintf(id, sizeof id, "0x%lx", window);
  bool same = false;
  std::string differ;
  for (int attempt = 0; attempt < 40 && !same; ++attempt) {
    ASSERT_EQ(kt::RunCommand(std::string("import -window ") + id + " window.png"), 0);
    same = kt::RunCommand("compare -metric AE engine.png window.png null: 2> differ.txt") == 0;
    differ = kt::ReadFileText(folder + "/differ.txt");
    if (!same) usleep(100000);
  }
  EXPECT_TRUE(same) << "pixels that differ: " << differ;
  EXPECT_GT(MeanOf("engine.png"), 0.0) << "the frame itself is black";
  EXPECT_GT(MeanOf("window.png"), 0.0) << "the window shows black";
  Engine_End();
}

}  // namespace

TEST(RealWindow, DemoFrameShowsInTheWindow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string saved = plat::CurrentDir();
  kt::TempDir dir;
  kt::WriteFileText(dir.File("main.pi"), kt::ReadFileText(kDemo));
  ExpectWindowShowsTheFrame(dir.path());
  plat::ChangeDir(saved);
}

// A 3-D scene: boxes and lamps loaded from a scene folder, a sky, and a
// camera looking at them; the scene moves each update and draws each frame.
constexpr const char* kScene3D = R"(class Main {
  properties:
    s : int = 0;
  state "Initial" {
    if (s == 0) {
      s = Scene_New("vista");
      Scene_LoadOBJ_Start(s, "scene.obj");
      while (Scene_LoadOBJ_Next(s, 10)) { }
      Scene_LoadOBJ_End(s);
      Scene_Initialize_Start(s);
      while (Scene_Initialize_Next(s, 10)) { }
      Scene_Initialize_End(s);
      cam = Scene_CreateCamera(s, "");
      Camera_SetSrc(cam, 0, -30, 6);
      Camera_SetDst(cam, 0, 0, 3);
      Scene_Start(s);
    }
    Scene_Move(s);
  }
  function Draw() { Scene_Draw(s); }
}
)";

TEST(RealWindow, SceneFrameShowsInTheWindow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string saved = plat::CurrentDir();
  kt::TempDir dir;
  ASSERT_TRUE(plat::MakeDir(dir.File("vista")));
  ASSERT_TRUE(s3files::WriteSceneFixture("vista", dir.File("vista")));
  kt::WriteFileText(dir.File("main.pi"), kScene3D);
  ExpectWindowShowsTheFrame(dir.path());
  plat::ChangeDir(saved);
}

// The demo's draws per second, from the average its final step logs, with
// vertical sync on (the default) and off. Xvfb gives no vertical sync of its
// own: the presenter waits as it would, at 60 a second. Off, with the draw
// period at 0 too (SP_PLAYFRAMES 0), nothing waits.
static double DemoDrawRate(const char* config) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("main.pi"), kt::ReadFileText(kDemo));
  if (config) kt::WriteFileText(dir.File("config.pi"), config);
  kt::ChildProgram game(KOLVEN_PROGRAM, {"-run", "main.pi", "-noSound", "-res", "320", "240", "-log", "out.txt"},
                        dir.path());
  if (!game.Started()) return -1.0;
  // Started (on a busy machine that takes a while), then a few whole seconds
  // of drawing: the engine counts draws by the second.
  for (int i = 0; i < 600 && game.Running(); ++i) {
    if (kt::ReadFileText(dir.File("stdout.txt")).find("Music Unit Initialization") != std::string::npos) break;
    usleep(100000);
  }
  for (int i = 0; i < 50 && game.Running(); ++i) usleep(100000);
  game.Signal(SIGTERM);
  EXPECT_TRUE(game.Wait(60));
  EXPECT_TRUE(WIFEXITED(game.ExitStatus()) && WEXITSTATUS(game.ExitStatus()) == 0);
  const std::string log = kt::ReadFileText(dir.File("out.txt"));
  const size_t at = log.find("AVG FPS: ");
  EXPECT_NE(at, std::string::npos) << log;
  return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + 9);
}

// Only the bound is checked: a loaded machine may draw fewer frames either
// way, but never more than vertical sync lets through.
TEST(RealWindow, VsyncBoundsTheDemosDrawRate) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const double on = DemoDrawRate(nullptr);
  EXPECT_GT(on, 0.0);
  EXPECT_LE(on, 65.0);
  const double off = DemoDrawRate(
      "class Config {\n  function Init() { System_SetParam(SP_VSYNC, 0); System_SetParam(SP_PLAYFRAMES, 0); }\n}\n");
  EXPECT_GT(off, 65.0) << "vsync on: " << on;
}
