// The input object: device polls, the events they fire, touch emulation,
// joystick records and the key-to-character table.
#include "app/input/input.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/core/log.h"
#include "platform/clock.h"

namespace {

// Seconds of the high-resolution clock.
float HiResSeconds() { return static_cast<float>(static_cast<double>(plat::MonotonicNanos()) / 1e9); }

QEN_String FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
QEN_String FormatText(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return QEN_String(text);
}

bool PovMatches(uint32_t pov, uint32_t a, uint32_t b, uint32_t c) { return pov == a || pov == b || pov == c; }

// The POV angles that count for each pad direction (UP, DOWN, LEFT, RIGHT).
constexpr uint32_t kDirectionPovs[4][3] = {
    {0, 4500, 31500}, {13500, 18000, 22500}, {22500, 27000, 31500}, {4500, 9000, 13500}};
constexpr uint32_t kDirectionBits[6] = {PAD_BIT_UP, PAD_BIT_DOWN, PAD_BIT_LEFT,
                                        PAD_BIT_RIGHT, PAD_BIT_INSIDE, PAD_BIT_OUTSIDE};

struct CharacterRow {
  uint8_t first, last;
  const char* characters;  // one per code of the row
};

// Key codes with their characters; control values are the CHAR_* constants.
constexpr CharacterRow kCharacterRows[] = {
    {1, 1, "\x1b"},
    {2, 11, "1234567890"},
    {12, 28, "-=\x08\x09QWERTYUIOP[]\x0d"},
    {30, 41, "ASDFGHJKL;'`"},
    {43, 53, "\\ZXCVBNM,./"},
    {55, 55, "*"},
    {57, 57, " "},
    {71, 83, "789-456+1230."},
    {141, 141, "="},
    {145, 147, "@:_"},
    {156, 156, "\x0d"},
    {179, 179, ","},
    {181, 181, "/"},
    {199, 201, "\x05\x10\x0b"},
    {203, 203, "\x0e"},
    {205, 205, "\x0f"},
    {207, 211, "\x06\x11\x0c\x0a\x07"},
    {234, 234, "*"},
    {236, 240, "\x12-+./"},
    {242, 247, "\x10\x0b\x0e\x0f\x11\x0c"},
};

struct CharacterTable {
  uint8_t entries[248] = {};
  CharacterTable() {
    for (const CharacterRow& row : kCharacterRows)
      for (int code = row.first; code <= row.last; ++code)
        entries[code] = static_cast<uint8_t>(row.characters[code - row.first]);
  }
};

const CharacterTable& Characters() {
  static const CharacterTable table;
  return table;
}

const char* const kEventNames[INPUT_EVENT_CHAR + 1] = {
    "MOUSELEFTPRESS", "MOUSELEFTRELEASE", "MOUSERIGHTPRESS", "MOUSERIGHTRELEASE",
    "MOUSEBUTTONEPRESS", "MOUSEBUTTONRELEASE", "MOUSEDBLLEFT", "MOUSEDBLRIGHT",
    "MOUSEMOVE", "MOUSEWHEEL", "TOUCHSTART", "TOUCHMOVE", "TOUCHEND",
    "KEYPRESS", "KEYRELEASE", "CHAR"};

bool KeyHeld(const uint8_t* keys, int32_t code) { return code >= 0 && code < 256 && keys[code] != 0; }

}  // namespace

Input::Input() = default;

Input::~Input() { Shutdown(); }

// --- Life cycle

bool Input::Init(void* /*instance*/, void* window, bool /*full_screen*/) {
  device_flags = INPUT_DEVICE_KEYBOARD | INPUT_DEVICE_MOUSE | INPUT_DEVICE_JOYSTICK;
  error_ = QEN_String();
  active = false;
  window_ = window;
  if (!devices_.Open()) {
    error_ = QEN_String("DirectInput8Create fail! :: ");
    return false;
  }
  open_ = true;
  devices_.SetWindow(window);
  active = true;
  AcquireKeyboard();
  AcquireMouse();
  RefreshJoysticks();
  ClearKeys();
  ClearMouseState();
  ClearJoystickStates();
  characters_.clear();
  devices_.TakeCharacters();
  if (events_.GetEventCount() == 0) events_.Init(INPUT_EVENT_COUNT);
  else events_.Resize(INPUT_EVENT_COUNT);
  return true;
}

