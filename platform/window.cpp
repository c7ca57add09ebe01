// SDL events become the window messages the game's window procedure takes.
#include "platform/window.h"

#include "platform/sdl_calls.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/input_devices.h"
#include "platform/window_messages.h"

namespace plat {

namespace {

// Windows alive on the running video driver. Starting video again would
// destroy every window, so a second window shares the driver that runs.
int video_users = 0;
// Headless windows kept without SDL.
int local_users = 0;
// The display SDL's headless drivers report: one mode of 1024 x 768 at 24
// bits, no refresh rate.
constexpr DisplayMode kLocalDisplay{1024, 768, 24, 0};

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// SDL's video driver named as one of its headless ones.
bool HeadlessDriverNamed() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && (strcasecmp(driver, "dummy") == 0 || strcasecmp(driver, "offscreen") == 0);
}

// SDL is asked for when its video driver is named as one with a display,
// when scripted test input travels through its event queue, or when it runs
// in the process already (a test that drives it): headless windows then use
// it too.
bool SdlAskedFor() {
  return (EnvironmentSet("SDL_VIDEODRIVER") && !HeadlessDriverNamed()) || EnvironmentSet("KOLVEN_TEST_INPUT") ||
         SdlInProcess();
}

// Whether any of SDL's display drivers could open: an X or Wayland display,
// Wayland's default socket, or a DRM device. Without one, SDL's own choice
// would fail, so it is not loaded to find that out.
bool DisplayMayOpen() {
  if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY")) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/wayland-0";
    if (access(socket.c_str(), F_OK) == 0) return true;
  }
  return access("/dev/dri", F_OK) == 0;
}

// Video with the given driver (null: SDL's own choice); events come with it.
bool StartVideo(const char* driver) {
  if (video_users > 0) {
    ++video_users;
    return true;
  }
  if (!LoadSdl()) return false;
  // Closing the last window is already a close message; a quit event then
  // comes only from SIGTERM or SIGINT.
  Sdl().SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (Sdl().InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  if (Sdl().VideoInit(driver) == 0) {
    video_users = 1;
    return true;
  }
  Sdl().QuitSubSystem(SDL_INIT_EVENTS);
  return false;
}

void StopVideo() {
  if (video_users == 0 || --video_users > 0) return;
  Sdl().VideoQuit();
  Sdl().QuitSubSystem(SDL_INIT_EVENTS);
}

bool IsHeadlessDriver() {
  const char* d = Sdl().GetCurrentVideoDriver();
  return !d || strcmp(d, "dummy") == 0 || strcmp(d, "offscreen") == 0;
}

// Decodes the first code point of a UTF-8 text.
// The code points of a UTF-8 text; a sequence that cannot be read (or lies
// past 16 bits) gives one '?'.
std::vector<int32_t> CodePoints(const char* text) {
  std::vector<int32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    if (p[0] < 0x80) {
      out.push_back(p[0]);
      p += 1;
    } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      out.push_back(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      out.push_back(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else {
      out.push_back('?');
      for (++p; (*p & 0xC0) == 0x80; ++p) {
      }
    }
  }
  return out;
}

// The event type a posted quit travels as; registered once per process.
uint32_t PostedQuitEvent() {
  static const uint32_t type = Sdl().RegisterEvents(1);
  return type;
}

}  // namespace

int32_t VirtualKeyOf(int32_t k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return k;
  if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + (k - SDLK_F1);
  switch (k) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    default: return 0;
  }
}

std::unique_ptr<Window> Window::Create(const char* title, int width, int height, bool headless, bool* fell_back) {
  if (fell_back) *fell_back = false;
  const bool asked_for = SdlAskedFor();
  // Without a display SDL's own choice is its offscreen driver, headless
  // from the start rather than fallen back to.
  const bool display = !headless && (asked_for || (!HeadlessDriverNamed() && DisplayMayOpen()));
  bool started = false;
  if (display) started = StartVideo(nullptr);
  if (!started) {
    if (display && fell_back) *fell_back = true;
    if (!asked_for && !SdlLoaded()) {
      std::unique_ptr<Window> w(new Window());
      w->headless_ = true;
      w->local_ = std::make_unique<Local>();
      w->local_->width = width > 0 ? width : 100;
      w->local_->height = height > 0 ? height : 100;
      ++local_users;
      return w;
    }
    started = StartVideo("offscreen") || StartVideo("dummy");
  }
  if (!started) return nullptr;
  std::unique_ptr<Window> w(new Window());
  w->headless_ = IsHeadlessDriver();
  w->window_ = Sdl().CreateWindow(title ? title : "", 0, 0, width > 0 ? width : 100, height > 0 ? height : 100,
                                SDL_WINDOW_HIDDEN);
  if (!w->window_) return nullptr;  // the destructor stops the video
  Sdl().EventState(SDL_DROPFILE, SDL_ENABLE);
  return w;
}

