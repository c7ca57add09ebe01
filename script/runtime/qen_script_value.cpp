// QEN_ScriptValue: construction, setters, direct accessors, the converting
// getters with their full conversion rules, clearing and the size rule.
#include "script/runtime/qen_script_value.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/containers/buffer.h"
#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/memory.h"
#include "foundation/maths/scalar_helpers.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_settings.h"

namespace {

bool OwnsHandleRecord(uint8_t ref) { return ScriptRefOwnsHandleRecord(ref); }
bool OwnsSentence(uint8_t ref) { return ScriptRefOwnsSentence(ref); }

uint32_t FloatBits(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, 4);
  return x;
}

// Out-of-range conversions are undefined in C++, so each target's result is
// spelled out. The signed 32-bit path (TruncateToInt) gives INT32_MIN for
// anything it cannot hold (NaN and infinities too); the others saturate, and
// NaN gives 0.
uint32_t TruncateToUInt32(double x) {
  if (std::isnan(x) || x <= 0.0) return 0;
  if (x >= 4294967296.0) return UINT32_MAX;
  return static_cast<uint32_t>(x);
}

int64_t TruncateToInt64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

uint64_t TruncateToUInt64(double x) {
  if (std::isnan(x) || x <= 0.0) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(x);
}

// IEEE rounding, written out: past the largest float by less than half a unit
// still rounds to it, further out is infinity.
float DoubleToFloat(double x) {
  if (std::isfinite(x) && std::fabs(x) > FLT_MAX) {
    double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    float magnitude = std::fabs(x) < limit ? FLT_MAX : HUGE_VALF;
    return x < 0 ? -magnitude : magnitude;
  }
  return static_cast<float>(x);
}

int32_t BoolNumber(uint32_t word) {
  return (word & 0xFF) ? GetScriptTrueValue() : GetScriptFalseValue();
}

QEN_String ListText(const QEN_ScriptList* list) {
  if (!list) return QEN_String("null");
  QEN_String text("[");
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    if (i) text = text + ", ";
    const QEN_ScriptValue* item = list->GetValue(i);
    if (!item) continue;
    QEN_String part;
    item->GetString(part);
    text = item->GetType() == TYPE_STRING ? text + "\"" + part + "\"" : text + part;
  }
  return text + "]";
}

QEN_String BufferText(const Buffer* buffer) {
  QEN_String text("{");
  if (buffer) {
    for (uint32_t i = 0; i < buffer->size; ++i) {
      if (i) text = text + ", ";
      text = text + QEN_String(static_cast<unsigned int>(buffer->data[i]));
    }
  }
  return text + "}";
}

// A new buffer holding a copy of the source's bytes (none for a null source).
Buffer* CopyBuffer(const Buffer* source) {
  auto* copy = new (std::nothrow) Buffer(source ? source->size : 0u);
  if (copy && source && source->size && copy->data) std::memcpy(copy->data, source->data, source->size);
  return copy;
}

}  // namespace

QEN_ScriptValue* NewScriptValueFor(QEN_ScriptContext* context) {
  if (context) return context->NewValue();
  QEN_Script* script = QEN_Script::GetCurrent();
  return script ? script->NewValue() : new (std::nothrow) QEN_ScriptValue();
}

int ReleaseToGarbageCallback(void* value, void*) {
  ReleaseScriptValue(static_cast<QEN_ScriptValue*>(value));
  return 0;
}

void ReleaseScriptValue(QEN_ScriptValue* value) {
  if (!value) return;
  QEN_Script* script = QEN_Script::GetCurrent();
  if (script)
    script->AddGarbage(value);
  else if (!value->IsQueued())
    delete value;
}

void ReleaseScriptValues(const QEN_Array& values) {
  if (QEN_Script* script = QEN_Script::GetCurrent()) {
    script->AddGarbageItems(values);
    return;
  }
  for (uint32_t i = 0; i < values.GetCount(); ++i)
    ReleaseScriptValue(static_cast<QEN_ScriptValue*>(values.Get(static_cast<int32_t>(i))));
}

// ---- Construction ----

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kValuesPerChunk = 1;  // a lost value stays a leak the checker sees
#else
constexpr uint32_t kValuesPerChunk = 0;  // as many as a chunk holds
#endif

