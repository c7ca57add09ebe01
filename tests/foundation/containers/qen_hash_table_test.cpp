#include "foundation/containers/qen_hash_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/foundation/foundation_test_helpers.h"

namespace {

using ftest::N;
using ftest::V;

std::vector<std::string> KeysInPositionOrder(const QEN_HashTable& table) {
  std::vector<std::string> keys;
  for (uint32_t n = 0; n < table.GetCount(); ++n) keys.push_back(table.GetEntryAt(n)->key.CStr());
  return keys;
}

// Two keys of the given table that land in different buckets, lower bucket first.
std::pair<std::string, std::string> KeysInTwoBuckets(const QEN_HashTable& table) {
  std::string low = "k0";
  for (int i = 1;; ++i) {
    std::string other = "k" + std::to_string(i);
    if (table.GetBucketIndex(other.c_str()) != table.GetBucketIndex(low.c_str())) {
      if (table.GetBucketIndex(other.c_str()) < table.GetBucketIndex(low.c_str()))
        std::swap(low, other);
      return {low, other};
    }
  }
}

struct Removed {
  std::vector<std::pair<std::string, uintptr_t>> calls;
  static void Callback(QEN_HashEntry* entry, void* value, void* user) {
    static_cast<Removed*>(user)->calls.emplace_back(entry->key.CStr(), N(value));
  }
};

}  // namespace

TEST(QEN_HashTable, BucketSumsFollowTheFixedHash) {
  EXPECT_EQ(HashText(nullptr), 5381u);
  EXPECT_EQ(HashText(""), 5381u);
  EXPECT_EQ(HashText("ab"), (5381u * 33 + 'a') * 33 + 'b');
  EXPECT_EQ(HashTextNoCase("AB"), HashText("ab"));
  // A high byte counts unsigned in the exact sum and signed in the folded one.
  EXPECT_EQ(HashText("\xE9"), 5381u * 33 + 0xE9);
  EXPECT_EQ(HashTextNoCase("\xE9"), 5381u * 33 - 0x17);

  QEN_HashTable table;
  EXPECT_EQ(table.GetBucketIndex(""), 5u);
  EXPECT_EQ(table.GetBucketIndex(QEN_String()), 5u);
  EXPECT_EQ(table.GetBucketIndex("ab"), HashText("ab") & 31);
  EXPECT_EQ(table.GetBucket("ab"), table.GetBucket(QEN_String("ab")));
}

// The folded sum reads the case table directly; it gives what folding each
// byte with ToLowerChar gives, for every byte value and around every letter.
TEST(QEN_HashTable, FoldedSumFoldsEachByteAsToLowerCharDoes) {
  for (int b = 1; b < 256; ++b) {
    const char text[] = {static_cast<char>(b), 'Q', static_cast<char>(b), 'z', 0};
    uint32_t expected = 5381;
    for (const char* c = text; *c; ++c)
      expected = expected * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ToLowerChar(*c))));
    EXPECT_EQ(HashTextNoCase(text), expected) << b;
    EXPECT_EQ(LowerCaseTable()[b], static_cast<unsigned char>(ToLowerChar(static_cast<char>(b)))) << b;
  }
}

TEST(QEN_HashTable, CaseFlagChoosesHowKeysMatch) {
  struct Case {
    bool exact;
    const char* added;
    const char* looked_up;
    bool found;
  };
  const Case cases[] = {
      {false, "Foo", "FOO", true},   {false, "Foo", "foo", true},
      {true, "Foo", "FOO", false},   {true, "Foo", "Foo", true},
      {false, "a_Z9", "A_z9", true}, {false, "\xC9t\xE9", "\xE9T\xE9", false},
  };
  for (const Case& c : cases) {
    QEN_HashTable table;
    table.SetCaseSensitive(c.exact);
    table.Add(c.added, V(1));
    EXPECT_EQ(table.Find(c.looked_up) != nullptr, c.found) << c.added << " / " << c.looked_up;
    EXPECT_EQ(table.IndexOf(c.looked_up), c.found ? 0 : -1);
    EXPECT_EQ(table.KeyEquals(c.looked_up, table.GetEntryAt(0)), c.found ? -1 : 0);
  }
}

namespace {

// The oldest entry of the key's bucket that KeyEquals accepts: what a lookup
// finds, however it narrows the walk.
QEN_HashEntry* FirstMatchInBucket(QEN_HashTable& table, const char* key) {
  const QEN_Array* bucket = table.GetBucket(QEN_String(key));
  for (uint32_t i = 0; i < bucket->GetCount(); ++i) {
    auto* entry = static_cast<QEN_HashEntry*>(bucket->Get(static_cast<int32_t>(i)));
    if (table.KeyEquals(key, entry)) return entry;
  }
  return nullptr;
}

}  // namespace

