// Engine registers: the game's script globals and package tables, the live
// contexts, the call stacks and their log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_frame.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

using st::Text;

class ScriptRegistersTest : public st::ScriptTest {};

TEST_F(ScriptRegistersTest, NewScriptGlobalIsMadeOnceAndAssignedEachTime) {
  QEN_ScriptValue one, two;
  one.SetInt(1);
  two.SetString(QEN_String("two"));
  QEN_ScriptObjectProperty* first = script_.NewScriptGlobal(QEN_String("score"), &one);
  QEN_ScriptObjectProperty* second = script_.NewScriptGlobal(QEN_String("SCORE"), &two);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Text(*first), "two");
  EXPECT_EQ(first->GetReferenceCount(), 1);
  EXPECT_EQ(first->GetFlags() & SCRIPT_FLAG_GLOBAL, SCRIPT_FLAG_GLOBAL);
  EXPECT_EQ(Text(first->GetName()), "score");
  EXPECT_EQ(script_.GetScriptGlobalCount(), 1);
  EXPECT_EQ(FindScriptGlobal(QEN_String("Score")), first);
  EXPECT_EQ(script_.NewScriptGlobal(QEN_String(), &one), nullptr);
}

TEST_F(ScriptRegistersTest, SharedGlobalsCountTheirUsers) {
  auto* a = new QEN_ScriptObjectProperty(QEN_String("shared"));
  QEN_ScriptObjectProperty b(QEN_String("shared"));
  EXPECT_TRUE(script_.AddScriptGlobal(QEN_String("shared"), a));
  EXPECT_TRUE(script_.AddScriptGlobal(QEN_String("shared"), &b));
  EXPECT_EQ(FindScriptGlobal(QEN_String("shared")), a);  // the first one stays
  EXPECT_EQ(a->GetReferenceCount(), 1);
  EXPECT_EQ(b.GetReferenceCount(), 1);
  EXPECT_TRUE(script_.AddScriptGlobal(QEN_String("shared"), a));
  EXPECT_EQ(a->GetReferenceCount(), 2);
  EXPECT_TRUE(script_.RemoveScriptGlobal(QEN_String("shared")));
  EXPECT_EQ(FindScriptGlobal(QEN_String("shared")), a);
  EXPECT_TRUE(script_.RemoveScriptGlobal(QEN_String("SHARED")));  // the last use takes its name
  EXPECT_EQ(FindScriptGlobal(QEN_String("shared")), nullptr);
  // Compiled code may still hold it: it stays readable until the tables go.
  EXPECT_EQ(Text(a->GetName()), "shared");
  EXPECT_FALSE(script_.RemoveScriptGlobal(QEN_String("shared")));
  EXPECT_FALSE(script_.AddScriptGlobal(QEN_String("x"), nullptr));
}

TEST_F(ScriptRegistersTest, WithoutTheGameTablesThereAreNoGlobals) {
  SetScriptHostTables(nullptr);
  QEN_ScriptValue one;
  one.SetInt(1);
  EXPECT_EQ(script_.NewScriptGlobal(QEN_String("g"), &one), nullptr);
  EXPECT_EQ(script_.GetScriptGlobalCount(), 0);
  EXPECT_FALSE(script_.RemoveScriptGlobal(QEN_String("g")));
  EXPECT_FALSE(script_.AddPackageFile(QEN_String("a"), QEN_String("b")));
  EXPECT_EQ(script_.GetPackageFileCount(), 0);
  EXPECT_EQ(FindScriptGlobal(QEN_String("g")), nullptr);
  script_.ClearPackageTables();
}

