// The byte range a device or socket native takes from a script-given offset
// and length: never past the buffer, nothing for a range that starts outside.
#include "api/core/buffer_args.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(BufferArgs, RangeIsCutToTheBuffer) {
  Buffer buffer(10);
  struct Case {
    int64_t offset, length;
    int32_t start, count;  // start -1: no bytes at all
  };
  const Case cases[] = {
      {0, 10, 0, 10},
      {0, 4, 0, 4},
      {3, 4, 3, 4},
      {8, 100, 8, 2},
      {9, 1, 9, 1},
      {10, 1, -1, 0},
      {12, 1, -1, 0},
      {-1, 5, -1, 0},
      {0, 0, -1, 0},
      {0, -1, -1, 0},
      {0, int64_t(INT32_MAX) + 5, 0, 10},
  };
  for (const Case& k : cases) {
    const native_args::BufferBytes b = native_args::BytesWithin(buffer, k.offset, k.length);
    SCOPED_TRACE(testing::Message() << "offset " << k.offset << " length " << k.length);
    if (k.start < 0) {
      EXPECT_EQ(b.data, nullptr);
      EXPECT_EQ(b.length, 0);
    } else {
      EXPECT_EQ(b.data, buffer.GetData() + k.start);
      EXPECT_EQ(b.length, k.count);
    }
  }
}

TEST(BufferArgs, EmptyBufferGivesNothing) {
  Buffer buffer;
  const native_args::BufferBytes b = native_args::BytesWithin(buffer, 0, 4);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.length, 0);
}

}  // namespace
