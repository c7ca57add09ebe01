// The window procedure: size clamping, system keys, the close request, file
// drops, and SDL events arriving as messages through the message pump.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/game.h"
#include "app/config/game_params.h"
#include "app/loop/game_window_placement.h"
#include "app/config/system_params.h"
#include "app/input/input.h"
#include "platform/clock.h"
#include "platform/gfx/font.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "tests/support/test_support.h"

#ifdef KOLVEN_TEST_X11
#include <X11/Xlib.h>
// Xlib's macros would shadow names used below.
#undef Bool
#undef None
#undef Status
#undef True
#undef False
#endif

namespace {

class WindowGame : public Game {
 public:
  void OnKey(int32_t key, int32_t data, bool pressed) override {
    keys.push_back(std::to_string(key) + (pressed ? " down" : " up"));
  }
  int32_t OnChar(int32_t character, int32_t) override {
    chars.push_back(character);
    return 0;
  }
  void OnDropFiles(int32_t count, const QEN_String* names, float x, float y) override {
    std::vector<std::string> list;
    for (int32_t i = 0; i < count; ++i) list.push_back(names[i].CStr());
    drops.push_back(list);
  }
  void ApplyCursor() override { ++cursor_applied; }
  int cursor_applied = 0;
  std::vector<std::string> keys;
  std::vector<int32_t> chars;
  std::vector<std::vector<std::string>> drops;
};

void CountEvent(QEN_ScriptList*, void* user) { ++*static_cast<int*>(user); }

class GameWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
    plat::ReloadTestClock();
    game_.headless = true;
    game_.OwnConfig().width = 640;
    game_.OwnConfig().height = 480;
    game_.OwnConfig().min_width = 320;
    game_.OwnConfig().min_height = 200;
    game_.OwnConfig().max_width = 1280;
    game_.OwnConfig().max_height = 720;
    ASSERT_TRUE(game_.InitSystem());
    ASSERT_NE(game_.GetWindow(), nullptr);
  }
  void TearDown() override {
    game_.Shutdown();
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  // Pumps until the queue is empty.
  void Pump() {
    for (int i = 0; i < 64 && !game_.PumpMessage(); ++i) {
    }
  }
  WindowGame game_;
};

}  // namespace

TEST_F(GameWindowTest, SizeIsClampedAndMinimisingChangesNothing) {
  struct Case {
    int32_t w, h;
    uint64_t state;
    int32_t pending_w, pending_h;
  };
  const Case cases[] = {
      {100, 100, 0, 320, 200},
      {5000, 5000, 0, 1280, 720},
      {800, 600, 0, 800, 600},
      {100, 100, SIZE_MINIMIZED, 800, 600},  // left as it was
  };
  for (const Case& c : cases) {
    game_.WindowProc(WM_SIZE, c.state, SizeParam(c.w, c.h));
    EXPECT_EQ(game_.pending_width, c.pending_w) << c.w;
    EXPECT_EQ(game_.pending_height, c.pending_h) << c.h;
  }
  game_.OwnConfig().vsync = 0;
  plat::AdvanceTestClock(20000000);
  game_.Frame(FRAME_ALL);  // the draw takes the pending size
  EXPECT_EQ(game_.pending_width, 0);
}

TEST_F(GameWindowTest, AltF4WithSystemKeysOffReachesOnKeyAndTheWindowStays) {
  game_.Config().system_keys = 0;
  EXPECT_EQ(game_.WindowProc(WM_SYSKEYDOWN, VK_F4, 0x3E0001), 1);
  EXPECT_EQ(game_.WindowProc(WM_SYSKEYUP, VK_F4, 0x3E0001), 1);
  EXPECT_EQ(game_.keys, (std::vector<std::string>{"115 down", "115 up"}));
  EXPECT_FALSE(game_.quit_);
  // With system keys on, Alt+F4 is the close request.
  game_.Config().system_keys = 1;
  game_.WindowProc(WM_SYSKEYDOWN, VK_F4, 0x3E0001);
  EXPECT_TRUE(game_.quit_);
}