TEST_F(ScriptRegistersTest, PackageFilesUseThePrefix) {
  script_.SetPackagePrefix(QEN_String("game."));
  EXPECT_TRUE(script_.AddPackageFile(QEN_String("Enemy"), QEN_String("pkg/enemy.pi")));
  EXPECT_EQ(script_.GetPackageFileCount(), 1);
  QEN_String out;
  EXPECT_EQ(Text(script_.GetPackageFileName(out, 0)), "game.Enemy");
  EXPECT_EQ(Text(*script_.GetPackageFileAt(0)), "pkg/enemy.pi");
  EXPECT_EQ(Text(script_.GetPackagePathOf(out, QEN_String("ENEMY"))), "pkg/enemy.pi");
  EXPECT_EQ(script_.GetPackageFileAt(5), nullptr);
  EXPECT_EQ(Text(script_.GetPackageFileName(out, 5)), "");
  script_.SetPackagePrefix(QEN_String());
  EXPECT_EQ(script_.FindPackageFile(QEN_String("Enemy")), nullptr);
  EXPECT_EQ(Text(script_.GetPackagePathOf(out, QEN_String("Enemy"))), "");
  EXPECT_TRUE(script_.RemovePackageFile(QEN_String("game.enemy")));
  EXPECT_FALSE(script_.RemovePackageFile(QEN_String("game.enemy")));

  tables_.package_folders.Add(QEN_String("pkg"), nullptr);
  tables_.package_folders.Add(QEN_String("lib"), new QEN_String("lib/"));
  EXPECT_EQ(script_.GetPackageFolderCount(), 2);
  EXPECT_FALSE(script_.GetPackageFolderName(0).IsEmpty());
  script_.AddPackageFile(QEN_String("x"), QEN_String("y"));
  script_.ClearPackageTables();
  EXPECT_EQ(script_.GetPackageFolderCount(), 0);
  EXPECT_EQ(script_.GetPackageFileCount(), 0);
}

TEST_F(ScriptRegistersTest, RelativePackageFolderIsKept) {
  script_.SetRelativePackageFolder(QEN_String("packages/"));
  QEN_String out;
  EXPECT_EQ(Text(script_.GetRelativePackageFolder(out)), "packages/");
  EXPECT_FALSE(script_.IsCaseSensitive());
}

TEST_F(ScriptRegistersTest, LiveContextsAreKeyedByTheirFullAddress) {
  QEN_ScriptContext a, b;
  script_.RegisterContext(nullptr);
  EXPECT_EQ(script_.GetContextCount(), 0);
  script_.RegisterContext(&a);
  script_.RegisterContext(&b);
  script_.RegisterContext(&a);  // once only
  EXPECT_EQ(script_.GetContextCount(), 2);
  EXPECT_EQ(script_.GetContextAt(0), &a);
  EXPECT_EQ(script_.GetContextAt(1), &b);
  EXPECT_EQ(script_.GetContextAt(2), nullptr);
  EXPECT_TRUE(script_.IsContextRegistered(&b));
  EXPECT_FALSE(script_.IsContextRegistered(nullptr));
  // An address that differs only above bit 31 is another context.
  auto* alias = reinterpret_cast<QEN_ScriptContext*>(reinterpret_cast<uintptr_t>(&a) ^ (uintptr_t{1} << 40));
  EXPECT_FALSE(script_.IsContextRegistered(alias));
  script_.UnregisterContext(&a);
  script_.UnregisterContext(nullptr);
  EXPECT_FALSE(script_.IsContextRegistered(&a));
  EXPECT_EQ(script_.GetContextCount(), 1);
  script_.UnregisterContext(&b);
  script_.SetCurrentContext(&b);
  EXPECT_EQ(script_.GetCurrentContext(), &b);
}

