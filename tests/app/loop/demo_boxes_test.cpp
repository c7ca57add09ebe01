// Demo 01 driven the way a host program drives the engine: host frames,
// SDL key events, Engine_Frame and Engine_GetProperty on the main service.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

class DemoBoxes : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
  }
  void TearDown() override {
    Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  static float Get(const char* name) {
    ScriptExternValue value{};
    EXPECT_EQ(Engine_GetProperty(Engine_FindService("main"), name, &value), 1) << name;
    return value.kind == SCRIPT_EXTERN_FLOAT ? value.value.f32 : -1.0f;
  }
  static void Key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
  }
  kt::TempDir dir_;
  std::string saved_;
};

}  // namespace

TEST_F(DemoBoxes, ArrowKeysMoveOneBoxTheOtherMovesByItselfEscapeQuits) {
  const std::string main_pi = std::string(KOLVEN_TEST_DATA) + "/../../demos/01-boxes/main.pi";
  std::vector<const char*> args = {"kolven", "-run", main_pi.c_str(), "-noSound", "-extUpdate"};
  VUDOduzoz_Init();
  ASSERT_EQ(Engine_Start(nullptr, static_cast<int>(args.size()), args.data()), 1);
  ASSERT_NE(Engine_FindService("main"), nullptr);

  EXPECT_EQ(Engine_Frame(), 0);
  const float x0 = Get("x"), rover0 = Get("roverX");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_FLOAT_EQ(Get("x"), x0);  // no key: the player's box stays
  EXPECT_FLOAT_EQ(Get("roverX"), rover0 + 12.0f);

  Key(SDL_SCANCODE_RIGHT, true);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_FLOAT_EQ(Get("x"), x0 + 10.0f);
  Key(SDL_SCANCODE_RIGHT, false);
  Key(SDL_SCANCODE_DOWN, true);
  const float y0 = Get("y");
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_FLOAT_EQ(Get("x"), x0 + 10.0f);
  EXPECT_FLOAT_EQ(Get("y"), y0 + 5.0f);
  Key(SDL_SCANCODE_DOWN, false);

  Key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(Engine_Frame(), 1);
}

// The boxes move by the frame time: over one second of the clock they cover
// the same distance whether the frames come 60, 30 or 20 times a second.
TEST_F(DemoBoxes, BoxesKeepTheirSpeedAtAnyFrameRate) {
  const std::string main_pi = std::string(KOLVEN_TEST_DATA) + "/../../demos/01-boxes/main.pi";
  for (int extra_blanks : {0, 1, 2}) {
    std::vector<const char*> args = {"kolven", "-run", main_pi.c_str(), "-noSound", "-extUpdate"};
    VUDOduzoz_Init();
    ASSERT_EQ(Engine_Start(nullptr, static_cast<int>(args.size()), args.data()), 1);
    EXPECT_EQ(Engine_Frame(), 0);
    const float x0 = Get("x"), rover0 = Get("roverX");
    Key(SDL_SCANCODE_RIGHT, true);
    // Each pass waits one blank (1/60 s) for the presented frame; the extra
    // blanks stand for a slower machine.
    const int frames = 60 / (1 + extra_blanks);
    for (int i = 0; i < frames; ++i) {
      plat::AdvanceTestClock(static_cast<uint64_t>(extra_blanks) * ((plat::kCounterFrequency + 59) / 60));
      EXPECT_EQ(Engine_Frame(), 0);
    }
    EXPECT_NEAR(Get("x") - x0, 300.0f, 0.01f) << frames << " frames a second";
    EXPECT_NEAR(Get("roverX") - rover0, 240.0f, 0.01f) << frames << " frames a second";
    Key(SDL_SCANCODE_RIGHT, false);
    Engine_End();
  }
}
