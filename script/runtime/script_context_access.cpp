// QEN_ScriptContext: member and property access. References compiled into
// values (a property, a chain a.b.c, an element [i], a dictionary entry, a
// global, a call's result, a sentence used as a value) are resolved here for
// reading and writing, with the access checks on private and protected
// members and the accessor functions of properties.
#include <new>

#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_access_counters.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_plain_slot.h"

namespace {

bool IsGlobalSlot(const QEN_ScriptValue* slot) { return slot && (slot->GetFlags() & SCRIPT_FLAG_GLOBAL); }

QEN_String Bounds(uint32_t index, uint32_t size) {
  QEN_String text;
  text.Format("%d/%d", static_cast<int>(index), static_cast<int>(size));
  return text;
}

QEN_ScriptObjectProperty* FindClassGlobal(QEN_ScriptObject* script_class, const QEN_String& name) {
  if (!script_class) return nullptr;
  if (QEN_ScriptObjectProperty* own = script_class->FindGlobal(name)) return own;
  for (uint32_t i = 0; i < script_class->GetBaseCount(); ++i) {
    if (QEN_ScriptObjectProperty* found = FindClassGlobal(script_class->GetBase(i), name)) return found;
  }
  return nullptr;
}

// The accessors declared for an instance slot. A member step (this.x, o.x)
// is compiled without a declaration, so its owner's class is asked; the index
// check keeps a dynamic property or a local of the same name out.
ScriptPropertyAccessors* DeclaredAccessors(const QEN_ScriptObjectProperty* slot) {
  QEN_ScriptContext* owner = slot->GetContext();
  QEN_ScriptObject* script_class = owner ? owner->GetClass() : nullptr;
  if (!script_class || owner->GetPropertyAt(slot->GetPropertyIndex()) != slot) return nullptr;
  QEN_ScriptObjectProperty* declaration = script_class->FindProperty(slot->GetName());
  if (!declaration || declaration->GetPropertyIndex() != slot->GetPropertyIndex()) return nullptr;
  return declaration->GetAccessors();
}

// The accessor of a slot: the instance slot carries none of its own, so the
// declaration the record was compiled against is asked too.
const ScriptPropertyAccessor* Accessor(const QEN_ScriptValue* slot, const QEN_ScriptAddress* record,
                                       bool setter) {
  auto* property = slot ? slot->AsProperty() : nullptr;
  ScriptPropertyAccessors* accessors = property ? property->GetAccessors() : nullptr;
  if (!accessors && record && record->property) accessors = record->property->GetAccessors();
  if (!accessors && property && !(record && record->property)) accessors = DeclaredAccessors(property);
  if (!accessors) return nullptr;
  const ScriptPropertyAccessor& accessor = setter ? accessors->setter : accessors->getter;
  return accessor.name.IsEmpty() ? nullptr : &accessor;
}

// Replaces an item expression by a leaf holding a copy of its value, so that
// an assignment through the list has a value to write into.
QEN_ScriptValue* MakeAssignable(QEN_ScriptContext* context, QEN_ScriptList* list, uint32_t i,
                                QEN_ScriptValue* evaluated) {
  QEN_ScriptValue* copy = context->NewValue();
  auto* leaf = copy ? new (std::nothrow) QEN_ScriptExpressionNOP() : nullptr;
  if (!leaf) {
    if (copy) ReleaseScriptValue(copy);
    return evaluated;
  }
  if (evaluated) copy->Assign(*evaluated);
  leaf->SetValue(copy);
  delete list->SetExpression(i, leaf);
  return copy;
}

// The step the compiler gives the indexes written straight after a call:
// it names nothing and calls nothing.
bool IndexesCallResult(const QEN_ScriptAddress* record) {
  return record && !record->property && !record->call && record->name.IsEmpty() && !record->indexes.IsEmpty();
}

// One member step resolved on another object, which reports its failures
// to whoever is running this one.
QEN_ScriptValue* ResolveStepOn(QEN_ScriptContext* owner, QEN_ScriptContext* runner, QEN_Array* frames,
                               QEN_ScriptAddress* record, bool for_writing) {
  QEN_ScriptContext* saved = owner->GetRunningContext();
  owner->SetRunningContext(runner);
  QEN_ScriptValue* slot = owner->ResolveAccessor(frames, record, false, for_writing);
  owner->SetRunningContext(saved);
  return slot;
}

const QEN_String& TargetName(const ScriptTarget& target) {
  static const QEN_String none;
  return target.name ? *target.name : none;
}

}  // namespace

