// The Phy2D layer's pointer list: add-unique, order-keeping removal, storage
// grown 16 slots at a time. It never owns what it points to.
#pragma once
#include <algorithm>
#include <vector>

template <typename T>
class Phy2DPtrList {
 public:
  static constexpr int kGrowStep = 16;

  // Does nothing when the pointer is already in the list.
  void Add(T* item) {
    if (Contains(item)) return;
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + kGrowStep);
    items_.push_back(item);
  }
  // Removes the first occurrence; later items move down one place.
  void Remove(T* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
  }
  bool Contains(const T* item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }
  T* Get(int index) const { return items_[static_cast<size_t>(index)]; }
  T* Last() const { return items_.back(); }
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  T* const* Items() const { return items_.data(); }
  void Clear() { items_.clear(); }
  void Free() { std::vector<T*>().swap(items_); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T*> items_;
};
