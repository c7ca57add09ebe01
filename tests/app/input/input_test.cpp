// The input object over SDL: events pushed into SDL's queue come out as the
// input events scripts see, virtual controllers drive the joystick records
// and pads, and the key-to-character table.
#include "app/input/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/runtime/qen_script_list.h"
#include "tests/script/runtime/script_runtime_test_support.h"

namespace {

using st::ScriptTest;
using st::Text;

class InputTest : public ScriptTest {
 protected:
  struct Slot {
    InputTest* test;
    int event;
  };

  void SetUp() override {
    ScriptTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    input_.reset();
    for (int index : virtual_) SDL_JoystickDetachVirtual(index);
    for (SDL_Joystick* joystick : handles_) SDL_JoystickClose(joystick);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
    ScriptTest::TearDown();
  }

  static void Record(QEN_ScriptList* arguments, void* user_data) {
    auto* slot = static_cast<Slot*>(user_data);
    std::string text = std::to_string(slot->event) + ":";
    for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i)
      text += (i ? "|" : "") + Text(*arguments->GetValue(i));
    slot->test->fired_.push_back(text);
  }

  // Starts the input object with every event recorded.
  void Start(void* window = nullptr) {
    input_ = std::make_unique<Input>();
    ASSERT_TRUE(input_->Init(nullptr, window, false));
    for (int e = 0; e < INPUT_EVENT_COUNT; ++e) {
      slots_[e] = {this, e};
      input_->Events().AddNativeEvent(e, Record, &slots_[e]);
    }
    fired_.clear();
  }

  void Poll() {
    fired_.clear();
    input_->PollMouse();
    input_->PollKeyboard(true);
    input_->PollJoysticks();
  }

  static void PushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
  }
  static void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
  }
  static void PushButton(uint8_t button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
  }
  static void PushMotion(int x, int y, int xrel, int yrel) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    SDL_PushEvent(&event);
  }
  static void PushWheel(float notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = notches;
    event.wheel.y = static_cast<int>(notches);
    SDL_PushEvent(&event);
  }

  // A virtual controller, opened so the test can move it.
  SDL_Joystick* AttachPad(int axes, int buttons, int hats) {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
    EXPECT_GE(index, 0) << SDL_GetError();
    virtual_.push_back(index);
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    EXPECT_NE(joystick, nullptr) << SDL_GetError();
    handles_.push_back(joystick);
    return joystick;
  }
  // The raw SDL axis value that reads back as the given -1000..1000 value.
  static int16_t RawAxis(int value) {
    for (int raw = -32768; raw <= 32767; ++raw) {
      int scaled = raw < 0 ? raw * 1000 / 32768 : raw * 1000 / 32767;
      if (scaled == value) return static_cast<int16_t>(raw);
    }
    return 0;
  }
  std::vector<std::string> Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& text : fired_)
      if (text.compare(0, prefix.size(), prefix) == 0) out.push_back(text);
    return out;
  }

  std::unique_ptr<Input> input_;
  Slot slots_[INPUT_EVENT_COUNT];
  std::vector<std::string> fired_;
  std::vector<int> virtual_;
  std::vector<SDL_Joystick*> handles_;
  SDL_Window* window_ = nullptr;
  bool video_ = false;
};

TEST_F(InputTest, InitWithoutControllersSetsFlagsAndSizesTheEvents) {
  Start();
  EXPECT_EQ(input_->device_flags, 11u);
  EXPECT_TRUE(input_->active);
  EXPECT_EQ(input_->joystick_count, 0u);
  EXPECT_EQ(input_->Events().GetEventCount(), 21u);
  EXPECT_TRUE(input_->AcquireKeyboard());
  EXPECT_TRUE(input_->AcquireMouse());
}

TEST_F(InputTest, SpacePressAndReleaseFireTheirKeyCode) {
  Start();
  PushKey(SDL_SCANCODE_SPACE, true);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"13:57"}));
  EXPECT_EQ(input_->keys[57], 1);
  PushKey(SDL_SCANCODE_SPACE, false);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"14:57"}));
  EXPECT_EQ(input_->FirstPressedKey(0, 255), -1);
}