// ---- Reading ----

QEN_ScriptValue* QEN_ScriptContext::ExecuteValue(QEN_Array* frames, QEN_ScriptValue* value, ScriptResolved* out,
                                                 bool for_writing) {
  if (!value) {
    Log("Error ScriptContext::ExecuteValue -> !v");
    return nullptr;
  }
  switch (value->GetRefKind()) {
    case SCRIPT_REF_PROPERTY:
    case SCRIPT_REF_GLOBAL: {
      if (QEN_ScriptValue* slot =
              ScriptPlainSlot(value, run_->locals, run_->local_count, properties_, property_count_)) {
        CountPlainScriptAccess(value, this);
        if (out) *out = ScriptResolved{slot, nullptr};
        return slot;
      }
      // v[i] read from a plain variable: the element without the chain walk.
      QEN_ScriptAddress* record = nullptr;
      if (QEN_ScriptValue* whole = for_writing ? nullptr
                                               : ScriptPlainSlotIndexed(value, run_->locals, run_->local_count,
                                                                        properties_, property_count_, 1, &record)) {
        CountPlainScriptAccess(value, this);
        auto* index = static_cast<QEN_ScriptExpression*>(record->indexes.Get(0));
        QEN_ScriptValue* element = ApplyIndex(frames, record, whole, index, false);
        if (!element) return NewTempInt(0);
        if (out) *out = ScriptResolved{element, nullptr};
        return element;
      }
      ScriptResolved resolved;
      if (!ResolveAccessChain(frames, value->GetAddresses(), &resolved, for_writing, true)) return NewTempInt(0);
      CheckAccess(resolved.slot, resolved.owner);
      if (out) *out = resolved;
      return resolved.slot;
    }
    case SCRIPT_REF_FUNCTION: {
      if (out) *out = ScriptResolved();
      auto* call = SentenceAs<QEN_ScriptSentenceCall>(value->GetReferencedSentence());
      QEN_ScriptValue* result = call ? ExecuteCall(frames, call) : nullptr;
      const QEN_Array& records = value->GetAddresses();
      if (records.IsEmpty()) return result;
      // An element or a member of the call's result: f()[i], f().b, f()[i].b
      if (!result) {
        ReportError(frames, SCRIPT_ERROR_TEXT, "Pointer wrong!", nullptr, true);
        return nullptr;
      }
      uint32_t start = 0;
      auto* first = static_cast<QEN_ScriptAddress*>(records.Get(0));
      if (IndexesCallResult(first)) {
        result = ApplyIndexes(frames, first, result, false);
        if (!result || records.GetCount() == 1) return result;
        start = 1;
      }
      QEN_ScriptContext* object = result->GetType() == TYPE_POINTER ? result->GetPointerContext() : nullptr;
      if (!CheckLiveContext(object, 8, result->GetPointerSerial())) {
        ReportError(frames, SCRIPT_ERROR_TEXT, "Context wrong!", nullptr, true);
        return nullptr;
      }
      QEN_ScriptContext* saved = object->running_context_;
      object->running_context_ = running_context_;
      ScriptResolved resolved;
      object->ResolveChainFrom(frames, records, start, &resolved, false, false);
      object->running_context_ = saved;
      return resolved.slot;
    }
    case SCRIPT_REF_THIS:
      Log("ExecuteValue::WARNING REF THIS!");
      if (out) *out = ScriptResolved();
      return GetPropertyAt(0);
    case SCRIPT_REF_SENTENCE:
      if (out) *out = ScriptResolved();
      return ExecuteValueSentence(frames, value);
    default:
      return value;
  }
}