TEST_F(GameWindowTest, CloseWithAnAppCloseHandlerFiresItAndStays) {
  int fired = 0;
  game_.Events().AddNativeEvent(SYSTEM_EVENT_APP_CLOSE, CountEvent, &fired);
  EXPECT_EQ(game_.WindowProc(WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(game_.quit_);
  game_.Events().RemoveNativeEvent(SYSTEM_EVENT_APP_CLOSE, CountEvent);
  game_.WindowProc(WM_CLOSE, 0, 0);
  EXPECT_TRUE(game_.quit_);
}

TEST_F(GameWindowTest, TerminationSignalIsTheCloseRequest) {
  // SIGTERM becomes SDL's quit event; a script listening for the close decides.
  int fired = 0;
  game_.Events().AddNativeEvent(SYSTEM_EVENT_APP_CLOSE, CountEvent, &fired);
  Pump();
  ASSERT_EQ(raise(SIGTERM), 0);
  Pump();
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(game_.quit_);
  game_.Events().RemoveNativeEvent(SYSTEM_EVENT_APP_CLOSE, CountEvent);
  // With nobody listening the loop ends, as after a failed main script.
  ASSERT_EQ(raise(SIGTERM), 0);
  Pump();
  EXPECT_TRUE(game_.quit_);
}

TEST_F(GameWindowTest, ActivationFiresEnterLeaveAndMinimise) {
  int enter = 0, leave = 0, minimise = 0;
  game_.Events().AddNativeEvent(SYSTEM_EVENT_APP_ENTER, CountEvent, &enter);
  game_.Events().AddNativeEvent(SYSTEM_EVENT_APP_LEAVE, CountEvent, &leave);
  game_.Events().AddNativeEvent(5, CountEvent, &minimise);
  game_.Pause(PAUSE_CLOCK);
  game_.WindowProc(WM_ACTIVATE, 0, 0);
  game_.WindowProc(WM_ACTIVATE, 1 | (1ull << 16), 0);
  EXPECT_EQ(game_.pause_flags & PAUSE_CLOCK, PAUSE_CLOCK);
  game_.WindowProc(WM_ACTIVATE, 1, 0);
  EXPECT_EQ(game_.pause_flags, 0u);  // activation resumes
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(leave, 1);
  EXPECT_EQ(minimise, 1);
}

TEST_F(GameWindowTest, QuitPostsAQuitMessageUnlessHostedAndTheLoopDropsIt) {
  for (bool hosted : {false, true}) {
    SCOPED_TRACE(hosted ? "hosted" : "own window");
    Pump();
    game_.hosted_window = hosted;
    game_.Quit();
    plat::WindowMessage m;
    bool posted = false;
    while (game_.GetWindow()->HasMessage()) {
      if (game_.GetWindow()->NextMessage(m) && m.message == WM_QUIT) {
        posted = true;
        EXPECT_EQ(m.first, 0u);
      }
    }
    EXPECT_EQ(posted, !hosted);
  }
  game_.hosted_window = false;

  // Taken by the loop, the message reaches no handler and does not end it.
  game_.Quit();
  game_.keys.clear();
  EXPECT_FALSE(game_.PumpMessage());
  Pump();
  EXPECT_FALSE(game_.quit_);
  EXPECT_TRUE(game_.keys.empty());
  EXPECT_TRUE(game_.PumpMessage());
}

TEST_F(GameWindowTest, SystemEventsByNameIgnoreCase) {
  int dragged = 0;
  game_.Events().AddNativeEvent(SYSTEM_EVENT_DRAGFILES, CountEvent, &dragged);
  kt::LogCapture log;
  game_.FireSystemEventByName(QEN_String("dragFiles"), QEN_String());
  game_.FireSystemEventByName(QEN_String("NO_SUCH"), QEN_String());
  EXPECT_EQ(dragged, 1);
  EXPECT_TRUE(log.Contains("Event <NO_SUCH> not found!"));
}

TEST_F(GameWindowTest, SdlEventsArriveAsMessages) {
  SDL_Event e{};
  auto push_key = [&](SDL_Keycode key, uint16_t mod, bool down) {
    e = SDL_Event{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  push_key(SDLK_LEFT, 0, true);
  push_key(SDLK_RETURN, 0, true);
  push_key(SDLK_c, KMOD_LCTRL, true);
  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  strcpy(e.text.text, "x");
  SDL_PushEvent(&e);
  Pump();
  EXPECT_EQ(game_.keys, (std::vector<std::string>{"37 down", "13 down", "67 down"}));
  EXPECT_EQ(game_.chars, (std::vector<int32_t>{13, 3, 'x'}));

  // One drop of three files: one call.
  e = SDL_Event{};
  e.type = SDL_DROPBEGIN;
  SDL_PushEvent(&e);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    e = SDL_Event{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(name);
    SDL_PushEvent(&e);
  }
  e = SDL_Event{};
  e.type = SDL_DROPCOMPLETE;
  SDL_PushEvent(&e);
  Pump();
  ASSERT_EQ(game_.drops.size(), 1u);
  EXPECT_EQ(game_.drops[0], (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = 2;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  Pump();
  EXPECT_TRUE(game_.GetInput()->double_left);
  EXPECT_TRUE(game_.quit_);
}

// Under a display (the CTest entry runs this under xvfb-run) the window is a
// real one, and a close from the window system ends the loop.
TEST(RealWindow, OpensOnTheDisplayAndClosesOnRequest) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
  plat::ReloadTestClock();
  {
    WindowGame game;
    game.OwnConfig().width = 320;
    game.OwnConfig().height = 240;
    ASSERT_TRUE(game.InitSystem());
    EXPECT_FALSE(game.headless);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    for (int i = 0; i < 256 && !game.quit_; ++i) {
      if (game.PumpMessage()) game.Frame(FRAME_ALL);
    }
    EXPECT_TRUE(game.quit_);
    game.Shutdown();
  }
  unsetenv("KOLVEN_TEST_CLOCK");
  plat::ReloadTestClock();
}

#ifdef KOLVEN_TEST_X11
namespace {
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// -hwnd and -shwnd: drawing on the first host window, input and placement on
// the second; both outlive the engine.
TEST(RealWindow, TwoHostWindowsSplitDrawingFromInputAndOutliveTheEngine) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  const ::Window root = DefaultRootWindow(display);
  const ::Window draw = XCreateSimpleWindow(display, root, 0, 0, 320, 240, 0, 0, 0);
  const ::Window input = XCreateSimpleWindow(display, root, 0, 0, 200, 100, 0, 0, 0);
  XMapWindow(display, draw);
  XMapWindow(display, input);
  XSync(display, 0);
  setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
  plat::ReloadTestClock();
  {
    WindowGame game;
    game.OwnConfig().width = 320;
    game.OwnConfig().height = 240;
    game.Settings().host_window = draw;
    game.Settings().second_host_window = input;
    game.hosted_window = true;
    ASSERT_TRUE(game.InitSystem());
    ASSERT_NE(game.GetInputWindow(), game.GetWindow());
    EXPECT_TRUE(game.GetWindow()->Hosted());
    EXPECT_TRUE(game.GetInputWindow()->Hosted());
    int w = 0, h = 0;
    game.GetWindow()->GetClientSize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 320 * 1000 + 240);
    game.GetInputWindow()->GetClientSize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 200 * 1000 + 100);
    // A host's window keeps its size.
    game.Placement().ResizeClient(150, 50);
    game.GetInputWindow()->GetClientSize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 200 * 1000 + 100);
    game.Quit();
    game.Shutdown();
    EXPECT_EQ(game.GetWindow(), nullptr);
  }
  XWindowAttributes attributes;
  EXPECT_NE(XGetWindowAttributes(display, draw, &attributes), 0);
  EXPECT_NE(XGetWindowAttributes(display, input, &attributes), 0);
  XDestroyWindow(display, input);
  XDestroyWindow(display, draw);
  XCloseDisplay(display);
  unsetenv("KOLVEN_TEST_CLOCK");
  plat::ReloadTestClock();
}
#endif

// -shwnd alone: the engine's own window is both windows; the hosted flag still
// keeps Quit from posting.
TEST(GameHostWindows, SecondHostWindowAloneUsesTheEnginesOwnWindow) {
  Game game;
  game.headless = true;
  game.OwnConfig().width = 320;
  game.OwnConfig().height = 240;
  game.Settings().second_host_window = 12345;
  game.hosted_window = true;
  ASSERT_TRUE(game.InitSystem());
  ASSERT_NE(game.GetWindow(), nullptr);
  EXPECT_EQ(game.GetInputWindow(), game.GetWindow());
  EXPECT_FALSE(game.GetWindow()->Hosted());
  while (game.GetWindow()->HasMessage()) {
    plat::WindowMessage m;
    game.GetWindow()->NextMessage(m);
  }
  game.Quit();
  EXPECT_FALSE(game.GetWindow()->HasMessage());
  game.Shutdown();
}

TEST_F(GameWindowTest, WindowedPlacementCentresOnTheScreenAndMovesKeepTheSize) {
  int32_t screen_w = game_.GetScreenWidth(), screen_h = game_.GetScreenHeight();
  ASSERT_GT(screen_w, 0);
  GameConfig& c = game_.Config();
  int l = 0, t = 0, r = 0, b = 0;
  game_.GetWindow()->GetFrame(&l, &t, &r, &b);
  EXPECT_EQ(c.full_screen, 0);
  EXPECT_EQ(c.window_width, 640 + l + r);
  EXPECT_EQ(c.window_x, (screen_w - c.window_width) / 2);
  EXPECT_EQ(c.window_y, (screen_h - c.window_height) / 2);

  game_.MoveWindowTo(10, 20);
  game_.SetWindowX(30);
  int x = 0, y = 0, w = 0, h = 0;
  game_.GetWindow()->GetPosition(&x, &y);
  EXPECT_EQ(c.window_x, 30);
  EXPECT_EQ(c.window_y, 20);
  EXPECT_EQ(x, 30 + l);
  EXPECT_EQ(y, 20 + t);
  game_.GetWindow()->GetClientSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  // Windowed already with a renderer: only a forced switch re-centres.
  game_.Placement().SetWindowed(true, false);
  EXPECT_EQ(c.window_x, 30);
  game_.Placement().SetWindowed(true, true);
  EXPECT_EQ(c.window_x, (screen_w - c.window_width) / 2);
}

TEST_F(GameWindowTest, FullScreenCoversTheResolutionAndWindowedComesBack) {
  GameConfig& c = game_.Config();
  game_.Placement().SetFullScreen();
  EXPECT_EQ(c.full_screen, 1);
  int x = -1, y = -1, w = 0, h = 0;
  game_.GetWindow()->GetPosition(&x, &y);
  game_.GetWindow()->GetClientSize(&w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  game_.Placement().SetWindowed(true, false);  // full screen with a renderer: it switches
  EXPECT_EQ(c.full_screen, 0);
}

TEST_F(GameWindowTest, PendingSizeResizesTheClientAreaInTheNextDraw) {
  game_.WindowProc(WM_SIZE, 0, SizeParam(800, 600));
  game_.Frame(FRAME_ALL);
  int w = 0, h = 0;
  game_.GetWindow()->GetClientSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(game_.pending_width, 0);
  int l = 0, t = 0, r = 0, b = 0;
  game_.GetWindow()->GetFrame(&l, &t, &r, &b);
  EXPECT_EQ(game_.Config().window_width, 800 + l + r);
}

TEST_F(GameWindowTest, CursorClipFollowsTheParameterAndEndsWithTheShutDown) {
  SDL_Window* sdl = game_.GetWindow()->Handle();
  QEN_ScriptValue on, off;
  on.SetInt(1);
  off.SetInt(0);
  auto grabbed = [&] { return (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MOUSE_GRABBED) != 0; };
  game_.Params().SetParam(SP_CLIPCURSOR, on);
  EXPECT_TRUE(grabbed());
  EXPECT_EQ(game_.Config().clip_cursor, 1);
  game_.Params().SetParam(SP_CLIPCURSOR, off);
  EXPECT_FALSE(grabbed());
  game_.Placement().ClipCursor();
  EXPECT_TRUE(grabbed());
  game_.Placement().ShowFlags(8);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN);
}

TEST_F(GameWindowTest, DisplayModesAndMachineNames) {
  int32_t bpp = 0, w = 0, h = 0, hz = -1;
  ASSERT_TRUE(game_.EnumDisplayMode(0, &bpp, &w, &h, &hz));
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_GT(bpp, 0);
  int modes = 0;
  while (game_.EnumDisplayMode(modes, nullptr, nullptr, nullptr, nullptr)) ++modes;
  EXPECT_GE(modes, 1);
  EXPECT_LE(modes, std::max(1, SDL_GetNumDisplayModes(0)));
  EXPECT_FALSE(game_.EnumDisplayMode(-1, &bpp, &w, &h, &hz));

  const struct {
    int32_t id;
    const char* name;
  } names[] = {{0, "Unknown"}, {1, "PC"}, {10, "Unknown"}, {12, "IPHONE 3G"}, {24, "ANDROID"},
               {29, "RASPBERRY Model B Revision 1.0 + ECN0001 (no fuses, D14 removed)"}, {37, "IPHONE X"},
               {38, "Unknown"}};
  for (const auto& n : names) EXPECT_STREQ(Game::GetMachineName(n.id), n.name) << n.id;
}

TEST(GameSystemLines, MachineAndRendererAreDescribed) {
  setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
  plat::ReloadTestClock();
  Game game;
  game.headless = true;
  game.OwnConfig().width = 320;
  game.OwnConfig().height = 240;
  game.OwnConfig().bpp = 32;
  kt::LogCapture log;
  ASSERT_TRUE(game.InitSystem());
  for (const char* line : {"MACHINE = PC", "NUM PROCESSORS = ", "TYPE = ", "MHZ = (", "VENDOR = ", "MODEL = ",
                           "RAM = ", "DATE: 17-05-2024", "TIME: 12:30:00", "Render Properties:", "\tDriver: ",
                           "\tDevice Mode: ", "\tColor Depth: 32 bits", "\tColorFormat: ", "\tTexRGBFormat: ",
                           "\tTexARGBFormatLow: ", "\tDephtStencilFormat: ", "\tStencil Enabled: ", "\tMaxLights: ",
                           "\tMaxTextureSize: ", "\tBUG_FOG_INVERSE: "})
    EXPECT_TRUE(log.Contains(line)) << line;
  // The second figure is measured on the real clock even under the test clock.
  char mhz[64];
  snprintf(mhz, sizeof mhz, "MHZ = (%d Mhz ~ %d Mhz)", game.cpu.registry_mhz, game.cpu.measured_mhz);
  EXPECT_TRUE(log.Contains(mhz)) << mhz;
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_GT(game.cpu.measured_mhz, 50);
#endif
  QEN_ScriptValue clock;
  game.Params().GetParam(SP_CPUCLOCKFREQ, clock);
  EXPECT_EQ(clock.GetInt(), game.cpu.registry_mhz);
  game.Shutdown();
  unsetenv("KOLVEN_TEST_CLOCK");
  plat::ReloadTestClock();
}

TEST_F(GameWindowTest, OsKindAndKernelVersion) {
  EXPECT_EQ(game_.GetOSVersion(), 10);
  int major = 0, minor = 0;
  ASSERT_TRUE(plat::KernelVersion(&major, &minor));
  const float version = game_.GetOSVersionNumber();
  EXPECT_EQ(static_cast<int>(version), major);
  EXPECT_GE(version, static_cast<float>(major));
  EXPECT_LT(version, static_cast<float>(major + 1));
}

TEST_F(GameWindowTest, MouseMovesOverTheWindowApplyTheCursorAndReachTheInputObject) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 40;
  e.motion.y = 30;
  e.motion.xrel = 5;
  SDL_PushEvent(&e);
  Pump();
  EXPECT_EQ(game_.cursor_applied, 1);
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(game_.GetInput()->offset_x, 5);
}

TEST_F(GameWindowTest, GarbageCollectionIdNeverGoesBelowZeroAndTraceNeedsDebug) {
  kt::LogCapture log;
  game_.PopGarbageCollection();
  EXPECT_EQ(game_.level_id, 0);
  EXPECT_TRUE(log.Contains("ERROR!! garbageCollectionID == 0"));
  game_.PushGarbageCollection();
  game_.PushGarbageCollection();
  game_.PopGarbageCollection();
  EXPECT_EQ(game_.level_id, 1);

  game_.debug_mode = false;
  game_.Trace("/src/app/thing.cpp", 12, "value %d", 5);
  EXPECT_FALSE(log.Contains("thing.cpp"));
  game_.debug_mode = true;
  game_.Trace("/src/app/thing.cpp", 12, "value %d", 5);
  game_.Trace("C:\\src\\other.cpp", 7, "x");
  EXPECT_TRUE(log.Contains("thing.cpp(12) :: value 5"));
  EXPECT_FALSE(log.Contains("/src/app/thing.cpp"));
  EXPECT_TRUE(log.Contains("other.cpp(7) :: x"));
}

TEST(GameFonts, AddedFontFilesReachTheFaceLookupsUntilRemoved) {
  const std::string system_face = gfx::FindFontFile("DejaVu Sans", false, false);
  ASSERT_FALSE(system_face.empty());
  kt::TempDir dir;
  const std::string face = dir.File("added face.ttf");
  ASSERT_EQ(kt::RunCommand("cp '" + system_face + "' '" + face + "'"), 0);
  const std::string text_file = dir.File("notes.ttf");
  kt::WriteFileText(text_file, "not a font at all");
  auto listed = [&face] {
    const std::vector<std::string> files = gfx::AddedFontFiles();
    return std::count(files.begin(), files.end(), face) > 0;
  };

  Game game;
  struct Case {
    const char* what;
    bool add;  // else remove
    std::string file;
    bool result, listed_after;
  };
  const Case cases[] = {
      {"a text file is refused", true, text_file, false, false},
      {"a missing file is refused", true, dir.File("missing.ttf"), false, false},
      {"removing what was never added fails", false, face, false, false},
      {"a font file is added", true, face, true, true},
      {"added twice", true, face, true, true},
      {"one removal leaves it", false, face, true, true},
      {"the second removal takes it away", false, face, true, false},
      {"a third removal fails", false, face, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.add ? game.AddFontResource(c.file.c_str()) : game.RemoveFontResource(c.file.c_str()), c.result);
    EXPECT_EQ(listed(), c.listed_after);
  }
}
