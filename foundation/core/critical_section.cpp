#include "foundation/core/critical_section.h"

#include <mutex>
#include <new>

#include "foundation/core/log.h"

struct CriticalSection::Lock {
  std::recursive_mutex mutex;
};

CriticalSection::~CriticalSection() { Destroy(); }

void CriticalSection::Create() {
  Destroy();
  lock_ = new (std::nothrow) Lock();
  if (!lock_) Log("%s", "CriticalSection not created!");
}

void CriticalSection::Destroy() {
  delete lock_;
  lock_ = nullptr;
}

void* CriticalSection::Enter() {
  if (!lock_) return nullptr;
  lock_->mutex.lock();
  return lock_;
}

void CriticalSection::Leave() {
  if (lock_) lock_->mutex.unlock();
}