// A pool of its own: the shared pools step by 16 bytes, which would give every
// value (a list one per item) 8 bytes it does not use. Never destroyed:
// values may be freed after every static is gone.
FixedBlockPool& ValueBlocks() {
  static FixedBlockPool* const pool = new FixedBlockPool(sizeof(QEN_ScriptValue), kValuesPerChunk, 8);
  return *pool;
}

}  // namespace

void* QEN_ScriptValue::operator new(size_t size) {
  void* block = operator new(size, std::nothrow);
  if (!block) throw std::bad_alloc();
  return block;
}

// Only a value's own size takes the pool here: the test is cheaper than the
// shared lookup on the path every list item and temporary goes through.
void* QEN_ScriptValue::operator new(size_t size, const std::nothrow_t&) noexcept {
  return size == sizeof(QEN_ScriptValue) ? ValueBlocks().Allocate() : MemAlloc(size);
}

void QEN_ScriptValue::operator delete(QEN_ScriptValue* value, std::destroying_delete_t) noexcept {
  if (QEN_ScriptObjectProperty* property = value->AsProperty()) {
    property->~QEN_ScriptObjectProperty();
    MemFree(property);
    return;
  }
  value->~QEN_ScriptValue();
  ValueBlocks().Release(value);
}

void QEN_ScriptValue::operator delete(void* block, size_t size) noexcept {
  if (size == sizeof(QEN_ScriptValue))
    ValueBlocks().Release(block);
  else
    MemFree(block);
}

QEN_ScriptValue::~QEN_ScriptValue() {
  ForgetHandles();
  Clear();
  ClearAddresses();
}

void QEN_ScriptValue::DropHandles() {
  ForgetProgramHandle(this);
  ForgetProgramHandle(data_);
  handed_out_ = 0;
}

// Made before any code runs: a value may be read during another file's static set-up.
constinit const QEN_Array QEN_ScriptValue::kNoAddresses{};

namespace {

// A value's address list is a block of the shared pool of its size: every
// variable reference of a compiled tree has one. It is made for the record
// about to go in, with its slot, so that push needs no growth.
QEN_Array* NewAddressList() {
  void* block = FixedBlockPool::AllocateShared(sizeof(QEN_Array));
  return block ? new (block) QEN_Array(1, 1) : nullptr;
}

void DeleteAddressList(QEN_Array* list) {
  list->~QEN_Array();
  FixedBlockPool::ReleaseShared(list, sizeof(QEN_Array));
}

}  // namespace

void QEN_ScriptValue::AddAddress(QEN_ScriptAddress* address) {
  if (!address) return;
  if (!addresses_) addresses_ = NewAddressList();
  if (addresses_ && addresses_->Push(address) >= 0) return;
  delete address;
  if (addresses_ && addresses_->IsEmpty()) {
    DeleteAddressList(addresses_);
    addresses_ = nullptr;
  }
}

void QEN_ScriptValue::FreeAddresses() {
  QEN_Array* records = addresses_;
  addresses_ = nullptr;
  for (uint32_t i = 0; i < records->GetCount(); ++i)
    delete static_cast<QEN_ScriptAddress*>(records->Get(static_cast<int32_t>(i)));
  DeleteAddressList(records);
}

// ---- Clearing ----

void QEN_ScriptValue::FreeReferencePayload() {
  uint8_t ref = GetRefKind();
  if (OwnsHandleRecord(ref)) {
    delete static_cast<ScriptHandleRecord*>(data_);
  } else if (OwnsSentence(ref)) {
    delete static_cast<QEN_ScriptSentence*>(data_);
  }
  data_ = nullptr;
}

void QEN_ScriptValue::FreeTypePayload() {
  switch (type_) {
    case TYPE_POINTER:
      delete static_cast<ScriptHandleRecord*>(data_);
      break;
    case TYPE_STRING:
      delete static_cast<QEN_String*>(data_);
      break;
    case TYPE_LIST: {
      auto* list = static_cast<QEN_ScriptList*>(data_);
      if (list) list->DeleteExpressions();
      delete list;
      break;
    }
    case TYPE_LIST_VALUES: {
      auto* list = static_cast<QEN_ScriptList*>(data_);
      if (list) list->ReleaseValues();
      delete list;
      break;
    }
    case TYPE_BUFFER:
      delete static_cast<Buffer*>(data_);
      break;
    case TYPE_OBJECT:
      delete static_cast<ScriptObjectRecord*>(data_);
      break;
    default:
      break;  // the other types own nothing
  }
}

