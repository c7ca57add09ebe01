// What scripts cannot see of the resource natives: the mode and voices a
// sound load passes on, the fixed places of a 3-D sound's arguments, fonts
// scaled by the renderer's 2-D scale, music and services kept in the scene's
// lists, and the flag a visual-effect load searches with.
#include "api/scene3d/scene_resource_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/render.h"
#include "scene3d/scene.h"
#include "scene3d/visual_effect.h"
#include "tests/scene3d/null_scene_game.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/native_call.h"

namespace {

namespace rn = scene_natives;

class ResourceCall : public kt::NativeArgs<ResourceCall> {
 public:
  std::string Run(NativeCallback native) { return kt::DescribeResult(Invoke(native)); }
};

class ModeDevice : public SceneSoundDevice {
 public:
  QEN_String GetFolder() override { return QEN_String(); }
  void SetFolder(const QEN_String&) override {}
  QEN_Sound* LoadSound(const QEN_String& name, int32_t mode, int32_t voices, int32_t, bool) override {
    asked.push_back(std::string(name.CStr()) + " mode " + std::to_string(mode) + " voices " + std::to_string(voices));
    return nullptr;
  }
  QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& at, int32_t mode, int32_t voices, int32_t, bool) override {
    asked.push_back(std::string(name.CStr()) + " at " + std::to_string(static_cast<int>(at.x)) + "," +
                    std::to_string(static_cast<int>(at.y)) + "," + std::to_string(static_cast<int>(at.z)) + " mode " +
                    std::to_string(mode) + " voices " + std::to_string(voices));
    return nullptr;
  }
  int32_t DeleteSound(QEN_Sound*) override { return 0; }
  void StopSound(QEN_Sound*) override {}
  void Stop(QEN_Sound*) override {}
  void Play(QEN_Sound*) override {}
  void Pause(QEN_Sound*) override {}
  void Resume(QEN_Sound*) override {}
  void SetPosition3D(QEN_Sound*, const Vec3&, const Quaternion&) override {}
  void SetDuckingExempt(QEN_Sound*) override {}
  void SetRadius3D(QEN_Sound*, float) override {}
  void SetVolume3D(QEN_Sound*, int32_t) override {}
  bool Is3D(QEN_Sound*) override { return false; }
  QEN_String GetName(QEN_Sound*) override { return QEN_String(); }
  std::vector<std::string> asked;
};

class ListedGame : public s3test::NullSceneGame {
 public:
  QEN_Font* LoadFont(const QEN_String& name, float width, float height) override {
    asked.push_back(std::string("font ") + name.CStr() + " " + std::to_string(static_cast<int>(width)) + "x" +
                    std::to_string(static_cast<int>(height)));
    return nullptr;
  }
  void DeleteMusic(void*) override { asked.push_back("delete music"); }
  void* LoadSceneService(const QEN_String& name, const QEN_String&, QEN_ScriptList*) override {
    asked.push_back(std::string("service ") + name.CStr());
    return &service;
  }
  void EndService(void*) override { asked.push_back("end service"); }
  void StartService(void*) override { asked.push_back("start service"); }
  void InitService(void*) override { asked.push_back("init service"); }
  std::vector<std::string> asked;
  int service = 0;
};

class SceneResourceNatives : public testing::Test {
 protected:
  SceneResourceNatives() : scene_(Vec3(100, 100, 100)) {
    RenderScreen screen = render_.Screen();
    screen.scale2DX = 2, screen.scale2DY = 0.5f;
    render_.SetScreen(screen);
    scene_.SetGame(&game_);
    scene_.Init(QEN_String("res"), QEN_String(""), nullptr, &render_, &device_, &host_);
  }
  EngineHandle S() const { return scene_.GetHandle(); }

  s3test::TestHost host_;
  ModeDevice device_;
  ListedGame game_;
  Render render_;
  Scene scene_;
};

TEST_F(SceneResourceNatives, OnlyTheModeOneSwitchesASoundsModeOn) {
  ResourceCall().Handle(S()).Text("a.wav").Run(rn::Scene_LoadSound);
  ResourceCall().Handle(S()).Text("b.wav").Int(1).Run(rn::Scene_LoadSound);
  ResourceCall().Handle(S()).Text("c.wav").Int(2).Int(4).Run(rn::Scene_LoadSound);
  ResourceCall().Handle(S()).Text("d.wav").Float(7).Run(rn::Scene_LoadSound3D);
  ResourceCall().Handle(S()).Text("e.wav").Float(7).Float(8).Float(9).Int(1).Run(rn::Scene_LoadSound3D);
  const std::vector<std::string> expected = {"a.wav mode 0 voices 1", "b.wav mode 1 voices 1", "c.wav mode 0 voices 4",
                                             "d.wav at 7,0,0 mode 0 voices 1", "e.wav at 7,8,9 mode 1 voices 1"};
  EXPECT_EQ(device_.asked, expected);
}

TEST_F(SceneResourceNatives, FontsMusicAndServicesGoThroughTheScenesLists) {
  EXPECT_EQ(ResourceCall().Handle(S()).Text("mono").Float(10).Float(20).Run(rn::Scene_LoadFont), "handle:0");
  EXPECT_EQ(ResourceCall().Handle(S()).Text("song.ogg").Int(5).Run(rn::Scene_LoadMusic), "handle:0");
  ASSERT_EQ(scene_.Fonts().size(), 1u);  // a failed load keeps its null entry
  ASSERT_EQ(scene_.Music().size(), 1u);
  // A handle the scene does not list deletes nothing.
  ResourceCall().Handle(S()).Handle(S()).Run(rn::Scene_DeleteMusic);
  ResourceCall().Handle(S()).Text("svc").Text("svc.pi").Run(rn::Scene_RunService);
  ASSERT_EQ(scene_.Services().size(), 1u);
  ResourceCall().Handle(S()).Handle(S()).Run(rn::Scene_DeleteService);
  EXPECT_EQ(scene_.Services().size(), 1u);
  const std::vector<std::string> expected = {"font mono 20x10", "service svc", "start service"};
  EXPECT_EQ(game_.asked, expected);
  EXPECT_EQ(ResourceCall().Handle(S()).Text("").Run(rn::Scene_LoadKinematic), "handle:0");
}

TEST_F(SceneResourceNatives, AVisualEffectLoadSearchesFirstUnlessAThirdArgumentSaysNot) {
  VisualEffectDef* made = scene_.NewVisualEffect(QEN_String("spark"));
  const std::string handle = "handle:" + std::to_string(made->handle);
  EXPECT_EQ(ResourceCall().Handle(S()).Text("spark").Run(rn::Scene_LoadVisualEffect), handle);
  EXPECT_EQ(made->references, 2);
  EXPECT_EQ(ResourceCall().Handle(S()).Text("spark").Int(1).Run(rn::Scene_LoadVisualEffect), handle);
  // Without searching the script is loaded, and there is none.
  EXPECT_EQ(ResourceCall().Handle(S()).Text("spark").Int(0).Run(rn::Scene_LoadVisualEffect), "handle:0");
  EXPECT_EQ(made->references, 3);
  for (int i = 0; i < 3; ++i) ResourceCall().Handle(S()).Handle(made->handle).Run(rn::Scene_DeleteVisualEffect);
  EXPECT_TRUE(scene_.VisualEffects().empty());
  ResourceCall().Handle(S()).Handle(0).Run(rn::Scene_DeleteVisualEffect);
}

}  // namespace
