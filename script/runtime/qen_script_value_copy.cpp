// QEN_ScriptValue: deep copy (every assignment, argument binding and result
// copy goes through Assign), in-place conversion, expression cloning and the
// two ways of appending a value to a list.
#include <cstring>
#include <new>

#include "foundation/containers/buffer.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr uint8_t kOwnFlagBits = SCRIPT_SAFETYPE_MASK | SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL;

// A new value owned by the context, filled from the source.
QEN_ScriptValue* CopyValueFor(QEN_ScriptContext* context, const QEN_ScriptValue& source) {
  QEN_ScriptValue* value = NewScriptValueFor(context);
  if (!value) return nullptr;
  value->SetContext(context);
  value->Assign(source);
  return value;
}

QEN_ScriptSentence* CopyCall(const QEN_ScriptSentence* sentence, QEN_ScriptContext* context) {
  auto* source = dynamic_cast<const QEN_ScriptSentenceCall*>(sentence);
  if (!source) return nullptr;
  auto* call = new (std::nothrow) QEN_ScriptSentenceCall(source->kind);
  if (!call) return nullptr;
  call->CopyDebugInfo(*source);
  call->name = source->name;
  call->flags = source->flags;
  call->target = source->target;
  // The dispatch mode and the declared result travel with the call too: a copy
  // that lost them would be dispatched differently from its source.
  call->call_mode = source->call_mode;
  call->declared_type = source->declared_type;
  if (source->arguments) {
    call->arguments = new (std::nothrow) QEN_ScriptList(source->arguments->element_type);
    for (uint32_t i = 0; call->arguments && i < source->arguments->GetCount(); ++i) {
      QEN_ScriptExpression* clone = CloneScriptExpression(source->arguments->GetExpression(i), context);
      if (call->arguments->Push(clone) < 0) delete clone;
    }
  }
  call->ResetArgumentSlots();
  if (source->result) call->result = CopyValueFor(context, *source->result);
  return call;
}

QEN_ScriptSentence* CopySentence(const QEN_ScriptSentence* sentence, QEN_ScriptContext* context) {
  if (!sentence) return nullptr;
  if (sentence->kind == SCRIPT_SENTENCE_VALUEIFELSE) {
    auto* source = dynamic_cast<const QEN_ScriptSentenceValueIfElse*>(sentence);
    auto* copy = source ? new (std::nothrow) QEN_ScriptSentenceValueIfElse() : nullptr;
    if (!copy) return nullptr;
    copy->CopyDebugInfo(*source);
    copy->condition = CloneScriptExpression(source->condition, context);
    copy->if_true = CloneScriptExpression(source->if_true, context);
    copy->if_false = CloneScriptExpression(source->if_false, context);
    return copy;
  }
  if (sentence->kind == SCRIPT_SENTENCE_CAST) {
    auto* source = dynamic_cast<const QEN_ScriptSentenceCast*>(sentence);
    auto* copy = source ? new (std::nothrow) QEN_ScriptSentenceCast() : nullptr;
    if (!copy) return nullptr;
    copy->CopyDebugInfo(*source);
    copy->target_type = source->target_type;
    copy->expression = CloneScriptExpression(source->expression, context);
    return copy;
  }
  // Any other kind is an assignment: its target is copied, its expression is not.
  auto* copy = new (std::nothrow) QEN_ScriptSentenceAssignation(sentence->kind);
  if (!copy) return nullptr;
  copy->CopyDebugInfo(*sentence);
  auto* source = dynamic_cast<const QEN_ScriptSentenceAssignation*>(sentence);
  if (source && source->target) {
    copy->target = CopyValueFor(context, *source->target);
  } else {
    copy->target = NewScriptValueFor(context);
    if (copy->target) copy->target->SetContext(context);
  }
  return copy;
}

Buffer* CopyBufferOf(const Buffer* source) {
  auto* copy = new (std::nothrow) Buffer(source ? source->size : 0u);
  if (copy && source && source->size && copy->data) std::memcpy(copy->data, source->data, source->size);
  return copy;
}

}  // namespace

// ---- Assign ----

