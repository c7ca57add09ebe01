#include "platform/gfx/raster_threads.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace gfx {

int UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

RasterThreads::~RasterThreads() {
  stop_.store(true);
  for (auto& w : workers_) {
    w->ticket.fetch_add(1, std::memory_order_release);
    w->ticket.notify_one();
  }
  for (auto& w : workers_) w->thread.join();
}

void RasterThreads::Grow(int workers) {
  while (static_cast<int>(workers_.size()) < workers) {
    int index = static_cast<int>(workers_.size());
    auto w = std::make_unique<Worker>();
    // A process at its limits may refuse a thread: draw on those there are.
    try {
      w->thread = std::thread(&RasterThreads::Work, this, index, w.get());
    } catch (const std::system_error&) {
      break;
    }
    workers_.push_back(std::move(w));
  }
}

void RasterThreads::Post(int index, uint32_t round) {
  Worker& w = *workers_[static_cast<size_t>(index)];
  w.ticket.store(round, std::memory_order_release);
  w.ticket.notify_one();
}

void RasterThreads::Open(int helpers, const std::function<void()>* job) {
  uint32_t round;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    job_ = job;
    helpers_ = helpers;
    open_ = true;
    round = ++round_;
  }
  for (int i = 0; i < std::min(helpers, 2); ++i) Post(i, round);
}

void RasterThreads::Close() {
  std::unique_lock<std::mutex> hold(mutex_);
  open_ = false;
  done_.wait(hold, [&] { return inside_ == 0; });
  job_ = nullptr;
}

void RasterThreads::Run(int helpers, const std::function<void()>& job) {
  helpers = std::min(helpers, Workers());
  if (helpers <= 0) {
    job();
    return;
  }
  Open(helpers, &job);
  job();
  Close();
}

void RasterThreads::Start(int helpers, std::function<void()> job) {
  kept_ = std::move(job);
  started_ = true;
  helpers = std::min(helpers, Workers());
  if (helpers > 0) Open(helpers, &kept_);
}

void RasterThreads::Finish() {
  if (!started_) return;
  kept_();
  if (job_) Close();
  started_ = false;
  kept_ = nullptr;
}

void RasterThreads::Work(int index, Worker* worker) {
  Worker& me = *worker;
  uint32_t seen = 0;
  for (;;) {
    me.ticket.wait(seen, std::memory_order_acquire);
    if (stop_.load()) return;
    const uint32_t round = me.ticket.load(std::memory_order_acquire);
    seen = round;
    const std::function<void()>* job;
    int helpers;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Late for the round: it is over, and so is the waking.
      if (!open_ || round_ != round) continue;
      helpers = helpers_;
      job = job_;
      ++inside_;
    }
    for (int next = 2 * index + 2; next < std::min(2 * index + 4, helpers); ++next) Post(next, round);
    (*job)();
    std::lock_guard<std::mutex> hold(mutex_);
    if (--inside_ == 0) done_.notify_one();
  }
}

void WaitStep(int spins) {
#if defined(__x86_64__) || defined(__i386__)
  if (spins < 64) {
    __builtin_ia32_pause();
    return;
  }
#endif
  std::this_thread::yield();
}

void Claims::AwaitAll() const {
  for (int spins = 0; done_.load(std::memory_order_acquire) < count_; ++spins) WaitStep(spins);
}

}  // namespace gfx
