// Scope guard for the containers whose lock is optional: enters the lock when
// the container has one and does nothing otherwise.
#pragma once
#include <new>

#include "foundation/core/critical_section.h"

class ContainerLock {
 public:
  explicit ContainerLock(CriticalSection* lock) : lock_(lock) {
    if (lock_) lock_->Enter();
  }
  ~ContainerLock() {
    if (lock_) lock_->Leave();
  }
  ContainerLock(const ContainerLock&) = delete;
  ContainerLock& operator=(const ContainerLock&) = delete;

 private:
  CriticalSection* lock_;
};

// Creates or drops a container's lock holder (EnableLock of the locked containers).
inline void EnableContainerLock(CriticalSection*& lock, bool on) {
  if (on) {
    if (lock) return;
    lock = new (std::nothrow) CriticalSection();
    if (lock) lock->Create();
    return;
  }
  delete lock;
  lock = nullptr;
}