// Lookups pass over entries whose stored sum differs from the key's; they find
// what a walk comparing every key of the bucket finds, also for keys whose
// full sums are equal ("aA" and "b " exactly, "aa" and "b@" without case),
// after the case rule changes under existing entries, and in a copy.
TEST(QEN_HashTable, LookupsFindWhatAWalkOfTheBucketFinds) {
  const char* added[] = {"aA", "aa", "Foo", "foo", "F1", "F10", "f100", "x", "key", "KEY"};
  const char* looked_up[] = {"aA", "AA", "aa",  "b ",   "B ", "b@", "B@",  "Foo", "FOO",  "foo",
                             "F1", "f1", "F10", "F100", "x",  "X",  "key", "Key", "none", ""};
  ASSERT_EQ(HashText("aA"), HashText("b "));
  ASSERT_EQ(HashTextNoCase("aa"), HashTextNoCase("b@"));
  for (bool exact_first : {false, true}) {
    QEN_HashTable table;
    table.SetCaseSensitive(exact_first);
    for (size_t i = 0; i < std::size(added); ++i) table.Add(added[i], V(i + 1));
    for (bool exact : {exact_first, !exact_first, exact_first}) {
      table.SetCaseSensitive(exact);
      QEN_HashTable copy;
      copy = table;
      for (const char* key : looked_up) {
        SCOPED_TRACE(testing::Message() << key << (exact ? " exact" : " no case") << " after "
                                        << (exact_first ? "exact" : "no case"));
        QEN_HashEntry* expected = FirstMatchInBucket(table, key);
        EXPECT_EQ(table.FindEntry(key), expected);
        EXPECT_EQ(table.Find(key), expected ? expected->value : nullptr);
        QEN_HashEntry* copied = FirstMatchInBucket(copy, key);
        EXPECT_EQ(copy.Find(key), copied ? copied->value : nullptr);
        EXPECT_EQ(copied ? copied->value : nullptr, expected ? expected->value : nullptr);
        if (!expected || !*key) continue;
        uint32_t hash = table.KeyHash(key);
        EXPECT_EQ(table.GetBucketOfHash(hash), table.GetBucket(QEN_String(key)));
        EXPECT_TRUE(table.KeyMatches(hash, key, expected));
      }
    }
  }
}

TEST(QEN_HashTable, DuplicateKeysAreKeptAndFoundOldestFirst) {
  QEN_HashTable table;
  table.Add("key", V(1));
  table.Add("key", V(2));
  EXPECT_EQ(table.GetCount(), 2u);
  EXPECT_EQ(N(table.Find("key")), 1u);
  Removed removed;
  EXPECT_TRUE(table.Remove("key", Removed::Callback, &removed));  // the newest goes first
  EXPECT_EQ(N(table.Find("key")), 1u);
  EXPECT_TRUE(table.Remove(QEN_String("key")));
  EXPECT_EQ(table.Find("key"), nullptr);
  EXPECT_FALSE(table.Remove("key"));
  EXPECT_EQ(table.GetCount(), 0u);
  ASSERT_EQ(removed.calls.size(), 1u);
  EXPECT_EQ(removed.calls[0], std::make_pair(std::string("key"), uintptr_t{2}));

  table.Add("key", V(1));
  table.AddFirst("key", V(3));
  EXPECT_EQ(N(table.Find("key")), 3u);
  EXPECT_EQ(N(table.FindEntry("key")->value), 3u);
}