void QEN_ScriptValue::CopyReferencePayload(const QEN_ScriptValue& source) {
  uint8_t ref = source.GetRefKind();
  if (ScriptRefOwnsSentence(ref)) {
    QEN_ScriptSentence* sentence = source.GetReferencedSentence();
    data_ = ref == SCRIPT_REF_FUNCTION ? CopyCall(sentence, context_) : CopySentence(sentence, context_);
    return;
  }
  // A copy of a pending self pointer gets a record of its own; the source
  // stays without one.
  if (source.IsSelfPending()) {
    data_ = source.NewSelfRecord();
    return;
  }
  const ScriptHandleRecord* from = source.GetHandleRecord();
  if (!from) return;
  auto* record = new (std::nothrow) ScriptHandleRecord(*from);
  if (!record) return;
  if (ref == SCRIPT_REF_ELEMENT) {
    // The element record is owned: the copy takes its own, so each is freed once.
    const auto* element = static_cast<const ScriptElementRef*>(from->target);
    record->target = element ? new (std::nothrow) ScriptElementRef(*element) : nullptr;
  }
  data_ = record;
}

void QEN_ScriptValue::CopyPayloadFrom(const QEN_ScriptValue& source) {
  uint8_t ref = source.GetRefKind();
  if (ScriptRefOwnsHandleRecord(ref) || ScriptRefOwnsSentence(ref) || ref == SCRIPT_REF_ELEMENT) {
    CopyReferencePayload(source);
    return;
  }
  switch (source.type_) {
    case TYPE_BOOL:
    case TYPE_UBYTE:
    case TYPE_BYTE:
      word_ = source.word_ & 0xFF;
      break;
    case TYPE_USHORT:
    case TYPE_SHORT:
      word_ = source.word_ & 0xFFFF;
      break;
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
    case TYPE_VALUE:
      word_ = source.word_;
      break;
    case TYPE_ULONG:
    case TYPE_LONG:
    case TYPE_DOUBLE: cell_ = source.Cell(); break;
    case TYPE_POINTER:
      CopyReferencePayload(source);
      break;
    case TYPE_STRING: {
      const QEN_String* text = source.GetStringPtr();
      data_ = text ? new (std::nothrow) QEN_String(*text) : nullptr;
      break;
    }
    case TYPE_LIST: {
      const QEN_ScriptList* from = source.GetList();
      auto* list = from ? new (std::nothrow) QEN_ScriptList(from->element_type) : nullptr;
      for (uint32_t i = 0; list && i < from->GetCount(); ++i) {
        QEN_ScriptExpression* clone = CloneExpression(from->GetExpression(i));
        if (list->Push(clone) < 0) delete clone;
      }
      data_ = list;
      break;
    }
    case TYPE_LIST_VALUES: {
      const QEN_ScriptList* from = source.GetList();
      auto* list = from ? new (std::nothrow) QEN_ScriptList(from->element_type) : nullptr;
      for (uint32_t i = 0; list && i < from->GetCount(); ++i) {
        // An int kept as a word is copied as one: no value made on either side.
        int32_t n;
        bool marked;
        if (from->PeekCompactInt(i, &n, &marked) && list->PushCompactInt(n, context_, marked)) continue;
        const QEN_ScriptValue* item = from->GetValue(i);
        QEN_ScriptValue* copy = item ? CopyValueFor(context_, *item) : nullptr;
        if (list->Push(copy) < 0) ReleaseScriptValue(copy);
      }
      data_ = list;
      break;
    }
    case TYPE_BUFFER:
      data_ = CopyBufferOf(source.GetBuffer());
      break;
    case TYPE_OBJECT: {
      const ScriptObjectRecord* from = source.ObjectRecord();
      data_ = from ? new (std::nothrow) ScriptObjectRecord(*from) : nullptr;
      break;
    }
    default:
      break;  // no payload
  }
}

