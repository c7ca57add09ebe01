// One kind of service object that scripts delete while its calls may still
// be on the stack: a deleted object leaves the list at once and waits in a
// queue until the game releases it (its release pass, or the final step).
// Listed objects are in the game's leak trace under the kind's label.
#pragma once
#include <algorithm>
#include <new>
#include <vector>

class QEN_ScriptContext;

// The current game's leak trace; nothing without a game.
void TraceDeferredObject(QEN_ScriptContext* context, const char* label, void* object);
void UntraceDeferredObject(void* object);

template <class T>
class DeferredObjects {
 public:
  explicit DeferredObjects(const char* label) : label_(label) {}
  ~DeferredObjects() { FreeAll(); }
  DeferredObjects(const DeferredObjects&) = delete;
  DeferredObjects& operator=(const DeferredObjects&) = delete;

  // A new object in the list; null when it cannot be made or gets no handle.
  template <class... Args>
  T* New(QEN_ScriptContext* context, Args... args) {
    T* object = new (std::nothrow) T(args...);
    if (object && !object->GetHandle()) {
      delete object;
      return nullptr;
    }
    if (!object) return nullptr;
    live_.push_back(object);
    TraceDeferredObject(context, label_, object);
    return object;
  }
  // False, and nothing queued, for an object not in the list.
  bool Queue(T* object) {
    auto it = std::find(live_.begin(), live_.end(), object);
    if (it == live_.end()) return false;
    live_.erase(it);
    queued_.push_back(object);
    UntraceDeferredObject(object);
    return true;
  }
  void ReleaseQueued() {
    std::vector<T*> due;
    due.swap(queued_);
    for (T* object : due) delete object;
  }
  // The final step: the queue, then whatever is still listed.
  void FreeAll() {
    ReleaseQueued();
    std::vector<T*> live;
    live.swap(live_);
    for (T* object : live) delete object;
  }
  size_t CountLive() const { return live_.size(); }
  size_t CountQueued() const { return queued_.size(); }

 private:
  const char* label_;
  std::vector<T*> live_;
  std::vector<T*> queued_;
};
