// The debug hot-keys that work on the game's scenes (F2 debug drawing, the F7
// switches, F9 orbit view), the overlay colour cycle, and the overlay's
// scene and resource lines, on a headless game with real scenes in its list.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/scene/game_scenes.h"
#include "app/input/input.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

// DirectInput key codes.
constexpr int kF1 = 0x3B, kF2 = 0x3C, kF7 = 0x41, kF9 = 0x43;
constexpr int kLCtrl = 0x1D, kLShift = 0x2A, kRShift = 0x36, kRCtrl = 0x9D;

class SceneHotkeysTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    VUDOduzoz_Init();
    std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate",
                                     "-debug", "-res", "160",     "120"};
    log_ = std::make_unique<kt::LogCapture>();
    Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
    game_ = dynamic_cast<GameApp*>(Engine_GetGame());
    ASSERT_NE(game_, nullptr);
    ASSERT_NE(game_->GetInput(), nullptr);
    first_ = NewScene("first");
    second_ = NewScene("second");
    ASSERT_TRUE(first_ && second_);
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    log_.reset();
    kt::LeaveHeadlessFolder(saved_);
  }
  Scene* NewScene(const char* name) {
    return game_->SceneList().NewScene(QEN_String(name), Vec3(10, 10, 10), Vec3(), Vec3(), nullptr);
  }
  // One press: the keys go down for one pass of the hot-keys and up for the next.
  void Press(std::vector<int> keys) {
    uint8_t* k = game_->GetInput()->keys;
    for (int key : keys) k[key] = 0x80;
    game_->Hotkeys().Poll();
    for (int key : keys) k[key] = 0;
    game_->Hotkeys().Poll();
  }

  kt::TempDir dir_;
  std::string saved_;
  std::unique_ptr<kt::LogCapture> log_;
  GameApp* game_ = nullptr;
  Scene* first_ = nullptr;
  Scene* second_ = nullptr;
};

}  // namespace

// 0 -> cells -> dummies -> boxes -> 0; the first matching bit decides and a
// value of the script's own stays.
TEST_F(SceneHotkeysTest, F2StepsEveryScenesDebugDrawing) {
  struct Case {
    int32_t before, after;
  };
  const Case cases[] = {{0, 0x20}, {0x20, 0x02}, {0x02, 0x01}, {0x01, 0}, {0x23, 0x02}, {0x03, 0x01}, {0x04, 0x04}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    first_->debug_flags_ = c.before;
    second_->debug_flags_ = 0x04;
    Press({kF2});
    EXPECT_EQ(first_->debug_flags_, c.after);
    EXPECT_EQ(second_->debug_flags_, 0x04);
  }
}

TEST_F(SceneHotkeysTest, HoldingF2StepsOnceAndTheKeysOffDoNothing) {
  uint8_t* k = game_->GetInput()->keys;
  k[kF2] = 0x80;
  for (int i = 0; i < 4; ++i) game_->Hotkeys().Poll();
  EXPECT_EQ(first_->debug_flags_, 0x20);
  k[kF2] = 0;
  game_->Hotkeys().Poll();
  game_->debug_hotkeys = false;
  Press({kF2});
  EXPECT_EQ(first_->debug_flags_, 0x20);
}

TEST_F(SceneHotkeysTest, F7SwitchesEachSceneByItsModifier) {
  struct Case {
    std::vector<int> keys;
    const char* notice;
    bool paused, actors_visible, floor_visible, shadow;
  };
  // Each row starts from the state the row before left.
  const Case cases[] = {
      {{kRShift, kF7}, "Scene Stop", true, true, false, false},
      {{kLCtrl, kF7}, "Actors Visibility", true, false, false, false},
      {{kRCtrl, kF7}, "Floor Visibility", true, false, true, false},
      {{kF7}, "No Shadow", true, false, true, true},  // the notice of the last scene; see below
      {{kRShift, kF7}, "Scene Stop", false, false, true, true},
      {{kLCtrl, kF7}, "Actors Visibility", false, true, true, true},
      {{kRCtrl, kF7}, "Floor Visibility", false, true, false, true},
      // A step while the scripts run: no scene changes.
      {{kLShift, kF7}, "Breakpoint", false, true, false, true},
  };
  // Shadows are switched scene by scene: the second starts on, so it
  // announces "No Shadow" after the first's "Low Shadow".
  second_->SetShadowMode(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    Press(c.keys);
    EXPECT_STREQ(game_->Hotkeys().notice_text.CStr(), c.notice);
    EXPECT_EQ(first_->paused_ != 0, c.paused);
    EXPECT_EQ(second_->paused_ != 0, c.paused);
    EXPECT_EQ(first_->objects_visible_ != 0, c.actors_visible);
    EXPECT_EQ(first_->IsFloorVisible(), c.floor_visible);
    EXPECT_EQ(first_->shadow_enabled_ != 0, c.shadow);
    EXPECT_EQ(second_->shadow_enabled_ != 0, !c.shadow);
  }
  Press({kF7});
  EXPECT_STREQ(game_->Hotkeys().notice_text.CStr(), "Low Shadow");
  EXPECT_EQ(first_->shadow_enabled_, 0);
  EXPECT_EQ(second_->shadow_enabled_, 1);
}

