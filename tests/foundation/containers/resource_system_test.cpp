#include "foundation/containers/resource_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "foundation/core/memory.h"

#include "tests/support/test_support.h"

namespace {

// Counts destructions so a test sees exactly when the registry destroys it.
struct TestResource : QEN_ResourceObject {
  TestResource(const char* text, int* deaths) : deaths_(deaths) { name = text; }
  ~TestResource() override { ++*deaths_; }
  int* deaths_;
};

class ResourceSystemTest : public testing::Test {
 protected:
  void SetUp() override { ResourceSystem::Init(); }
  void TearDown() override { ResourceSystem::Shutdown(); }
  TestResource* Make(const char* name) { return new TestResource(name, &deaths_); }
  int deaths_ = 0;
};

TEST_F(ResourceSystemTest, FindIgnoresCaseAndStaysInItsCategory) {
  TestResource* texture = Make("Gfx/Hero.png");
  ASSERT_TRUE(ResourceSystem::Add(texture, RESOURCE_TEXTURE));
  EXPECT_EQ(ResourceSystem::Find("gfx/hero.PNG", RESOURCE_TEXTURE), texture);
  EXPECT_EQ(texture->refCount, 2);
  EXPECT_EQ(ResourceSystem::Find("Gfx/Hero.png", RESOURCE_FONT), nullptr);
  EXPECT_FALSE(ResourceSystem::Add(nullptr, RESOURCE_TEXTURE));
}

TEST_F(ResourceSystemTest, ReferencesCountUntilTheLastDelete) {
  TestResource* r = Make("a");
  ResourceSystem::Add(r, RESOURCE_SCRIPT_CLASS);
  ResourceSystem::Add(r, RESOURCE_SCRIPT_CLASS);
  EXPECT_EQ(r->refCount, 1);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_SCRIPT_CLASS), 1u);
  ResourceSystem::Find("A", RESOURCE_SCRIPT_CLASS);
  ResourceSystem::Find("a", RESOURCE_SCRIPT_CLASS);
  EXPECT_EQ(r->refCount, 3);
  EXPECT_FALSE(ResourceSystem::Delete(r));
  EXPECT_FALSE(ResourceSystem::Delete(r));
  EXPECT_EQ(deaths_, 0);
  EXPECT_TRUE(ResourceSystem::Delete(r));
  EXPECT_EQ(deaths_, 1);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_SCRIPT_CLASS), 0u);
  EXPECT_FALSE(ResourceSystem::IsResource(r));
}

TEST_F(ResourceSystemTest, ForcedDeleteAndUnknownObjects) {
  TestResource* r = Make("x");
  ResourceSystem::Add(r, RESOURCE_MESH);
  ResourceSystem::Find("x", RESOURCE_MESH);
  kt::LogCapture log;
  EXPECT_TRUE(ResourceSystem::Delete(r, true));
  EXPECT_EQ(deaths_, 1);
  EXPECT_FALSE(ResourceSystem::Delete(r));  // already destroyed: never touched
  TestResource loose("loose", &deaths_);
  EXPECT_FALSE(ResourceSystem::Delete(&loose));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ResourceSystemTest, CategoriesFoldModulo25) {
  struct Case { int32_t in, out; } cases[] = {{0, 0}, {24, 24}, {25, 0}, {49, 24}, {-1, 24}, {51, 1}};
  for (const Case& c : cases) EXPECT_EQ(ResourceSystem::FoldCategory(c.in), c.out) << c.in;
  TestResource* r = Make("folded");
  ResourceSystem::Add(r, 49);
  EXPECT_EQ(r->category, 24);
  EXPECT_EQ(ResourceSystem::Find("folded", 24), r);
  QEN_String name;
  ResourceSystem::GetCategoryName(&name, 30);
  EXPECT_STREQ(name.CStr(), "TEXTURE");
}

