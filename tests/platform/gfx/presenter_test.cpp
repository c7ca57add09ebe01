// The presenter in a real X window (an Xvfb server the test starts) and the
// hardware cursor, with a window and without.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/gfx/gfx_test_util.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define KOLVEN_LSAN 1
#endif

extern char** environ;

namespace {

using namespace gfx;

// The X libraries SDL loads (and the desktop bus it opens) keep a few blocks
// of their own for the life of the process, and SDL unloads them before the
// leak check runs, so their stacks cannot even be told apart. The X11 tests
// leave their thread's allocations out of the leak check; the device's own
// code runs checked in every headless test.
class SystemLibraryAllocations {
 public:
  SystemLibraryAllocations() {
#ifdef KOLVEN_LSAN
    __lsan_disable();
#endif
  }
  ~SystemLibraryAllocations() {
#ifdef KOLVEN_LSAN
    __lsan_enable();
#endif
  }
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// An Xvfb server on the first free display from :90 to :99, stopped when
// the object goes.
class Xvfb {
 public:
  explicit Xvfb(std::string program) : program_(std::move(program)) {}
  ~Xvfb() { Stop(); }

  bool Start() {
    for (int n = 90; n <= 99; ++n) {
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (Exists(socket) || Exists(lock)) continue;
      if (Launch(n, socket)) return true;
    }
    return false;
  }
  std::string Display() const { return ":" + std::to_string(display_); }