std::unique_ptr<Window> Window::FromHandle(uint64_t id) {
  if (!id || !StartVideo(nullptr)) return nullptr;
  const char* d = Sdl().GetCurrentVideoDriver();
  SDL_Window* sw = d && strcmp(d, "x11") == 0
                       ? Sdl().CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(id)))
                       : nullptr;
  if (!sw) {
    StopVideo();
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());
  w->window_ = sw;
  w->hosted_ = true;
  return w;
}

Window::~Window() {
  if (local_) {
    --local_users;
    return;
  }
  // A host's window is the host's: it outlives the engine.
  if (window_ && !hosted_) Sdl().DestroyWindow(window_);
  StopVideo();
}

void Window::QueueLocal(uint32_t message, int64_t second, uint64_t first) {
  Local::Event e;
  e.message.message = message;
  e.message.first = first;
  e.message.second = second;
  local_->events.push_back(std::move(e));
}

void Window::WarpLocal(int x, int y) {
  // The offscreen driver moves the cursor inside the client area and reports
  // the move as a motion without a relative part.
  Local::Event e;
  e.motion = true;
  e.message.message = WM_SETCURSOR;
  e.message.x = x < 0 ? 0 : x >= local_->width ? local_->width - 1 : x;
  e.message.y = y < 0 ? 0 : y >= local_->height ? local_->height - 1 : y;
  local_->events.push_back(std::move(e));
}

bool Window::PostQuit(int32_t exit_code) {
  if (local_) {
    QueueLocal(WM_QUIT, 0, static_cast<uint64_t>(static_cast<int64_t>(exit_code)));
    return true;
  }
  const uint32_t type = PostedQuitEvent();
  if (type == static_cast<uint32_t>(-1)) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.user.code = exit_code;
  return Sdl().PushEvent(&e) == 1;
}