// The constants are named after what is filed; the numbers and the report's
// texts stay the engine's, whose texts from 19 on name the next category.
TEST_F(ResourceSystemTest, CategoriesFromNineteenKeepTheirNumbersAndTexts) {
  struct Case { int32_t category, number; const char* text; } cases[] = {
      {RESOURCE_FXSHADER, 19, "VERTEXDECLARATION"}, {RESOURCE_VERTEXDECLARATION, 20, "MUSIC"},
      {RESOURCE_MUSIC, 21, "SOUND"},                {RESOURCE_SOUND, 22, "SOUND3D"},
      {RESOURCE_SOUND3D, 23, "SCRIPT_OBJECT"},      {RESOURCE_SCRIPT_CLASS, 24, "SCRIPT_CLASS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.category, c.number);
    QEN_String name;
    ResourceSystem::GetCategoryName(&name, c.category);
    EXPECT_STREQ(name.CStr(), c.text) << c.number;
  }
}

TEST_F(ResourceSystemTest, AddToAnotherCategoryMovesTheFiling) {
  TestResource* r = Make("moved");
  ResourceSystem::Add(r, RESOURCE_SOUND);
  ResourceSystem::Find("moved", RESOURCE_SOUND);
  ResourceSystem::Add(r, RESOURCE_MUSIC);
  EXPECT_EQ(r->refCount, 2);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_SOUND), 0u);
  EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_MUSIC, 0), r);
  EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_MUSIC, 1), nullptr);
}

TEST_F(ResourceSystemTest, FiltersRejectByCategoryAndName) {
  TestResource* r = Make("Keep");
  ResourceSystem::Add(r, RESOURCE_FONT);
  ResourceFilter other_category{true, RESOURCE_TEXTURE, QEN_String()};
  ResourceFilter excluded_name{false, 0, QEN_String("keep")};
  ResourceFilter other_name{true, 0, QEN_String("other")};
  EXPECT_FALSE(ResourceSystem::Delete(r, true, &other_category));
  EXPECT_FALSE(ResourceSystem::Delete(r, true, &excluded_name));
  EXPECT_FALSE(ResourceSystem::Delete(r, true, &other_name));
  EXPECT_EQ(deaths_, 0);
  ResourceFilter same{true, RESOURCE_FONT, QEN_String("KEEP")};
  EXPECT_TRUE(ResourceSystem::Delete(r, true, &same));
}

TEST_F(ResourceSystemTest, DeleteCategoryAndDeleteAllDestroyEverything) {
  ResourceSystem::Add(Make("s1"), RESOURCE_SOUND);
  TestResource* s2 = Make("s2");
  ResourceSystem::Add(s2, RESOURCE_SOUND);
  ResourceSystem::Find("s2", RESOURCE_SOUND);
  ResourceSystem::Add(Make("t"), RESOURCE_TEXTURE);
  ResourceSystem::DeleteCategory(RESOURCE_SOUND);
  EXPECT_EQ(deaths_, 2);
  QEN_Array list;
  EXPECT_EQ(ResourceSystem::GetList(RESOURCE_TEXTURE, &list), 1u);
  ResourceSystem::DeleteAll();
  EXPECT_EQ(deaths_, 3);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_TEXTURE), 0u);
}

TEST_F(ResourceSystemTest, DeleteListExceptNamesKeepsEveryNamedResource) {
  QEN_Array list;
  const char* all[] = {"a", "b", "c"};
  for (const char* name : all) {
    TestResource* r = Make(name);
    ResourceSystem::Add(r, RESOURCE_MATERIAL);
    list.Push(r);
  }
  const char* keep[] = {"A", "c"};
  ResourceSystem::DeleteListExceptNames(&list, 2, keep);
  EXPECT_EQ(deaths_, 1);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_NE(ResourceSystem::Find("a", RESOURCE_MATERIAL), nullptr);
  EXPECT_EQ(ResourceSystem::Find("b", RESOURCE_MATERIAL), nullptr);
}

}  // namespace