QEN_ScriptValue* QEN_ScriptContext::ExecuteValueSentence(QEN_Array* frames, QEN_ScriptValue* value) {
  QEN_ScriptSentence* sentence = value->GetReferencedSentence();
  if (!sentence) return nullptr;
  if (IsAssignationKind(sentence->kind)) {
    // The value of an assignment is the target's value before it.
    auto* assignation = SentenceAs<QEN_ScriptSentenceAssignation>(sentence);
    QEN_ScriptValue* before = NewTempValue();
    QEN_ScriptValue* current = assignation ? ExecuteValue(frames, assignation->target, nullptr, false) : nullptr;
    if (before && current) before->Assign(*current);
    ExecuteSentence(frames, sentence);
    return before;
  }
  if (sentence->kind == SCRIPT_SENTENCE_VALUEIFELSE) {
    auto* choice = SentenceAs<QEN_ScriptSentenceValueIfElse>(sentence);
    if (!choice) return nullptr;
    QEN_ScriptValue* condition = ExecuteExpression(frames, choice->condition);
    return ExecuteExpression(frames, condition && condition->GetInt() != 0 ? choice->if_true : choice->if_false);
  }
  if (sentence->kind == SCRIPT_SENTENCE_CAST) {
    auto* cast = SentenceAs<QEN_ScriptSentenceCast>(sentence);
    return cast ? ExecuteExpression(frames, cast->expression) : nullptr;
  }
  ExecuteSentence(frames, sentence);
  auto* call = SentenceAs<QEN_ScriptSentenceCall>(sentence);
  if (call && call->arguments && call->arguments->GetCount())
    return ExecuteExpression(frames, call->arguments->GetExpression(0));
  return nullptr;
}

void QEN_ScriptContext::CheckAccess(QEN_ScriptValue* slot, QEN_ScriptContext* owner) {
  if (!slot || !owner) return;  // a one-step reference is the object's own member
  uint8_t safe = slot->GetFlags() & SCRIPT_SAFETYPE_MASK;
  auto* property = slot ? slot->AsProperty() : nullptr;
  const char* name = property ? property->GetName().CStr() : "";
  if (safe == SCRIPT_SAFETYPE_PRIVATE && owner != this) {
    ReportError(GetFrames(), SCRIPT_ERROR_PRIVATE_VALUE, name, nullptr, true);
  } else if (safe != SCRIPT_SAFETYPE_PUBLIC && owner != running_context_) {
    ReportError(GetFrames(), SCRIPT_ERROR_PROTECTED_VALUE, name, nullptr, true);
  }
}

bool QEN_ScriptContext::ResolveAccessChain(QEN_Array* frames, const QEN_Array& records, ScriptResolved* out,
                                           bool for_writing, bool search_locals) {
  return ResolveChainFrom(frames, records, 0, out, for_writing, search_locals);
}

bool QEN_ScriptContext::ResolveChainFrom(QEN_Array* frames, const QEN_Array& records, uint32_t start,
                                         ScriptResolved* out, bool for_writing, bool search_locals) {
  if (out) *out = ScriptResolved();
  if (start >= records.GetCount()) return false;
  auto* first = static_cast<QEN_ScriptAddress*>(records.Get(static_cast<int32_t>(start)));
  QEN_ScriptValue* slot = ResolveAccessor(frames, first, search_locals, for_writing);
  QEN_ScriptContext* owner = nullptr;
  for (uint32_t i = start + 1; i < records.GetCount(); ++i) {
    auto* record = static_cast<QEN_ScriptAddress*>(records.Get(static_cast<int32_t>(i)));
    if (!slot) {
      ReportError(frames, SCRIPT_ERROR_ACCESS_PROPERTY, first->name.CStr(), nullptr, false);
      return false;
    }
    QEN_ScriptContext* next = slot->GetType() == TYPE_POINTER ? slot->GetPointerContext() : nullptr;
    if (!next) {
      const QEN_String& name = record->name.IsEmpty() ? first->name : record->name;
      ReportError(frames, SCRIPT_ERROR_ACCESS_PROPERTY, name.CStr(), nullptr, false);
      return false;
    }
    if (!CheckLiveContext(next, 1, slot->GetPointerSerial())) continue;
    owner = next;
    // The step written last (o.s[i] = c, o.g[i] = v) takes the element
    // reference, or stops before an object's indexes, as a one-step target does.
    bool written = for_writing && i + 1 == records.GetCount();
    slot =
        written ? ResolveStepOn(owner, running_context_, frames, record, true) : ResolveOnOwner(frames, owner, record);
    if (IsGlobalSlot(slot)) {
      ReportError(frames, SCRIPT_ERROR_GLOBAL_BY_REFERENCE, record->name.CStr(), nullptr, false);
      return false;
    }
  }
  if (out) *out = ScriptResolved{slot, owner};
  return slot != nullptr;
}

