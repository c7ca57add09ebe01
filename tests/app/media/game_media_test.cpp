// The application's sound, music, force-feedback and media back ends on the
// real sound device (SDL's dummy output) with files sox makes: folders
// switched for one load and put back, leak traces, sounds of scenes, the
// current music, the fade state and media by extension.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/core/game_app.h"
#include "app/scene/game_scenes.h"
#include "app/scene/game_scene_host.h"
#include "app/input/ff_effect.h"
#include "app/input/input.h"
#include "app/sound/music.h"
#include "foundation/core/handle_table.h"
#include "foundation/files/file_system.h"
#include "foundation/maths/vector.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene.h"
#include "script/runtime/qen_script_context.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

class MediaApp : public GameApp {
 public:
  bool PlayVideo(const QEN_String& path) override {
    videos.push_back(path.CStr());
    return true;
  }
  std::vector<std::string> videos;
};

class GameMediaTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new kt::TempDir();
    kt::RunCommand("mkdir -p '" + files_->File("sfx/sub") + "' '" + files_->File("music") + "'");
    for (const char* name : {"sfx/sub/tone.wav", "sfx/beep.wav", "music/song.wav", "music/other.wav"})
      ASSERT_EQ(kt::RunCommand("sox -q -n -r 22050 -c 1 -b 16 '" + files_->File(name) + "' synth 0.2 sine 440"), 0);
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game_ = std::make_unique<MediaApp>();
    game_->headless = true;
    game_->leaks = true;
    game_->OwnConfig().width = 160;
    game_->OwnConfig().height = 120;
    game_->OwnConfig().sound_frequency = 22050;
    game_->OwnConfig().sound_flags = SOUND_FLAG_16BIT;
    ASSERT_TRUE(game_->InitSystem());
    music_ = game_->GetMusic();
    ASSERT_NE(music_, nullptr);
    ASSERT_TRUE(music_->IsInitialised());
    music_->sound_folder = QEN_String((files_->path() + "/sfx/").c_str());
    music_->music_folder = QEN_String((files_->path() + "/music/").c_str());
    game_->Config().folders[FOLDER_SOUND] = QEN_String("sfx/");
  }
  void TearDown() override {
    game_->Shutdown();
    game_.reset();
  }
  static std::string Text(const QEN_String& s) { return s.CStr(); }

  static kt::TempDir* files_;
  std::unique_ptr<MediaApp> game_;
  Music* music_ = nullptr;
  QEN_ScriptContext context_;
};
kt::TempDir* GameMediaTest::files_ = nullptr;

}  // namespace

TEST_F(GameMediaTest, SoundLoadsReadFromTheNamesFolderAndPutBothFoldersBack) {
  QEN_Sound* sound = game_->Media().LoadSound(QEN_String("sub/tone.wav"), 0, 2, 0, 0, &context_);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(Text(sound->name), files_->path() + "/sfx/sub/tone.wav");
  EXPECT_EQ(sound->VoiceCount(), 2u);
  EXPECT_EQ(Text(music_->sound_folder), files_->path() + "/sfx/");
  EXPECT_EQ(Text(game_->Config().folders[FOLDER_SOUND]), "sfx/");
  EXPECT_EQ(game_->LeakCount(), 1u);

  const Vec3 at(10, 0, 5);
  QEN_Sound* placed = game_->Media().LoadSound3D(QEN_String("beep.wav"), at, 0, 1, 0, 0, &context_);
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(placed->flag3d);
  EXPECT_EQ(placed->position.x, 10.0f);
  EXPECT_EQ(placed->position.z, 5.0f);
  EXPECT_EQ(game_->LeakCount(), 2u);

  // A failed load records nothing and still puts the folders back.
  EXPECT_EQ(game_->Media().LoadSound(QEN_String("sub/missing.wav"), 0, 1, 0, 0, &context_), nullptr);
  EXPECT_EQ(Text(music_->sound_folder), files_->path() + "/sfx/");
  EXPECT_EQ(game_->LeakCount(), 2u);

  kt::LogCapture log;
  game_->ReportLeaks();
  EXPECT_TRUE(log.Contains("Sound::sub/tone.wav"));
  EXPECT_TRUE(log.Contains("Sound3D::beep.wav"));

  game_->Media().DeleteSound(sound);
  game_->Media().DeleteSound(placed);
  game_->Media().DeleteSound(nullptr);
  EXPECT_EQ(music_->Sounds3D().size(), 0u);
}