void QEN_ScriptValue::ClearHeld() {
  if (handed_out_) ForgetProgramHandle(data_);
  ClearAddresses();
  uint8_t ref = GetRefKind();
  bool by_type = true;
  if (OwnsHandleRecord(ref) || OwnsSentence(ref)) {
    FreeReferencePayload();
    by_type = false;
  } else if (ref == SCRIPT_REF_ELEMENT) {
    auto* record = type_ == TYPE_POINTER ? static_cast<ScriptHandleRecord*>(data_) : nullptr;
    if (record) {
      delete static_cast<ScriptElementRef*>(record->target);
      record->target = nullptr;
    }
  }
  flags_ &= ~SCRIPT_REF_MASK;
  if (by_type) FreeTypePayload();
  data_ = nullptr;
  word_ = 0;
  cell_ = 0;
  type_ = TYPE_UNDEFINED;
}

// ---- Setters ----

void QEN_ScriptValue::SetScalar(uint8_t type, uint32_t word) {
  Clear();
  type_ = type;
  word_ = word;
}

// After Clear no reference kind is left, so a plain payload keeps none.
void QEN_ScriptValue::AdoptPayload(uint8_t type, void* payload, uint8_t ref_kind) {
  Clear();
  if (!payload) return;
  type_ = type;
  flags_ = (flags_ & ~SCRIPT_REF_MASK) | ref_kind;
  data_ = payload;
}

void QEN_ScriptValue::SetBool(int b) { SetScalar(TYPE_BOOL, static_cast<uint8_t>(b)); }

void QEN_ScriptValue::SetByte(int b) { SetScalar(TYPE_BYTE, static_cast<uint8_t>(b)); }

void QEN_ScriptValue::SetUByte(int b) { SetScalar(TYPE_UBYTE, static_cast<uint8_t>(b)); }

void QEN_ScriptValue::SetShort(int s) { SetScalar(TYPE_SHORT, static_cast<uint16_t>(s)); }

void QEN_ScriptValue::SetUShort(int s) { SetScalar(TYPE_USHORT, static_cast<uint16_t>(s)); }

void QEN_ScriptValue::SetInt(int32_t n) { SetScalar(TYPE_INT, static_cast<uint32_t>(n)); }

void QEN_ScriptValue::SetUInt(uint32_t n) { SetScalar(TYPE_UINT, n); }

void QEN_ScriptValue::SetCell(uint8_t type, uint64_t bits) {
  Clear();
  type_ = type;
  cell_ = bits;
}

uint64_t QEN_ScriptValue::Cell() const {
  if (OwnsHandleRecord(GetRefKind()) || OwnsSentence(GetRefKind())) return 0;
  return cell_;
}

ScriptObjectRecord* QEN_ScriptValue::ObjectRecord() const {
  if (type_ != TYPE_OBJECT || OwnsHandleRecord(GetRefKind()) || OwnsSentence(GetRefKind())) return nullptr;
  return static_cast<ScriptObjectRecord*>(data_);
}

void QEN_ScriptValue::SetLong(uint32_t low, uint32_t high) {
  SetCell(TYPE_LONG, (static_cast<uint64_t>(high) << 32) | low);
}

void QEN_ScriptValue::SetULong(uint32_t low, uint32_t high) {
  SetCell(TYPE_ULONG, (static_cast<uint64_t>(high) << 32) | low);
}

void QEN_ScriptValue::SetFloat(float x) { SetScalar(TYPE_FLOAT, FloatBits(x)); }

void QEN_ScriptValue::SetDouble(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  SetCell(TYPE_DOUBLE, bits);
}

void QEN_ScriptValue::SetString(const QEN_String& text) {
  // The source may live inside this value: copy before clearing.
  auto* copy = new (std::nothrow) QEN_String(text);
  AdoptPayload(TYPE_STRING, copy);
}

