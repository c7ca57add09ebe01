#include "foundation/containers/qen_array.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/memory.h"
#include "tests/foundation/foundation_test_helpers.h"

namespace {

// Items are never dereferenced by the arrays, so small numbers serve as pointers.
void* P(uintptr_t n) { return reinterpret_cast<void*>(n); }
using ftest::N;

std::vector<uintptr_t> Items(const QEN_Array& array) {
  std::vector<uintptr_t> out;
  for (uint32_t i = 0; i < array.GetCount(); ++i)
    out.push_back(N(array.Get(static_cast<int32_t>(i))));
  return out;
}

void Fill(QEN_Array& array, uintptr_t first, uintptr_t last) {
  for (uintptr_t n = first; n <= last; ++n) array.Push(P(n));
}

int Record(void* item, void* user) {
  static_cast<std::vector<uintptr_t>*>(user)->push_back(N(item));
  return static_cast<int>(N(item)) * 10;
}

int IsEven(void* item, void*) { return N(item) % 2 == 0; }
int IsAbove4(void* item) { return N(item) > 4; }

int Ascending(const void* a, const void* b) {
  uintptr_t x = N(*static_cast<void* const*>(a));
  uintptr_t y = N(*static_cast<void* const*>(b));
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

TEST(QEN_Array, PushGrowsByTheStepThenByHalfTheCapacity) {
  QEN_Array array;
  struct Step {
    uint32_t pushes;
    uint32_t capacity;
  };
  const Step steps[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {25, 36}, {37, 54}};
  uint32_t pushed = 0;
  for (const Step& step : steps) {
    for (; pushed < step.pushes; ++pushed)
      EXPECT_EQ(array.Push(P(pushed + 1)), static_cast<int32_t>(pushed));
    EXPECT_EQ(array.GetCapacity(), step.capacity) << "after " << step.pushes << " pushes";
  }
  QEN_Array sized(3, 2);
  EXPECT_EQ(sized.GetCapacity(), 3u);
  Fill(sized, 1, 4);
  EXPECT_EQ(sized.GetCapacity(), 5u);
}

TEST(QEN_Array, CopyOfAnEmptyArrayGrowsOneSlotAtATime) {
  QEN_Array empty;
  QEN_Array copy(empty);
  EXPECT_EQ(copy.GetGrowStep(), 1);
  for (uint32_t i = 1; i <= 3; ++i) {
    copy.Push(P(i));
    EXPECT_EQ(copy.GetCapacity(), i);
  }
  QEN_Array full(4, 3);
  Fill(full, 1, 2);
  QEN_Array copy2(full);
  EXPECT_EQ(copy2.GetCapacity(), 4u);
  EXPECT_EQ(copy2.GetGrowStep(), 3);
  EXPECT_EQ(Items(copy2), (std::vector<uintptr_t>{1, 2}));
  EXPECT_NE(copy2.GetItems(), full.GetItems());
}

TEST(QEN_Array, AssignmentCopiesOrEmptiesKeepingTheOwnStep) {
  QEN_Array source(6, 4);
  Fill(source, 1, 3);
  QEN_Array target(2, 7);
  target.Push(P(9));
  target = source;
  EXPECT_EQ(Items(target), (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(target.GetCapacity(), 6u);
  EXPECT_EQ(target.GetGrowStep(), 4);

  QEN_Array empty(0, 5);
  QEN_Array other(3, 9);
  other.Push(P(1));
  other = empty;
  EXPECT_EQ(other.GetCount(), 0u);
  EXPECT_EQ(other.GetCapacity(), 0u);
  EXPECT_EQ(other.GetGrowStep(), 9);

  QEN_Array& alias = target;
  target = alias;
  EXPECT_EQ(Items(target), (std::vector<uintptr_t>{1, 2, 3}));
}

TEST(QEN_Array, ConcatenationAndEquality) {
  QEN_Array a, b;
  Fill(a, 1, 2);
  Fill(b, 3, 5);
  QEN_Array sum = a + b;
  EXPECT_EQ(Items(sum), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(sum.GetGrowStep(), 8);
  QEN_Array none = QEN_Array() + QEN_Array();
  EXPECT_EQ(none.GetGrowStep(), 8);
  EXPECT_EQ(none.GetCount(), 0u);

  QEN_Array c(20, 1);
  Fill(c, 1, 2);
  EXPECT_TRUE(a == c);  // capacity and step take no part
  c.Set(1, P(7));
  EXPECT_TRUE(a != c);
  c.Push(P(3));
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(QEN_Array() == QEN_Array(5, 5));
}

TEST(QEN_Array, InsertShiftsAndInsertAfterReturnsZero) {
  QEN_Array array;
  Fill(array, 1, 3);
  EXPECT_EQ(array.Insert(P(9), 1), 1);
  EXPECT_EQ(array.Insert(P(8), 4), 4);  // at the end
  EXPECT_EQ(array.Insert(P(7), 0), 0);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{7, 1, 9, 2, 3, 8}));
  EXPECT_EQ(array.InsertAfter(P(6), 3), 0);
  EXPECT_EQ(array.InsertAfter(P(5), -1), 0);  // after "before the first": at the front
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{5, 7, 1, 9, 2, 6, 3, 8}));
  EXPECT_EQ(array.Insert(P(4), 8), 8);  // a full array grows for an insert
  EXPECT_EQ(array.GetCapacity(), 16u);
}

// A step of one must not make a long run of pushes quadratic: the buffer is
// reallocated a logarithmic number of times.
TEST(QEN_Array, LongRunsOfPushesReallocateRarely) {
  QEN_Array array(0, 1);
  uint32_t reallocations = 0;
  uint32_t capacity = array.GetCapacity();
  for (uint32_t i = 0; i < 100000; ++i) {
    ASSERT_EQ(array.Push(P(i + 1)), static_cast<int32_t>(i));
    if (array.GetCapacity() != capacity) ++reallocations;
    capacity = array.GetCapacity();
  }
  EXPECT_LT(reallocations, 40u);
  EXPECT_LE(array.GetCapacity(), 150000u + 1);
  EXPECT_EQ(N(array.Get(99999)), 100000u);
}

// Each growth counts as one new buffer and the release of the old one, and
// the used total follows the buffer, also once it is long enough to be remapped.
TEST(QEN_Array, GrowthCountsOneBufferAndKeepsTheItems) {
  QEN_Array array(0, 4);
  uint32_t before = MemGetUsed();
  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
  uint32_t growths = 0;
  uint32_t capacity = 0;
  for (uint32_t i = 0; i < 300000; ++i) {
    ASSERT_EQ(array.Push(P(i + 1)), static_cast<int32_t>(i));
    if (array.GetCapacity() != capacity) ++growths;
    capacity = array.GetCapacity();
  }
  EXPECT_EQ(MemGetMallocCount() - mallocs, static_cast<int32_t>(growths));
  EXPECT_EQ(MemGetFreeCount() - frees, static_cast<int32_t>(growths) - 1);  // the first had nothing to free
  EXPECT_EQ(MemGetUsed() - before, malloc_usable_size(array.GetItems()));
  for (uint32_t i = 0; i < 300000; i += 997) ASSERT_EQ(N(array.Get(static_cast<int32_t>(i))), i + 1);
  ASSERT_TRUE(array.Compact());
  EXPECT_EQ(array.GetCapacity(), 300000u);
  EXPECT_EQ(N(array.Get(299999)), 300000u);
  array.Free();
  EXPECT_EQ(MemGetUsed(), before);
}

TEST(QEN_Array, RemoveFindsTheFirstOccurrenceOnly) {
  QEN_Array array;
  EXPECT_EQ(array.Remove(P(1)), -1);  // no buffer
  EXPECT_EQ(array.IndexOf(P(1)), -1);
  Fill(array, 1, 3);
  array.Push(P(2));
  EXPECT_EQ(array.Remove(P(5)), -1);
  EXPECT_EQ(array.GetCount(), 4u);
  EXPECT_EQ(array.Remove(P(2)), 1);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{1, 3, 2}));
  EXPECT_EQ(array.IndexOf(P(2)), 2);
  array.RemoveAt(0);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{3, 2}));
}

