// List reads and literal appends in the compact form.
#include "script/runtime/script_compact_list.h"

#include <cstring>
#include <vector>

#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace script_compact {

const QEN_ScriptObjectProperty* ListReadShape(const QEN_ScriptValue* value, QEN_ScriptExpression** index) {
  if (!value) return nullptr;
  uint8_t ref = value->GetRefKind();
  if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) return nullptr;
  const QEN_Array& records = value->GetAddresses();
  if (records.GetCount() != 1) return nullptr;
  const auto* record = static_cast<const QEN_ScriptAddress*>(records.Get(0));
  const QEN_ScriptObjectProperty* declaration = record ? record->property : nullptr;
  if (!declaration || record->call || record->indexes.GetCount() != 1) return nullptr;
  if ((declaration->GetFlags() & (SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL)) ||
      declaration->GetRefKind() != SCRIPT_REF_NONE || declaration->IsConstant() || declaration->GetAccessors())
    return nullptr;
  *index = static_cast<QEN_ScriptExpression*>(record->indexes.Get(0));
  return *index ? declaration : nullptr;
}

const QEN_ScriptList* ListAppendLiteral(const QEN_ScriptSentenceAssignation* assign) {
  if (!assign || assign->kind != SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL) return nullptr;
  QEN_ScriptExpression* node = assign->expression;
  if (!node || node->GetKind() != SCRIPT_OP_NOP) return nullptr;
  const QEN_ScriptValue* leaf = node->Value();
  if (!leaf || leaf->GetRefKind() != SCRIPT_REF_NONE || leaf->GetType() != TYPE_LIST) return nullptr;
  const QEN_ScriptList* literal = leaf->GetList();
  return literal && literal->GetCount() == 1 && literal->GetExpression(0) ? literal : nullptr;
}

bool ListSlotsKept(const ScriptCompactLoop& form) {
  std::vector<uint8_t> list(form.slot_addresses.size(), 0);
  bool any = false;
  for (const Step& step : form.steps) {
    if (step.kind == kListRead) list[step.a] = 1;
    if (step.kind == kListAppend || step.kind == kTextAppend) list[step.dst] = 1;
    any = any || step.kind == kListRead || step.kind == kListAppend || step.kind == kTextAppend;
  }
  if (!any) return true;
  // Every read of a slot as a number is in some check's list.
  for (uint16_t slot : form.checks) {
    if (list[slot]) return false;
  }
  for (const Step& step : form.steps) {
    bool writes = (step.kind == kStore || step.kind == kCompound || step.kind == kIncrement) && !step.local;
    if (writes && list[step.dst]) return false;
    if (step.kind == kCall && step.local && list[step.b]) return false;  // the object of o.f()
  }
  return true;
}

bool ListAccess::Read(QEN_ScriptValue* holder, const Number& index, Number* out) {
  QEN_ScriptValue* item = nullptr;
  Found found = ItemAt(holder, index, out, &item);
  if (found != Found::kValue) return found == Found::kInt;
  if (item->data_ || !PlainNumber(item)) return false;
  *out = Payload(item);
  item->MarkListElement();
  return true;
}

bool ListAccess::ReadOrWhole(QEN_ScriptValue* holder, const Number& index, Number* out, QEN_ScriptValue** whole) {
  return ReadOrWholeHere(holder, index, out, whole);
}

QEN_ScriptValue* ListAccess::ReadWhole(QEN_ScriptValue* holder, const Number& index) {
  Number compact;
  QEN_ScriptValue* item = nullptr;
  return ItemAt(holder, index, &compact, &item) == Found::kValue ? Whole(item) : nullptr;
}

bool ListAccess::Append(QEN_ScriptContext* context, QEN_ScriptValue* holder, const Number& x, const void* literal,
                        bool item_read) {
  if (holder->type_ != TYPE_LIST_VALUES || holder->GetRefKind() != SCRIPT_REF_NONE || !IsFastType(x.tag)) return false;
  auto* list = static_cast<QEN_ScriptList*>(holder->data_);
  if (!list) return false;
  if ((holder->GetFlags2() & SCRIPT_FLAG2_TYPED) &&
      !ListElementTypesAccepted(list->element_type, static_cast<const QEN_ScriptList*>(literal)->element_type))
    return false;
  // An int goes in as a word; its value is made only if something asks for it.
  if (x.tag == TYPE_INT && list->PushCompactInt(x.i, holder->GetContext(), item_read)) return true;
  QEN_ScriptValue* item = context->NewValue();
  if (!item) return false;
  if (item->data_ || item->HasAddresses()) {
    ReleaseScriptValue(item);
    return false;
  }
  // As a copy of the evaluated item: the new value keeps only its own flags.
  item->flags_ &= QEN_ScriptValue::kKeptOnAssign;
  SetPayload(item, x);
  item->SetContext(holder->GetContext());
  if (item_read) item->MarkListElement();
  if (list->Push(item) < 0) ReleaseScriptValue(item);
  return true;
}

}  // namespace script_compact