void QEN_ScriptValue::SetString(QEN_String&& text) {
  // A temporary cannot live inside this value: take its characters.
  auto* moved = new (std::nothrow) QEN_String(std::move(text));
  AdoptPayload(TYPE_STRING, moved);
}

void QEN_ScriptValue::SetPointer(QEN_ScriptContext* owner, uint32_t handle, const QEN_String& class_name) {
  SetPointer(owner, handle, ScriptName(class_name));
}

void QEN_ScriptValue::SetPointer(QEN_ScriptContext* owner, uint32_t handle, const ScriptName& class_name) {
  auto* record = new (std::nothrow) ScriptHandleRecord();
  if (record) {
    record->name = class_name;
    record->context = owner;
    record->handle = owner ? owner->GetUserHandle() : handle;
    record->serial = owner ? owner->GetLiveSerial() : 0;
  }
  AdoptPayload(TYPE_POINTER, record);
}

void QEN_ScriptValue::SetSelfPointer(uint32_t handle, uint32_t serial) {
  Clear();
  type_ = TYPE_POINTER;
  word_ = handle;
  cell_ = (static_cast<uint64_t>(serial) << 32) | kSelfPending;
}

void QEN_ScriptValue::FillSelfRecord(ScriptHandleRecord& record) const {
  QEN_ScriptObject* script_class = context_ ? context_->GetClass() : nullptr;
  record.name = script_class ? script_class->GetSharedName() : ScriptName();
  record.context = context_;
  record.handle = word_;
  record.serial = static_cast<uint32_t>(cell_ >> 32);
  record.target = nullptr;
}

ScriptHandleRecord* QEN_ScriptValue::NewSelfRecord() const {
  auto* record = new (std::nothrow) ScriptHandleRecord();
  if (record) FillSelfRecord(*record);
  return record;
}

ScriptHandleRecord* QEN_ScriptValue::MakeSelfRecord() {
  ScriptHandleRecord* record = NewSelfRecord();
  if (!record) return nullptr;
  data_ = record;
  word_ = 0;
  cell_ = 0;
  return record;
}

void QEN_ScriptValue::SetObject(const QEN_String& class_name, uint32_t instance) {
  auto* record = new (std::nothrow) ScriptObjectRecord{class_name, instance};
  AdoptPayload(TYPE_OBJECT, record);
}

void QEN_ScriptValue::SetBuffer(const Buffer* source) { SetBufferPointer(CopyBuffer(source)); }

void QEN_ScriptValue::SetBufferSize(uint32_t n) { SetBufferPointer(new (std::nothrow) Buffer(n)); }

void QEN_ScriptValue::SetBufferPointer(Buffer* buffer) {
  if (buffer && buffer == data_) return;
  AdoptPayload(TYPE_BUFFER, buffer);
}

void QEN_ScriptValue::SetList(const QEN_ScriptList& list, bool deep) {
  auto* copy = new (std::nothrow) QEN_ScriptList(list.element_type);
  if (copy) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
      QEN_ScriptExpression* item = list.GetExpression(i);
      copy->Push(deep ? CloneExpression(item) : item);
    }
  }
  if (copy && !deep && data_ == &list) {
    // Adopting our own items: let go of the old list record without its items.
    delete static_cast<QEN_ScriptList*>(data_);
    data_ = nullptr;
    type_ = TYPE_UNDEFINED;
  }
  SetListPointer(copy);
}

void QEN_ScriptValue::SetListValues(const QEN_ScriptList& list, bool deep) {
  auto* copy = new (std::nothrow) QEN_ScriptList(list.element_type);
  if (copy) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
      QEN_ScriptValue* item = list.GetValue(i);
      if (deep && item) {
        QEN_ScriptValue* value = NewScriptValueFor(context_);
        if (value) {
          value->SetContext(context_);
          value->Assign(*item);
        }
        item = value;
      }
      copy->Push(item);
    }
  }
  if (copy && !deep && data_ == &list) {
    delete static_cast<QEN_ScriptList*>(data_);
    data_ = nullptr;
    type_ = TYPE_UNDEFINED;
  }
  SetListValuesPointer(copy);
}

