#include "platform/gfx/resource.h"

namespace gfx {

namespace {
bool IsVideoPool(uint32_t pool) { return pool == kPoolDefault || pool == kPoolManaged; }
}  // namespace

thread_local int DrawingThread::depth_ = 0;

void DeviceCore::Await(const Surface* surface) {
  CoreLock hold(mutex);
  if (await) await(device, surface);
}

Result Resource::Charge(uint64_t bytes, bool countForReset) {
  CoreLock hold(core_->mutex);
  if (IsVideoPool(pool_)) {
    auto over = [&] { return core_->memoryBudget != 0 && core_->bytesHeld + bytes > core_->memoryBudget; };
    // Resources the caller let go of may be held only by draws in flight.
    if (over()) core_->AwaitDrawing(nullptr);
    if (over()) return Result::OutOfVideoMemory;
    core_->bytesHeld += bytes;
    charged_ += bytes;
  }
  if (pool_ == kPoolDefault && countForReset && !counted_) {
    counted_ = true;
    core_->defaultPoolAlive += 1;
  }
  return Result::Ok;
}

Resource::~Resource() {
  CoreLock hold(core_->mutex);
  core_->bytesHeld -= charged_;
  if (counted_) core_->defaultPoolAlive -= 1;
}

}  // namespace gfx
