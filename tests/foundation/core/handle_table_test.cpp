#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/core/handle_table.h"

TEST(HandleTable, RegisterLookupByMaskAndStaleHandles) {
  int a = 0, b = 0;
  EngineHandle ha = HandleRegister(&a, 0x100000);
  EngineHandle hb = HandleRegister(&b, 0x3);
  ASSERT_NE(ha, 0u);
  ASSERT_NE(hb, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(HandleLookup(ha, 0x100000), &a);
  EXPECT_EQ(HandleLookup(ha, 0), &a);
  EXPECT_EQ(HandleLookup(ha, 0x1), nullptr) << "another kind";
  EXPECT_EQ(HandleLookup(hb, 0x1), &b);
  EXPECT_EQ(HandleLookup(hb, 0x7), nullptr) << "mask must be fully contained";
  EXPECT_EQ(HandleOf(&a), ha);
  EXPECT_EQ(HandleRegister(&a, 0x100000), ha) << "registering twice keeps the handle";

  HandleUnregister(ha);
  EXPECT_EQ(HandleLookup(ha, 0), nullptr);
  EXPECT_EQ(HandleOf(&a), 0u);
  // The freed slot is reused, but the old handle stays dead.
  EngineHandle again = HandleRegister(&a, 0x100000);
  EXPECT_NE(again, ha);
  EXPECT_EQ(HandleLookup(ha, 0), nullptr);
  EXPECT_EQ(HandleLookup(again, 0), &a);
  HandleUnregister(again);
  HandleUnregister(hb);
  HandleUnregister(hb);  // twice is harmless
}

TEST(HandleTable, RejectsNullAndGarbage) {
  EXPECT_EQ(HandleRegister(nullptr, 1), 0u);
  EXPECT_EQ(HandleLookup(0, 0), nullptr);
  EXPECT_EQ(HandleLookup(0xFFFFFFFFu, 0), nullptr);
  EXPECT_EQ(HandleLookup(12345, 0), nullptr);
}

TEST(HandleTable, OldHandleNeverResolvesEvenAfterManyReuses) {
  int x = 0;
  EngineHandle first = HandleRegister(&x, 1);
  HandleUnregister(first);
  for (int i = 0; i < 5000; ++i) {
    EngineHandle h = HandleRegister(&x, 1);
    ASSERT_NE(h, first);
    HandleUnregister(h);
  }
  EXPECT_EQ(HandleLookup(first, 0), nullptr);
}

// One object registered again and again walks a slot through every
// generation it has, then on to fresh slots: each handle resolves, with its
// mask, exactly while it is registered, whatever generation it carries.
TEST(HandleTable, EveryGenerationResolvesOnlyWhileRegistered) {
  int x = 0;
  EngineHandle previous = 0;
  for (uint64_t i = 0; i < 9000; ++i) {
    const uint64_t mask = (i % 2) ? (uint64_t{0x600} << 32) : 3;
    EngineHandle h = HandleRegister(&x, mask);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(HandleOf(&x), h);
    ASSERT_EQ(HandleLookup(h, mask), &x) << i;
    ASSERT_EQ(HandleLookup(h, mask | 4), nullptr) << i;
    ASSERT_EQ(HandleTypeMask(h), mask);
    if (previous) {
      ASSERT_EQ(HandleLookup(previous, 0), nullptr) << i;
    }
    HandleUnregister(h);
    ASSERT_EQ(HandleLookup(h, 0), nullptr) << i;
    ASSERT_EQ(HandleTypeMask(h), 0u);
    ASSERT_EQ(HandleOf(&x), 0u);
    previous = h;
  }
}

TEST(HandleTable, ConcurrentRegistrationGivesDistinctHandles) {
  constexpr int kThreads = 4, kEach = 500;
  std::vector<int> objects(kThreads * kEach);
  std::vector<EngineHandle> handles(objects.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = t * kEach; i < (t + 1) * kEach; ++i) handles[i] = HandleRegister(&objects[i], 2);
    });
  for (auto& th : threads) th.join();
  for (size_t i = 0; i < objects.size(); ++i) {
    ASSERT_EQ(HandleLookup(handles[i], 2), &objects[i]);
    HandleUnregister(handles[i]);
  }
}

// The object index keeps answering while objects come and go in any order:
// a removal inside a run of neighbours must not hide the ones after it.
TEST(HandleTable, ObjectIndexSurvivesRemovalsAmongManyObjects) {
  constexpr size_t kCount = 20000;
  std::vector<int> objects(kCount);
  std::vector<EngineHandle> handles(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    handles[i] = HandleRegister(&objects[i], 4);
    ASSERT_NE(handles[i], 0u);
  }
  for (size_t i = 0; i < kCount; i += 3) HandleUnregister(handles[i]);
  for (size_t i = 0; i < kCount; ++i) {
    if (i % 3 == 0) {
      ASSERT_EQ(HandleOf(&objects[i]), 0u) << i;
    } else {
      ASSERT_EQ(HandleOf(&objects[i]), handles[i]) << i;
      ASSERT_EQ(HandleRegister(&objects[i], 4), handles[i]) << "registering again keeps the handle";
    }
  }
  // Registered again, the removed ones get new handles the index finds.
  for (size_t i = 0; i < kCount; i += 3) {
    EngineHandle again = HandleRegister(&objects[i], 4);
    ASSERT_NE(again, handles[i]);
    handles[i] = again;
  }
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(HandleOf(&objects[i]), handles[i]) << i;
    ASSERT_EQ(HandleLookup(handles[i], 4), &objects[i]) << i;
  }
  for (size_t i = kCount; i-- > 0;) HandleUnregister(handles[i]);
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(HandleOf(&objects[i]), 0u) << i;
}

// The index keeps only handles and reads each entry's object from its slot:
// slots handed to other objects, while the index grows past them, must never
// make it answer for an object that left, nor hide one that came.
TEST(HandleTable, ObjectIndexFollowsReusedSlotsThroughGrowth) {
  constexpr size_t kFirst = 3000, kSecond = 9000;
  std::vector<int> first(kFirst), second(kSecond);
  std::vector<EngineHandle> first_handles(kFirst), second_handles(kSecond);
  for (size_t i = 0; i < kFirst; ++i) first_handles[i] = HandleRegister(&first[i], 8);
  // Every other one leaves; its slot goes to one of the second objects,
  // whose later ones need fresh slots and a larger index.
  for (size_t i = 0; i < kFirst; i += 2) HandleUnregister(first_handles[i]);
  for (size_t i = 0; i < kSecond; ++i) {
    second_handles[i] = HandleRegister(&second[i], 16);
    ASSERT_NE(second_handles[i], 0u);
  }
  for (size_t i = 0; i < kFirst; ++i) {
    const EngineHandle expected = i % 2 ? first_handles[i] : 0;
    ASSERT_EQ(HandleOf(&first[i]), expected) << i;
    if (i % 2 == 0) {
      ASSERT_EQ(HandleLookup(first_handles[i], 0), nullptr) << i;
    }
  }
  for (size_t i = 0; i < kSecond; ++i) {
    ASSERT_EQ(HandleOf(&second[i]), second_handles[i]) << i;
    ASSERT_EQ(HandleLookup(second_handles[i], 16), &second[i]) << i;
  }
  for (size_t i = 1; i < kFirst; i += 2) HandleUnregister(first_handles[i]);
  for (EngineHandle h : second_handles) HandleUnregister(h);
  for (size_t i = 0; i < kSecond; ++i) ASSERT_EQ(HandleOf(&second[i]), 0u) << i;
}
