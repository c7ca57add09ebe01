// The Dictionary family: script values under text keys that ignore ASCII case
// until a script asks for exact keys. Positions count in bucket order.
#include <optional>

#include "api/core/array_natives.h"
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "script/runtime/native_fast.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_types.h"

namespace {

ScriptDictionary* DictionaryOf(QEN_Array* arguments, QEN_ScriptContext* context) {
  // A handle value is read straight from its record, without the number conversions.
  const QEN_ScriptValue* v = native_args::Value(arguments, 0);
  const EngineHandle handle = !v ? 0 : v->GetType() == TYPE_POINTER ? v->GetPointerHandle() : v->GetPointer();
  ScriptDictionary* dictionary = FindScriptDictionary(handle);
  if (!dictionary) Native_ReportBadPointer(context, "Dictionary");
  return dictionary;
}

// The key argument's text: its own when it is a text value, else its text
// form, made only then (most calls pass text, and pay for no copy).
class KeyArgument {
 public:
  KeyArgument(QEN_Array* arguments, int32_t i) {
    QEN_ScriptValue* v = native_args::Value(arguments, i);
    own_ = v ? v->GetStringPtr() : nullptr;
    if (own_) return;
    made_.emplace();
    if (v) v->GetString(*made_);
  }
  const QEN_String& Text() const { return own_ ? *own_ : *made_; }

 private:
  const QEN_String* own_;
  std::optional<QEN_String> made_;
};

// An empty key never matches.
QEN_HashEntry* KeyEntry(ScriptDictionary* dictionary, const QEN_String& key) {
  if (!dictionary || key.IsEmpty()) return nullptr;
  return dictionary->Lookup(key);
}

QEN_HashEntry* PositionEntry(ScriptDictionary* dictionary, int32_t index) {
  if (!dictionary || index < 0 || static_cast<uint32_t>(index) >= dictionary->GetCount()) return nullptr;
  return dictionary->GetEntryAt(static_cast<uint32_t>(index));
}

QEN_ScriptValue* StoredValue(const QEN_HashEntry* entry) {
  return entry ? static_cast<QEN_ScriptValue*>(entry->value) : nullptr;
}

QEN_ScriptValue* TextResult(QEN_ScriptContext* context, const QEN_String& text) {
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetString(text);
  return r;
}

QEN_ScriptValue* Dictionary_New(QEN_Array*, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = NewScriptDictionary(context);
  return native_args::ReturnHandle(context, dictionary ? dictionary->GetHandle() : 0);
}

QEN_ScriptValue* Dictionary_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (ScriptDictionary* dictionary = DictionaryOf(arguments, context)) DeleteScriptDictionary(dictionary);
  return nullptr;
}

QEN_ScriptValue* Dictionary_InsertItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  if (!dictionary) return nullptr;
  KeyArgument argument(arguments, 1);
  const QEN_String& key = argument.Text();
  const QEN_ScriptValue* value = native_args::Value(arguments, 2);
  if (QEN_ScriptValue* stored = StoredValue(KeyEntry(dictionary, key))) {
    if (value) stored->Assign(*value);
    return nullptr;
  }
  QEN_ScriptValue* copy = native_args::ReturnCopy(context, value);
  if (copy && !dictionary->Insert(key, copy)) HandScriptValueTo(context, copy);
  return nullptr;
}

QEN_ScriptValue* Dictionary_DeleteItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  QEN_HashEntry* entry = KeyEntry(dictionary, KeyArgument(arguments, 1).Text());
  if (!entry) return native_args::ReturnHandle(context, 0);
  QEN_ScriptValue* result = native_args::ReturnCopy(context, StoredValue(entry));
  HandScriptValueTo(context, entry->value);
  dictionary->RemoveEntry(entry);
  return result;
}

QEN_ScriptValue* Dictionary_GetItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  return native_args::ReturnCopy(context, StoredValue(KeyEntry(dictionary, KeyArgument(arguments, 1).Text())));
}

QEN_ScriptValue* Dictionary_SetItem(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  QEN_ScriptValue* stored = StoredValue(KeyEntry(dictionary, KeyArgument(arguments, 1).Text()));
  const QEN_ScriptValue* value = native_args::Value(arguments, 2);
  if (stored && value) stored->Assign(*value);
  return nullptr;
}

