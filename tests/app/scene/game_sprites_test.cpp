// Sprite managers in a running headless game: started as services, moved by
// the game's pass, their service state read through the manager properties,
// and ended through the game's release pass.
#include "app/scene/game_sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "script/runtime/qen_script_value.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

class GameSpritesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    VUDOduzoz_Init();
    const char* args[] = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate"};
    Engine_Start(nullptr, 5, args);
    game_ = dynamic_cast<GameApp*>(Engine_GetGame());
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  bool Listed(GameService* s) const {
    const auto& list = game_->Services();
    return std::find(list.begin(), list.end(), s) != list.end();
  }

  kt::TempDir dir_;
  std::string saved_;
  GameApp* game_ = nullptr;
};

TEST_F(GameSpritesTest, ManagersRunAsServicesAndEndThroughTheReleasePass) {
  ASSERT_NE(game_, nullptr);
  SpriteManager* first = game_->SpriteManagers().NewSpriteManager(QEN_String("first"), nullptr);
  SpriteManager* second = game_->SpriteManagers().NewSpriteManager(QEN_String("second"), nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(game_->Sprites().Default(), first);
  auto* service = static_cast<GameService*>(first->service);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(Listed(service));
  EXPECT_EQ(HandleLookup(first->Handle(), kSpriteManagerTypeMask), first);

  // Visibility and priority are the service's.
  QEN_ScriptValue v;
  v.SetBool(0);
  first->SetProperty(SPRITEMANAGER_VISIBLE, v);
  EXPECT_EQ(service->flags & SERVICE_VISIBLE, 0u);
  v.SetInt(7);
  first->SetProperty(SPRITEMANAGER_PRIORITY, v);
  EXPECT_EQ(service->priority, 7);
  QEN_ScriptValue r;
  first->GetProperty(SPRITEMANAGER_PRIORITY, r);
  EXPECT_EQ(r.GetInt(), 7);

  // Pausing takes the manager out of the pass: a released sprite waits.
  Sprite* waiting = game_->Sprites().NewSprite(QEN_String("w"), nullptr);
  EngineHandle hw = waiting->Handle();
  waiting->Release();
  game_->SpriteManagers().PauseSpriteManager(nullptr);
  Engine_Frame();
  EXPECT_NE(HandleLookup(hw, kSpriteTypeMask), nullptr);
  game_->SpriteManagers().ResumeSpriteManager(first);
  Engine_Frame();
  EXPECT_EQ(HandleLookup(hw, kSpriteTypeMask), nullptr);
  game_->SpriteManagers().SetSpriteManagerVisible(nullptr, true);
  EXPECT_NE(service->flags & SERVICE_VISIBLE, 0u);

  // The game's pass moves the manager: a released sprite is freed by it.
  Sprite* s = game_->Sprites().NewSprite(QEN_String("s"), nullptr);
  EngineHandle h = s->Handle();
  EXPECT_TRUE(game_->Sprites().DeleteSprite(s, false));
  Engine_Frame();
  EXPECT_EQ(HandleLookup(h, kSpriteTypeMask), nullptr);

  // Deleting a manager takes it off the list at once; its service ends in the
  // release pass, its sprites with it.
  Sprite* t = game_->Sprites().NewSprite(QEN_String("t"), second);
  EngineHandle ht = t->Handle(), hm = second->Handle();
  game_->SpriteManagers().DeleteSpriteManager(second);
  EXPECT_EQ(game_->Sprites().Managers().size(), 1u);
  Engine_Frame();
  EXPECT_EQ(HandleLookup(hm, kSpriteManagerTypeMask), nullptr);
  EXPECT_EQ(HandleLookup(ht, kSpriteTypeMask), nullptr);
}

}  // namespace
