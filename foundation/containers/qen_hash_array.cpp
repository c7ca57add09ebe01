#include "foundation/containers/qen_hash_array.h"

#include <new>

#include "foundation/containers/container_lock.h"
#include "foundation/core/debug_assert.h"

namespace {

QEN_HashArrayEntry* ArrayEntryOf(const QEN_Array& list, uint32_t i) {
  return static_cast<QEN_HashArrayEntry*>(list.Get(static_cast<int32_t>(i)));
}

void* KeyAsValue(uint64_t key) { return reinterpret_cast<void*>(static_cast<uintptr_t>(key)); }

}  // namespace

// ---- QEN_HashArray ----

QEN_HashArray::~QEN_HashArray() { DropEntries(nullptr, nullptr, true); }

bool QEN_HashArray::OwnsBucket(const QEN_Array* bucket) const {
  for (const QEN_Array& own : buckets_) {
    if (&own == bucket) return true;
  }
  return false;
}

QEN_HashArrayEntry* QEN_HashArray::Add(uint64_t key, void* value) {
  auto* entry = new (std::nothrow) QEN_HashArrayEntry();
  if (!entry) return nullptr;
  QEN_Array* bucket = &buckets_[HashKey(key)];
  entry->key = key;
  entry->value = value ? value : KeyAsValue(key);
  entry->index = static_cast<int32_t>(ordered_.GetCount());
  entry->bucket = bucket;
  if (bucket->Push(entry) < 0) {
    delete entry;
    return nullptr;
  }
  if (ordered_.Push(entry) < 0) {
    bucket->Pop();
    delete entry;
    return nullptr;
  }
  return entry;
}

QEN_HashArrayEntry* QEN_HashArray::FindEntry(uint64_t key) const {
  const QEN_Array& bucket = buckets_[HashKey(key)];
  for (uint32_t i = 0; i < bucket.GetCount(); ++i) {
    QEN_HashArrayEntry* entry = ArrayEntryOf(bucket, i);
    if (entry->key == key) return entry;
  }
  return nullptr;
}

void* QEN_HashArray::Find(uint64_t key) const {
  QEN_HashArrayEntry* entry = FindEntry(key);
  return entry ? entry->value : nullptr;
}

int32_t QEN_HashArray::IndexOf(uint64_t key) const {
  QEN_HashArrayEntry* entry = FindEntry(key);
  return entry ? entry->index : -1;
}

QEN_HashArrayEntry* QEN_HashArray::GetEntryAt(int32_t n) const {
  QEN_DEBUG_ASSERT(n >= 0 && static_cast<uint32_t>(n) < ordered_.GetCount());
  return static_cast<QEN_HashArrayEntry*>(ordered_.Get(n));
}

void* QEN_HashArray::GetValueAt(int32_t n) const {
  QEN_HashArrayEntry* entry = GetEntryAt(n);
  return entry ? entry->value : nullptr;
}

QEN_HashArrayEntry* QEN_HashArray::GetFirst() const {
  return ordered_.IsEmpty() ? nullptr : ArrayEntryOf(ordered_, 0);
}

QEN_HashArrayEntry* QEN_HashArray::GetLast() const {
  uint32_t count = ordered_.GetCount();
  return count ? ArrayEntryOf(ordered_, count - 1) : nullptr;
}

bool QEN_HashArray::RemoveEntry(QEN_HashArrayEntry* entry, QEN_HashArrayCallback callback,
                                void* user_data) {
  // An entry of another table (a copy, say) is not ours to remove.
  if (!entry || !OwnsBucket(entry->bucket)) return false;
  int32_t in_bucket = entry->bucket->IndexOf(entry);
  if (in_bucket < 0) return false;
  int32_t position = entry->index;
  bool recorded = position >= 0 && static_cast<uint32_t>(position) < ordered_.GetCount() &&
                  ordered_.Get(position) == entry;
  if (!recorded) position = ordered_.IndexOf(entry);
  if (position >= 0) {
    for (uint32_t i = static_cast<uint32_t>(position); i < ordered_.GetCount(); ++i) {
      --ArrayEntryOf(ordered_, i)->index;
    }
    ordered_.RemoveAt(position);
  }
  entry->bucket->RemoveAt(in_bucket);
  if (callback) callback(entry->value, user_data);
  delete entry;
  return true;
}

bool QEN_HashArray::Remove(uint64_t key, QEN_HashArrayCallback callback, void* user_data) {
  const QEN_Array& bucket = buckets_[HashKey(key)];
  for (uint32_t i = bucket.GetCount(); i-- > 0;) {
    QEN_HashArrayEntry* entry = ArrayEntryOf(bucket, i);
    if (entry->key == key) return RemoveEntry(entry, callback, user_data);
  }
  return false;
}

void QEN_HashArray::RemoveKey(uint64_t key) {
  QEN_HashArrayEntry* entry = FindEntry(key);
  if (entry) RemoveEntry(entry);
}

bool QEN_HashArray::RemoveAt(int32_t n, QEN_HashArrayCallback callback, void* user_data) {
  return RemoveEntry(GetEntryAt(n), callback, user_data);
}

void QEN_HashArray::DropEntries(QEN_HashArrayCallback callback, void* user_data,
                                bool free_buffers) {
  for (QEN_Array& bucket : buckets_) {
    if (callback) {
      // Counts are read afresh: a callback may have removed entries itself.
      for (uint32_t i = 0; i < bucket.GetCount(); ++i)
        callback(ArrayEntryOf(bucket, i)->value, user_data);
    }
    for (uint32_t i = 0; i < bucket.GetCount(); ++i) delete ArrayEntryOf(bucket, i);
    if (free_buffers) {
      bucket.Free();
    } else {
      bucket.Clear();
    }
  }
  if (free_buffers) {
    ordered_.Free();
  } else {
    ordered_.Clear();
  }
}

