// Web pages over a game on a real display (the CTest entry runs RealWebView.*
// under xvfb-run): a page from a loopback server and an HTML text show in
// browser windows at their place over the game window, read back from the
// screen by ImageMagick from outside the engine; the pages' loading reaches
// the script in order; the window follows the game window and goes when it
// is hidden; a page's way to another scheme is refused; a page that cannot
// load reports its failure.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "render/render.h"
#include "tests/foundation/net/test_servers.h"
#include "tests/support/test_support.h"

namespace {

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::string Describe(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The screen as the X server shows it, captured from outside the engine.
bool CaptureScreen(const std::string& picture) {
  return kt::RunCommand("import -window root '" + picture + "' 2>/dev/null") == 0;
}

Rgb PixelOf(const std::string& picture, int x, int y) {
  const std::string out = picture + ".pixel";
  char fx[160];
  snprintf(fx, sizeof fx, "%%[fx:int(255*p{%d,%d}.r+0.5)] %%[fx:int(255*p{%d,%d}.g+0.5)] %%[fx:int(255*p{%d,%d}.b+0.5)]",
           x, y, x, y, x, y);
  Rgb c;
  if (kt::RunCommand("convert '" + picture + "' -format '" + fx + "' info: > '" + out + "' 2>/dev/null") != 0) return c;
  if (sscanf(kt::ReadFileText(out).c_str(), "%d %d %d", &c.r, &c.g, &c.b) != 3) return Rgb{};
  return c;
}

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// The log's lines, without their trailing blanks.
std::vector<std::string> LogLines(const std::string& file) {
  std::vector<std::string> out;
  const std::string text = kt::ReadFileText(file);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    line.erase(line.find_last_not_of(" \r") + 1);
    out.push_back(line);
    at = end + 1;
  }
  return out;
}

// The script's lines that tell the pages' loading, in order.
std::vector<std::string> LoadLines(const std::string& file) {
  std::vector<std::string> out;
  for (const std::string& line : LogLines(file))
    if (line.rfind("load ", 0) == 0) out.push_back(line);
  return out;
}

class RealWebView : public testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    saved_ = plat::CurrentDir();
    plat::ChangeDir(dir_.path());
    ASSERT_TRUE(server_.Start({kt::kSystemPython, kt::SupportScript("http_test_server.py")}));
    base_ = "http://127.0.0.1:" + std::to_string(server_.port()) + "/";
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    if (!saved_.empty()) plat::ChangeDir(saved_);
  }

  // One frame the way a host program runs the engine (-extUpdate): the
  // window's messages first (a move among them), then the frame.
  int Frame() {
    plat::Window* window = Engine_GetGame()->GetWindow();
    plat::WindowMessage m;
    while (window->HasMessage())
      if (window->NextMessage(m)) Engine_WindowProc(m.message, m.first, m.second);
    return Engine_Frame();
  }

  // Frames until the log holds the line (or a bound of frames passes).
  bool FramesUntil(const std::string& line) {
    for (int i = 0; i < 1200; ++i) {
      for (const std::string& l : LogLines(dir_.File("out.txt")))
        if (l.find(line) != std::string::npos) return true;
      if (Frame() != 0) return false;
    }
    return false;
  }

  // The colour at (x, y) of the game window's client area once the screen
  // shows `want` there; the last seen when it never does. The server may draw
  // a little later than the browser is done, so the frames go on meanwhile.
  Rgb SeenAt(int x, int y, const Rgb& want) {
    Rgb seen;
    for (int attempt = 0; attempt < 40; ++attempt) {
      for (int i = 0; i < 6; ++i) Frame();
      int ox = 0, oy = 0;
      Engine_GetGame()->GetWindow()->GetPosition(&ox, &oy);
      if (!CaptureScreen(dir_.File("screen.png"))) return Rgb{};
      seen = PixelOf(dir_.File("screen.png"), ox + x, oy + y);
      if (seen == want) break;
    }
    return seen;
  }

  kt::TempDir dir_;
  std::string saved_;
  kt::ServerProcess server_;
  std::string base_;
};

}  // namespace