QEN_ScriptValue* QEN_ScriptContext::ResolveOnOwner(QEN_Array* frames, QEN_ScriptContext* owner,
                                                   QEN_ScriptAddress* record) {
  return ResolveStepOn(owner, running_context_, frames, record, false);
}

QEN_ScriptValue* QEN_ScriptContext::ResolveAccessor(QEN_Array* frames, QEN_ScriptAddress* record,
                                                    bool search_locals, bool for_writing) {
  if (!record) return nullptr;
  // A method's result takes the indexes written after its argument list.
  if (record->call) return ApplyIndexes(frames, record, ExecuteCall(frames, record->call), false);
  QEN_ScriptValue* slot = nullptr;
  bool plain = true;  // not a global, an external or a constant
  QEN_ScriptObjectProperty* declaration = record->property;
  if (!declaration) {
    slot = FindVariable(frames, record->name, true, search_locals);
    if (!slot) {
      ReportError(frames, SCRIPT_ERROR_ACCESS_PROPERTY, record->name.CStr(), nullptr, false);
      return nullptr;
    }
    plain = !IsGlobalSlot(slot) && !slot->IsConstant();
  } else if (IsGlobalSlot(declaration)) {
    slot = declaration;
    plain = false;
  } else if (declaration->IsExternal()) {
    QEN_ScriptObjectProperty* bound = class_ ? class_->FindExternal(declaration->GetName()) : nullptr;
    if (!bound) {
      ReportError(frames, SCRIPT_ERROR_READ_EXTERNAL, declaration->GetName().CStr(), nullptr, false);
      return nullptr;
    }
    slot = NewTempValue();
    if (!slot) return nullptr;
    slot->Assign(*bound);
    if (bound->IsConstant()) slot->SetFlags2(slot->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
    plain = false;
  } else if (declaration->IsConstant()) {
    slot = declaration;
    plain = false;
  } else {
    slot = GetPropertySlot(declaration->GetPropertyIndex());
    if (!slot) {
      ReportError(frames, SCRIPT_ERROR_ACCESS_PROPERTY, record->name.CStr(), nullptr, false);
      return nullptr;
    }
  }
  if (ScriptAccessCounting()) [[unlikely]] {
    // A name looked up at run time: a member of another object, or a
    // local, global or constant found by name.
    ScriptAccessKind kind = SCRIPT_ACCESS_PROPERTY;
    if (declaration)
      kind = ScriptAccessKindOf(declaration, this);
    else if (slot->GetFlags() & (SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL))
      kind = SCRIPT_ACCESS_GLOBAL;
    else if (slot->IsConstant())
      kind = SCRIPT_ACCESS_CONSTANT;
    else if (run_->locals && slot >= run_->locals && slot < run_->locals + run_->local_count)
      kind = ScriptRunsStateLocals(this) ? SCRIPT_ACCESS_BODY : SCRIPT_ACCESS_LOCAL;
    CountScriptAccess(kind);
  }
  if (plain && Accessor(slot, record, false)) {
    auto* property = slot ? slot->AsProperty() : nullptr;
    QEN_ScriptValue* result = CallAccessor(frames, property, false, record->indexes.Array(), nullptr, record);
    if (result) slot->Assign(*result);
    return slot;
  }
  if (for_writing && slot->GetType() == TYPE_POINTER) return slot;
  return ApplyIndexes(frames, record, slot, for_writing);
}

QEN_ScriptValue* QEN_ScriptContext::ApplyIndexes(QEN_Array* frames, QEN_ScriptAddress* record, QEN_ScriptValue* current,
                                                 bool for_writing) {
  for (uint32_t i = 0; current && i < record->indexes.GetCount(); ++i) {
    auto* index = static_cast<QEN_ScriptExpression*>(record->indexes.Get(static_cast<int32_t>(i)));
    current = ApplyIndex(frames, record, current, index, for_writing);
  }
  return current;
}

QEN_ScriptValue* QEN_ScriptContext::ApplyIndex(QEN_Array* frames, QEN_ScriptAddress* record,
                                               QEN_ScriptValue* current, QEN_ScriptExpression* node,
                                               bool for_writing) {
  QEN_ScriptValue* index = ExecuteExpression(frames, node);
  if (!index) index = NewTempInt(0);
  if (!index) return nullptr;
  switch (current->GetType()) {
    case TYPE_POINTER: {
      QEN_ScriptContext* object = current->GetPointerContext();
      QEN_ScriptObjectFunction* function =
          object ? object->FindFunction(QEN_String("_operator_get"), 1) : nullptr;
      if (!function) {
        ReportError(frames, SCRIPT_ERROR_INDEX_NOT_LIST, nullptr, nullptr, false);
        return nullptr;
      }
      QEN_ScriptList arguments;
      object->AddValueArgument(&arguments, *index, true);
      return object->CallFunction(function, &arguments, nullptr, running_context_);
    }
    case TYPE_STRING: {
      QEN_String* text = current->GetStringPtr();
      auto n = static_cast<uint32_t>(index->GetInt());
      uint32_t length = text ? static_cast<uint32_t>(text->GetLength()) : 0;
      if (n >= length) {
        ReportError(frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "String", Bounds(n, length).CStr(), true);
        return nullptr;
      }
      QEN_ScriptValue* element = NewTempValue();
      if (!element) return nullptr;
      if (for_writing) {
        element->SetElementReference(new (std::nothrow) ScriptElementRef{ScriptElementRef::kText, text, n});
      } else if (text->IsWide()) {
        element->SetUShort(text->GetWideText()[n]);
      } else {
        element->SetByte(text->At(static_cast<int>(n)));
      }
      return element;
    }
    case TYPE_BUFFER: {
      Buffer* buffer = current->GetBuffer();
      uint32_t n = index->GetUInt();
      uint32_t size = buffer && buffer->data ? buffer->size : 0;
      if (n >= size) {
        ReportError(frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "Buffer", Bounds(n, size).CStr(), true);
        return nullptr;
      }
      QEN_ScriptValue* element = NewTempValue();
      if (!element) return nullptr;
      if (for_writing)
        element->SetElementReference(new (std::nothrow) ScriptElementRef{ScriptElementRef::kBuffer, buffer, n});
      else
        element->SetUByte(buffer->data[n]);
      return element;
    }
    case TYPE_LIST:
    case TYPE_LIST_VALUES:
      return IndexList(frames, record, current, index, for_writing);
    default:
      ReportError(frames, SCRIPT_ERROR_INDEX_NOT_LIST, nullptr, nullptr, false);
      return nullptr;
  }
}

QEN_ScriptValue* QEN_ScriptContext::IndexList(QEN_Array* frames, QEN_ScriptAddress* record,
                                              QEN_ScriptValue* current, QEN_ScriptValue* index, bool for_writing) {
  QEN_ScriptList* list = current->GetList();
  bool values = current->GetType() == TYPE_LIST_VALUES;
  uint32_t count = list ? list->GetCount() : 0;
  auto item_of = [&](QEN_ScriptList* from, bool of_values, uint32_t i) -> QEN_ScriptValue* {
    if (i >= from->GetCount()) return nullptr;
    return of_values ? from->GetValue(i) : ExecuteExpression(frames, from->GetExpression(i));
  };
  QEN_ScriptValue* result = nullptr;
  if (index->GetType() == TYPE_STRING) {
    QEN_String key;
    index->GetString(key);
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
      QEN_ScriptValue* pair = item_of(list, values, i);
      bool pair_ok = pair && (values ? pair->GetType() == TYPE_LIST_VALUES : pair->IsList()) && pair->GetList();
      if (!pair_ok) {
        ReportError(frames, SCRIPT_ERROR_NOT_DICTIONARY, nullptr, nullptr, false);
        return nullptr;
      }
      QEN_ScriptList* entry = pair->GetList();
      bool entry_values = pair->GetType() == TYPE_LIST_VALUES;
      QEN_ScriptValue* name = item_of(entry, entry_values, 0);
      if (!name || name->GetType() != TYPE_STRING) {
        ReportError(frames, SCRIPT_ERROR_NOT_DICTIONARY_KEY, nullptr, nullptr, false);
        return nullptr;
      }
      QEN_String name_text;
      if (!(name->GetString(name_text) == key)) continue;
      found = true;
      result = item_of(entry, entry_values, 1);
      if (for_writing && !entry_values && entry->GetCount() > 1) result = MakeAssignable(this, entry, 1, result);
      if (!result && entry_values) result = NewTempInt(0);
    }
    if (!found) {
      ReportError(frames, SCRIPT_ERROR_KEY_NOT_FOUND, key.CStr(), nullptr, true);
      return nullptr;
    }
  } else {
    uint32_t n = index->GetUInt();
    if (n >= count) {
      const char* name = record && record->property ? record->property->GetName().CStr() : "Unknown";
      ReportError(frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, name, Bounds(n, count).CStr(), true);
      return nullptr;
    }
    result = item_of(list, values, n);
    if (for_writing && !values) result = MakeAssignable(this, list, n, result);
    if (!result && values) result = NewTempInt(0);
  }
  if (result) result->MarkListElement();
  return result;
}

