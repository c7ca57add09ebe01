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

void RasterThreads::Run(int helpers, const std::function<void()>& job) {
  if (helpers <= 0) {
    job();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(mutex_);
    job_ = &job;
    helpers_ = helpers;
    open_ = true;
    ++round_;
  }
  start_.notify_all();
  job();
  std::unique_lock<std::mutex> hold(mutex_);
  open_ = false;
  done_.wait(hold, [&] { return inside_ == 0; });
  job_ = nullptr;
}

void RasterThreads::Work(int index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    start_.wait(hold, [&] { return stop_ || round_ != seen; });
    if (stop_) return;
    seen = round_;
    // Late for the round, or not asked: sit it out.
    if (!open_ || index >= helpers_) continue;
    ++inside_;
    const std::function<void()>* job = job_;
    hold.unlock();
    (*job)();
    hold.lock();
    if (--inside_ == 0) done_.notify_one();
  }
}

void Claims::AwaitAll() const {
  // The pieces are short: spin a little, then let the holder of the last
  // one have the core.
  for (int spins = 0; done_.load(std::memory_order_acquire) < count_; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    if (spins < 64) {
      __builtin_ia32_pause();
      continue;
    }
#endif
    std::this_thread::yield();
  }
}

}  // namespace gfx