// A pointer remembers which life of a context it was made to: a context
// dropped and registered again (as a new object made where a freed one was)
// is live, but not for pointers made before the drop; the rehash that the
// table's growth makes keeps each life apart.
TEST_F(ScriptRegistersTest, PointersToAnEarlierLifeOfAnAddressAreDead) {
  QEN_ScriptContext a;
  script_.RegisterContext(&a);
  QEN_ScriptValue old_pointer;
  old_pointer.SetPointer(&a, 0, QEN_String("mover"));
  const uint32_t first = old_pointer.GetPointerSerial();
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(script_.IsContextRegistered(&a, first));
  script_.UnregisterContext(&a);
  script_.RegisterContext(&a);
  QEN_ScriptValue new_pointer;
  new_pointer.SetPointer(&a, 0, QEN_String("mover"));
  EXPECT_NE(new_pointer.GetPointerSerial(), first);
  // Many more contexts: the table grows and rehashes.
  std::vector<std::unique_ptr<QEN_ScriptContext>> more;
  for (int i = 0; i < 500; ++i) {
    more.push_back(std::make_unique<QEN_ScriptContext>());
    script_.RegisterContext(more.back().get());
  }
  EXPECT_FALSE(script_.IsContextRegistered(&a, old_pointer.GetPointerSerial()));
  EXPECT_TRUE(script_.IsContextRegistered(&a, new_pointer.GetPointerSerial()));
  EXPECT_TRUE(script_.IsContextRegistered(&a));  // no life named: the address alone
  // A copy of the old pointer, in place over the new one, is the old life.
  new_pointer.Assign(old_pointer);
  EXPECT_FALSE(script_.IsContextRegistered(&a, new_pointer.GetPointerSerial()));
  for (auto& c : more) script_.UnregisterContext(c.get());
  script_.UnregisterContext(&a);
}

// Many contexts made and dropped in mixed order: every survivor stays live
// and keeps its place in insertion order, every dropped one is dead, and
// registering again after the drops appends.
TEST_F(ScriptRegistersTest, LiveContextsSurviveManyRegistrationsAndRemovals) {
  constexpr int kCount = 3000;
  std::vector<std::unique_ptr<QEN_ScriptContext>> contexts;
  for (int i = 0; i < kCount; ++i) contexts.push_back(std::make_unique<QEN_ScriptContext>());
  for (auto& c : contexts) script_.RegisterContext(c.get());
  ASSERT_EQ(script_.GetContextCount(), kCount);
  std::vector<bool> live(kCount, true);
  auto drop = [&](int i) {
    script_.UnregisterContext(contexts[i].get());
    live[i] = false;
  };
  // Odd ones from the front, then a run at the end, then every fourth even one.
  for (int i = 1; i < kCount; i += 2) drop(i);
  for (int i = kCount - 200; i < kCount; ++i) drop(i);
  for (int i = 0; i < kCount; i += 8) drop(i);
  // Back again after the drops: now the newest.
  std::vector<QEN_ScriptContext*> order;
  for (int i = 0; i < kCount; ++i)
    if (live[i]) order.push_back(contexts[i].get());
  for (int i = 0; i < kCount; i += 16) {
    script_.RegisterContext(contexts[i].get());
    live[i] = true;
    order.push_back(contexts[i].get());
  }
  script_.UnregisterContext(contexts[5].get());  // already gone: nothing happens
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(script_.IsContextRegistered(contexts[i].get()), live[i]) << i;
  ASSERT_EQ(script_.GetContextCount(), static_cast<int32_t>(order.size()));
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(script_.GetContextAt(static_cast<int32_t>(i)), order[i]) << i;
  // Positions found after the order closed its holes still let removals work.
  script_.UnregisterContext(order[1]);
  EXPECT_FALSE(script_.IsContextRegistered(order[1]));
  EXPECT_EQ(script_.GetContextAt(1), order[2]);
  for (auto& c : contexts) script_.UnregisterContext(c.get());
  EXPECT_EQ(script_.GetContextCount(), 0);
  EXPECT_EQ(script_.GetContextAt(0), nullptr);
  EXPECT_FALSE(script_.IsContextRegistered(contexts[0].get()));
}