TEST(QEN_HashTable, EmptyKeyIsStoredButNeverFound) {
  QEN_HashTable table;
  QEN_HashEntry* entry = table.Add("", V(4));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->bucket, table.GetBucket(""));
  EXPECT_EQ(table.GetCount(), 1u);
  EXPECT_EQ(table.FindEntry(""), nullptr);
  EXPECT_EQ(table.Find(QEN_String()), nullptr);
  EXPECT_EQ(table.Find(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(N(table.GetValueAt(0)), 4u);
}

TEST(QEN_HashTable, AWideKeyCountsUpToItsFirstZeroByte) {
  QEN_HashTable table;
  table.Add(QEN_String(u"Key"), V(6));
  EXPECT_EQ(N(table.Find("K")), 6u);
  EXPECT_EQ(table.Find("Key"), nullptr);
}

TEST(QEN_HashTable, PositionsCountInBucketOrder) {
  QEN_HashTable table;
  table.SetCaseSensitive(false);
  std::vector<std::string> added;
  for (int i = 0; i < 40; ++i) added.push_back("name" + std::to_string(i * 7));
  for (size_t i = 0; i < added.size(); ++i) table.Add(added[i].c_str(), V(i + 1));

  std::vector<std::string> expected = added;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const std::string& a, const std::string& b) {
                     return table.GetBucketIndex(a.c_str()) < table.GetBucketIndex(b.c_str());
                   });
  ASSERT_NE(expected, added);  // otherwise the test shows nothing
  EXPECT_EQ(KeysInPositionOrder(table), expected);

  table.BeginIteration();
  std::vector<std::string> walked;
  while (QEN_HashEntry* entry = table.Next()) walked.push_back(entry->key.CStr());
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(table.Next(), nullptr);

  for (size_t n = 0; n < expected.size(); ++n)
    EXPECT_EQ(table.IndexOf(expected[n].c_str()), static_cast<int32_t>(n));
  EXPECT_EQ(table.GetEntryAt(40), nullptr);
  EXPECT_EQ(table.GetValueAt(1000), nullptr);

  std::unique_ptr<QEN_Array> entries(table.GetEntries());
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->GetCount(), 40u);
  EXPECT_EQ(entries->GetGrowStep(), 8);
  for (uint32_t n = 0; n < 40; ++n)
    EXPECT_EQ(entries->Get(static_cast<int32_t>(n)), table.GetEntryAt(n));
}

TEST(QEN_HashTable, RemovingWhileWalkingPositions) {
  QEN_HashTable table;
  for (int i = 0; i < 30; ++i) table.Add(("k" + std::to_string(i)).c_str(), V(i));
  // From the last position to the first, removals never shift what is still ahead.
  for (uint32_t n = table.GetCount(); n-- > 0;) {
    if (N(table.GetValueAt(n)) % 3 == 0) {
      EXPECT_TRUE(table.RemoveAt(n));
    }
  }
  EXPECT_EQ(table.GetCount(), 20u);
  for (uint32_t n = 0; n < table.GetCount(); ++n) EXPECT_NE(N(table.GetValueAt(n)) % 3, 0u);
  EXPECT_FALSE(table.RemoveAt(20));
  EXPECT_FALSE(table.RemoveAt(0xFFFFFFFFu));

  // Entries taken out with GetEntries may be removed in any order.
  std::unique_ptr<QEN_Array> entries(table.GetEntries());
  for (uint32_t i = 0; i < entries->GetCount(); ++i) {
    EXPECT_TRUE(
        table.RemoveEntry(static_cast<QEN_HashEntry*>(entries->Get(static_cast<int32_t>(i)))));
  }
  EXPECT_EQ(table.GetCount(), 0u);

  // A cursor left past the end by removals simply ends.
  for (int i = 0; i < 5; ++i) table.Add(("k" + std::to_string(i)).c_str(), V(i));
  table.BeginIteration();
  for (int i = 0; i < 4; ++i) ASSERT_NE(table.Next(), nullptr);
  table.RemoveAt(0);
  table.RemoveAt(0);
  EXPECT_EQ(table.Next(), nullptr);
}

TEST(QEN_HashTable, FindEntryByValueTakesTheHighestBucketWithAMatch) {
  QEN_HashTable table;
  EXPECT_EQ(table.FindEntryByValue(V(1)), nullptr);
  auto [low, high] = KeysInTwoBuckets(table);
  table.Add(low.c_str(), V(9));
  QEN_HashEntry* first_high = table.Add(high.c_str(), V(9));
  table.Add(high.c_str(), V(9));
  EXPECT_EQ(table.FindEntryByValue(V(9)), first_high);
  EXPECT_EQ(table.FindEntryByValue(V(8)), nullptr);
}

TEST(QEN_HashTable, ClearCallsBackPerEntryAndKeepsTheTableUsable) {
  QEN_HashTable table;
  auto [low, high] = KeysInTwoBuckets(table);
  table.Add(high.c_str(), V(1));
  table.Add(low.c_str(), V(2));
  table.Add(low.c_str(), V(3));
  Removed removed;
  table.Clear(Removed::Callback, &removed);
  using Call = std::pair<std::string, uintptr_t>;
  // Bucket by bucket, each from its last entry to its first.
  EXPECT_EQ(removed.calls, (std::vector<Call>{{low, 3}, {low, 2}, {high, 1}}));
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.Find(low.c_str()), nullptr);
  EXPECT_EQ(table.Find(high.c_str()), nullptr);

  removed.calls.clear();
  table.Clear(Removed::Callback, &removed);  // empty: nothing
  EXPECT_TRUE(removed.calls.empty());

  table.Add(low.c_str(), V(4));
  table.Compact();
  EXPECT_EQ(table.GetBucket(low.c_str())->GetCapacity(), 1u);
  table.Free(Removed::Callback, &removed);
  EXPECT_EQ(removed.calls, (std::vector<Call>{{low, 4}}));
  EXPECT_EQ(table.GetBucket(low.c_str())->GetCapacity(), 0u);
  table.Add(low.c_str(), V(5));
  EXPECT_EQ(N(table.Find(low.c_str())), 5u);
}

