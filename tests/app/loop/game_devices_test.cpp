// The game's input object and sound device: started by the system start,
// fed by the message pump (SDL events pushed into the dummy driver's queue),
// polled by the frame pass and paused with the game.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/game.h"
#include "app/input/input.h"
#include "app/sound/music.h"
#include "foundation/files/file_system.h"
#include "image/texture_io.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "script/runtime/qen_script_list.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string>* g_host_keys = nullptr;
void HostKey(int32_t key, int32_t, int32_t pressed) {
  g_host_keys->push_back(std::to_string(key) + (pressed ? " down" : " up"));
}

class GameDevicesTest : public testing::Test {
 protected:
  struct Slot {
    GameDevicesTest* test;
    int event;
  };
  static void Record(QEN_ScriptList* arguments, void* user_data) {
    auto* slot = static_cast<Slot*>(user_data);
    std::string text = std::to_string(slot->event) + ":";
    for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i)
      text += (i ? "|" : "") + st::Text(*arguments->GetValue(i));
    slot->test->fired_.push_back(text);
  }

  void SetUp() override {
    setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
    plat::ReloadTestClock();
    g_host_keys = &host_keys_;
    game_.headless = true;
    game_.OwnConfig().width = 320;
    game_.OwnConfig().height = 240;
    game_.OwnConfig().sound_frequency = 44000;
    game_.OwnConfig().sound_flags = SOUND_FLAG_STEREO | SOUND_FLAG_16BIT;
  }
  void TearDown() override {
    if (started_) game_.Shutdown();
    g_host_keys = nullptr;
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  void Start() {
    ASSERT_TRUE(game_.InitSystem());
    started_ = true;
    ASSERT_NE(game_.GetInput(), nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int e : {INPUT_EVENT_MOUSELEFTPRESS, INPUT_EVENT_MOUSEDBLLEFT, INPUT_EVENT_KEYPRESS, INPUT_EVENT_CHAR}) {
      slots_[e] = {this, e};
      game_.GetInput()->Events().AddNativeEvent(e, Record, &slots_[e]);
    }
    game_.host_key = HostKey;
  }
  void Pump() {
    for (int i = 0; i < 64 && !game_.PumpMessage(); ++i) {
    }
  }
  static void PushKey(SDL_Keycode key, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
  }
  static void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    strcpy(e.text.text, text);
    SDL_PushEvent(&e);
  }

  Game game_;
  bool started_ = false;
  Slot slots_[INPUT_EVENT_COUNT] = {};
  std::vector<std::string> fired_, host_keys_;
};

}  // namespace

TEST_F(GameDevicesTest, SystemStartLogsTheUnitsAndNoSoundSwitchesTheDeviceOff) {
  for (bool no_sound : {false, true}) {
    game_.no_sound = no_sound;
    kt::LogCapture log;
    Start();
    EXPECT_TRUE(log.Contains("Input Unit Initialization ...")) << no_sound;
    EXPECT_TRUE(log.Contains("Music Unit Initialization ...")) << no_sound;
    EXPECT_FALSE(log.Contains("Failed!")) << no_sound;
    ASSERT_NE(game_.GetMusic(), nullptr);
    EXPECT_EQ(game_.GetMusic()->IsInitialised(), !no_sound);
    // A device that is off loads nothing.
    const uint8_t pcm[64] = {};
    QEN_Sound* sound = game_.GetMusic()->LoadSoundFromMemory(QEN_String("s"), pcm, sizeof pcm, 10, true, 1, false);
    EXPECT_EQ(sound != nullptr, !no_sound);
    game_.Shutdown();
    started_ = false;
    EXPECT_EQ(game_.GetInput(), nullptr);
    EXPECT_EQ(game_.GetMusic(), nullptr);
  }
}