TEST_F(RealWebView, PagesShowAtTheirPlaceFollowTheGameWindowAndGoWhenHidden) {
  // A loopback port nobody listens on: a page that fails to load.
  std::string closed;
  {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
    closed = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/gone";
    close(s);
  }
  // Step by step, each step when the test asks for it through a file.
  std::string script = R"(class Main {
  properties:
    step : int = 0;
  function OnStart(a) { DebugLog("load start", a); }
  function OnEnd(a) { DebugLog("load end", a); }
  function OnError(a) { DebugLog("load error", a); }
  state "Initial" {
    if (step == 0) {
      System_AddEvent(SYSTEM_EVENT_WEB_LOADING_START, this, "OnStart");
      System_AddEvent(SYSTEM_EVENT_WEB_LOADING_END, this, "OnEnd");
      System_AddEvent(SYSTEM_EVENT_WEB_LOADING_ERROR, this, "OnError");
      ok = Web_Show("@PAGE@", 100, 80, 200, 150);
      DebugLog("show", ok);
      step = 1;
    }
    if (step == 1 && File_Exists("go2")) {
      ok = Web_ShowHTML("<html><body style='margin:0;background:#fff'><div style='width:40px;height:30px;background:#0000ff'></div><script>setTimeout(function(){location='gopher://127.0.0.1/x'},10)</script></body></html>", 300, 200, 120, 90);
      DebugLog("show html", ok);
      step = 2;
    }
    if (step == 2 && File_Exists("go3")) {
      Web_Hide();
      DebugLog("hidden");
      step = 3;
    }
    if (step == 3 && File_Exists("go4")) {
      ok = Web_Show("@GONE@", 0, 0, 50, 50);
      step = 4;
    }
  }
}
)";
  script.replace(script.find("@PAGE@"), 6, base_ + "page/ff0000");
  script.replace(script.find("@GONE@"), 6, closed);
  kt::WriteFileText(dir_.File("main.pi"), script);
  std::vector<const char*> args = {"kolven", "-run",   "main.pi", "-noSound", "-extUpdate", "-debug",
                                   "-res",   "640",    "480",     "-log",     "out.txt"};
  VUDOduzoz_Init();
  ASSERT_EQ(Engine_Start(nullptr, static_cast<int>(args.size()), args.data()), 1);
  Game* game = Engine_GetGame();
  ASSERT_NE(game, nullptr);
  ASSERT_FALSE(game->headless);
  const Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  // Script coordinates become pixels by the renderer's scale; an address
  // also moves by the picture's offset, the HTML text does not.
  auto px = [r](float v) { return static_cast<int>(v * r->Screen().screenScaleX); };
  auto py = [r](float v) { return static_cast<int>(v * r->Screen().screenScaleY); };
  const int page_x = px(100) + r->Screen().offset2DX, page_y = py(80) + r->Screen().offset2DY;
  const int text_x = px(300), text_y = py(200);

  // The page: its block at the window's corner, the page's white beside it,
  // the game's own black left of the window.
  ASSERT_TRUE(FramesUntil("load end " + base_ + "page/ff0000")) << "the page never finished loading";
  EXPECT_EQ(Describe(SeenAt(page_x + 5, page_y + 5, kRed)), Describe(kRed));
  EXPECT_EQ(Describe(SeenAt(page_x + 60, page_y + 50, kWhite)), Describe(kWhite));
  EXPECT_EQ(Describe(SeenAt(page_x - 4, page_y + 5, kBlack)), Describe(kBlack));

  // The game window is moved by another program (as a window manager
  // would), then by the game itself: the page goes with it each time.
  char move[96];
  snprintf(move, sizeof move, "xdotool windowmove 0x%llx 150 120",
           static_cast<unsigned long long>(game->GetWindow()->SystemId()));
  ASSERT_EQ(kt::RunCommand(move), 0);
  EXPECT_EQ(Describe(SeenAt(page_x + 5, page_y + 5, kRed)), Describe(kRed));
  EXPECT_EQ(Describe(SeenAt(page_x + 60, page_y + 50, kWhite)), Describe(kWhite));
  game->GetWindow()->MoveTo(420, 300);
  EXPECT_EQ(Describe(SeenAt(page_x + 5, page_y + 5, kRed)), Describe(kRed));
  EXPECT_EQ(Describe(SeenAt(page_x + 60, page_y + 50, kWhite)), Describe(kWhite));

  // The HTML text replaces the page in the game's one web window. Its
  // script's way to another scheme is refused.
  kt::WriteFileText(dir_.File("go2"), "");
  ASSERT_TRUE(FramesUntil("load end about:blank"));
  ASSERT_TRUE(FramesUntil("a page's link to a \"gopher\" address is refused"));
  EXPECT_EQ(Describe(SeenAt(text_x + 5, text_y + 5, kBlue)), Describe(kBlue));
  EXPECT_EQ(Describe(SeenAt(page_x + 5, page_y + 5, kBlack)), Describe(kBlack)) << "the first window is still there";

  kt::WriteFileText(dir_.File("go3"), "");
  ASSERT_TRUE(FramesUntil("hidden"));
  EXPECT_EQ(Describe(SeenAt(text_x + 5, text_y + 5, kBlack)), Describe(kBlack)) << "the hidden window is still there";

  // A page that cannot load: its start, its failure, its end.
  kt::WriteFileText(dir_.File("go4"), "");
  ASSERT_TRUE(FramesUntil("load end " + closed));

  const std::vector<std::string> expected = {"load start " + base_ + "page/ff0000",
                                             "load end " + base_ + "page/ff0000",
                                             "load start about:blank",
                                             "load end about:blank",
                                             "load start " + closed,
                                             "load error " + closed,
                                             "load end " + closed};
  EXPECT_EQ(LoadLines(dir_.File("out.txt")), expected);
  Engine_End();
}
