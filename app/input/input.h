// The game's input object: keyboard, mouse and up to 16 game controllers read
// once per update, turned into the numbered input events scripts subscribe to,
// the tables the input natives read, one touch point emulated by the left
// mouse button, and virtual pads that combine keys, buttons and axes.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "api/input/pad.h"
#include "events/event_manager.h"
#include "foundation/core/qen_string.h"
#include "platform/haptic.h"
#include "platform/input_devices.h"

enum InputEvent : int32_t {
  INPUT_EVENT_MOUSELEFTPRESS = 0,
  INPUT_EVENT_MOUSELEFTRELEASE = 1,
  INPUT_EVENT_MOUSERIGHTPRESS = 2,
  INPUT_EVENT_MOUSERIGHTRELEASE = 3,
  INPUT_EVENT_MOUSEBUTTONPRESS = 4,
  INPUT_EVENT_MOUSEBUTTONRELEASE = 5,
  INPUT_EVENT_MOUSEDBLLEFT = 6,
  INPUT_EVENT_MOUSEDBLRIGHT = 7,
  INPUT_EVENT_MOUSEMOVE = 8,
  INPUT_EVENT_MOUSEWHEEL = 9,
  INPUT_EVENT_TOUCHSTART = 10,
  INPUT_EVENT_TOUCHMOVE = 11,
  INPUT_EVENT_TOUCHEND = 12,
  INPUT_EVENT_KEYPRESS = 13,
  INPUT_EVENT_KEYRELEASE = 14,
  INPUT_EVENT_CHAR = 15,
  INPUT_EVENT_JOYBUTTONPRESS = 16,
  INPUT_EVENT_JOYBUTTONRELEASE = 17,
  INPUT_EVENT_JOYAXISCHANGE = 18,
  INPUT_EVENT_JOYPOVCHANGE = 19,
  INPUT_EVENT_JOYDEVCHANGE = 20,
  INPUT_EVENT_COUNT = 21,
};

enum InputDeviceFlag : uint32_t {
  INPUT_DEVICE_KEYBOARD = 1,
  INPUT_DEVICE_MOUSE = 2,
  INPUT_DEVICE_JOYSTICK = 8,
  INPUT_DEVICE_EXTERNAL_JOYSTICKS = 0x10,  // another source fills the joystick list
};

enum PadMode : int32_t {
  PAD_MODE_KEYBOARD = 1,
  PAD_MODE_MOUSE = 5,
  PAD_MODE_JOYSTICK1 = 9,
  PAD_MODE_JOYSTICK4 = 12,
};

constexpr uint32_t kMaxJoysticks = 16;

struct TouchRecord {
  int32_t id = 0, x = 0, y = 0, z = 0;
  int32_t step_x = 0, step_y = 0, step_z = 0;
  float time = 0.0f;
};

class QEN_InputEFFHandle;

struct JoystickRecord {
  // A script's empty effect set holds at most this many slots.
  static constexpr uint32_t kMaxEffectSlots = 65536;
  std::unique_ptr<plat::Joystick> device;  // null while the slot is empty
  int32_t type = 0, channel = 0;
  uint32_t caps = 0;
  uint32_t slider_count = 0, pov_count = 0, button_count = 0, axis_count = 0;
  // X, Y, Z; rotations; velocities; angular velocities; accelerations;
  // angular accelerations; forces; torques.
  float values[24] = {};
  uint8_t buttons[plat::kMaxJoystickButtons] = {};
  uint32_t povs[plat::kMaxJoystickPovs] = {};
  std::vector<void*> effects;  // force-feedback handles made on this joystick
  // Opened by the first effect load; a test may put its own device here.
  std::unique_ptr<plat::Haptic> haptic;
  // Force-feedback handles (ff_effect.cpp): a name already listed gains a
  // share; null without a force-feedback device or a readable file.
  QEN_InputEFFHandle* LoadEffect(const QEN_String& folder, const QEN_String& name);
  QEN_InputEFFHandle* NewEffectHandle(const QEN_String& name, uint32_t count);
  // Each listed handle once, last to first, then the device goes.
  void ReleaseEffects();
  // Frees what shares kept listed: handles never outlive their joystick.
  ~JoystickRecord();
  bool present = false;
};

// Pad directions, in the order of the direction tables.
enum PadDirection : int32_t { PAD_UP = 0, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_INSIDE, PAD_OUTSIDE };

enum PadButtonBit : uint32_t {
  PAD_BIT_LEFT = 1u << 0,
  PAD_BIT_RIGHT = 1u << 1,
  PAD_BIT_UP = 1u << 2,
  PAD_BIT_DOWN = 1u << 3,
  PAD_BIT_INSIDE = 1u << 4,
  PAD_BIT_OUTSIDE = 1u << 5,
};

