// Keyboard, mouse and game controllers over SDL2, shaped the way the engine's
// input object reads them: key codes are DirectInput's (scripts store them),
// the keyboard is a small buffer of press and release records, the mouse gives
// relative moves and 120 wheel steps per notch, and controllers report axes in
// -1000..1000, POV hats in hundredths of a degree and at most 64 buttons.
//
// The device takes only input events from SDL's queue (keys, text, mouse,
// controllers) and leaves window events to the window code; code that drains
// the whole queue itself hands input events over through HandleEvent.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

union SDL_Event;
struct _SDL_Joystick;

namespace plat {

class InputTestFeed;
class Window;

// DirectInput's key codes for the keys the engine names.
enum KeyCode : uint8_t {
  kKeyEscape = 0x01,
  kKeyReturn = 0x1C,
  kKeySpace = 0x39,
  kKeyCapsLock = 0x3A,
  kKeyNumLock = 0x45,
  kKeyScrollLock = 0x46,
  kKeyUp = 0xC8,
  kKeyLeft = 0xCB,
  kKeyRight = 0xCD,
  kKeyDown = 0xD0,
};

// The DirectInput key code of an SDL scancode; 0 for keys without one.
uint8_t KeyCodeFromScancode(int scancode);

struct KeyRecord {
  uint8_t code;
  uint8_t data;  // bit 7 while the key is down
};

// What the mouse did since the last read.
struct MouseReport {
  int32_t dx = 0, dy = 0, dz = 0;  // dz: 120 per wheel notch, positive away from the user
  uint8_t buttons[8] = {};         // bit 7 while held
};

constexpr uint32_t kKeyBufferRecords = 16;
constexpr uint32_t kMaxJoystickButtons = 64;
constexpr uint32_t kMaxJoystickPovs = 4;
constexpr uint32_t kMaxJoystickAxes = 6;    // X, Y, Z and the three rotations
constexpr uint32_t kMaxJoystickSliders = 2;
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// One game controller's state in DirectInput's joystick layout.
struct JoystickState {
  int32_t axes[kMaxJoystickAxes] = {};  // X, Y, Z, rotation X, Y, Z; -1000..1000
  int32_t sliders[kMaxJoystickSliders] = {};
  uint32_t povs[kMaxJoystickPovs] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  uint8_t buttons[kMaxJoystickButtons] = {};  // bit 7 while held
};

class Joystick {
 public:
  Joystick() = default;
  ~Joystick();
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // Opens the attached controller with that enumeration index.
  bool Open(int index);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  uint32_t AxisCount() const { return axes_; }
  uint32_t SliderCount() const { return sliders_; }
  uint32_t PovCount() const { return povs_; }
  uint32_t ButtonCount() const { return buttons_; }
  bool Read(JoystickState& state);
  _SDL_Joystick* Handle() const { return handle_; }

 private:
  _SDL_Joystick* handle_ = nullptr;
  uint32_t axes_ = 0, sliders_ = 0, povs_ = 0, buttons_ = 0;
};

class InputDevices {
 public:
  InputDevices();
  ~InputDevices();
  InputDevices(const InputDevices&) = delete;
  InputDevices& operator=(const InputDevices&) = delete;

  // Starts SDL's event and controller parts; keyboard and mouse are always
  // there. Beside a headless window without SDL, SDL is loaded only when a
  // controller may be attached: nothing else would reach the devices.
  bool Open();
  void Close();
  // The window whose client area bounds the cursor (an SDL_Window), or null.
  void SetWindow(void* window) { window_ = window; }

  // Takes the input events waiting in SDL's queue, unless a window that
  // drains the queue feeds them through HandleEvent.
  void Pump();
  // A headless window without SDL passes itself: the cursor is placed through it.
  void SetFedByWindow(bool fed, Window* local_window = nullptr) {
    fed_by_window_ = fed;
    local_window_ = fed ? local_window : nullptr;
  }
  // One event from code that drains the queue itself; false when not an input event.
  bool HandleEvent(const SDL_Event& event);
  // The cursor moved to x, y by a headless window without SDL.
  void TakeMotion(int32_t x, int32_t y) {
    cursor_x_ = x;
    cursor_y_ = y;
  }

  // Up to max buffered key records, oldest first; the buffer keeps 16 and
  // drops what comes on top of a full buffer.
  uint32_t ReadKeyboard(KeyRecord* out, uint32_t max);
  MouseReport ReadMouse();
  // The cursor in window coordinates; false when it lies outside the window's
  // client area (edges included in the area).
  bool GetCursor(int32_t* x, int32_t* y) const;
  void SetCursor(int32_t x, int32_t y);
  // Characters typed since the last call, in typing order.
  std::vector<uint32_t> TakeCharacters();
  // Caps, num and scroll lock by their key codes, from SDL's modifier state.
  static bool IsToggled(uint8_t code);
  static int CountJoysticks();

 private:
  bool open_ = false;
  bool sdl_ = false;  // SDL's event part runs for these devices
  bool joysticks_ = false;
  bool fed_by_window_ = false;
  void* window_ = nullptr;
  Window* local_window_ = nullptr;
  std::vector<KeyRecord> keys_;
  std::vector<uint32_t> characters_;
  MouseReport mouse_;
  uint8_t held_[8] = {};
  int32_t cursor_x_ = 0, cursor_y_ = 0;
  float wheel_rest_ = 0.0f;
  std::unique_ptr<InputTestFeed> feed_;  // scripted test input, see input_test_feed.h
};

}  // namespace plat
