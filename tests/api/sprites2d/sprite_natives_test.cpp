// What a script cannot see of a failed sprite or manager call: a runtime
// error ends the calling run, so its failure result only reaches the engine's
// own callers. Each row makes one bad call and checks the report, its kind,
// the result and that nothing changed; the odd filter still answers its hits.
#include "api/sprites2d/sprite_natives.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/sprites2d/sprite_native_host.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_game.h"
#include "sprites2d/sprite_manager.h"
#include "tests/support/native_call.h"

namespace {

namespace sn = sprite_natives;

struct Report {
  std::string text;
  bool warning;
};
std::vector<Report> g_reports;
void CollectReports(QEN_ScriptContext*, const char* text, bool warning) { g_reports.push_back({text, warning}); }

// Argument values for one call, freed with it.
class Call : public kt::NativeArgs<Call> {
 public:
  Call& IntList(std::vector<int32_t> items) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (int32_t n : items) ScriptList_AddInt(n, list, nullptr);
    return *this;
  }
  // The query rectangle (0, 0, 20, 20), unturned.
  Call& Rect() { return Float(0).Float(0).Float(20).Float(20).Float(0).Float(0).Float(0); }
  // The result described as kind:value.
  std::string Run(NativeCallback native) { return kt::DescribeResult(Invoke(native)); }
};

// The game side over one real manager; the service side is not under test.
class OneManagerHost : public SpriteNativeHost {
 public:
  SpriteGame& Sprites() override { return game; }
  SpriteManager* NewSpriteManager(const QEN_String&, QEN_ScriptContext*) override { return nullptr; }
  void DeleteSpriteManager(SpriteManager*) override {}
  void SetPriority(SpriteManager*, int32_t) override {}
  void SetVisible(SpriteManager*, bool) override {}
  void Pause(SpriteManager*) override {}
  void Resume(SpriteManager*) override {}
  bool IsPaused(SpriteManager*) override { return false; }
  SpriteGame game;
};

class SpriteNativeFailures : public testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    SetScriptErrorReporter(CollectReports);
    manager_.Init();
    host_.game.Add(&manager_);
    SetSpriteNativeHost(&host_);
    parent_ = Box("parent");
    child_ = Box("child");
    parent_->AddChild(child_);
    bare_ = manager_.NewSprite(QEN_String("bare"));
  }
  void TearDown() override {
    SetSpriteNativeHost(nullptr);
    SetScriptErrorReporter(nullptr);
    manager_.Destroy();
  }
  // A colliding 10 x 10 sprite at the origin with one frame and no texture.
  Sprite* Box(const char* name) {
    Sprite* s = manager_.NewSprite(QEN_String(name));
    s->AddFrame(nullptr, 0, 0, 10, 10, 0xFFFFFFFFu);
    s->SetState(SPRITE_STATE_COLLIDE | SPRITE_STATE_VISIBLE, true);
    s->UpdateTransformTree();
    return s;
  }
  EngineHandle P() const { return parent_->Handle(); }
  EngineHandle C() const { return child_->Handle(); }
  EngineHandle M() const { return manager_.Handle(); }

  OneManagerHost host_;
  SpriteManager manager_;
  Sprite* parent_ = nullptr;
  Sprite* child_ = nullptr;
  Sprite* bare_ = nullptr;
};

