#include "foundation/core/fixed_block_pool.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "foundation/core/memory.h"

namespace {

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

// Blocks are distinct, aligned, fully writable and carved from whole chunks:
// the counting allocator sees one allocation per chunk, never one per block.
TEST(FixedBlockPool, CarvesAlignedBlocksFromCountedChunks) {
  struct Case {
    size_t asked;
    uint32_t per_chunk;  // 0: as many as 64 KB holds
    size_t size;
  };
  const Case cases[] = {{1, 0, 16}, {48, 0, 48}, {72, 0, 80}, {200, 0, 208}, {48, 1, 48}, {40, 3, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked << " bytes, " << c.per_chunk << " per chunk");
    std::vector<void*> blocks;
    uint32_t used = 0;
    int32_t frees = 0;
    {
      FixedBlockPool pool(c.asked, c.per_chunk);
      ASSERT_EQ(pool.GetBlockSize(), c.size);
      uint32_t per_chunk = pool.GetBlocksPerChunk();
      if (c.per_chunk)
        ASSERT_EQ(per_chunk, c.per_chunk);
      else
        ASSERT_EQ(pool.GetChunkBytes(), FixedBlockPool::kChunkBytes);
      ASSERT_GE(pool.GetChunkBytes(), 48 + per_chunk * c.size);
      blocks.reserve(per_chunk + 1);
      // Only the pool allocates from here on.
      used = MemGetUsed();
      int32_t mallocs = MemGetMallocCount();
      for (uint32_t i = 0; i < per_chunk + 1; ++i) {
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr);
        std::memset(block, static_cast<int>(i & 0x7F), c.size);
        blocks.push_back(block);
      }
      EXPECT_EQ(MemGetMallocCount() - mallocs, 2);
      EXPECT_GE(MemGetUsed() - used, 2 * pool.GetChunkBytes());
      EXPECT_EQ(pool.GetChunkCount(), 2u);
      EXPECT_EQ(pool.GetLiveCount(), per_chunk + 1);
      {
        std::set<uintptr_t> seen;
        for (size_t i = 0; i < blocks.size(); ++i) {
          EXPECT_EQ(Address(blocks[i]) % 16, 0u);
          EXPECT_TRUE(seen.insert(Address(blocks[i])).second) << "block handed out twice";
          // Blocks do not overlap: each still holds its own pattern.
          const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
          ASSERT_EQ(bytes[0], i & 0x7F);
          ASSERT_EQ(bytes[c.size - 1], i & 0x7F);
        }
      }
      frees = MemGetFreeCount();
      for (void* block : blocks) pool.Release(block);
      EXPECT_EQ(pool.GetLiveCount(), 0u);
      EXPECT_EQ(pool.GetChunkCount(), 1u);  // one kept empty
    }
    EXPECT_EQ(MemGetUsed(), used);
    EXPECT_EQ(MemGetFreeCount() - frees, 2);  // the pool gave back both chunks
  }
}

// A released block is the next one handed out; a chunk emptied while another
// is kept goes back to the heap, and the kept one serves the next allocation
// without a call to the heap.
TEST(FixedBlockPool, ReusesReleasedBlocksAndKeepsOneEmptyChunk) {
  FixedBlockPool pool(48);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  pool.Release(a);
  EXPECT_EQ(pool.Allocate(), a);
  pool.Release(b);
  pool.Release(a);
  EXPECT_EQ(pool.GetChunkCount(), 1u);

  std::vector<void*> blocks;
  blocks.reserve(3 * pool.GetBlocksPerChunk());
  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
  void* again = pool.Allocate();
  EXPECT_EQ(MemGetMallocCount(), mallocs);  // the kept chunk, from its first block
  EXPECT_EQ(again, a);
  pool.Release(again);

  // Three chunks' worth, then all back: two chunks are freed, one stays.
  for (uint32_t i = 0; i < 3 * pool.GetBlocksPerChunk(); ++i) blocks.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetChunkCount(), 3u);
  EXPECT_EQ(MemGetMallocCount() - mallocs, 2);
  for (void* block : blocks) pool.Release(block);
  EXPECT_EQ(pool.GetChunkCount(), 1u);
  EXPECT_EQ(MemGetFreeCount() - frees, 2);
  pool.Release(nullptr);
  EXPECT_EQ(pool.GetLiveCount(), 0u);
}

// Threads allocate and release at once, also blocks another thread made.
TEST(FixedBlockPool, ThreadsShareThePool) {
  FixedBlockPool pool(32);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::vector<void*>> handed(kThreads);
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<void*> mine;
      for (int i = 0; i < kRounds; ++i) {
        auto* block = static_cast<uint64_t*>(pool.Allocate());
        if (!block) {
          ++faults[t];
          continue;
        }
        block[0] = static_cast<uint64_t>(t) << 32 | static_cast<uint32_t>(i);
        block[3] = block[0];
        mine.push_back(block);
        if (i % 3 == 2) {  // give one back now and then
          auto* old = static_cast<uint64_t*>(mine[mine.size() / 2]);
          if (old[0] != old[3] || (old[0] >> 32) != static_cast<uint64_t>(t)) ++faults[t];
          pool.Release(old);
          mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(mine.size() / 2));
        }
      }
      handed[t] = mine;
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread's remaining blocks go back from another thread.
  size_t out = 0;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(faults[t], 0);
    out += handed[t].size();
    for (void* block : handed[t]) {
      auto* words = static_cast<uint64_t*>(block);
      EXPECT_EQ(words[0] >> 32, static_cast<uint64_t>(t));
      EXPECT_EQ(words[0], words[3]);
    }
  }
  EXPECT_EQ(pool.GetLiveCount(), out);
  std::thread returner([&] {
    for (auto& blocks : handed)
      for (void* block : blocks) pool.Release(block);
  });
  returner.join();
  EXPECT_EQ(pool.GetLiveCount(), 0u);
  EXPECT_EQ(pool.GetChunkCount(), 1u);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer still sees a use of a released block, a second release and a