TEST(QEN_Array, RemoveRangeClosesTheGap) {
  QEN_Array array;
  Fill(array, 0, 9);
  array.RemoveRange(2, 4);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{0, 1, 5, 6, 7, 8, 9}));
  array.RemoveRange(5, 6);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{0, 1, 5, 6, 7}));
}

TEST(QEN_Array, AppendReallocatesToTheExactSum) {
  QEN_Array array;
  Fill(array, 1, 2);
  QEN_Array more;
  Fill(more, 3, 7);
  EXPECT_TRUE(array.Append(more));
  EXPECT_EQ(array.GetCapacity(), 13u);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(array.Append(QEN_Array()));
  EXPECT_EQ(array.GetCapacity(), 13u);
  EXPECT_TRUE(array.Append(array));  // doubling itself reads the old items
  EXPECT_EQ(array.GetCount(), 14u);
  EXPECT_EQ(array.GetCapacity(), 20u);
  EXPECT_EQ(N(array.Get(13)), 7u);
}

TEST(QEN_Array, FindIfPopAndPopFront) {
  QEN_Array array;
  int32_t index = 99;
  EXPECT_EQ(array.FindIf(IsAbove4, &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(array.Pop(), nullptr);
  EXPECT_EQ(array.PopFront(), nullptr);
  Fill(array, 3, 7);
  EXPECT_EQ(N(array.FindIf(IsAbove4, &index)), 5u);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(N(array.FindIf(IsAbove4, nullptr)), 5u);
  EXPECT_EQ(N(array.Pop()), 7u);
  EXPECT_EQ(N(array.PopFront()), 3u);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{4, 5, 6}));
}

