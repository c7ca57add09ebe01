// The game's 3-D sound back ends of scene objects on the real sound device
// (SDL's dummy output) with files sox makes: a 3-D sound loads from its
// name's folder and leaves the folders as they were, stopping an object's
// sounds stops only its 3-D ones, and deleting takes only a sound it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/core/game_app.h"
#include "app/config/game_config.h"
#include "app/scene/game_scene_host.h"
#include "app/sound/music.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/support/test_support.h"

namespace {

class GameSceneSoundsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new kt::TempDir();
    kt::RunCommand("mkdir -p '" + files_->File("sfx/sub") + "'");
    for (const char* name : {"sfx/sub/hum.wav", "sfx/beep.wav"})
      ASSERT_EQ(kt::RunCommand("sox -q -n -r 22050 -c 1 -b 16 '" + files_->File(name) + "' synth 0.2 sine 440"), 0);
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game_ = std::make_unique<GameApp>();
    game_->headless = true;
    game_->OwnConfig().width = 160;
    game_->OwnConfig().height = 120;
    game_->OwnConfig().sound_frequency = 22050;
    game_->OwnConfig().sound_flags = SOUND_FLAG_16BIT;
    ASSERT_TRUE(game_->InitSystem());
    music_ = game_->GetMusic();
    ASSERT_NE(music_, nullptr);
    ASSERT_TRUE(music_->IsInitialised());
    sfx_ = files_->path() + "/sfx/";
    music_->sound_folder = QEN_String(sfx_.c_str());
    game_->Config().folders[FOLDER_SOUND] = QEN_String(sfx_.c_str());
    sounds_ = std::make_unique<MusicSceneSounds>(music_);
    host_ = std::make_unique<GameSceneHost>(game_->LinksOfSceneHost());
    scene_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("s"), QEN_String(), nullptr, nullptr, sounds_.get(), host_.get());
  }
  void TearDown() override {
    scene_.reset();
    host_.reset();
    sounds_.reset();
    game_->Shutdown();
    game_.reset();
  }
  QEN_SceneObj* NewObject(const Vec3& at) {
    auto* object = new QEN_SceneObj(scene_.get());
    scene_->AttachObject(object);
    object->SetPosition(at);
    return object;
  }

  static kt::TempDir* files_;
  std::string sfx_;
  std::unique_ptr<GameApp> game_;
  Music* music_ = nullptr;
  std::unique_ptr<MusicSceneSounds> sounds_;
  std::unique_ptr<GameSceneHost> host_;
  std::unique_ptr<QEN_Scene> scene_;
};
kt::TempDir* GameSceneSoundsTest::files_ = nullptr;

TEST_F(GameSceneSoundsTest, A3DSoundLoadsFromItsNamesFolderAtTheObject) {
  QEN_SceneObj* object = NewObject(Vec3(4, 5, 6));
  QEN_Sound* sound = game_->SceneObjects().LoadObjectSound3D(object, QEN_String("sub/hum.wav"), 0, 1);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(std::string(sound->name.CStr()), sfx_ + "sub/hum.wav");
  EXPECT_EQ(object->Sounds3D().size(), 1u);
  EXPECT_TRUE(sounds_->Is3D(sound));
  EXPECT_EQ(std::string(music_->sound_folder.CStr()), sfx_) << "the device's folder is put back";
  EXPECT_EQ(std::string(game_->Config().folders[FOLDER_SOUND].CStr()), sfx_) << "and the game's";

  kt::LogCapture quiet;
  EXPECT_EQ(game_->SceneObjects().LoadObjectSound3D(object, QEN_String("none.wav"), 0, 1), nullptr);
  EXPECT_EQ(object->Sounds3D().size(), 1u);
  EXPECT_EQ(game_->SceneObjects().LoadObjectSound3D(nullptr, QEN_String("beep.wav"), 0, 1), nullptr);
}

TEST_F(GameSceneSoundsTest, StoppingAnObjectsSoundsLeavesItsPlainSoundsPlaying) {
  QEN_SceneObj* object = NewObject(Vec3(0, 0, 0));
  // Looping, so only a stop ends them.
  QEN_Sound* plain = object->LoadSound(QEN_String("beep.wav"), 1, 1);
  QEN_Sound* placed = game_->SceneObjects().LoadObjectSound3D(object, QEN_String("beep.wav"), 1, 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(placed, nullptr);
  ASSERT_TRUE(game_->Media().PlaySound(plain, 100, 0, 0));
  ASSERT_TRUE(game_->Media().PlaySound(placed, 100, 0, 0));
  ASSERT_TRUE(game_->Media().IsSoundPlaying(plain));
  // A 3-D sound is marked to play; the device's 3-D update voices it.
  ASSERT_EQ(placed->state, 1);

  game_->SceneObjects().StopObjectSounds(object);
  EXPECT_TRUE(game_->Media().IsSoundPlaying(plain));
  EXPECT_EQ(placed->state, 0);
  game_->SceneObjects().StopObjectSounds(nullptr);
}

TEST_F(GameSceneSoundsTest, DeletingTakesOnlyASoundTheObjectHolds) {
  QEN_SceneObj* a = NewObject(Vec3(0, 0, 0));
  QEN_SceneObj* b = NewObject(Vec3(1, 0, 0));
  QEN_Sound* plain = a->LoadSound(QEN_String("beep.wav"), 0, 1);
  QEN_Sound* placed = game_->SceneObjects().LoadObjectSound3D(a, QEN_String("beep.wav"), 0, 1);
  QEN_Sound* other = game_->SceneObjects().LoadObjectSound3D(b, QEN_String("beep.wav"), 0, 1);
  ASSERT_TRUE(plain && placed && other);

  EXPECT_FALSE(game_->SceneObjects().DeleteObjectSound(a, other));
  EXPECT_EQ(b->Sounds3D().size(), 1u);
  EXPECT_EQ(scene_->CountSounds(other), 1u);

  EXPECT_TRUE(game_->SceneObjects().DeleteObjectSound(a, placed));
  EXPECT_TRUE(a->Sounds3D().empty());
  EXPECT_EQ(a->Sounds().size(), 1u);
  EXPECT_TRUE(game_->SceneObjects().DeleteObjectSound(a, plain));
  EXPECT_TRUE(a->Sounds().empty());
  EXPECT_FALSE(game_->SceneObjects().DeleteObjectSound(a, plain)) << "no longer held";
  EXPECT_FALSE(game_->SceneObjects().DeleteObjectSound(nullptr, other));
}

}  // namespace
