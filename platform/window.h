// The game's window over SDL2: created on a display, or headless on SDL's
// offscreen or dummy driver; its events come out as window messages. A
// headless window that nothing asks SDL for (no SDL_VIDEODRIVER, no scripted
// test input) is kept here without SDL, behaving as the offscreen driver's
// does, so a headless run never loads SDL's libraries.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace plat {

class InputDevices;

struct WindowMessage {
  uint32_t message = 0;
  uint64_t first = 0;
  int64_t second = 0;
  std::vector<std::string> files;  // a drop's file names
  int32_t x = 0, y = 0;            // a drop's point
};

class Window {
 public:
  // headless asks for no display at all. fell_back tells that a display was
  // asked for but did not open, so the window is headless after all.
  static std::unique_ptr<Window> Create(const char* title, int width, int height, bool headless,
                                        bool* fell_back);
  // A window another program made (an X11 window id); null when refused.
  static std::unique_ptr<Window> FromHandle(uint64_t id);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Headless() const { return headless_; }
  bool Hosted() const { return hosted_; }
  // One waiting event as a message; false when none waits (or it meant nothing).
  bool NextMessage(WindowMessage& out);
  bool HasMessage();
  // Queues a WM_QUIT message carrying the exit code; false when it cannot.
  bool PostQuit(int32_t exit_code);
  void SetTitle(const char* title);
  void SetClientSize(int width, int height);
  void MoveTo(int x, int y);
  void Show();
  // Input events the window drains reach these devices too (typed text stays
  // with the window: it becomes the character message). Null stops that.
  void SetInputDevices(InputDevices* devices);

  // Placement. A host's window is never restyled, moved or resized.
  // Full screen switches the display to a mode of the given size; without
  // such a mode it is a borderless window over the given area at 0, 0.
  void SetFullScreenStyle(int width, int height);
  void SetWindowedStyle(bool resizable);
  void GetClientSize(int* width, int* height) const;
  void GetPosition(int* x, int* y) const;
  // The frame around the client area (0 where the system reports none).
  void GetFrame(int* left, int* top, int* right, int* bottom) const;
  void Raise();
  void Hide();
  void Maximize();
  void Minimize();
  bool HasInputFocus() const;
  // Keeps the cursor inside the window, or lets it go.
  void ClipCursor(bool clip);
  void AcceptDrops();
  // Null for a headless window kept without SDL.
  SDL_Window* Handle() const { return window_; }
  // The X11 window id, 0 when the window is not on an X display.
  uint64_t SystemId() const;

 private:
  friend class InputDevices;
  // What a headless window without SDL keeps of itself, as the offscreen
  // driver would.
  struct Local {
    int width = 0, height = 0, x = 0, y = 0;
    int windowed_x = 0, windowed_y = 0;  // the place before full screen
    bool shown = false, full_screen = false, grabbed = false;
    // Events in order; a zero message is one that becomes no message
    // (shown, hidden, resized), which HasMessage still counts.
    struct Event {
      WindowMessage message;
      bool motion = false;  // a warped cursor, fed to the input devices
    };
    std::deque<Event> events;
  };

  Window() = default;
  void QueueLocal(uint32_t message, int64_t second = 0, uint64_t first = 0);
  // The cursor put at x, y in the client area (clamped to it).
  void WarpLocal(int x, int y);
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Local> local_;
  bool headless_ = false;
  bool hosted_ = false;
  std::vector<std::string> drop_;
  int32_t pending_char_ = 0;
  std::vector<int32_t> pending_text_;  // the rest of a text event's characters
  InputDevices* input_ = nullptr;
};

// The desktop's mode, and the display's modes by index (false past the last).
struct DisplayMode {
  int width = 0, height = 0, bits = 0, refresh = 0;
};
bool DesktopDisplayMode(DisplayMode* out);
// True while headless windows run without SDL and no window uses it: the
// devices then leave SDL unloaded too.
bool HeadlessWithoutSdl();
bool EnumDisplayMode(int index, DisplayMode* out);

// Windows key code of an SDL key, 0 when there is none.
int32_t VirtualKeyOf(int32_t sdl_key);

}  // namespace plat