void QEN_ScriptValue::SetListPointer(QEN_ScriptList* list) {
  if (list && list == data_) return;
  AdoptPayload(TYPE_LIST, list);
}

void QEN_ScriptValue::SetListValuesPointer(QEN_ScriptList* list) {
  if (list && list == data_) return;
  AdoptPayload(TYPE_LIST_VALUES, list);
}

void QEN_ScriptValue::AppendListValues(const QEN_ScriptList& list) {
  if (type_ != TYPE_LIST_VALUES || !data_) SetListValuesPointer(new (std::nothrow) QEN_ScriptList());
  auto* own = static_cast<QEN_ScriptList*>(data_);
  if (!own) return;
  // Appending a list to itself copies the items that were there at the start.
  uint32_t count = list.GetCount();
  for (uint32_t i = 0; i < count; ++i) {
    QEN_ScriptValue* item = list.GetValue(i);
    QEN_ScriptValue* value = item ? NewScriptValueFor(context_) : nullptr;
    if (value) {
      value->SetContext(context_);
      value->Assign(*item);
    }
    if (own->Push(value) < 0) ReleaseScriptValue(value);
  }
}

void QEN_ScriptValue::SetVoid() { SetScalar(TYPE_VOID, 0); }

void QEN_ScriptValue::SetPointerContext(QEN_ScriptContext* context) {
  if (type_ != TYPE_POINTER) return;
  ScriptHandleRecord* record = GetHandleRecord();
  if (!record) return;
  record->context = context;
  record->handle = context ? context->GetUserHandle() : 0;
  record->serial = context ? context->GetLiveSerial() : 0;
}

void QEN_ScriptValue::SetPointerClass(const QEN_String& name) {
  if (type_ != TYPE_POINTER) return;
  if (ScriptHandleRecord* record = GetHandleRecord()) record->name = name;
}

void QEN_ScriptValue::SetObjectClass(const QEN_String& name) {
  if (ScriptObjectRecord* record = ObjectRecord()) record->class_name = name;
}

void QEN_ScriptValue::SetReference(uint8_t kind, const QEN_String& name, QEN_ScriptContext* context,
                                   void* target) {
  if (!OwnsHandleRecord(kind)) return;
  SetReference(kind, QEN_String(name), context, target);
}

void QEN_ScriptValue::SetReference(uint8_t kind, QEN_String&& name, QEN_ScriptContext* context, void* target) {
  if (!OwnsHandleRecord(kind)) return;
  auto* record = new (std::nothrow) ScriptHandleRecord();
  if (record) {
    record->name = std::move(name);
    record->context = context;
    record->target = target;
  }
  AdoptPayload(TYPE_POINTER, record, kind);
}

void QEN_ScriptValue::SetSentenceReference(uint8_t kind, QEN_ScriptSentence* sentence) {
  if (!OwnsSentence(kind) || !sentence) {
    delete sentence;
    return;
  }
  if (sentence == data_) return;
  AdoptPayload(TYPE_POINTER, sentence, kind);
}

void QEN_ScriptValue::SetElementReference(ScriptElementRef* element) {
  auto* record = element ? new (std::nothrow) ScriptHandleRecord() : nullptr;
  if (!record) {
    Clear();
    delete element;
    return;
  }
  record->target = element;
  AdoptPayload(TYPE_POINTER, record, SCRIPT_REF_ELEMENT);
}

// ---- Direct accessors ----

ScriptHandleRecord* QEN_ScriptValue::GetHandleRecord() const {
  uint8_t ref = GetRefKind();
  if (OwnsSentence(ref)) return nullptr;
  if (OwnsHandleRecord(ref) || type_ == TYPE_POINTER) {
    // The caller may keep the record or change it, so a pending one is made
    // now (a slot value is never a const object).
    if (IsSelfPending()) return const_cast<QEN_ScriptValue*>(this)->MakeSelfRecord();
    return static_cast<ScriptHandleRecord*>(data_);
  }
  return nullptr;
}

void* QEN_ScriptValue::GetReferenceTarget() const {
  ScriptHandleRecord* record = GetHandleRecord();
  return record ? record->target : nullptr;
}

