// The Array and ArrayKey families: script values kept by position or by an
// integer key. Containers keep their own copies and hand out copies.
#include "api/core/array_natives.h"

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

QEN_ArrayClass* ArrayOf(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = FindScriptArray(native_args::Handle(arguments, 0));
  if (!array) Native_ReportBadPointer(context, "Array");
  return array;
}

ScriptArrayKey* ArrayKeyOf(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = FindScriptArrayKey(native_args::Handle(arguments, 0));
  if (!table) Native_ReportBadPointer(context, "ArrayKey");
  return table;
}

bool ArrayIndexValid(const QEN_Array* array, int32_t index) {
  return index >= 0 && static_cast<uint32_t>(index) < array->GetCount();
}

// A count asked for by a script, kept within what a fill may make.
int32_t PrefillCount(QEN_Array* arguments) {
  if (arguments->GetCount() < 1) return 0;
  int32_t n = native_args::Int(arguments, 0);
  return n > 0 && n <= kMaxFilledItems ? n : 0;
}

QEN_ScriptValue* Array_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = NewScriptArray(context);
  if (!array) return native_args::ReturnHandle(context, 0);
  int32_t n = PrefillCount(arguments);
  for (int32_t i = 0; i < n; ++i) {
    QEN_ScriptValue* zero = context->NewValue();
    if (!zero) break;
    zero->SetInt(0);
    if (array->Push(zero) < 0) {
      HandScriptValueTo(nullptr, zero);
      break;
    }
  }
  return native_args::ReturnHandle(context, array->GetHandle());
}

QEN_ScriptValue* Array_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (QEN_ArrayClass* array = ArrayOf(arguments, context)) DeleteScriptArray(array, context);
  return nullptr;
}

QEN_ScriptValue* Array_InsertItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = ArrayOf(arguments, context);
  if (!array) return nullptr;
  int32_t index = native_args::Int(arguments, 1);
  if (index > static_cast<int32_t>(array->GetCount())) return nullptr;
  QEN_ScriptValue* copy = native_args::ReturnCopy(context, native_args::Value(arguments, 2));
  if (!copy) return nullptr;
  int32_t at =
      index < 0 || index == static_cast<int32_t>(array->GetCount()) ? array->Push(copy) : array->Insert(copy, index);
  if (at < 0) HandScriptValueTo(context, copy);
  return nullptr;
}

QEN_ScriptValue* Array_DeleteItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = ArrayOf(arguments, context);
  int32_t index = native_args::Int(arguments, 1);
  if (!array || !ArrayIndexValid(array, index)) return nullptr;
  HandScriptValueTo(context, array->Get(index));
  array->RemoveAt(index);
  return nullptr;
}

QEN_ScriptValue* Array_GetItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = ArrayOf(arguments, context);
  int32_t index = native_args::Int(arguments, 1);
  if (!array || !ArrayIndexValid(array, index)) return native_args::ReturnInt(context, 0);
  return native_args::ReturnCopy(context, static_cast<QEN_ScriptValue*>(array->Get(index)));
}

QEN_ScriptValue* Array_SetItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = ArrayOf(arguments, context);
  int32_t index = native_args::Int(arguments, 1);
  if (!array || !ArrayIndexValid(array, index)) return nullptr;
  QEN_ScriptValue* copy = native_args::ReturnCopy(context, native_args::Value(arguments, 2));
  if (!copy) return nullptr;
  HandScriptValueTo(context, array->Get(index));
  array->Set(index, copy);
  return nullptr;
}

QEN_ScriptValue* Array_FindItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = ArrayOf(arguments, context);
  if (!array) return native_args::ReturnInt(context, -1);
  const QEN_ScriptValue* wanted = native_args::Value(arguments, 1);
  for (uint32_t i = 0; i < array->GetCount(); ++i) {
    auto* item = static_cast<const QEN_ScriptValue*>(array->Get(static_cast<int32_t>(i)));
    if (ScriptValuesMatch(context, item, wanted)) return native_args::ReturnInt(context, static_cast<int32_t>(i));
  }
  return native_args::ReturnInt(context, -1);
}

QEN_ScriptValue* Array_Clear(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (QEN_ArrayClass* array = ArrayOf(arguments, context)) array->Clear(ReleaseToGarbageCallback);
  return nullptr;
}