QEN_ScriptValue* Dictionary_Get(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  return native_args::ReturnCopy(context, StoredValue(PositionEntry(dictionary, native_args::Int(arguments, 1))));
}

QEN_ScriptValue* Dictionary_Set(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  QEN_ScriptValue* stored = StoredValue(PositionEntry(dictionary, native_args::Int(arguments, 1)));
  const QEN_ScriptValue* value = native_args::Value(arguments, 2);
  if (stored && value) stored->Assign(*value);
  return nullptr;
}

QEN_ScriptValue* Dictionary_GetItemCount(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  return native_args::ReturnInt(context, dictionary ? static_cast<int32_t>(dictionary->GetCount()) : 0);
}

QEN_ScriptValue* Dictionary_GetItemIndex(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  QEN_HashEntry* entry = KeyEntry(dictionary, KeyArgument(arguments, 1).Text());
  if (!entry) return native_args::ReturnInt(context, -1);
  for (uint32_t i = 0; i < dictionary->GetCount(); ++i)
    if (dictionary->GetEntryAt(i) == entry) return native_args::ReturnInt(context, static_cast<int32_t>(i));
  return native_args::ReturnInt(context, -1);
}

QEN_ScriptValue* Dictionary_Clear(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  if (!dictionary) return nullptr;
  dictionary->Clear(
      [](QEN_HashEntry*, void* value, void* user) { HandScriptValueTo(static_cast<QEN_ScriptContext*>(user), value); },
      context);
  return nullptr;
}

QEN_ScriptValue* Dictionary_IsKey(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  return native_args::ReturnInt(context, KeyEntry(dictionary, KeyArgument(arguments, 1).Text()) ? 1 : 0);
}

QEN_ScriptValue* Dictionary_GetItemKey(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_HashEntry* entry = PositionEntry(DictionaryOf(arguments, context), native_args::Int(arguments, 1));
  return TextResult(context, entry ? entry->key : QEN_String());
}

QEN_ScriptValue* Dictionary_FindItemKey(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  const QEN_ScriptValue* wanted = native_args::Value(arguments, 1);
  for (uint32_t i = 0; dictionary && i < dictionary->GetCount(); ++i) {
    QEN_HashEntry* entry = dictionary->GetEntryAt(i);
    if (ScriptValuesMatch(context, StoredValue(entry), wanted)) return TextResult(context, entry->key);
  }
  return TextResult(context, QEN_String());
}

QEN_ScriptValue* Dictionary_SetCaseSensitive(QEN_Array* arguments, QEN_ScriptContext* context) {
  ScriptDictionary* dictionary = DictionaryOf(arguments, context);
  QEN_ScriptValue* flag = native_args::Value(arguments, 1);
  if (dictionary) dictionary->SetCaseSensitive(flag && flag->GetBool());
  return nullptr;
}

// Fast forms for loops: a dictionary handle, a text key and a stored plain
// number only. Anything else (an unknown handle, a key of another type, a
// missing entry, a stored value of another kind) goes the ordinary way,
// which reports what it reports.
//
// Each form reads its handle and key inline and asks the dictionary and the
// entry last found first, inline too and without a frame; anything else (a
// key other than the last one found, another dictionary) is a call that
// finishes the form's work.
inline __attribute__((always_inline)) bool FastOperands(const native_fast::Argument* arguments, uint32_t* handle,
                                                        const QEN_String** key) {
  *key = native_fast::TextOf(arguments[1]);
  return *key && native_fast::HandleOf(arguments[0], handle);
}

// The dictionary last found when the handle names it, else null.
inline __attribute__((always_inline)) ScriptDictionary* LastDictionary(uint32_t handle) {
  // With none found, the handle kept is 0 and the object null.
  if (handle != g_found_script_dictionary.handle) return nullptr;
  return static_cast<ScriptDictionary*>(g_found_script_dictionary.object);
}

// The entry last found in the dictionary last found, when the call names both.
inline __attribute__((always_inline)) QEN_HashEntry* LastEntry(ScriptDictionary* dictionary, const QEN_String* key) {
  return dictionary ? dictionary->LastFound(*key) : nullptr;
}