// write past the end of a block.
TEST(FixedBlockPoolDeathTest, SanitizerReportsMisuse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto use_after_release = [] {
    FixedBlockPool pool(48);
    auto* keep = static_cast<char*>(pool.Allocate());
    auto* block = static_cast<char*>(pool.Allocate());
    pool.Release(block);
    block[20] = 1;
    pool.Release(keep);
  };
  auto released_twice = [] {
    FixedBlockPool pool(48);
    void* keep = pool.Allocate();
    void* block = pool.Allocate();
    pool.Release(block);
    pool.Release(block);
    pool.Release(keep);
  };
  auto past_the_end = [] {
    FixedBlockPool pool(48);
    auto* block = static_cast<char*>(pool.Allocate());
    void* next = pool.Allocate();
    volatile size_t at = 48;
    block[at] = 1;
    pool.Release(next);
    pool.Release(block);
  };
  EXPECT_DEATH(use_after_release(), "use-after-poison");
  EXPECT_DEATH(released_twice(), "use-after-poison");
  EXPECT_DEATH(past_the_end(), "use-after-poison");
}
#endif

// One shared pool per step of 16 bytes, none above the largest: objects of
// sizes that round alike share their blocks.
TEST(FixedBlockPool, SharedPoolsGoByTheRoundedSize) {
  struct Case {
    size_t asked;
    size_t pool_size;  // 0: no pool
  };
  const Case cases[] = {{1, 16},  {16, 16},   {17, 32},   {40, 48}, {48, 48},
                        {56, 64}, {120, 128}, {128, 128}, {129, 0}, {4096, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked << " bytes");
    FixedBlockPool* pool = FixedBlockPool::Shared(c.asked);
    if (!c.pool_size) {
      EXPECT_EQ(pool, nullptr);
      continue;
    }
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetBlockSize(), c.pool_size);
    EXPECT_EQ(FixedBlockPool::Shared(c.pool_size), pool);
  }
}

// A pool asked for 8-byte alignment steps by 8: an array of three 56-byte
// slots takes 168 bytes, not the 176 of the 16-byte steps, and its blocks
// neither overlap nor lose their alignment.
TEST(FixedBlockPool, EightByteStepsKeepTheTail) {
  struct Case {
    size_t asked;
    size_t alignment;
    size_t block_size;
  };
  const Case cases[] = {{168, 8, 168}, {168, 16, 176}, {40, 8, 40}, {40, 16, 48}, {41, 8, 48}, {1, 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked << " bytes by " << c.alignment);
    FixedBlockPool pool(c.asked, 0, c.alignment);
    EXPECT_EQ(pool.GetBlockSize(), c.block_size);
    std::vector<char*> blocks;
    for (int i = 0; i < 50; ++i) {
      auto* block = static_cast<char*>(pool.Allocate());
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
      std::memset(block, i, c.asked);
      blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
      for (size_t k = 0; k < c.asked; ++k) ASSERT_EQ(blocks[i][k], static_cast<char>(i));
    for (char* block : blocks) pool.Release(block);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
  }
}

namespace {

struct SmallNode : PooledObject {
  virtual ~SmallNode() = default;
  char bytes[24] = {};
};

struct LargeNode : SmallNode {
  char more[200] = {};
};

}  // namespace

// A pooled class takes a block of its size's shared pool and gives it back on
// delete; a derived class too large for any pool is a heap block, freed as
// one through the base.
TEST(FixedBlockPool, PooledObjectsTakeTheirSizesBlocks) {
  FixedBlockPool* pool = FixedBlockPool::Shared(sizeof(SmallNode));
  ASSERT_NE(pool, nullptr);
  uint32_t live = pool->GetLiveCount();
  std::vector<SmallNode*> nodes;
  for (int i = 0; i < 100; ++i) {
    nodes.push_back(i % 2 ? new SmallNode() : new (std::nothrow) SmallNode());
    ASSERT_NE(nodes.back(), nullptr);
    std::memset(nodes.back()->bytes, i, sizeof nodes.back()->bytes);
  }
  EXPECT_EQ(pool->GetLiveCount(), live + 100);
  for (SmallNode* node : nodes) delete node;
  EXPECT_EQ(pool->GetLiveCount(), live);

  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
  SmallNode* large = new LargeNode();
  EXPECT_EQ(MemGetMallocCount(), mallocs + 1);
  EXPECT_EQ(pool->GetLiveCount(), live);
  delete large;
  EXPECT_EQ(MemGetFreeCount(), frees + 1);
}