TEST_F(InputTest, ScancodesMapToDirectInputCodes) {
  struct Case {
    SDL_Scancode scancode;
    int code;
  } cases[] = {{SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_A, 30},     {SDL_SCANCODE_RETURN, 28},
               {SDL_SCANCODE_UP, 200},  {SDL_SCANCODE_LEFT, 203},  {SDL_SCANCODE_KP_ENTER, 156},
               {SDL_SCANCODE_F12, 88},  {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_DELETE, 211}};
  for (const Case& c : cases) EXPECT_EQ(plat::KeyCodeFromScancode(c.scancode), c.code) << c.scancode;
}

TEST_F(InputTest, KeyBufferKeepsSixteenRecords) {
  Start();
  for (int i = 0; i < 20; ++i) PushKey(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), true);
  Poll();
  EXPECT_EQ(Matching("13:").size(), 16u);
}

TEST_F(InputTest, UnfiredPollDiscardsRecordsButKeepsCharacters) {
  Start();
  PushKey(SDL_SCANCODE_SPACE, true);
  PushText("x");
  fired_.clear();
  input_->PollKeyboard(false);
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(input_->keys[57], 0);
  EXPECT_TRUE(input_->HasQueuedChars());
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"15:120"}));
}

TEST_F(InputTest, TwoCharactersInOnePollArriveLaterFirst) {
  Start();
  PushText("a");
  PushText("b");
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"15:98", "15:97"}));
  EXPECT_FALSE(input_->HasQueuedChars());
}

TEST_F(InputTest, SetKeyStateFiresOnlyOnChange) {
  Start();
  input_->SetKeyState(30, true);
  input_->SetKeyState(30, true);
  input_->SetKeyState(30, false);
  input_->SetKeyState(30, false);
  EXPECT_EQ(fired_, (std::vector<std::string>{"13:30", "14:30"}));
  fired_.clear();
  input_->PressKey(31, false);
  input_->ReleaseKey(31, true);
  EXPECT_EQ(fired_, (std::vector<std::string>{"14:31"}));
}

TEST_F(InputTest, LeftPressStartsATouchAndMovesIt) {
  Start();
  PushButton(SDL_BUTTON_LEFT, true, 0, 0);
  Poll();
  ASSERT_EQ(fired_.size(), 3u);
  EXPECT_EQ(fired_[0], "0:");
  EXPECT_EQ(fired_[1].substr(0, 11), "10:1|0|0|0|");
  EXPECT_EQ(fired_[2], "4:0");
  EXPECT_EQ(input_->GetTouchCount(), 1);

  PushMotion(5, 7, 5, 7);
  Poll();
  ASSERT_EQ(fired_.size(), 2u);
  EXPECT_EQ(fired_[0], "8:5|7");
  EXPECT_EQ(fired_[1].substr(0, 17), "11:1|5|7|0|5|7|0|");
  EXPECT_EQ(input_->GetTouch(0)->step_x, 5);

  PushButton(SDL_BUTTON_LEFT, false, 5, 7);
  Poll();
  ASSERT_EQ(fired_.size(), 3u);
  EXPECT_EQ(fired_[0], "1:");
  EXPECT_EQ(fired_[1].substr(0, 11), "12:1|5|7|0|");
  EXPECT_EQ(fired_[2], "5:0");
  EXPECT_EQ(input_->GetTouchCount(), 0);
}

TEST_F(InputTest, TouchPositionsAreInRenderSpace) {
  Start();
  input_->render_offset_x = 10;
  input_->render_scale_x = 2;
  input_->render_scale_y = 0.5f;
  PushButton(SDL_BUTTON_LEFT, true, 0, 0);
  PushMotion(31, 4, 31, 4);
  Poll();
  // The press and the move arrive in one poll: the move is seen first, the
  // touch starts at the new place.
  std::vector<std::string> starts = Matching("10:");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].substr(0, 12), "10:1|10|8|0|");
}

TEST_F(InputTest, RightAndOtherButtonsFireTheirOwnEvents) {
  Start();
  PushButton(SDL_BUTTON_RIGHT, true, 0, 0);
  PushButton(SDL_BUTTON_X1, true, 0, 0);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"2:", "4:1", "4:3"}));
  input_->double_left = true;
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"6:"}));
  EXPECT_FALSE(input_->double_left);
}

TEST_F(InputTest, WheelReportsBelowSixtyFourAreIgnored) {
  Start();
  PushWheel(0.5f);  // 60 steps
  Poll();
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(input_->wheel, 0);
  PushWheel(1.0f);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"9:120"}));
  PushWheel(-2.0f);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"9:-240"}));
  EXPECT_EQ(input_->wheel, -120);
}