void Input::Shutdown() {
  touches_.clear();
  for (JoystickRecord& record : joysticks_) ReleaseJoystick(record);
  joystick_count = 0;
  if (open_) devices_.Close();
  open_ = false;
  active = false;
}

void Input::ReleaseJoystick(JoystickRecord& record) {
  record.ReleaseEffects();
  record.device.reset();
  record.present = false;
}

// Keyboard and mouse always exist once initialised; acquiring them cannot fail here.
bool Input::AcquireKeyboard() { return open_; }
bool Input::AcquireMouse() { return open_; }

bool Input::AcquireJoysticks() {
  for (uint32_t i = 0; i < JoystickWalkCount(); ++i)
    if (!joysticks_[i].device) return false;
  return true;
}

// --- Events

void Input::Fire(int32_t event, const QEN_String& text) {
  if (events_.GetEventCount() == 0) return;
  events_.Fire(event, text, false, 0);
}

void Input::FireInt(int32_t event, int32_t value) { Fire(event, FormatText("@I%d", value)); }

void Input::FirePair(int32_t event, int32_t first, int32_t second) {
  Fire(event, FormatText("@I%d|@I%d", first, second));
}

// --- Mouse

void Input::PumpDevices() {
  if (open_) devices_.Pump();
}

bool Input::PollMouse() {
  if (!open_) return false;
  devices_.Pump();
  plat::MouseReport report = devices_.ReadMouse();
  int32_t x = 0, y = 0;
  if (devices_.GetCursor(&x, &y) || capture) {
    mouse_x = x;
    mouse_y = y;
  }
  offset_x = report.dx;
  offset_y = report.dy;
  offset_z = (report.dz > -64 && report.dz < 64) ? 0 : report.dz;
  for (int i = 0; i < 8; ++i) mouse_buttons_[i] = (report.buttons[i] & 0x80) != 0;
  float now = HiResSeconds();

  if (mouse_x != previous_x_ || mouse_y != previous_y_) {
    int32_t dx = mouse_x - previous_x_, dy = mouse_y - previous_y_;
    previous_x_ = mouse_x;
    previous_y_ = mouse_y;
    FirePair(INPUT_EVENT_MOUSEMOVE, dx, dy);
    if (mouse_buttons_[0]) TouchMove(1, mouse_x, mouse_y, wheel, now);
  }

  wheel += offset_z;
  if (wheel != previous_wheel_) {
    offset_z = wheel - previous_wheel_;
    FireInt(INPUT_EVENT_MOUSEWHEEL, offset_z);
    previous_wheel_ = wheel;
  }

  if (mouse_buttons_[0] && !previous_buttons_[0]) {
    Fire(INPUT_EVENT_MOUSELEFTPRESS, QEN_String());
    TouchStart(1, mouse_x, mouse_y, wheel, now);
  } else if (!mouse_buttons_[0] && previous_buttons_[0]) {
    Fire(INPUT_EVENT_MOUSELEFTRELEASE, QEN_String());
    TouchEnd(1);
  }
  if (mouse_buttons_[1] && !previous_buttons_[1]) Fire(INPUT_EVENT_MOUSERIGHTPRESS, QEN_String());
  else if (!mouse_buttons_[1] && previous_buttons_[1]) Fire(INPUT_EVENT_MOUSERIGHTRELEASE, QEN_String());

  for (int i = 0; i < 8; ++i) {
    if (mouse_buttons_[i] == previous_buttons_[i]) continue;
    previous_buttons_[i] = mouse_buttons_[i];
    FireInt(mouse_buttons_[i] ? INPUT_EVENT_MOUSEBUTTONPRESS : INPUT_EVENT_MOUSEBUTTONRELEASE, i);
  }

  if (double_left) {
    double_left = false;
    Fire(INPUT_EVENT_MOUSEDBLLEFT, QEN_String());
  }
  if (double_right) {
    double_right = false;
    Fire(INPUT_EVENT_MOUSEDBLRIGHT, QEN_String());
  }
  return true;
}