void QEN_ScriptValue::AssignCopy(const QEN_ScriptValue& source) {
  if (&source == this) return;
  // A number without references needs no copy built apart: nothing of this
  // value can hold it.
  if (source.GetRefKind() == SCRIPT_REF_NONE && !source.addresses_ && source.type_ >= TYPE_BOOL &&
      source.type_ <= TYPE_DOUBLE) {
    uint32_t word = 0;
    uint64_t cell = 0;
    switch (source.type_) {
      case TYPE_BOOL:
      case TYPE_UBYTE:
      case TYPE_BYTE: word = source.word_ & 0xFF; break;
      case TYPE_USHORT:
      case TYPE_SHORT: word = source.word_ & 0xFFFF; break;
      case TYPE_ULONG:
      case TYPE_LONG:
      case TYPE_DOUBLE: cell = source.cell_; break;
      default: word = source.word_; break;
    }
    Clear();
    ClearAddresses();
    flags_ = flags_ & (kOwnFlagBits | SCRIPT_FLAG_QUEUED);
    type_ = source.type_;
    word_ = word;
    cell_ = cell;
    return;
  }
  // A plain text over a plain text this value holds alone: the text it holds
  // takes the new one (no text to make and free per copy). A text cannot hold
  // the source, and one a script has a handle to is replaced as a whole.
  if (source.type_ == TYPE_STRING && type_ == TYPE_STRING && source.GetRefKind() == SCRIPT_REF_NONE &&
      GetRefKind() == SCRIPT_REF_NONE && !source.addresses_ && !addresses_ && !handed_out_ && data_ &&
      source.data_) {
    *static_cast<QEN_String*>(data_) = *static_cast<const QEN_String*>(source.data_);
    flags_ = flags_ & (kOwnFlagBits | SCRIPT_FLAG_QUEUED);
    word_ = 0;
    cell_ = 0;
    return;
  }
  // An object pointer over another (o = objects[i] in a loop): the record is
  // refilled in place, its class name rewritten only when it differs.
  if (source.type_ == TYPE_POINTER && type_ == TYPE_POINTER && !source.addresses_ && !addresses_ && !handed_out_ &&
      data_ && (source.data_ || source.IsSelfPending())) {
    uint8_t from_ref = source.GetRefKind(), own_ref = GetRefKind();
    if ((from_ref == SCRIPT_REF_NONE || from_ref == SCRIPT_REF_LIST_ELEMENT) &&
        (own_ref == SCRIPT_REF_NONE || own_ref == SCRIPT_REF_LIST_ELEMENT)) {
      auto* record = static_cast<ScriptHandleRecord*>(data_);
      if (const auto* from = static_cast<const ScriptHandleRecord*>(source.data_)) {
        record->name = from->name;  // shared: nothing to do for the same name
        record->context = from->context;
        record->handle = from->handle;
        record->serial = from->serial;
        record->target = from->target;
      } else {
        source.FillSelfRecord(*record);
      }
      flags_ = (flags_ & (kOwnFlagBits | SCRIPT_FLAG_QUEUED)) | from_ref;
      word_ = 0;
      cell_ = 0;
      return;
    }
  }
  // Build the copy apart first: the source may be held inside this value (an
  // item of its list), and clearing this value first could release it.
  QEN_ScriptValue copy;
  copy.context_ = context_;
  const QEN_Array& records = source.GetAddresses();
  for (uint32_t i = 0; i < records.GetCount(); ++i) {
    auto* from = static_cast<const QEN_ScriptAddress*>(records.Get(static_cast<int32_t>(i)));
    auto* address = from ? new (std::nothrow) QEN_ScriptAddress() : nullptr;
    if (!address) continue;
    address->property = from->property;
    address->second_word = from->second_word;
    address->name = from->name;
    for (uint32_t j = 0; j < from->indexes.GetCount(); ++j) {
      QEN_ScriptExpression* clone =
          CloneExpression(static_cast<const QEN_ScriptExpression*>(from->indexes.Get(static_cast<int32_t>(j))));
      if (address->indexes.Push(clone) < 0) delete clone;
    }
    copy.AddAddress(address);
  }
  copy.flags_ = source.GetRefKind();
  copy.type_ = source.type_;
  copy.CopyPayloadFrom(source);

  Clear();
  ClearAddresses();
  // This value keeps its own attributes and its release state (a queued value
  // must stay marked, or it could be queued twice); it takes the reference kind.
  flags_ = (flags_ & (kOwnFlagBits | SCRIPT_FLAG_QUEUED)) | copy.GetRefKind();
  type_ = copy.type_;
  word_ = copy.word_;
  cell_ = copy.cell_;
  data_ = copy.data_;
  addresses_ = copy.addresses_;  // this value's own went with ClearAddresses
  copy.addresses_ = nullptr;
  copy.data_ = nullptr;
  copy.word_ = 0;
  copy.cell_ = 0;
  copy.type_ = TYPE_UNDEFINED;
  copy.flags_ = 0;
}

