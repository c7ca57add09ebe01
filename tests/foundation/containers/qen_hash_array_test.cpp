#include "foundation/containers/qen_hash_array.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/foundation/foundation_test_helpers.h"

namespace {

using ftest::N;
using ftest::V;

std::vector<uintptr_t> ValuesInOrder(const QEN_HashArray& table) {
  std::vector<uintptr_t> values;
  for (uint32_t n = 0; n < table.GetCount(); ++n)
    values.push_back(N(table.GetValueAt(static_cast<int32_t>(n))));
  return values;
}

// Every entry sits at its recorded position and in its key's bucket.
void ExpectConsistent(const QEN_HashArray& table) {
  for (uint32_t n = 0; n < table.GetCount(); ++n) {
    QEN_HashArrayEntry* entry = table.GetEntryAt(static_cast<int32_t>(n));
    EXPECT_EQ(entry->index, static_cast<int32_t>(n));
    EXPECT_GE(entry->bucket->IndexOf(entry), 0);
  }
}

int Collect(void* value, void* user) {
  static_cast<std::vector<uintptr_t>*>(user)->push_back(N(value));
  return 0;
}

}  // namespace

TEST(QEN_HashArray, BucketIsTheLowByteXorTheThirdByte) {
  struct Case {
    uint64_t key;
    uint32_t bucket;
  };
  const Case cases[] = {
      {0x10001, 0},  {0, 0},           {1, 1},          {0x100, 0},
      {0xFF00FF, 0}, {0x120034, 0x26}, {0xAB000000, 0}, {0x1234'0000'0000'0005ull, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QEN_HashArray::HashKey(c.key), c.bucket) << std::hex << c.key;
  QEN_HashArray table;
  EXPECT_EQ(table.GetTypeMask(), 0x4000ull << 32);
}

TEST(QEN_HashArray, NullValueStoresTheKeyAndSharedBucketsStillMatchExactly) {
  QEN_HashArray table;
  table.Add(7, nullptr);
  EXPECT_EQ(N(table.Find(7)), 7u);
  table.Add(0x10001, V(11));  // same bucket as 0
  table.Add(0, V(10));
  EXPECT_EQ(N(table.Find(0x10001)), 11u);
  EXPECT_EQ(N(table.Find(0)), 10u);
  EXPECT_EQ(table.Find(0x100), nullptr);
  // Pointer keys: keys that differ only in their high half are different keys.
  table.Add(0x7F00'0000'0000'1000ull, V(20));
  EXPECT_EQ(table.Find(0x1000), nullptr);
  EXPECT_EQ(N(table.Find(0x7F00'0000'0000'1000ull)), 20u);
  EXPECT_EQ(table.IndexOf(0x7F00'0000'0000'1000ull), 3);
  EXPECT_EQ(table.IndexOf(99), -1);
  EXPECT_EQ(table.GetCount(), 4u);
}

TEST(QEN_HashArray, RemovalMovesLaterPositionsDown) {
  QEN_HashArray table;
  table.Add(1, V(10));
  table.Add(2, V(20));
  table.Add(3, V(30));
  std::vector<uintptr_t> removed;
  EXPECT_TRUE(table.Remove(2, Collect, &removed));
  EXPECT_EQ(removed, (std::vector<uintptr_t>{20}));
  EXPECT_EQ(N(table.GetValueAt(1)), 30u);
  EXPECT_EQ(table.IndexOf(3), 1);
  EXPECT_FALSE(table.Remove(2));
  ExpectConsistent(table);

  EXPECT_TRUE(table.RemoveAt(0, Collect, &removed));
  EXPECT_EQ(removed, (std::vector<uintptr_t>{20, 10}));
  EXPECT_EQ(table.IndexOf(3), 0);
  EXPECT_EQ(table.GetFirst(), table.GetLast());
  ExpectConsistent(table);
}

TEST(QEN_HashArray, RepeatedKeysRemoveNewestOrOldest) {
  QEN_HashArray table;
  table.Add(5, V(1));
  table.Add(9, V(9));
  table.Add(5, V(2));
  table.Add(5, V(3));
  EXPECT_EQ(N(table.Find(5)), 1u);
  EXPECT_TRUE(table.Remove(5));  // the newest
  EXPECT_EQ(ValuesInOrder(table), (std::vector<uintptr_t>{1, 9, 2}));
  table.RemoveKey(5);  // the oldest
  EXPECT_EQ(ValuesInOrder(table), (std::vector<uintptr_t>{9, 2}));
  EXPECT_EQ(N(table.Find(5)), 2u);
  table.RemoveKey(77);  // absent: nothing
  EXPECT_EQ(table.GetCount(), 2u);
  ExpectConsistent(table);
}

TEST(QEN_HashArray, ClearAndFreeCallBackWithValues) {
  QEN_HashArray table;
  EXPECT_EQ(table.GetFirst(), nullptr);
  EXPECT_EQ(table.GetLast(), nullptr);
  table.Add(0x100, V(1));  // bucket 0
  table.Add(3, V(3));      // bucket 3
  table.Add(0, V(2));      // bucket 0
  std::vector<uintptr_t> values;
  table.Clear(Collect, &values);
  EXPECT_EQ(values, (std::vector<uintptr_t>{1, 2, 3}));  // bucket by bucket
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.Find(3), nullptr);

  table.Add(4, V(4));
  EXPECT_EQ(table.IndexOf(4), 0);
  values.clear();
  table.Free(Collect, &values);
  EXPECT_EQ(values, (std::vector<uintptr_t>{4}));
  EXPECT_EQ(table.GetCount(), 0u);
  table.Add(6, V(6));
  EXPECT_EQ(N(table.GetValueAt(0)), 6u);
}

TEST(QEN_HashArray, ForEachVisitsInInsertionOrderAndMayFree) {
  QEN_HashArray table;
  for (uint64_t key : {0x300u, 1u, 0x200u, 2u}) table.Add(key, V(key + 1));
  std::vector<uintptr_t> values;
  table.ForEach(Collect, &values);
  EXPECT_EQ(values, (std::vector<uintptr_t>{0x301, 2, 0x201, 3}));
  table.Compact();
  EXPECT_EQ(ValuesInOrder(table), values);
  values.clear();
  table.ForEach(Collect, &values, true);
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(table.GetCount(), 0u);
}

TEST(QEN_HashArray, ACopyKeepsOrderAndOutlivesItsSource) {
  auto source = std::make_unique<QEN_HashArray>();
  for (uint64_t key = 0; key < 600; key += 3) source->Add(key, V(key + 1000));
  source->Remove(300);
  source->Add(3, V(1));  // a repeated key
  QEN_HashArray copy;
  copy.Add(43, V(43));
  copy = *source;
  EXPECT_EQ(copy.GetCount(), source->GetCount());
  EXPECT_EQ(ValuesInOrder(copy), ValuesInOrder(*source));
  EXPECT_EQ(copy.Find(43), nullptr);
  ExpectConsistent(copy);

  QEN_HashArrayEntry* theirs = source->FindEntry(3);
  EXPECT_FALSE(copy.RemoveEntry(theirs));  // not the copy's entry
  source.reset();
  EXPECT_EQ(N(copy.Find(3)), 1003u);
  EXPECT_TRUE(copy.Remove(3));
  EXPECT_EQ(N(copy.Find(3)), 1003u);  // the newest went, the oldest stays
  EXPECT_EQ(copy.IndexOf(303), 100);
  ExpectConsistent(copy);
  QEN_HashArray& alias = copy;
  copy = alias;
  EXPECT_EQ(N(copy.Find(597)), 1597u);
}

TEST(QEN_HashArrayCS, LockedTableSharedByThreads) {
  QEN_HashArrayCS table;
  table.EnableLock(true);
  constexpr uint64_t kThreads = 4;
  constexpr uint64_t kPerThread = 500;
  std::vector<std::thread> threads;
  for (uint64_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint64_t base = (t + 1) << 40;  // pointer-sized keys
      for (uint64_t i = 0; i < kPerThread; ++i) table.Add(base + i, V(i + 1));
      for (uint64_t i = 0; i < kPerThread; i += 2) {
        EXPECT_EQ(N(table.Find(base + i)), i + 1);
        EXPECT_TRUE(table.Remove(base + i));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(table.GetCount(), kThreads * kPerThread / 2);
  ExpectConsistent(table);

  std::vector<uintptr_t> values;
  table.ForEach(Collect, &values);
  EXPECT_EQ(values.size(), kThreads * kPerThread / 2);
  for (uintptr_t value : values) EXPECT_EQ(value % 2, 0u);

  QEN_HashArrayCS copy;
  copy = table;
  EXPECT_EQ(copy.GetCount(), table.GetCount());
  EXPECT_TRUE(copy.RemoveAt(0));
  EXPECT_EQ(copy.GetCount(), table.GetCount() - 1);
}
