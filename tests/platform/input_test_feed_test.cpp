// The scripted test input: what it reads from its lines and what it does to
// SDL's queue and virtual controllers.
#include "platform/input_test_feed.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

class InputTestFeedTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK); }
};

TEST_F(InputTestFeedTest, SkipsUnreadableLinesAndRunsPollZeroAtTheStart) {
  plat::InputTestFeed feed(
      "# comment\n\n"
      "x keydown A\n"
      "-1 keydown A\n"
      "4294967297 keydown A\n"  // past the polls a counter holds, not poll 1
      "2\n"
      "1 text a b\n"
      "0 keydown Left\n");
  EXPECT_EQ(feed.Pending(), 2u);
  feed.Start();
  EXPECT_EQ(feed.Pending(), 1u);
  SDL_Event e;
  ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
  EXPECT_EQ(e.type, SDL_KEYDOWN);
  EXPECT_EQ(e.key.keysym.scancode, SDL_SCANCODE_LEFT);
  feed.Tick();
  EXPECT_EQ(feed.Poll(), 1u);
  ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
  EXPECT_EQ(e.type, SDL_TEXTINPUT);
  EXPECT_EQ(std::string(e.text.text), "a b");
}

TEST_F(InputTestFeedTest, DrivesAVirtualControllerAndDetachesItWhenStopped) {
  const int before = SDL_NumJoysticks();
  {
    plat::InputTestFeed feed("0 joystick 2 4 1\n0 axis 0 1 -32768\n0 hat 0 0 12\n0 button 0 3 1\n");
    feed.Start();
    ASSERT_EQ(SDL_NumJoysticks(), before + 1);
    SDL_Joystick* joystick = SDL_JoystickOpen(before);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickUpdate();
    EXPECT_EQ(SDL_JoystickGetAxis(joystick, 1), -32768);
    EXPECT_EQ(SDL_JoystickGetHat(joystick, 0), SDL_HAT_LEFTDOWN);
    EXPECT_EQ(SDL_JoystickGetButton(joystick, 3), 1);
    SDL_JoystickClose(joystick);
  }
  EXPECT_EQ(SDL_NumJoysticks(), before);
}

TEST_F(InputTestFeedTest, RefusesControllerCountsOutsideSixteenBits) {
  const int before = SDL_NumJoysticks();
  plat::InputTestFeed feed("0 joystick -1 2 0\n0 joystick 2 65536 0\n0 joystick 1 1 -2\n0 joystick 1 4 0\n");
  feed.Start();
  EXPECT_EQ(SDL_NumJoysticks(), before + 1);
  feed.Stop();
  EXPECT_EQ(SDL_NumJoysticks(), before);
}

}  // namespace
