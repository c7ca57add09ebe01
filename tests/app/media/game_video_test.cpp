// The video player in a headless game under the test clock, on a clip that
// ffmpeg makes (red, green and blue, 0.3 s each at 10 pictures a second,
// 64 x 48, over a tone): what each present put in the back buffer, read back
// from the device at every pass of the player, in order and at its time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/game_app.h"
#include "platform/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "render/render.h"
#include "tests/support/test_support.h"

namespace {

const std::string kClips = std::string(KOLVEN_TEST_DATA) + "/../scripts/media/clips.sh";

// The player polls input once a pass: each poll looks at what the last
// present left in the back buffer.
class WatchedApp : public GameApp {
 public:
  struct Seen {
    uint32_t inside, outside;  // ARGB words at the rectangle's centre and beside it
    uint64_t presents;
    uint64_t millis;
  };
  void PollInputDevices(bool fire_events, uint32_t pause_flags) override {
    GameApp::PollInputDevices(fire_events, pause_flags);
    if (!watching) return;
    gfx::Device* device = GetRender()->Device();
    gfx::Ref<gfx::Surface> back;
    std::vector<uint32_t> argb;
    if (device->GetBackBuffer(&back) != gfx::Result::Ok || device->ReadBack(back.get(), &argb) != gfx::Result::Ok)
      return;
    const uint32_t width = back->Width();
    const uint64_t presents = device->Stats().Of(gfx::Call::Present);
    // Only what a present of the player left, once.
    if (presents == (seen.empty() ? presents_before : seen.back().presents)) return;
    seen.push_back({argb[size_t(at_y) * width + at_x] | 0xFF000000u, argb[size_t(at_y) * width + 2] | 0xFF000000u,
                    presents, plat::MonotonicMillis()});
  }
  bool watching = false;
  uint64_t presents_before = 0;
  int at_x = 0, at_y = 0;
  std::vector<Seen> seen;
};

class GameVideoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kt::TempDir();
    ASSERT_EQ(kt::RunCommand("cd '" + dir_->path() + "' && . '" + kClips + "' && clip rgb.mp4 -c:v mpeg4 -q:v 2 -c:a aac"),
              0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("KOLVEN_TEST_CLOCK", "2026-01-01 00:00:00", 1);
    plat::ReloadTestClock();
    game_ = std::make_unique<WatchedApp>();
    game_->headless = true;
    game_->OwnConfig().width = 320;
    game_->OwnConfig().height = 240;
    ASSERT_TRUE(game_->InitSystem());
    ASSERT_NE(game_->GetRender(), nullptr);
  }
  void TearDown() override {
    game_->Shutdown();
    game_.reset();
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }

  static kt::TempDir* dir_;
  std::unique_ptr<WatchedApp> game_;
};

kt::TempDir* GameVideoTest::dir_ = nullptr;

TEST_F(GameVideoTest, EachPictureIsPresentedAtItsTimeInOrder) {
  // -2: the clip's own size centred on the 320 x 240 renderer, at (128, 96).
  game_->Media().SetVideoRect(0, 0, -2, -2);
  game_->at_x = 128 + 32;
  game_->at_y = 96 + 24;
  game_->watching = true;
  game_->presents_before = game_->GetRender()->Device()->Stats().Of(gfx::Call::Present);
  const uint64_t start = plat::MonotonicMillis();
  ASSERT_TRUE(game_->PlayVideo(QEN_String(dir_->File("rgb.mp4").c_str())));
  const std::vector<WatchedApp::Seen>& seen = game_->seen;
  // One present a picture (the first player pass sees the first present).
  ASSERT_EQ(seen.size(), 9u);
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const uint32_t want = colours[i / 3];
    for (int shift : {16, 8, 0}) {
      const int got = int((seen[i].inside >> shift) & 0xFF), expected = int((want >> shift) & 0xFF);
      EXPECT_NEAR(got, expected, 12) << "channel at bit " << shift;
    }
    // Beside the rectangle the cleared picture stays black.
    EXPECT_EQ(seen[i].outside, 0xFF000000u);
    // Shown at its time: the present's vertical blank is 1/60 s on.
    EXPECT_EQ(seen[i].millis - start, i * 100 + 16);
    EXPECT_EQ(seen[i].presents - game_->presents_before, i + 1);
  }
  // The player returns at the end of the last picture's time, or of the
  // sound's (timed by the clock here, and a few milliseconds longer with the
  // encoder's padding).
  EXPECT_GE(plat::MonotonicMillis() - start, 900u);
  EXPECT_LT(plat::MonotonicMillis() - start, 950u);
}

TEST_F(GameVideoTest, ANameThatIsNoVideoFailsWithoutPresenting) {
  kt::WriteFileText(dir_->File("text.mp4"), std::string(4000, 'x'));
  game_->watching = true;
  kt::LogCapture log;
  EXPECT_FALSE(game_->PlayVideo(QEN_String(dir_->File("text.mp4").c_str())));
  EXPECT_FALSE(game_->PlayVideo(QEN_String(dir_->File("none.mp4").c_str())));
  EXPECT_TRUE(game_->seen.empty());
  EXPECT_TRUE(log.Contains("PlayVideo :: cannot play " + dir_->File("text.mp4")));
  EXPECT_TRUE(log.Contains("PlayVideo :: cannot play " + dir_->File("none.mp4")));
}

}  // namespace
