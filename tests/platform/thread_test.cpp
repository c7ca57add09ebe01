#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

// Polls a condition for up to five seconds; the tests only wait for things that
// must happen, so the bound only matters when the code under test is broken.
template <typename Pred>
bool Eventually(Pred pred) {
  uint64_t deadline = plat::MonotonicMillis() + 5000;
  while (!pred()) {
    if (plat::MonotonicMillis() > deadline) return false;
    plat::SleepMicros(100);
  }
  return true;
}

struct Probe {
  std::atomic<bool>* flag;
  ~Probe() { flag->store(true); }
};

struct ExitContext {
  std::atomic<bool> unwound{false};
  std::atomic<bool> after_exit{false};
};

uint32_t ExitingEntry(void* argument) {
  auto* context = static_cast<ExitContext*>(argument);
  Probe probe{&context->unwound};
  std::vector<std::string> owned(3, std::string(100, 'x'));  // must be freed by the unwinding
  plat::ExitCurrentThread(5);
  context->after_exit = true;
  return 0;
}

struct GateContext {
  std::atomic<bool> run{true};
  std::atomic<uint64_t> passes{0};
};

uint32_t GatedEntry(void* argument) {
  auto* context = static_cast<GateContext*>(argument);
  while (context->run) {
    plat::PassGate();
    ++context->passes;
  }
  return 0;
}

uint32_t ReturningEntry(void*) { return 0; }

}  // namespace

TEST(PlatThread, ExitUnwindsTheStackAndEndsTheThread) {
  ExitContext context;
  plat::Thread thread;
  ASSERT_TRUE(thread.Create(ExitingEntry, &context));
  EXPECT_NE(thread.Id(), 0u);
  ASSERT_TRUE(thread.WaitEnded(5000));
  EXPECT_TRUE(context.unwound);
  EXPECT_FALSE(context.after_exit);
}

TEST(PlatThread, GateParksTheThreadUntilResumed) {
  GateContext context;
  plat::Thread thread;
  ASSERT_TRUE(thread.Create(GatedEntry, &context));
  thread.Suspend();
  ASSERT_TRUE(Eventually([&] { return thread.IsParked(); }));
  uint64_t parked_at = context.passes;
  plat::SleepMicros(2000);
  EXPECT_EQ(context.passes, parked_at);
  thread.Resume();
  ASSERT_TRUE(Eventually([&] { return context.passes > parked_at; }));
  EXPECT_FALSE(thread.IsParked());
  context.run = false;
  EXPECT_TRUE(thread.WaitEnded(5000));
}

TEST(PlatThread, WaitEndedTimesOutOnARunningThread) {
  GateContext context;
  plat::Thread thread;
  ASSERT_TRUE(thread.Create(GatedEntry, &context));
  EXPECT_FALSE(thread.WaitEnded(1));
  EXPECT_FALSE(thread.HasEnded());
  context.run = false;
  EXPECT_TRUE(thread.WaitEnded(5000));
  EXPECT_TRUE(thread.HasEnded());
}

TEST(PlatThread, IdsDifferAndDetachForgets) {
  plat::Thread first, second;
  ASSERT_TRUE(first.Create(ReturningEntry, nullptr));
  ASSERT_TRUE(second.Create(ReturningEntry, nullptr));
  EXPECT_NE(first.Id(), second.Id());
  first.Detach();
  EXPECT_FALSE(first.IsAttached());
  EXPECT_EQ(first.Id(), 0u);
  EXPECT_TRUE(second.WaitEnded(5000));
}

TEST(PlatThread, PassGateAndManagedQueryOutsideManagedThreads) {
  EXPECT_FALSE(plat::IsManagedThread());
  plat::PassGate();  // the main thread has no gate: must return at once
  plat::Thread idle;
  EXPECT_TRUE(idle.WaitEnded(0));
  EXPECT_EQ(idle.Priority(), plat::kThreadPriorityNormal);
}

TEST(PlatThread, PriorityIsRecordedBeforeAndAfterTheThreadRuns) {
  GateContext context;
  plat::Thread thread;
  ASSERT_TRUE(thread.Create(GatedEntry, &context));
  thread.SetPriority(plat::kThreadPriorityLowest);
  EXPECT_EQ(thread.Priority(), plat::kThreadPriorityLowest);
  ASSERT_TRUE(Eventually([&] { return context.passes > 0; }));
  thread.SetPriority(
      plat::kThreadPriorityHighest);  // may be refused by the system; recorded anyway
  EXPECT_EQ(thread.Priority(), plat::kThreadPriorityHighest);
  context.run = false;
  EXPECT_TRUE(thread.WaitEnded(5000));
}
