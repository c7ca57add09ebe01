// OS threads for the engine's worker objects: create a thread that runs at once,
// forget it, wait for its end with a time-out, hold it at a gate, and end the
// calling thread from deep inside its routine.
//
// POSIX cannot stop another thread pre-emptively, so Suspend is cooperative: it
// closes the thread's gate, and the thread parks the next time it passes
// PassGate() (the engine's workers pass it whenever they read their own flags).
// A thread busy elsewhere keeps running until its next gate.
#pragma once
#include <cstdint>
#include <memory>

namespace plat {

// The kernel's thread priority levels, with the values scripts and callers use.
enum ThreadPriority : int {
  kThreadPriorityIdle = -15,
  kThreadPriorityLowest = -2,
  kThreadPriorityBelowNormal = -1,
  kThreadPriorityNormal = 0,
  kThreadPriorityAboveNormal = 1,
  kThreadPriorityHighest = 2,
  kThreadPriorityTimeCritical = 15,
};

using ThreadEntry = uint32_t (*)(void* argument);

class Thread {
 public:
  Thread() = default;
  // Forgets a thread still attached; it keeps running.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts entry(argument) on a new thread, running at once. Forgets any thread
  // attached before. False when the system refuses a thread.
  bool Create(ThreadEntry entry, void* argument);
  // Forgets the thread without stopping or waiting for it.
  void Detach();
  bool IsAttached() const { return state_ != nullptr; }
  // Process-wide number given at creation; 0 when nothing is attached.
  uint32_t Id() const;

  // True when the thread has ended, waiting at most that long for it.
  bool WaitEnded(uint32_t milliseconds);
  bool HasEnded() const;

  void Suspend();
  void Resume();
  // True while the thread sits at its closed gate.
  bool IsParked() const;

  // Records the level and applies it as a nice value when the system lets us
  // (raising above the start level needs privileges; then only the record changes).
  void SetPriority(int level);
  int Priority() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Parks the calling thread while its gate is closed; nothing on a thread this
// layer did not create.
void PassGate();
// True when the calling thread was created by Thread::Create.
bool IsManagedThread();
// Ends the calling managed thread: unwinds its stack (destructors run) up to
// the thread's entry, which then returns. Call only when IsManagedThread().
[[noreturn]] void ExitCurrentThread(uint32_t code);

}  // namespace plat