 private:
  bool Launch(int n, const std::string& socket) {
    std::string display = ":" + std::to_string(n);
    const char* argv[] = {program_.c_str(), display.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program_.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    for (int waited = 0; waited < 250; ++waited) {  // up to five seconds
      if (waitpid(pid, nullptr, WNOHANG) == pid) return false;  // the display was taken meanwhile
      // The socket may belong to a server another test started on the same
      // number at the same moment: ours holds the lock file with its pid.
      if (Exists(socket) && LockHolder(n) == pid) {
        pid_ = pid;
        display_ = n;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
  }

  static pid_t LockHolder(int n) {
    std::string text = kt::ReadFileText("/tmp/.X" + std::to_string(n) + "-lock");
    return static_cast<pid_t>(std::atol(text.c_str()));
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  std::string program_;
  pid_t pid_ = 0;
  int display_ = 0;
};

int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// The window's pixels as 0xRRGGBB, read from the X server; empty when the
// window cannot be read (not mapped yet).
std::vector<uint32_t> WindowPixels(SDL_Window* window, int* w, int* h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  ::Display* dpy = info.info.x11.display;
  XWindowAttributes attrs;
  auto old = XSetErrorHandler(IgnoreXError);
  XSync(dpy, False);
  std::vector<uint32_t> out;
  if (XGetWindowAttributes(dpy, info.info.x11.window, &attrs) && attrs.map_state == IsViewable) {
    XImage* image = XGetImage(dpy, info.info.x11.window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (image) {
      *w = attrs.width;
      *h = attrs.height;
      out.resize(static_cast<size_t>(attrs.width) * attrs.height);
      for (int y = 0; y < attrs.height; ++y)
        for (int x = 0; x < attrs.width; ++x)
          out[static_cast<size_t>(y) * attrs.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffff;
      XDestroyImage(image);
    }
  }
  XSync(dpy, False);
  XSetErrorHandler(old);
  return out;
}

// Presents until the window shows what want says (the window maps and
// resizes in its own time), up to three seconds.
bool PresentUntil(Device& d, SDL_Window* window, const std::function<bool(const std::vector<uint32_t>&, int, int)>& want) {
  for (int tries = 0; tries < 150; ++tries) {
    EXPECT_EQ(d.Present(), Result::Ok);
    SDL_PumpEvents();
    int w = 0, h = 0;
    std::vector<uint32_t> shown = WindowPixels(window, &w, &h);
    if (!shown.empty() && want(shown, w, h)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A picture with a different colour in each quarter.
void DrawQuarters(Device& d, uint32_t w, uint32_t h) {
  float hw = static_cast<float>(w / 2), hh = static_cast<float>(h / 2), fw = static_cast<float>(w),
        fh = static_cast<float>(h);
  d.Clear(kClearTarget, 0xff102030, 1.0f, 0);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, hw, hh, 0xffff0000);
  gfxt::DrawQuad(d, hw, 0, fw, hh, 0xff00ff00);
  gfxt::DrawQuad(d, 0, hh, hw, fh, 0xff0000ff);
  gfxt::DrawQuad(d, hw + 2, hh + 2, fw - 2, fh - 2, 0xffc0a080);
  d.EndScene();
}

class GfxPresenterX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string program = FindProgram("Xvfb");
    if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
    libraries_ = std::make_unique<SystemLibraryAllocations>();
    xvfb_ = std::make_unique<Xvfb>(program);
    ASSERT_TRUE(xvfb_->Start()) << "no Xvfb display could start on :90 to :99";
    setenv("DISPLAY", xvfb_->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    int rc = -1;
    for (int tries = 0; tries < 50 && rc != 0; ++tries) {
      rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
      if (rc != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(rc, 0) << SDL_GetError();
    video_ = true;
    window_ = SDL_CreateWindow("kolven gfx", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    // All of SDL: it keeps its display connection (and its desktop-bus one)
    // until then, and the server goes away next.
    if (video_) SDL_Quit();
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    xvfb_.reset();
    libraries_.reset();
  }

  std::unique_ptr<Device> MakeDevice(PresentParams* p) {
    p->window = window_;
    std::unique_ptr<Device> device;
    EXPECT_EQ(system_.CreateDevice(kDevHardware, kCreateHardwareVertexProcessing, p, &device), Result::Ok);
    if (device) {
      device->SetRenderState(kRsLighting, 0);
      device->SetRenderState(kRsCullMode, kCullNone);
      device->SetFVF(kFvfPreTransformed);
    }
    return device;
  }

  std::unique_ptr<SystemLibraryAllocations> libraries_;
  std::unique_ptr<Xvfb> xvfb_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  System system_;
};

TEST_F(GfxPresenterX11, WindowShowsTheBackBufferWithVsync) {
  PresentParams p;
  p.presentInterval = kPresentIntervalOne;
  auto device = MakeDevice(&p);
  ASSERT_TRUE(device);
  EXPECT_EQ(p.backBufferWidth, 64u);
  EXPECT_EQ(p.backBufferHeight, 48u);
  DrawQuarters(*device, 64, 48);
  std::vector<uint32_t> want = gfxt::ReadBackBuffer(*device);
  bool shown = PresentUntil(*device, window_, [&](const std::vector<uint32_t>& px, int w, int h) {
    if (w != 64 || h != 48) return false;
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] != (want[i] & 0xffffff)) return false;
    return true;
  });
  EXPECT_TRUE(shown) << "the window never showed the back buffer";
  EXPECT_GE(device->Stats().framesShown, 1u);
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(SDL_GetRenderer(window_), &info), 0);
  // Without a GPU the window gets SDL's software renderer, which has no
  // vsync: the presenter waits in its place.
  EXPECT_TRUE((info.flags & SDL_RENDERER_PRESENTVSYNC) || (info.flags & SDL_RENDERER_SOFTWARE)) << info.name;

  // Present interval immediate turns vsync off at the next reset.
  p.presentInterval = kPresentIntervalImmediate;
  ASSERT_EQ(device->Reset(&p), Result::Ok);
  ASSERT_EQ(SDL_GetRendererInfo(SDL_GetRenderer(window_), &info), 0);
  EXPECT_FALSE(info.flags & SDL_RENDERER_PRESENTVSYNC) << info.name;
}

// Without a window manager the X server never resizes the window, so what
// can be checked is the window's state as SDL keeps it: full screen at the
// display's size, and back.
TEST_F(GfxPresenterX11, FullScreenTakesTheDesktopAndGoesBack) {
  PresentParams p;
  p.windowed = false;
  p.backBufferWidth = 64;
  p.backBufferHeight = 48;
  auto device = MakeDevice(&p);
  ASSERT_TRUE(device);
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The X server answers the resize asynchronously; under load one pump is not
  // always enough, so wait for it (bounded).
  int w = 0, h = 0;
  for (int i = 0; i < 200; ++i) {
    SDL_PumpEvents();
    SDL_GetWindowSize(window_, &w, &h);
    if (w == 320 && h == 240) break;
    SDL_Delay(10);
  }
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  DrawQuarters(*device, 64, 48);
  EXPECT_EQ(device->Present(), Result::Ok);
  EXPECT_EQ(device->Stats().framesShown, 1u);

  p.windowed = true;
  ASSERT_EQ(device->Reset(&p), Result::Ok);
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(device->Present(), Result::Ok);
  EXPECT_EQ(device->Stats().framesShown, 2u);
}

TEST_F(GfxPresenterX11, CursorBecomesTheWindowsCursor) {
  PresentParams p;
  auto device = MakeDevice(&p);
  ASSERT_TRUE(device);
  Ref<Surface> image;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, kFmtA8R8G8B8, kPoolSystemMem, &image), Result::Ok);
  ASSERT_EQ(device->SetCursorProperties(3, 4, image.get()), Result::Ok);
  EXPECT_TRUE(device->Cursor().inWindow);
  SDL_Cursor* system = SDL_GetDefaultCursor();
  EXPECT_FALSE(device->ShowCursor(true));
  EXPECT_NE(SDL_GetCursor(), system);
  EXPECT_TRUE(device->ShowCursor(false));
  EXPECT_EQ(SDL_GetCursor(), system);

  // The position is in window pixels; the X server reports the pointer there.
  device->SetCursorPosition(20, 30, 0);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
  ::Window root, child;
  int rootX, rootY, winX = -1, winY = -1;
  unsigned int mask;
  XSync(info.info.x11.display, False);
  ASSERT_TRUE(XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &winX, &winY,
                            &mask));
  EXPECT_EQ(winX, 20);
  EXPECT_EQ(winY, 30);
}

// Without a window the cursor is state the device keeps and reports.
TEST(GfxCursor, KeptAsStateWithoutAWindow) {
  auto f = gfxt::MakeDevice(16, 16);
  Device& d = *f->device;
  Ref<Surface> image, opaque;
  ASSERT_EQ(d.CreateOffscreenPlainSurface(4, 3, kFmtA8R8G8B8, kPoolSystemMem, &image), Result::Ok);
  ASSERT_EQ(d.CreateOffscreenPlainSurface(4, 3, kFmtX8R8G8B8, kPoolSystemMem, &opaque), Result::Ok);
  LockedRect lr;
  ASSERT_EQ(image->LockRect(&lr, nullptr, 0), Result::Ok);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = 0x80000000u | (y << 8) | x;
  image->UnlockRect();

  struct Refused {
    uint32_t hx, hy;
    Surface* s;
  };
  const Refused refused[] = {{0, 0, nullptr}, {0, 0, opaque.get()}, {4, 0, image.get()}, {0, 3, image.get()}};
  for (const Refused& r : refused) EXPECT_EQ(d.SetCursorProperties(r.hx, r.hy, r.s), Result::InvalidCall);
  EXPECT_FALSE(d.Cursor().hasImage);

  ASSERT_EQ(d.SetCursorProperties(3, 2, image.get()), Result::Ok);
  // The image is copied at the call: later changes to the surface do not reach it.
  ASSERT_EQ(image->LockRect(&lr, nullptr, 0), Result::Ok);
  static_cast<uint32_t*>(lr.bits)[0] = 0xffffffffu;
  image->UnlockRect();
  EXPECT_FALSE(d.ShowCursor(true));
  EXPECT_TRUE(d.ShowCursor(true));
  d.SetCursorPosition(7, 9, 1);
  Device::CursorState c = d.Cursor();
  EXPECT_TRUE(c.hasImage);
  EXPECT_TRUE(c.visible);
  EXPECT_FALSE(c.inWindow);
  EXPECT_EQ(c.x, 7);
  EXPECT_EQ(c.y, 9);
  EXPECT_EQ(c.hotX, 3u);
  EXPECT_EQ(c.hotY, 2u);
  ASSERT_EQ(c.width, 4u);
  ASSERT_EQ(c.height, 3u);
  EXPECT_EQ(c.argb[0], 0x80000000u);
  EXPECT_EQ(c.argb[2 * 4 + 3], 0x80000203u);
  EXPECT_TRUE(d.ShowCursor(false));
  EXPECT_FALSE(d.Cursor().visible);
}

}  // namespace
