#include "script/runtime/qen_script_list.h"

#include <new>

#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_value.h"

QEN_ScriptList::QEN_ScriptList(const QEN_ScriptType& element_type) : element_type(element_type) {}

// A copy shares the values: compact items are made values first, so that a
// change through one list shows in the other as it does for every item.
QEN_ScriptList::QEN_ScriptList(const QEN_ScriptList& other)
    : kind_word(other.kind_word), second_word(other.second_word), element_type(other.element_type) {
  items_ = other.Items();
}

QEN_ScriptList& QEN_ScriptList::operator=(const QEN_ScriptList& other) {
  if (this == &other) return *this;
  kind_word = other.kind_word;
  second_word = other.second_word;
  items_ = other.Items();
  compact_ = false;
  element_type.Assign(other.element_type);
  return *this;
}

QEN_ScriptExpression* QEN_ScriptList::GetExpression(uint32_t i) const {
  return i < items_.GetCount() ? static_cast<QEN_ScriptExpression*>(items_.Get(static_cast<int32_t>(i))) : nullptr;
}

QEN_ScriptExpression* QEN_ScriptList::SetExpression(uint32_t i, QEN_ScriptExpression* item) {
  auto* old = static_cast<QEN_ScriptExpression*>(items_.Get(static_cast<int32_t>(i)));
  items_.Set(static_cast<int32_t>(i), item);
  return old;
}

QEN_ScriptValue* QEN_ScriptList::Take(uint32_t i) {
  void* item = items_.Get(static_cast<int32_t>(i));
  items_.RemoveAt(static_cast<int32_t>(i));
  return IsCompact(item) ? nullptr : static_cast<QEN_ScriptValue*>(item);
}

void QEN_ScriptList::ReleaseValues() {
  if (compact_) {
    // Only the values go to the release list, in their order.
    uint32_t kept = 0;
    void** slots = items_.GetItems();
    for (uint32_t i = 0; i < items_.GetCount(); ++i)
      if (!IsCompact(slots[i])) slots[kept++] = slots[i];
    while (items_.GetCount() > kept) items_.Pop();
    compact_ = false;
  }
  ReleaseScriptValues(items_);
  items_.Clear();
}

void QEN_ScriptList::DeleteExpressions() { items_.Clear(DeleteExpressionCallback); }

// The value a compact item stands for: what the compact append made before
// items were kept as words (an int of the list's context, flags clear but
// the list-element mark of an indexed read).
QEN_ScriptValue* QEN_ScriptList::MakeValue(uint32_t i) const {
  auto word = reinterpret_cast<uintptr_t>(items_.Get(static_cast<int32_t>(i)));
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  if (value) {
    value->SetInt(CompactInt(word));
    value->SetContext(compact_context_);
    if (word & kCompactMarked) value->MarkListElement();
  }
  // A value that could not be made leaves an empty item, as a failed copy does.
  items_.Set(static_cast<int32_t>(i), value);
  return value;
}

void QEN_ScriptList::MakeValues() const {
  for (uint32_t i = 0; i < items_.GetCount(); ++i)
    if (IsCompact(items_.Get(static_cast<int32_t>(i)))) MakeValue(i);
  compact_ = false;
}

uint8_t QEN_ScriptList::GetType(uint32_t i) const {
  if (i < items_.GetCount() && IsCompact(items_.Get(static_cast<int32_t>(i)))) return TYPE_INT;
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetType() : 0;
}

int32_t QEN_ScriptList::GetSize(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetSize() : 0;
}

int32_t QEN_ScriptList::GetInt(uint32_t i) const {
  if (i < items_.GetCount()) {
    auto word = reinterpret_cast<uintptr_t>(items_.Get(static_cast<int32_t>(i)));
    if (word & kCompactTag) return CompactInt(word);
  }
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetInt() : 0;
}

uint32_t QEN_ScriptList::GetUInt(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetUInt() : 0;
}

float QEN_ScriptList::GetFloat(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetFloat() : 0.0f;
}

bool QEN_ScriptList::GetBool(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value && value->GetBool();
}

QEN_String& QEN_ScriptList::GetString(QEN_String& out, uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  if (value) return value->GetString(out);
  out = QEN_String();
  return out;
}

Buffer* QEN_ScriptList::GetBuffer(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetBuffer() : nullptr;
}

QEN_ScriptContext* QEN_ScriptList::GetPointerContext(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetPointerContext() : nullptr;
}

void QEN_ScriptList::SetElementType(const QEN_ScriptType& type) {
  if (&type != &element_type) element_type.Assign(type);
}

QEN_ScriptList* QEN_ScriptList::Concat(const QEN_ScriptList& other) const {
  auto* joined = new (std::nothrow) QEN_ScriptList();
  if (!joined) return nullptr;
  joined->items_ = Items() + other.Items();
  return joined;
}

bool ListElementTypesAccepted(const QEN_ScriptType& x, const QEN_ScriptType& y) {
  const QEN_ScriptType untyped;
  const QEN_ScriptType any_value(TYPE_VALUE, QEN_String());
  return x.IsCompatible(untyped) || y.IsCompatible(untyped) || x.IsCompatible(any_value) || y.IsCompatible(any_value) ||
         x.IsCompatible(y);
}