TEST_F(SpriteNativeFailures, EachFailureReportsItsTextAndGivesItsResult) {
  const EngineHandle stale = [&] {
    Sprite* s = manager_.NewSprite(QEN_String("stale"));
    const EngineHandle h = s->Handle();
    s->Release();
    manager_.Move();
    return h;
  }();
  struct Row {
    const char* what;
    std::function<std::string()> call;
    const char* report;
    bool warning;
    std::string result;
  };
  const std::vector<Row> rows = {
      {"new in a sprite", [&] { return Call().Int(0).Handle(P()).Run(sn::Sprite_New); }, "SpriteManager is Bad Pointer",
       false, "handle:0"},
      {"frame on a manager", [&] { return Call().Handle(M()).Int(0).Run(sn::Sprite_AddFrame); },
       "Sprite is Bad Pointer", false, "int:-1"},
      {"sprite as a texture", [&] { return Call().Handle(P()).Handle(C()).Run(sn::Sprite_AddFrame); },
       "Texture is Bad Pointer", false, "int:-1"},
      {"freed sprite", [&] { return Call().Handle(stale).Int(SPRITE_X).Run(sn::Sprite_GetProperty); },
       "Sprite is Bad Pointer", false, "int:0"},
      {"frame of a freed sprite",
       [&] { return Call().Handle(stale).Int(0).Int(SPRITE_X).Run(sn::Sprite_GetFrameProperty); },
       "Sprite is Bad Pointer", false, "int:0"},
      {"no frames",
       [&] { return Call().Handle(bare_->Handle()).Int(0).Int(SPRITE_X).Run(sn::Sprite_GetFrameProperty); },
       "Sprite has not frames", true, "int:0"},
      {"frame past the end", [&] { return Call().Handle(P()).Int(1).Int(SPRITE_W).Run(sn::Sprite_GetFrameProperty); },
       "Frame index wrong", true, "int:0"},
      {"child past the end", [&] { return Call().Handle(P()).Int(1).Run(sn::Sprite_GetChild); }, "Index is wrong",
       false, "handle:0"},
      {"child of nothing", [&] { return Call().Handle(0).Int(0).Run(sn::Sprite_GetChild); },
       "Sprite Src is Bad Pointer", false, "handle:0"},
      {"order under a manager",
       [&] { return Call().Handle(M()).Handle(C()).Handle(0).Int(1).Run(sn::Sprite_ChangeChildOrder); },
       "Sprite Parent is Bad Pointer", false, "int:0"},
      {"order of nothing",
       [&] { return Call().Handle(P()).Handle(0).Handle(0).Int(1).Run(sn::Sprite_ChangeChildOrder); },
       "Sprite1 is Bad Pointer", false, "int:0"},
      {"order after a manager",
       [&] { return Call().Handle(P()).Handle(C()).Handle(M()).Int(1).Run(sn::Sprite_ChangeChildOrder); },
       "Sprite2 is Bad Pointer", false, "int:0"},
      {"functions of a manager", [&] { return Call().Handle(M()).Run(sn::Sprite_GetMoveFunction); },
       "Sprite is Bad Pointer", false, "list:"},
      {"function slot 2", [&] { return Call().Handle(P()).Int(2).Run(sn::Sprite_GetFunction); }, "Index is wrong",
       false, "list:"},
      {"query a manager as a sprite", [&] { return Call().Handle(M()).Rect().Run(sn::Sprite_CheckCollision); },
       "Sprite is Bad Pointer", false, "list:"},
      {"visibility of nothing", [&] { return Call().Handle(0).Run(sn::Sprite_CheckVisibility); },
       "Sprite is Bad Pointer", false, "bool:false"},
      {"paused sprite", [&] { return Call().Handle(P()).Run(sn::SpriteManager_IsPaused); },
       "SpriteManager is Bad Pointer", false, "bool:false"},
      {"rect in a sprite",
       [&] { return Call().Handle(P()).Int(0).Int(0).Int(0).Int(1).Int(1).Run(sn::SpriteManager_AddRect); },
       "SpriteManager is Bad Pointer", false, "handle:0"},
      {"root past the end", [&] { return Call().Handle(M()).Int(3).Run(sn::SpriteManager_GetSprite); },
       "Index is overbound", false, "handle:0"},
      {"root -1", [&] { return Call().Handle(M()).Int(-1).Run(sn::SpriteManager_GetSprite); }, "Index is overbound",
       false, "handle:0"},
      {"roots reordered with nothing",
       [&] { return Call().Handle(M()).Handle(0).Handle(0).Int(1).Run(sn::SpriteManager_ChangeSpriteOrder); },
       "Sprite1 is Bad Pointer", false, "int:0"},
      {"roots reordered after a manager",
       [&] { return Call().Handle(M()).Handle(P()).Handle(M()).Int(0).Run(sn::SpriteManager_ChangeSpriteOrder); },
       "Sprite2 is Bad Pointer", false, "int:0"},
      {"query a sprite as a manager", [&] { return Call().Handle(P()).Rect().Run(sn::SpriteManager_CheckCollision); },
       "SpriteManager is Bad Pointer", false, "list:"},
      {"property of no manager",
       [&] { return Call().Handle(0).Int(SPRITEMANAGER_NUM_SPRITES).Run(sn::SpriteManager_GetProperty); },
       "SpriteManager is Bad Pointer", false, "int:0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_reports.clear();
    EXPECT_EQ(row.call(), row.result);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].text, row.report);
    EXPECT_EQ(g_reports[0].warning, row.warning);
  }
  EXPECT_EQ(parent_->FrameCount(), 1u);
  EXPECT_EQ(parent_->children.size(), 1u);
  EXPECT_EQ(manager_.Roots().size(), 2u);
}

TEST_F(SpriteNativeFailures, OddFilterIsReportedAndTheQueryStillAnswers) {
  // Without a script object the filter holds nothing back, so both hits
  // come back after the report.
  const std::string expected = "list:" + std::to_string(P()) + " " + std::to_string(C()) + " ";
  EXPECT_EQ(
      Call().Handle(P()).Rect().Int(0).Int(SPRITE_CHECK_ALL).Int(-1).IntList({SPRITE_X}).Run(sn::Sprite_CheckCollision),
      expected);
  EXPECT_EQ(Call()
                .Handle(M())
                .Rect()
                .Int(0)
                .Int(SPRITE_CHECK_ALL)
                .Int(-1)
                .IntList({1, 2, 3})
                .Run(sn::SpriteManager_CheckCollision),
            expected);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0].text, "Filter Len is odd");
  EXPECT_FALSE(g_reports[0].warning);
  EXPECT_EQ(g_reports[1].text, "Filter Len is odd");
  // A twelfth argument that is no list is no filter, and reports nothing.
  g_reports.clear();
  EXPECT_EQ(Call().Handle(M()).Rect().Int(0).Int(SPRITE_CHECK_ALL).Int(-1).Int(5).Run(sn::SpriteManager_CheckCollision),
            expected);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(SpriteNativeFailures, WithoutAHostNothingIsMadeOrDeleted) {
  SetSpriteNativeHost(nullptr);
  EXPECT_EQ(Call().Run(sn::Sprite_New), "handle:0");
  EXPECT_EQ(Call().Run(sn::SpriteManager_New), "handle:0");
  EXPECT_TRUE(g_reports.empty());
  // The game cannot place the sprite: reported, and the sprite lives on.
  EXPECT_EQ(Call().Handle(bare_->Handle()).Run(sn::Sprite_Delete), "none");
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].text, "Sprite not found or it was deleted");
  EXPECT_FALSE(bare_->Has(SPRITE_STATE_DELETED));
}

}  // namespace
