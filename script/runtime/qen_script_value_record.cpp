// The value record of compiled class files: constants, initial values and the
// leaves of saved expressions. Loading checks every length and count against
// the bytes left and rebuilds references by name in the class being loaded.
#include <cstring>
#include <new>

#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_record_io.h"

namespace {

// Flags, type, second flags and the address count.
constexpr uint32_t kMinValueRecord = 7;
// Member name length, index count and the has-call byte.
constexpr uint32_t kMinAddressRecord = 9;
// A leaf's kind byte and value record, or an operator's kind and two flags.
constexpr uint32_t kMinExpressionRecordSize = 3;

void WriteEmptyValueRecord(File& stream) {
  stream.WriteByte(0);
  stream.WriteByte(TYPE_UNDEFINED);
  stream.WriteByte(0);
  stream.WriteInt(0);
}

uint32_t CountItems(const QEN_Array& items) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < items.GetCount(); ++i)
    if (items.Get(static_cast<int32_t>(i))) ++count;
  return count;
}

// The property a saved reference names: the class's properties, the locals of
// the body being loaded, the class globals, the engine's script globals, the
// class constants.
QEN_ScriptObjectProperty* ResolveReference(const QEN_String& name, ScriptClassScope* scope) {
  QEN_ScriptObjectProperty* found = nullptr;
  if (scope) found = scope->FindScopeProperty(ScriptClassScope::kProperties, name);
  if (!found && scope) found = scope->FindScopeProperty(ScriptClassScope::kBodyLocals, name);
  if (!found && scope) found = scope->FindScopeProperty(ScriptClassScope::kGlobals, name);
  if (!found) found = FindScriptGlobal(name);
  if (!found && scope) found = scope->FindScopeProperty(ScriptClassScope::kConstants, name);
  return found;
}

}  // namespace

// ---- Save ----

void QEN_ScriptValue::Save(File& stream, ScriptClassScope* scope) const {
  stream.WriteByte(flags_);
  stream.WriteByte(type_);
  stream.WriteByte(flags2_);
  const QEN_Array& records = GetAddresses();
  stream.WriteInt(static_cast<int32_t>(CountItems(records)));
  for (uint32_t i = 0; i < records.GetCount(); ++i) {
    auto* address = static_cast<const QEN_ScriptAddress*>(records.Get(static_cast<int32_t>(i)));
    if (address) address->Save(stream, scope);
  }
  SaveBody(stream, scope);
}

void QEN_ScriptValue::SaveBody(File& stream, ScriptClassScope* scope) const {
  uint8_t ref = GetRefKind();
  if (ref == SCRIPT_REF_PROPERTY || ref == SCRIPT_REF_GLOBAL) {
    const QEN_ScriptObjectProperty* property = GetReferencedProperty();
    const ScriptHandleRecord* record = GetHandleRecord();
    stream.WriteSizedString(property ? property->GetName() : record ? record->name.Text() : QEN_String());
    return;
  }
  if (ScriptRefOwnsSentence(ref)) {
    const QEN_ScriptSentence* sentence = GetReferencedSentence();
    if (sentence) {
      sentence->Save(stream, scope);
    } else {
      QEN_ScriptSentence(SCRIPT_SENTENCE_NOP).Save(stream, scope);
    }
    return;
  }
  if (ref == SCRIPT_REF_THIS) return;
  QEN_String text;
  switch (type_) {
    case TYPE_BOOL:
    case TYPE_UBYTE:
    case TYPE_BYTE:
      stream.WriteByte(static_cast<uint8_t>(word_));
      break;
    case TYPE_USHORT:
    case TYPE_SHORT:
      stream.WriteShort(static_cast<int16_t>(word_));
      break;
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_VALUE:
      stream.WriteInt(static_cast<int32_t>(word_));
      break;
    case TYPE_ULONG:
    case TYPE_LONG:
    case TYPE_DOUBLE:
      stream.WriteLong(static_cast<int64_t>(Cell()));
      break;
    case TYPE_FLOAT:
      stream.WriteInt(static_cast<int32_t>(word_));
      break;
    case TYPE_POINTER:
      stream.WriteSizedString(GetPointerClass(text));
      break;
    case TYPE_OBJECT:
      stream.WriteSizedString(GetObjectClass(text));
      break;
    case TYPE_STRING: {
      const QEN_String* string = GetStringPtr();
      stream.WriteSizedString(string ? *string : QEN_String());
      break;
    }
    case TYPE_LIST: {
      const QEN_ScriptList* list = GetList();
      stream.WriteInt(list ? static_cast<int32_t>(CountItems(list->Items())) : 0);
      for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
        const QEN_ScriptExpression* node = list->GetExpression(i);
        if (node) node->Save(stream, scope);
      }
      break;
    }
    case TYPE_BUFFER: {
      const Buffer* buffer = GetBuffer();
      uint32_t size = buffer ? buffer->size : 0;
      stream.WriteInt(static_cast<int32_t>(size));
      if (size) stream.WriteBytes(buffer->data, size);
      break;
    }
    case TYPE_LIST_VALUES: {
      const QEN_ScriptList* list = GetList();
      stream.WriteInt(list ? static_cast<int32_t>(list->GetCount()) : 0);
      for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
        const QEN_ScriptValue* item = list->GetValue(i);
        if (item)
          item->Save(stream, scope);
        else
          WriteEmptyValueRecord(stream);
      }
      break;
    }
    default:
      break;
  }
}

