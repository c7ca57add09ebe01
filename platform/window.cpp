// SDL events become the window messages the game's window procedure takes.
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/input_devices.h"
#include "platform/window_messages.h"

namespace plat {

namespace {

// Windows alive on the running video driver. Starting video again would
// destroy every window, so a second window shares the driver that runs.
int video_users = 0;

// Video with the given driver (null: SDL's own choice); events come with it.
bool StartVideo(const char* driver) {
  if (video_users > 0) {
    ++video_users;
    return true;
  }
  // Closing the last window is already a close message; a quit event then
  // comes only from SIGTERM or SIGINT.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  if (SDL_VideoInit(driver) == 0) {
    video_users = 1;
    return true;
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  return false;
}

void StopVideo() {
  if (video_users == 0 || --video_users > 0) return;
  SDL_VideoQuit();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool IsHeadlessDriver() {
  const char* d = SDL_GetCurrentVideoDriver();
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
  static const uint32_t type = SDL_RegisterEvents(1);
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
  bool started = false;
  if (!headless) started = StartVideo(nullptr);
  if (!started) {
    if (!headless && fell_back) *fell_back = true;
    started = StartVideo("offscreen") || StartVideo("dummy");
  }
  if (!started) return nullptr;
  std::unique_ptr<Window> w(new Window());
  w->headless_ = IsHeadlessDriver();
  w->window_ = SDL_CreateWindow(title ? title : "", 0, 0, width > 0 ? width : 100, height > 0 ? height : 100,
                                SDL_WINDOW_HIDDEN);
  if (!w->window_) return nullptr;  // the destructor stops the video
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  return w;
}

std::unique_ptr<Window> Window::FromHandle(uint64_t id) {
  if (!id || !StartVideo(nullptr)) return nullptr;
  const char* d = SDL_GetCurrentVideoDriver();
  SDL_Window* sw = d && strcmp(d, "x11") == 0
                       ? SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(id)))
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
  // A host's window is the host's: it outlives the engine.
  if (window_ && !hosted_) SDL_DestroyWindow(window_);
  StopVideo();
}

bool Window::PostQuit(int32_t exit_code) {
  const uint32_t type = PostedQuitEvent();
  if (type == static_cast<uint32_t>(-1)) return false;
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.user.code = exit_code;
  return SDL_PushEvent(&e) == 1;
}

bool Window::HasMessage() {
  if (pending_char_ || !pending_text_.empty()) return true;
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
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
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return false;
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
          bool minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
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
        if (m.message == WM_LBUTTONDOWN) SDL_CaptureMouse(SDL_TRUE);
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
      SDL_CaptureMouse(SDL_FALSE);
      m.message = WM_LBUTTONUP;
      return true;
    case SDL_DROPBEGIN:
      drop_.clear();
      return false;
    case SDL_DROPFILE:
      if (e.drop.file) {
        drop_.emplace_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      return false;
    case SDL_DROPCOMPLETE:
      m.message = WM_DROPFILES;
      m.files.swap(drop_);
      SDL_GetMouseState(&m.x, &m.y);
      return !m.files.empty();
    default: return false;
  }
}

void Window::SetTitle(const char* title) {
  if (window_ && !hosted_) SDL_SetWindowTitle(window_, title ? title : "");
}
void Window::SetClientSize(int width, int height) {
  if (window_ && !hosted_) SDL_SetWindowSize(window_, width, height);
}
void Window::MoveTo(int x, int y) {
  if (!window_ || hosted_) return;
  int before_x = 0, before_y = 0;
  SDL_GetWindowPosition(window_, &before_x, &before_y);
  SDL_SetWindowPosition(window_, x, y);
  // SDL takes the new place at once and reports no move for it when the
  // server confirms it; the game hears of its own move as of any other.
  int after_x = 0, after_y = 0;
  SDL_GetWindowPosition(window_, &after_x, &after_y);
  if (after_x == before_x && after_y == before_y) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_MOVED;
  e.window.windowID = SDL_GetWindowID(window_);
  e.window.data1 = after_x;
  e.window.data2 = after_y;
  SDL_PushEvent(&e);
}
void Window::SetInputDevices(InputDevices* devices) {
  if (input_) input_->SetFedByWindow(false);
  input_ = devices;
  if (input_) input_->SetFedByWindow(true);
}

void Window::SetFullScreenStyle(int width, int height) {
  if (!window_ || hosted_) return;
  // Full screen switches the display to a mode of exactly the resolution;
  // where the display offers none, a borderless window covers it instead.
  SDL_DisplayMode want{}, mode{};
  want.w = width, want.h = height;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetClosestDisplayMode(display, &want, &mode) && mode.w == width && mode.h == height &&
      SDL_SetWindowDisplayMode(window_, &mode) == 0 && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_ShowWindow(window_);
    return;
  }
  SDL_SetWindowResizable(window_, SDL_FALSE);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, 0, 0);
  SDL_SetWindowSize(window_, width, height);
  SDL_ShowWindow(window_);
}

void Window::SetWindowedStyle(bool resizable) {
  if (!window_ || hosted_) return;
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowBordered(window_, SDL_TRUE);
  SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void Window::GetClientSize(int* width, int* height) const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void Window::GetPosition(int* x, int* y) const {
  int px = 0, py = 0;
  if (window_) SDL_GetWindowPosition(window_, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
}

void Window::GetFrame(int* left, int* top, int* right, int* bottom) const {
  int t = 0, l = 0, b = 0, r = 0;
  if (!window_ || SDL_GetWindowBordersSize(window_, &t, &l, &b, &r) != 0) t = l = b = r = 0;
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}

void Window::Raise() {
  if (window_) SDL_RaiseWindow(window_);
}
void Window::Hide() {
  if (window_ && !hosted_) SDL_HideWindow(window_);
}
void Window::Maximize() {
  if (window_ && !hosted_) SDL_MaximizeWindow(window_);
}
void Window::Minimize() {
  if (window_ && !hosted_) SDL_MinimizeWindow(window_);
}
bool Window::HasInputFocus() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}
void Window::ClipCursor(bool clip) {
  if (window_) SDL_SetWindowGrab(window_, clip ? SDL_TRUE : SDL_FALSE);
}
void Window::AcceptDrops() { SDL_EventState(SDL_DROPFILE, SDL_ENABLE); }

bool DesktopDisplayMode(DisplayMode* out) {
  SDL_DisplayMode mode;
  if (!out || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *out = {mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
  return true;
}

bool EnumDisplayMode(int index, DisplayMode* out) {
  if (!out || index < 0) return false;
  // Headless drivers list an empty mode, or none: the desktop's is then the one.
  int listed = 0;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
    if (listed++ == index) {
      *out = {mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
      return true;
    }
  }
  return listed == 0 && index == 0 && DesktopDisplayMode(out);
}

void Window::Show() {
  if (window_ && !hosted_) SDL_ShowWindow(window_);
}

}  // namespace plat