QEN_ScriptObjectProperty* QEN_ScriptContext::FindVariable(QEN_Array* frames, const QEN_String& name,
                                                          bool full_search, bool search_locals) {
  if (search_locals && run_->locals && run_->local_names) {
    auto* local = static_cast<QEN_ScriptObjectProperty*>(run_->local_names->Find(name));
    if (local) {
      if (QEN_ScriptObjectProperty* slot = GetPropertySlot(local->GetPropertyIndex())) return slot;
    }
  }
  if (!class_) return nullptr;
  QEN_ScriptObjectProperty* found = full_search ? FindProperty(name) : nullptr;
  for (QEN_ScriptObject* scope = class_; !found && scope; scope = scope->GetOuterClass())
    found = FindClassGlobal(scope, name);
  if (!found && full_search) {
    if (!class_->GetPackage().IsEmpty()) found = FindScriptGlobal(class_->GetPackage() + name);
    if (!found) found = FindScriptGlobal(name);
  }
  if (found && found->GetInitialiser()) {
    // Globals are initialised on first use; the initialiser goes once it ran.
    QEN_ScriptValue* result = ExecuteExpression(frames, found->GetInitialiser());
    QEN_ScriptValue* copy = result ? NewValue() : nullptr;
    if (copy) copy->Assign(*result);
    found->SetInitialiser(nullptr);
    if (copy) {
      found->Assign(*copy);
      ReleaseScriptValue(copy);
    }
  }
  return found;
}

