// QEN_ScriptList: the payload of the two list types. A TYPE_LIST list holds
// expression nodes (a list literal not yet evaluated), a TYPE_LIST_VALUES list
// holds values; script calls pass their arguments as a value list too.
// The list never frees its items: the value that holds it does.
//
// A value list may keep an int item that the compact form appended as a
// tagged word instead of a value: a long list of numbers then costs a word
// per item. The value is made the first time something asks for one, and
// replaces the word, so later readers and writers all see that one value.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_type.h"

class Buffer;
class QEN_ScriptContext;
class QEN_ScriptExpression;
class QEN_ScriptValue;

class QEN_ScriptList {
 public:
  static constexpr uint32_t kKindWord = 16;

  QEN_ScriptList() = default;
  explicit QEN_ScriptList(const QEN_ScriptType& element_type);
  // Copies share the item pointers.
  QEN_ScriptList(const QEN_ScriptList& other);
  QEN_ScriptList& operator=(const QEN_ScriptList& other);
  ~QEN_ScriptList() = default;

  uint32_t GetCount() const { return items_.GetCount(); }
  // The value of item i (made now for a compact item); null past the count.
  QEN_ScriptValue* GetValue(uint32_t i) const {
    if (i >= items_.GetCount()) return nullptr;
    void* item = items_.Get(static_cast<int32_t>(i));
    return IsCompact(item) ? MakeValue(i) : static_cast<QEN_ScriptValue*>(item);
  }
  QEN_ScriptExpression* GetExpression(uint32_t i) const;
  int32_t Push(void* item) { return items_.Push(item); }
  int32_t Insert(void* item, uint32_t at) { return items_.Insert(item, static_cast<int32_t>(at)); }
  // Replaces item i of an expression list, returning the old one.
  QEN_ScriptExpression* SetExpression(uint32_t i, QEN_ScriptExpression* item);
  // Takes item i (in range) out: its value for the caller to release, null
  // for a compact item, which holds nothing to release.
  QEN_ScriptValue* Take(uint32_t i);
  void Reverse() { items_.Reverse(); }
  // Empties the list without releasing anything (its items moved elsewhere).
  void Forget() {
    items_.Clear();
    compact_ = false;
  }
  // Releases the item values (a compact item has none) and empties the list.
  void ReleaseValues();
  // Deletes the items of an expression list and empties it.
  void DeleteExpressions();
  // Calls f on every item that is a value (a compact item is none, an empty
  // item is skipped); false as soon as f gives false.
  template <class F>
  bool EveryValue(F&& f) const {
    for (uint32_t i = 0; i < items_.GetCount(); ++i) {
      void* item = items_.Get(static_cast<int32_t>(i));
      if (item && !IsCompact(item) && !f(static_cast<QEN_ScriptValue*>(item))) return false;
    }
    return true;
  }
  // The list changes owner: values made later for its compact items belong
  // to the given context.
  void SetCompactContext(QEN_ScriptContext* context) {
    if (compact_) compact_context_ = context;
  }
  // The item array itself, every item a pointer: compact items become values
  // first. For code that walks or hands on the raw array.
  QEN_Array& Items() {
    if (compact_) MakeValues();
    return items_;
  }
  const QEN_Array& Items() const {
    if (compact_) MakeValues();
    return items_;
  }

  // A compact int item at the end of a value list, whose value, once made,
  // belongs to the context (and has the list-element mark when marked);
  // false (nothing done) when the list keeps items of another context that way.
  bool PushCompactInt(int32_t n, QEN_ScriptContext* context, bool marked = false) {
    if (compact_ && context != compact_context_) return false;
    auto word = (static_cast<uintptr_t>(static_cast<uint32_t>(n)) << 32) | kCompactTag | (marked ? kCompactMarked : 0);
    // A push that cannot grow the array loses the item, as a value's would.
    if (items_.Push(reinterpret_cast<void*>(word)) < 0) return true;
    compact_ = true;
    compact_context_ = context;
    return true;
  }
  // The int of compact item i (in range), marking it read as an indexed read
  // marks a value item; false, nothing touched, for a value item.
  bool ReadCompactInt(uint32_t i, int32_t* out) {
    void** slot = items_.GetItems() + i;
    auto word = reinterpret_cast<uintptr_t>(*slot);
    if (!(word & kCompactTag)) return false;
    *out = CompactInt(word);
    *slot = reinterpret_cast<void*>(word | kCompactMarked);
    return true;
  }

  // The int of compact item i (in range) and whether it has the mark, read
  // without marking it; false for a value item.
  bool PeekCompactInt(uint32_t i, int32_t* out, bool* marked) const {
    auto word = reinterpret_cast<uintptr_t>(items_.Get(static_cast<int32_t>(i)));
    if (!(word & kCompactTag)) return false;
    *out = CompactInt(word);
    *marked = (word & kCompactMarked) != 0;
    return true;
  }

  // Typed access to the items of a value list; an index at or past the count
  // gives the neutral result.
  uint8_t GetType(uint32_t i) const;
  int32_t GetSize(uint32_t i) const;
  int32_t GetInt(uint32_t i) const;
  uint32_t GetUInt(uint32_t i) const;
  uint32_t GetPointer(uint32_t i) const { return GetUInt(i); }
  float GetFloat(uint32_t i) const;
  bool GetBool(uint32_t i) const;
  QEN_String& GetString(QEN_String& out, uint32_t i) const;
  Buffer* GetBuffer(uint32_t i) const;
  QEN_ScriptContext* GetPointerContext(uint32_t i) const;

  // The element type becomes a copy of the given one.
  void SetElementType(const QEN_ScriptType& type);
  // A new list holding this list's items followed by the other's (shared, not
  // copied), with no element type. Null when memory runs out.
  QEN_ScriptList* Concat(const QEN_ScriptList& other) const;

  uint32_t kind_word = kKindWord;
  uint32_t second_word = 0;
  QEN_ScriptType element_type;

 private:
  static_assert(sizeof(uintptr_t) == 8, "a compact item keeps its int in the upper half of a pointer word");
  // Values are at least 8-aligned: a set low bit is never a value pointer.
  static constexpr uintptr_t kCompactTag = 1;
  // Set by an indexed read, as the value's list-element mark.
  static constexpr uintptr_t kCompactMarked = 2;
  static bool IsCompact(const void* item) { return (reinterpret_cast<uintptr_t>(item) & kCompactTag) != 0; }
  // The int a compact word keeps in its upper half.
  static int32_t CompactInt(uintptr_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word >> 32)); }
  QEN_ScriptValue* MakeValue(uint32_t i) const;
  void MakeValues() const;

  // Made values replace compact words in place: reads change the array.
  mutable QEN_Array items_;  // grow step 8
  // Whether compact items may be in the array, and the context their values get.
  mutable bool compact_ = false;
  QEN_ScriptContext* compact_context_ = nullptr;
};

// Whether a typed list with elements of type x may take items typed y: an
// untyped or any-value side takes anything.
bool ListElementTypesAccepted(const QEN_ScriptType& x, const QEN_ScriptType& y);