TEST_F(GameMediaTest, NullSoundStandsForEverySound) {
  QEN_Sound* a = game_->Media().LoadSound(QEN_String("beep.wav"), 1, 1, 0, 0, &context_);
  QEN_Sound* b = game_->Media().LoadSound(QEN_String("sub/tone.wav"), 1, 1, 0, 0, &context_);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(game_->Media().PlaySound(a, 255, -1, -1));
  ASSERT_TRUE(game_->Media().PlaySound(b, 255, -1, -1));
  EXPECT_FALSE(game_->Media().PlaySound(nullptr, 255, -1, -1));
  game_->Media().PauseSound(nullptr);
  EXPECT_EQ(a->state, 3);
  EXPECT_EQ(b->state, 3);
  game_->Media().ResumeSound(nullptr);
  EXPECT_EQ(a->state, 2);
  EXPECT_EQ(b->state, 2);
  EXPECT_TRUE(game_->Media().IsSoundPlaying(a));
  EXPECT_TRUE(game_->Media().IsSoundLooping(a));
  game_->Media().StopSound(nullptr);
  EXPECT_FALSE(game_->Media().IsSoundPlaying(a));
  EXPECT_FALSE(game_->Media().IsSoundPlaying(b));
  EXPECT_FALSE(game_->Media().IsSoundPlaying(nullptr));
  // One sound alone.
  game_->Media().PlaySound(a, 255, -1, -1);
  game_->Media().PlaySound(b, 255, -1, -1);
  game_->Media().PauseSound(a);
  EXPECT_EQ(a->state, 3);
  EXPECT_EQ(b->state, 2);
  game_->Media().DeleteSound(a);
  game_->Media().DeleteSound(b);

  EXPECT_TRUE(game_->Media().IsSoundEnabled());
  game_->no_sound = true;
  EXPECT_FALSE(game_->Media().IsSoundEnabled());
}

TEST_F(GameMediaTest, SoundOfASceneIsDeletedByThatSceneOnly) {
  s3test::TestHost host;
  host.sounds = files_->path() + "/sfx/";
  MusicSceneSounds device(music_);
  QEN_Scene owner(Vec3(100, 100, 100)), other(Vec3(100, 100, 100));
  for (QEN_Scene* s : {&other, &owner}) {
    s->Init(QEN_String("s"), QEN_String(), nullptr, nullptr, &device, &host);
    game_->SceneList().Scenes().Add(s);
  }
  QEN_Sound* in_scene = owner.LoadSound(QEN_String("beep.wav"), 0, 1);
  QEN_Sound* elsewhere = game_->Media().LoadSound(QEN_String("sub/tone.wav"), 0, 1, 0, 0, &context_);
  ASSERT_TRUE(in_scene && elsewhere);
  ASSERT_EQ(owner.CountSounds(in_scene), 1u);
  // Freed exactly once (a second delete would be a use after free).
  game_->Media().DeleteSound(in_scene);
  EXPECT_EQ(owner.SoundCount(), 0u);
  EXPECT_EQ(other.SoundCount(), 0u);
  game_->Media().DeleteSound(elsewhere);
  EXPECT_EQ(game_->LeakCount(), 0u);
  game_->SceneList().Scenes().Clear();
}