// ---- Taking a list ----

namespace {

// An item as a fresh copy of it would be: no attributes, addresses, handles
// or release mark, only its own reference kind (none, or the list-element mark).
bool PlainItem(const QEN_ScriptValue* item) {
  uint8_t ref = item->GetRefKind();
  return (item->GetFlags() & ~SCRIPT_REF_MASK) == 0 && (ref == SCRIPT_REF_NONE || ref == SCRIPT_REF_LIST_ELEMENT) &&
         item->GetFlags2() == 0 && !item->HasAddresses() && !item->IsHandedOut() && !item->AsProperty();
}

// An item nothing else can reach once its list lets it go: a number or a
// text of its own. Anything else (an object pointer, a list, a reference)
// waits on the release list as before.
bool FreeNow(const QEN_ScriptValue* item) {
  return PlainItem(item) && item->GetType() >= TYPE_BOOL && item->GetType() <= TYPE_STRING &&
         item->GetType() != TYPE_POINTER;
}

void SetQueued(QEN_ScriptValue* item, bool on) {
  item->SetFlags(on ? (item->GetFlags() | SCRIPT_FLAG_QUEUED) : (item->GetFlags() & ~SCRIPT_FLAG_QUEUED));
}

}  // namespace

bool QEN_ScriptValue::TakeList(QEN_ScriptValue& source) {
  if (&source == this || source.type_ != TYPE_LIST_VALUES || !source.data_ || !source.IsQueued() ||
      source.GetRefKind() != SCRIPT_REF_NONE || source.addresses_ || source.handed_out_ || handed_out_)
    return false;
  auto* list = static_cast<QEN_ScriptList*>(source.data_);
  if (!list->EveryValue([](QEN_ScriptValue* item) { return PlainItem(item); })) return false;

  uint8_t own_ref = GetRefKind();
  QEN_ScriptList* old = type_ == TYPE_LIST_VALUES && (own_ref == SCRIPT_REF_NONE || own_ref == SCRIPT_REF_LIST_ELEMENT)
                            ? static_cast<QEN_ScriptList*>(data_)
                            : nullptr;
  if (old) {
    // The taken items are marked while the old ones go, so that an item both
    // lists hold stays with the new one.
    list->EveryValue([](QEN_ScriptValue* item) {
      SetQueued(item, true);
      return true;
    });
    QEN_Script* script = QEN_Script::GetCurrent();
    old->EveryValue([script](QEN_ScriptValue* item) {
      if (item->IsQueued()) return true;
      if (!FreeNow(item)) {
        ReleaseScriptValue(item);
      } else if (script) {
        script->ReleaseValue(item);
      } else {
        delete item;
      }
      return true;
    });
    list->EveryValue([](QEN_ScriptValue* item) {
      SetQueued(item, false);
      return true;
    });
    old->Forget();
    delete old;
    data_ = nullptr;
    type_ = TYPE_UNDEFINED;
  }
  Clear();
  ClearAddresses();

  // The items belong to this value's context, as copies made for it would.
  QEN_ScriptContext* owner = context_;
  list->EveryValue([owner](QEN_ScriptValue* item) {
    item->SetContext(owner);
    return true;
  });
  list->SetCompactContext(owner);
  list->kind_word = QEN_ScriptList::kKindWord;
  list->second_word = 0;

  flags_ = flags_ & (kOwnFlagBits | SCRIPT_FLAG_QUEUED);
  type_ = TYPE_LIST_VALUES;
  word_ = 0;
  cell_ = 0;
  data_ = list;
  source.data_ = nullptr;
  source.type_ = TYPE_UNDEFINED;
  source.word_ = 0;
  source.cell_ = 0;
  return true;
}