// ---- Writing ----

void QEN_ScriptContext::AssignToTarget(QEN_Array* frames, ScriptTarget& target, QEN_ScriptValue* value) {
  if (!value) return;
  QEN_ScriptValue* slot = target.slot;
  if (!slot) {
    slot = FindVariable(frames, TargetName(target), true, !target.owner || target.owner == this);
    if (!slot) {
      ReportError(frames, SCRIPT_ERROR_WRITE_PROPERTY, TargetName(target).CStr(), nullptr, false);
      return;
    }
  }
  if (IsGlobalSlot(slot) || slot->GetRefKind() == SCRIPT_REF_LIST_ELEMENT) {
    if (!slot->TakeList(*value)) slot->Assign(*value);
    return;
  }
  if (ScriptElementRef* element = slot->GetElementReference()) {
    if (element->container_kind == ScriptElementRef::kBuffer) {
      auto* buffer = static_cast<Buffer*>(element->container);
      if (buffer && buffer->data && element->index < buffer->size)
        buffer->data[element->index] = static_cast<uint8_t>(value->GetByte());
    } else {
      auto* text = static_cast<QEN_String*>(element->container);
      if (text && element->index < static_cast<uint32_t>(text->GetLength())) {
        if (text->IsWide())
          text->SetWideChar(static_cast<int>(element->index), static_cast<char16_t>(value->GetUInt()));
        else
          text->SetChar(static_cast<int>(element->index), static_cast<char>(value->GetByte()));
      }
    }
    return;
  }
  auto* property = slot ? slot->AsProperty() : nullptr;
  if (property && (slot->GetFlags2() & SCRIPT_FLAG2_PROPERTY_SLOT)) {
    // Re-resolved by address in its owner, where the write belongs.
    QEN_ScriptContext* owner = target.owner ? target.owner : (running_context_ ? running_context_ : this);
    property = owner->GetPropertySlot(property->GetPropertyIndex());
    if (!property) {
      ReportError(frames, SCRIPT_ERROR_WRITE_PROPERTY, TargetName(target).CStr(), nullptr, false);
      return;
    }
    slot = property;
  }
  if (property && Accessor(property, target.record, true)) {
    QEN_ScriptContext* owner = target.owner ? target.owner : this;
    owner->CallAccessor(target.owner ? target.owner->GetFrames() : frames, property, true, target.indexes, value,
                        target.record);
  }
  // A list the expression made for this store (a native's or a call's
  // result) is taken, not copied.
  if (!slot->TakeList(*value)) slot->Assign(*value);
}

