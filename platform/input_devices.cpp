// Input devices over SDL2 (see input_devices.h).
#include "platform/input_devices.h"

#include "platform/sdl_calls.h"

#include <cmath>

#include "platform/input_test_feed.h"
#include "platform/window.h"

#include <dirent.h>

#include <cstring>

namespace plat {

namespace {

struct ScancodeKey {
  SDL_Scancode scancode;
  uint8_t code;
};

// SDL scancodes with their DirectInput key codes.
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
    // Keys of international layouts.
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    // Media, browser and power keys.
    {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_AUDIONEXT, 0x99}, {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6}, {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8}, {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC}, {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// SDL's mouse buttons 1..8 in DirectInput's order (left, right, middle, X1, X2, ...).
int MouseButtonIndex(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return sdl_button >= 4 && sdl_button <= 8 ? sdl_button - 1 : -1;
  }
}

// Code points of a UTF-8 text; a malformed byte stands for itself.
void DecodeUtf8(const char* text, std::vector<uint32_t>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || c >= 0xF8) {
      out.push_back(c);
      ++p;
      continue;
    }
    uint32_t value = c & (0x3F >> extra);
    int i = 1;
    for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i) value = (value << 6) | (p[i] & 0x3F);
    if (i <= extra) {
      out.push_back(c);
      ++p;
      continue;
    }
    out.push_back(value);
    p += extra + 1;
  }
}

// An SDL axis (-32768..32767) in -1000..1000.
int32_t ScaleAxis(int16_t value) {
  return value < 0 ? static_cast<int32_t>(value) * 1000 / 32768 : static_cast<int32_t>(value) * 1000 / 32767;
}

uint32_t PovFromHat(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kPovCentred;
  }
}

// A joystick device node, or a link udev names after a joystick: SDL may
// then find a controller. Without one, SDL would find none.
bool JoystickMayBeAttached() {
  auto any = [](const char* folder, auto&& match) {
    DIR* dir = opendir(folder);
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir))
      if ((found = match(entry->d_name))) break;
    closedir(dir);
    return found;
  };
  return any("/dev/input", [](const char* name) { return std::strncmp(name, "js", 2) == 0; }) ||
         any("/dev/input/by-id", [](const char* name) { return std::strstr(name, "joystick") != nullptr; }) ||
         any("/dev", [](const char* name) { return std::strncmp(name, "hidraw", 6) == 0; });
}

}  // namespace

uint8_t KeyCodeFromScancode(int scancode) {
  for (const ScancodeKey& key : kScancodeKeys)
    if (key.scancode == scancode) return key.code;
  return 0;
}

// --- Joystick

Joystick::~Joystick() { Close(); }

bool Joystick::Open(int index) {
  Close();
  if (!LoadSdl()) return false;
  handle_ = Sdl().JoystickOpen(index);
  if (!handle_) return false;
  int axes = Sdl().JoystickNumAxes(handle_);
  axes = axes < 0 ? 0 : axes;
  axes_ = static_cast<uint32_t>(axes) < kMaxJoystickAxes ? axes : kMaxJoystickAxes;
  uint32_t rest = static_cast<uint32_t>(axes) - axes_;
  sliders_ = rest < kMaxJoystickSliders ? rest : kMaxJoystickSliders;
  int hats = Sdl().JoystickNumHats(handle_);
  povs_ = hats < 0 ? 0 : (static_cast<uint32_t>(hats) < kMaxJoystickPovs ? hats : kMaxJoystickPovs);
  // Buttons past 64 have no place in the state and are ignored.
  int buttons = Sdl().JoystickNumButtons(handle_);
  buttons_ = buttons < 0 ? 0 : (static_cast<uint32_t>(buttons) < kMaxJoystickButtons ? buttons : kMaxJoystickButtons);
  return true;
}

void Joystick::Close() {
  if (handle_) Sdl().JoystickClose(handle_);
  handle_ = nullptr;
  axes_ = sliders_ = povs_ = buttons_ = 0;
}

bool Joystick::Read(JoystickState& state) {
  if (!handle_ || !Sdl().JoystickGetAttached(handle_)) return false;
  Sdl().JoystickUpdate();
  state = JoystickState();
  for (uint32_t i = 0; i < axes_; ++i) state.axes[i] = ScaleAxis(Sdl().JoystickGetAxis(handle_, static_cast<int>(i)));
  for (uint32_t i = 0; i < sliders_; ++i)
    state.sliders[i] = ScaleAxis(Sdl().JoystickGetAxis(handle_, static_cast<int>(axes_ + i)));
  for (uint32_t i = 0; i < povs_; ++i) state.povs[i] = PovFromHat(Sdl().JoystickGetHat(handle_, static_cast<int>(i)));
  for (uint32_t i = 0; i < buttons_; ++i)
    state.buttons[i] = Sdl().JoystickGetButton(handle_, static_cast<int>(i)) ? 0x80 : 0;
  return true;
}

// --- Keyboard and mouse

InputDevices::InputDevices() = default;
InputDevices::~InputDevices() { Close(); }