TEST_F(GameDevicesTest, PumpedEventsReachTheInputObjectAndEachCharacterFiresOnce) {
  Start();
  PushKey(SDLK_a, SDL_SCANCODE_A);
  PushText("a");
  PushKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
  for (uint8_t clicks : {1, 2}) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = clicks;
    SDL_PushEvent(&e);
  }
  Pump();
  game_.Frame(FRAME_ALL);
  // Keys in the order pressed; characters newest first: Left's control
  // character 14, then the typed "a", each once.
  EXPECT_EQ(fired_, (std::vector<std::string>{"0:", "6:", "13:30", "13:203", "15:14", "15:97"}));
  EXPECT_EQ(host_keys_, (std::vector<std::string>{"65 down", "37 down"}));
  EXPECT_TRUE(game_.GetInput()->capture);  // the left button holds the mouse
  fired_.clear();
  game_.Frame(FRAME_ALL);
  EXPECT_TRUE(fired_.empty());
}

TEST_F(GameDevicesTest, AFramePassLeavesQueuedEventsToTheMessagePump) {
  Start();
  PushKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
  game_.Frame(FRAME_ALL);  // the poll must not take the key from the window
  EXPECT_TRUE(fired_.empty());
  Pump();
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(host_keys_, (std::vector<std::string>{"37 down"}));
  EXPECT_EQ(fired_, (std::vector<std::string>{"13:203", "15:14"}));
}

TEST_F(GameDevicesTest, PauseHoldsTheSoundsAndResumeRestartsThem) {
  Start();
  Music* music = game_.GetMusic();
  std::vector<uint8_t> pcm(44100 * 4, 0);
  QEN_Sound* sound = music->LoadSoundFromMemory(QEN_String("hum"), pcm.data(), static_cast<uint32_t>(pcm.size()),
                                                10, true, 1, false);
  ASSERT_NE(sound, nullptr);
  sound->Play();
  ASSERT_EQ(sound->state, 2);
  game_.Pause(PAUSE_CLOCK);
  EXPECT_EQ(sound->state, 3);
  game_.Pause(PAUSE_KEYBOARD);  // already paused by the engine: nothing more
  game_.Resume(PAUSE_CLOCK | PAUSE_KEYBOARD);
  EXPECT_EQ(sound->state, 2);
  EXPECT_EQ(game_.pause_flags, 0u);
}

TEST_F(GameDevicesTest, F5SavesOneScreenshotPerPressUnderATimeStampedName) {
  kt::TempDir dir;
  std::string saved = plat::CurrentDir();
  plat::ChangeDir(dir.path());
  kt::RunCommand("mkdir -p '" + dir.File("screenshots") + "'");
  Start();
  kt::LogCapture log;
  auto count_saves = [&] {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.find("SAVE SCREENSHOT - Filename:") != std::string::npos;
    return n;
  };
  PushKey(SDLK_F5, SDL_SCANCODE_F5);
  Pump();
  for (int i = 0; i < 3; ++i) game_.Frame(FRAME_ALL);  // held: one picture
  EXPECT_EQ(count_saves(), 1);
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.sym = SDLK_F5;
  up.key.keysym.scancode = SDL_SCANCODE_F5;
  SDL_PushEvent(&up);
  Pump();
  game_.Frame(FRAME_ALL);
  PushKey(SDLK_F5, SDL_SCANCODE_F5);
  Pump();
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(count_saves(), 2);
  EXPECT_TRUE(log.Contains("screenshots/screenshot_17052024_123000.jpg"));
  std::string jpg = kt::ReadFileText(dir.File("screenshots/screenshot_17052024_123000.jpg"));
  ASSERT_GE(jpg.size(), 3u);
  EXPECT_EQ(jpg.substr(0, 3), std::string("\xFF\xD8\xFF"));

  // By extension: a PNG of the back buffer's size; an unknown one writes nothing.
  ASSERT_TRUE(game_.SaveScreenshot(QEN_String("shot.png")));
  File* png = FileSystemOpen("", "shot.png");
  ASSERT_NE(png, nullptr);
  TextureIOImage image;
  TextureIO::ClearImage(&image);
  ASSERT_TRUE(TextureIO::LoadPNG(&image, png));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 240u);
  TextureIO::FreeImage(&image);
  FileSystemClose(png);
  EXPECT_FALSE(game_.SaveScreenshot(QEN_String("shot.BMP")));
  EXPECT_TRUE(log.Contains("SaveScreenshot :: File ext unknown .BMP"));
  EXPECT_EQ(kt::ReadFileText(dir.File("shot.BMP")), "");  // never made
  game_.Shutdown();
  started_ = false;
  plat::ChangeDir(saved);
}
