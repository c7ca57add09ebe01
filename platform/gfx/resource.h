// What every device resource shares: the device's lock and its memory account.
// Resources keep the account alive, so releasing one after the device is gone
// is safe. The lock is recursive: a resource call made while the device
// already holds it (a draw reading a texture) takes it again.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/ref_counted.h"

namespace gfx {

struct DeviceCore {
  std::recursive_mutex mutex;
  uint64_t bytesHeld = 0;    // memory of resources in the default and managed pools
  uint64_t memoryBudget = 0; // 0: no limit beyond what the system gives
  int defaultPoolAlive = 0;  // resources a reset would lose; Reset refuses while any live
};
using CoreLock = std::lock_guard<std::recursive_mutex>;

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
