#include "platform/gfx/raster_threads.h"

#include <system_error>

namespace gfx {

RasterThreads::~RasterThreads() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void RasterThreads::Grow(int workers) {
  while (static_cast<int>(threads_.size()) < workers) {
    int index = static_cast<int>(threads_.size());
    // A process at its limits may refuse a thread: draw on those there are.
    try {
      threads_.emplace_back(&RasterThreads::Work, this, index);
    } catch (const std::system_error&) {
      break;
    }
  }
}

void RasterThreads::Run(int jobs, const std::function<void(int)>& job) {
  if (jobs > 1) {
    std::lock_guard<std::mutex> hold(mutex_);
    job_ = &job;
    jobs_ = jobs;
    pending_ = jobs - 1;
    ++round_;
  }
  if (jobs > 1) start_.notify_all();
  job(0);
  if (jobs <= 1) return;
  std::unique_lock<std::mutex> hold(mutex_);
  done_.wait(hold, [&] { return pending_ == 0; });
  job_ = nullptr;
}

void RasterThreads::Work(int index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    start_.wait(hold, [&] { return stop_ || round_ != seen; });
    if (stop_) return;
    seen = round_;
    // Worker i takes job i + 1; the others sit this round out.
    if (index + 1 >= jobs_) continue;
    const std::function<void(int)>* job = job_;
    hold.unlock();
    (*job)(index + 1);
    hold.lock();
    if (--pending_ == 0) done_.notify_one();
  }
}

}  // namespace gfx
