// The indexes and entries the containers take on trust: in a build with checks,
// one out of range stops the program at the broken rule instead of reading or
// writing past a buffer; the last index in range still works.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/debug_assert.h"

#include "tests/foundation/foundation_test_helpers.h"

namespace {

using ftest::V;

// Three items in the array, two entries in each table, made fresh per case.
struct Containers {
  QEN_Array array;
  QEN_HashArray hash_array;
  QEN_HashTable hash_table;
  Containers() {
    for (uintptr_t i = 1; i <= 3; ++i) array.Push(V(i));
    hash_array.Add(10, V(100));
    hash_array.Add(20, V(200));
    hash_table.Add(QEN_String("a"), V(1));
    hash_table.Add(QEN_String("b"), V(2));
  }
};

struct Misuse {
  const char* what;
  std::function<void(Containers&)> call;
  const char* where;  // the source file whose check fires
};

}  // namespace

TEST(QEN_ContainerChecksDeathTest, OutOfRangeStopsAtTheBrokenRule) {
  if (!QEN_DEBUG_ASSERTS_ON) GTEST_SKIP() << "checks are compiled out of this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Misuse cases[] = {
      {"Get at the count", [](Containers& c) { c.array.Get(3); }, "qen_array"},
      {"Get below zero", [](Containers& c) { c.array[-1]; }, "qen_array"},
      {"Set at the count", [](Containers& c) { c.array.Set(3, V(9)); }, "qen_array"},
      {"Insert past the count", [](Containers& c) { c.array.Insert(V(9), 4); }, "qen_array"},
      {"Swap with one past the end", [](Containers& c) { c.array.Swap(0, 3); }, "qen_array"},
      {"RemoveRange backwards", [](Containers& c) { c.array.RemoveRange(2, 1); }, "qen_array"},
      {"RemoveAt at the count", [](Containers& c) { c.array.RemoveAt(3); }, "qen_array"},
      {"hash array GetEntryAt at the count", [](Containers& c) { c.hash_array.GetEntryAt(2); }, "qen_hash_array"},
      {"hash array RemoveAt below zero", [](Containers& c) { c.hash_array.RemoveAt(-1); }, "qen_hash_array"},
      {"hash table KeyEquals without an entry", [](Containers& c) { c.hash_table.KeyEquals("a", nullptr); },
       "qen_hash_table"},
  };
  for (const Misuse& misuse : cases) {
    SCOPED_TRACE(misuse.what);
    // Inline members check in the header.
    std::string expected = std::string("QEN_DEBUG_ASSERT failed: .* at .*") + misuse.where + "\\.(cpp|h):[0-9]+";
    EXPECT_DEATH(
        {
          Containers c;
          misuse.call(c);
        },
        expected);
  }
}

// The checks sit exactly on the edge: the last index in range, and Insert at the
// count (an append), go through.
TEST(QEN_ContainerChecks, TheLastIndexInRangePasses) {
  Containers c;
  EXPECT_EQ(c.array.Get(2), V(3));
  EXPECT_EQ(c.array.Set(2, V(7)), 2);
  c.array.Swap(0, 2);
  EXPECT_EQ(c.array.Insert(V(4), 3), 3);
  EXPECT_EQ(c.array.GetCount(), 4u);
  EXPECT_EQ(c.array.Get(0), V(7));
  EXPECT_EQ(c.array.Get(2), V(1));
  EXPECT_EQ(c.array.Get(3), V(4));
  c.array.RemoveRange(1, 3);
  EXPECT_EQ(c.array.GetCount(), 1u);
  EXPECT_EQ(c.array.Get(0), V(7));

  EXPECT_EQ(c.hash_array.GetEntryAt(1)->key, 20u);
  EXPECT_TRUE(c.hash_array.RemoveAt(1));
  EXPECT_EQ(c.hash_array.GetCount(), 1u);
  EXPECT_EQ(c.hash_array.GetValueAt(0), V(100));

  QEN_HashEntry* entry = c.hash_table.FindEntry("b");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(c.hash_table.KeyEquals("b", entry), -1);
  EXPECT_EQ(c.hash_table.KeyEquals("a", entry), 0);
}
