// A name held by many values and objects at once (a class's name in every
// pointer to its instances): one shared, counted copy per distinct text, so
// a holder costs a pointer and two holders of the same text compare by
// identity. The text is kept exactly (bytes, case and width).
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/qen_string.h"

class ScriptName {
 public:
  ScriptName() = default;
  // Implicit: a name is made wherever a text was stored before.
  ScriptName(const QEN_String& text) : entry_(Intern(text)) {}  // NOLINT(google-explicit-constructor)
  ScriptName(const ScriptName& other) noexcept : entry_(other.entry_) { Retain(entry_); }
  ScriptName(ScriptName&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  ~ScriptName() { Release(entry_); }

  ScriptName& operator=(const ScriptName& other) noexcept {
    if (entry_ != other.entry_) {
      Retain(other.entry_);
      Release(entry_);
      entry_ = other.entry_;
    }
    return *this;
  }
  ScriptName& operator=(ScriptName&& other) noexcept {
    if (this != &other) {
      Release(entry_);
      entry_ = other.entry_;
      other.entry_ = nullptr;
    }
    return *this;
  }
  ScriptName& operator=(const QEN_String& text) { return *this = ScriptName(text); }

  const QEN_String& Text() const { return entry_ ? entry_->text : Empty(); }
  operator const QEN_String&() const { return Text(); }  // NOLINT(google-explicit-constructor)
  const char* CStr() const { return Text().CStr(); }
  int GetLength() const { return Text().GetLength(); }
  bool IsEmpty() const { return Text().IsEmpty(); }
  bool IsWide() const { return Text().IsWide(); }
  // True when both hold exactly the same text.
  bool SameAs(const ScriptName& other) const { return entry_ == other.entry_; }

  // Distinct texts held now (for tests and statistics).
  static uint32_t CountShared();

 private:
  struct Entry : PooledObject {
    QEN_String text;
    std::atomic<uint32_t> holders{1};
    uint32_t hash = 0;
    Entry* next = nullptr;  // in its bucket
  };

  struct Table;
  static Table& TheTable();
  static Entry* Intern(const QEN_String& text);
  static void Retain(Entry* entry) {
    if (entry) entry->holders.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(Entry* entry) {
    if (!entry) return;
    // Only the last holder takes the table's lock: it may be found again
    // there until it leaves.
    uint32_t n = entry->holders.load(std::memory_order_relaxed);
    while (n > 1)
      if (entry->holders.compare_exchange_weak(n, n - 1, std::memory_order_release, std::memory_order_relaxed)) return;
    ReleaseLast(entry);
  }
  static void ReleaseLast(Entry* entry);

  // Never destroyed, as the table: names may be read while statics go.
  static const QEN_String& Empty();
  Entry* entry_ = nullptr;
};
