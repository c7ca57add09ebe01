#include "script/runtime/qen_script_list.h"

#include <new>

#include "script/runtime/qen_script_value.h"

QEN_ScriptList::QEN_ScriptList(const QEN_ScriptType& element_type) : element_type(element_type) {}

QEN_ScriptList::QEN_ScriptList(const QEN_ScriptList& other)
    : kind_word(other.kind_word), second_word(other.second_word), element_type(other.element_type) {
  items = other.items;
}

QEN_ScriptList& QEN_ScriptList::operator=(const QEN_ScriptList& other) {
  if (this == &other) return *this;
  kind_word = other.kind_word;
  second_word = other.second_word;
  items = other.items;
  element_type.Assign(other.element_type);
  return *this;
}

QEN_ScriptValue* QEN_ScriptList::GetValue(uint32_t i) const {
  return i < items.GetCount() ? static_cast<QEN_ScriptValue*>(items.Get(static_cast<int32_t>(i))) : nullptr;
}

QEN_ScriptExpression* QEN_ScriptList::GetExpression(uint32_t i) const {
  return i < items.GetCount() ? static_cast<QEN_ScriptExpression*>(items.Get(static_cast<int32_t>(i)))
                              : nullptr;
}

uint8_t QEN_ScriptList::GetType(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetType() : 0;
}

int32_t QEN_ScriptList::GetSize(uint32_t i) const {
  const QEN_ScriptValue* value = GetValue(i);
  return value ? value->GetSize() : 0;
}

int32_t QEN_ScriptList::GetInt(uint32_t i) const {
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
  joined->items = items + other.items;
  return joined;
}

bool ListElementTypesAccepted(const QEN_ScriptType& x, const QEN_ScriptType& y) {
  const QEN_ScriptType untyped;
  const QEN_ScriptType any_value(TYPE_VALUE, QEN_String());
  return x.IsCompatible(untyped) || y.IsCompatible(untyped) || x.IsCompatible(any_value) || y.IsCompatible(any_value) ||
         x.IsCompatible(y);
}
