// The resource registry of a running game: names ignore case once the game
// has started, resources filed before it stay findable, and the game's end
// destroys what is still filed, game after game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

class ResourceNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  static GameApp* Start() {
    VUDOduzoz_Init();
    std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate"};
    Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
    return dynamic_cast<GameApp*>(Engine_GetGame());
  }
  kt::TempDir dir_;
  std::string saved_;
};

const char* const kOtherCases[] = {"Glow", "glow", "GLOW", "gLoW"};

}  // namespace

// Run first in its process (one per suite), the resource below is filed while
// the registry still compares names exactly, as the configuration script's
// classes are.
TEST_F(ResourceNamesTest, FiledBeforeTheGameIsFoundInAnyCaseAndDestroyedAtItsEnd) {
  auto* early = new QEN_ResourceObject();
  early->name = QEN_String("EarlyClass");
  ASSERT_TRUE(ResourceSystem::Add(early, RESOURCE_RENDEREFFECT));
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  for (const char* name : {"EarlyClass", "earlyclass", "EARLYCLASS"}) {
    QEN_ResourceObject* found = ResourceSystem::Find(name, RESOURCE_RENDEREFFECT);
    EXPECT_EQ(found, early) << name;
    if (found) ResourceSystem::Delete(found);
  }
  Engine_End();
  EXPECT_FALSE(ResourceSystem::IsResource(early));
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_RENDEREFFECT), 0u);
}

TEST_F(ResourceNamesTest, TwoGamesInARowFindShadersInAnyCase) {
  for (int round = 0; round < 2; ++round) {
    GameApp* game = Start();
    ASSERT_NE(game, nullptr) << round;
    Render* r = game->GetRender();
    ASSERT_NE(r, nullptr) << round;
    auto* shader = new QEN_PixelShader();
    shader->name = QEN_String("Glow");
    r->RegisterResource(shader);
    for (const char* name : kOtherCases) {
      QEN_PixelShader* found = r->FindPixelShader(name);
      EXPECT_EQ(found, shader) << name << " in game " << round;
      if (found) r->ReleaseResource(found);
    }
    // Left filed: the game's end destroys it.
    Engine_End();
    EXPECT_FALSE(ResourceSystem::IsResource(shader)) << round;
  }
}