TEST_F(GameMediaTest, CurrentMusicIsNotLoadedOrRestartedTwice) {
  QEN_MusicSegmentDX* song = game_->Media().LoadMusic(QEN_String("song.wav"));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(game_->Media().CurrentMusic(), song);
  EXPECT_EQ(Text(music_->music_folder), files_->path() + "/music/");
  // The current name, in any case, is the current music: no file is read.
  EXPECT_EQ(game_->Media().LoadMusic(QEN_String("SONG.WAV")), song);

  game_->Media().PlayMusic(song, 0, -1);
  ASSERT_NE(song->sound, nullptr);
  EXPECT_EQ(song->sound->state, 2);
  music_->PauseMusic();
  game_->Media().PlayMusic(song, 0, -1);  // same track, same argument: left paused
  EXPECT_EQ(song->sound->state, 3);
  game_->Media().PlayMusic(song, 1, -1);  // another argument plays it again
  EXPECT_EQ(song->sound->state, 2);

  // Another piece stops the current one first.
  QEN_MusicSegmentDX* other = game_->Media().LoadMusic(QEN_String("other.wav"));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(game_->Media().CurrentMusic(), other);
  game_->Media().PlayMusic(other, 0, 0);
  EXPECT_EQ(song->sound->state, 0);
  EXPECT_EQ(other->sound->state, 2);

  // A failed load still replaces the current music.
  EXPECT_EQ(game_->Media().LoadMusic(QEN_String("missing.wav")), nullptr);
  EXPECT_EQ(game_->Media().CurrentMusic(), nullptr);
  EXPECT_TRUE(game_->Media().DeleteMusic(song));
  EXPECT_TRUE(game_->Media().DeleteMusic(other));
}

TEST_F(GameMediaTest, FadesSetTheDevicesFadeState) {
  music_->SetMusicVolume(200);
  struct Fade {
    float current, target;
    int32_t speed, saved;
  };
  auto state = [&] {
    return Fade{music_->fade_current, music_->fade_target, music_->fade_speed, music_->saved_volume};
  };
  auto expect = [&](const Fade& want, const char* what) {
    const Fade got = state();
    EXPECT_EQ(got.current, want.current) << what;
    EXPECT_EQ(got.target, want.target) << what;
    EXPECT_EQ(got.speed, want.speed) << what;
    EXPECT_EQ(got.saved, want.saved) << what;
  };
  game_->Media().FadeMusicOn(4);
  expect({0, 200, 4, 200}, "on");
  game_->Media().FadeMusicOff(4);
  expect({200, 0, -4, 200}, "off");
  game_->Media().FadeMusicTo(50, 3);
  expect({200, 50, -3, 200}, "down to 50");
  game_->Media().FadeMusicTo(250, 3);
  expect({200, 250, 3, 200}, "up to 250");
  music_->fade_speed = 7;
  game_->Media().FadeMusicTo(200, 3);  // the volume it has: nothing changes
  expect({200, 250, 7, 200}, "to the same volume");
  game_->Media().LoadMusic(QEN_String());
  expect({200, 0, -16, 200}, "empty name");

  QEN_MusicSegmentDX* next = game_->Media().LoadMusic(QEN_String("other.wav"));
  ASSERT_NE(next, nullptr);
  game_->Media().FadeMusicAndPlay(next, 5, 2, 1);
  expect({200, 0, -5, 200}, "fade and play");
  EXPECT_EQ(music_->queued_music, next);
  EXPECT_EQ(music_->queued_argument, 2);
  EXPECT_TRUE(music_->queued_loop);
  EXPECT_EQ(game_->Media().CurrentMusic(), next);

  game_->no_sound = true;
  game_->Media().FadeMusicTo(200, 3);  // under the no-sound switch it fades to 0
  expect({200, 0, -3, 200}, "no sound");
  game_->Media().SetMusicVolume(90);
  EXPECT_EQ(music_->music_volume, 0);
  game_->Media().SetFXVolume(90);
  EXPECT_EQ(music_->fx_volume, 0);
  game_->no_sound = false;
  game_->Media().SetFXVolume(90);
  EXPECT_EQ(music_->fx_volume, 90);
  music_->queued_music = nullptr;
  game_->Media().DeleteMusic(next);
  EXPECT_EQ(game_->Media().CurrentMusic(), nullptr);
}

TEST_F(GameMediaTest, MediaPlaysVideosByExtensionOnly) {
  game_->Config().folders[FOLDER_GAME] = QEN_String("/game/");
  game_->Config().folders[FOLDER_VIDEO] = QEN_String("video/");
  const struct {
    const char* name;
    bool video;
  } cases[] = {{"intro.avi", true}, {"clips/a.MP4", true}, {"b.wmv", true},  {"c.mov", true},  {"d.Mp3", true},
               {"e.ogg", false},    {"f.OGG", false},      {"g.bnk", false}, {"h.mpg", false}, {"noextension", false}};
  for (const auto& c : cases) {
    game_->videos.clear();
    EXPECT_EQ(game_->Media().PlayMedia(QEN_String(c.name)), c.video) << c.name;
    EXPECT_EQ(game_->videos.size(), c.video ? 1u : 0u) << c.name;
  }
  game_->videos.clear();
  game_->Media().PlayMedia(QEN_String("clips/a.MP4"));
  ASSERT_EQ(game_->videos.size(), 1u);
  EXPECT_EQ(game_->videos[0], "/game/video/clips/a.MP4");
  // The player itself fails on a file that is not there.
  EXPECT_FALSE(game_->GameApp::PlayVideo(QEN_String("x.avi")));
}

