// QEN_ScriptList: the payload of the two list types. A TYPE_LIST list holds
// expression nodes (a list literal not yet evaluated), a TYPE_LIST_VALUES list
// holds values; script calls pass their arguments as a value list too.
// The list never frees its items: the value that holds it does.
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

  uint32_t GetCount() const { return items.GetCount(); }
  QEN_ScriptValue* GetValue(uint32_t i) const;
  QEN_ScriptExpression* GetExpression(uint32_t i) const;
  int32_t Push(void* item) { return items.Push(item); }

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
  QEN_Array items;  // grow step 8
  QEN_ScriptType element_type;
};

// Whether a typed list with elements of type x may take items typed y: an
// untyped or any-value side takes anything.
bool ListElementTypesAccepted(const QEN_ScriptType& x, const QEN_ScriptType& y);
