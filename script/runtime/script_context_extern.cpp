// QEN_ScriptContext: the plug-in value records. Values travel to plug-in
// functions and host programs as ScriptExternValue records; texts, buffers and
// lists are copied into memory the record owns, so neither side keeps
// pointers into the other's values.
#include <cstring>
#include <new>

#include "foundation/containers/buffer.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

// Counts and lengths come from outside: a record never claims more than this.
constexpr uint64_t kMaxExternItems = 1u << 28;

void SetNumber(ScriptExternValue& record, int32_t kind, uint64_t bits) {
  record.kind = kind;
  record.value.u64 = bits;
  record.data = nullptr;
}

uint64_t SignedBits(int64_t n) { return static_cast<uint64_t>(n); }

char* CopyNarrow(const QEN_String& text) {
  auto* copy = new (std::nothrow) char[static_cast<size_t>(text.GetLength()) + 1];
  if (!copy) return nullptr;
  if (text.GetLength()) std::memcpy(copy, text.GetText(), static_cast<size_t>(text.GetLength()));
  copy[text.GetLength()] = 0;
  return copy;
}

char16_t* CopyWide(const QEN_String& text) {
  auto* copy = new (std::nothrow) char16_t[static_cast<size_t>(text.GetLength()) + 1];
  if (!copy) return nullptr;
  if (text.GetLength())
    std::memcpy(copy, text.GetWideText(), static_cast<size_t>(text.GetLength()) * sizeof(char16_t));
  copy[text.GetLength()] = 0;
  return copy;
}

}  // namespace

void FreeScriptExternValue(ScriptExternValue& record) {
  if (record.owned) {
    switch (record.kind) {
      case SCRIPT_EXTERN_LIST: {
        auto* items = static_cast<ScriptExternValue*>(record.data);
        for (uint64_t i = 0; items && i < record.value.u64 && i < kMaxExternItems; ++i)
          FreeScriptExternValue(items[i]);
        delete[] items;
        break;
      }
      case SCRIPT_EXTERN_OBJECT:
        delete[] record.class_name;
        break;
      case SCRIPT_EXTERN_TEXT:
      case SCRIPT_EXTERN_BUFFER:
        if (record.value.u64) delete[] static_cast<char*>(record.data);
        break;
      case SCRIPT_EXTERN_WIDE_TEXT:
        if (record.value.u64) delete[] static_cast<char16_t*>(record.data);
        break;
      default:
        break;
    }
    record.data = nullptr;
    record.class_name = nullptr;
  }
  record.kind = 0;
  record.owned = 0;
}

void QEN_ScriptContext::ExportValue(const QEN_ScriptValue& value, ScriptExternValue& record) {
  switch (value.GetType()) {
    case TYPE_VOID: SetNumber(record, SCRIPT_EXTERN_VOID, 0); break;
    case TYPE_BOOL: SetNumber(record, SCRIPT_EXTERN_BOOL, value.GetBool() ? 1 : 0); break;
    case TYPE_BYTE: SetNumber(record, SCRIPT_EXTERN_BYTE, SignedBits(value.GetByte())); break;
    case TYPE_UBYTE: SetNumber(record, SCRIPT_EXTERN_UBYTE, value.GetUByte()); break;
    case TYPE_SHORT: SetNumber(record, SCRIPT_EXTERN_SHORT, SignedBits(value.GetShort())); break;
    case TYPE_USHORT: SetNumber(record, SCRIPT_EXTERN_USHORT, value.GetUShort()); break;
    case TYPE_INT: SetNumber(record, SCRIPT_EXTERN_INT, SignedBits(value.GetInt())); break;
    case TYPE_UINT: SetNumber(record, SCRIPT_EXTERN_UINT, value.GetUInt()); break;
    case TYPE_LONG: SetNumber(record, SCRIPT_EXTERN_LONG, SignedBits(value.GetLong())); break;
    case TYPE_ULONG: SetNumber(record, SCRIPT_EXTERN_ULONG, value.GetULong()); break;
    case TYPE_FLOAT:
      SetNumber(record, SCRIPT_EXTERN_FLOAT, 0);
      record.value.f32 = value.GetFloat();
      break;
    case TYPE_DOUBLE:
      SetNumber(record, SCRIPT_EXTERN_DOUBLE, 0);
      record.value.f64 = value.GetDouble();
      break;
    case TYPE_POINTER:
      SetNumber(record, SCRIPT_EXTERN_HANDLE, value.GetPointerHandle());
      record.data = value.GetPointerContext();
      break;
    case TYPE_STRING: {
      QEN_String text;
      value.GetString(text);
      bool wide = text.IsWide();
      SetNumber(record, wide ? SCRIPT_EXTERN_WIDE_TEXT : SCRIPT_EXTERN_TEXT, static_cast<uint32_t>(text.GetLength()));
      if (text.GetLength()) {
        record.data = wide ? static_cast<void*>(CopyWide(text)) : static_cast<void*>(CopyNarrow(text));
        if (!record.data) record.value.u64 = 0;
        record.owned = 1;
      }
      break;
    }
    case TYPE_BUFFER: {
      const Buffer* buffer = value.GetBuffer();
      uint32_t size = buffer && buffer->data ? buffer->size : 0;
      SetNumber(record, SCRIPT_EXTERN_BUFFER, size);
      if (size) {
        auto* bytes = new (std::nothrow) char[size];
        if (bytes) std::memcpy(bytes, buffer->data, size);
        record.data = bytes;
        if (!bytes) record.value.u64 = 0;
        record.owned = 1;
      }
      break;
    }
    case TYPE_LIST_VALUES: {
      const QEN_ScriptList* list = value.GetList();
      uint32_t count = list ? list->GetCount() : 0;
      SetNumber(record, SCRIPT_EXTERN_LIST, count);
      record.owned = 1;
      if (!count) break;
      auto* items = new (std::nothrow) ScriptExternValue[count]();
      if (!items) {
        record.value.u64 = 0;
        break;
      }
      for (uint32_t i = 0; i < count; ++i) {
        if (const QEN_ScriptValue* item = list->GetValue(i)) ExportValue(*item, items[i]);
      }
      record.data = items;
      break;
    }
    case TYPE_OBJECT: {
      QEN_String name;
      value.GetObjectClass(name);
      SetNumber(record, SCRIPT_EXTERN_OBJECT, value.GetUInt());
      record.class_name = CopyNarrow(name);
      record.owned = 1;
      break;
    }
    default:
      break;  // undefined, lists of expressions and the rest leave the record as it is
  }
}