bool InputDevices::Open() {
  if (open_) return true;
  sdl_ = !HeadlessWithoutSdl() || JoystickMayBeAttached();
  if (sdl_) {
    // Controllers are optional: without them keyboard and mouse still work.
    if (!LoadSdl() || Sdl().InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
    if (Sdl().InitSubSystem(SDL_INIT_JOYSTICK) == 0) joysticks_ = true;
  }
  open_ = true;
  feed_ = sdl_ ? InputTestFeed::FromEnvironment() : nullptr;
  if (feed_) feed_->Start();
  keys_.clear();
  characters_.clear();
  mouse_ = MouseReport();
  return true;
}

void InputDevices::Close() {
  if (!open_) return;
  feed_.reset();
  if (joysticks_) Sdl().QuitSubSystem(SDL_INIT_JOYSTICK);
  if (sdl_) Sdl().QuitSubSystem(SDL_INIT_EVENTS);
  joysticks_ = false;
  sdl_ = false;
  open_ = false;
}

void InputDevices::Pump() {
  if (!open_) return;
  if (feed_) feed_->Tick();
  // A window without SDL drains nothing of SDL's queue (which then holds
  // only controller events): that is left to this.
  if (!sdl_ || (fed_by_window_ && !local_window_)) return;
  Sdl().PumpEvents();
  SDL_Event events[32];
  static const uint32_t kRanges[][2] = {
      {SDL_KEYDOWN, SDL_TEXTINPUT},
      {SDL_MOUSEMOTION, SDL_MOUSEWHEEL},
  };
  for (const auto& range : kRanges) {
    int n;
    while ((n = Sdl().PeepEvents(events, 32, SDL_GETEVENT, range[0], range[1])) > 0)
      for (int i = 0; i < n; ++i) HandleEvent(events[i]);
  }
  // Controller events carry nothing the state reads do not; drop them so the
  // queue does not fill up.
  Sdl().FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
}

bool InputDevices::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) return true;
      uint8_t code = KeyCodeFromScancode(event.key.keysym.scancode);
      if (code && keys_.size() < kKeyBufferRecords)
        keys_.push_back({code, static_cast<uint8_t>(event.type == SDL_KEYDOWN ? 0x80 : 0)});
      return true;
    }
    case SDL_TEXTINPUT:
      DecodeUtf8(event.text.text, characters_);
      return true;
    case SDL_TEXTEDITING:
      return true;
    case SDL_MOUSEMOTION:
      mouse_.dx += event.motion.xrel;
      mouse_.dy += event.motion.yrel;
      cursor_x_ = event.motion.x;
      cursor_y_ = event.motion.y;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int index = MouseButtonIndex(event.button.button);
      if (index >= 0) held_[index] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
      cursor_x_ = event.button.x;
      cursor_y_ = event.button.y;
      return true;
    }
    case SDL_MOUSEWHEEL: {
      float notches = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      float steps = notches * 120.0f + wheel_rest_;
      int32_t whole = static_cast<int32_t>(std::trunc(steps));
      wheel_rest_ = steps - static_cast<float>(whole);
      mouse_.dz += whole;
      return true;
    }
    default:
      return false;
  }
}

uint32_t InputDevices::ReadKeyboard(KeyRecord* out, uint32_t max) {
  uint32_t n = static_cast<uint32_t>(keys_.size()) < max ? static_cast<uint32_t>(keys_.size()) : max;
  for (uint32_t i = 0; i < n; ++i) out[i] = keys_[i];
  keys_.erase(keys_.begin(), keys_.begin() + n);
  return n;
}

MouseReport InputDevices::ReadMouse() {
  MouseReport report = mouse_;
  for (int i = 0; i < 8; ++i) report.buttons[i] = held_[i];
  mouse_ = MouseReport();
  return report;
}

bool InputDevices::GetCursor(int32_t* x, int32_t* y) const {
  *x = cursor_x_;
  *y = cursor_y_;
  if (!window_ && !local_window_) return true;
  int w = 0, h = 0;
  if (window_) Sdl().GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
  else local_window_->GetClientSize(&w, &h);
  return cursor_x_ >= 0 && cursor_y_ >= 0 && cursor_x_ <= w && cursor_y_ <= h;
}

void InputDevices::SetCursor(int32_t x, int32_t y) {
  cursor_x_ = x;
  cursor_y_ = y;
  if (window_) Sdl().WarpMouseInWindow(static_cast<SDL_Window*>(window_), x, y);
  else if (local_window_) local_window_->WarpLocal(x, y);
}

std::vector<uint32_t> InputDevices::TakeCharacters() {
  std::vector<uint32_t> out;
  out.swap(characters_);
  return out;
}

// Without SDL no key was ever pressed: nothing is toggled, no controller attached.
bool InputDevices::IsToggled(uint8_t code) {
  if (!SdlLoaded() && (HeadlessWithoutSdl() || !LoadSdl())) return false;
  SDL_Keymod mods = Sdl().GetModState();
  switch (code) {
    case kKeyCapsLock:
      return (mods & KMOD_CAPS) != 0;
    case kKeyNumLock:
      return (mods & KMOD_NUM) != 0;
    case kKeyScrollLock:
      return (mods & KMOD_SCROLL) != 0;
    default:
      return false;
  }
}

int InputDevices::CountJoysticks() {
  if (!SdlLoaded() && (HeadlessWithoutSdl() || !LoadSdl())) return 0;
  int n = Sdl().NumJoysticks();
  return n < 0 ? 0 : n;
}

}  // namespace plat
