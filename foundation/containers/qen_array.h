// The engine's growable array of untyped pointers, and its variant with an
// optional lock for lists shared between threads. Neither owns its items: the
// owner frees them, usually through the callback of Clear, Free or ForEach.
//
// A full array grows by its grow step or by half its capacity, whichever is
// more: small arrays stay small, long runs of pushes stay linear.
// Indexes are taken unchecked; callers pass indexes in range (a debug build
// stops on one that is not, see QEN_DEBUG_ASSERT).
#pragma once
#include <cstdint>

#include "foundation/core/debug_assert.h"

class CriticalSection;

// Clear, Free, ForEach and RemoveIf call it with each item; ForEach returns the
// last result, RemoveIf removes the items it answers non-zero for.
using QEN_ArrayCallback = int (*)(void* item, void* user_data);
using QEN_ArrayPredicate = int (*)(void* item);
// Receives pointers to two item slots, as the C library's quicksort does.
using QEN_ArrayCompare = int (*)(const void* a, const void* b);

class QEN_Array {
 public:
  // A buffer never reaches this many slots.
  static constexpr uint32_t kMaxCapacity = 1u << 30;

  QEN_Array() = default;
  QEN_Array(uint32_t capacity, int32_t grow_step);
  QEN_Array(const QEN_Array& other);
  // Takes the buffer over as it is (returning arrays by value keeps them intact).
  QEN_Array(QEN_Array&& other) noexcept;
  virtual ~QEN_Array();
  QEN_Array& operator=(const QEN_Array& other);
  QEN_Array operator+(const QEN_Array& other) const;
  bool operator==(const QEN_Array& other) const;
  bool operator!=(const QEN_Array& other) const { return !(*this == other); }

  bool Grow();
  // Push, Pop, Get and a plain Clear sit on the interpreter's every step: inline.
  int32_t Push(void* item) {
    if (count_ == capacity_ && !Grow()) return -1;
    items_[count_] = item;
    return static_cast<int32_t>(count_++);
  }
  int32_t Add(void* item) { return Push(item); }
  int32_t Insert(void* item, int32_t index);
  int32_t InsertAfter(void* item, int32_t index);
  bool Append(const QEN_Array& other);
  int32_t Set(int32_t index, void* item);
  void Swap(int32_t i, int32_t j);
  void RemoveAt(int32_t index);
  void RemoveRange(int32_t first, int32_t last);
  int32_t Remove(void* item);
  int32_t IndexOf(const void* item) const;
  void* FindIf(QEN_ArrayPredicate predicate, int32_t* index_out) const;
  void* Pop() { return count_ == 0 ? nullptr : items_[--count_]; }
  void* PopFront();
  bool IsEmpty() const { return count_ == 0; }
  void Reverse();
  // Sorts the first n items, all of them when n is 0.
  void Sort(QEN_ArrayCompare compare, uint32_t n = 0);
  void Clear() { count_ = 0; }
  void Clear(QEN_ArrayCallback callback, void* user_data = nullptr);
  void Free(QEN_ArrayCallback callback = nullptr, void* user_data = nullptr);
  void RemoveIf(QEN_ArrayCallback predicate, void* user_data = nullptr);
  int ForEach(QEN_ArrayCallback callback, void* user_data = nullptr, bool free = false);
  bool Compact();
  void Reset(uint32_t capacity);

  uint32_t GetCount() const { return count_; }
  uint32_t GetCapacity() const { return capacity_; }
  int32_t GetGrowStep() const { return grow_step_; }
  void* Get(int32_t index) const {
    QEN_DEBUG_ASSERT(index >= 0 && static_cast<uint32_t>(index) < count_);
    return items_[index];
  }
  void* operator[](int32_t index) const { return Get(index); }
  // The buffer itself, for callers that walk it; null while the capacity is 0.
  void** GetItems() const { return items_; }

 private:
  bool Reallocate(uint32_t capacity);
  void CopyFrom(const QEN_Array& other);
  void ReleaseBuffer();

  uint32_t count_ = 0;
  int32_t grow_step_ = 8;
  uint32_t capacity_ = 0;
  void** items_ = nullptr;
};

// The same operations, each holding the array's lock (when it has one) for its
// whole run; callbacks run under the lock and may call the same array again.
// Sequences of calls are not atomic as a whole: a consumer takes items with the
// single operations Pop or PopFront, which return null once the array is empty.
class QEN_ArrayCS : public QEN_Array {
 public:
  QEN_ArrayCS() = default;
  QEN_ArrayCS(uint32_t capacity, int32_t grow_step) : QEN_Array(capacity, grow_step) {}
  // The copy starts without a lock.
  QEN_ArrayCS(const QEN_ArrayCS& other);
  ~QEN_ArrayCS() override;
  QEN_ArrayCS& operator=(const QEN_ArrayCS& other);
  QEN_Array operator+(const QEN_ArrayCS& other) const;
  bool operator==(const QEN_ArrayCS& other) const;
  bool operator!=(const QEN_ArrayCS& other) const { return !(*this == other); }

  void EnableLock(bool on);
  bool HasLock() const { return lock_ != nullptr; }

  bool Grow();
  int32_t Push(void* item);
  int32_t Add(void* item) { return Push(item); }
  int32_t Insert(void* item, int32_t index);
  int32_t InsertAfter(void* item, int32_t index);
  bool Append(const QEN_Array& other);
  int32_t Set(int32_t index, void* item);
  void Swap(int32_t i, int32_t j);
  void RemoveAt(int32_t index);
  void RemoveRange(int32_t first, int32_t last);
  int32_t Remove(void* item);
  int32_t IndexOf(const void* item) const;
  void* FindIf(QEN_ArrayPredicate predicate, int32_t* index_out) const;
  void* Pop();
  void* PopFront();
  bool IsEmpty() const;
  void Reverse();
  void Sort(QEN_ArrayCompare compare, uint32_t n = 0);
  void Clear(QEN_ArrayCallback callback = nullptr, void* user_data = nullptr);
  void Free(QEN_ArrayCallback callback = nullptr, void* user_data = nullptr);
  void RemoveIf(QEN_ArrayCallback predicate, void* user_data = nullptr);
  int ForEach(QEN_ArrayCallback callback, void* user_data = nullptr, bool free = false);
  bool Compact();
  void Reset(uint32_t capacity);

  void* Get(int32_t index) const;
  void* operator[](int32_t index) const { return Get(index); }
  uint32_t GetCount() const;
  uint32_t GetCapacity() const;
  // Null when the array is empty.
  void* GetFirst() const;
  void* GetLast() const;

 private:
  QEN_Array Snapshot() const;

  CriticalSection* lock_ = nullptr;
};
