// A C64 on a running game with sound, SDL on its dummy audio driver: a
// KERNAL assembled with ca65 plays a pulse tone on the SID, and what the
// machine's mixer streams into the game's sound device is loud and at the
// tone's pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/sound/music.h"
#include "tests/app/headless_folder.h"
#include "tests/machines/c64/c64_test_machine.h"
#include "tests/support/test_support.h"

namespace {

class GameMachineSound : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }

  kt::TempDir dir_;
  std::string saved_;
};

// The lag (in frames) with the strongest correlation between 60 and 200.
int StrongestLag(const std::vector<int16_t>& s) {
  int best = 0;
  double best_score = -1e300;
  for (int lag = 60; lag <= 200; ++lag) {
    double score = 0;
    for (size_t i = 0; i + size_t(lag) < s.size(); ++i) score += double(s[i]) * s[i + size_t(lag)];
    score /= double(s.size() - size_t(lag));
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

TEST_F(GameMachineSound, AC64ToneReachesTheSoundDeviceAtItsPitch) {
  VUDOduzoz_Init();
  const char* args[] = {"kolven", "-run", "main.pi", "-extUpdate"};
  Engine_Start(nullptr, 4, args);
  GameApp* game = dynamic_cast<GameApp*>(Engine_GetGame());
  ASSERT_NE(game, nullptr);
  Music* music = game->GetMusic();
  ASSERT_TRUE(music && music->IsInitialised());
  const uint32_t before = music->MixerCount();
  std::vector<uint8_t> heard(16384);
  {
    c64test::Built b("sid_tone");
    ASSERT_EQ(music->MixerCount(), before + 1);
    for (int frame = 0; frame < 25; ++frame) b.m().Draw();
    SoundMixer* mixer = music->Mixers().back();
    ASSERT_TRUE(mixer->sound && mixer->sound->IsPlaying());
    ASSERT_TRUE(music->ReadChannel(mixer->sound->Voice(0), heard.data(), uint32_t(heard.size())));
  }
  // The device's ring: 4096 stereo frames, the left side.
  std::vector<int16_t> left(heard.size() / 4);
  for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], heard.data() + 4 * i, 2);
  double sum = 0;
  for (int16_t v : left) sum += double(v) * v;
  EXPECT_GT(std::sqrt(sum / double(left.size())), 1000.0);
  // 440 Hz at 44,100 frames a second: a period of 100.2 frames.
  const int lag = StrongestLag(left);
  EXPECT_GE(lag, 99);
  EXPECT_LE(lag, 101);
}

}  // namespace