QEN_ScriptValue* QEN_ScriptContext::CallGetter(QEN_Array* frames, QEN_ScriptObjectProperty* slot,
                                               QEN_ScriptAddress* record) {
  return CallAccessor(frames, slot, false, record ? record->indexes.Array() : nullptr, nullptr, record);
}

void QEN_ScriptContext::CallAccessorFunction(QEN_Array* frames, QEN_ScriptObjectProperty* slot,
                                             ScriptTarget& target, QEN_ScriptValue* value) {
  CallAccessor(frames, slot, true, target.indexes, value, nullptr);
}

QEN_ScriptValue* QEN_ScriptContext::CallAccessor(QEN_Array* frames, QEN_ScriptObjectProperty* slot, bool setter,
                                                 QEN_Array* indexes, QEN_ScriptValue* value,
                                                 QEN_ScriptAddress* record) {
  const ScriptPropertyAccessor* accessor = Accessor(slot, record, setter);
  if (!accessor || !slot) return nullptr;
  QEN_ScriptSentenceCall call;
  call.name = accessor->name;
  call.target = accessor->target;
  if (accessor->script_function) call.flags |= SCRIPT_CALL_SCRIPT_FUNCTION;
  call.arguments = new (std::nothrow) QEN_ScriptList();
  if (!call.arguments) return nullptr;
  auto push_leaf = [&](QEN_ScriptValue* leaf_value) {
    auto* leaf = leaf_value ? new (std::nothrow) QEN_ScriptExpressionNOP() : nullptr;
    if (!leaf) {
      if (leaf_value) ReleaseScriptValue(leaf_value);
      return;
    }
    leaf->SetValue(leaf_value);
    if (call.arguments->Push(leaf) < 0) delete leaf;
  };
  if (!accessor->script_function) {
    // A native accessor learns whose property it serves: the owning context,
    // with the handle its "this" carries (an engine object's, or none), so
    // the native resolves the object as it does for any method call.
    QEN_ScriptValue* self = NewValue();
    QEN_ScriptContext* owner = slot->GetContext();
    const QEN_ScriptValue* owner_self = owner ? owner->GetPropertyAt(0) : nullptr;
    const uint32_t handle = owner_self && owner_self->GetType() == TYPE_POINTER ? owner_self->GetPointer() : 0;
    if (self) self->SetPointer(owner, handle, QEN_String());
    push_leaf(self);
  }
  for (uint32_t i = 0; indexes && i < indexes->GetCount(); ++i) {
    QEN_ScriptExpression* clone =
        CloneScriptExpression(static_cast<QEN_ScriptExpression*>(indexes->Get(static_cast<int32_t>(i))), this);
    if (clone && call.arguments->Push(clone) < 0) delete clone;
  }
  if (setter && value) {
    QEN_ScriptValue* copy = NewValue();
    if (copy) copy->Assign(*value);
    push_leaf(copy);
  }
  call.ResetArgumentSlots();
  return ExecuteCall(frames, &call);
}