namespace {

// One-letter names land in bucket (5 + lower-case letter) & 31, so the map
// order below is bucket order, and filing order inside a bucket.
TEST_F(ResourceSystemTest, GetListAndGetAtFollowMapOrder) {
  struct Filing { const char* name; int position; } filings[] = {
      {"b", 2}, {"0", 5}, {"a", 1}, {"B", 3}, {"z", 6}, {"{", 0}, {"g", 4}};
  constexpr int kCount = sizeof(filings) / sizeof(filings[0]);
  TestResource* by_position[kCount] = {};
  for (const Filing& f : filings) {
    by_position[f.position] = Make(f.name);
    ASSERT_TRUE(ResourceSystem::Add(by_position[f.position], RESOURCE_MESH));
  }
  ResourceSystem::Add(Make("other"), RESOURCE_KINEMATIC);

  QEN_Array list;
  int marker = 0;
  list.Push(&marker);  // GetList appends and counts what was there before
  ASSERT_EQ(ResourceSystem::GetList(RESOURCE_MESH + 25, &list), kCount + 1u);
  EXPECT_EQ(list.Get(0), &marker);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(list.Get(i + 1), by_position[i]) << "position " << i;
    EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_MESH, i), by_position[i]) << "position " << i;
  }
  EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_MESH, kCount), nullptr);
  // The oldest of two filings under one name is the one found.
  EXPECT_EQ(ResourceSystem::Find("B", RESOURCE_MESH), by_position[2]);

  // Removing one shifts the later ones down; the order of the rest holds.
  ResourceSystem::Delete(by_position[3], true);
  for (int i = 3; i + 1 < kCount; ++i) {
    EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_MESH, i), by_position[i + 1]);
  }
  QEN_Array empty_category;
  EXPECT_EQ(ResourceSystem::GetList(RESOURCE_SURFACE, &empty_category), 0u);
}

TEST_F(ResourceSystemTest, CompactReleasesSpareStorageAndKeepsEveryFiling) {
  constexpr int kMade = 64;
  TestResource* made[kMade];
  for (int i = 0; i < kMade; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "res%02d", i);
    made[i] = Make(name);
    ResourceSystem::Add(made[i], i % 2 ? RESOURCE_TEXTURE : RESOURCE_FONT);
  }
  for (int i = 4; i < kMade; ++i) ResourceSystem::Delete(made[i]);
  QEN_Array before;
  ResourceSystem::GetList(RESOURCE_TEXTURE, &before);
  ResourceSystem::GetList(RESOURCE_FONT, &before);

  uint32_t used = MemGetUsed();
  ResourceSystem::Compact();
  EXPECT_LT(MemGetUsed(), used);

  QEN_Array after;
  ResourceSystem::GetList(RESOURCE_TEXTURE, &after);
  ResourceSystem::GetList(RESOURCE_FONT, &after);
  ASSERT_EQ(after.GetCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(after.Get(i), before.Get(i));
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(ResourceSystem::IsResource(made[i]));
    EXPECT_EQ(ResourceSystem::Find(made[i]->name.CStr(), made[i]->category), made[i]);
  }
  ResourceSystem::Compact();  // nothing spare left: a no-op
  // The shrunk storage still grows for new filings.
  TestResource* late = Make("late");
  ResourceSystem::Add(late, RESOURCE_FONT);
  EXPECT_EQ(ResourceSystem::Find("LATE", RESOURCE_FONT), late);
  EXPECT_EQ(deaths_, kMade - 4);
}

TEST_F(ResourceSystemTest, EnableLockKeepsTheRegistryAcrossSwitching) {
  TestResource* r = Make("kept");
  ResourceSystem::Add(r, RESOURCE_CURSOR);
  const bool switches[] = {true, true, false, false, true};
  for (bool on : switches) {
    ResourceSystem::EnableLock(on);
    EXPECT_TRUE(ResourceSystem::IsResource(r)) << on;
    EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_CURSOR, 0), r) << on;
  }
  TestResource* second = Make("second");
  ResourceSystem::Add(second, RESOURCE_CURSOR);
  EXPECT_TRUE(ResourceSystem::Delete(second));
  EXPECT_TRUE(ResourceSystem::IsResource(r));
  // Shutdown (TearDown) destroys r and switches the lock off again.
}

// Threads share the registry the way the loader thread and the game do: each
// takes a reference (by Find, or by filing a new object), uses the object,
// and drops the reference. Every interleaving must leave no object destroyed
// while a holder still uses it, and none alive once the references are gone.
struct ThreadTally {
  std::atomic<int> made{0};
  std::atomic<int> deaths{0};
  std::atomic<int> destroyed_by_delete{0};
  std::atomic<int> faults{0};
};

struct TalliedResource : QEN_ResourceObject {
  TalliedResource(const char* text, ThreadTally* tally) : tally_(tally) {
    name = text;
    ++tally_->made;
  }
  ~TalliedResource() override {
    alive_ = 0;
    ++tally_->deaths;
  }
  ThreadTally* tally_;
  volatile int alive_ = 1;
};

