// The Input family: the natives read the game's input tables, never a device.
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "foundation/containers/qen_array.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace {

struct KeyConstant {
  const char* name;
  int32_t value;
};

// Keyboard scan codes; KEY_BACK is not the backspace key.
constexpr KeyConstant kKeyConstants[] = {
    {"KEY_BACK", 158},        {"KEY_ESCAPE", 1},        {"KEY_1", 2},
    {"KEY_2", 3},             {"KEY_3", 4},             {"KEY_4", 5},
    {"KEY_5", 6},             {"KEY_6", 7},             {"KEY_7", 8},
    {"KEY_8", 9},             {"KEY_9", 10},            {"KEY_0", 11},
    {"KEY_MINUS", 12},        {"KEY_EQUALS", 13},       {"KEY_BACKSPACE", 14},
    {"KEY_TAB", 15},          {"KEY_Q", 16},            {"KEY_W", 17},
    {"KEY_E", 18},            {"KEY_R", 19},            {"KEY_T", 20},
    {"KEY_Y", 21},            {"KEY_U", 22},            {"KEY_I", 23},
    {"KEY_O", 24},            {"KEY_P", 25},            {"KEY_LBRACKET", 26},
    {"KEY_RBRACKET", 27},     {"KEY_RETURN", 28},       {"KEY_ENTER", 28},
    {"KEY_LCONTROL", 29},     {"KEY_A", 30},            {"KEY_S", 31},
    {"KEY_D", 32},            {"KEY_F", 33},            {"KEY_G", 34},
    {"KEY_H", 35},            {"KEY_J", 36},            {"KEY_K", 37},
    {"KEY_L", 38},            {"KEY_SEMICOLON", 39},    {"KEY_APOSTROPHE", 40},
    {"KEY_GRAVE", 41},        {"KEY_LSHIFT", 42},       {"KEY_BACKSLASH", 43},
    {"KEY_Z", 44},            {"KEY_X", 45},            {"KEY_C", 46},
    {"KEY_V", 47},            {"KEY_B", 48},            {"KEY_N", 49},
    {"KEY_M", 50},            {"KEY_COMMA", 51},        {"KEY_PERIOD", 52},
    {"KEY_SLASH", 53},        {"KEY_RSHIFT", 54},       {"KEY_MULTIPLY", 55},
    {"KEY_LMENU", 56},        {"KEY_SPACE", 57},        {"KEY_CAPITAL", 58},
    {"KEY_F1", 59},           {"KEY_F2", 60},           {"KEY_F3", 61},
    {"KEY_F4", 62},           {"KEY_F5", 63},           {"KEY_F6", 64},
    {"KEY_F7", 65},           {"KEY_F8", 66},           {"KEY_F9", 67},
    {"KEY_F10", 68},          {"KEY_NUMLOCK", 69},      {"KEY_SCROLL", 70},
    {"KEY_NUMPAD7", 71},      {"KEY_NUMPAD8", 72},      {"KEY_NUMPAD9", 73},
    {"KEY_SUBTRACT", 74},     {"KEY_NUMPAD4", 75},      {"KEY_NUMPAD5", 76},
    {"KEY_NUMPAD6", 77},      {"KEY_ADD", 78},          {"KEY_NUMPAD1", 79},
    {"KEY_NUMPAD2", 80},      {"KEY_NUMPAD3", 81},      {"KEY_NUMPAD0", 82},
    {"KEY_DECIMAL", 83},      {"KEY_OEM_102", 86},      {"KEY_F11", 87},
    {"KEY_F12", 88},          {"KEY_F13", 100},         {"KEY_F14", 101},
    {"KEY_F15", 102},         {"KEY_KANA", 112},        {"KEY_ABNT_C1", 115},
    {"KEY_CONVERT", 121},     {"KEY_NOCONVERT", 123},   {"KEY_YEN", 125},
    {"KEY_ABNT_C2", 126},     {"KEY_NUMPADEQUALS", 141}, {"KEY_PREVTRACK", 144},
    {"KEY_AT", 145},          {"KEY_COLON", 146},       {"KEY_UNDERLINE", 147},
    {"KEY_KANJI", 148},       {"KEY_STOP", 149},        {"KEY_AX", 150},
    {"KEY_UNLABELED", 151},   {"KEY_NEXTTRACK", 153},   {"KEY_NUMPADENTER", 156},
    {"KEY_RCONTROL", 157},    {"KEY_MUTE", 160},        {"KEY_CALCULATOR", 161},
    {"KEY_PLAYPAUSE", 162},   {"KEY_MEDIASTOP", 164},   {"KEY_VOLUMEDOWN", 174},
    {"KEY_VOLUMEUP", 176},    {"KEY_WEBHOME", 178},     {"KEY_NUMPADCOMMA", 179},
    {"KEY_DIVIDE", 181},      {"KEY_SYSRQ", 183},       {"KEY_RMENU", 184},
    {"KEY_PAUSE", 197},       {"KEY_HOME", 199},        {"KEY_UP", 200},
    {"KEY_PRIOR", 201},       {"KEY_LEFT", 203},        {"KEY_RIGHT", 205},
    {"KEY_END", 207},         {"KEY_DOWN", 208},        {"KEY_NEXT", 209},
    {"KEY_INSERT", 210},      {"KEY_DELETE", 211},      {"KEY_LWIN", 219},
    {"KEY_RWIN", 220},        {"KEY_APPS", 221},        {"KEY_POWER", 222},
    {"KEY_SLEEP", 223},       {"KEY_WAKE", 227},        {"KEY_WEBSEARCH", 229},
    {"KEY_WEBFAVORITES", 230}, {"KEY_WEBREFRESH", 231}, {"KEY_WEBSTOP", 232},
    {"KEY_WEBFORWARD", 233},  {"KEY_WEBBACK", 234},     {"KEY_MYCOMPUTER", 235},
    {"KEY_MAIL", 236},        {"KEY_MEDIASELECT", 237}, {"KEY_LALT", 56},
    {"KEY_RALT", 184},        {"KEY_CAPSLOCK", 58},     {"KEY_NUMPADSTAR", 55},
    {"KEY_NUMPADMINUS", 74},  {"KEY_NUMPADPLUS", 78},   {"KEY_NUMPADPERIOD", 83},
    {"KEY_NUMPADSLASH", 181},
};
static_assert(sizeof(kKeyConstants) / sizeof(kKeyConstants[0]) == 154, "one constant per key name");

QEN_ScriptValue* Input_IsKeyPressed(QEN_Array* arguments, QEN_ScriptContext* context) {
  auto* key = static_cast<QEN_ScriptValue*>(arguments->Get(0));
  NativeHost* host = GetNativeHost();
  bool down = host && key && host->IsKeyPressed(key->GetInt());
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (result) result->SetBool(down ? 1 : 0);
  return result;
}

}  // namespace

void RegisterInputNatives(NativeLibrary* library) {
  const QEN_String none;
  library->RegisterFunction(QEN_String("Input_IsKeyPressed"), Input_IsKeyPressed, 1, 1,
                            QEN_ScriptType(TYPE_BOOL, none), 0);
  for (const KeyConstant& k : kKeyConstants) library->RegisterIntConstant(QEN_String(k.name), k.value);
}