QEN_ScriptValue* QEN_ScriptContext::ImportValue(const ScriptExternValue& record) {
  if (record.kind < SCRIPT_EXTERN_VOID || record.kind > SCRIPT_EXTERN_WIDE_TEXT) return nullptr;
  QEN_ScriptValue* value = NewValue();
  if (!value) return nullptr;
  uint64_t bits = record.value.u64;
  switch (record.kind) {
    case SCRIPT_EXTERN_VOID: value->SetVoid(); break;
    case SCRIPT_EXTERN_BOOL: value->SetBool(static_cast<int>(record.value.u32 & 0xFF)); break;
    case SCRIPT_EXTERN_BYTE: value->SetByte(static_cast<int8_t>(bits)); break;
    case SCRIPT_EXTERN_UBYTE: value->SetUByte(static_cast<uint8_t>(bits)); break;
    case SCRIPT_EXTERN_SHORT: value->SetShort(static_cast<int16_t>(bits)); break;
    case SCRIPT_EXTERN_USHORT: value->SetUShort(static_cast<uint16_t>(bits)); break;
    case SCRIPT_EXTERN_INT: value->SetInt(record.value.i32); break;
    case SCRIPT_EXTERN_UINT: value->SetUInt(record.value.u32); break;
    case SCRIPT_EXTERN_LONG: value->SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)); break;
    case SCRIPT_EXTERN_ULONG: value->SetULong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)); break;
    case SCRIPT_EXTERN_HANDLE:
      // The handle is the record's own; the context travels beside it.
      value->SetPointer(nullptr, record.value.u32, QEN_String());
      if (ScriptHandleRecord* handle = value->GetHandleRecord())
        handle->context = static_cast<QEN_ScriptContext*>(record.data);
      break;
    case SCRIPT_EXTERN_FLOAT: value->SetFloat(record.value.f32); break;
    case SCRIPT_EXTERN_DOUBLE: value->SetDouble(record.value.f64); break;
    case SCRIPT_EXTERN_TEXT: {
      QEN_String text;
      char* room = record.data && bits && bits < kMaxExternItems ? text.Reserve(static_cast<int>(bits)) : nullptr;
      if (room) {
        std::memcpy(room, record.data, static_cast<size_t>(bits));
        room[bits] = 0;
        text.SetLength(static_cast<int>(bits));
      }
      value->SetString(text);
      break;
    }
    case SCRIPT_EXTERN_WIDE_TEXT: {
      QEN_String text(u"");
      char16_t* room =
          record.data && bits && bits < kMaxExternItems ? text.ReserveWide(static_cast<int>(bits)) : nullptr;
      if (room) {
        std::memcpy(room, record.data, static_cast<size_t>(bits) * sizeof(char16_t));
        room[bits] = 0;
        text.SetLength(static_cast<int>(bits));
      }
      value->SetString(text);
      break;
    }
    case SCRIPT_EXTERN_BUFFER: {
      uint32_t size = record.data && bits < kMaxExternItems ? static_cast<uint32_t>(bits) : 0;
      value->SetBufferSize(size);
      Buffer* buffer = value->GetBuffer();
      if (buffer && buffer->data && size) std::memcpy(buffer->data, record.data, size);
      break;
    }
    case SCRIPT_EXTERN_LIST: {
      auto* list = new (std::nothrow) QEN_ScriptList();
      value->SetListValuesPointer(list);
      const auto* items = static_cast<const ScriptExternValue*>(record.data);
      for (uint64_t i = 0; list && items && i < bits && i < kMaxExternItems; ++i) {
        QEN_ScriptValue* item = ImportValue(items[i]);
        if (item && list->Push(item) < 0) ReleaseScriptValue(item);
      }
      break;
    }
    case SCRIPT_EXTERN_OBJECT:
      value->SetObject(QEN_String(record.class_name), record.value.u32);
      break;
    default:
      break;
  }
  return value;
}

void QEN_ScriptContext::ImportArguments(int32_t count, const ScriptExternValue* records, QEN_ScriptList* list) {
  for (int32_t i = 0; records && list && i < count; ++i) {
    QEN_ScriptValue* imported = ImportValue(records[i]);
    if (!imported) continue;
    RegisterTemp(imported);
    AddValueArgument(list, *imported, true);
  }
}