TEST(QEN_Array, ReverseSwapAndSortFirstN) {
  QEN_Array array;
  for (uintptr_t n : {5, 3, 9, 1, 7}) array.Push(P(n));
  array.Sort(Ascending, 3);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{3, 5, 9, 1, 7}));
  array.Sort(Ascending);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{1, 3, 5, 7, 9}));
  array.Sort(Ascending, 50);  // never past the count
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{1, 3, 5, 7, 9}));
  array.Reverse();
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{9, 7, 5, 3, 1}));
  array.Swap(0, 4);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{1, 7, 5, 3, 9}));
  EXPECT_EQ(array.Set(2, P(4)), 2);
  EXPECT_EQ(N(array[2]), 4u);
  QEN_Array empty;
  empty.Sort(Ascending);
  empty.Reverse();
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(QEN_Array, ClearKeepsTheBufferAndFreeDropsIt) {
  QEN_Array array;
  Fill(array, 1, 3);
  void** buffer = array.GetItems();
  std::vector<uintptr_t> seen;
  array.Clear(Record, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.GetCapacity(), 8u);
  EXPECT_EQ(array.GetItems(), buffer);

  Fill(array, 4, 5);
  seen.clear();
  array.Free(Record, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{4, 5}));
  EXPECT_EQ(array.GetCapacity(), 0u);
  EXPECT_EQ(array.GetItems(), nullptr);
  EXPECT_EQ(array.Push(P(1)), 0);  // usable again, same step
  EXPECT_EQ(array.GetCapacity(), 8u);
}

TEST(QEN_Array, RemoveIfWalksFromTheLastItem) {
  QEN_Array array;
  Fill(array, 1, 6);
  std::vector<uintptr_t> order;
  array.RemoveIf(
      [](void* item, void* user) {
        static_cast<std::vector<uintptr_t>*>(user)->push_back(N(item));
        return IsEven(item, nullptr);
      },
      &order);
  EXPECT_EQ(order, (std::vector<uintptr_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{1, 3, 5}));
  array.RemoveIf(nullptr);
  EXPECT_TRUE(array.IsEmpty());
}

TEST(QEN_Array, ForEachReturnsTheLastResultAndMayFree) {
  QEN_Array array;
  EXPECT_EQ(array.ForEach(Record, nullptr), 0);
  Fill(array, 1, 3);
  std::vector<uintptr_t> seen;
  EXPECT_EQ(array.ForEach(Record, &seen), 30);
  EXPECT_EQ(array.GetCount(), 3u);
  EXPECT_EQ(array.ForEach(Record, &seen, true), 30);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.GetCapacity(), 0u);
}

