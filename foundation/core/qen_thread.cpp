#include "foundation/core/qen_thread.h"

#include <iterator>

#include "foundation/core/engine_time.h"

namespace {

// Engine levels 0..4 to the system's priority levels.
constexpr int kPriorityForLevel[] = {
    plat::kThreadPriorityLowest,      plat::kThreadPriorityBelowNormal, plat::kThreadPriorityNormal,
    plat::kThreadPriorityAboveNormal, plat::kThreadPriorityHighest,
};

}  // namespace

QEN_Thread::~QEN_Thread() { Release(); }

bool QEN_Thread::ReadFlag(const bool& flag) {
  CriticalSectionLock hold(lock_);
  return flag;
}

// The lock outlives the forgotten thread: that thread may still read our flags,
// so it is created once and kept until the object goes.
void QEN_Thread::Forget() {
  {
    CriticalSectionLock hold(lock_);
    active_ = false;
    finished_ = true;
    started_ = false;
  }
  thread_.Detach();
}

bool QEN_Thread::Start(QEN_ThreadRoutine routine, void* argument) {
  if (HasThread() && ReadFlag(active_)) Forget();
  if (!lock_.Exists()) lock_.Create();
  {
    CriticalSectionLock hold(lock_);
    argument_ = argument;
    routine_ = routine;
    finished_ = false;
    active_ = true;
    started_ = false;
    suspended_ = false;  // a fresh thread is never held
  }
  if (thread_.Create(&QEN_Thread::ThreadProc, this)) {
    thread_id_ = thread_.Id();
    return true;
  }
  CriticalSectionLock hold(lock_);
  argument_ = nullptr;
  routine_ = nullptr;
  finished_ = true;
  active_ = false;
  started_ = false;
  thread_id_ = 0;
  return false;
}

uint32_t QEN_Thread::ThreadProc(void* thread_object) {
  auto* thread = static_cast<QEN_Thread*>(thread_object);
  QEN_ThreadRoutine routine;
  void* argument;
  {
    CriticalSectionLock hold(thread->lock_);
    thread->started_ = true;
    routine = thread->routine_;
    argument = thread->argument_;
  }
  return routine ? routine(argument) : 0;
}

void QEN_Thread::Exit(uint32_t code) {
  plat::PassGate();
  {
    CriticalSectionLock hold(lock_);
    if (finished_) return;
    active_ = false;
    finished_ = true;
  }
  // From here the owner may free this object: touch nothing of it.
  if (plat::IsManagedThread()) plat::ExitCurrentThread(code);
}

void QEN_Thread::Stop(bool wait) {
  if (!HasThread()) return;
  bool was_suspended = false;
  {
    CriticalSectionLock hold(lock_);
    // Already asked to stop: a waiting caller still waits for the end, so that
    // Stop(false) followed by Stop(true) does not return while the routine runs.
    if (!active_ && (finished_ || !wait)) return;
    active_ = false;
    was_suspended = suspended_;
    suspended_ = false;
  }
  if (was_suspended) thread_.Resume();
  if (!wait) return;
  // A routine that returned without Exit can never set finished; stop waiting then.
  while (!ReadFlag(finished_) && !thread_.HasEnded()) USleep(100);
}

void QEN_Thread::Wait(uint32_t milliseconds) {
  if (!HasThread()) return;
  {
    CriticalSectionLock hold(lock_);
    if (!active_ || finished_) return;
  }
  thread_.WaitEnded(milliseconds);
}

void QEN_Thread::Suspend() {
  if (!HasThread()) return;
  {
    CriticalSectionLock hold(lock_);
    if (suspended_) return;
    suspended_ = true;
  }
  thread_.Suspend();
}

void QEN_Thread::Resume() {
  if (!HasThread()) return;
  {
    CriticalSectionLock hold(lock_);
    if (!suspended_) return;
    suspended_ = false;
  }
  thread_.Resume();
}

void QEN_Thread::SetPriority(int level) {
  if (!HasThread()) return;
  bool mapped = level >= 0 && level < static_cast<int>(std::size(kPriorityForLevel));
  thread_.SetPriority(mapped ? kPriorityForLevel[level] : level);
}

void QEN_Thread::Release() {
  if (!HasThread()) return;
  Forget();
}

bool QEN_Thread::IsActive() {
  plat::PassGate();
  return ReadFlag(active_);
}

bool QEN_Thread::IsFinished() { return ReadFlag(finished_); }
bool QEN_Thread::IsStarted() { return ReadFlag(started_); }
bool QEN_Thread::IsSuspended() { return ReadFlag(suspended_); }