QEN_ScriptObjectProperty* QEN_ScriptValue::GetReferencedProperty() const {
  uint8_t ref = GetRefKind();
  if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) return nullptr;
  return static_cast<QEN_ScriptObjectProperty*>(GetReferenceTarget());
}

QEN_ScriptSentence* QEN_ScriptValue::GetReferencedSentence() const {
  return OwnsSentence(GetRefKind()) ? static_cast<QEN_ScriptSentence*>(data_) : nullptr;
}

ScriptElementRef* QEN_ScriptValue::GetElementReference() const {
  if (GetRefKind() != SCRIPT_REF_ELEMENT) return nullptr;
  return static_cast<ScriptElementRef*>(GetReferenceTarget());
}

QEN_String* QEN_ScriptValue::GetStringPtr() const {
  return type_ == TYPE_STRING && !OwnsSentence(GetRefKind()) && !OwnsHandleRecord(GetRefKind())
             ? static_cast<QEN_String*>(data_)
             : nullptr;
}

QEN_ScriptList* QEN_ScriptValue::GetList() const {
  if (OwnsSentence(GetRefKind()) || OwnsHandleRecord(GetRefKind())) return nullptr;
  return IsList() ? static_cast<QEN_ScriptList*>(data_) : nullptr;
}

Buffer* QEN_ScriptValue::GetBuffer() const {
  if (type_ == TYPE_BUFFER && !OwnsSentence(GetRefKind()) && !OwnsHandleRecord(GetRefKind()))
    return static_cast<Buffer*>(data_);
  // Natives pass engine buffers as handles; they resolve only to a live buffer.
  if (type_ == TYPE_POINTER) return static_cast<Buffer*>(HandleLookup(GetPointerHandle(), Buffer::kTypeMask));
  return nullptr;
}

// The record a pointer holds now, made by nothing: a pending self pointer
// has none and answers from what it keeps.
const ScriptHandleRecord* QEN_ScriptValue::HeldPointerRecord() const {
  return type_ == TYPE_POINTER && !OwnsSentence(GetRefKind()) ? static_cast<const ScriptHandleRecord*>(data_) : nullptr;
}

QEN_ScriptContext* QEN_ScriptValue::GetPointerContext() const {
  if (const ScriptHandleRecord* record = HeldPointerRecord()) return record->context;
  return IsSelfPending() ? context_ : nullptr;
}

uint32_t QEN_ScriptValue::GetPointerSerial() const {
  if (const ScriptHandleRecord* record = HeldPointerRecord()) return record->serial;
  return IsSelfPending() ? static_cast<uint32_t>(cell_ >> 32) : 0;
}

uint32_t QEN_ScriptValue::GetPointerHandle() const {
  if (const ScriptHandleRecord* record = HeldPointerRecord()) return record->handle;
  return IsSelfPending() ? word_ : 0;
}

QEN_String& QEN_ScriptValue::GetPointerClass(QEN_String& out) const {
  if (const ScriptHandleRecord* record = HeldPointerRecord()) {
    out = record->name.Text();
  } else {
    QEN_ScriptObject* script_class = IsSelfPending() && context_ ? context_->GetClass() : nullptr;
    out = script_class ? script_class->GetSharedName().Text() : QEN_String();
  }
  return out;
}

QEN_String& QEN_ScriptValue::GetObjectClass(QEN_String& out) const {
  ScriptObjectRecord* record = ObjectRecord();
  out = record ? record->class_name : QEN_String();
  return out;
}

QEN_ScriptAddress* QEN_ScriptValue::GetLastAddress() const {
  uint32_t count = addresses_ ? addresses_->GetCount() : 0;
  return count ? static_cast<QEN_ScriptAddress*>(addresses_->Get(static_cast<int32_t>(count - 1))) : nullptr;
}

bool QEN_ScriptValue::IsExternal() const {
  // A chain of references is followed to its end; a cycle stops the walk.
  const QEN_ScriptValue* value = this;
  for (int depth = 0; value && depth < 64; ++depth) {
    if (value->flags_ & SCRIPT_FLAG_EXTERNAL) return true;
    value = value->GetReferencedProperty();
  }
  return false;
}

// ---- Converting getters ----

