// The job worker: off after start-up (no thread); switched on, it sleeps
// while its queue is empty and runs what is queued.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/services/job_worker.h"

namespace {

class CountJob : public WorkerJob {
 public:
  void Run() override { ++runs; }
  std::atomic<int> runs{0};
};

// Waits for a condition the worker thread makes true (no timing involved:
// it yields until the worker gets there).
template <typename F>
void WaitForJob(F done) {
  while (!done()) std::this_thread::yield();
}

}  // namespace

TEST(JobWorker, SwitchedOffStartsNoThreadAndQueuesNothing) {
  JobWorker::Start(false);
  EXPECT_FALSE(JobWorker::IsEnabled());
  EXPECT_FALSE(JobWorker::ThreadRunning());
  CountJob job;
  JobWorker::Queue(&job);
  EXPECT_EQ(job.runs, 0);
  JobWorker::Stop();
}

TEST(JobWorker, SwitchedOnItBlocksWhileIdleAndRunsQueuedJobs) {
  JobWorker::Start(true);
  ASSERT_TRUE(JobWorker::ThreadRunning());
  uint64_t idle = JobWorker::WakeCount();
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(JobWorker::WakeCount(), idle);  // nothing queued: it never woke
  CountJob job;
  JobWorker::Queue(&job);
  JobWorker::Queue(&job);
  WaitForJob([&] { return job.runs == 2; });
  JobWorker::Stop();
  EXPECT_FALSE(JobWorker::ThreadRunning());
  EXPECT_EQ(job.runs, 2);
}
