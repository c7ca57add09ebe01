// Scene sounds on the real sound device (SDL's dummy output), from files sox
// and oggenc make: loads go through the top master with the scene's sound
// folder and leave the device's folder as it was, the default cache shares
// plain sounds only, and pause, stop and resume reach every sound the top
// master listed. Also the game's folders as scenes read them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/core/game.h"
#include "app/config/game_config.h"
#include "app/config/game_folders.h"
#include "app/scene/game_scene_host.h"
#include "app/config/system_params.h"
#include "app/sound/music.h"
#include "foundation/containers/resource_system.h"
#include "foundation/files/file_system.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

class SceneSoundTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new kt::TempDir();
    const std::string wav = files_->File("tone.wav");
    ASSERT_EQ(kt::RunCommand("sox -q -n -r 22050 -c 1 -b 16 " + wav + " synth 0.05 sine 440"), 0);
    ASSERT_EQ(kt::RunCommand("oggenc -Q -o " + files_->File("tone.ogg") + " " + wav), 0);
    kt::WriteFileText(files_->File("bad.wav"), "RIFF\x10\x00\x00\x00WAVEjunk that is no chunk");
    kt::WriteFileText(files_->File("bad.ogg"), "OggS but nothing a decoder could read");
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FileSystemInit();
    ResourceSystem::Init();
    music_ = std::make_unique<Music>();
    music_->sound_folder = QEN_String("before/");
    ASSERT_TRUE(music_->InitDX(nullptr, nullptr, 44100, 1));
    sounds_ = std::make_unique<MusicSceneSounds>(music_.get());
    host_.sounds = files_->path() + "/";
    top_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    a_ = new QEN_Scene(Vec3(100, 100, 100));
    b_ = new QEN_Scene(Vec3(100, 100, 100));
    for (QEN_Scene* s : {top_.get(), a_, b_})
      s->Init(QEN_String("s"), QEN_String(), nullptr, nullptr, sounds_.get(), &host_);
    top_->AddSubScene(a_);
    top_->AddSubScene(b_);
  }
  void TearDown() override {
    top_.reset();
    sounds_.reset();
    music_.reset();
    ResourceSystem::Shutdown();
    FileSystemExit();
  }
  std::string Folder() const { return music_->GetFolder().CStr(); }

  static kt::TempDir* files_;
  s3test::TestHost host_;
  std::unique_ptr<Music> music_;
  std::unique_ptr<MusicSceneSounds> sounds_;
  std::unique_ptr<QEN_Scene> top_;
  QEN_Scene *a_ = nullptr, *b_ = nullptr;
};
kt::TempDir* SceneSoundTest::files_ = nullptr;

TEST_F(SceneSoundTest, LoadsThroughTheTopMasterAndRestoresTheDeviceFolder) {
  for (const char* name : {"tone.wav", "tone.ogg"}) {
    QEN_Sound* s = a_->LoadSound(QEN_String(name), 0, 2);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(std::string(s->name.CStr()), files_->path() + "/" + name);
    EXPECT_EQ(a_->CountSounds(s), 1u);
    EXPECT_EQ(top_->CountSounds(s), 1u);
    EXPECT_EQ(b_->CountSounds(s), 0u);
    EXPECT_EQ(Folder(), "before/");
  }
  // Refused by their readers, or missing: nothing listed, the folder as it was.
  for (const char* name : {"bad.wav", "bad.ogg", "missing.wav", "tone.mp3"}) {
    EXPECT_EQ(a_->LoadSound(QEN_String(name), 0, 1), nullptr) << name;
    EXPECT_EQ(a_->LoadSound3D(QEN_String(name), Vec3(), 0, 1), nullptr) << name;
    EXPECT_EQ(Folder(), "before/");
  }
  EXPECT_EQ(top_->SoundCount(), 2u);
  EXPECT_EQ(a_->SoundCount(), 2u);
}

TEST_F(SceneSoundTest, TheDefaultCacheSharesPlainSoundsButNeverPositionalOnes) {
  top_->default_sound_cache_ = 1;
  QEN_Sound* p1 = b_->LoadSound(QEN_String("tone.wav"), 0, 1);
  QEN_Sound* p2 = b_->LoadSound(QEN_String("tone.wav"), 0, 1);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(b_->CountSounds(p1), 2u);
  QEN_Sound* d1 = b_->LoadSound3D(QEN_String("tone.wav"), Vec3(1, 2, 3), 0, 1);
  QEN_Sound* d2 = b_->LoadSound3D(QEN_String("tone.wav"), Vec3(1, 2, 3), 0, 1);
  ASSERT_TRUE(d1 && d2);
  EXPECT_NE(d1, d2);
  EXPECT_TRUE(d1->flag3d);
  EXPECT_EQ(Folder(), "before/");

  top_->default_sound_cache_ = 0;
  EXPECT_NE(b_->LoadSound(QEN_String("tone.wav"), 0, 1), p1);
}

TEST_F(SceneSoundTest, PauseStopAndResumeReachEverySoundOfTheTopMaster) {
  QEN_Sound* s1 = a_->LoadSound(QEN_String("tone.wav"), 1, 1);
  QEN_Sound* s2 = b_->LoadSound(QEN_String("tone.ogg"), 1, 1);
  ASSERT_TRUE(s1 && s2);
  s1->Play();
  s2->Play();
  a_->PauseSounds();  // through one sub-scene: the other's sound pauses too
  EXPECT_EQ(s1->state, 3);
  EXPECT_EQ(s2->state, 3);
  b_->ContinueSounds();
  EXPECT_EQ(s1->state, 2);
  EXPECT_EQ(s2->state, 2);
  top_->StopSounds();
  EXPECT_EQ(s1->state, 0);
  EXPECT_EQ(s2->state, 0);
}

