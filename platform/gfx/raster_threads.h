// The device's own raster threads: started when first asked for, kept until
// the device goes, and woken to help with a large draw or clear.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gfx {

// Cores the calling thread may run on, which a process started pinned
// (taskset) has on every thread: the affinity mask when the system has one
// (pinned to two cores of eight, two threads draw best), else the machine's
// count; at least 1.
int UsableCores();

class RasterThreads {
 public:
  RasterThreads() = default;
  RasterThreads(const RasterThreads&) = delete;
  RasterThreads& operator=(const RasterThreads&) = delete;
  ~RasterThreads();

  // Starts workers until there are this many, or as many as the system gives;
  // never stops any before the end.
  void Grow(int workers);
  int Workers() const { return static_cast<int>(workers_.size()); }

  // Runs job on the caller and on each of the first `helpers` workers that
  // wakes while the caller is still at it, and returns when the caller's run
  // is over and no worker is still inside. The job claims its work in pieces
  // (Claims below), so that it is done whoever joins: a worker the machine
  // holds back keeps nobody waiting, and one that wakes after the round
  // sits it out.
  void Run(int helpers, const std::function<void()>& job);
  // Run in two halves, for work the caller hands out and goes on from:
  // Start wakes the workers on a job of their own, Finish runs it on the
  // caller too and returns when no worker is still inside. Between them
  // the workers keep the job; Started tells whether a run is open.
  void Start(int helpers, std::function<void()> job);
  void Finish();
  bool Started() const { return started_; }

 private:
  // Each worker sleeps on its own ticket, the round it is woken for. The
  // caller wakes the first two, and each worker the two after it, so waking
  // all costs the caller two calls into the system, not one a thread.
  struct Worker {
    std::thread thread;
    std::atomic<uint32_t> ticket{0};
  };
  void Work(int index, Worker* worker);
  void Post(int index, uint32_t round);
  void Open(int helpers, const std::function<void()>* job);
  void Close();

  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex mutex_;
  std::condition_variable done_;
  const std::function<void()>* job_ = nullptr;
  uint32_t round_ = 0;
  int helpers_ = 0, inside_ = 0;
  bool open_ = false;
  bool started_ = false;
  std::function<void()> kept_;  // the job of a started run
  std::atomic<bool> stop_{false};
};

// One step of waiting for a short piece of work another thread is doing,
// the spins-th: spin a little, then let the piece's holder have the core.
void WaitStep(int spins);

// Pieces of work numbered 0 .. count - 1, each taken by one thread, and
// whether all taken ones are done.
class Claims {
 public:
  explicit Claims(int count = 0) : count_(count) {}
  // Starts over with this many pieces; no thread may be at the old ones.
  void Reset(int count) {
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
  }
  int Count() const { return count_; }
  // The next piece, or -1 when all are taken.
  int Take() {
    int piece = next_.fetch_add(1, std::memory_order_relaxed);
    return piece < count_ ? piece : -1;
  }
  // After a taken piece is finished: its writes become visible to AwaitAll.
  void Done() { done_.fetch_add(1, std::memory_order_release); }
  // Returns when every piece is done, the writes of all of them visible.
  void AwaitAll() const;

 private:
  int count_;
  std::atomic<int> next_{0}, done_{0};
};

}  // namespace gfx
