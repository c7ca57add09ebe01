// The game-level sprite operations: the default manager, deletion with its
// refusals and log line, finding by manager index and copying.
#include "sprites2d/sprite_game.h"

#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;

class SpriteGameTest : public SpriteWorld {
 protected:
  SpriteGame game;
};

TEST_F(SpriteGameTest, NewSpriteUsesTheDefaultManagerWhenNoneIsNamed) {
  EXPECT_EQ(game.NewSprite(QEN_String("x"), nullptr), nullptr) << "no manager yet";
  EXPECT_FALSE(game.DeleteSprite(Box("y", 0, 0, 1, 1), false)) << "the game has no sprite manager";
  SpriteManager* second = NewManager();
  game.Add(manager);
  game.Add(second);
  game.Add(manager);
  EXPECT_EQ(game.Managers().size(), 2u);
  EXPECT_EQ(game.NewSprite(QEN_String("a"), nullptr)->manager, manager);
  EXPECT_EQ(game.NewSprite(QEN_String("b"), second)->manager, second);
  EXPECT_EQ(game.AddSpriteRect(nullptr, QEN_String("r"), 1, 2, 3, 4)->kind, static_cast<uint32_t>(SPRITE_KIND_RECT));
  EXPECT_EQ(game.AddSpriteGroup(second, QEN_String("g"), 1, 2, 3, 4)->kind, static_cast<uint32_t>(SPRITE_KIND_GROUP));
  EXPECT_TRUE(game.Remove(manager));
  EXPECT_FALSE(game.Remove(manager));
  EXPECT_EQ(game.Default(), second);
}

TEST_F(SpriteGameTest, DeleteSpriteCases) {
  game.Add(manager);
  Sprite* root = Box("root", 0, 0, 1, 1);
  Sprite* child = Box("child", 0, 0, 1, 1);
  root->AddChild(child);
  EXPECT_TRUE(game.DeleteSprite(child, false)) << "a child is released";
  EXPECT_TRUE(child->Has(SPRITE_STATE_DELETED));
  EXPECT_TRUE(game.DeleteSprite(child, false)) << "already deleted: true at once";
  EXPECT_TRUE(game.DeleteSprite(root, true));
  EXPECT_EQ(manager->Pending().size(), 2u);

  // A sprite whose manager link names a manager that does not list it.
  Sprite* stray = Box("stray", 0, 0, 1, 1);
  SpriteManager* other = NewManager();
  stray->manager = other;
  kt::LogCapture log;
  EXPECT_FALSE(game.DeleteSprite(stray, false));
  EXPECT_TRUE(log.Contains("Sprite_Delete :: ERROR!! Sprite is not in manager list!"));
  EXPECT_EQ(stray->manager, nullptr);
  manager->Move();
}

TEST_F(SpriteGameTest, FindSpriteByManagerIndex) {
  game.Add(manager);
  Box("Hero", 0, 0, 1, 1);
  kt::LogCapture log;
  EXPECT_NE(game.FindSprite(QEN_String("hero"), 0), nullptr);
  EXPECT_EQ(game.FindSprite(QEN_String("hero"), 1), nullptr);
  EXPECT_TRUE(log.Contains("Sprite_Find :: level wrong"));
  log.Clear();
  EXPECT_EQ(game.FindSprite(QEN_String("hero"), -1), nullptr);
  EXPECT_TRUE(log.Contains("Sprite_Find :: level wrong"));
}

TEST_F(SpriteGameTest, CopySpriteRefreshesTheDestinationTree) {
  Sprite* src = Box("src", 0, 0, 1, 1);
  SetF(src, SPRITE_X, 30);
  Sprite* dst = Box("dst", 0, 0, 1, 1);
  Sprite* kid = Box("kid", 1, 0, 1, 1);
  dst->AddChild(kid);
  game.CopySprite(nullptr, dst);
  game.CopySprite(src, nullptr);
  EXPECT_EQ(dst->x, 0.0f);
  game.CopySprite(src, dst);
  EXPECT_EQ(dst->xf, 30.0f);
  EXPECT_EQ(kid->xf, 31.0f);
}

}  // namespace