TEST_F(InputTest, CursorOutsideTheWindowIsKeptOnlyWhileCaptured) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  video_ = true;
  window_ = SDL_CreateWindow("input", 0, 0, 320, 200, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window_, nullptr) << SDL_GetError();
  Start(window_);
  PushMotion(320, 200, 0, 0);  // the edge counts as inside
  Poll();
  EXPECT_EQ(input_->mouse_x, 320);
  PushMotion(400, 50, 0, 0);
  Poll();
  EXPECT_EQ(input_->mouse_x, 320);
  EXPECT_EQ(input_->mouse_y, 200);
  input_->capture = true;
  Poll();
  EXPECT_EQ(input_->mouse_x, 400);
  EXPECT_EQ(input_->mouse_y, 50);
}

TEST_F(InputTest, ToggleKeysFollowTheModifierState) {
  Start();
  SDL_SetModState(KMOD_CAPS);
  EXPECT_TRUE(input_->IsKeyToggled(0x3A));
  EXPECT_FALSE(input_->IsKeyToggled(0x45));
  EXPECT_FALSE(input_->IsKeyToggled(999));
  SDL_SetModState(KMOD_NONE);
  EXPECT_FALSE(input_->IsKeyToggled(0x3A));
}

TEST_F(InputTest, ScanToCharFollowsShiftAndCapsLock) {
  struct Case {
    int code;
    uint32_t flags, expected;
  } cases[] = {{2, 0, '1'},   {2, 1, '!'},   {11, 1, ' '},  {30, 0, 'a'}, {30, 1, 'A'},
               {30, 2, 'A'},  {30, 3, 'a'},  {12, 1, 29},   {57, 0, ' '}, {28, 1, 13},
               {200, 0, 16},  {211, 0, 7},   {145, 0, '@'}, {29, 0, 0},   {250, 0, 0},
               {-1, 0, 0},    {247, 1, 12}};
  for (const Case& c : cases) EXPECT_EQ(Input::ScanToChar(c.code, c.flags), c.expected) << c.code << "/" << c.flags;
}

TEST_F(InputTest, VirtualControllerFillsItsRecordAndFiresChanges) {
  SDL_Joystick* pad = AttachPad(2, 4, 1);
  Start();
  ASSERT_EQ(input_->joystick_count, 1u);
  JoystickRecord& record = input_->Joystick(0);
  EXPECT_TRUE(record.present);
  EXPECT_EQ(record.button_count, 4u);
  EXPECT_EQ(record.pov_count, 1u);
  EXPECT_EQ(record.axis_count, 2u);
  EXPECT_EQ(record.caps & 0x3Fu, 0x3u);

  SDL_JoystickSetVirtualAxis(pad, 0, 32767);
  SDL_JoystickSetVirtualButton(pad, 2, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"18:0|0", "16:0|2", "19:0|0"}));
  EXPECT_EQ(record.values[0], 1000.0f);
  EXPECT_EQ(record.povs[0], 4500u);
  EXPECT_TRUE(input_->IsJoyUp(0, false));
  EXPECT_TRUE(input_->IsJoyRight(0, false));
  EXPECT_FALSE(input_->IsJoyDown(0, false));
  EXPECT_FALSE(input_->IsJoyLeft(0, false));
  EXPECT_EQ(input_->IsJoyButton(0, 2), 1);

  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_CENTERED);
  SDL_JoystickSetVirtualButton(pad, 2, SDL_RELEASED);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"17:0|2", "19:0|0"}));
  EXPECT_EQ(record.povs[0], 0xFFFFFFFFu);
  EXPECT_FALSE(input_->IsJoyUp(0, false));
  EXPECT_TRUE(input_->IsJoyRight(0, true));
  EXPECT_FALSE(input_->IsJoyRight(1, true));
}

TEST_F(InputTest, PadAxisFromAControllerHasADeadZone) {
  SDL_Joystick* pad = AttachPad(3, 2, 0);
  Start();
  Pad p;
  input_->InitPad(p);
  p.axis_modes[0][0] = PAD_MODE_JOYSTICK1;
  struct Case {
    int value;
    float step;
  } cases[] = {{249, 0}, {250, 250}, {-250, 0}, {-251, -251}, {0, 0}, {1000, 1000}};
  float position = 0;
  for (const Case& c : cases) {
    SDL_JoystickSetVirtualAxis(pad, 0, RawAxis(c.value));
    input_->PollJoysticks();
    input_->RefreshPad(p);
    EXPECT_EQ(p.step_x, c.step) << c.value;
    position += c.step;
  }
  EXPECT_EQ(p.x, position);
  EXPECT_EQ(input_->GetJoyAxisX(0), 1000.0f);
}