TEST(QEN_Array, CompactAndReset) {
  QEN_Array array;
  EXPECT_FALSE(array.Compact());
  array.Push(P(1));
  array.Pop();
  EXPECT_FALSE(array.Compact());  // empty: the buffer stays
  EXPECT_EQ(array.GetCapacity(), 8u);
  Fill(array, 1, 3);
  EXPECT_TRUE(array.Compact());
  EXPECT_EQ(array.GetCapacity(), 3u);
  EXPECT_EQ(Items(array), (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_TRUE(array.Compact());  // already exact

  void** buffer = array.GetItems();
  array.Reset(3);
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.GetItems(), buffer);
  array.Reset(10);
  EXPECT_EQ(array.GetCapacity(), 10u);
  array.Reset(0);
  EXPECT_EQ(array.GetCapacity(), 0u);
  EXPECT_EQ(array.GetItems(), nullptr);
}

TEST(QEN_Array, CapacityLimitAndStepsThatGainNothingFail) {
  QEN_Array huge(QEN_Array::kMaxCapacity, 8);
  EXPECT_EQ(huge.GetCapacity(), 0u);
  QEN_Array array(2, 8);
  array.Reset(QEN_Array::kMaxCapacity);
  EXPECT_EQ(array.GetCapacity(), 0u);

  for (int32_t step : {0, -3}) {
    QEN_Array stuck(1, step);
    EXPECT_EQ(stuck.Push(P(1)), 0);
    EXPECT_FALSE(stuck.Grow());
    EXPECT_EQ(stuck.Push(P(2)), -1) << "step " << step;
    EXPECT_EQ(stuck.Insert(P(2), 0), -1);
    EXPECT_EQ(stuck.InsertAfter(P(2), 0), -1);
    EXPECT_EQ(Items(stuck), (std::vector<uintptr_t>{1}));
  }
}

TEST(QEN_Array, DestructionNeverTouchesTheItems) {
  auto* array = new QEN_Array();
  array->Push(P(0xDEAD0000));  // not a valid address: any use would fault
  array->Push(P(0x10));
  delete array;
  QEN_ArrayCS locked;
  locked.EnableLock(true);
  locked.Push(P(0xBAD));
}

TEST(QEN_ArrayCS, SameResultsWithAndWithoutTheLock) {
  for (bool with_lock : {false, true}) {
    QEN_ArrayCS array(4, 4);
    array.EnableLock(with_lock);
    EXPECT_EQ(array.HasLock(), with_lock);
    EXPECT_EQ(array.GetFirst(), nullptr);
    EXPECT_EQ(array.GetLast(), nullptr);
    for (uintptr_t n = 1; n <= 5; ++n) array.Push(P(n));
    EXPECT_EQ(array.GetCapacity(), 8u);
    EXPECT_EQ(N(array.GetFirst()), 1u);
    EXPECT_EQ(N(array.GetLast()), 5u);
    EXPECT_EQ(array.Remove(P(3)), 2);
    EXPECT_EQ(array.InsertAfter(P(9), 0), 0);
    EXPECT_EQ(N(array.Get(1)), 9u);
    EXPECT_EQ(N(array.PopFront()), 1u);
    EXPECT_EQ(N(array.Pop()), 5u);
    EXPECT_EQ(array.GetCount(), 3u);

    QEN_ArrayCS copy(array);
    EXPECT_FALSE(copy.HasLock());
    EXPECT_TRUE(copy == array);
    QEN_ArrayCS empty;
    QEN_ArrayCS empty_copy(empty);
    EXPECT_EQ(empty_copy.GetGrowStep(), 1);
    array.EnableLock(false);
    EXPECT_FALSE(array.HasLock());
  }
}

TEST(QEN_ArrayCS, CallbacksMayCallTheSameArrayUnderItsLock) {
  QEN_ArrayCS array;
  array.EnableLock(true);
  for (uintptr_t n = 1; n <= 3; ++n) array.Push(P(n));
  uint32_t counted = 0;
  std::pair<QEN_ArrayCS*, uint32_t*> context(&array, &counted);
  array.ForEach(
      [](void*, void* user) {
        auto* self = static_cast<std::pair<QEN_ArrayCS*, uint32_t*>*>(user);
        *self->second += self->first->GetCount();  // re-enters the held lock
        return 0;
      },
      &context);
  EXPECT_EQ(counted, 9u);
}

TEST(QEN_ArrayCS, ProducersAndConsumersShareOneLockedQueue) {
  constexpr uintptr_t kPerProducer = 2000;
  constexpr int kProducers = 3;
  QEN_ArrayCS queue;
  queue.EnableLock(true);
  std::vector<std::atomic<int>> seen(kPerProducer * kProducers + 1);
  std::atomic<uintptr_t> taken{0};

  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (uintptr_t i = 1; i <= kPerProducer; ++i) {
        if (i % 2) {
          queue.Push(P(p * kPerProducer + i));
        } else {
          queue.Insert(P(p * kPerProducer + i), 0);
        }
      }
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&, c] {
      while (taken < kPerProducer * kProducers) {
        void* item = c ? queue.Pop() : queue.PopFront();
        if (!item) {
          std::this_thread::yield();
          continue;
        }
        ++seen[N(item)];
        ++taken;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(queue.GetCount(), 0u);
  for (uintptr_t n = 1; n < seen.size(); ++n) ASSERT_EQ(seen[n], 1) << "item " << n;
}

namespace {

// Where the buffers of some arrays are: pooled blocks of 16 bytes (one or two
// slots) and heap blocks, counted from a start. The pool's own chunks are
// heap blocks too (one per block under the sanitizer): the heap is read net
// of them.
class BufferLedger {
 public:
  BufferLedger()
      : pool_(FixedBlockPool::Shared(2 * sizeof(void*))),
        live_(pool_->GetLiveCount()),
        chunks_(pool_->GetChunkCount()),
        mallocs_(MemGetMallocCount()),
        frees_(MemGetFreeCount()) {}

  // The arrays alive now are all that changed the counts since the start.
  // (No trace scopes around it: they are heap blocks themselves.)
  void Expect(std::initializer_list<const QEN_Array*> arrays, uint32_t step = 0) const {
    uint32_t pooled = 0;
    int32_t heap = 0;
    for (const QEN_Array* array : arrays) {
      if (!array->GetItems()) continue;
      if (array->GetCapacity() <= 2)
        ++pooled;
      else
        ++heap;
    }
    EXPECT_EQ(pool_->GetLiveCount() - live_, pooled) << "step " << step;
    int32_t chunks = static_cast<int32_t>(pool_->GetChunkCount()) - static_cast<int32_t>(chunks_);
    EXPECT_EQ((MemGetMallocCount() - mallocs_) - (MemGetFreeCount() - frees_) - chunks, heap) << "step " << step;
  }

 private:
  FixedBlockPool* pool_;
  uint32_t live_;
  uint32_t chunks_;
  int32_t mallocs_;
  int32_t frees_;
};

std::vector<uintptr_t> Range(uintptr_t first, uintptr_t last) {
  std::vector<uintptr_t> out;
  for (uintptr_t n = first; n <= last; ++n) out.push_back(n);
  return out;
}

}  // namespace

// One- and two-slot buffers are pool blocks, larger ones heap blocks; every
// way a buffer is made, grown, shrunk, copied or dropped keeps the items and
// puts each buffer back where it came from.
TEST(QEN_Array, SmallBuffersComeFromThePoolAndGoBack) {
  BufferLedger ledger;
  {
    QEN_Array grown(0, 1);
    const uint32_t capacities[] = {1, 2, 3, 4, 6, 6};  // one slot a step, then by half
    for (uintptr_t n = 1; n <= 6; ++n) {
      grown.Push(P(n));
      EXPECT_EQ(grown.GetCapacity(), capacities[n - 1]) << n;
      EXPECT_EQ(Items(grown), Range(1, n)) << n;
      ledger.Expect({&grown}, static_cast<uint32_t>(n));
    }
    // Cut back to the count: from the heap into a pool block, and within it.
    QEN_Array cut(8, 4);
    Fill(cut, 1, 2);
    ledger.Expect({&grown, &cut});
    ASSERT_TRUE(cut.Compact());
    EXPECT_EQ(cut.GetCapacity(), 2u);
    EXPECT_EQ(Items(cut), Range(1, 2));
    ledger.Expect({&grown, &cut});
    cut.Pop();
    ASSERT_TRUE(cut.Compact());
    EXPECT_EQ(cut.GetCapacity(), 1u);
    EXPECT_EQ(Items(cut), Range(1, 1));
    ledger.Expect({&grown, &cut});

    // Copies, moves, sums and appends on both sides of the limit.
    QEN_Array copy(cut);
    EXPECT_EQ(Items(copy), Range(1, 1));
    QEN_Array sum = cut + copy;
    EXPECT_EQ(sum.GetCapacity(), 2u);
    ledger.Expect({&grown, &cut, &copy, &sum});
    QEN_Array moved(std::move(sum));
    EXPECT_EQ(Items(moved), std::vector<uintptr_t>({1, 1}));
    ledger.Expect({&grown, &cut, &copy, &sum, &moved});
    ASSERT_TRUE(copy.Append(moved));
    EXPECT_EQ(Items(copy), std::vector<uintptr_t>({1, 1, 1}));
    ASSERT_TRUE(moved.Append(cut));  // two slots and one: out to the heap
    ledger.Expect({&grown, &cut, &copy, &moved});
    copy = cut;
    grown = moved;
    EXPECT_EQ(Items(grown), std::vector<uintptr_t>({1, 1, 1}));
    ledger.Expect({&grown, &cut, &copy, &moved});

    // Resets to each size, and an insert that crosses the limit.
    for (uint32_t capacity : {1u, 2u, 3u, 2u, 0u, 1u}) {
      cut.Reset(capacity);
      EXPECT_EQ(cut.GetCapacity(), capacity);
      ledger.Expect({&grown, &cut, &copy, &moved}, capacity);
    }
    cut.Push(P(7));
    ASSERT_EQ(cut.Insert(P(6), 0), 0);
    ASSERT_EQ(cut.Insert(P(5), 0), 0);
    EXPECT_EQ(Items(cut), Range(5, 7));
    ledger.Expect({&grown, &cut, &copy, &moved});
    moved.Free();
    ledger.Expect({&grown, &cut, &copy});
  }
  ledger.Expect({});
}
