// The game's window over SDL2: created on a display, or headless on SDL's
// offscreen or dummy driver; its events come out as window messages.
#pragma once
#include <cstdint>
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
  void SetTitle(const char* title);
  void SetClientSize(int width, int height);
  void MoveTo(int x, int y);
  void Show();
  // Input events the window drains reach these devices too (typed text stays
  // with the window: it becomes the character message). Null stops that.
  void SetInputDevices(InputDevices* devices);
  SDL_Window* Handle() const { return window_; }

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  bool headless_ = false;
  bool hosted_ = false;
  std::vector<std::string> drop_;
  int32_t pending_char_ = 0;
  InputDevices* input_ = nullptr;
};

// Windows key code of an SDL key, 0 when there is none.
int32_t VirtualKeyOf(int32_t sdl_key);

}  // namespace plat