// The index keeps positions in the order: the order closing its holes (on
// removals, and when a place is asked for) and the index growing must leave
// every entry naming its own context, so lookups, serials and later
// removals all still find the right one.
TEST_F(ScriptRegistersTest, EntriesFollowTheirContextsThroughCompactionAndGrowth) {
  constexpr int kCount = 1500;
  std::vector<std::unique_ptr<QEN_ScriptContext>> contexts;
  std::vector<uint32_t> serials;
  std::vector<QEN_ScriptContext*> order;
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i) {
      contexts.push_back(std::make_unique<QEN_ScriptContext>());
      script_.RegisterContext(contexts.back().get());
      serials.push_back(contexts.back()->GetLiveSerial());
      order.push_back(contexts.back().get());
    }
  };
  auto drop = [&](size_t i) {
    script_.UnregisterContext(contexts[i].get());
    order.erase(std::find(order.begin(), order.end(), contexts[i].get()));
  };
  auto check = [&](const char* phase) {
    ASSERT_EQ(script_.GetContextCount(), static_cast<int32_t>(order.size())) << phase;
    for (size_t i = 0; i < contexts.size(); ++i) {
      const bool live = std::find(order.begin(), order.end(), contexts[i].get()) != order.end();
      ASSERT_EQ(script_.IsContextRegistered(contexts[i].get(), serials[i]), live) << phase << " " << i;
      ASSERT_EQ(script_.IsContextRegistered(contexts[i].get()), live) << phase << " " << i;
    }
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_EQ(script_.GetContextAt(static_cast<int32_t>(i)), order[i]) << phase << " " << i;
  };
  add(kCount);
  // Two of every three from the front: the holes outnumber the live ones and
  // the order closes them while removals go on.
  for (size_t i = 0; i < kCount; ++i)
    if (i % 3 != 2) drop(i);
  check("after the drops");
  add(kCount);  // the index grows again over the closed order
  check("after the second batch");
  for (size_t i = contexts.size(); i-- > 0;)
    if (i % 5 == 0 && std::find(order.begin(), order.end(), contexts[i].get()) != order.end()) drop(i);
  check("after the scattered drops");
  while (!order.empty()) drop(static_cast<size_t>(std::find_if(contexts.begin(), contexts.end(),
                                                               [&](auto& c) { return c.get() == order.back(); }) -
                                                  contexts.begin()));
  check("empty");
}

// Serials go on growing while objects come and go, so later serials land
// where long-lived objects' serials were: each pointer's life is still told
// right, whichever life its serial names and whichever object it points to.
TEST_F(ScriptRegistersTest, EachPointerKeepsItsLifeWhileLaterSerialsTakeOverPlaces) {
  std::vector<std::unique_ptr<QEN_ScriptContext>> kept;
  std::vector<uint32_t> kept_serials;
  for (int i = 0; i < 100; ++i) {
    kept.push_back(std::make_unique<QEN_ScriptContext>());
    script_.RegisterContext(kept.back().get());
    kept_serials.push_back(kept.back()->GetLiveSerial());
  }
  std::vector<std::unique_ptr<QEN_ScriptContext>> brief;
  std::vector<uint32_t> brief_serials;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 50; ++i) {
      brief.push_back(std::make_unique<QEN_ScriptContext>());
      script_.RegisterContext(brief.back().get());
      brief_serials.push_back(brief.back()->GetLiveSerial());
    }
    // All but the last of this round go again.
    for (size_t i = brief.size() - 50; i + 1 < brief.size(); ++i) script_.UnregisterContext(brief[i].get());
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_TRUE(script_.IsContextRegistered(kept[i].get(), kept_serials[i])) << i;
    // Another object's life named with this address is not this one's.
    EXPECT_FALSE(script_.IsContextRegistered(kept[i].get(), brief_serials[i * 7])) << i;
  }
  for (size_t i = 0; i < brief.size(); ++i) {
    bool live = i % 50 == 49;
    EXPECT_EQ(script_.IsContextRegistered(brief[i].get(), brief_serials[i]), live) << i;
    // A live serial given with the wrong address names no life.
    EXPECT_FALSE(script_.IsContextRegistered(brief[i].get(), kept_serials[i % kept.size()])) << i;
  }
  // An address registered again is a new life; its old serial stays dead.
  script_.RegisterContext(brief[0].get());
  EXPECT_FALSE(script_.IsContextRegistered(brief[0].get(), brief_serials[0]));
  EXPECT_TRUE(script_.IsContextRegistered(brief[0].get(), brief[0]->GetLiveSerial()));
  script_.UnregisterContext(kept[3].get());
  EXPECT_FALSE(script_.IsContextRegistered(kept[3].get(), kept_serials[3]));
  for (auto& c : brief) script_.UnregisterContext(c.get());
  for (auto& c : kept) script_.UnregisterContext(c.get());
}

