// The application's side of the emulated machines on a headless running game:
// sound streams on the game's sound device (or the silent ring without one),
// event managers filed and deleted by the game, the engine's key table, and
// services letting go of a machine that goes away.
#include "app/services/game_machine_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/loop/game_frame_clock.h"
#include "app/services/game_service.h"
#include "app/input/input.h"
#include "app/sound/music.h"
#include "machines/framework/machine_host.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

class MachineHostTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    kt::WriteFileText(dir_.File("node.pi"), "class Node <Service> {\n}\n");
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  GameApp* Start(bool sound) {
    VUDOduzoz_Init();
    std::vector<const char*> args = {"kolven", "-run", "main.pi", "-extUpdate"};
    if (!sound) args.push_back("-noSound");
    Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
    return dynamic_cast<GameApp*>(Engine_GetGame());
  }

  kt::TempDir dir_;
  std::string saved_;
};

class Drawn : public QEN_GameServiceCallback {};

TEST_F(MachineHostTest, StreamsPlayOnTheSoundDeviceAndSurviveItsShutDown) {
  GameApp* game = Start(true);
  ASSERT_NE(game, nullptr);
  Music* music = game->GetMusic();
  ASSERT_TRUE(music && music->IsInitialised());
  MachineHost& host = GetMachineHost();
  const uint32_t before = music->MixerCount();
  MachineSoundStream* stream = host.NewSoundStream(2, 44100, 16384);
  ASSERT_EQ(music->MixerCount(), before + 1);
  // The machine's bytes land in the device voice from its play cursor on.
  std::vector<uint8_t> mix(64);
  for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<uint8_t>(i + 1);
  SoundMixer* mixer = music->Mixers().back();
  SoundChannel* voice = mixer->sound->Voice(0);
  ASSERT_TRUE(music->SetChannelPosition(voice, 1000));
  host.UpdateSoundStream(stream, mix.data(), 16, 32);
  std::vector<uint8_t> heard(16384);
  ASSERT_TRUE(music->ReadChannel(voice, heard.data(), 16384));
  EXPECT_EQ(heard[1000], 17);
  EXPECT_EQ(heard[1031], 48);
  EXPECT_EQ(heard[1032], 0);
  // The ring mirrors nothing once a device voice takes the bytes.
  auto* ring = static_cast<HeadlessMachineHost::Stream*>(stream);
  EXPECT_EQ(ring->write_position, 0u);
  host.PlaySoundStream(stream);
  EXPECT_TRUE(mixer->sound->IsPlaying());
  host.SetSoundStreamVolume(stream, 128);
  host.SetSoundStreamPan(stream, 0);
  EXPECT_EQ(voice->pan, 0);
  // Stopping every sound deletes the mixer under the machine: later calls find nothing.
  music->StopAll();
  EXPECT_EQ(music->MixerCount(), 0u);
  host.UpdateSoundStream(stream, mix.data(), 0, 8);
  EXPECT_EQ(ring->write_position, 8u);
  host.StopSoundStream(stream);
  host.DeleteSoundStream(stream);
}

TEST_F(MachineHostTest, WithoutSoundTheStreamIsTheSilentRing) {
  GameApp* game = Start(false);
  ASSERT_NE(game, nullptr);
  MachineHost& host = GetMachineHost();
  MachineSoundStream* stream = host.NewSoundStream(2, 44100, 16);
  EXPECT_EQ(game->GetMusic() ? game->GetMusic()->MixerCount() : 0u, 0u);
  const uint8_t bytes[4] = {9, 8, 7, 6};
  host.UpdateSoundStream(stream, bytes, 1, 3);
  auto* ring = static_cast<HeadlessMachineHost::Stream*>(stream);
  EXPECT_EQ(ring->ring[0], 8);
  EXPECT_EQ(ring->ring[2], 6);
  host.DeleteSoundStream(stream);
}

TEST_F(MachineHostTest, EventManagersAreTheGamesAndWaitBeforeDeletion) {
  GameApp* game = Start(false);
  ASSERT_NE(game, nullptr);
  MachineHost& host = GetMachineHost();
  const uint32_t listed = game->Objects().CountEventManagers();
  EventManager* events = host.NewEventManager(32);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(game->Objects().CountEventManagers(), listed + 1);
  host.DeleteEventManager(events);
  EXPECT_EQ(game->Objects().CountEventManagers(), listed);
  EXPECT_TRUE(game->Objects().IsEventManagerPending(events));
}

TEST_F(MachineHostTest, KeysAndCharactersGoToTheEngineInput) {
  GameApp* game = Start(false);
  ASSERT_NE(game, nullptr);
  Input* input = game->GetInput();
  ASSERT_NE(input, nullptr);
  MachineHost& host = GetMachineHost();
  host.PressKey(42, false);
  EXPECT_TRUE(host.IsKeyDown(42));
  EXPECT_NE(input->keys[42], 0);
  host.ReleaseKey(42, false);
  EXPECT_FALSE(host.IsKeyDown(42));
  EXPECT_FALSE(host.IsKeyDown(-1));
  EXPECT_FALSE(host.IsKeyDown(256));
  host.QueueChar('a');
  uint32_t c = 0;
  EXPECT_TRUE(input->PopChar(&c));
  EXPECT_EQ(c, uint32_t('a'));
}

TEST_F(MachineHostTest, AMachineGoingAwayLeavesEveryServiceHoldingIt) {
  GameApp* game = Start(false);
  ASSERT_NE(game, nullptr);
  ScriptGameService* main = game->MainService();
  ASSERT_NE(main, nullptr);
  ScriptGameService* child = game->RunService(QEN_String("child"), QEN_String("node.pi"), nullptr, main, nullptr);
  Drawn machine, other;
  ASSERT_NE(child, nullptr);
  // Under the main service: the walk goes down the tree.
  if (main->IndexOfChild(child) < 0) {
    game->DetachService(child);
    main->AddChild(child);
  }
  ASSERT_GE(main->IndexOfChild(child), 0);
  main->SetAttached(&machine);
  child->SetAttached(&machine);
  ScriptGameService* third = game->RunService(QEN_String("third"), QEN_String("node.pi"), nullptr, nullptr, nullptr);
  ASSERT_NE(third, nullptr);
  third->SetAttached(&other);
  GetMachineHost().DetachFromServices(&machine);
  EXPECT_EQ(main->Attached(), nullptr);
  EXPECT_EQ(child->Attached(), nullptr);
  EXPECT_EQ(third->Attached(), &other);
  third->SetAttached(nullptr);
}

TEST_F(MachineHostTest, AVideoChipSetsTheEnginesFrameRateAndPeriod) {
  GameApp* game = Start(false);
  ASSERT_NE(game, nullptr);
  MachineHost& host = GetMachineHost();
  host.SetFrameRate(50);
  host.SetFramePeriod(1.0 / 50);
  EXPECT_EQ(game->Config().play_frames, 50);
  EXPECT_DOUBLE_EQ(game->Frames().DrawPeriod(), 0.02);
  EXPECT_EQ(host.GetFrameRate(), 50);
  EXPECT_DOUBLE_EQ(host.GetFramePeriod(), 0.02);
}

TEST_F(MachineHostTest, TheGameInstallsItsHostOnlyWhileItLives) {
  GameApp* game = Start(false);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(dynamic_cast<HeadlessMachineHost*>(&GetMachineHost()) != nullptr, true);
  MachineHost* installed = &GetMachineHost();
  Engine_End();
  EXPECT_NE(&GetMachineHost(), installed);
}

}  // namespace
