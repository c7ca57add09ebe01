#include "foundation/containers/qen_hash_table.h"

#include <cstring>
#include <new>

#include "foundation/containers/container_lock.h"
#include "foundation/core/debug_assert.h"

namespace {

constexpr uint32_t kBucketMask = QEN_HashTable::kBucketCount - 1;

// A key without a buffer takes part as the empty text.
const char* TextOf(const char* text) { return text ? text : ""; }

QEN_HashEntry* EntryOf(const QEN_Array& bucket, uint32_t i) {
  return static_cast<QEN_HashEntry*>(bucket.Get(static_cast<int32_t>(i)));
}

}  // namespace

uint32_t HashText(const char* text) {
  uint32_t h = 5381;
  for (const char* c = TextOf(text); *c; ++c) h = h * 33 + static_cast<unsigned char>(*c);
  return h;
}

uint32_t HashTextNoCase(const char* text) {
  const unsigned char* lower = LowerCaseTable();
  uint32_t h = 5381;
  for (const char* c = TextOf(text); *c; ++c) {
    h = h * 33 +
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(lower[static_cast<unsigned char>(*c)])));
  }
  return h;
}

// ---- QEN_HashTable ----

QEN_HashTable::~QEN_HashTable() { DropEntries(nullptr, nullptr, true); }

void QEN_HashTable::SetCaseSensitive(bool on) {
  case_sensitive_ = on;
  ++generation_;
  // Entries stay in their buckets; their sums follow the rule lookups use.
  for (QEN_Array& bucket : buckets_) {
    for (uint32_t i = 0; i < bucket.GetCount(); ++i) {
      QEN_HashEntry* entry = EntryOf(bucket, i);
      entry->hash = KeyHash(entry->key.GetText());
    }
  }
}

uint32_t QEN_HashTable::KeyHash(const char* key) const { return case_sensitive_ ? HashText(key) : HashTextNoCase(key); }

uint32_t QEN_HashTable::GetBucketIndex(const char* key) const { return KeyHash(key) & kBucketMask; }

bool QEN_HashTable::OwnsBucket(const QEN_Array* bucket) const {
  for (const QEN_Array& own : buckets_) {
    if (&own == bucket) return true;
  }
  return false;
}

QEN_HashEntry* QEN_HashTable::AddAt(const QEN_String& key, void* value, bool first) {
  uint32_t hash = KeyHash(key.GetText());
  QEN_Array* bucket = &buckets_[hash & kBucketMask];
  auto* entry = new (std::nothrow) QEN_HashEntry();
  if (!entry) return nullptr;
  entry->key = key;
  entry->value = value;
  entry->bucket = bucket;
  entry->hash = hash;
  // Most buckets of most tables (a function's locals, a class's members) hold
  // one or two entries: the first buffer is sized for that, later ones grow.
  if (bucket->GetCapacity() == 0) bucket->Reset(2);
  if ((first ? bucket->Insert(entry, 0) : bucket->Push(entry)) < 0) {
    delete entry;
    return nullptr;
  }
  ++count_;
  ++generation_;
  return entry;
}

QEN_HashEntry* QEN_HashTable::Add(const QEN_String& key, void* value) {
  return AddAt(key, value, false);
}

QEN_HashEntry* QEN_HashTable::AddFirst(const QEN_String& key, void* value) {
  return AddAt(key, value, true);
}

int QEN_HashTable::KeyEquals(const char* key, const QEN_HashEntry* entry) const {
  QEN_DEBUG_ASSERT(entry != nullptr);
  const char* a = TextOf(key);
  const char* b = TextOf(entry->key.GetText());
  // Keys are mostly looked up as they were written: the same bytes match
  // under either rule without folding each one.
  if (!case_sensitive_ && std::strcmp(a, b) == 0) return -1;
  int difference = case_sensitive_ ? TextCompare(a, b) : TextCompareNoCase(a, b);
  return difference == 0 ? -1 : 0;
}

QEN_HashEntry* QEN_HashTable::FindEntry(const char* key) const {
  if (!key || !*key) return nullptr;
  uint32_t hash = KeyHash(key);
  const QEN_Array& bucket = buckets_[hash & kBucketMask];
  for (uint32_t i = 0; i < bucket.GetCount(); ++i) {
    QEN_HashEntry* entry = EntryOf(bucket, i);
    if (KeyMatches(hash, key, entry)) return entry;
  }
  return nullptr;
}

void* QEN_HashTable::Find(const char* key) const {
  QEN_HashEntry* entry = FindEntry(key);
  return entry ? entry->value : nullptr;
}

QEN_HashEntry* QEN_HashTable::FindEntryByValue(const void* value) const {
  if (count_ == 0) return nullptr;
  for (uint32_t b = kBucketCount; b-- > 0;) {
    const QEN_Array& bucket = buckets_[b];
    for (uint32_t i = 0; i < bucket.GetCount(); ++i) {
      QEN_HashEntry* entry = EntryOf(bucket, i);
      if (entry->value == value) return entry;
    }
  }
  return nullptr;
}

