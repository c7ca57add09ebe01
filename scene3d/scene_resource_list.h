// One of a scene's resource lists: one entry per reference the scene took,
// locked per operation because the mesh loader and the route planner reach
// the lists from their own threads.
#pragma once
#include <algorithm>
#include <mutex>
#include <vector>

template <typename T>
class SceneResourceList {
 public:
  void Push(T* item) {
    std::lock_guard<std::mutex> guard(lock_);
    items_.push_back(item);
  }
  // Removes the first entry equal to item; false when there is none.
  bool RemoveFirst(T* item) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  // Removes every entry equal to item; how many there were.
  size_t RemoveAll(T* item) {
    std::lock_guard<std::mutex> guard(lock_);
    size_t before = items_.size();
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    return before - items_.size();
  }
  bool Contains(T* item) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::find(items_.begin(), items_.end(), item) != items_.end();
  }
  std::vector<T*> Snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_;
  }
  T* PopBack() {
    std::lock_guard<std::mutex> guard(lock_);
    if (items_.empty()) return nullptr;
    T* item = items_.back();
    items_.pop_back();
    return item;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size();
  }
  bool Empty() const { return Count() == 0; }

 private:
  mutable std::mutex lock_;
  std::vector<T*> items_;
};