// The stored value's plain number, read or written over.
inline __attribute__((always_inline)) bool ReadStored(const QEN_HashEntry* entry, native_fast::Number* result) {
  const QEN_ScriptValue* value = StoredValue(entry);
  return value && native_fast::ValueAccess::ReadKept(value, result);
}
// What the last form to take a call made sure of: the dictionary and key
// values it was given, and the entry the key named (null: none), good while
// the fast forms' serial stays what it was then. A call following it
// straight (say GetItem after IsKey on the same two variables) takes that
// entry without reading its handle and key again.
struct Sure {
  uint64_t serial = ~0ull;
  const QEN_ScriptValue* dictionary = nullptr;
  const QEN_ScriptValue* key = nullptr;
  QEN_HashEntry* entry = nullptr;
};
thread_local Sure t_sure;

inline __attribute__((always_inline)) void MakeSure(const native_fast::Argument* arguments, QEN_HashEntry* entry) {
  Sure& sure = t_sure;
  sure.serial = native_fast::t_serial;
  sure.dictionary = arguments[0].value;
  sure.key = arguments[1].value;
  sure.entry = entry;
}

// The entry made sure of, for a call on the same two values; null else.
inline __attribute__((always_inline)) QEN_HashEntry* SureEntry(const native_fast::Argument* arguments) {
  const Sure& sure = t_sure;
  if (sure.serial != native_fast::t_serial || sure.dictionary != arguments[0].value || sure.key != arguments[1].value)
    return nullptr;
  return sure.entry;
}

// The number argument is read only once the entry is known: kept in
// registers, not across the lookup.
inline __attribute__((always_inline)) bool AssignStored(const QEN_HashEntry* entry,
                                                        const native_fast::Argument& argument) {
  QEN_ScriptValue* value = StoredValue(entry);
  native_fast::Number number;
  return value && native_fast::NumberOf(argument, &number) && native_fast::ValueAccess::AssignKept(value, number);
}

// The entry for a call the inline path did not answer: `dictionary` is the
// one last found or null for any other. False: no dictionary has the handle.
inline __attribute__((always_inline)) bool FindAfresh(ScriptDictionary* dictionary, uint32_t handle,
                                                      const QEN_String* key, QEN_HashEntry** entry) {
  if (!dictionary) dictionary = FindOtherScriptDictionary(handle);
  if (!dictionary) return false;
  // An empty key finds nothing there either.
  *entry = dictionary->Lookup(*key);
  return true;
}

__attribute__((noinline)) bool GetItemAfresh(ScriptDictionary* dictionary, uint32_t handle, const QEN_String* key,
                                             native_fast::Number* result) {
  QEN_HashEntry* entry;
  return FindAfresh(dictionary, handle, key, &entry) && ReadStored(entry, result);
}

__attribute__((noinline)) bool SetItemAfresh(ScriptDictionary* dictionary, uint32_t handle, const QEN_String* key,
                                             const native_fast::Argument* number) {
  QEN_HashEntry* entry;
  return FindAfresh(dictionary, handle, key, &entry) && AssignStored(entry, *number);
}

__attribute__((noinline)) bool IsKeyLookedUp(ScriptDictionary* dictionary, const QEN_String* key,
                                             native_fast::Number* result) {
  *result = script_compact::MakeInt(dictionary->Lookup(*key) ? 1 : 0);
  return true;
}

__attribute__((noinline)) bool IsKeyAfresh(uint32_t handle, const QEN_String* key, native_fast::Number* result) {
  QEN_HashEntry* entry;
  if (!FindAfresh(nullptr, handle, key, &entry)) return false;
  *result = script_compact::MakeInt(entry ? 1 : 0);
  return true;
}

// IsKey asks about a new key each time more often than not: straight to the
// index, inline, in the dictionary last found.
bool FastIsKey(const native_fast::Argument* arguments, uint32_t count, native_fast::Number* result) {
  uint32_t handle = 0;
  const QEN_String* key;
  if (count != 2 || !FastOperands(arguments, &handle, &key)) return false;
  ScriptDictionary* dictionary = LastDictionary(handle);
  if (!dictionary) return IsKeyAfresh(handle, key, result);
  QEN_HashEntry* entry;
  if (!dictionary->LookupIndexed(*key, &entry)) return IsKeyLookedUp(dictionary, key, result);
  MakeSure(arguments, entry);
  *result = script_compact::MakeInt(entry ? 1 : 0);
  return true;
}