TEST(QEN_HashTable, ACopyOwnsItsEntriesAndKeys) {
  auto source = std::make_unique<QEN_HashTable>();
  source->SetCaseSensitive(false);
  for (int i = 0; i < 12; ++i)
    source->Add(QEN_String(("Key" + std::to_string(i)).c_str()), V(i + 1));
  source->Add("Key3", V(100));
  QEN_HashTable copy;
  copy.Add("stale", V(7));
  copy = *source;
  EXPECT_FALSE(copy.IsCaseSensitive());
  EXPECT_EQ(copy.GetCount(), 13u);
  EXPECT_EQ(KeysInPositionOrder(copy), KeysInPositionOrder(*source));
  EXPECT_EQ(copy.Find("stale"), nullptr);

  QEN_HashEntry* copied = copy.FindEntry("KEY3");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, source->FindEntry("KEY3"));
  EXPECT_EQ(copied->bucket, copy.GetBucket("Key3"));
  EXPECT_FALSE(source->RemoveEntry(copied));  // not the source's entry
  EXPECT_EQ(source->GetCount(), 13u);
  EXPECT_TRUE(copy.RemoveEntry(copied));
  EXPECT_EQ(N(copy.Find("key3")), 100u);
  EXPECT_EQ(N(source->Find("key3")), 4u);

  source.reset();
  EXPECT_EQ(N(copy.Find("key11")), 12u);
  QEN_HashTable& alias = copy;
  copy = alias;
  EXPECT_EQ(copy.GetCount(), 12u);
}

TEST(QEN_HashTableCS, LockedTableSharedByThreads) {
  QEN_HashTableCS table;
  table.SetCaseSensitive(false);
  table.EnableLock(true);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string key = "T" + std::to_string(t) + "_" + std::to_string(i);
        table.Add(key.c_str(), V(t * kPerThread + i + 1));
      }
      for (int i = 0; i < kPerThread; i += 2) {
        std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_EQ(N(table.Find(key.c_str())), static_cast<uintptr_t>(t * kPerThread + i + 1));
        EXPECT_TRUE(table.Remove(key.c_str()));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(table.GetCount(), static_cast<uint32_t>(kThreads * kPerThread / 2));

  // Concurrent RemoveAt(0) until empty: each entry goes exactly once.
  std::vector<std::atomic<int>> seen(kThreads * kPerThread + 1);
  auto count = [](QEN_HashEntry*, void* value, void* user) {
    ++(*static_cast<std::vector<std::atomic<int>>*>(user))[N(value)];
  };
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (table.RemoveAt(0, count, &seen)) {
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(table.GetCount(), 0u);
  int removed = 0;
  for (size_t n = 1; n < seen.size(); ++n) {
    ASSERT_LE(seen[n], 1);
    removed += seen[n];
  }
  EXPECT_EQ(removed, kThreads * kPerThread / 2);
}

TEST(QEN_HashTableCS, CopiesAndCallbacksUnderTheLock) {
  QEN_HashTableCS a, b;
  a.EnableLock(true);
  b.EnableLock(true);
  a.Add("x", V(1));
  a.Add("y", V(2));
  b = a;
  EXPECT_EQ(b.GetCount(), 2u);
  EXPECT_EQ(N(b.Find("y")), 2u);
  // A callback may use the table it is called from.
  std::pair<QEN_HashTableCS*, uint32_t> context(&b, 0);
  b.Clear(
      [](QEN_HashEntry*, void*, void* user) {
        auto* c = static_cast<std::pair<QEN_HashTableCS*, uint32_t>*>(user);
        c->second += c->first->GetCount();
      },
      &context);
  EXPECT_EQ(context.second, 4u);
  EXPECT_EQ(b.GetCount(), 0u);
  b.EnableLock(false);
  EXPECT_FALSE(b.HasLock());
  b.Add("z", V(3));  // the destructor clears it
}