TEST_F(InputTest, PadDefaultsAndKeyboardMouseSources) {
  Start();
  Pad p;
  input_->InitPad(p);
  EXPECT_EQ(p.direction_keys[PAD_UP][0], 200);
  EXPECT_EQ(p.button_keys[0][0], 57);
  EXPECT_EQ(p.joystick_index[3], 3);
  input_->keys[200] = 1;
  input_->keys[57] = 1;
  EXPECT_EQ(input_->RefreshPad(p), PAD_BIT_UP | (1u << 6));
  // Set 1: wheel up as button 5, keys on the Y axis; sets add up.
  p.button_modes[1][5] = PAD_MODE_MOUSE;
  p.button_keys[1][5] = 9;
  p.axis_modes[1][1] = PAD_MODE_KEYBOARD;
  p.axis_keys[1][1][0] = 16;
  p.axis_keys[1][1][1] = 17;
  input_->keys[17] = 1;
  PushWheel(1.0f);
  PushMotion(0, 0, 0, 2);
  input_->PollMouse();
  uint32_t bits = input_->RefreshPad(p);
  EXPECT_TRUE(bits & (1u << 11));
  EXPECT_EQ(p.step_y, 1000.0f + 250.0f * 2);
  // Out-of-range keys in a mapping are ignored.
  p.button_keys[2][0] = 5000;
  p.button_modes[2][0] = PAD_MODE_KEYBOARD;
  p.button_keys[2][1] = 70;
  p.button_modes[2][1] = PAD_MODE_JOYSTICK4;
  p.joystick_index[3] = 99;
  input_->RefreshPad(p);
  input_->ReleasePadKeys(p, 3);
  EXPECT_EQ(input_->keys[200], 0);
  EXPECT_EQ(input_->keys[57], 0);
}

TEST_F(InputTest, ButtonsPastSixtyFourAreIgnored) {
  SDL_Joystick* pad = AttachPad(0, 70, 0);
  Start();
  EXPECT_EQ(input_->Joystick(0).button_count, 64u);
  SDL_JoystickSetVirtualButton(pad, 66, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(pad, 63, SDL_PRESSED);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"16:0|63"}));
  EXPECT_EQ(input_->IsJoyButton(0, 66), 0);
}

TEST_F(InputTest, RefreshFiresDevChangeUnlessAnotherSourceOwnsTheList) {
  AttachPad(2, 2, 0);
  Start();
  EXPECT_EQ(input_->RefreshJoysticks(), 1);
  EXPECT_EQ(fired_, (std::vector<std::string>{"20:"}));
  fired_.clear();
  input_->device_flags |= 0x10;
  input_->joystick_count = 0;
  EXPECT_EQ(input_->RefreshJoysticks(), 1);
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(input_->joystick_count, 0u);
}

TEST_F(InputTest, JoystickWalksStayInsideTheRecordsWhateverTheCount) {
  SDL_Joystick* pad = AttachPad(2, 2, 0);
  Start();
  input_->joystick_count = 1000;  // as SP_INPUT_NUM_JOYSTICKS may set it
  SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
  Poll();
  EXPECT_EQ(fired_, (std::vector<std::string>{"16:0|1"}));
  EXPECT_FALSE(input_->AcquireJoysticks());
  fired_.clear();
  EXPECT_EQ(input_->RefreshJoysticks(), 1);
  input_->joystick_count = 1000;
  input_->ClearJoystickStates();
  input_->Shutdown();
  EXPECT_EQ(input_->joystick_count, 0u);
}

TEST_F(InputTest, DoEventFiresByNameAndLogsUnknownNames) {
  Start();
  input_->DoEvent("MOUSEBUTTONEPRESS", QEN_String("@I3"));
  input_->DoEvent("KEYPRESS", QEN_String("@I30"));
  input_->DoEvent("JOYDEVCHANGE", QEN_String(""));
  EXPECT_EQ(fired_, (std::vector<std::string>{"4:3", "13:30"}));
}

}  // namespace
