// The Input family: keyboard, mouse (also the one touch point), joysticks,
// the pending characters and the input events. The natives read and write the
// game's input tables through the input host and never poll a device; every
// number a script passes is checked against the table it indexes.
#include <cmath>
#include <string>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/input/input_host.h"
#include "api/input/pad_natives.h"
#include "events/event_manager.h"
#include "script/runtime/script_host.h"

namespace {

using native_args::Int;
using native_args::Register;
using native_args::ReturnBool;
using native_args::ReturnFloat;
using native_args::ReturnInt;
using native_args::UInt;

struct InputConstant {
  const char* name;
  int32_t value;
};

// Keyboard scan codes; KEY_BACK is not the backspace key.
constexpr InputConstant kKeyConstants[] = {
    {"KEY_BACK", 158},
    {"KEY_ESCAPE", 1},
    {"KEY_1", 2},
    {"KEY_2", 3},
    {"KEY_3", 4},
    {"KEY_4", 5},
    {"KEY_5", 6},
    {"KEY_6", 7},
    {"KEY_7", 8},
    {"KEY_8", 9},
    {"KEY_9", 10},
    {"KEY_0", 11},
    {"KEY_MINUS", 12},
    {"KEY_EQUALS", 13},
    {"KEY_BACKSPACE", 14},
    {"KEY_TAB", 15},
    {"KEY_Q", 16},
    {"KEY_W", 17},
    {"KEY_E", 18},
    {"KEY_R", 19},
    {"KEY_T", 20},
    {"KEY_Y", 21},
    {"KEY_U", 22},
    {"KEY_I", 23},
    {"KEY_O", 24},
    {"KEY_P", 25},
    {"KEY_LBRACKET", 26},
    {"KEY_RBRACKET", 27},
    {"KEY_RETURN", 28},
    {"KEY_ENTER", 28},
    {"KEY_LCONTROL", 29},
    {"KEY_A", 30},
    {"KEY_S", 31},
    {"KEY_D", 32},
    {"KEY_F", 33},
    {"KEY_G", 34},
    {"KEY_H", 35},
    {"KEY_J", 36},
    {"KEY_K", 37},
    {"KEY_L", 38},
    {"KEY_SEMICOLON", 39},
    {"KEY_APOSTROPHE", 40},
    {"KEY_GRAVE", 41},
    {"KEY_LSHIFT", 42},
    {"KEY_BACKSLASH", 43},
    {"KEY_Z", 44},
    {"KEY_X", 45},
    {"KEY_C", 46},
    {"KEY_V", 47},
    {"KEY_B", 48},
    {"KEY_N", 49},
    {"KEY_M", 50},
    {"KEY_COMMA", 51},
    {"KEY_PERIOD", 52},
    {"KEY_SLASH", 53},
    {"KEY_RSHIFT", 54},
    {"KEY_MULTIPLY", 55},
    {"KEY_LMENU", 56},
    {"KEY_SPACE", 57},
    {"KEY_CAPITAL", 58},
    {"KEY_F1", 59},
    {"KEY_F2", 60},
    {"KEY_F3", 61},
    {"KEY_F4", 62},
    {"KEY_F5", 63},
    {"KEY_F6", 64},
    {"KEY_F7", 65},
    {"KEY_F8", 66},
    {"KEY_F9", 67},
    {"KEY_F10", 68},
    {"KEY_NUMLOCK", 69},
    {"KEY_SCROLL", 70},
    {"KEY_NUMPAD7", 71},
    {"KEY_NUMPAD8", 72},
    {"KEY_NUMPAD9", 73},
    {"KEY_SUBTRACT", 74},
    {"KEY_NUMPAD4", 75},
    {"KEY_NUMPAD5", 76},
    {"KEY_NUMPAD6", 77},
    {"KEY_ADD", 78},
    {"KEY_NUMPAD1", 79},
    {"KEY_NUMPAD2", 80},
    {"KEY_NUMPAD3", 81},
    {"KEY_NUMPAD0", 82},
    {"KEY_DECIMAL", 83},
    {"KEY_OEM_102", 86},
    {"KEY_F11", 87},
    {"KEY_F12", 88},
    {"KEY_F13", 100},
    {"KEY_F14", 101},
    {"KEY_F15", 102},
    {"KEY_KANA", 112},
    {"KEY_ABNT_C1", 115},
    {"KEY_CONVERT", 121},
    {"KEY_NOCONVERT", 123},
    {"KEY_YEN", 125},
    {"KEY_ABNT_C2", 126},
    {"KEY_NUMPADEQUALS", 141},
    {"KEY_PREVTRACK", 144},
    {"KEY_AT", 145},
    {"KEY_COLON", 146},
    {"KEY_UNDERLINE", 147},
    {"KEY_KANJI", 148},
    {"KEY_STOP", 149},
    {"KEY_AX", 150},
    {"KEY_UNLABELED", 151},
    {"KEY_NEXTTRACK", 153},
    {"KEY_NUMPADENTER", 156},
    {"KEY_RCONTROL", 157},
    {"KEY_MUTE", 160},
    {"KEY_CALCULATOR", 161},
    {"KEY_PLAYPAUSE", 162},
    {"KEY_MEDIASTOP", 164},
    {"KEY_VOLUMEDOWN", 174},
    {"KEY_VOLUMEUP", 176},
    {"KEY_WEBHOME", 178},
    {"KEY_NUMPADCOMMA", 179},
    {"KEY_DIVIDE", 181},
    {"KEY_SYSRQ", 183},
    {"KEY_RMENU", 184},
    {"KEY_PAUSE", 197},
    {"KEY_HOME", 199},
    {"KEY_UP", 200},
    {"KEY_PRIOR", 201},
    {"KEY_LEFT", 203},
    {"KEY_RIGHT", 205},
    {"KEY_END", 207},
    {"KEY_DOWN", 208},
    {"KEY_NEXT", 209},
    {"KEY_INSERT", 210},
    {"KEY_DELETE", 211},
    {"KEY_LWIN", 219},
    {"KEY_RWIN", 220},
    {"KEY_APPS", 221},
    {"KEY_POWER", 222},
    {"KEY_SLEEP", 223},
    {"KEY_WAKE", 227},
    {"KEY_WEBSEARCH", 229},
    {"KEY_WEBFAVORITES", 230},
    {"KEY_WEBREFRESH", 231},
    {"KEY_WEBSTOP", 232},
    {"KEY_WEBFORWARD", 233},
    {"KEY_WEBBACK", 234},
    {"KEY_MYCOMPUTER", 235},
    {"KEY_MAIL", 236},
    {"KEY_MEDIASELECT", 237},
    {"KEY_LALT", 56},
    {"KEY_RALT", 184},
    {"KEY_CAPSLOCK", 58},
    {"KEY_NUMPADSTAR", 55},
    {"KEY_NUMPADMINUS", 74},
    {"KEY_NUMPADPLUS", 78},
    {"KEY_NUMPADPERIOD", 83},
    {"KEY_NUMPADSLASH", 181},
};
static_assert(sizeof(kKeyConstants) / sizeof(kKeyConstants[0]) == 154, "one constant per key name");

constexpr InputConstant kInputEventConstants[] = {
    {"INPUT_EVENT_MOUSELEFTPRESS", 0},     {"INPUT_EVENT_MOUSELEFTRELEASE", 1},
    {"INPUT_EVENT_MOUSERIGHTPRESS", 2},    {"INPUT_EVENT_MOUSERIGHTRELEASE", 3},
    {"INPUT_EVENT_MOUSEBUTTONPRESS", 4},   {"INPUT_EVENT_MOUSEBUTTONRELEASE", 5},
    {"INPUT_EVENT_MOUSEDBLLEFT", 6},       {"INPUT_EVENT_MOUSEDBLRIGHT", 7},
    {"INPUT_EVENT_MOUSEMOVE", 8},          {"INPUT_EVENT_MOUSEWHEEL", 9},
    {"INPUT_EVENT_TOUCHSTART", 10},        {"INPUT_EVENT_TOUCHMOVE", 11},
    {"INPUT_EVENT_TOUCHEND", 12},          {"INPUT_EVENT_KEYPRESS", 13},
    {"INPUT_EVENT_KEYRELEASE", 14},        {"INPUT_EVENT_CHAR", 15},
    {"INPUT_EVENT_JOYBUTTONPRESS", 16},    {"INPUT_EVENT_JOYBUTTONRELEASE", 17},
    {"INPUT_EVENT_JOYAXISCHANGE", 18},     {"INPUT_EVENT_JOYPOVCHANGE", 19},
    {"INPUT_EVENT_JOYDEVCHANGE", 20},
    {"INPUT_DEVICE_KEYBOARD", 1},          {"INPUT_DEVICE_MOUSE", 2},
    {"INPUT_DEVICE_JOYSTICK", 8},          {"INPUT_DEVICE_TOUCH", 4},
    {"MOUSE_LEFT", 0},                     {"MOUSE_RIGHT", 1},
    {"MOUSE_MIDDLE", 2},                   {"MOUSE_DBL_LEFT", 10},
    {"MOUSE_DBL_RIGHT", 11},
};

// JOY_PROP_<name> = position in this list.
constexpr const char* kJoyPropNames[] = {
    "NUM_BUTTONS", "NUM_POVS", "NUM_AXIS", "NUM_SLIDERS", "OFFX",    "OFFY",    "OFFZ",    "ROTX",
    "ROTY",        "ROTZ",     "VELX",     "VELY",        "VELZ",    "ANGVELX", "ANGVELY", "ANGVELZ",
    "ACCX",        "ACCY",     "ACCZ",     "ANGACCX",     "ANGACCY", "ANGACCZ", "FORX",    "FORY",
    "FORZ",        "ANGFORX",  "ANGFORY",  "ANGFORZ",     "TYPE",    "CHANNEL", "ENABLED",
};
constexpr int32_t kJoyPropFirstValue = 4, kJoyPropLastValue = 27;
constexpr int32_t kJoyPropAccX = 16, kJoyPropAccZ = 18;
constexpr int32_t kJoyPropType = 28, kJoyPropChannel = 29, kJoyPropEnabled = 30;

constexpr InputConstant kCharConstants[] = {
    {"CHAR_MENU", 0},      {"CHAR_DELETE", 7},   {"CHAR_BACK", 4},     {"CHAR_BACKSPACE", 8},
    {"CHAR_TAB", 9},       {"CHAR_LEFT", 14},    {"CHAR_UP", 16},      {"CHAR_RIGHT", 15},
    {"CHAR_DOWN", 17},     {"CHAR_PRIOR", 11},   {"CHAR_NEXT", 12},    {"CHAR_HOME", 5},
    {"CHAR_END", 6},       {"CHAR_INSERT", 10},  {"CHAR_RETURN", 13},  {"CHAR_CTRLSTOP", 3},
    {"CHAR_ESCAPE", 27},   {"CHAR_CAPITAL", 18}, {"CHAR_SPACE", 32},
};


bool ValidKey(int32_t key) { return key >= 0 && key <= 255; }
bool ValidJoystick(int32_t joy) { return joy >= 0 && joy < 16; }

// The key table, or null without a host or an input object.
uint8_t* KeyTable() {
  InputHost* host = GetInputHost();
  return host ? host->Keys() : nullptr;
}

bool ReadMouse(InputMouseState* mouse) {
  InputHost* host = GetInputHost();
  return host && host->GetMouse(mouse);
}

// A slot's record; false for a slot outside 0..15 or without an input object.
bool ReadJoystick(int32_t joy, InputJoystickState* out) {
  InputHost* host = GetInputHost();
  return host && ValidJoystick(joy) && host->GetJoystick(joy, out);
}

// ---- Keyboard and characters

QEN_ScriptValue* Input_IsKeyPressed(QEN_Array* arguments, QEN_ScriptContext* context) {
  const int32_t key = Int(arguments, 0);
  uint8_t* keys = KeyTable();
  return ReturnBool(context, keys && ValidKey(key) && keys[key] != 0);
}

QEN_ScriptValue* Input_IsKeyToggled(QEN_Array* arguments, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  const int32_t key = Int(arguments, 0);
  return ReturnBool(context, host && ValidKey(key) && host->IsKeyToggled(key));
}

QEN_ScriptValue* Input_IsAnyKeyPressed(QEN_Array* arguments, QEN_ScriptContext* context) {
  // The bounds compare unsigned: a negative one is past every key.
  const uint32_t from = arguments && arguments->GetCount() > 0 ? UInt(arguments, 0) : 0u;
  uint32_t to = arguments && arguments->GetCount() > 1 ? UInt(arguments, 1) : 255u;
  if (to > 255) to = 255;
  uint8_t* keys = KeyTable();
  if (keys)
    for (uint32_t k = from; k <= to; ++k)
      if (keys[k]) return ReturnInt(context, static_cast<int32_t>(k));
  return ReturnInt(context, -1);
}

QEN_ScriptValue* Input_PressKey(QEN_Array* arguments, QEN_ScriptContext*) {
  InputHost* host = GetInputHost();
  const int32_t key = Int(arguments, 0);
  if (host && ValidKey(key)) host->PressKey(key);
  return nullptr;
}

QEN_ScriptValue* Input_ReleaseKey(QEN_Array* arguments, QEN_ScriptContext*) {
  InputHost* host = GetInputHost();
  const int32_t key = Int(arguments, 0);
  if (host && ValidKey(key)) host->ReleaseKey(key);
  return nullptr;
}

QEN_ScriptValue* Input_ScanToChar(QEN_Array* arguments, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  const int32_t scan = Int(arguments, 0);
  const uint32_t flags = UInt(arguments, 1);
  const bool valid = scan >= 0 && scan <= 247;
  return ReturnInt(context, host && valid ? static_cast<int32_t>(host->ScanToChar(scan, flags)) : 0);
}

QEN_ScriptValue* Input_AddBufferChar(QEN_Array* arguments, QEN_ScriptContext*) {
  if (InputHost* host = GetInputHost()) host->AddChar(UInt(arguments, 0));
  return nullptr;
}

QEN_ScriptValue* Input_GetBufferChar(QEN_Array*, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  uint32_t character = 0;
  if (!host || !host->PopChar(&character)) character = 0;
  return ReturnInt(context, static_cast<int32_t>(character));
}

QEN_ScriptValue* Input_ClearBufferChar(QEN_Array*, QEN_ScriptContext*) {
  if (InputHost* host = GetInputHost()) host->ClearChars();
  return nullptr;
}

// ---- Mouse and touch

QEN_ScriptValue* Input_IsMouseButton(QEN_Array* arguments, QEN_ScriptContext* context) {
  const int32_t button = Int(arguments, 0);
  InputMouseState mouse;
  const bool valid = (button >= 0 && button < 8) || button == 10 || button == 11;
  return ReturnBool(context, valid && ReadMouse(&mouse) && mouse.buttons[button] != 0);
}

QEN_ScriptValue* Input_GetMouseX(QEN_Array*, QEN_ScriptContext* context) {
  InputMouseState mouse;
  if (!ReadMouse(&mouse)) return ReturnInt(context, 0);
  return ReturnInt(context, mouse.x - static_cast<int32_t>(mouse.view_offset_x));
}

QEN_ScriptValue* Input_GetMouseY(QEN_Array*, QEN_ScriptContext* context) {
  InputMouseState mouse;
  if (!ReadMouse(&mouse)) return ReturnInt(context, 0);
  return ReturnInt(context, mouse.y - static_cast<int32_t>(mouse.view_offset_y));
}

QEN_ScriptValue* Input_GetMouseOffX(QEN_Array*, QEN_ScriptContext* context) {
  InputMouseState mouse;
  return ReturnInt(context, ReadMouse(&mouse) ? mouse.offset_x : 0);
}

QEN_ScriptValue* Input_GetMouseOffY(QEN_Array*, QEN_ScriptContext* context) {
  InputMouseState mouse;
  return ReturnInt(context, ReadMouse(&mouse) ? mouse.offset_y : 0);
}

QEN_ScriptValue* Input_GetMouseOffZ(QEN_Array*, QEN_ScriptContext* context) {
  InputMouseState mouse;
  return ReturnInt(context, ReadMouse(&mouse) ? mouse.offset_z : 0);
}

QEN_ScriptValue* Input_GetTouchCount(QEN_Array*, QEN_ScriptContext* context) {
  InputMouseState mouse;
  return ReturnInt(context, ReadMouse(&mouse) && mouse.buttons[0] ? 1 : 0);
}

// x, y in the renderer's 2-D space, z, the offsets, dz and the id.
QEN_ScriptValue* MakeTouchList(QEN_ScriptContext* context) {
  InputMouseState mouse;
  ReadMouse(&mouse);
  auto scaled = [](int32_t v, float scale) {
    const float r = static_cast<float>(v) / scale;
    return std::isfinite(r) && std::fabs(r) < 2147483520.0f ? static_cast<int32_t>(r) : 0;
  };
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(context, &list);
  const int32_t items[7] = {scaled(mouse.x, mouse.scale_x), scaled(mouse.y, mouse.scale_y), 0, mouse.offset_x,
                            mouse.offset_y, 0, 0};
  for (int32_t item : items) ScriptList_AddInt(item, list, context);
  return v;
}

QEN_ScriptValue* Input_GetTouch(QEN_Array*, QEN_ScriptContext* context) { return MakeTouchList(context); }
QEN_ScriptValue* Input_GetTouchByID(QEN_Array*, QEN_ScriptContext* context) { return MakeTouchList(context); }

// ---- Joysticks

QEN_ScriptValue* Input_GetNumJoysticks(QEN_Array*, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  return ReturnInt(context, host ? host->GetJoystickCount() : 0);
}

QEN_ScriptValue* Input_RefreshJoysticks(QEN_Array*, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  return ReturnInt(context, host ? host->RefreshJoysticks() : 0);
}

QEN_ScriptValue* Input_GetJoyProp(QEN_Array* arguments, QEN_ScriptContext* context) {
  const int32_t prop = Int(arguments, 1);
  InputJoystickState joy;
  if (!ReadJoystick(Int(arguments, 0), &joy)) return ReturnInt(context, 0);
  if (prop >= kJoyPropFirstValue && prop <= kJoyPropLastValue)
    return ReturnFloat(context, joy.values[prop - kJoyPropFirstValue]);
  switch (prop) {
    case 0:
      return ReturnInt(context, static_cast<int32_t>(joy.buttons));
    case 1:
      return ReturnInt(context, static_cast<int32_t>(joy.povs));
    case 2:
      return ReturnInt(context, static_cast<int32_t>(joy.axes));
    case 3:
      return ReturnInt(context, static_cast<int32_t>(joy.sliders));
    case kJoyPropType:
      return ReturnInt(context, joy.type);
    case kJoyPropChannel:
      return ReturnInt(context, joy.channel);
    case kJoyPropEnabled:
      return ReturnBool(context, joy.enabled);
    default:
      return ReturnInt(context, 0);
  }
}

QEN_ScriptValue* Input_SetJoyProp(QEN_Array* arguments, QEN_ScriptContext*) {
  InputHost* host = GetInputHost();
  const int32_t joy = Int(arguments, 0), prop = Int(arguments, 1);
  // Only the accelerations can be written; the next poll overwrites them.
  if (host && ValidJoystick(joy) && prop >= kJoyPropAccX && prop <= kJoyPropAccZ)
    host->SetJoystickValue(joy, prop - kJoyPropFirstValue, native_args::Float(arguments, 2));
  return nullptr;
}

QEN_ScriptValue* Input_IsJoyButtonPressed(QEN_Array* arguments, QEN_ScriptContext* context) {
  const int32_t button = Int(arguments, 1);
  InputJoystickState joy;
  const bool pressed = button >= 0 && button < 64 && ReadJoystick(Int(arguments, 0), &joy) && joy.enabled &&
                       joy.button_bytes[button] != 0;
  return ReturnBool(context, pressed);
}

QEN_ScriptValue* Input_IsJoyEnabled(QEN_Array* arguments, QEN_ScriptContext* context) {
  InputJoystickState joy;
  return ReturnBool(context, ReadJoystick(Int(arguments, 0), &joy) && joy.enabled);
}

bool PovIn(uint32_t pov, uint32_t a, uint32_t b, uint32_t c) { return pov == a || pov == b || pov == c; }

QEN_ScriptValue* Input_IsAnyJoyPressed(QEN_Array* arguments, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  const int32_t index = Int(arguments, 0);
  InputJoystickState joy;
  if (!host || index < 0 || index >= host->GetJoystickCount() || !ReadJoystick(index, &joy))
    return ReturnInt(context, -1);
  // The first hat only, in the order left, right, down, up: a diagonal reports
  // the first direction it matches.
  if (joy.enabled && joy.povs) {
    const uint32_t pov = joy.pov_values[0];
    if (PovIn(pov, 22500, 27000, 31500)) return ReturnInt(context, 2);
    if (PovIn(pov, 4500, 9000, 13500)) return ReturnInt(context, 3);
    if (PovIn(pov, 13500, 18000, 22500)) return ReturnInt(context, 1);
    if (PovIn(pov, 0, 4500, 31500)) return ReturnInt(context, 0);
  }
  for (int32_t b = 0; b < 64; ++b)
    if (joy.button_bytes[b]) return ReturnInt(context, b + 6);
  return ReturnInt(context, -1);
}

// ---- Events and devices

QEN_ScriptValue* Input_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  EventManager* events = host ? host->GetEvents() : nullptr;
  QEN_ScriptValue* object = native_args::Value(arguments, 1);
  QEN_ScriptContext* target = object ? object->GetPointerContext() : nullptr;
  if (!events || !target) return nullptr;
  const QEN_String name = native_args::Text(arguments, 2);
  if (!events->AddEvent(Int(arguments, 0), target, name)) {
    std::string text = "Any function <";
    text += name.CStr();
    text += "> found in context";
    ReportScriptError(context, text.c_str());
  }
  return nullptr;
}

