// Number-keyed table of untyped values that also keeps its entries in insertion
// order, so it is both a dictionary and a list. Keys are 64-bit so that object
// addresses can serve as keys; ids and handles fit unchanged. Duplicate keys are
// kept (the oldest is found first). The table owns its entries, never the values.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"

class CriticalSection;

struct QEN_HashArrayEntry {
  uint64_t key = 0;
  void* value = nullptr;
  int32_t index = 0;            // position in the ordered list
  QEN_Array* bucket = nullptr;  // the bucket of the owning table that holds it
};

// Clear, Free, ForEach and the removals call it with (value, user data).
using QEN_HashArrayCallback = QEN_ArrayCallback;

class QEN_HashArray {
 public:
  static constexpr uint32_t kBucketCount = 256;
  static constexpr uint64_t kTypeMask = 1ull << 46;

  QEN_HashArray() = default;
  ~QEN_HashArray();
  QEN_HashArray(const QEN_HashArray&) = delete;
  QEN_HashArray& operator=(const QEN_HashArray& other);

  uint64_t GetTypeMask() const { return type_mask_; }
  // The XOR of the key's lowest and third bytes.
  static uint32_t HashKey(uint64_t key) {
    return static_cast<uint32_t>((key ^ (key >> 16)) & 0xFF);
  }

  // A null value stores the key itself as the value. Null only when memory runs out.
  QEN_HashArrayEntry* Add(uint64_t key, void* value);
  QEN_HashArrayEntry* FindEntry(uint64_t key) const;
  void* Find(uint64_t key) const;
  int32_t IndexOf(uint64_t key) const;
  uint32_t GetCount() const { return ordered_.GetCount(); }
  // Positions are taken unchecked: callers pass positions below the count (a
  // debug build stops on one that is not). RemoveAt takes its position the same way.
  QEN_HashArrayEntry* GetEntryAt(int32_t n) const;
  void* GetValueAt(int32_t n) const;
  // Null when the table is empty.
  QEN_HashArrayEntry* GetFirst() const;
  QEN_HashArrayEntry* GetLast() const;

  bool RemoveEntry(QEN_HashArrayEntry* entry, QEN_HashArrayCallback callback = nullptr,
                   void* user_data = nullptr);
  // Removes the newest entry of the key.
  bool Remove(uint64_t key, QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  // Removes the oldest entry of the key, without a callback.
  void RemoveKey(uint64_t key);
  bool RemoveAt(int32_t n, QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  void Clear(QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  void Free(QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  // Insertion order; with free set the table is then emptied and its buffers freed.
  void ForEach(QEN_HashArrayCallback callback, void* user_data = nullptr, bool free = false);
  void Compact();

 private:
  bool OwnsBucket(const QEN_Array* bucket) const;
  void DropEntries(QEN_HashArrayCallback callback, void* user_data, bool free_buffers);

  uint64_t type_mask_ = kTypeMask;
  QEN_Array ordered_;
  QEN_Array buckets_[kBucketCount];
};

// The same operations, each holding the table's lock (when it has one) for its
// whole run; callbacks run under the lock.
class QEN_HashArrayCS : public QEN_HashArray {
 public:
  QEN_HashArrayCS() = default;
  ~QEN_HashArrayCS();
  QEN_HashArrayCS(const QEN_HashArrayCS&) = delete;
  QEN_HashArrayCS& operator=(const QEN_HashArrayCS& other);

  void EnableLock(bool on);
  bool HasLock() const { return lock_ != nullptr; }

  QEN_HashArrayEntry* Add(uint64_t key, void* value);
  QEN_HashArrayEntry* FindEntry(uint64_t key) const;
  void* Find(uint64_t key) const;
  int32_t IndexOf(uint64_t key) const;
  uint32_t GetCount() const;
  QEN_HashArrayEntry* GetEntryAt(int32_t n) const;
  void* GetValueAt(int32_t n) const;
  QEN_HashArrayEntry* GetFirst() const;
  QEN_HashArrayEntry* GetLast() const;
  bool RemoveEntry(QEN_HashArrayEntry* entry, QEN_HashArrayCallback callback = nullptr,
                   void* user_data = nullptr);
  bool Remove(uint64_t key, QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  void RemoveKey(uint64_t key);
  // Finds and removes under one hold of the lock, so no other thread can remove
  // the entry in between.
  bool RemoveAt(int32_t n, QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  void Clear(QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  void Free(QEN_HashArrayCallback callback = nullptr, void* user_data = nullptr);
  void ForEach(QEN_HashArrayCallback callback, void* user_data = nullptr, bool free = false);
  void Compact();

 private:
  CriticalSection* lock_ = nullptr;
};