TEST_F(GameMediaTest, ForceFeedbackBackEndsUseTheJoystickSlot) {
  for (int32_t slot : {-1, 16, 1000}) {
    EXPECT_EQ(game_->Media().LoadFFEffect(QEN_String("rumble.ffe"), slot), nullptr) << slot;
    EXPECT_EQ(game_->Media().NewFFEffect(QEN_String("rumble.ffe"), 2, slot), nullptr) << slot;
  }
  // Slot 3 has no device here: loading needs one, a script's set does not.
  EXPECT_EQ(game_->Media().LoadFFEffect(QEN_String("rumble.ffe"), 3), nullptr);
  QEN_InputEFFHandle* set = game_->Media().NewFFEffect(QEN_String("rumble.ffe"), 2, 3);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(game_->GetInput()->Joystick(3).effects.size(), 1u);
  EXPECT_EQ(game_->Media().LoadFFEffect(QEN_String("effects/rumble.ffe"), 3), set);
  EXPECT_TRUE(game_->Media().StopFFEffect(set));
  EXPECT_FALSE(game_->Media().StartFFEffect(set));
  EXPECT_FALSE(game_->Media().StartFFEffect(nullptr));
  game_->Media().SetFFEffectNodeProperty(set, 0, 0, 1.0f);
  EXPECT_EQ(game_->Media().GetFFEffectNodeProperty(set, 0, 0), 0.0f);
  EXPECT_EQ(game_->Media().GetFFEffectNodeProperty(nullptr, 0, 0), 0.0f);
  game_->Media().DeleteFFEffect(set);
  EXPECT_EQ(game_->GetInput()->Joystick(3).effects.size(), 1u);
  game_->Media().DeleteFFEffect(set);
  EXPECT_TRUE(game_->GetInput()->Joystick(3).effects.empty());
  game_->Media().DeleteFFEffect(nullptr);
}

TEST_F(GameMediaTest, MouseButtonsFromTheInputObject) {
  game_->GetInput()->mouse_buttons_[1] = true;
  EXPECT_TRUE(game_->Media().IsMouseButton(1));
  EXPECT_FALSE(game_->Media().IsMouseButton(0));
  EXPECT_FALSE(game_->Media().IsMouseButton(8));
  EXPECT_FALSE(game_->Media().IsMouseButton(-1));
}

TEST_F(GameMediaTest, CurrentMusicIsForgottenWithItsDeviceOrItsRelease) {
  QEN_MusicSegmentDX* song = game_->Media().LoadMusic(QEN_String("song.wav"));
  ASSERT_NE(song, nullptr);
  // Released by its type (as a script's handle knows it): through the music
  // back end, which forgets it as the current music.
  const EngineHandle handle = HandleRegister(song, uint64_t{0x80} << 32);
  game_->ReleaseObjectByType(song);
  HandleUnregister(handle);
  EXPECT_EQ(game_->Media().CurrentMusic(), nullptr);
  ASSERT_NE(game_->Media().LoadMusic(QEN_String("song.wav")), nullptr);
  game_->ShutdownSound();
  EXPECT_EQ(game_->Media().CurrentMusic(), nullptr);
  ASSERT_TRUE(game_->InitSound());
}