void Input::ClearMouseState() {
  mouse_x = mouse_y = wheel = 0;
  offset_x = offset_y = offset_z = 0;
  for (int i = 0; i < 8; ++i) mouse_buttons_[i] = previous_buttons_[i] = false;
  double_left = double_right = false;
  previous_x_ = previous_y_ = previous_wheel_ = 0;
}

void Input::SetMousePos(int32_t x, int32_t y, bool quiet) {
  mouse_x = x;
  mouse_y = y;
  if (quiet) {
    previous_x_ = x;
    previous_y_ = y;
  }
  devices_.SetCursor(x, y);
}

// --- Touch emulation

int32_t Input::RenderX(int32_t x) const {
  return static_cast<int32_t>((static_cast<float>(x) - render_offset_x) / render_scale_x);
}
int32_t Input::RenderY(int32_t y) const {
  return static_cast<int32_t>((static_cast<float>(y) - render_offset_y) / render_scale_y);
}

void Input::TouchStart(int32_t id, int32_t x, int32_t y, int32_t z, float time) {
  if (touches_.count(id)) return;
  TouchRecord record;
  record.id = id;
  record.x = x;
  record.y = y;
  record.z = z;
  record.time = time;
  touches_[id] = record;
  Fire(INPUT_EVENT_TOUCHSTART, FormatText("%d|@I%d|@I%d|@I%d|@F%f", id, RenderX(x), RenderY(y), z, time));
}

void Input::TouchMove(int32_t id, int32_t x, int32_t y, int32_t z, float time) {
  auto found = touches_.find(id);
  if (found == touches_.end()) return;
  TouchRecord& r = found->second;
  r.step_x = x - r.x;
  r.step_y = y - r.y;
  r.step_z = z - r.z;
  r.x = x;
  r.y = y;
  r.z = z;
  r.time = time;
  Fire(INPUT_EVENT_TOUCHMOVE, FormatText("%d|@I%d|@I%d|@I%d|@I%d|@I%d|@I%d|@F%f", id, RenderX(x), RenderY(y),
                                         z, r.step_x, r.step_y, r.step_z, time));
}

void Input::TouchEnd(int32_t id) {
  auto found = touches_.find(id);
  if (found == touches_.end()) return;
  TouchRecord r = found->second;
  touches_.erase(found);
  Fire(INPUT_EVENT_TOUCHEND, FormatText("%d|@I%d|@I%d|@I%d|@F%f", id, RenderX(r.x), RenderY(r.y), r.z, r.time));
}

const TouchRecord* Input::GetTouch(int32_t /*index*/) {
  shared_touch_ = TouchRecord();
  shared_touch_.x = mouse_x;
  shared_touch_.y = mouse_y;
  shared_touch_.step_x = offset_x;
  shared_touch_.step_y = offset_y;
  return &shared_touch_;
}

// --- Keyboard

bool Input::PollKeyboard(bool fire) {
  if (!open_) return false;
  devices_.Pump();
  plat::KeyRecord records[plat::kKeyBufferRecords];
  uint32_t n = devices_.ReadKeyboard(records, plat::kKeyBufferRecords);
  // Typed characters stand in for the window procedure's character messages.
  for (uint32_t character : devices_.TakeCharacters()) QueueChar(character);
  if (!fire) return true;
  for (uint32_t i = 0; i < n; ++i) SetKeyState(records[i].code, (records[i].data & 0x80) != 0);
  while (!characters_.empty() && !hold_characters) {
    uint32_t character = characters_.front();
    characters_.pop_front();
    FireInt(INPUT_EVENT_CHAR, static_cast<int32_t>(character));
  }
  return true;
}

void Input::SetKeyState(int32_t code, bool down) {
  if (code < 0 || code > 255) return;
  if ((keys[code] != 0) == down) return;
  keys[code] = down ? 1 : 0;
  FireInt(down ? INPUT_EVENT_KEYPRESS : INPUT_EVENT_KEYRELEASE, code);
}