// GetItem's and SetItem's ways with their operands read and checked: out
// of line, so that a call taking an entry made sure of saves no registers.
__attribute__((noinline)) bool GetItemChecked(const native_fast::Argument* arguments, native_fast::Number* result) {
  uint32_t handle = 0;
  const QEN_String* key;
  if (!FastOperands(arguments, &handle, &key)) return false;
  ScriptDictionary* dictionary = LastDictionary(handle);
  QEN_HashEntry* entry = LastEntry(dictionary, key);
  if (!entry) return GetItemAfresh(dictionary, handle, key, result);
  if (!ReadStored(entry, result)) return false;
  MakeSure(arguments, entry);
  return true;
}

__attribute__((noinline)) bool SetItemChecked(const native_fast::Argument* arguments) {
  uint32_t handle = 0;
  const QEN_String* key;
  if (!FastOperands(arguments, &handle, &key)) return false;
  ScriptDictionary* dictionary = LastDictionary(handle);
  QEN_HashEntry* entry = LastEntry(dictionary, key);
  if (!entry) return SetItemAfresh(dictionary, handle, key, &arguments[2]);
  if (!AssignStored(entry, arguments[2])) return false;
  MakeSure(arguments, entry);
  return true;
}

bool FastGetItem(const native_fast::Argument* arguments, uint32_t count, native_fast::Number* result) {
  if (count != 2) return false;
  if (QEN_HashEntry* entry = SureEntry(arguments)) return ReadStored(entry, result);
  return GetItemChecked(arguments, result);
}

// SetItem, and InsertItem over a key already there: a plain number over a
// stored plain number.
bool FastSetItem(const native_fast::Argument* arguments, uint32_t count, native_fast::Number*) {
  if (count != 3) return false;
  if (QEN_HashEntry* entry = SureEntry(arguments)) return AssignStored(entry, arguments[2]);
  return SetItemChecked(arguments);
}

}  // namespace

void RegisterDictionaryNatives(NativeLibrary* library) {
  native_args::Register(library, "Dictionary_New", Dictionary_New, 0, 0, TYPE_POINTER);
  native_args::Register(library, "Dictionary_Delete", Dictionary_Delete, 1, 1, TYPE_VOID);
  native_args::Register(library, "Dictionary_InsertItem", Dictionary_InsertItem, 3, 3, TYPE_VOID);
  native_args::Register(library, "Dictionary_DeleteItem", Dictionary_DeleteItem, 2, 2, TYPE_VALUE);
  native_args::Register(library, "Dictionary_GetItem", Dictionary_GetItem, 2, 2, TYPE_VALUE);
  native_args::Register(library, "Dictionary_SetItem", Dictionary_SetItem, 3, 3, TYPE_VOID);
  native_args::Register(library, "Dictionary_Get", Dictionary_Get, 2, 2, TYPE_VALUE);
  native_args::Register(library, "Dictionary_Set", Dictionary_Set, 3, 3, TYPE_VOID);
  native_args::Register(library, "Dictionary_GetItemCount", Dictionary_GetItemCount, 1, 1, TYPE_INT);
  native_args::Register(library, "Dictionary_GetItemIndex", Dictionary_GetItemIndex, 2, 2, TYPE_INT);
  native_args::Register(library, "Dictionary_Clear", Dictionary_Clear, 1, 1, TYPE_VOID);
  native_args::Register(library, "Dictionary_IsKey", Dictionary_IsKey, 2, 2, TYPE_INT);
  native_args::Register(library, "Dictionary_GetItemKey", Dictionary_GetItemKey, 2, 2, TYPE_STRING);
  native_args::Register(library, "Dictionary_FindItemKey", Dictionary_FindItemKey, 2, 2, TYPE_STRING);
  native_args::Register(library, "Dictionary_SetCaseSensitive", Dictionary_SetCaseSensitive, 2, 2, TYPE_VOID);
  using native_fast::Gives;
  native_fast::Register(reinterpret_cast<const void*>(Dictionary_IsKey), FastIsKey, Gives::kInt);
  native_fast::Register(reinterpret_cast<const void*>(Dictionary_GetItem), FastGetItem, Gives::kNumber);
  native_fast::Register(reinterpret_cast<const void*>(Dictionary_SetItem), FastSetItem, Gives::kNothing);
  native_fast::Register(reinterpret_cast<const void*>(Dictionary_InsertItem), FastSetItem, Gives::kNothing);
}
