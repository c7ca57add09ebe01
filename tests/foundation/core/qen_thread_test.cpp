#include "foundation/core/qen_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/core/critical_section.h"
#include "foundation/core/engine_time.h"

namespace {

// Polls a condition that must become true; the five-second bound only matters
// when the code under test is broken.
template <typename Pred>
bool Eventually(Pred pred) {
  uint32_t start = GetEngineTicks();
  while (!pred()) {
    if (GetEngineTicks() - start > 5000) return false;
    USleep(100);
  }
  return true;
}

// A routine's last act is to lower `live`; the destructor waits for it, so no
// routine still unwinding can touch a Worker that has gone.
struct Worker {
  ~Worker() {
    thread.Stop(true);
    if (!Eventually([this] { return live == 0; })) ADD_FAILURE() << "routine still running";
  }
  bool Start(QEN_ThreadRoutine routine) {
    ++live;
    if (thread.Start(routine, this)) return true;
    --live;
    return false;
  }
  QEN_Thread thread;
  std::atomic<int> live{0};
  std::atomic<uint64_t> passes{0};
  std::atomic<bool> left_loop{false};
  std::atomic<bool> may_exit{true};
  std::atomic<bool> after_exit{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> unwound{false};
};

struct UnwindProbe {
  Worker* worker;
  ~UnwindProbe() {
    worker->unwound = true;
    --worker->live;
  }
};

// The engine's routine contract: loop on the active flag, then Exit.
uint32_t LoopingRoutine(void* argument) {
  auto* worker = static_cast<Worker*>(argument);
  UnwindProbe probe{worker};
  std::string scratch(256, 'w');  // freed only if Exit unwinds the stack
  while (worker->thread.IsActive()) ++worker->passes;
  worker->left_loop = true;
  while (!worker->may_exit) USleep(50);
  worker->thread.Exit(0);
  worker->after_exit = true;
  worker->returned = true;
  return 0;
}

uint32_t ReturnAtOnce(void* argument) {
  auto* worker = static_cast<Worker*>(argument);
  worker->returned = true;
  --worker->live;
  return 3;
}

void WaitUntilParked(Worker& worker) {
  ASSERT_TRUE(Eventually([&] { return worker.thread.IsParked(); }));
}

}  // namespace

TEST(QEN_Thread, NewObjectIsIdleAndStopDoesNothing) {
  QEN_Thread thread;
  EXPECT_FALSE(thread.HasThread());
  EXPECT_FALSE(thread.IsActive());
  EXPECT_TRUE(thread.IsFinished());
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_FALSE(thread.IsSuspended());
  thread.Stop(true);  // must return at once
  thread.Suspend();
  thread.Wait(1000);
  thread.SetPriority(4);
  thread.Release();
  EXPECT_FALSE(thread.IsSuspended());
  EXPECT_TRUE(thread.IsFinished());
  EXPECT_EQ(thread.GetPriority(), plat::kThreadPriorityNormal);
}

TEST(QEN_Thread, WorkerStartsAtOnceAndStopWaitsForExit) {
  Worker worker;
  ASSERT_TRUE(worker.Start(LoopingRoutine));
  EXPECT_TRUE(worker.thread.HasThread());
  EXPECT_NE(worker.thread.GetThreadId(), 0u);
  ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));
  EXPECT_TRUE(worker.thread.IsStarted());
  EXPECT_TRUE(worker.thread.IsActive());
  EXPECT_FALSE(worker.thread.IsFinished());

  worker.thread.Stop(true);
  EXPECT_TRUE(worker.left_loop);
  EXPECT_FALSE(worker.thread.IsActive());
  EXPECT_TRUE(worker.thread.IsFinished());
  EXPECT_TRUE(worker.thread.IsStarted());
  EXPECT_TRUE(worker.thread.HasThread());  // the ended thread stays attached until Release

  // Exit ends the thread: the code after it never runs and the stack is unwound.
  ASSERT_TRUE(Eventually([&] { return worker.unwound.load(); }));
  EXPECT_FALSE(worker.after_exit);
  worker.thread.Release();
  EXPECT_FALSE(worker.thread.HasThread());
}

TEST(QEN_Thread, ObjectCanBeStartedAgainAfterStop) {
  Worker worker;
  for (int round = 0; round < 3; ++round) {
    worker.passes = 0;
    worker.unwound = false;
    ASSERT_TRUE(worker.Start(LoopingRoutine));
    ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));
    worker.thread.Stop(true);
    EXPECT_TRUE(worker.thread.IsFinished());
    ASSERT_TRUE(Eventually([&] { return worker.unwound.load(); }));
  }
}

TEST(QEN_Thread, ExitAfterReleaseReturnsToTheRoutine) {
  Worker worker;
  ASSERT_TRUE(worker.Start(LoopingRoutine));
  ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));
  worker.thread.Release();
  EXPECT_FALSE(worker.thread.HasThread());
  EXPECT_FALSE(worker.thread.IsStarted());
  EXPECT_TRUE(worker.thread.IsFinished());
  // The routine sees active cleared, calls Exit, finds finished set and goes on.
  ASSERT_TRUE(Eventually([&] { return worker.returned.load(); }));
  EXPECT_TRUE(worker.after_exit);
  ASSERT_TRUE(Eventually([&] { return worker.unwound.load(); }));
}

