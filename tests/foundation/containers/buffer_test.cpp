#include <gtest/gtest.h>

#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/memory.h"

namespace {

void FillPattern(Buffer& b) {
  for (uint32_t i = 0; i < b.size; ++i) b.data[i] = static_cast<uint8_t>(i * 7 + 1);
}

}  // namespace

TEST(Buffer, StartsWithItsTypeMaskAndIsRegisteredWhileAlive) {
  EngineHandle handle;
  {
    Buffer b(16);
    EXPECT_EQ(b.typeMask, 0x100000u);
    EXPECT_EQ(b.size, 16u);
    ASSERT_NE(b.data, nullptr);
    handle = b.GetHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(HandleLookup(handle, Buffer::kTypeMask), &b);
    EXPECT_EQ(HandleLookup(handle, 0x100), nullptr);  // not a File
  }
  EXPECT_EQ(HandleLookup(handle, Buffer::kTypeMask), nullptr);
  Buffer empty;
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.data, nullptr);
  Buffer zero(0);
  EXPECT_EQ(zero.data, nullptr);
}

TEST(Buffer, ResizeDownKeepsTheBlockAndResizeUpReallocatesKeepingTheBytes) {
  Buffer b(10);
  FillPattern(b);
  uint8_t* block = b.data;
  b.Resize(4);
  EXPECT_EQ(b.size, 4u);
  EXPECT_EQ(b.data, block);
  int32_t allocations = MemGetMallocCount();
  b.Resize(10);
  EXPECT_EQ(b.size, 10u);
  EXPECT_EQ(MemGetMallocCount(), allocations + 1);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(b.data[i], static_cast<uint8_t>(i * 7 + 1));
  b.Resize(10);  // same size: nothing happens
  EXPECT_EQ(MemGetMallocCount(), allocations + 1);
}

TEST(Buffer, GrowAppendsUndefinedBytesAfterTheOldOnes) {
  Buffer b(3);
  FillPattern(b);
  uint8_t* block = b.data;
  b.Grow(0);
  EXPECT_EQ(b.data, block);
  EXPECT_EQ(b.size, 3u);
  b.Grow(5);
  EXPECT_EQ(b.size, 8u);
  EXPECT_EQ(std::memcmp(b.data, "\x01\x08\x0f", 3), 0);
  b.data[7] = 0xAA;  // the whole new size is writable
}

TEST(Buffer, AllocateReplacesTheBlock) {
  Buffer b(8);
  EXPECT_TRUE(b.Allocate(0));
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_TRUE(b.Allocate(32));
  EXPECT_EQ(b.size, 32u);
  b.data[31] = 1;
}

TEST(Buffer, ReallocateGivesAnExactBlockWithTheLeadingBytes) {
  Buffer b(1024);
  FillPattern(b);
  b.Reallocate(300);
  ASSERT_EQ(b.size, 300u);
  for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(b.data[i], static_cast<uint8_t>(i * 7 + 1));
  b.Reallocate(600);
  ASSERT_EQ(b.size, 600u);
  EXPECT_EQ(b.data[299], static_cast<uint8_t>(299 * 7 + 1));
  b.data[599] = 3;
  b.Reallocate(0);
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(b.data, nullptr);
  b.Reallocate(5);  // from nothing
  EXPECT_EQ(b.size, 5u);
  EXPECT_NE(b.data, nullptr);
}