QEN_ScriptValue* Input_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext*) {
  InputHost* host = GetInputHost();
  EventManager* events = host ? host->GetEvents() : nullptr;
  QEN_ScriptValue* object = native_args::Value(arguments, 1);
  QEN_ScriptContext* target = object ? object->GetPointerContext() : nullptr;
  if (events && target) events->RemoveEvent(Int(arguments, 0), target);
  return nullptr;
}

QEN_ScriptValue* Input_PauseEvents(QEN_Array*, QEN_ScriptContext*) {
  InputHost* host = GetInputHost();
  if (EventManager* events = host ? host->GetEvents() : nullptr) events->SetDisabled(true);
  return nullptr;
}

QEN_ScriptValue* Input_ResumeEvents(QEN_Array*, QEN_ScriptContext*) {
  InputHost* host = GetInputHost();
  if (EventManager* events = host ? host->GetEvents() : nullptr) events->SetDisabled(false);
  return nullptr;
}

QEN_ScriptValue* Input_SetDeviceFlags(QEN_Array* arguments, QEN_ScriptContext*) {
  if (InputHost* host = GetInputHost()) host->SetDeviceFlags(UInt(arguments, 0));
  return nullptr;
}

QEN_ScriptValue* Input_GetDeviceFlags(QEN_Array*, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  return ReturnInt(context, host ? static_cast<int32_t>(host->GetDeviceFlags()) : 0);
}