TEST_F(SceneSoundTest, DeletesWalkUpAndReleaseOnlyWhatTheSceneTook) {
  EXPECT_FALSE(top_->DeleteSound(nullptr));
  QEN_Sound* own = top_->LoadSound(QEN_String("tone.wav"), 0, 1);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(a_->DeleteSound(own));  // the master took it, not this sub-scene
  EXPECT_EQ(top_->CountSounds(own), 1u);
  EXPECT_TRUE(top_->DeleteSound(own));
  EXPECT_FALSE(top_->DeleteSound(own));  // an empty list

  // Deleted through the master, the sub-scene's entry goes too.
  QEN_Sound* below = a_->LoadSound(QEN_String("tone.ogg"), 0, 1);
  ASSERT_NE(below, nullptr);
  EXPECT_TRUE(top_->DeleteSound(below));
  EXPECT_EQ(a_->SoundCount(), 0u);
  a_->ClearAll();
  EXPECT_EQ(top_->SoundCount(), 0u);
}

TEST_F(SceneSoundTest, AnObjectKeepsItsSoundsAndLogsWhatFailed) {
  auto* object = new QEN_SceneObj(a_);
  kt::LogCapture log;
  EXPECT_EQ(object->LoadSound(QEN_String("bad.wav"), 0, 1), nullptr);
  EXPECT_EQ(object->LoadSound3D(QEN_String("bad.ogg"), Vec3(), 0, 1), nullptr);
  EXPECT_TRUE(log.Contains("SceneOBJ::LoadSound Not Found! bad.wav"));
  EXPECT_TRUE(log.Contains("SceneOBJ::LoadSound3D Not Found! bad.ogg"));
  EXPECT_TRUE(object->Sounds().empty() && object->Sounds3D().empty());
  EXPECT_EQ(top_->SoundCount(), 0u);

  QEN_Sound* plain = object->LoadSound(QEN_String("tone.wav"), 0, 1);
  QEN_Sound* placed = object->LoadSound3D(QEN_String("tone.ogg"), Vec3(5, 0, 0), 0, 1);
  ASSERT_TRUE(plain && placed);
  EXPECT_TRUE(placed->duck_exempt);
  EXPECT_FALSE(plain->duck_exempt);
  EXPECT_EQ(object->FindSound(QEN_String((files_->path() + "/tone.ogg").c_str())), placed);
  object->SetPosition(Vec3(7, 8, 9));
  object->UpdateSound3DPositions();
  EXPECT_EQ(placed->position.y, 8.0f);
  object->SetSound3DRadius(123.0f);
  EXPECT_EQ(placed->max_distance, 123.0f);
  object->DeleteSound(plain);
  EXPECT_EQ(a_->CountSounds(plain), 0u);
  EXPECT_EQ(top_->SoundCount(), 1u);
  delete object;  // its positional sound goes with it
  EXPECT_EQ(top_->SoundCount(), 0u);
  EXPECT_EQ(a_->SoundCount(), 0u);
  EXPECT_TRUE(music_->Sounds3D().empty());
}

TEST(GameFolders, PathsJoinTheGameFolderWithEachKindAndFeedTheScene) {
  Game game;
  game.Folders().SetDirectory(DIRECTORY_GAME, QEN_String("game/"));
  game.Folders().SetDirectory(DIRECTORY_TEXTURE, QEN_String("tex/"));
  game.Folders().SetDirectory(DIRECTORY_SOUND, QEN_String("snd/"));
  game.Folders().SetDirectory(DIRECTORY_MESH, QEN_String("msh/"));
  game.Folders().SetDirectory(DIRECTORY_KINEMATIC, QEN_String("kin/"));
  game.Folders().SetDirectory(DIRECTORY_SCRIPT, QEN_String("scr/"));
  game.Folders().SetDirectory(DIRECTORY_CAMERA, QEN_String("cam/"));
  EXPECT_EQ(std::string(game.Folders().GetTexturePath().CStr()), "game/tex/");
  EXPECT_EQ(std::string(game.Folders().GetSoundPath().CStr()), "game/snd/");
  EXPECT_EQ(std::string(game.Folders().GetMeshPath().CStr()), "game/msh/");
  EXPECT_EQ(std::string(game.Folders().GetKinematicPath().CStr()), "game/kin/");
  EXPECT_EQ(std::string(game.Folders().GetCameraPath().CStr()), "game/cam/");
  EXPECT_EQ(std::string(game.Folders().GetTextureDirectory().CStr()), "tex/");

  // A scene with empty folders falls back on the game's; the script folder
  // is the script directory alone.
  GameSceneHost host(game.LinksOfSceneHost());
  game.Config().ftime = 0.75f;
  EXPECT_EQ(host.GetFrameTime(), 0.75f);
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("s"), QEN_String(), nullptr, nullptr, nullptr, &host);
  EXPECT_EQ(std::string(scene.GetTextureFolder().CStr()), "game/tex/");
  EXPECT_EQ(std::string(scene.GetScriptFolder().CStr()), "scr/");
  scene.SetOwnFolder(SCENE_FOLDER_SOUND, QEN_String("mine/"));
  EXPECT_EQ(std::string(scene.GetSoundFolder().CStr()), "mine/");
  EXPECT_EQ(std::string(scene.GetOwnFolder(SCENE_FOLDER_TEXTURE).CStr()), "");
}

}  // namespace