TEST(QEN_Thread, SuspendHoldsTheWorkerAndResumeLetsItGo) {
  Worker worker;
  ASSERT_TRUE(worker.Start(LoopingRoutine));
  ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));

  worker.thread.Suspend();
  worker.thread.Suspend();  // second call changes nothing
  EXPECT_TRUE(worker.thread.IsSuspended());
  WaitUntilParked(worker);
  uint64_t held = worker.passes;
  USleep(3000);
  EXPECT_EQ(worker.passes, held);

  worker.thread.Resume();  // one resume undoes both suspends
  EXPECT_FALSE(worker.thread.IsSuspended());
  ASSERT_TRUE(Eventually([&] { return worker.passes > held; }));
  EXPECT_FALSE(worker.thread.IsParked());
  worker.thread.Resume();  // not suspended: nothing
  EXPECT_FALSE(worker.thread.IsSuspended());
  worker.thread.Stop(true);
  EXPECT_TRUE(worker.thread.IsFinished());
}

TEST(QEN_Thread, StopResumesASuspendedWorker) {
  Worker worker;
  ASSERT_TRUE(worker.Start(LoopingRoutine));
  ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));
  worker.thread.Suspend();
  WaitUntilParked(worker);
  worker.thread.Stop(true);
  EXPECT_FALSE(worker.thread.IsSuspended());
  EXPECT_TRUE(worker.thread.IsFinished());
  EXPECT_TRUE(worker.left_loop);
}

TEST(QEN_Thread, WaitingStopAfterANonWaitingStopStillWaits) {
  Worker worker;
  worker.may_exit = false;
  ASSERT_TRUE(worker.Start(LoopingRoutine));
  worker.thread.Stop(false);
  ASSERT_TRUE(Eventually([&] { return worker.left_loop.load(); }));
  EXPECT_FALSE(worker.thread.IsFinished());

  std::atomic<bool> stop_returned{false};
  std::thread owner([&] {
    worker.thread.Stop(true);
    stop_returned = true;
  });
  USleep(2000);
  EXPECT_FALSE(stop_returned);  // the routine has not called Exit yet
  worker.may_exit = true;
  owner.join();
  EXPECT_TRUE(stop_returned);
  EXPECT_TRUE(worker.thread.IsFinished());
}

TEST(QEN_Thread, StopDoesNotHangOnARoutineThatReturnedWithoutExit) {
  Worker worker;
  ASSERT_TRUE(worker.Start(ReturnAtOnce));
  ASSERT_TRUE(Eventually([&] { return worker.returned.load(); }));
  uint32_t start = GetEngineTicks();
  worker.thread.Wait(10000);  // active and not finished, but the thread has ended
  worker.thread.Stop(true);
  EXPECT_LT(GetEngineTicks() - start, 5000u);
  EXPECT_FALSE(worker.thread.IsActive());
}

TEST(QEN_Thread, WaitReturnsAfterTheTimeOnARunningWorker) {
  Worker worker;
  ASSERT_TRUE(worker.Start(LoopingRoutine));
  worker.thread.Wait(2);
  EXPECT_TRUE(worker.thread.IsActive());
  worker.thread.Stop(true);
}

TEST(QEN_Thread, SetPriorityMapsLevelsAndPassesOthersThrough) {
  Worker worker;
  ASSERT_TRUE(worker.Start(LoopingRoutine));
  struct Case {
    int level;
    int system;
  };
  const Case cases[] = {
      {0, plat::kThreadPriorityLowest},
      {1, plat::kThreadPriorityBelowNormal},
      {2, plat::kThreadPriorityNormal},
      {3, plat::kThreadPriorityAboveNormal},
      {4, plat::kThreadPriorityHighest},
      {-1, -1},
      {5, 5},
      {plat::kThreadPriorityIdle, plat::kThreadPriorityIdle},
  };
  for (const Case& c : cases) {
    worker.thread.SetPriority(c.level);
    EXPECT_EQ(worker.thread.GetPriority(), c.system) << "level " << c.level;
  }
  worker.thread.Stop(true);
}

TEST(CriticalSection, HolderEntersAgainAndOthersWait) {
  CriticalSection cs;
  EXPECT_EQ(cs.Enter(), nullptr);  // no lock yet: nothing taken, no block
  cs.Leave();
  cs.Create();
  ASSERT_NE(cs.Enter(), nullptr);
  ASSERT_NE(cs.Enter(), nullptr);  // re-entered by its holder

  std::atomic<bool> other_entered{false};
  std::thread other([&] {
    CriticalSectionLock hold(cs);
    other_entered = true;
  });
  cs.Leave();
  USleep(2000);
  EXPECT_FALSE(other_entered);  // still held once
  cs.Leave();
  other.join();
  EXPECT_TRUE(other_entered);
}