// ---- Load ----

bool QEN_ScriptValue::Load(File& stream, ScriptClassScope* scope) {
  ScriptRecordDepth depth;
  Clear();
  ClearAddresses();
  uint8_t flags, type, flags2;
  uint32_t count;
  if (!depth.Ok() || !ScriptReadByte(stream, flags) || !ScriptReadByte(stream, type) ||
      !ScriptReadByte(stream, flags2) || !ScriptReadCount(stream, count, kMinAddressRecord)) {
    ScriptLogBadRecord("value");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto* address = new (std::nothrow) QEN_ScriptAddress();
    if (!address) return false;
    bool ok = address->Load(stream, scope);
    AddAddress(address);
    if (!ok) {
      ScriptLogBadRecord("member access");
      return false;
    }
  }
  // The release state is this value's own, never the file's; element and list
  // item references exist only while a script runs and are not restored.
  uint8_t ref = flags & SCRIPT_REF_MASK;
  if (ref == SCRIPT_REF_LIST_ELEMENT || ref == SCRIPT_REF_ELEMENT) ref = SCRIPT_REF_NONE;
  flags_ = (flags & (SCRIPT_SAFETYPE_MASK | SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL)) | ref |
           (flags_ & SCRIPT_FLAG_QUEUED);
  flags2_ = flags2;
  type_ = type;
  if (!LoadBody(stream, scope)) {
    ScriptLogBadRecord("value");
    return false;
  }
  return true;
}

bool QEN_ScriptValue::LoadBody(File& stream, ScriptClassScope* scope) {
  uint8_t ref = GetRefKind();
  if (ScriptRefOwnsHandleRecord(ref)) {
    // References carry the pointer type whatever the file says.
    type_ = TYPE_POINTER;
    auto* record = new (std::nothrow) ScriptHandleRecord();
    if (!record) return false;
    data_ = record;
    if (ref == SCRIPT_REF_THIS) {
      record->target = scope ? scope->GetScopeClass() : nullptr;
      return true;
    }
    QEN_String name;
    if (!ScriptReadSizedString(stream, name)) return false;
    record->name = name;
    record->target = ResolveReference(name, scope);
    return true;
  }
  if (ScriptRefOwnsSentence(ref)) {
    type_ = TYPE_POINTER;
    QEN_ScriptSentence* sentence = ReadSentence(stream, scope);
    data_ = sentence;
    return sentence != nullptr;
  }
  switch (type_) {
    case TYPE_BOOL:
    case TYPE_UBYTE:
    case TYPE_BYTE: {
      uint8_t byte;
      if (!ScriptReadByte(stream, byte)) return false;
      word_ = type_ == TYPE_BOOL ? (byte != 0) : byte;
      return true;
    }
    case TYPE_USHORT:
    case TYPE_SHORT: {
      uint16_t half;
      if (!ScriptReadShort(stream, half)) return false;
      word_ = half;
      return true;
    }
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_VALUE:
    case TYPE_FLOAT: {
      int32_t word;
      if (!ScriptReadInt(stream, word)) return false;
      word_ = static_cast<uint32_t>(word);
      return true;
    }
    case TYPE_ULONG:
    case TYPE_LONG:
    case TYPE_DOUBLE: {
      int64_t bits;
      if (!ScriptReadLong(stream, bits)) return false;
      cell_ = static_cast<uint64_t>(bits);
      return true;
    }
    case TYPE_POINTER: {
      auto* record = new (std::nothrow) ScriptHandleRecord();
      if (!record) return false;
      data_ = record;
      QEN_String name;
      if (!ScriptReadSizedString(stream, name)) return false;
      record->name = name;
      return true;
    }
    case TYPE_OBJECT: {
      auto* record = new (std::nothrow) ScriptObjectRecord();
      if (!record) return false;
      data_ = record;
      return ScriptReadSizedString(stream, record->class_name);
    }
    case TYPE_STRING: {
      auto* text = new (std::nothrow) QEN_String();
      if (!text) return false;
      data_ = text;
      return ScriptReadSizedString(stream, *text);
    }
    case TYPE_LIST: {
      uint32_t count;
      if (!ScriptReadCount(stream, count, kMinExpressionRecordSize)) return false;
      auto* list = new (std::nothrow) QEN_ScriptList();
      if (!list) return false;
      data_ = list;
      return ReadExpressions(stream, scope, count, list->Items());
    }
    case TYPE_BUFFER: {
      uint32_t size;
      if (!ScriptReadCount(stream, size, 1)) return false;
      auto* buffer = new (std::nothrow) Buffer(size);
      if (!buffer) return false;
      data_ = buffer;
      return buffer->size == size && ScriptReadBytes(stream, buffer->data, size);
    }
    case TYPE_LIST_VALUES: {
      uint32_t count;
      if (!ScriptReadCount(stream, count, kMinValueRecord)) return false;
      auto* list = new (std::nothrow) QEN_ScriptList();
      if (!list) return false;
      data_ = list;
      for (uint32_t i = 0; i < count; ++i) {
        QEN_ScriptValue* item = NewScopeValue(scope);
        if (!item) return false;
        if (list->Push(item) < 0) {
          ReleaseScriptValue(item);
          return false;
        }
        if (!item->Load(stream, scope)) return false;
      }
      return true;
    }
    default:
      return true;  // no body
  }
}