// The 32-bit intermediate of the narrow getters.
uint32_t QEN_ScriptValue::NarrowWord() const {
  switch (type_) {
    case TYPE_BOOL:
      return static_cast<uint32_t>(BoolNumber(word_));
    case TYPE_UBYTE:
      return static_cast<uint8_t>(word_);
    case TYPE_BYTE:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(word_)));
    case TYPE_USHORT:
      return static_cast<uint16_t>(word_);
    case TYPE_SHORT:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word_)));
    case TYPE_UINT:
    case TYPE_INT:
      return word_;
    case TYPE_ULONG:
    case TYPE_LONG:
      return static_cast<uint32_t>(Cell());
    case TYPE_FLOAT:
      return static_cast<uint32_t>(TruncateToInt(BitsFloat(word_)));
    case TYPE_DOUBLE:
      return static_cast<uint32_t>(TruncateToInt(GetDouble()));
    case TYPE_POINTER:
      return GetPointerHandle();
    case TYPE_STRING: {
      const QEN_String* text = GetStringPtr();
      return text ? static_cast<uint32_t>(text->ToInt64()) : 0;
    }
    case TYPE_BUFFER: {
      const Buffer* buffer = GetBuffer();
      return buffer ? buffer->GetHandle() : 0;
    }
    case TYPE_OBJECT: {
      ScriptObjectRecord* record = ObjectRecord();
      return record ? record->instance : 0;
    }
    default:
      return 0;  // lists, undefined, void, value and the codes without meaning
  }
}

int64_t QEN_ScriptValue::WideNumber(bool unsigned_target) const {
  switch (type_) {
    case TYPE_BOOL:
      return BoolNumber(word_);
    case TYPE_UBYTE:
    case TYPE_USHORT:
    case TYPE_UINT:
      return static_cast<int64_t>(NarrowWord());
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INT:
    case TYPE_POINTER:
    case TYPE_BUFFER:
    case TYPE_OBJECT:
      return static_cast<int32_t>(NarrowWord());
    case TYPE_ULONG:
    case TYPE_LONG:
      return static_cast<int64_t>(Cell());
    case TYPE_FLOAT:
    case TYPE_DOUBLE:
      return unsigned_target ? static_cast<int64_t>(TruncateToUInt64(GetDouble()))
                             : TruncateToInt64(GetDouble());
    case TYPE_STRING: {
      const QEN_String* text = GetStringPtr();
      return text ? text->ToInt64() : 0;
    }
    default:
      return 0;
  }
}

bool QEN_ScriptValue::GetBool() const {
  switch (type_) {
    case TYPE_BOOL:
      return (word_ & 0xFF) != 0;
    case TYPE_ULONG:
    case TYPE_LONG:
      return Cell() != 0;
    case TYPE_FLOAT:
      return BitsFloat(word_) != 0.0f;  // NaN is true
    case TYPE_DOUBLE:
      return GetDouble() != 0.0;
    case TYPE_STRING: {
      const QEN_String* text = GetStringPtr();
      if (!text) return false;
      return (!text->IsWide() && *text == "true") || text->ToInt64() != 0;
    }
    case TYPE_LIST:
    case TYPE_LIST_VALUES:
      return false;
    case TYPE_BUFFER:
      return GetBuffer() != nullptr;
    default:
      return NarrowWord() != 0;
  }
}

int8_t QEN_ScriptValue::GetByte() const { return static_cast<int8_t>(NarrowWord()); }
uint8_t QEN_ScriptValue::GetUByte() const { return static_cast<uint8_t>(NarrowWord()); }
int16_t QEN_ScriptValue::GetShort() const { return static_cast<int16_t>(NarrowWord()); }
uint16_t QEN_ScriptValue::GetUShort() const { return static_cast<uint16_t>(NarrowWord()); }

uint32_t QEN_ScriptValue::GetUInt() const {
  if (type_ == TYPE_FLOAT || type_ == TYPE_DOUBLE) return TruncateToUInt32(GetDouble());
  return NarrowWord();
}

uint64_t QEN_ScriptValue::GetULong() const { return static_cast<uint64_t>(WideNumber(true)); }