void ShareNames(ThreadTally* tally, int seed) {
  static const char* const kNames[] = {"shared/a", "shared/b", "shared/c"};
  for (int i = 0; i < 400; ++i) {
    const char* name = kNames[(i + seed) % 3];
    auto* r = static_cast<TalliedResource*>(ResourceSystem::Find(name, RESOURCE_TEXTURE));
    if (!r) {
      r = new TalliedResource(name, tally);
      ResourceSystem::Add(r, RESOURCE_TEXTURE);
    }
    // Holding a reference, the object must stay whole.
    if (!r->alive_ || TextCompareNoCase(r->name.GetText(), name) != 0) ++tally->faults;
    if (ResourceSystem::Delete(r)) ++tally->destroyed_by_delete;
  }
}

void UseOwnCategory(ThreadTally* tally) {
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "font%d", i % 5);
    auto* r = new TalliedResource(name, tally);
    ResourceSystem::Add(r, RESOURCE_FONT);
    QEN_Array list;
    uint32_t listed = ResourceSystem::GetList(RESOURCE_FONT, &list);
    if (listed != ResourceSystem::Count(RESOURCE_FONT) || listed == 0) ++tally->faults;
    if (!ResourceSystem::IsResource(r)) ++tally->faults;
    // Every fifth one stays filed for Shutdown to destroy.
    if (i % 5 != 0 && ResourceSystem::Delete(r)) ++tally->destroyed_by_delete;
  }
}

// One thread keeps moving a resource between two categories while others find
// it in either and drop what they took: the count must come back to the
// mover's own reference, with the resource filed exactly once.
TEST(ResourceSystemThreads, DeleteFollowsAResourceMovedByAnotherThread) {
  ThreadTally tally;
  ResourceSystem::Init();
  ResourceSystem::EnableLock(true);
  auto* moving = new TalliedResource("moving", &tally);
  ResourceSystem::Add(moving, RESOURCE_SOUND);
  std::atomic<bool> done{false};
  std::thread mover([&] {
    for (int i = 0; i < 5000; ++i) {
      ResourceSystem::Add(moving, i % 2 ? RESOURCE_SOUND : RESOURCE_MUSIC);
    }
    done = true;
  });
  auto finder = [&](int32_t category) {
    while (!done) {
      QEN_ResourceObject* r = ResourceSystem::Find("MOVING", category);
      if (r && ResourceSystem::Delete(r)) ++tally.destroyed_by_delete;
    }
  };
  std::thread sound_finder(finder, RESOURCE_SOUND);
  std::thread music_finder(finder, RESOURCE_MUSIC);
  mover.join();
  sound_finder.join();
  music_finder.join();
  EXPECT_EQ(tally.destroyed_by_delete.load(), 0);
  EXPECT_EQ(moving->refCount, 1);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_SOUND) + ResourceSystem::Count(RESOURCE_MUSIC), 1u);
  EXPECT_EQ(moving->category, RESOURCE_SOUND);
  ResourceSystem::Shutdown();
  EXPECT_EQ(tally.deaths.load(), 1);
}

TEST(ResourceSystemThreads, InitUseFromThreadsAndShutdownReleaseEverything) {
  uint32_t used_before = MemGetUsed();
  for (int round = 0; round < 2; ++round) {  // Init again after Shutdown works too
    ThreadTally tally;
    ResourceSystem::Init();
    ResourceSystem::EnableLock(true);
    {
      std::vector<std::thread> threads;
      for (int seed = 0; seed < 4; ++seed) threads.emplace_back(ShareNames, &tally, seed);
      threads.emplace_back(UseOwnCategory, &tally);
      for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(tally.faults.load(), 0);
    EXPECT_EQ(ResourceSystem::Count(RESOURCE_TEXTURE), 0u);  // every reference dropped
    EXPECT_EQ(ResourceSystem::Count(RESOURCE_FONT), 40u);
    EXPECT_EQ(tally.deaths.load(), tally.destroyed_by_delete.load());
    ResourceSystem::Shutdown();
    EXPECT_EQ(tally.deaths.load(), tally.made.load());
    EXPECT_EQ(ResourceSystem::Count(RESOURCE_FONT), 0u);
  }
  // Maps, list, its lock and the category locks are all given back.
  EXPECT_EQ(MemGetUsed(), used_before);
}

}  // namespace
