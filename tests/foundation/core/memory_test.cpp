#include "foundation/core/memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <new>
#include <thread>

#include "tests/support/test_support.h"

TEST(Memory, AllocationRaisesUsedByUsableSizeAndFreeRestoresExactly) {
  uint32_t before = MemGetUsed();
  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
  void* block = MemAlloc(10);
  ASSERT_NE(block, nullptr);
  uint32_t grown = MemGetUsed() - before;
  EXPECT_EQ(grown, malloc_usable_size(block));
  EXPECT_GE(grown, 10u);
  EXPECT_EQ(MemGetMallocCount(), mallocs + 1);
  MemFree(block);
  EXPECT_EQ(MemGetUsed(), before);
  EXPECT_EQ(MemGetFreeCount(), frees + 1);
}

// Threads count on their own; a reader sees every thread's blocks, also after
// the thread has ended, and a block freed by another thread balances.
TEST(Memory, CountsOfOtherThreadsAddUpAndSurviveTheirEnd) {
  uint32_t before = MemGetUsed();
  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
  void* kept = nullptr;
  size_t kept_size = 0;
  std::thread worker([&] {
    void* passing = MemAlloc(100);
    MemFree(passing);
    kept = MemAlloc(40);
    kept_size = kept ? malloc_usable_size(kept) : 0;
  });
  worker.join();
  ASSERT_NE(kept, nullptr);
  // The thread object's own state is counted too, allocated here and freed there.
  EXPECT_EQ(MemGetUsed() - before, kept_size);
  EXPECT_GE(MemGetMallocCount() - mallocs, 2);
  EXPECT_EQ((MemGetMallocCount() - mallocs) - (MemGetFreeCount() - frees), 1);
  MemFree(kept);
  EXPECT_EQ(MemGetUsed(), before);
  EXPECT_EQ(MemGetMallocCount() - mallocs, MemGetFreeCount() - frees);
}

TEST(Memory, ZeroSizeAndNullFree) {
  uint32_t before = MemGetUsed();
  int32_t mallocs = MemGetMallocCount();
  EXPECT_EQ(MemAlloc(0), nullptr);
  EXPECT_EQ(MemGetMallocCount(), mallocs);
  int32_t frees = MemGetFreeCount();
  MemFree(nullptr);
  EXPECT_EQ(MemGetFreeCount(), frees);
  EXPECT_EQ(MemGetUsed(), before);
}

TEST(Memory, OperatorNewIsCountedNeverNullAndThrowsWhenExhausted) {
  uint32_t before = MemGetUsed();
  int* numbers = new int[100];
  kt::KeepAllocation(numbers);
  EXPECT_GE(MemGetUsed() - before, 400u);
  delete[] numbers;
  EXPECT_EQ(MemGetUsed(), before);

  // Zero-sized requests still yield distinct blocks.
  char* a = new char[0];
  char* b = new char[0];
  kt::KeepAllocation(a);
  kt::KeepAllocation(b);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  delete[] a;
  delete[] b;
  EXPECT_EQ(MemGetUsed(), before);

  volatile size_t huge = size_t{1} << 46;
  EXPECT_THROW(
      {
        char* p = new char[huge];
        kt::KeepAllocation(p);
        delete[] p;
      },
      std::bad_alloc);
  char* p = new (std::nothrow) char[huge];
  kt::KeepAllocation(p);
  EXPECT_EQ(p, nullptr);
}

TEST(Memory, CallocAndReallocHooksKeepTheTotalBalanced) {
  uint32_t before = MemGetUsed();
  EXPECT_EQ(MemCalloc(4, 0), nullptr);
  void* block = MemCalloc(4, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<char*>(block)[31], 0);
  block = MemRealloc(block, 4000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MemGetUsed() - before, malloc_usable_size(block));
  MemDecoderFree(block);
  EXPECT_EQ(MemGetUsed(), before);
}

// A resize counts as the allocation of the new block and the release of the
// old one, whether the C library moved it, grew it in place or remapped it.
TEST(Memory, ResizeCountsOneAllocationAndOneReleaseAndKeepsTheContent) {
  uint32_t before = MemGetUsed();
  const size_t sizes[] = {24, 40, 4000, 3 << 20, 100, 8};  // in place, moved, remapped, shrunk
  auto* block = static_cast<unsigned char*>(MemResize(nullptr, 16));
  ASSERT_NE(block, nullptr);
  for (size_t i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
  EXPECT_EQ(MemGetUsed() - before, malloc_usable_size(block));
  for (size_t size : sizes) {
    int32_t mallocs = MemGetMallocCount();
    int32_t frees = MemGetFreeCount();
    block = static_cast<unsigned char*>(MemResize(block, size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(MemGetMallocCount(), mallocs + 1) << size;
    EXPECT_EQ(MemGetFreeCount(), frees + 1) << size;
    EXPECT_EQ(MemGetUsed() - before, malloc_usable_size(block)) << size;
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(block[i], static_cast<unsigned char>(i * 7 + 1)) << size;
  }
  // Size 0 and a failed resize keep the block and count nothing.
  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
  uint32_t used = MemGetUsed();
  volatile size_t huge = size_t{1} << 46;
  EXPECT_EQ(MemResize(block, 0), nullptr);
  EXPECT_EQ(MemResize(block, huge), nullptr);
  EXPECT_EQ(MemGetMallocCount(), mallocs);
  EXPECT_EQ(MemGetFreeCount(), frees);
  EXPECT_EQ(MemGetUsed(), used);
  EXPECT_EQ(block[7], static_cast<unsigned char>(50));
  MemFree(block);
  EXPECT_EQ(MemGetUsed(), before);
}

TEST(Memory, ResetCountsAndPhysicalQueries) {
  MemResetCounts();
  EXPECT_EQ(MemGetMallocCount(), 0);
  EXPECT_EQ(MemGetFreeCount(), 0);
  EXPECT_GT(MemGetTotalPhysical(), 0u);
  EXPECT_LE(MemGetAvailablePhysical(), MemGetTotalPhysical());
}

namespace {
int g_oom_calls = 0;
void CountingCallback(void*) { ++g_oom_calls; }
}  // namespace

TEST(Memory, NullOutOfMemoryCallbackRestoresTheDefault) {
  int argument = 0;
  MemSetOutOfMemoryCallback(CountingCallback, &argument);
  void* stored = nullptr;
  EXPECT_EQ(MemGetOutOfMemoryCallback(&stored), CountingCallback);
  EXPECT_EQ(stored, &argument);
  MemSetOutOfMemoryCallback(nullptr, &argument);
  EXPECT_EQ(MemGetOutOfMemoryCallback(), nullptr);
}

TEST(Memory, UnbalancedMultithreadingSwitchLogsOnce) {
  kt::LogCapture capture;
  ASSERT_EQ(MemGetMultithreadingCount(), 0);
  EnableMutitheading(true);
  EXPECT_TRUE(MemIsMultithreading());
  EnableMutitheading(true);
  EnableMutitheading(false);
  EXPECT_TRUE(MemIsMultithreading());
  EnableMutitheading(false);
  EXPECT_FALSE(MemIsMultithreading());
  EXPECT_TRUE(capture.lines().empty());

  EnableMutitheading(false);
  EnableMutitheading(false);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "EnableMutitheading g_mt_count < 0");
  // Balance again for the other tests.
  EnableMutitheading(true);
  EnableMutitheading(true);
  EXPECT_EQ(MemGetMultithreadingCount(), 0);
}
