// The signals worker threads post for the game thread: handlers listen by key
// and object, and each update dispatches what was posted since the last one,
// firing the game's signal event after the handlers of each.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class EventManager;
class QEN_Array;

using SignalCallback = void (*)(void* object, QEN_Array* arguments);

class GameSignals {
 public:
  // Each dispatched signal fires event on events.
  GameSignals(EventManager& events, int32_t event) : events_(events), event_(event) {}
  ~GameSignals() { Clear(); }
  GameSignals(const GameSignals&) = delete;
  GameSignals& operator=(const GameSignals&) = delete;

  // The handler keeps its own copy of arguments (an empty list for null).
  void AddHandler(int32_t key, SignalCallback callback, void* object, const QEN_Array* arguments);
  // A null callback removes every handler of the key and object.
  void RemoveHandler(int32_t key, SignalCallback callback, void* object);
  // Any thread.
  void Post(int32_t key, void* object);
  bool Posted() const { return posted_flag_; }
  // Game thread.
  void Dispatch();
  // Every handler and posted signal goes.
  void Clear();

 private:
  struct Handler {
    SignalCallback callback;
    void* object;
    QEN_Array* arguments;
    int32_t key;
    bool removed;
  };
  struct Signal {
    void* object;
    int32_t key;
  };
  EventManager& events_;
  const int32_t event_;
  // A callback may add or remove handlers: the dispatch holds the handler
  // lock, so the lock must let its holder in again.
  std::recursive_mutex handler_lock_;
  std::mutex posted_lock_;
  std::vector<Handler> handlers_;
  std::vector<Signal> posted_;
  std::atomic<bool> posted_flag_{false};
  int dispatching_ = 0;  // dispatches running, under the handler lock
};
