// One routine on a worker thread. Stopping is cooperative: the owner clears the
// active flag, the routine sees it (IsActive) and ends itself through Exit.
//
// Suspend is cooperative too: the worker parks the next time it reads its own
// flags through IsActive, or when it calls Exit. A routine must therefore poll
// IsActive, and must not swallow the unwinding started by Exit (no catch (...)
// without a rethrow, no noexcept frame between the routine and Exit).
#pragma once
#include <cstdint>

#include "foundation/core/critical_section.h"
#include "platform/thread.h"

using QEN_ThreadRoutine = uint32_t (*)(void* argument);

class QEN_Thread {
 public:
  QEN_Thread() = default;
  ~QEN_Thread();
  QEN_Thread(const QEN_Thread&) = delete;
  QEN_Thread& operator=(const QEN_Thread&) = delete;

  bool Start(QEN_ThreadRoutine routine, void* argument);
  // The entry handed to the system: marks the thread started, then runs the routine.
  static uint32_t ThreadProc(void* thread_object);
  // The routine's last act. Ends the calling worker thread, unless the object
  // already reads finished (it was released), in which case it returns.
  void Exit(uint32_t code);
  void Stop(bool wait);
  void Wait(uint32_t milliseconds);
  void Suspend();
  void Resume();
  // Levels 0..4 run from lowest to highest; other values go to the system as given.
  void SetPriority(int level);
  // Forgets the thread without stopping, waiting for or closing it.
  void Release();

  // The flags, each read under the lock. IsActive is the routine's loop test and
  // its suspend point when called from the worker itself.
  bool IsActive();
  bool IsFinished();
  bool IsStarted();
  bool IsSuspended();
  bool HasThread() const { return thread_.IsAttached(); }
  uint32_t GetThreadId() const { return thread_id_; }
  // True once a suspended worker waits at its gate; suspension is cooperative
  // here, so it takes effect at the worker's next flag read.
  bool IsParked() const { return thread_.IsParked(); }
  // The system priority last given to the attached thread (normal when none).
  int GetPriority() const { return thread_.Priority(); }

 private:
  bool ReadFlag(const bool& flag);
  void Forget();

  CriticalSection lock_;
  bool active_ = false;
  bool finished_ = true;
  bool started_ = false;
  bool suspended_ = false;
  plat::Thread thread_;
  uint32_t thread_id_ = 0;
  void* argument_ = nullptr;
  QEN_ThreadRoutine routine_ = nullptr;
};