void Input::PressKey(int32_t code, bool fire) {
  if (code < 0 || code > 255 || keys[code]) return;
  keys[code] = 1;
  if (fire) FireInt(INPUT_EVENT_KEYPRESS, code);
}

void Input::ReleaseKey(int32_t code, bool fire) {
  if (code < 0 || code > 255 || !keys[code]) return;
  keys[code] = 0;
  if (fire) FireInt(INPUT_EVENT_KEYRELEASE, code);
}

void Input::QueueChar(uint32_t code) { characters_.push_front(code); }

bool Input::PopChar(uint32_t* code) {
  if (characters_.empty()) return false;
  *code = characters_.back();
  characters_.pop_back();
  return true;
}

void Input::ClearKeys() {
  for (uint8_t& key : keys) key = 0;
}

int32_t Input::FirstPressedKey(int32_t from, int32_t to) const {
  if (from < 0) from = 0;
  if (to > 255) to = 255;
  for (int32_t code = from; code <= to; ++code)
    if (keys[code]) return code;
  return -1;
}

bool Input::IsKeyToggled(int32_t code) const {
  return code >= 0 && code < 256 && plat::InputDevices::IsToggled(static_cast<uint8_t>(code));
}

uint32_t Input::GetScanChar(int32_t code) {
  return code >= 0 && code < 248 ? Characters().entries[code] : 0;
}

uint32_t Input::ScanToChar(int32_t code, uint32_t flags) {
  uint32_t c = GetScanChar(code);
  bool shift = (flags & 1) != 0, caps = (flags & 2) != 0;
  if (c == 0) return 0;
  if (c >= 48 && c <= 57) return shift ? c - 16 : c;
  if (c >= 65 && c <= 90) return (caps != shift) ? c : c + 32;
  if (c >= 32 && c <= 64) return shift ? c - 16 : c;
  return c;
}

// --- Joysticks

int32_t Input::RefreshJoysticks() {
  if (device_flags & INPUT_DEVICE_EXTERNAL_JOYSTICKS) return 1;
  for (JoystickRecord& record : joysticks_) record.present = false;
  for (uint32_t i = 0; i < JoystickWalkCount(); ++i) ReleaseJoystick(joysticks_[i]);
  joystick_count = 0;
  int attached = plat::InputDevices::CountJoysticks();
  for (int i = 0; i < attached && joystick_count < kMaxJoysticks; ++i) {
    auto device = std::make_unique<plat::Joystick>();
    if (!device->Open(i)) continue;
    JoystickRecord& record = joysticks_[joystick_count++];
    record.device = std::move(device);
  }
  for (uint32_t i = 0; i < joystick_count; ++i) {
    JoystickRecord& record = joysticks_[i];
    plat::Joystick& device = *record.device;
    record.present = true;
    record.caps = 0;
    for (uint32_t& pov : record.povs) pov = plat::kPovCentred;
    record.axis_count = device.AxisCount() + device.SliderCount();
    record.slider_count = device.SliderCount();
    record.pov_count = device.PovCount();
    record.button_count = device.ButtonCount();
    // Axes and sliders report positions (aspect bits 0x40 and 0x100).
    for (uint32_t axis = 0; axis < device.AxisCount(); ++axis) record.caps |= (1u << axis) | 0x40 | 0x100;
    if (device.SliderCount()) record.caps |= 0x40 | 0x100;
  }
  Fire(INPUT_EVENT_JOYDEVCHANGE, QEN_String());
  return static_cast<int32_t>(joystick_count);
}

