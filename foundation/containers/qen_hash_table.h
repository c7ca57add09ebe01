// Text-keyed table of untyped values: 32 fixed buckets, keys compared exactly or
// ignoring ASCII case. Duplicate keys are kept (the oldest is found first).
// The table owns its entries and their key copies, never the values.
//
// Positions (GetEntryAt, IndexOf, RemoveAt, Next) count in bucket order: all of
// bucket 0, then bucket 1, and so on. Removing an entry shifts every later
// position down by one, so a walk that removes goes from the last position to
// the first, or works on the array GetEntries returns.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/qen_string.h"

class CriticalSection;

// The handle-table kind of the scripts' dictionaries: text-keyed tables of
// script values, registered by their table.
constexpr uint64_t kScriptDictionaryTypeMask = 1ull << 48;

// Tables of names (a class's members, a function's locals) hold thousands.
struct QEN_HashEntry : PooledObject {
  QEN_String key;
  void* value = nullptr;
  QEN_Array* bucket = nullptr;  // the bucket of the owning table that holds it
  uint32_t hash = 0;            // the key's sum under the table's rule (KeyHash)
};

// Called for an entry that is being removed, before it is deleted.
using QEN_HashTableCallback = void (*)(QEN_HashEntry* entry, void* value, void* user_data);

// The bucket sums over C texts: bytes taken unsigned, or folded to lower case
// and taken signed; null hashes as the empty text.
uint32_t HashText(const char* text);
uint32_t HashTextNoCase(const char* text);

class QEN_HashTable {
 public:
  static constexpr uint32_t kBucketCount = 32;

  QEN_HashTable() = default;
  ~QEN_HashTable();
  QEN_HashTable(const QEN_HashTable&) = delete;
  QEN_HashTable& operator=(const QEN_HashTable& other);

  // Set before the first Add: entries keep the bucket chosen when they went in.
  void SetCaseSensitive(bool on);
  bool IsCaseSensitive() const { return case_sensitive_; }

  // The key's sum under the table's rule; its low bits are the bucket index.
  uint32_t KeyHash(const char* key) const;
  uint32_t GetBucketIndex(const char* key) const;
  uint32_t GetBucketIndex(const QEN_String& key) const { return GetBucketIndex(key.GetText()); }
  QEN_Array* GetBucket(const QEN_String& key) { return &buckets_[GetBucketIndex(key)]; }
  QEN_Array* GetBucketOfHash(uint32_t hash) { return &buckets_[hash & (kBucketCount - 1)]; }

  // Null only when memory runs out.
  QEN_HashEntry* Add(const QEN_String& key, void* value);
  QEN_HashEntry* AddFirst(const QEN_String& key, void* value);

  QEN_HashEntry* FindEntry(const char* key) const;
  QEN_HashEntry* FindEntry(const QEN_String& key) const { return FindEntry(key.GetText()); }
  void* Find(const char* key) const;
  void* Find(const QEN_String& key) const { return Find(key.GetText()); }
  // -1 when the key matches the entry's key under the table's rule, else 0. The
  // entry is taken unchecked: callers pass one they hold, never null.
  int KeyEquals(const char* key, const QEN_HashEntry* entry) const;
  int KeyEquals(const QEN_String& key, const QEN_HashEntry* entry) const {
    return KeyEquals(key.GetText(), entry);
  }
  // KeyEquals for a key whose KeyHash is hash: an entry of another sum is
  // passed over without comparing texts (equal keys have equal sums).
  bool KeyMatches(uint32_t hash, const char* key, const QEN_HashEntry* entry) const {
    return entry->hash == hash && KeyEquals(key, entry) != 0;
  }
  // Of the first matches of each bucket, the one in the highest-numbered bucket.
  QEN_HashEntry* FindEntryByValue(const void* value) const;
  QEN_HashEntry* GetEntryAt(uint32_t n) const;
  void* GetValueAt(uint32_t n) const;
  int32_t IndexOf(const char* key) const;
  int32_t IndexOf(const QEN_String& key) const { return IndexOf(key.GetText()); }
  // A new array of the entries in bucket order; the caller deletes the array
  // (not the entries). Null when memory runs out.
  QEN_Array* GetEntries() const;