bool QEN_HashTable::Locate(uint32_t n, uint32_t* bucket, uint32_t* before) const {
  if (n >= count_) return false;
  uint32_t skipped = 0;
  for (uint32_t b = 0; b < kBucketCount; ++b) {
    uint32_t size = buckets_[b].GetCount();
    if (n < skipped + size) {
      *bucket = b;
      *before = skipped;
      return true;
    }
    skipped += size;
  }
  return false;
}

QEN_HashEntry* QEN_HashTable::GetEntryAt(uint32_t n) const {
  uint32_t bucket, before;
  if (!Locate(n, &bucket, &before)) return nullptr;
  return EntryOf(buckets_[bucket], n - before);
}

void* QEN_HashTable::GetValueAt(uint32_t n) const {
  QEN_HashEntry* entry = GetEntryAt(n);
  return entry ? entry->value : nullptr;
}

int32_t QEN_HashTable::IndexOf(const char* key) const {
  uint32_t b = GetBucketIndex(key);
  const QEN_Array& bucket = buckets_[b];
  for (uint32_t i = 0; i < bucket.GetCount(); ++i) {
    if (!KeyEquals(key, EntryOf(bucket, i))) continue;
    uint32_t before = 0;
    for (uint32_t lower = 0; lower < b; ++lower) before += buckets_[lower].GetCount();
    return static_cast<int32_t>(before + i);
  }
  return -1;
}

QEN_Array* QEN_HashTable::GetEntries() const {
  auto* entries = new (std::nothrow) QEN_Array(count_, 8);
  if (!entries) return nullptr;
  for (const QEN_Array& bucket : buckets_) {
    for (uint32_t i = 0; i < bucket.GetCount(); ++i)
      entries->Push(bucket.Get(static_cast<int32_t>(i)));
  }
  return entries;
}

bool QEN_HashTable::RemoveEntry(QEN_HashEntry* entry, QEN_HashTableCallback callback,
                                void* user_data) {
  // An entry of another table (a copy, say) is not ours to remove.
  if (!entry || !OwnsBucket(entry->bucket)) return false;
  int32_t position = entry->bucket->IndexOf(entry);
  if (position < 0) return false;
  entry->bucket->RemoveAt(position);
  ++generation_;
  if (callback) callback(entry, entry->value, user_data);
  delete entry;
  --count_;
  return true;
}

bool QEN_HashTable::Remove(const char* key, QEN_HashTableCallback callback, void* user_data) {
  const QEN_Array& bucket = buckets_[GetBucketIndex(key)];
  for (uint32_t i = bucket.GetCount(); i-- > 0;) {
    QEN_HashEntry* entry = EntryOf(bucket, i);
    if (KeyEquals(key, entry)) return RemoveEntry(entry, callback, user_data);
  }
  return false;
}

bool QEN_HashTable::RemoveAt(uint32_t n, QEN_HashTableCallback callback, void* user_data) {
  QEN_HashEntry* entry = GetEntryAt(n);
  return entry && RemoveEntry(entry, callback, user_data);
}

void QEN_HashTable::DropEntries(QEN_HashTableCallback callback, void* user_data,
                                bool free_buffers) {
  ++generation_;
  for (QEN_Array& bucket : buckets_) {
    if (callback) {
      // Counts are read afresh: a callback may have removed entries itself.
      for (uint32_t i = bucket.GetCount(); i-- > 0;) {
        if (i >= bucket.GetCount()) continue;
        QEN_HashEntry* entry = EntryOf(bucket, i);
        callback(entry, entry->value, user_data);
      }
    }
    for (uint32_t i = 0; i < bucket.GetCount(); ++i) delete EntryOf(bucket, i);
    if (free_buffers) {
      bucket.Free();
    } else {
      bucket.Clear();
    }
  }
  count_ = 0;
}

void QEN_HashTable::Clear(QEN_HashTableCallback callback, void* user_data) {
  if (count_ == 0) return;
  DropEntries(callback, user_data, false);
}

void QEN_HashTable::Free(QEN_HashTableCallback callback, void* user_data) {
  DropEntries(callback, user_data, true);
}

void QEN_HashTable::Compact() {
  if (count_ == 0) return;
  for (QEN_Array& bucket : buckets_) bucket.Compact();
}

QEN_HashTable& QEN_HashTable::operator=(const QEN_HashTable& other) {
  if (this == &other) return *this;
  Clear();
  case_sensitive_ = other.case_sensitive_;
  ++generation_;
  for (uint32_t b = 0; b < kBucketCount; ++b) {
    const QEN_Array& source = other.buckets_[b];
    for (uint32_t i = 0; i < source.GetCount(); ++i) {
      const QEN_HashEntry* from = EntryOf(source, i);
      auto* entry = new (std::nothrow) QEN_HashEntry();
      if (!entry) continue;
      entry->key = from->key;
      entry->value = from->value;
      entry->bucket = &buckets_[b];
      entry->hash = from->hash;
      if (buckets_[b].Push(entry) < 0) {
        delete entry;
        continue;
      }
      ++count_;
    }
  }
  return *this;
}

