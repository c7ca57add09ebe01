// The SysTime family: calendar dates that scripts create, fill from the
// clock, milliseconds or text, compare and print. Handles are checked, so a
// stale or foreign one reports "SysTime is Bad Pointer".
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/text_backends.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_types.h"

namespace {

DateRecord* DateArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  SysTime* time = FindSysTime(native_args::Handle(a, i));
  if (!time) {
    Native_ReportBadPointer(c, "SysTime");
    return nullptr;
  }
  return &time->date;
}

QEN_ScriptValue* SysTime_New(QEN_Array*, QEN_ScriptContext* c) {
  SysTime* time = NewSysTime(c);
  return native_args::ReturnHandle(c, time ? time->handle : 0);
}

// An unlisted object is left alone without a report.
QEN_ScriptValue* SysTime_Delete(QEN_Array* a, QEN_ScriptContext*) {
  DeleteSysTime(FindSysTime(native_args::Handle(a, 0)));
  return nullptr;
}

QEN_ScriptValue* SysTime_Format(QEN_Array* a, QEN_ScriptContext* c) {
  if (DateRecord* date = DateArg(a, 0, c)) SysTimeFromText(*date, native_args::Text(a, 1), native_args::Text(a, 2));
  return nullptr;
}

QEN_ScriptValue* SysTime_Compare(QEN_Array* a, QEN_ScriptContext* c) {
  DateRecord* first = DateArg(a, 0, c);
  DateRecord* second = first ? DateArg(a, 1, c) : nullptr;
  return native_args::ReturnInt(c, first && second ? CompareDates(first, second) : 0);
}

QEN_ScriptValue* SysTime_Get(QEN_Array* a, QEN_ScriptContext* c) {
  DateRecord* date = DateArg(a, 0, c);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  if (!date) return result;
  const uint16_t fields[] = {date->year,   date->month,  date->day,         date->hour,
                             date->minute, date->second, date->millisecond, date->dayOfWeek};
  for (uint16_t field : fields) ScriptList_AddUInt(field, list, c);
  return result;
}

QEN_ScriptValue* SysTime_Set(QEN_Array* a, QEN_ScriptContext* c) {
  DateRecord* date = DateArg(a, 0, c);
  if (!date) return nullptr;
  uint16_t* fields[] = {&date->year,   &date->month,  &date->day,        &date->hour,
                        &date->minute, &date->second, &date->millisecond};
  for (int i = 0; i < 7; ++i) *fields[i] = static_cast<uint16_t>(native_args::UInt(a, i + 1));
  return nullptr;
}

QEN_ScriptValue* SysTime_Update(QEN_Array* a, QEN_ScriptContext* c) {
  if (DateRecord* date = DateArg(a, 0, c)) GetCurrentDate(date);
  return nullptr;
}

QEN_ScriptValue* SysTime_ToString(QEN_Array* a, QEN_ScriptContext* c) {
  DateRecord* date = DateArg(a, 0, c);
  return native_args::ReturnText(c, date ? SysTimeToString(*date, native_args::Text(a, 1)) : QEN_String());
}

QEN_ScriptValue* SysTime_ToMilliseconds(QEN_Array* a, QEN_ScriptContext* c) {
  DateRecord* date = DateArg(a, 0, c);
  uint64_t ms = date ? DateToMilliseconds(date) : 0;
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetLong(static_cast<uint32_t>(ms), static_cast<uint32_t>(ms >> 32));
  return v;
}

QEN_ScriptValue* SysTime_SetMilliseconds(QEN_Array* a, QEN_ScriptContext* c) {
  DateRecord* date = DateArg(a, 0, c);
  QEN_ScriptValue* v = native_args::Value(a, 1);
  if (date) MillisecondsToDate(date, v ? v->GetULong() : 0);
  return nullptr;
}

}  // namespace

void RegisterSysTimeNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"SysTime_New", SysTime_New, 0, 0, TYPE_POINTER},
      {"SysTime_Delete", SysTime_Delete, 1, 1, TYPE_VOID},
      {"SysTime_Format", SysTime_Format, 3, 3, TYPE_VOID},
      {"SysTime_Compare", SysTime_Compare, 2, 2, TYPE_INT},
      {"SysTime_Get", SysTime_Get, 1, 1, TYPE_LIST_VALUES},
      {"SysTime_Set", SysTime_Set, 8, 8, TYPE_VOID},
      {"SysTime_Update", SysTime_Update, 1, 1, TYPE_VOID},
      {"SysTime_ToString", SysTime_ToString, 2, 2, TYPE_STRING},
      {"SysTime_ToMilliseconds", SysTime_ToMilliseconds, 1, 1, TYPE_LONG},
      {"SysTime_SetMilliseconds", SysTime_SetMilliseconds, 2, 2, TYPE_VOID},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
}
