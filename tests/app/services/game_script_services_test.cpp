// Ending scripted services where no script native reaches: with and without
// cascade over the services they own, objects made outside the tree, and a
// service whose Init ends in an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_value.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

const char* const kMain = "class Main {\n  state \"Initial\" { }\n}\n";

// Logs its Stop and Final with its tag, so the order shows in the log.
const char* const kNode = R"(class Node <Service> {
  properties:
    tag : string = "";
  function Move() { }
  function Stop() { DebugLog("Stop", tag); }
  function Final() { DebugLog("Final", tag); }
}
)";

const char* const kFailingInit = R"(class Failing <Service> {
  function Move() { }
  function Init() { k = true; k++; }
}
)";

class ScriptServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), kMain);
    kt::WriteFileText(dir_.File("node.pi"), kNode);
    kt::WriteFileText(dir_.File("failing.pi"), kFailingInit);
    VUDOduzoz_Init();
    const char* args[] = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate", "-debug"};
    Engine_Start(nullptr, 6, args);
    game_ = dynamic_cast<GameApp*>(Engine_GetGame());
    ASSERT_NE(game_, nullptr);
    ASSERT_NE(game_->MainContext(), nullptr);
    log_ = std::make_unique<kt::LogCapture>();
  }
  void TearDown() override {
    log_.reset();
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  ScriptGameService* Run(const char* name, GameService* owner) {
    QEN_ScriptList arguments;
    QEN_ScriptContext* main = game_->MainContext();
    main->AddStringArgument(&arguments, QEN_String("tag"), false);
    main->AddStringArgument(&arguments, QEN_String(name), false);
    ScriptGameService* s = game_->RunService(QEN_String(name), QEN_String("node.pi"), &arguments, owner, main);
    for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
    return s;
  }
  // The script's lines, in order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (std::string l : log_->lines()) {
      while (!l.empty() && l.back() == ' ') l.pop_back();
      out.push_back(l);
    }
    return out;
  }
  static bool Ended(const GameService* s) { return (s->flags & SERVICE_ENDED) != 0; }

  kt::TempDir dir_;
  std::string saved_;
  GameApp* game_ = nullptr;
  std::unique_ptr<kt::LogCapture> log_;
};

}  // namespace

TEST_F(ScriptServicesTest, CascadeEndsOwnedServicesAndPlainEndOnlyOrphansThem) {
  struct Case {
    bool cascade;
    bool owned_ended;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {true, true, {"Stop child", "Final child", "Stop owner", "Final owner", "Stop owned", "Final owned"}},
      {false, false, {"Stop child", "Final child", "Stop owner", "Final owner"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cascade ? "cascade" : "no cascade");
    ScriptGameService* owner = Run("owner", nullptr);
    ScriptGameService* child = Run("child", nullptr);
    ScriptGameService* owned = Run("owned", owner);
    ASSERT_TRUE(owner && child && owned);
    game_->DetachService(child);
    owner->AddChild(child);
    EXPECT_EQ(owned->Creator(), owner);
    log_->Clear();

    game_->EndService(owner, c.cascade);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_TRUE(Ended(owner));
    EXPECT_TRUE(Ended(child));
    EXPECT_EQ(Ended(owned), c.owned_ended);
    EXPECT_EQ(owned->Creator(), nullptr);

    // A second end runs nothing again.
    log_->Clear();
    game_->EndService(owner, c.cascade);
    EXPECT_TRUE(Lines().empty());
    if (!c.owned_ended) game_->EndService(owned, false);
    Engine_Frame();  // the release pass frees them
    EXPECT_EQ(game_->FindService(QEN_String("owner")), nullptr);
  }
}

TEST_F(ScriptServicesTest, AnObjectOutsideTheTreeIsNotEndedButLogged) {
  ScriptGameService* s = game_->CreateScriptObject(QEN_String("loose"), QEN_String("node.pi"), nullptr, false,
                                                   game_->MainContext(), "Service_Run", nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(game_->IsServiceInTree(s));
  game_->EndService(s, true);
  EXPECT_TRUE(log_->Contains("Service_Deleted!"));
  EXPECT_FALSE(Ended(s));
  game_->DestroyService(s);
}

TEST_F(ScriptServicesTest, AServiceWhoseInitFailsIsEndedAndNotReturned) {
  const int before = game_->CountServices();
  ScriptGameService* s =
      game_->RunService(QEN_String("failing"), QEN_String("failing.pi"), nullptr, nullptr, game_->MainContext());
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(game_->CountServices(), before);
  Engine_Frame();
  EXPECT_EQ(game_->FindService(QEN_String("failing")), nullptr);
}

TEST_F(ScriptServicesTest, ABareNameFromAPackagedClassTriesThePackageQuietlyFirst) {
  kt::WriteFileText(dir_.File("caller.pi"), "namespace game;\nclass Caller <Service> {\n  function Move() { }\n}\n");
  ScriptGameService* caller =
      game_->RunService(QEN_String("caller"), QEN_String("caller.pi"), nullptr, nullptr, game_->MainContext());
  ASSERT_NE(caller, nullptr);
  log_->Clear();
  // No "ghost" anywhere: the package try says nothing, the bare try reports.
  EXPECT_EQ(game_->RunService(QEN_String("g"), QEN_String("ghost"), nullptr, nullptr, caller->context), nullptr);
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Compiler Error")), 0);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find(":: Service_Run :: Script Error :: File not found: <ghost.pi>") != std::string::npos;
  }));
  // A class found under the package name carries it.
  ScriptGameService* node = game_->RunService(QEN_String("n"), QEN_String("node"), nullptr, nullptr, caller->context);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->context->GetClass()->GetName().CStr(), "game:node");
}