bool Window::HasMessage() {
  if (pending_char_ || !pending_text_.empty()) return true;
  if (local_) return !local_->events.empty();
  Sdl().PumpEvents();
  return Sdl().PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

bool Window::NextMessage(WindowMessage& m) {
  m = WindowMessage();
  if (pending_char_) {
    m.message = WM_CHAR;
    m.first = static_cast<uint64_t>(pending_char_);
    pending_char_ = 0;
    return true;
  }
  if (!pending_text_.empty()) {
    m.message = WM_CHAR;
    m.first = static_cast<uint64_t>(pending_text_.front());
    pending_text_.erase(pending_text_.begin());
    return true;
  }
  if (local_) {
    if (local_->events.empty()) return false;
    Local::Event e = std::move(local_->events.front());
    local_->events.pop_front();
    if (e.motion && input_) input_->TakeMotion(e.message.x, e.message.y);
    if (e.motion) e.message.x = e.message.y = 0;
    m = std::move(e.message);
    return m.message != 0;
  }
  SDL_Event e;
  if (!Sdl().PollEvent(&e)) return false;
  if (e.type == PostedQuitEvent()) {
    m.message = WM_QUIT;
    m.first = static_cast<uint64_t>(static_cast<int64_t>(e.user.code));
    return true;
  }
  if (input_ && e.type != SDL_TEXTINPUT) input_->HandleEvent(e);
  switch (e.type) {
    case SDL_QUIT:
      // Asked to end from outside: the close request, which a script may answer.
      m.message = WM_CLOSE;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          m.message = WM_SIZE;
          m.second = SizeParam(e.window.data1, e.window.data2);
          return true;
        case SDL_WINDOWEVENT_MOVED:
          // Windows over the game (web views) follow it.
          m.message = WM_MOVE;
          m.second = SizeParam(e.window.data1, e.window.data2);
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          m.message = WM_SIZE;
          m.first = SIZE_MINIMIZED;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
          bool minimised = (Sdl().GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
          m.message = WM_ACTIVATE;
          m.first = 1 | (minimised ? 1ull << 16 : 0);
          return true;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
          m.message = WM_ACTIVATE;
          return true;
        case SDL_WINDOWEVENT_CLOSE:
          m.message = WM_CLOSE;
          return true;
        case SDL_WINDOWEVENT_LEAVE:
          m.message = WM_NCMOUSELEAVE;
          return true;
        default: return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      int32_t vk = VirtualKeyOf(e.key.keysym.sym);
      if (!vk) return false;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == 18;
      m.message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
      m.first = static_cast<uint64_t>(vk);
      m.second = static_cast<int64_t>((e.key.keysym.scancode & 0xff) << 16) | 1;
      if (down && !alt) {
        // Control characters come with their key, not as text.
        int32_t ch = 0;
        if (vk == 8 || vk == 9 || vk == 13 || vk == 27) ch = vk;
        else if ((e.key.keysym.mod & KMOD_CTRL) && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
        pending_char_ = ch;  // the next message, right after its key
      }
      return true;
    }
    case SDL_TEXTINPUT: {
      // One event may carry several characters (an input method's commit):
      // each becomes its own message, in order.
      std::vector<int32_t> characters = CodePoints(e.text.text);
      if (characters.empty()) return false;
      m.message = WM_CHAR;
      m.first = static_cast<uint64_t>(characters[0]);
      pending_text_.insert(pending_text_.end(), characters.begin() + 1, characters.end());
      return true;
    }
    case SDL_MOUSEMOTION:
      // The cursor moved over the client area: its shape is applied again.
      m.message = WM_SETCURSOR;
      return true;
    case SDL_MOUSEBUTTONDOWN:
      // The point packed as a button message carries it.
      m.x = e.button.x;
      m.y = e.button.y;
      m.second = SizeParam(e.button.x, e.button.y);
      if (e.button.button == SDL_BUTTON_LEFT) {
        m.message = e.button.clicks == 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        if (m.message == WM_LBUTTONDOWN) Sdl().CaptureMouse(SDL_TRUE);
        return true;
      }
      if (e.button.button == SDL_BUTTON_RIGHT && e.button.clicks == 2) {
        m.message = WM_RBUTTONDBLCLK;
        return true;
      }
      return false;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      m.x = e.button.x;
      m.y = e.button.y;
      m.second = SizeParam(e.button.x, e.button.y);
      Sdl().CaptureMouse(SDL_FALSE);
      m.message = WM_LBUTTONUP;
      return true;
    case SDL_DROPBEGIN:
      drop_.clear();
      return false;
    case SDL_DROPFILE:
      if (e.drop.file) {
        drop_.emplace_back(e.drop.file);
        Sdl().free(e.drop.file);
      }
      return false;
    case SDL_DROPCOMPLETE:
      m.message = WM_DROPFILES;
      m.files.swap(drop_);
      Sdl().GetMouseState(&m.x, &m.y);
      return !m.files.empty();
    default: return false;
  }
}

void Window::SetTitle(const char* title) {
  if (local_) return;
  if (window_ && !hosted_) Sdl().SetWindowTitle(window_, title ? title : "");
}
void Window::SetClientSize(int width, int height) {
  if (local_) {
    if (width <= 0 || height <= 0) return;
    // Full screen keeps the mode's size and reports it again.
    if (!local_->full_screen && width == local_->width && height == local_->height) return;
    if (!local_->full_screen) local_->width = width, local_->height = height;
    QueueLocal(WM_SIZE, SizeParam(local_->width, local_->height));
    return;
  }
  if (window_ && !hosted_) Sdl().SetWindowSize(window_, width, height);
}
void Window::MoveTo(int x, int y) {
  if (local_) {
    // A full-screen window stays at the origin.
    if (local_->full_screen || (x == local_->x && y == local_->y)) return;
    local_->x = x;
    local_->y = y;
    QueueLocal(WM_MOVE, SizeParam(x, y));
    return;
  }
  if (!window_ || hosted_) return;
  int before_x = 0, before_y = 0;
  Sdl().GetWindowPosition(window_, &before_x, &before_y);
  Sdl().SetWindowPosition(window_, x, y);
  // SDL takes the new place at once and reports no move for it when the
  // server confirms it; the game hears of its own move as of any other.
  int after_x = 0, after_y = 0;
  Sdl().GetWindowPosition(window_, &after_x, &after_y);
  if (after_x == before_x && after_y == before_y) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_MOVED;
  e.window.windowID = Sdl().GetWindowID(window_);
  e.window.data1 = after_x;
  e.window.data2 = after_y;
  Sdl().PushEvent(&e);
}
void Window::SetInputDevices(InputDevices* devices) {
  if (input_) input_->SetFedByWindow(false);
  input_ = devices;
  if (input_) input_->SetFedByWindow(true, local_ ? this : nullptr);
}

void Window::SetFullScreenStyle(int width, int height) {
  if (local_) {
    if (width <= 0 || height <= 0) return;
    // Only the display's one mode switches; other sizes get a borderless
    // window over the area at the origin instead.
    const bool mode = width == kLocalDisplay.width && height == kLocalDisplay.height;
    if (!mode || local_->full_screen) {
      if (!local_->full_screen) local_->x = local_->y = 0;
      if (!mode) SetClientSize(width, height);
      Show();
      return;
    }
    // The window takes the mode at the origin, reported as a size change
    // (and a resize when it changed).
    local_->windowed_x = local_->x;
    local_->windowed_y = local_->y;
    const bool resized = width != local_->width || height != local_->height;
    local_->full_screen = true;
    local_->width = width;
    local_->height = height;
    local_->x = local_->y = 0;
    QueueLocal(WM_SIZE, SizeParam(width, height));
    if (resized) QueueLocal(0);
    Show();
    return;
  }
  if (!window_ || hosted_) return;
  // Full screen switches the display to a mode of exactly the resolution;
  // where the display offers none, a borderless window covers it instead.
  SDL_DisplayMode want{}, mode{};
  want.w = width, want.h = height;
  const int display = Sdl().GetWindowDisplayIndex(window_);
  if (display >= 0 && Sdl().GetClosestDisplayMode(display, &want, &mode) && mode.w == width && mode.h == height &&
      Sdl().SetWindowDisplayMode(window_, &mode) == 0 && Sdl().SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0) {
    Sdl().ShowWindow(window_);
    return;
  }
  Sdl().SetWindowResizable(window_, SDL_FALSE);
  Sdl().SetWindowBordered(window_, SDL_FALSE);
  Sdl().SetWindowPosition(window_, 0, 0);
  Sdl().SetWindowSize(window_, width, height);
  Sdl().ShowWindow(window_);
}

void Window::SetWindowedStyle(bool resizable) {
  if (local_) {
    if (!local_->full_screen) return;
    // Back at its old place, still at the mode's size.
    local_->full_screen = false;
    local_->x = local_->windowed_x;
    local_->y = local_->windowed_y;
    QueueLocal(WM_SIZE, SizeParam(local_->width, local_->height));
    return;
  }
  if (!window_ || hosted_) return;
  if (Sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) Sdl().SetWindowFullscreen(window_, 0);
  Sdl().SetWindowBordered(window_, SDL_TRUE);
  Sdl().SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void Window::GetClientSize(int* width, int* height) const {
  int w = 0, h = 0;
  if (local_) w = local_->width, h = local_->height;
  if (window_) Sdl().GetWindowSize(window_, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void Window::GetPosition(int* x, int* y) const {
  int px = 0, py = 0;
  if (local_) px = local_->x, py = local_->y;
  if (window_) Sdl().GetWindowPosition(window_, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
}

void Window::GetFrame(int* left, int* top, int* right, int* bottom) const {
  int t = 0, l = 0, b = 0, r = 0;
  if (!window_ || Sdl().GetWindowBordersSize(window_, &t, &l, &b, &r) != 0) t = l = b = r = 0;
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}

void Window::Raise() {
  if (window_) Sdl().RaiseWindow(window_);
}
void Window::Hide() {
  if (local_ && local_->shown) {
    local_->shown = false;
    QueueLocal(0);
  }
  if (window_ && !hosted_) Sdl().HideWindow(window_);
}
void Window::Maximize() {
  if (window_ && !hosted_) Sdl().MaximizeWindow(window_);
}
void Window::Minimize() {
  if (window_ && !hosted_) Sdl().MinimizeWindow(window_);
}
bool Window::HasInputFocus() const {
  return window_ && (Sdl().GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}
void Window::ClipCursor(bool clip) {
  if (local_) local_->grabbed = clip;
  if (window_) Sdl().SetWindowGrab(window_, clip ? SDL_TRUE : SDL_FALSE);
}
void Window::AcceptDrops() {
  // Nothing is dropped on a window without SDL.
  if (!local_) Sdl().EventState(SDL_DROPFILE, SDL_ENABLE);
}

bool DesktopDisplayMode(DisplayMode* out) {
  if (!out) return false;
  if (HeadlessWithoutSdl()) {
    *out = kLocalDisplay;
    return true;
  }
  SDL_DisplayMode mode;
  if (!LoadSdl() || Sdl().GetDesktopDisplayMode(0, &mode) != 0) return false;
  *out = {mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
  return true;
}

bool HeadlessWithoutSdl() { return local_users > 0 && video_users == 0; }

bool EnumDisplayMode(int index, DisplayMode* out) {
  if (!out || index < 0) return false;
  // Headless drivers list an empty mode, or none: the desktop's is then the one.
  int listed = 0;
  const int count = !HeadlessWithoutSdl() && LoadSdl() ? Sdl().GetNumDisplayModes(0) : 0;
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (Sdl().GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
    if (listed++ == index) {
      *out = {mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
      return true;
    }
  }
  return listed == 0 && index == 0 && DesktopDisplayMode(out);
}

void Window::Show() {
  if (local_ && !local_->shown) {
    local_->shown = true;
    QueueLocal(0);
  }
  if (window_ && !hosted_) Sdl().ShowWindow(window_);
}

}  // namespace plat
