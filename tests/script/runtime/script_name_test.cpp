// Shared names: one copy per exact text, kept while any holder lives, and
// given back when the last one goes, from any thread.
#include "script/runtime/script_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ScriptNameTest, HoldersOfTheSameExactTextShareOneCopy) {
  const uint32_t before = ScriptName::CountShared();
  struct Case {
    QEN_String a, b;
    bool same;
  };
  const Case cases[] = {
      {QEN_String("Ship"), QEN_String("Ship"), true},
      {QEN_String("Ship"), QEN_String("ship"), false},  // case is kept
      {QEN_String("Ship"), QEN_String(u"Ship"), false},  // and width
      {QEN_String(u"Ship"), QEN_String(u"Ship"), true},
      {QEN_String("Ship"), QEN_String("Ships"), false},
      {QEN_String(), QEN_String(""), true},
  };
  for (const Case& c : cases) {
    ScriptName a(c.a), b(c.b);
    EXPECT_EQ(a.SameAs(b), c.same) << c.a.CStr() << " / " << c.b.CStr();
    EXPECT_EQ(a.Text().CompareExact(c.a), 0);
    EXPECT_EQ(a.IsWide(), c.a.IsWide() && !c.a.IsEmpty());
    EXPECT_EQ(b.GetLength(), c.b.GetLength());
  }
  EXPECT_EQ(ScriptName::CountShared(), before);
}

TEST(ScriptNameTest, TheTextOutlivesTheHolderItWasMadeFrom) {
  const uint32_t before = ScriptName::CountShared();
  ScriptName copy;
  {
    auto* first = new ScriptName(QEN_String("Asteroid"));
    copy = *first;
    ScriptName moved(std::move(*first));
    delete first;
    EXPECT_TRUE(moved.SameAs(copy));
    EXPECT_EQ(ScriptName::CountShared(), before + 1);
  }
  EXPECT_STREQ(copy.CStr(), "Asteroid");
  copy = QEN_String("Comet");  // the old text goes with its last holder
  EXPECT_STREQ(copy.CStr(), "Comet");
  EXPECT_EQ(ScriptName::CountShared(), before + 1);
  copy = ScriptName();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(ScriptName::CountShared(), before);
}

TEST(ScriptNameTest, ManyDistinctTextsAreAllFoundAgain) {
  const uint32_t before = ScriptName::CountShared();
  std::vector<ScriptName> names;
  for (int i = 0; i < 1000; ++i) names.emplace_back(QEN_String(("Class" + std::to_string(i)).c_str()));
  EXPECT_EQ(ScriptName::CountShared(), before + 1000);
  for (int i = 0; i < 1000; ++i) {
    ScriptName again(QEN_String(("Class" + std::to_string(i)).c_str()));
    ASSERT_TRUE(again.SameAs(names[i])) << i;
  }
  names.clear();
  EXPECT_EQ(ScriptName::CountShared(), before);
}

TEST(ScriptNameTest, ThreadsMakingAndDroppingTheSameNamesLeaveNoneBehind) {
  const uint32_t before = ScriptName::CountShared();
  ScriptName kept(QEN_String("Kept"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &kept] {
      for (int i = 0; i < 2000; ++i) {
        ScriptName a(QEN_String(i % 2 ? "Kept" : "Passing"));
        ScriptName b = a;
        ScriptName c(QEN_String(("T" + std::to_string((i + t) % 7)).c_str()));
        b = c;
        ScriptName d = kept;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_STREQ(kept.CStr(), "Kept");
  EXPECT_EQ(ScriptName::CountShared(), before + 1);
}

}  // namespace