QEN_ScriptValue* Array_GetItemCount(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ArrayClass* array = ArrayOf(arguments, context);
  return native_args::ReturnInt(context, array ? static_cast<int32_t>(array->GetCount()) : 0);
}

// ---- ArrayKey ----

uint64_t KeyArg(QEN_Array* arguments, int32_t i) { return static_cast<uint32_t>(native_args::Int(arguments, i)); }

QEN_ScriptValue* ArrayKey_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = NewScriptArrayKey();
  if (!table) return native_args::ReturnHandle(context, 0);
  // Pre-filled entries take the keys 0, 1, 2 ... so that each differs.
  int32_t n = PrefillCount(arguments);
  for (int32_t i = 0; i < n; ++i) {
    QEN_ScriptValue* zero = context->NewValue();
    if (!zero) break;
    zero->SetInt(0);
    if (!table->Add(static_cast<uint64_t>(i), zero)) {
      HandScriptValueTo(nullptr, zero);
      break;
    }
  }
  return native_args::ReturnHandle(context, table->GetHandle());
}

QEN_ScriptValue* ArrayKey_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (ScriptArrayKey* table = ArrayKeyOf(arguments, context)) DeleteScriptArrayKey(table, context);
  return nullptr;
}

QEN_ScriptValue* ArrayKey_InsertItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = ArrayKeyOf(arguments, context);
  if (!table) return nullptr;
  QEN_ScriptValue* copy = native_args::ReturnCopy(context, native_args::Value(arguments, 2));
  if (copy && !table->Add(KeyArg(arguments, 1), copy)) HandScriptValueTo(context, copy);
  return nullptr;
}

QEN_ScriptValue* ArrayKey_DeleteItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = ArrayKeyOf(arguments, context);
  if (!table) return nullptr;
  // The oldest entry of the key goes, the one lookups find.
  QEN_HashArrayEntry* entry = table->FindEntry(KeyArg(arguments, 1));
  if (!entry) return nullptr;
  HandScriptValueTo(context, entry->value);
  table->RemoveEntry(entry);
  return nullptr;
}

QEN_ScriptValue* ArrayKey_GetItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = ArrayKeyOf(arguments, context);
  QEN_HashArrayEntry* entry = table ? table->FindEntry(KeyArg(arguments, 1)) : nullptr;
  return native_args::ReturnCopy(context, entry ? static_cast<QEN_ScriptValue*>(entry->value) : nullptr);
}

QEN_ScriptValue* ArrayKey_SetItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = ArrayKeyOf(arguments, context);
  QEN_HashArrayEntry* entry = table ? table->FindEntry(KeyArg(arguments, 1)) : nullptr;
  if (!entry) return nullptr;
  QEN_ScriptValue* copy = native_args::ReturnCopy(context, native_args::Value(arguments, 2));
  if (!copy) return nullptr;
  HandScriptValueTo(context, entry->value);
  entry->value = copy;
  return nullptr;
}

QEN_HashArrayEntry* EntryAt(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = ArrayKeyOf(arguments, context);
  int32_t index = native_args::Int(arguments, 1);
  if (!table || index < 0 || static_cast<uint32_t>(index) >= table->GetCount()) return nullptr;
  return table->GetEntryAt(index);
}

QEN_ScriptValue* ArrayKey_Get(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_HashArrayEntry* entry = EntryAt(arguments, context);
  return native_args::ReturnCopy(context, entry ? static_cast<QEN_ScriptValue*>(entry->value) : nullptr);
}

QEN_ScriptValue* ArrayKey_GetKey(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_HashArrayEntry* entry = EntryAt(arguments, context);
  return native_args::ReturnInt(context, entry ? static_cast<int32_t>(static_cast<uint32_t>(entry->key)) : 0);
}

QEN_ScriptValue* ArrayKey_Clear(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (ScriptArrayKey* table = ArrayKeyOf(arguments, context)) table->Clear(ReleaseToGarbageCallback);
  return nullptr;
}

QEN_ScriptValue* ArrayKey_GetItemCount(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptArrayKey* table = ArrayKeyOf(arguments, context);
  return native_args::ReturnInt(context, table ? static_cast<int32_t>(table->GetCount()) : 0);
}

}  // namespace