// ---- ConvertTo ----

void QEN_ScriptValue::ConvertTo(uint8_t target) {
  switch (target) {
    case TYPE_BOOL:
      SetBool(GetBool() ? 1 : 0);
      break;
    case TYPE_UBYTE:
      SetUByte(GetUByte());
      break;
    case TYPE_BYTE:
      SetByte(GetByte());
      break;
    case TYPE_USHORT:
      SetUShort(GetUShort());
      break;
    case TYPE_SHORT:
      SetShort(GetShort());
      break;
    case TYPE_UINT:
      SetUInt(GetUInt());
      break;
    case TYPE_INT:
      SetInt(GetInt());
      break;
    case TYPE_FLOAT:
      SetFloat(GetFloat());
      break;
    case TYPE_LONG: {
      auto bits = static_cast<uint64_t>(GetLong());
      SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      break;
    }
    case TYPE_ULONG: {
      uint64_t bits = GetULong();
      SetULong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      break;
    }
    case TYPE_DOUBLE:
      SetDouble(GetDouble());
      break;
    case TYPE_POINTER: {
      QEN_ScriptContext* context = type_ == TYPE_POINTER ? GetPointerContext() : nullptr;
      uint32_t handle = GetUInt();
      uint32_t serial = type_ == TYPE_POINTER ? GetPointerSerial() : 0;
      QEN_String class_name;
      GetPointerClass(class_name);
      SetPointer(context, handle, class_name);
      // Still the life of the context the pointer was made to.
      if (ScriptHandleRecord* record = serial ? GetHandleRecord() : nullptr) record->serial = serial;
      break;
    }
    case TYPE_STRING: {
      QEN_String text;
      SetString(GetString(text));
      break;
    }
    case TYPE_LIST: {
      if (type_ == TYPE_LIST) return;  // already a list of expressions
      auto* list = new (std::nothrow) QEN_ScriptList();
      if (list && type_ == TYPE_LIST_VALUES) {
        // One leaf per item, each holding a copy of the item.
        const QEN_ScriptList* from = GetList();
        for (uint32_t i = 0; from && i < from->GetCount(); ++i) {
          const QEN_ScriptValue* item = from->GetValue(i);
          QEN_ScriptValue* copy = item ? CopyValueFor(context_, *item) : nullptr;
          auto* leaf = copy ? new (std::nothrow) QEN_ScriptExpressionNOP() : nullptr;
          if (!leaf) {
            ReleaseScriptValue(copy);
            continue;
          }
          leaf->SetValue(copy);
          if (list->Push(leaf) < 0) delete leaf;
        }
      } else if (list) {
        AppendToExpressionList(context_, list);
      }
      SetListPointer(list);
      break;
    }
    case TYPE_BUFFER: {
      const Buffer* source = type_ == TYPE_BUFFER || type_ == TYPE_POINTER ? GetBuffer() : nullptr;
      SetBufferPointer(CopyBufferOf(source));
      break;
    }
    case TYPE_LIST_VALUES: {
      auto* list = new (std::nothrow) QEN_ScriptList();
      const QEN_ScriptList* from = GetList();
      if (list && from) {
        if (type_ == TYPE_LIST_VALUES) {
          list->element_type = from->element_type;
          for (uint32_t i = 0; i < from->GetCount(); ++i) {
            const QEN_ScriptValue* item = from->GetValue(i);
            QEN_ScriptValue* copy = item ? CopyValueFor(context_, *item) : nullptr;
            if (list->Push(copy) < 0) ReleaseScriptValue(copy);
          }
        } else {
          // Items of an expression list: a leaf's value is copied; an operator
          // node cannot be evaluated here and gives an undefined item.
          for (uint32_t i = 0; i < from->GetCount(); ++i) {
            const QEN_ScriptExpression* node = from->GetExpression(i);
            const QEN_ScriptValue* leaf = node && node->IsLeaf() ? node->Value() : nullptr;
            QEN_ScriptValue* copy = NewScriptValueFor(context_);
            if (copy) {
              copy->SetContext(context_);
              if (leaf) copy->Assign(*leaf);
            }
            if (list->Push(copy) < 0) ReleaseScriptValue(copy);
          }
        }
      }
      SetListValuesPointer(list);
      break;
    }
    case TYPE_OBJECT: {
      QEN_String class_name;
      GetObjectClass(class_name);
      uint32_t instance = GetUInt();
      SetObject(class_name, instance);
      break;
    }
    default:
      return;  // any other code leaves the value as it is
  }
  // A conversion starts from a clear value: no member records, no reference.
  ClearAddresses();
  flags_ &= ~SCRIPT_REF_MASK;
}