class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool Init(void* instance, void* window, bool full_screen);
  void Shutdown();
  bool AcquireKeyboard();
  bool AcquireMouse();
  bool AcquireJoysticks();
  bool PollMouse();
  // Lets the devices take their events without reading any state (a paused game).
  void PumpDevices();
  bool PollKeyboard(bool fire);
  bool PollJoysticks();
  int32_t RefreshJoysticks();

  void SetKeyState(int32_t code, bool down);
  void PressKey(int32_t code, bool fire);
  void ReleaseKey(int32_t code, bool fire);
  void QueueChar(uint32_t code);
  bool HasQueuedChars() const { return !characters_.empty(); }
  // The oldest queued character; false when none waits.
  bool PopChar(uint32_t* code);
  void ClearChars() { characters_.clear(); }
  // While set (the debug console is open) the keyboard poll leaves typed
  // characters queued for PopChar instead of firing them.
  bool hold_characters = false;
  void ClearKeys();
  void ClearMouseState();
  void ClearJoystickStates();
  int32_t FirstPressedKey(int32_t from, int32_t to) const;
  bool IsKeyToggled(int32_t code) const;
  static uint32_t ScanToChar(int32_t code, uint32_t flags);
  static uint32_t GetScanChar(int32_t code);
  void SetMousePos(int32_t x, int32_t y, bool quiet);
  int32_t GetTouchCount() const { return mouse_buttons_[0] ? 1 : 0; }
  const TouchRecord* GetTouch(int32_t index);

  bool IsJoyUp(int32_t joystick, bool use_axes) const;
  bool IsJoyDown(int32_t joystick, bool use_axes) const;
  bool IsJoyLeft(int32_t joystick, bool use_axes) const;
  bool IsJoyRight(int32_t joystick, bool use_axes) const;
  uint8_t IsJoyButton(int32_t joystick, int32_t button) const;
  float GetJoyAxisX(int32_t joystick) const { return DeadZoned(joystick, 0); }
  float GetJoyAxisY(int32_t joystick) const { return DeadZoned(joystick, 1); }
  float GetJoyAxisZ(int32_t joystick) const { return DeadZoned(joystick, 2); }

  void InitPad(Pad& pad);
  uint32_t RefreshPad(Pad& pad);
  void ReleasePadKeys(const Pad& pad, uint32_t which);
  void DoEvent(const char* name, const QEN_String& text);

  EventManager& Events() { return events_; }
  plat::InputDevices& Devices() { return devices_; }
  JoystickRecord& Joystick(uint32_t index) { return joysticks_[index % kMaxJoysticks]; }
  const QEN_String& GetError() const { return error_; }

  // Copied from the renderer by the creator.
  int32_t reference_width = 0, reference_height = 0;
  float render_offset_x = 0, render_offset_y = 0;
  float render_scale_x = 1, render_scale_y = 1;

  uint32_t joystick_count = 0;  // also written through SP_INPUT_NUM_JOYSTICKS
  bool active = false;
  uint32_t device_flags = 0;

  int32_t mouse_x = 0, mouse_y = 0, wheel = 0;
  int32_t offset_x = 0, offset_y = 0, offset_z = 0;
  bool mouse_buttons_[8] = {};
  bool double_left = false, double_right = false;
  bool capture = false;
  uint8_t keys[256] = {};

 private:
  void Fire(int32_t event, const QEN_String& text);
  void FireInt(int32_t event, int32_t value);
  void FirePair(int32_t event, int32_t first, int32_t second);
  void TouchStart(int32_t id, int32_t x, int32_t y, int32_t z, float time);
  void TouchMove(int32_t id, int32_t x, int32_t y, int32_t z, float time);
  void TouchEnd(int32_t id);
  void ReleaseJoystick(JoystickRecord& record);
  const JoystickRecord* Present(int32_t joystick) const;
  float DeadZoned(int32_t joystick, int axis) const;
  int32_t RenderX(int32_t x) const;
  int32_t RenderY(int32_t y) const;
  uint32_t JoystickWalkCount() const { return joystick_count < kMaxJoysticks ? joystick_count : kMaxJoysticks; }

  plat::InputDevices devices_;
  bool open_ = false;
  QEN_String error_;
  JoystickRecord joysticks_[kMaxJoysticks];
  std::map<int32_t, TouchRecord> touches_;
  EventManager events_;
  std::deque<uint32_t> characters_;
  int32_t previous_x_ = 0, previous_y_ = 0, previous_wheel_ = 0;
  bool previous_buttons_[8] = {};
  TouchRecord shared_touch_;
  void* window_ = nullptr;
};