struct InputNativeRow {
  const char* name;
  NativeCallback callback;
  int32_t min_args, max_args, type;
};

constexpr InputNativeRow kInputNatives[] = {
    {"Input_IsKeyPressed", Input_IsKeyPressed, 1, 1, TYPE_BOOL},
    {"Input_IsKeyToggled", Input_IsKeyToggled, 1, 1, TYPE_BOOL},
    {"Input_IsAnyKeyPressed", Input_IsAnyKeyPressed, 0, 2, TYPE_INT},
    {"Input_PressKey", Input_PressKey, 1, 1, TYPE_VOID},
    {"Input_ReleaseKey", Input_ReleaseKey, 1, 1, TYPE_VOID},
    {"Input_ScanToChar", Input_ScanToChar, 1, 2, TYPE_INT},
    {"Input_AddBufferChar", Input_AddBufferChar, 1, 1, TYPE_VOID},
    {"Input_GetBufferChar", Input_GetBufferChar, 0, 0, TYPE_INT},
    {"Input_ClearBufferChar", Input_ClearBufferChar, 0, 0, TYPE_VOID},
    {"Input_IsMouseButton", Input_IsMouseButton, 1, 1, TYPE_BOOL},
    {"Input_GetMouseX", Input_GetMouseX, 0, 0, TYPE_INT},
    {"Input_GetMouseY", Input_GetMouseY, 0, 0, TYPE_INT},
    {"Input_GetMouseOffX", Input_GetMouseOffX, 0, 0, TYPE_INT},
    {"Input_GetMouseOffY", Input_GetMouseOffY, 0, 0, TYPE_INT},
    {"Input_GetMouseOffZ", Input_GetMouseOffZ, 0, 0, TYPE_INT},
    {"Input_GetTouchCount", Input_GetTouchCount, 0, 0, TYPE_INT},
    {"Input_GetTouch", Input_GetTouch, 1, 1, TYPE_LIST_VALUES},
    {"Input_GetTouchByID", Input_GetTouchByID, 1, 1, TYPE_LIST_VALUES},
    {"Input_GetNumJoysticks", Input_GetNumJoysticks, 0, 0, TYPE_INT},
    {"Input_RefreshJoysticks", Input_RefreshJoysticks, 0, 0, TYPE_INT},
    {"Input_GetJoyProp", Input_GetJoyProp, 2, 2, TYPE_INT},
    {"Input_SetJoyProp", Input_SetJoyProp, 3, 3, TYPE_VOID},
    {"Input_IsJoyButtonPressed", Input_IsJoyButtonPressed, 2, 2, TYPE_BOOL},
    {"Input_IsJoyEnabled", Input_IsJoyEnabled, 1, 1, TYPE_BOOL},
    {"Input_IsAnyJoyPressed", Input_IsAnyJoyPressed, 1, 1, TYPE_INT},
    {"Input_AddEvent", Input_AddEvent, 3, 3, TYPE_VOID},
    {"Input_RemoveEvent", Input_RemoveEvent, 2, 2, TYPE_VOID},
    {"Input_PauseEvents", Input_PauseEvents, 0, 0, TYPE_VOID},
    {"Input_ResumeEvents", Input_ResumeEvents, 0, 0, TYPE_VOID},
    {"Input_SetDeviceFlags", Input_SetDeviceFlags, 1, 1, TYPE_VOID},
    // Declared int: as a void function the compiler would refuse its value.
    {"Input_GetDeviceFlags", Input_GetDeviceFlags, 0, 0, TYPE_INT},
};
static_assert(sizeof(kInputNatives) / sizeof(kInputNatives[0]) == 31, "one row per input native");

void RegisterConstants(NativeLibrary* library, const InputConstant* first, size_t count) {
  for (size_t i = 0; i < count; ++i) library->RegisterIntConstant(QEN_String(first[i].name), first[i].value);
}

}  // namespace

void RegisterInputNatives(NativeLibrary* library) {
  pad_natives::RegisterPadEntryNatives(library);
  for (const InputNativeRow& row : kInputNatives)
    Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
  pad_natives::RegisterPadNatives(library);

  pad_natives::RegisterPadConstants(library);
  RegisterConstants(library, kInputEventConstants, sizeof(kInputEventConstants) / sizeof(kInputEventConstants[0]));
  for (size_t i = 0; i < sizeof(kJoyPropNames) / sizeof(kJoyPropNames[0]); ++i)
    library->RegisterIntConstant(QEN_String((std::string("JOY_PROP_") + kJoyPropNames[i]).c_str()),
                                 static_cast<int32_t>(i));
  RegisterConstants(library, kCharConstants, sizeof(kCharConstants) / sizeof(kCharConstants[0]));
  RegisterConstants(library, kKeyConstants, sizeof(kKeyConstants) / sizeof(kKeyConstants[0]));
}
