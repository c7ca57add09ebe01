// What every device resource shares: the device's lock and its memory account.
// Resources keep the account alive, so releasing one after the device is gone
// is safe. The lock is recursive: a resource call made while the device
// already holds it (a draw reading a texture) takes it again.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/ref_counted.h"

namespace gfx {

class Surface;

struct DeviceCore {
  std::recursive_mutex mutex;
  uint64_t bytesHeld = 0;    // memory of resources in the default and managed pools
  uint64_t memoryBudget = 0; // 0: no limit beyond what the system gives
  int defaultPoolAlive = 0;  // resources a reset would lose; Reset refuses while any live

  // Draws go on on the raster threads after the call that made them has
  // returned. Whoever else reaches into a surface's memory first waits for
  // those that draw into it or read it (AwaitDrawing); the raster threads,
  // and the device while it hands out work, are the drawing itself.
  std::atomic<bool> drawing{false};
  void (*await)(void* device, const Surface* surface) = nullptr;  // set by the device, under the lock
  void* device = nullptr;
  void AwaitDrawing(const Surface* surface);  // null: waits for every draw

 private:
  void Await(const Surface* surface);
};
using CoreLock = std::lock_guard<std::recursive_mutex>;

// Marks the running thread as part of the drawing while it lives.
class DrawingThread {
 public:
  DrawingThread() { ++depth_; }
  ~DrawingThread() { --depth_; }
  DrawingThread(const DrawingThread&) = delete;
  DrawingThread& operator=(const DrawingThread&) = delete;
  static bool Here() { return depth_ > 0; }

 private:
  static thread_local int depth_;
};

inline void DeviceCore::AwaitDrawing(const Surface* surface) {
  if (drawing.load(std::memory_order_acquire) && !DrawingThread::Here()) Await(surface);
}

class Resource : public RefCounted {
 protected:
  Resource(std::shared_ptr<DeviceCore> core, uint32_t pool) : core_(std::move(core)), pool_(pool) {}
  ~Resource() override;
  // Books bytes against the device's video memory; OutOfVideoMemory past the budget.
  // The device's own back buffer and depth surface are not counted for Reset.
  Result Charge(uint64_t bytes, bool countForReset = true);

  std::shared_ptr<DeviceCore> core_;

 private:
  uint32_t pool_;
  uint64_t charged_ = 0;
  bool counted_ = false;
};

}  // namespace gfx