// ---- Lists and equality ----

QEN_ScriptList* QEN_ScriptContext::EvaluateListItems(QEN_Array* frames, const QEN_ScriptList& list) {
  auto* result = new (std::nothrow) QEN_ScriptList(list.element_type);
  if (!result) return nullptr;
  result->second_word = list.second_word;
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    QEN_ScriptValue* item = ExecuteExpression(frames, list.GetExpression(i));
    QEN_ScriptValue* copy = NewValue();
    if (!copy) continue;
    if (!item)
      copy->SetInt(0);
    else if (item->GetType() != TYPE_LIST && item->GetType() != TYPE_UNDEFINED)
      copy->Assign(*item);
    if (result->Push(copy) < 0) ReleaseScriptValue(copy);
  }
  return result;
}

bool QEN_ScriptContext::ValuesEqual(const QEN_ScriptValue* a, const QEN_ScriptValue* b) {
  if (!a || !b) return false;
  uint8_t type = a->GetType();
  if (type != b->GetType()) {
    bool numbers = type >= TYPE_BOOL && type <= TYPE_DOUBLE && b->GetType() >= TYPE_BOOL && b->GetType() <= TYPE_DOUBLE;
    if (!numbers) return false;
  }
  QEN_String x, y;
  switch (type) {
    case TYPE_BOOL: return a->GetBool() == b->GetBool();
    case TYPE_UBYTE: return a->GetUByte() == b->GetUByte();
    case TYPE_BYTE: return a->GetByte() == b->GetByte();
    case TYPE_USHORT: return a->GetUShort() == b->GetUShort();
    case TYPE_SHORT: return a->GetShort() == b->GetShort();
    case TYPE_UINT: return a->GetUInt() == b->GetUInt();
    case TYPE_INT:
    case TYPE_POINTER:
    case TYPE_OBJECT: return a->GetInt() == b->GetInt();
    case TYPE_ULONG: return a->GetULong() == b->GetULong();
    case TYPE_LONG: return a->GetLong() == b->GetLong();
    case TYPE_FLOAT: return a->GetFloat() == b->GetFloat();
    case TYPE_DOUBLE: return a->GetDouble() == b->GetDouble();
    case TYPE_STRING: return a->GetString(x) == b->GetString(y);
    case TYPE_LIST: return ListsEqual(a->GetList(), b->GetList());
    case TYPE_LIST_VALUES: return ValueListsEqual(a->GetList(), b->GetList());
    default: return false;
  }
}

bool QEN_ScriptContext::ListsEqual(const QEN_ScriptList* a, const QEN_ScriptList* b) {
  if (!a || !b || a->GetCount() != b->GetCount()) return false;
  for (uint32_t i = 0; i < a->GetCount(); ++i) {
    QEN_ScriptValue* x = ExecuteExpression(GetFrames(), a->GetExpression(i));
    QEN_ScriptValue* y = ExecuteExpression(GetFrames(), b->GetExpression(i));
    if (!ValuesEqual(x, y)) return false;
  }
  return true;
}

bool QEN_ScriptContext::ValueListsEqual(const QEN_ScriptList* a, const QEN_ScriptList* b) {
  if (!a || !b || a->GetCount() != b->GetCount()) return false;
  for (uint32_t i = 0; i < a->GetCount(); ++i) {
    if (!ValuesEqual(a->GetValue(i), b->GetValue(i))) return false;
  }
  return true;
}

int32_t QEN_ScriptContext::IndexOfValue(const QEN_ScriptList* list, const QEN_ScriptValue* value) {
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    if (ValuesEqual(list->GetValue(i), value)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t QEN_ScriptContext::IndexOfExpressionValue(QEN_Array* frames, const QEN_ScriptList* list,
                                                  const QEN_ScriptValue* value) {
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    if (ValuesEqual(ExecuteExpression(frames, list->GetExpression(i)), value)) return static_cast<int32_t>(i);
  }
  return -1;
}