TEST_F(SceneHotkeysTest, F9SetsUpAndSwitchesTheCurrentScenesOrbitView) {
  Press({kF9});
  EXPECT_EQ(first_->orbit_view_.on, 0) << "no current scene";
  game_->SceneList().current = first_;
  Press({kF9});
  EXPECT_EQ(first_->orbit_view_.on, 0) << "no camera";

  QEN_Camera camera;
  camera.eye = Vec3(3, -4, 2);
  camera.target = Vec3(3, 4, 8);  // 10 away along (0, 0.8, 0.6)
  first_->frame_camera_ = &camera;
  Press({kF9});
  const Scene::OrbitView& o = first_->orbit_view_;
  EXPECT_EQ(o.on, 1);
  EXPECT_FLOAT_EQ(o.distance, 10.0f);
  EXPECT_NEAR(o.direction.y, 0.8f, 1e-6f);
  EXPECT_NEAR(o.direction.z, 0.6f, 1e-6f);
  EXPECT_NEAR(o.centre.y, 4.0f, 1e-5f);
  EXPECT_NEAR(o.centre.z, 8.0f, 1e-5f);
  EXPECT_NEAR(o.angle, std::acos(0.0f), 1e-6f);
  EXPECT_EQ(second_->orbit_view_.on, 0) << "only the current scene";
  Press({kF9});
  EXPECT_EQ(o.on, 0);
  first_->frame_camera_ = nullptr;
}

// While the orbit view is on, each frame is seen from a point that turns
// about the target at the camera's distance and height; the camera keeps its
// own eye, target and matrix, and shows them again once F9 switches it off.
TEST_F(SceneHotkeysTest, TheOrbitViewTurnsTheFrameAboutTheTargetAndGivesTheViewBack) {
  auto same = [](const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (std::fabs(a.m[i][j] - b.m[i][j]) > 1e-5f) return false;
    return true;
  };
  QEN_Camera* camera = first_->CreateCamera(QEN_String("eye"), nullptr);
  ASSERT_NE(camera, nullptr);
  first_->SetCamera(camera);
  game_->SceneList().current = first_;
  // A game frame first, so the frame time is the game's; then the scene's
  // updates, as a script's Scene_Move runs them.
  ASSERT_EQ(Engine_Frame(), 0);
  for (const bool set_by_hand : {false, true}) {
    SCOPED_TRACE(set_by_hand ? "a matrix set by hand" : "looked at");
    camera->auto_view = 1;
    camera->eye = Vec3(0, -30, 6);
    camera->target = Vec3(0, 0, 3);
    first_->Update();
    if (set_by_hand) {
      Matrix mine;
      Matrix::SetLookAt(Vec3(5, 5, 5), Vec3(0, 0, 0), Vec3(0, 0, 1), &mine, true);
      camera->SetViewMatrix(mine);
      first_->Update();
    }
    const Matrix own = camera->GetViewMatrix();

    Press({kF9});
    ASSERT_EQ(first_->orbit_view_.on, 1);
    std::vector<Matrix> seen;
    for (int frame = 0; frame < 3; ++frame) {
      first_->Update();
      seen.push_back(camera->GetViewMatrix());
      const Vec3 from = camera->View()->eye;
      Vec3 reach;
      Vec3::Sub(&reach, from, Vec3(0, 0, 3));
      EXPECT_NEAR(reach.Length(), std::sqrt(30.0f * 30.0f + 9.0f), 1e-3f);
      EXPECT_NEAR(from.z, 6.0f, 1e-3f);
    }
    EXPECT_FALSE(same(seen[0], own));
    EXPECT_FALSE(same(seen[1], seen[0]));
    EXPECT_FALSE(same(seen[2], seen[1]));
    EXPECT_FLOAT_EQ(camera->eye.y, -30.0f);
    EXPECT_FLOAT_EQ(camera->target.z, 3.0f);

    Press({kF9});
    ASSERT_EQ(first_->orbit_view_.on, 0);
    first_->Update();
    EXPECT_TRUE(same(camera->GetViewMatrix(), own));
    EXPECT_FLOAT_EQ(camera->View()->eye.y, -30.0f);
  }
}

TEST_F(SceneHotkeysTest, FiveLeftCtrlF1PressesCycleTheOverlayColourBack) {
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF00FFu, 0xFFFFFF00u};
  const int32_t level = game_->debug_level;
  for (uint32_t colour : colours) {
    Press({kLCtrl, kF1});
    EXPECT_EQ(game_->Hotkeys().overlay_colour, colour);
  }
  EXPECT_EQ(game_->debug_level, level) << "LCtrl+F1 leaves the level alone";
}

TEST_F(SceneHotkeysTest, TheOverlayHasSceneAndResourceLinesOnlyWithACurrentScene) {
  EXPECT_EQ(game_->Hotkeys().OverlayText().find('\n'), std::string::npos);
  game_->SceneList().current = second_;
  second_->drawn_count_ = 7, second_->moved_count_ = 6, second_->culled_count_ = 5, second_->tested_count_ = 4;
  second_->update_count_ = 3;
  game_->Hotkeys().skinned_vertices = 2;
  const std::string text = game_->Hotkeys().OverlayText();
  const size_t scene_line = text.find(
      "\nSCENE :: DRAW:7 MOVE:6 CLIP:5 READ:4 SKINV:2 DR:2500.00 MR:2500.00 LR:5000.00 "
      "SS:3 NO:0\nRESOURCES :: TEX:");
  EXPECT_NE(scene_line, std::string::npos) << text;
  EXPECT_EQ(text.back(), ' ');
  // The meshes the renderer skinned this frame count as well.
  ASSERT_NE(game_->GetRender(), nullptr);
  game_->GetRender()->Frame().Begin();
  game_->GetRender()->Frame().CountSkinned(40);
  EXPECT_NE(game_->Hotkeys().OverlayText().find("READ:4 SKINV:42 DR:"), std::string::npos);
}