TEST_F(GameMediaTest, AudioStopPauseAndResumeByFlagTouchOnlyWhatTheirFlagsName) {
  QEN_MusicSegmentDX* song = game_->Media().LoadMusic(QEN_String("song.wav"));
  QEN_Sound* sound = game_->Media().LoadSound(QEN_String("beep.wav"), 1, 1, 0, 0, &context_);
  ASSERT_TRUE(song && sound);
  enum Op { kStop, kPause, kResume };
  constexpr int kStopped = 0, kPlaying = 2, kPaused = 3;
  const struct {
    Op op;
    bool music, sounds;
    int music_after, sound_after;
  } cases[] = {
      {kStop, false, false, kPlaying, kPlaying}, {kStop, true, false, kStopped, kPlaying},
      {kStop, false, true, kPlaying, kStopped},  {kStop, true, true, kStopped, kStopped},
      {kPause, false, false, kPlaying, kPlaying}, {kPause, true, false, kPaused, kPlaying},
      {kPause, false, true, kPlaying, kPaused},  {kPause, true, true, kPaused, kPaused},
      {kResume, false, false, kPaused, kPaused}, {kResume, true, false, kPlaying, kPaused},
      {kResume, false, true, kPaused, kPlaying}, {kResume, true, true, kPlaying, kPlaying},
  };
  for (const auto& c : cases) {
    game_->Media().StopAudio(true, true);
    game_->Media().PlayMusic(song, 0, 1);
    ASSERT_TRUE(game_->Media().PlaySound(sound, 255, -1, -1));
    if (c.op == kResume) game_->Media().PauseAudio(true, true);
    switch (c.op) {
      case kStop: game_->Media().StopAudio(c.music, c.sounds); break;
      case kPause: game_->Media().PauseAudio(c.music, c.sounds); break;
      case kResume: game_->Media().ResumeAudio(c.music, c.sounds); break;
    }
    ASSERT_NE(song->sound, nullptr);
    EXPECT_EQ(song->sound->state, c.music_after) << c.op << " music " << c.music << " sounds " << c.sounds;
    EXPECT_EQ(sound->state, c.sound_after) << c.op << " music " << c.music << " sounds " << c.sounds;
  }
  game_->Media().StopAudio(true, true);
  game_->Media().DeleteSound(sound);
  EXPECT_TRUE(game_->Media().DeleteMusic(song));
}

// Pause by type: a sound pauses and resumes, the music only when it is the
// one that plays, a scene through its own pause.
TEST_F(GameMediaTest, PauseByTypeReachesSoundsTheCurrentMusicAndScenes) {
  QEN_Sound* sound = game_->Media().LoadSound(QEN_String("beep.wav"), 1, 1, 0, 0, &context_);
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(game_->Media().PlaySound(sound, 255, -1, -1));
  const EngineHandle sound_handle = HandleRegister(sound, uint64_t{0x100} << 32);
  game_->PauseObjectByType(sound, true);
  EXPECT_EQ(sound->state, 3);
  game_->PauseObjectByType(sound, false);
  EXPECT_EQ(sound->state, 2);
  HandleUnregister(sound_handle);

  QEN_MusicSegmentDX* song = game_->Media().LoadMusic(QEN_String("song.wav"));
  ASSERT_NE(song, nullptr);
  game_->Media().PlayMusic(song, 0, -1);
  ASSERT_NE(song->sound, nullptr);
  const EngineHandle song_handle = HandleRegister(song, uint64_t{0x80} << 32);
  game_->PauseObjectByType(song, true);
  EXPECT_EQ(song->sound->state, 3);
  game_->PauseObjectByType(song, false);
  EXPECT_EQ(song->sound->state, 2);
  QEN_MusicSegmentDX* other = game_->Media().LoadMusic(QEN_String("other.wav"));
  ASSERT_NE(other, nullptr);
  game_->Media().PlayMusic(other, 0, -1);
  const EngineHandle other_handle = HandleRegister(other, uint64_t{0x80} << 32);
  game_->PauseObjectByType(song, true);  // no longer the current music
  EXPECT_EQ(other->sound->state, 2);
  game_->PauseObjectByType(other, true);
  EXPECT_EQ(other->sound->state, 3);
  HandleUnregister(song_handle);
  HandleUnregister(other_handle);

  Scene* scene = game_->SceneList().NewScene(QEN_String("paused"), Vec3(10, 10, 10), Vec3(), Vec3(), nullptr);
  ASSERT_NE(scene, nullptr);
  game_->PauseObjectByType(scene, true);
  EXPECT_EQ(scene->paused_, 1);
  game_->PauseObjectByType(scene, false);
  EXPECT_EQ(scene->paused_, 0);
  game_->SceneList().Scenes().Clear();
}