// Children, parent and creator live in the record a service makes on first
// use, beside its linked objects: releasing those must leave them in place.
TEST_F(ScriptServicesTest, RelationsSurviveTheReleaseOfLinkedObjects) {
  ScriptGameService* owner = Run("owner", nullptr);
  ScriptGameService* first = Run("first", nullptr);
  ScriptGameService* second = Run("second", nullptr);
  ASSERT_TRUE(owner && first && second);
  EXPECT_EQ(owner->GetChildCount(), 0);
  EXPECT_EQ(owner->GetChild(0), nullptr);
  game_->DetachService(first);
  game_->DetachService(second);
  owner->AddChild(first);
  owner->AddChild(second);
  int marker = 0;
  owner->AddLinkedObject(&marker);  // only listed, never released here
  ASSERT_EQ(owner->LinkedObjects().size(), 1u);

  owner->ClearSideLists();  // what the release of its linked objects ends with
  EXPECT_TRUE(owner->LinkedObjects().empty());
  ASSERT_EQ(owner->GetChildCount(), 2);
  EXPECT_EQ(owner->GetChild(0), first);
  EXPECT_EQ(owner->GetChild(1), second);
  EXPECT_EQ(owner->IndexOfChild(second), 1);
  EXPECT_EQ(owner->FindChild(QEN_String("second")), second);

  // Removing the children one by one, then releasing, leaves nothing behind;
  // a child added after that is found again.
  owner->RemoveChild(first);
  EXPECT_EQ(owner->IndexOfChild(first), -1);
  EXPECT_EQ(owner->GetChild(0), second);
  owner->RemoveChild(second);
  owner->ClearSideLists();
  EXPECT_EQ(owner->GetChildCount(), 0);
  owner->AddChild(first);
  owner->AddChild(second);
  EXPECT_EQ(owner->GetChild(0), first);
  EXPECT_EQ(owner->GetChild(1), second);
  EXPECT_EQ(first->Parent(), owner);

  // The parent and the creator share that record: emptying a child's or an
  // owned service's lists keeps them.
  ScriptGameService* owned = Run("owned", owner);
  ASSERT_NE(owned, nullptr);
  first->ClearSideLists();
  owned->ClearSideLists();
  EXPECT_EQ(first->Parent(), owner);
  EXPECT_EQ(owned->Creator(), owner);
  EXPECT_EQ(owned->Parent(), nullptr);
  EXPECT_EQ(owner->Creator(), nullptr);

  // The cascade still reaches the children through the parent, and the
  // owned service through its creator.
  log_->Clear();
  game_->EndService(owner, true);
  EXPECT_TRUE(Ended(first));
  EXPECT_TRUE(Ended(second));
  EXPECT_TRUE(Ended(owned));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Stop second", "Final second", "Stop first", "Final first",
                                               "Stop owner", "Final owner", "Stop owned", "Final owned"}));
  Engine_Frame();
  EXPECT_EQ(game_->FindService(QEN_String("owner")), nullptr);
}