void QEN_HashTable::BeginIteration() {
  cursor_bucket_ = 0;
  cursor_before_ = 0;
  cursor_position_ = 0;
}

QEN_HashEntry* QEN_HashTable::Next() {
  // Located afresh each time, so removals between calls never leave the cursor
  // pointing past a bucket's end.
  if (!Locate(cursor_position_, &cursor_bucket_, &cursor_before_)) return nullptr;
  return EntryOf(buckets_[cursor_bucket_], cursor_position_++ - cursor_before_);
}

// ---- QEN_HashTableCS ----

QEN_HashTableCS::~QEN_HashTableCS() {
  {
    ContainerLock hold(lock_);
    QEN_HashTable::Clear();
  }
  EnableLock(false);
}

QEN_HashTableCS& QEN_HashTableCS::operator=(const QEN_HashTableCS& other) {
  if (this == &other) return *this;
  // Copy the other table under its lock first: holding both locks at once could
  // deadlock against an assignment the other way round.
  QEN_HashTable copy;
  {
    ContainerLock hold(other.lock_);
    copy = other;
  }
  ContainerLock hold(lock_);
  QEN_HashTable::operator=(copy);
  return *this;
}

void QEN_HashTableCS::EnableLock(bool on) { EnableContainerLock(lock_, on); }

void QEN_HashTableCS::SetCaseSensitive(bool on) {
  ContainerLock hold(lock_);
  QEN_HashTable::SetCaseSensitive(on);
}

bool QEN_HashTableCS::IsCaseSensitive() const {
  ContainerLock hold(lock_);
  return QEN_HashTable::IsCaseSensitive();
}

uint32_t QEN_HashTableCS::GetBucketIndex(const char* key) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::GetBucketIndex(key);
}

QEN_Array* QEN_HashTableCS::GetBucket(const QEN_String& key) {
  ContainerLock hold(lock_);
  return QEN_HashTable::GetBucket(key);
}

QEN_HashEntry* QEN_HashTableCS::Add(const QEN_String& key, void* value) {
  ContainerLock hold(lock_);
  return QEN_HashTable::Add(key, value);
}

QEN_HashEntry* QEN_HashTableCS::AddFirst(const QEN_String& key, void* value) {
  ContainerLock hold(lock_);
  return QEN_HashTable::AddFirst(key, value);
}

QEN_HashEntry* QEN_HashTableCS::FindEntry(const char* key) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::FindEntry(key);
}

void* QEN_HashTableCS::Find(const char* key) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::Find(key);
}

int QEN_HashTableCS::KeyEquals(const char* key, const QEN_HashEntry* entry) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::KeyEquals(key, entry);
}

QEN_HashEntry* QEN_HashTableCS::FindEntryByValue(const void* value) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::FindEntryByValue(value);
}

QEN_HashEntry* QEN_HashTableCS::GetEntryAt(uint32_t n) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::GetEntryAt(n);
}

void* QEN_HashTableCS::GetValueAt(uint32_t n) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::GetValueAt(n);
}

int32_t QEN_HashTableCS::IndexOf(const char* key) const {
  ContainerLock hold(lock_);
  return QEN_HashTable::IndexOf(key);
}

QEN_Array* QEN_HashTableCS::GetEntries() const {
  ContainerLock hold(lock_);
  return QEN_HashTable::GetEntries();
}

bool QEN_HashTableCS::RemoveEntry(QEN_HashEntry* entry, QEN_HashTableCallback callback,
                                  void* user_data) {
  ContainerLock hold(lock_);
  return QEN_HashTable::RemoveEntry(entry, callback, user_data);
}

bool QEN_HashTableCS::Remove(const char* key, QEN_HashTableCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  return QEN_HashTable::Remove(key, callback, user_data);
}

bool QEN_HashTableCS::RemoveAt(uint32_t n, QEN_HashTableCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  return QEN_HashTable::RemoveAt(n, callback, user_data);
}

void QEN_HashTableCS::Clear(QEN_HashTableCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  QEN_HashTable::Clear(callback, user_data);
}

void QEN_HashTableCS::Free(QEN_HashTableCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  QEN_HashTable::Free(callback, user_data);
}

void QEN_HashTableCS::Compact() {
  ContainerLock hold(lock_);
  QEN_HashTable::Compact();
}

void QEN_HashTableCS::BeginIteration() {
  ContainerLock hold(lock_);
  QEN_HashTable::BeginIteration();
}

QEN_HashEntry* QEN_HashTableCS::Next() {
  ContainerLock hold(lock_);
  return QEN_HashTable::Next();
}

uint32_t QEN_HashTableCS::GetCount() const {
  ContainerLock hold(lock_);
  return QEN_HashTable::GetCount();
}