bool Input::PollJoysticks() {
  for (uint32_t i = 0; i < JoystickWalkCount(); ++i) {
    JoystickRecord& record = joysticks_[i];
    if (!record.device) continue;
    plat::JoystickState state;
    if (!record.device->Read(state)) return false;
    float incoming[9] = {};
    for (int k = 0; k < 6; ++k) incoming[k] = static_cast<float>(state.axes[k]);
    for (int group = 0; group < 3; ++group) {
      bool changed = false;
      for (int k = 0; k < 3; ++k) changed |= record.values[group * 3 + k] != incoming[group * 3 + k];
      if (!changed) continue;
      for (int k = 0; k < 3; ++k) record.values[group * 3 + k] = incoming[group * 3 + k];
      FirePair(INPUT_EVENT_JOYAXISCHANGE, static_cast<int32_t>(i), group);
    }
    // This device reports no angular velocity, acceleration, force or torque.
    for (int k = 9; k < 24; ++k) record.values[k] = 0.0f;
    uint32_t buttons = record.button_count < plat::kMaxJoystickButtons ? record.button_count
                                                                       : plat::kMaxJoystickButtons;
    for (uint32_t b = 0; b < buttons; ++b) {
      uint8_t pressed = (state.buttons[b] & 0x80) ? 1 : 0;
      if (pressed == record.buttons[b]) continue;
      record.buttons[b] = pressed;
      FirePair(pressed ? INPUT_EVENT_JOYBUTTONPRESS : INPUT_EVENT_JOYBUTTONRELEASE, static_cast<int32_t>(i),
               static_cast<int32_t>(b));
    }
    uint32_t povs = record.pov_count < plat::kMaxJoystickPovs ? record.pov_count : plat::kMaxJoystickPovs;
    for (uint32_t p = 0; p < povs; ++p) {
      if (state.povs[p] == record.povs[p]) continue;
      record.povs[p] = state.povs[p];
      FirePair(INPUT_EVENT_JOYPOVCHANGE, static_cast<int32_t>(i), static_cast<int32_t>(p));
    }
  }
  return true;
}

void Input::ClearJoystickStates() {
  for (JoystickRecord& record : joysticks_) {
    for (float& value : record.values) value = 0.0f;
    for (uint8_t& button : record.buttons) button = 0;
  }
}

const JoystickRecord* Input::Present(int32_t joystick) const {
  if (joystick < 0 || joystick >= static_cast<int32_t>(kMaxJoysticks)) return nullptr;
  return joysticks_[joystick].present ? &joysticks_[joystick] : nullptr;
}

bool Input::IsJoyUp(int32_t joystick, bool use_axes) const {
  const JoystickRecord* r = Present(joystick);
  if (!r) return false;
  return (use_axes && r->values[1] <= -500) || (r->pov_count && PovMatches(r->povs[0], 0, 4500, 31500));
}

bool Input::IsJoyDown(int32_t joystick, bool use_axes) const {
  const JoystickRecord* r = Present(joystick);
  if (!r) return false;
  return (use_axes && r->values[1] >= 500) || (r->pov_count && PovMatches(r->povs[0], 13500, 18000, 22500));
}

bool Input::IsJoyLeft(int32_t joystick, bool use_axes) const {
  const JoystickRecord* r = Present(joystick);
  if (!r) return false;
  return (use_axes && r->values[0] <= -500) || (r->pov_count && PovMatches(r->povs[0], 22500, 27000, 31500));
}

bool Input::IsJoyRight(int32_t joystick, bool use_axes) const {
  const JoystickRecord* r = Present(joystick);
  if (!r) return false;
  return (use_axes && r->values[0] >= 500) || (r->pov_count && PovMatches(r->povs[0], 4500, 9000, 13500));
}

uint8_t Input::IsJoyButton(int32_t joystick, int32_t button) const {
  const JoystickRecord* r = Present(joystick);
  if (!r || button < 0 || button >= static_cast<int32_t>(plat::kMaxJoystickButtons)) return 0;
  return r->buttons[button];
}

float Input::DeadZoned(int32_t joystick, int axis) const {
  const JoystickRecord* r = Present(joystick);
  if (!r) return 0.0f;
  float value = r->values[axis];
  return (value >= 250 || value < -250) ? value : 0.0f;
}

// --- Pads

void Input::InitPad(Pad& pad) {
  uint64_t mask = pad.type_mask;
  pad = Pad();
  pad.type_mask = mask;
  const int32_t directions[6] = {200, 208, 203, 205, 255, 255};
  for (int d = 0; d < 6; ++d) {
    pad.direction_keys[d][0] = directions[d];
    pad.direction_modes[d][0] = PAD_MODE_KEYBOARD;
  }
  for (uint32_t b = 0; b < kPadButtons; ++b) pad.button_modes[0][b] = PAD_MODE_KEYBOARD;
  pad.button_keys[0][0] = 57;
  pad.button_keys[0][1] = 28;
  for (int a = 0; a < 3; ++a) pad.axis_modes[a][0] = PAD_MODE_MOUSE;
  for (int j = 0; j < 4; ++j) pad.joystick_index[j] = j;
}