void QEN_HashArray::Clear(QEN_HashArrayCallback callback, void* user_data) {
  DropEntries(callback, user_data, false);
}

void QEN_HashArray::Free(QEN_HashArrayCallback callback, void* user_data) {
  DropEntries(callback, user_data, true);
}

void QEN_HashArray::ForEach(QEN_HashArrayCallback callback, void* user_data, bool free) {
  if (callback) {
    for (uint32_t i = 0; i < ordered_.GetCount(); ++i) {
      QEN_HashArrayEntry* entry = ArrayEntryOf(ordered_, i);
      callback(entry ? entry->value : nullptr, user_data);
    }
  }
  if (free) DropEntries(nullptr, nullptr, true);
}

void QEN_HashArray::Compact() {
  for (QEN_Array& bucket : buckets_) bucket.Compact();
  ordered_.Compact();
}

QEN_HashArray& QEN_HashArray::operator=(const QEN_HashArray& other) {
  if (this == &other) return *this;
  DropEntries(nullptr, nullptr, false);
  // Pushing in insertion order rebuilds each bucket in its own (insertion) order.
  for (uint32_t i = 0; i < other.ordered_.GetCount(); ++i) {
    const QEN_HashArrayEntry* from = ArrayEntryOf(other.ordered_, i);
    if (!from) continue;
    auto* entry = new (std::nothrow) QEN_HashArrayEntry();
    if (!entry) continue;
    QEN_Array* bucket = &buckets_[HashKey(from->key)];
    entry->key = from->key;
    entry->value = from->value;
    entry->index = static_cast<int32_t>(ordered_.GetCount());
    entry->bucket = bucket;
    if (bucket->Push(entry) < 0) {
      delete entry;
      continue;
    }
    if (ordered_.Push(entry) < 0) {
      bucket->Pop();
      delete entry;
    }
  }
  return *this;
}

// ---- QEN_HashArrayCS ----

QEN_HashArrayCS::~QEN_HashArrayCS() {
  {
    ContainerLock hold(lock_);
    QEN_HashArray::Clear();
  }
  EnableLock(false);
}

QEN_HashArrayCS& QEN_HashArrayCS::operator=(const QEN_HashArrayCS& other) {
  if (this == &other) return *this;
  // Copy under the other's lock first: holding both locks at once could
  // deadlock against an assignment the other way round.
  QEN_HashArray copy;
  {
    ContainerLock hold(other.lock_);
    copy = other;
  }
  ContainerLock hold(lock_);
  QEN_HashArray::operator=(copy);
  return *this;
}

void QEN_HashArrayCS::EnableLock(bool on) { EnableContainerLock(lock_, on); }

QEN_HashArrayEntry* QEN_HashArrayCS::Add(uint64_t key, void* value) {
  ContainerLock hold(lock_);
  return QEN_HashArray::Add(key, value);
}

QEN_HashArrayEntry* QEN_HashArrayCS::FindEntry(uint64_t key) const {
  ContainerLock hold(lock_);
  return QEN_HashArray::FindEntry(key);
}

void* QEN_HashArrayCS::Find(uint64_t key) const {
  ContainerLock hold(lock_);
  return QEN_HashArray::Find(key);
}

int32_t QEN_HashArrayCS::IndexOf(uint64_t key) const {
  ContainerLock hold(lock_);
  return QEN_HashArray::IndexOf(key);
}

uint32_t QEN_HashArrayCS::GetCount() const {
  ContainerLock hold(lock_);
  return QEN_HashArray::GetCount();
}

QEN_HashArrayEntry* QEN_HashArrayCS::GetEntryAt(int32_t n) const {
  ContainerLock hold(lock_);
  return QEN_HashArray::GetEntryAt(n);
}

void* QEN_HashArrayCS::GetValueAt(int32_t n) const {
  ContainerLock hold(lock_);
  return QEN_HashArray::GetValueAt(n);
}

QEN_HashArrayEntry* QEN_HashArrayCS::GetFirst() const {
  ContainerLock hold(lock_);
  return QEN_HashArray::GetFirst();
}

QEN_HashArrayEntry* QEN_HashArrayCS::GetLast() const {
  ContainerLock hold(lock_);
  return QEN_HashArray::GetLast();
}

bool QEN_HashArrayCS::RemoveEntry(QEN_HashArrayEntry* entry, QEN_HashArrayCallback callback,
                                  void* user_data) {
  ContainerLock hold(lock_);
  return QEN_HashArray::RemoveEntry(entry, callback, user_data);
}

bool QEN_HashArrayCS::Remove(uint64_t key, QEN_HashArrayCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  return QEN_HashArray::Remove(key, callback, user_data);
}

void QEN_HashArrayCS::RemoveKey(uint64_t key) {
  ContainerLock hold(lock_);
  QEN_HashArray::RemoveKey(key);
}

bool QEN_HashArrayCS::RemoveAt(int32_t n, QEN_HashArrayCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  return QEN_HashArray::RemoveAt(n, callback, user_data);
}

void QEN_HashArrayCS::Clear(QEN_HashArrayCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  QEN_HashArray::Clear(callback, user_data);
}

void QEN_HashArrayCS::Free(QEN_HashArrayCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  QEN_HashArray::Free(callback, user_data);
}

void QEN_HashArrayCS::ForEach(QEN_HashArrayCallback callback, void* user_data, bool free) {
  ContainerLock hold(lock_);
  QEN_HashArray::ForEach(callback, user_data, free);
}

void QEN_HashArrayCS::Compact() {
  ContainerLock hold(lock_);
  QEN_HashArray::Compact();
}