// A frame stack whose top frame stands after a sentence at the given line.
struct CallLevel {
  CallLevel(const char* file, int line, int column, const char* function) {
    sentence.debug_info = new ScriptDebugInfo{QEN_String("dir/"), QEN_String(file), QEN_String(function),
                                              line, column};
    block.Push(&sentence);
    frame = ScriptFrame::New();
    frame->block = &block;
    frame->program_counter = 1;
    stack.Push(frame);
  }
  ~CallLevel() { ScriptFrame::Delete(frame); }
  QEN_ScriptSentence sentence{SCRIPT_SENTENCE_CALL};
  QEN_Array block;
  ScriptFrame* frame;
  QEN_Array stack;
};

TEST_F(ScriptRegistersTest, CallStackLogIndentsInnermostFirst) {
  CallLevel outer("main.pi", 10, 3, "Init");
  CallLevel middle("player.pi", 20, 5, "Move");
  CallLevel inner("util.pi", 30, 7, "Clamp");
  QEN_Array no_position;  // a stack whose frame has no block is skipped
  ScriptFrame* bare = ScriptFrame::New();
  no_position.Push(bare);
  script_.PushFrameStack(&outer.stack);
  script_.PushFrameStack(&no_position);
  script_.PushFrameStack(&middle.stack);
  script_.PushFrameStack(&inner.stack);
  EXPECT_EQ(script_.GetFrameStackCount(), 4);
  EXPECT_EQ(script_.GetFrameStack(0), &outer.stack);
  EXPECT_EQ(script_.GetFrameStack(9), nullptr);

  kt::LogCapture log;
  script_.LogContextStack();
  ASSERT_EQ(log.lines().size(), 4u);
  EXPECT_EQ(log.lines()[0], "Mem: 0(Max:0)/0");
  EXPECT_EQ(log.lines()[1], "  \tutil.pi(30, 7) :: Clamp");
  EXPECT_EQ(log.lines()[2], "  \t\tplayer.pi(20, 5) :: Move");
  EXPECT_EQ(log.lines()[3], "  \t\t\tmain.pi(10, 3) :: Init");

  script_.PopFrameStack();
  EXPECT_EQ(script_.GetFrameStackCount(), 3);
  script_.ClearFrameStacks();
  log.Clear();
  script_.LogContextStack();
  ASSERT_EQ(log.lines().size(), 1u);
  ScriptFrame::Delete(bare);
}

TEST_F(ScriptRegistersTest, FramesAtTheirFirstSentenceNameIt) {
  CallLevel level("a.pi", 4, 2, "Start");
  level.frame->program_counter = 0;
  script_.PushFrameStack(&level.stack);
  kt::LogCapture log;
  script_.LogContextStack();
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1], "  \ta.pi(4, 2) :: Start");
  script_.ClearFrameStacks();
}

}  // namespace

namespace {

TEST_F(ScriptRegistersTest, SourcesOpenThroughTheFileSystem) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("main.pi"), "class Main {}");
  File* stream = script_.OpenFile(QEN_String((dir.path() + "/").c_str()), QEN_String("main.pi"));
  ASSERT_NE(stream, nullptr);
  char text[6] = {};
  EXPECT_EQ(stream->Read(text, 1, 5), 5u);
  EXPECT_STREQ(text, "class");
  script_.CloseFile(stream);
  script_.CloseFile(nullptr);
  EXPECT_EQ(script_.OpenFile(QEN_String((dir.path() + "/").c_str()), QEN_String("missing.pi")), nullptr);
}

}  // namespace
