// The input family's registrar: its counts, and its key constants against the
// keyboard map the input devices use, two tables written apart.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "api/core/native_registrars.h"
#include "platform/input_devices.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"

namespace {

class InputRegistrar : public testing::Test {
 protected:
  void SetUp() override {
    script_.Init();
    library_ = new NativeLibrary(&script_);
    RegisterInputNatives(library_);
  }
  void TearDown() override {
    delete library_;
    script_.Release();
  }
  int32_t Constant(const std::string& name) {
    QEN_ScriptObjectProperty* c = library_->FindConstant(QEN_String(name.c_str()));
    EXPECT_NE(c, nullptr) << name;
    return c ? c->GetInt() : -999;
  }
  QEN_Script script_;
  NativeLibrary* library_ = nullptr;
};

TEST_F(InputRegistrar, AddsItsNativesAndConstants) {
  EXPECT_EQ(library_->GetFunctions().GetCount(), 45u);
  EXPECT_EQ(library_->GetConstants().GetCount(), 278u);
  for (int n = 1; n <= 26; ++n) EXPECT_EQ(Constant("PAD_BUTTON_" + std::to_string(n)), n + 5);
  EXPECT_EQ(Constant("JOY_PROP_ENABLED"), 30);
  EXPECT_EQ(Constant("INPUT_EVENT_JOYDEVCHANGE"), 20);
  EXPECT_EQ(Constant("INPUT_DEVICE_TOUCH"), 4);
}

// Every KEY_* a PC keyboard has equals the code the devices store for that key.
TEST_F(InputRegistrar, KeyConstantsMatchTheKeyboardMap) {
  struct Case {
    const char* name;
    SDL_Scancode scancode;
  };
  const Case cases[] = {
      {"KEY_ESCAPE", SDL_SCANCODE_ESCAPE},     {"KEY_1", SDL_SCANCODE_1},
      {"KEY_0", SDL_SCANCODE_0},               {"KEY_BACKSPACE", SDL_SCANCODE_BACKSPACE},
      {"KEY_TAB", SDL_SCANCODE_TAB},           {"KEY_Q", SDL_SCANCODE_Q},
      {"KEY_P", SDL_SCANCODE_P},               {"KEY_RETURN", SDL_SCANCODE_RETURN},
      {"KEY_ENTER", SDL_SCANCODE_RETURN},      {"KEY_LCONTROL", SDL_SCANCODE_LCTRL},
      {"KEY_A", SDL_SCANCODE_A},               {"KEY_L", SDL_SCANCODE_L},
      {"KEY_GRAVE", SDL_SCANCODE_GRAVE},       {"KEY_LSHIFT", SDL_SCANCODE_LSHIFT},
      {"KEY_BACKSLASH", SDL_SCANCODE_BACKSLASH}, {"KEY_Z", SDL_SCANCODE_Z},
      {"KEY_M", SDL_SCANCODE_M},               {"KEY_SLASH", SDL_SCANCODE_SLASH},
      {"KEY_RSHIFT", SDL_SCANCODE_RSHIFT},     {"KEY_MULTIPLY", SDL_SCANCODE_KP_MULTIPLY},
      {"KEY_LMENU", SDL_SCANCODE_LALT},        {"KEY_LALT", SDL_SCANCODE_LALT},
      {"KEY_SPACE", SDL_SCANCODE_SPACE},       {"KEY_CAPITAL", SDL_SCANCODE_CAPSLOCK},
      {"KEY_CAPSLOCK", SDL_SCANCODE_CAPSLOCK}, {"KEY_F1", SDL_SCANCODE_F1},
      {"KEY_F10", SDL_SCANCODE_F10},           {"KEY_NUMLOCK", SDL_SCANCODE_NUMLOCKCLEAR},
      {"KEY_SCROLL", SDL_SCANCODE_SCROLLLOCK}, {"KEY_NUMPAD7", SDL_SCANCODE_KP_7},
      {"KEY_SUBTRACT", SDL_SCANCODE_KP_MINUS}, {"KEY_NUMPADMINUS", SDL_SCANCODE_KP_MINUS},
      {"KEY_ADD", SDL_SCANCODE_KP_PLUS},       {"KEY_NUMPADPLUS", SDL_SCANCODE_KP_PLUS},
      {"KEY_NUMPAD0", SDL_SCANCODE_KP_0},      {"KEY_DECIMAL", SDL_SCANCODE_KP_PERIOD},
      {"KEY_NUMPADPERIOD", SDL_SCANCODE_KP_PERIOD}, {"KEY_OEM_102", SDL_SCANCODE_NONUSBACKSLASH},
      {"KEY_F11", SDL_SCANCODE_F11},           {"KEY_F15", SDL_SCANCODE_F15},
      {"KEY_KANA", SDL_SCANCODE_INTERNATIONAL2}, {"KEY_ABNT_C1", SDL_SCANCODE_INTERNATIONAL1},
      {"KEY_CONVERT", SDL_SCANCODE_INTERNATIONAL4}, {"KEY_NOCONVERT", SDL_SCANCODE_INTERNATIONAL5},
      {"KEY_YEN", SDL_SCANCODE_INTERNATIONAL3}, {"KEY_NUMPADEQUALS", SDL_SCANCODE_KP_EQUALS},
      {"KEY_PREVTRACK", SDL_SCANCODE_AUDIOPREV}, {"KEY_NEXTTRACK", SDL_SCANCODE_AUDIONEXT},
      {"KEY_NUMPADENTER", SDL_SCANCODE_KP_ENTER}, {"KEY_RCONTROL", SDL_SCANCODE_RCTRL},
      {"KEY_MUTE", SDL_SCANCODE_MUTE},         {"KEY_CALCULATOR", SDL_SCANCODE_CALCULATOR},
      {"KEY_PLAYPAUSE", SDL_SCANCODE_AUDIOPLAY}, {"KEY_MEDIASTOP", SDL_SCANCODE_AUDIOSTOP},
      {"KEY_VOLUMEDOWN", SDL_SCANCODE_VOLUMEDOWN}, {"KEY_VOLUMEUP", SDL_SCANCODE_VOLUMEUP},
      {"KEY_WEBHOME", SDL_SCANCODE_AC_HOME},   {"KEY_NUMPADCOMMA", SDL_SCANCODE_KP_COMMA},
      {"KEY_DIVIDE", SDL_SCANCODE_KP_DIVIDE},  {"KEY_NUMPADSLASH", SDL_SCANCODE_KP_DIVIDE},
      {"KEY_SYSRQ", SDL_SCANCODE_PRINTSCREEN}, {"KEY_RMENU", SDL_SCANCODE_RALT},
      {"KEY_RALT", SDL_SCANCODE_RALT},         {"KEY_PAUSE", SDL_SCANCODE_PAUSE},
      {"KEY_HOME", SDL_SCANCODE_HOME},         {"KEY_UP", SDL_SCANCODE_UP},
      {"KEY_PRIOR", SDL_SCANCODE_PAGEUP},      {"KEY_LEFT", SDL_SCANCODE_LEFT},
      {"KEY_RIGHT", SDL_SCANCODE_RIGHT},       {"KEY_END", SDL_SCANCODE_END},
      {"KEY_DOWN", SDL_SCANCODE_DOWN},         {"KEY_NEXT", SDL_SCANCODE_PAGEDOWN},
      {"KEY_INSERT", SDL_SCANCODE_INSERT},     {"KEY_DELETE", SDL_SCANCODE_DELETE},
      {"KEY_LWIN", SDL_SCANCODE_LGUI},         {"KEY_RWIN", SDL_SCANCODE_RGUI},
      {"KEY_APPS", SDL_SCANCODE_APPLICATION},  {"KEY_POWER", SDL_SCANCODE_POWER},
      {"KEY_SLEEP", SDL_SCANCODE_SLEEP},       {"KEY_WEBSEARCH", SDL_SCANCODE_AC_SEARCH},
      {"KEY_WEBFAVORITES", SDL_SCANCODE_AC_BOOKMARKS}, {"KEY_WEBREFRESH", SDL_SCANCODE_AC_REFRESH},
      {"KEY_WEBSTOP", SDL_SCANCODE_AC_STOP},   {"KEY_WEBFORWARD", SDL_SCANCODE_AC_FORWARD},
      {"KEY_WEBBACK", SDL_SCANCODE_AC_BACK},   {"KEY_MYCOMPUTER", SDL_SCANCODE_COMPUTER},
      {"KEY_MAIL", SDL_SCANCODE_MAIL},         {"KEY_MEDIASELECT", SDL_SCANCODE_MEDIASELECT},
  };
  for (const Case& c : cases) EXPECT_EQ(Constant(c.name), plat::KeyCodeFromScancode(c.scancode)) << c.name;
  // The one name that is not its key's code: backspace has its own.
  EXPECT_EQ(Constant("KEY_BACK"), 158);
}

}  // namespace