  bool RemoveEntry(QEN_HashEntry* entry, QEN_HashTableCallback callback = nullptr,
                   void* user_data = nullptr);
  // Removes the newest entry of the key.
  bool Remove(const char* key, QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  bool Remove(const QEN_String& key, QEN_HashTableCallback callback = nullptr,
              void* user_data = nullptr) {
    return Remove(key.GetText(), callback, user_data);
  }
  bool RemoveAt(uint32_t n, QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  // Callbacks run bucket by bucket, from each bucket's last entry to its first.
  void Clear(QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  void Free(QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  void Compact();

  void BeginIteration();
  // The entry at the cursor, then the cursor moves on; null at the end.
  QEN_HashEntry* Next();

  uint32_t GetCount() const { return count_; }
  // Changes with every entry added or removed and every change of rule: an
  // index kept beside the table is current while this is what it saw.
  uint64_t GetGeneration() const { return generation_; }

 private:
  QEN_HashEntry* AddAt(const QEN_String& key, void* value, bool first);
  bool OwnsBucket(const QEN_Array* bucket) const;
  // The bucket holding position n and the entries before that bucket.
  bool Locate(uint32_t n, uint32_t* bucket, uint32_t* before) const;
  void DropEntries(QEN_HashTableCallback callback, void* user_data, bool free_buffers);

  uint32_t count_ = 0;
  uint64_t generation_ = 0;
  bool case_sensitive_ = true;
  QEN_Array buckets_[kBucketCount];
  uint32_t cursor_bucket_ = 0;
  uint32_t cursor_before_ = 0;
  uint32_t cursor_position_ = 0;
};

// The same operations, each holding the table's lock (when it has one) for its
// whole run; callbacks run under the lock.
class QEN_HashTableCS : public QEN_HashTable {
 public:
  QEN_HashTableCS() = default;
  ~QEN_HashTableCS();
  QEN_HashTableCS(const QEN_HashTableCS&) = delete;
  QEN_HashTableCS& operator=(const QEN_HashTableCS& other);

  void EnableLock(bool on);
  bool HasLock() const { return lock_ != nullptr; }

  void SetCaseSensitive(bool on);
  bool IsCaseSensitive() const;
  uint32_t GetBucketIndex(const char* key) const;
  uint32_t GetBucketIndex(const QEN_String& key) const { return GetBucketIndex(key.GetText()); }
  QEN_Array* GetBucket(const QEN_String& key);
  QEN_HashEntry* Add(const QEN_String& key, void* value);
  QEN_HashEntry* AddFirst(const QEN_String& key, void* value);
  QEN_HashEntry* FindEntry(const char* key) const;
  QEN_HashEntry* FindEntry(const QEN_String& key) const { return FindEntry(key.GetText()); }
  void* Find(const char* key) const;
  void* Find(const QEN_String& key) const { return Find(key.GetText()); }
  int KeyEquals(const char* key, const QEN_HashEntry* entry) const;
  int KeyEquals(const QEN_String& key, const QEN_HashEntry* entry) const {
    return KeyEquals(key.GetText(), entry);
  }
  QEN_HashEntry* FindEntryByValue(const void* value) const;
  QEN_HashEntry* GetEntryAt(uint32_t n) const;
  void* GetValueAt(uint32_t n) const;
  int32_t IndexOf(const char* key) const;
  int32_t IndexOf(const QEN_String& key) const { return IndexOf(key.GetText()); }
  QEN_Array* GetEntries() const;
  bool RemoveEntry(QEN_HashEntry* entry, QEN_HashTableCallback callback = nullptr,
                   void* user_data = nullptr);
  bool Remove(const char* key, QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  bool Remove(const QEN_String& key, QEN_HashTableCallback callback = nullptr,
              void* user_data = nullptr) {
    return Remove(key.GetText(), callback, user_data);
  }
  // Finds and removes under one hold of the lock, so no other thread can remove
  // the entry in between.
  bool RemoveAt(uint32_t n, QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  void Clear(QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  void Free(QEN_HashTableCallback callback = nullptr, void* user_data = nullptr);
  void Compact();
  void BeginIteration();
  QEN_HashEntry* Next();
  uint32_t GetCount() const;

 private:
  CriticalSection* lock_ = nullptr;
};
