// The device's own raster threads: started when first asked for, kept until
// the device goes, and given one band of the target each per draw.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gfx {

class RasterThreads {
 public:
  RasterThreads() = default;
  RasterThreads(const RasterThreads&) = delete;
  RasterThreads& operator=(const RasterThreads&) = delete;
  ~RasterThreads();

  // Starts workers until there are this many, or as many as the system gives;
  // never stops any before the end.
  void Grow(int workers);
  int Workers() const { return static_cast<int>(threads_.size()); }

  // Runs job(0) .. job(jobs - 1), job 0 on the caller and the others on the
  // workers, and returns when all are done. jobs is at most Workers() + 1.
  void Run(int jobs, const std::function<void(int)>& job);

 private:
  void Work(int index);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t round_ = 0;
  int jobs_ = 0, pending_ = 0;
  bool stop_ = false;
};

}  // namespace gfx