double QEN_ScriptValue::ConvertToDouble() const {
  switch (type_) {
    case TYPE_BOOL:
      return BoolNumber(word_);
    case TYPE_UBYTE:
    case TYPE_USHORT:
    case TYPE_UINT:
    case TYPE_POINTER:
    case TYPE_OBJECT:
      return static_cast<double>(NarrowWord());
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INT:
      return static_cast<int32_t>(NarrowWord());
    case TYPE_ULONG:
      return static_cast<double>(Cell());
    case TYPE_LONG:
      return static_cast<double>(static_cast<int64_t>(Cell()));
    case TYPE_FLOAT:
      return BitsFloat(word_);
    case TYPE_DOUBLE: {
      double x;
      uint64_t bits = Cell();
      std::memcpy(&x, &bits, 8);
      return x;
    }
    case TYPE_STRING: {
      const QEN_String* text = GetStringPtr();
      return text ? text->ToDouble() : 0.0;
    }
    default:
      return 0.0;
  }
}

float QEN_ScriptValue::ConvertToFloat() const {
  switch (type_) {
    case TYPE_ULONG:
      return static_cast<float>(Cell());
    case TYPE_LONG:
      return static_cast<float>(static_cast<int64_t>(Cell()));
    case TYPE_FLOAT:
      return BitsFloat(word_);
    case TYPE_STRING: {
      const QEN_String* text = GetStringPtr();
      return text ? text->ToFloat() : 0.0f;
    }
    default:
      return DoubleToFloat(GetDouble());
  }
}

QEN_String& QEN_ScriptValue::GetString(QEN_String& out) const {
  switch (type_) {
    case TYPE_BOOL:
      out = QEN_String((word_ & 0xFF) != 0);
      break;
    case TYPE_UBYTE:
    case TYPE_USHORT:
    case TYPE_UINT:
    case TYPE_POINTER:
      out = QEN_String(static_cast<unsigned int>(NarrowWord()));
      break;
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INT:
      out = QEN_String(static_cast<int>(NarrowWord()));
      break;
    case TYPE_ULONG:
      out = UInt64ToString(Cell());
      break;
    case TYPE_LONG:
      out = Int64ToString(static_cast<int64_t>(Cell()));
      break;
    case TYPE_FLOAT:
      out = QEN_String(BitsFloat(word_));
      break;
    case TYPE_DOUBLE:
      out = QEN_String(GetDouble());
      break;
    case TYPE_STRING: {
      const QEN_String* text = GetStringPtr();
      out = text ? *text : QEN_String();
      break;
    }
    case TYPE_LIST_VALUES:
      out = ListText(GetList());
      break;
    case TYPE_BUFFER:
      out = BufferText(GetBuffer());
      break;
    case TYPE_OBJECT: {
      QEN_String name;
      out = QEN_String("@") + GetObjectClass(name);
      break;
    }
    default:
      out = QEN_String();  // lists of expressions and the types without a text
      break;
  }
  return out;
}

// ---- Size ----

int32_t QEN_ScriptValue::GetSize() const {
  switch (type_) {
    case TYPE_BOOL:
    case TYPE_UBYTE:
    case TYPE_BYTE:
      return 1;
    case TYPE_USHORT:
    case TYPE_SHORT:
      return 2;
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      return 4;
    case TYPE_ULONG:
    case TYPE_LONG:
    case TYPE_DOUBLE:
      return 8;
    case TYPE_STRING: {
      const QEN_String* text = GetStringPtr();
      return text ? text->GetLength() : 0;
    }
    case TYPE_LIST:
    case TYPE_LIST_VALUES: {
      const QEN_ScriptList* list = GetList();
      return list ? static_cast<int32_t>(list->GetCount()) : 0;
    }
    case TYPE_BUFFER: {
      const Buffer* buffer = GetBuffer();
      return buffer ? static_cast<int32_t>(buffer->size) : 0;
    }
    case TYPE_POINTER: {
      QEN_ScriptContext* context = GetPointerContext();
      if (!context) return 0;
      QEN_ScriptValue* result = context->CallFunctionByName(QEN_String("_operator_sizeof"), nullptr,
                                                            nullptr, nullptr);
      return result ? result->GetInt() : 0;
    }
    default:
      return 0;
  }
}
