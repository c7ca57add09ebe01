#include "platform/quit_signal.h"

#include <atomic>
#include <csignal>

namespace plat {

namespace {

// Only lock-free atomics, signal() and raise() run inside the handler.
std::atomic<int> g_signals{0};
std::atomic<bool> g_requested{false};

void OnQuitSignal(int number) {
  if (g_signals.fetch_add(1) > 0) {
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  g_requested.store(true);
}

}  // namespace

void InstallQuitSignals() {
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls start again: waits see the request when they poll it.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool QuitRequested() { return g_requested.load(std::memory_order_relaxed); }

}  // namespace plat