// ---- Cloning and appending ----

QEN_ScriptExpression* QEN_ScriptValue::CloneExpression(const QEN_ScriptExpression* node) const {
  return CloneScriptExpression(node, context_);
}

namespace {

// The plain payload of a value copied into a new one: no reference kind, no
// member records; buffers and the types without a payload give an undefined value.
void CopyPlain(const QEN_ScriptValue& from, QEN_ScriptValue& to) {
  QEN_String text;
  switch (from.GetType()) {
    case TYPE_BOOL:
      to.SetBool(static_cast<int>(from.GetWord()));
      break;
    case TYPE_UBYTE:
      to.SetUByte(from.GetUByte());
      break;
    case TYPE_BYTE:
      to.SetByte(from.GetByte());
      break;
    case TYPE_USHORT:
      to.SetUShort(from.GetUShort());
      break;
    case TYPE_SHORT:
      to.SetShort(from.GetShort());
      break;
    case TYPE_UINT:
      to.SetUInt(from.GetUInt());
      break;
    case TYPE_INT:
      to.SetInt(from.GetInt());
      break;
    case TYPE_FLOAT:
      to.SetFloat(from.GetFloat());
      break;
    case TYPE_LONG: {
      auto bits = static_cast<uint64_t>(from.GetLong());
      to.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      break;
    }
    case TYPE_ULONG: {
      uint64_t bits = from.GetULong();
      to.SetULong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      break;
    }
    case TYPE_DOUBLE:
      to.SetDouble(from.GetDouble());
      break;
    case TYPE_POINTER:
      to.SetPointer(nullptr, from.GetPointerHandle(), from.GetPointerClass(text));
      break;
    case TYPE_STRING:
      to.SetString(from.GetString(text));
      break;
    case TYPE_OBJECT:
      to.SetObject(from.GetObjectClass(text), from.GetUInt());
      break;
    default:
      break;
  }
}

QEN_ScriptValue* PlainCopy(const QEN_ScriptValue& from, QEN_ScriptContext* context) {
  QEN_ScriptContext* owner = from.GetContext() ? from.GetContext() : context;
  QEN_ScriptValue* value = NewScriptValueFor(owner);
  if (!value) return nullptr;
  value->SetContext(owner);
  CopyPlain(from, *value);
  return value;
}

}  // namespace

void QEN_ScriptValue::AppendToExpressionList(QEN_ScriptContext* context, QEN_ScriptList* list) const {
  if (!list) return;
  if (IsList() && GetList()) {
    *list = *GetList();  // shares the item pointers
    return;
  }
  QEN_ScriptValue* value = PlainCopy(*this, context);
  if (!value) return;
  auto* leaf = new (std::nothrow) QEN_ScriptExpressionNOP();
  if (!leaf) {
    ReleaseScriptValue(value);
    return;
  }
  leaf->SetValue(value);
  if (list->Push(leaf) < 0) delete leaf;
}

void QEN_ScriptValue::AppendToValueList(QEN_ScriptContext* context, QEN_ScriptList* list) const {
  if (!list) return;
  if (IsList() && GetList()) {
    *list = *GetList();
    return;
  }
  QEN_ScriptValue* value = PlainCopy(*this, context);
  if (value && list->Push(value) < 0) ReleaseScriptValue(value);
}