bool ScriptValuesMatch(QEN_ScriptContext* context, const QEN_ScriptValue* a, const QEN_ScriptValue* b) {
  if (!a || !b) return false;
  // Both operands are taken as the larger of their two types, as == does.
  uint8_t t = a->GetType() > b->GetType() ? a->GetType() : b->GetType();
  switch (t) {
    case TYPE_BOOL: return a->GetBool() == b->GetBool();
    case TYPE_UBYTE: return a->GetUByte() == b->GetUByte();
    case TYPE_BYTE: return a->GetByte() == b->GetByte();
    case TYPE_USHORT: return a->GetUShort() == b->GetUShort();
    case TYPE_SHORT: return a->GetShort() == b->GetShort();
    case TYPE_UINT: return a->GetUInt() == b->GetUInt();
    case TYPE_INT:
    case TYPE_POINTER: return a->GetInt() == b->GetInt();
    case TYPE_ULONG: return a->GetULong() == b->GetULong();
    case TYPE_LONG: return a->GetLong() == b->GetLong();
    case TYPE_FLOAT: return a->GetFloat() == b->GetFloat();
    case TYPE_DOUBLE: return a->GetDouble() == b->GetDouble();
    case TYPE_STRING: {
      QEN_String x, y;
      a->GetString(x);
      b->GetString(y);
      QEN_Script* script = context && context->GetScript() ? context->GetScript() : QEN_Script::GetCurrent();
      if (script && script->GetSwitches().string_case_compare) return x.CompareExact(y) == 0;
      return x == y;
    }
    case TYPE_LIST_VALUES:
      return context && a->GetType() == TYPE_LIST_VALUES && b->GetType() == TYPE_LIST_VALUES &&
             context->ValueListsEqual(a->GetList(), b->GetList());
    default: return false;
  }
}

void RegisterArrayNatives(NativeLibrary* library) {
  native_args::Register(library, "Array_New", Array_New, 0, 1, TYPE_POINTER);
  native_args::Register(library, "Array_Delete", Array_Delete, 1, 1, TYPE_VOID);
  native_args::Register(library, "Array_InsertItem", Array_InsertItem, 3, 3, TYPE_VOID);
  native_args::Register(library, "Array_DeleteItem", Array_DeleteItem, 2, 2, TYPE_VOID);
  native_args::Register(library, "Array_GetItem", Array_GetItem, 2, 2, TYPE_VALUE);
  native_args::Register(library, "Array_SetItem", Array_SetItem, 3, 3, TYPE_VOID);
  native_args::Register(library, "Array_FindItem", Array_FindItem, 2, 2, TYPE_VALUE);
  native_args::Register(library, "Array_Clear", Array_Clear, 1, 1, TYPE_VOID);
  native_args::Register(library, "Array_GetItemCount", Array_GetItemCount, 1, 1, TYPE_INT);
}

void RegisterArrayKeyNatives(NativeLibrary* library) {
  native_args::Register(library, "ArrayKey_New", ArrayKey_New, 0, 1, TYPE_POINTER);
  native_args::Register(library, "ArrayKey_Delete", ArrayKey_Delete, 1, 1, TYPE_VOID);
  native_args::Register(library, "ArrayKey_InsertItem", ArrayKey_InsertItem, 3, 3, TYPE_VOID);
  native_args::Register(library, "ArrayKey_DeleteItem", ArrayKey_DeleteItem, 2, 2, TYPE_VOID);
  native_args::Register(library, "ArrayKey_GetItem", ArrayKey_GetItem, 2, 2, TYPE_VALUE);
  native_args::Register(library, "ArrayKey_SetItem", ArrayKey_SetItem, 3, 3, TYPE_VOID);
  native_args::Register(library, "ArrayKey_Get", ArrayKey_Get, 2, 2, TYPE_VALUE);
  native_args::Register(library, "ArrayKey_GetKey", ArrayKey_GetKey, 2, 2, TYPE_INT);
  native_args::Register(library, "ArrayKey_Clear", ArrayKey_Clear, 1, 1, TYPE_VOID);
  native_args::Register(library, "ArrayKey_GetItemCount", ArrayKey_GetItemCount, 1, 1, TYPE_INT);
}
