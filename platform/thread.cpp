#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace plat {

// Shared by the owner and the running thread, so either may let go first.
struct Thread::State {
  std::mutex mutex;
  std::condition_variable changed;
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  uint32_t id = 0;
  bool gate_closed = false;
  bool parked = false;
  bool running = false;
  bool ended = false;
  int priority = kThreadPriorityNormal;
  pid_t tid = 0;
  int base_nice = 0;
};

namespace {

// Thrown by ExitCurrentThread and caught only by RunThread.
struct ExitSignal {
  uint32_t code;
};

thread_local Thread::State* t_current = nullptr;
std::atomic<uint32_t> g_next_id{1};

uint32_t NextId() {
  uint32_t id = g_next_id.fetch_add(1, std::memory_order_relaxed);
  return id ? id : g_next_id.fetch_add(1, std::memory_order_relaxed);
}

// Each level is five nice steps; raising needs privileges, so failure is ignored.
// Call with the state's mutex held and the thread not yet ended (tid still ours).
void ApplyNice(Thread::State& state) {
  int nice = std::clamp(state.base_nice - state.priority * 5, -20, 19);
  setpriority(PRIO_PROCESS, static_cast<id_t>(state.tid), nice);
}

void RunThread(std::shared_ptr<Thread::State> state) {
  t_current = state.get();
  {
    std::lock_guard<std::mutex> hold(state->mutex);
    state->tid = static_cast<pid_t>(syscall(SYS_gettid));
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(state->tid));
    state->base_nice = errno ? 0 : nice;
    state->running = true;
    if (state->priority != kThreadPriorityNormal) ApplyNice(*state);
  }
  try {
    state->entry(state->argument);
  } catch (const ExitSignal&) {
    // The routine ended itself; its stack is unwound.
  }
  {
    std::lock_guard<std::mutex> hold(state->mutex);
    state->ended = true;
    state->running = false;
  }
  state->changed.notify_all();
  t_current = nullptr;
}

}  // namespace

Thread::~Thread() { Detach(); }

bool Thread::Create(ThreadEntry entry, void* argument) {
  Detach();
  std::shared_ptr<State> state;
  try {
    state = std::make_shared<State>();
    state->entry = entry;
    state->argument = argument;
    state->id = NextId();
    std::thread(RunThread, state).detach();
  } catch (...) {
    return false;  // no memory or no thread; nothing was started
  }
  state_ = std::move(state);
  return true;
}

void Thread::Detach() { state_.reset(); }

uint32_t Thread::Id() const { return state_ ? state_->id : 0; }

bool Thread::WaitEnded(uint32_t milliseconds) {
  if (!state_) return true;
  std::unique_lock<std::mutex> hold(state_->mutex);
  return state_->changed.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                  [this] { return state_->ended; });
}

bool Thread::HasEnded() const {
  if (!state_) return true;
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->ended;
}

void Thread::Suspend() {
  if (!state_) return;
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->gate_closed = true;
}

void Thread::Resume() {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->gate_closed = false;
  }
  state_->changed.notify_all();
}

bool Thread::IsParked() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->parked;
}

void Thread::SetPriority(int level) {
  if (!state_) return;
  std::lock_guard<std::mutex> hold(state_->mutex);
  state_->priority = level;
  if (state_->running) ApplyNice(*state_);
}

int Thread::Priority() const {
  if (!state_) return kThreadPriorityNormal;
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->priority;
}

void PassGate() {
  Thread::State* state = t_current;
  if (!state) return;
  std::unique_lock<std::mutex> hold(state->mutex);
  if (!state->gate_closed) return;
  state->parked = true;
  state->changed.notify_all();
  state->changed.wait(hold, [state] { return !state->gate_closed; });
  state->parked = false;
}

bool IsManagedThread() { return t_current != nullptr; }

void ExitCurrentThread(uint32_t code) { throw ExitSignal{code}; }

}  // namespace plat