uint32_t Input::RefreshPad(Pad& pad) {
  pad.buttons = 0;
  float steps[3] = {0, 0, 0};
  const int32_t mouse_offsets[3] = {offset_x, offset_y, offset_z};
  auto joystick_of = [&pad](int32_t mode) { return pad.joystick_index[mode - PAD_MODE_JOYSTICK1]; };
  auto is_joystick = [](int32_t mode) { return mode >= PAD_MODE_JOYSTICK1 && mode <= PAD_MODE_JOYSTICK4; };
  for (uint32_t set = 0; set < kPadSets; ++set) {
    for (int d = 0; d < 6; ++d) {
      int32_t mode = pad.direction_modes[d][set], key = pad.direction_keys[d][set];
      bool on = false;
      if (mode == PAD_MODE_KEYBOARD) {
        on = KeyHeld(keys, key);
      } else if (d < 4 && mode == PAD_MODE_MOUSE) {
        on = key >= 0 && key < 8 && mouse_buttons_[key];
      } else if (d < 4 && is_joystick(mode)) {
        const JoystickRecord* r = Present(joystick_of(mode));
        on = r && r->pov_count && PovMatches(r->povs[0], kDirectionPovs[d][0], kDirectionPovs[d][1],
                                             kDirectionPovs[d][2]);
      }
      if (on) pad.buttons |= kDirectionBits[d];
    }
    for (uint32_t b = 0; b < kPadButtons; ++b) {
      int32_t mode = pad.button_modes[set][b], key = pad.button_keys[set][b];
      bool on = false;
      if (mode == PAD_MODE_KEYBOARD) on = KeyHeld(keys, key);
      else if (mode == PAD_MODE_MOUSE) on = key == 9 ? offset_z > 0 : key == 8 ? offset_z < 0 : (key >= 0 && key < 8 && mouse_buttons_[key]);
      else if (is_joystick(mode)) on = IsJoyButton(joystick_of(mode), key) != 0;
      if (on) pad.buttons |= 1u << (6 + b);
    }
    for (int a = 0; a < 3; ++a) {
      int32_t mode = pad.axis_modes[a][set];
      if (mode == PAD_MODE_KEYBOARD) {
        if (KeyHeld(keys, pad.axis_keys[a][set][0])) steps[a] -= 1000;
        else if (KeyHeld(keys, pad.axis_keys[a][set][1])) steps[a] += 1000;
      } else if (mode == PAD_MODE_MOUSE) {
        steps[a] += 250.0f * static_cast<float>(mouse_offsets[a]);
      } else if (is_joystick(mode)) {
        steps[a] += DeadZoned(joystick_of(mode), a);
      }
    }
  }
  pad.step_x = steps[0];
  pad.step_y = steps[1];
  pad.step_z = steps[2];
  pad.x += pad.step_x;
  pad.y += pad.step_y;
  pad.z += pad.step_z;
  return pad.buttons;
}

void Input::ReleasePadKeys(const Pad& pad, uint32_t which) {
  auto release = [this](int32_t key) {
    if (key >= 0 && key < 256) keys[key] = 0;
  };
  for (uint32_t set = 0; set < kPadSets; ++set) {
    if (which & 2)
      for (int d = 0; d < 6; ++d) release(pad.direction_keys[d][set]);
    if (which & 1)
      for (uint32_t b = 0; b < kPadButtons; ++b) release(pad.button_keys[set][b]);
  }
}

void Input::DoEvent(const char* name, const QEN_String& text) {
  Log("INPUT_DOEVENT %s %s", name, text.CStr());
  for (int32_t event = 0; event <= INPUT_EVENT_CHAR; ++event) {
    if (std::strcmp(name, kEventNames[event]) == 0) {
      Fire(event, text);
      return;
    }
  }
  Log("Input::DoEvent - event <%s> unknown", name);
}
