// EventManager: handler tables, the dispatch and the program-wide manager
// list. A handler unlinked during a dispatch is only flagged; Purge deletes
// it once the outermost dispatch of its manager has ended, so the loop that
// walks a handler list never meets a freed record.
#include "events/event_manager.h"

#include <new>

#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_value.h"

namespace {

struct EventPendingRecord {
  int32_t event = 0;
  QEN_String text;
};

QEN_Array* g_managers = nullptr;
EventServiceCaller* g_service_caller = nullptr;

uint64_t ContextKey(const QEN_ScriptContext* context) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(context));
}

EventHandlerRecord* RecordAt(const QEN_Array& list, uint32_t i) {
  return static_cast<EventHandlerRecord*>(list.Get(static_cast<int32_t>(i)));
}

// ---- Argument texts ----

// The value type each "@" letter selects; any other letter keeps a text.
uint8_t TypeOfLetter(char letter) {
  static constexpr struct {
    char letter;
    uint8_t type;
  } kLetters[] = {
      {'Z', TYPE_BOOL}, {'B', TYPE_BYTE},    {'S', TYPE_SHORT},   {'I', TYPE_INT},
      {'L', TYPE_LONG}, {'F', TYPE_FLOAT},   {'P', TYPE_POINTER}, {'A', TYPE_LIST_VALUES},
  };
  for (const auto& entry : kLetters)
    if (entry.letter == letter) return entry.type;
  return TYPE_STRING;
}

void SetFieldValue(QEN_ScriptValue* value, uint8_t type, const QEN_String& field) {
  switch (type) {
    case TYPE_BOOL:
      value->SetBool(field.CompareNoCase(QEN_String("true")) == 0 ? 1 : 0);
      break;
    case TYPE_BYTE:
      value->SetByte(static_cast<int>(field.ToInt64() & 0xFF));
      break;
    case TYPE_SHORT:
      value->SetShort(static_cast<int>(field.ToInt64() & 0xFFFF));
      break;
    case TYPE_INT:
      value->SetInt(field.ToInt());
      break;
    case TYPE_LONG: {
      uint64_t n = static_cast<uint64_t>(field.ToInt64());
      value->SetLong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
      break;
    }
    case TYPE_FLOAT:
      value->SetFloat(static_cast<float>(field.ToDouble()));
      break;
    case TYPE_POINTER:
      // Event texts carry handles of the engine-wide table, never addresses.
      value->SetPointer(nullptr, static_cast<uint32_t>(field.ToInt64()), QEN_String());
      break;
    default:
      value->SetString(field);
      break;
  }
}

// One field's worth of the scan: the type and text of the field starting at
// *pos. False when a "@" ends the text (the scan ends without this field).
bool ScanField(const char* text, int length, int* pos, uint8_t* type, QEN_String* field) {
  int i = *pos;
  *type = TYPE_STRING;
  for (;;) {
    if (text[i] == '@') {
      if (i + 1 >= length) return false;
      *type = TypeOfLetter(text[i + 1]);
      i += 2;
    }
    // The character after a prefix, or at a field's start, always belongs to
    // the field, even a "|".
    if (i < length) *field += text[i++];
    if (i >= length || text[i] == '|') {
      if (i < length) ++i;
      *pos = i;
      return true;
    }
  }
}

}  // namespace

void EventManager::BuildArguments(const QEN_String& text, QEN_ScriptList* out) {
  if (!out) return;
  const char* chars = text.CStr();
  int length = text.GetLength();
  QEN_ScriptList* nested = nullptr;
  int pos = 0;
  while (pos < length) {
    uint8_t type = TYPE_STRING;
    QEN_String field;
    if (!ScanField(chars, length, &pos, &type, &field)) break;
    if (type == TYPE_LIST_VALUES && nested) {
      nested = nullptr;  // the closing field adds no value
      continue;
    }
    QEN_ScriptValue* value = NewScriptValueFor(nullptr);
    if (!value) continue;
    if (type == TYPE_LIST_VALUES) {
      nested = new (std::nothrow) QEN_ScriptList();
      if (!nested) {
        ReleaseScriptValue(value);
        continue;
      }
      value->SetListValuesPointer(nested);
      out->Push(value);
      continue;
    }
    SetFieldValue(value, type, field);
    (nested ? nested : out)->Push(value);
  }
}

// ---- Life cycle ----

EventManager::EventManager() = default;

EventManager::~EventManager() {
  Release();
  pending_.Free();
  contexts_.Free();
}

bool EventManager::Init(uint32_t event_count) {
  if (event_count != 0) {
    Resize(event_count);
    if (handler_lists_) RegisterManager(this);
  }
  return handler_lists_ != nullptr;
}

bool EventManager::Resize(uint32_t event_count) {
  if (event_count == event_count_) return false;
  QEN_Array* lists = nullptr;
  int32_t* counts = nullptr;
  uint8_t* firing = nullptr;
  if (event_count != 0) {
    lists = new (std::nothrow) QEN_Array[event_count];
    counts = new (std::nothrow) int32_t[event_count]();
    firing = new (std::nothrow) uint8_t[event_count]();
    if (!lists || !counts || !firing) {
      delete[] lists;
      delete[] counts;
      delete[] firing;
      return false;
    }
  }
  uint32_t kept = event_count < event_count_ ? event_count : event_count_;
  for (uint32_t i = 0; i < kept; ++i) {
    lists[i] = handler_lists_[i];
    counts[i] = handler_counts_[i];
    firing[i] = firing_[i];
  }
  // Events that no longer exist take their handlers with them.
  for (uint32_t i = kept; i < event_count_; ++i) DeleteEventHandlers(i);
  FreeTable();
  handler_lists_ = lists;
  handler_counts_ = counts;
  firing_ = firing;
  event_count_ = event_count;
  return true;
}

void EventManager::FreeTable() {
  delete[] handler_lists_;
  delete[] handler_counts_;
  delete[] firing_;
  handler_lists_ = nullptr;
  handler_counts_ = nullptr;
  firing_ = nullptr;
}

void EventManager::Release() {
  if (handler_lists_) {
    RemoveContext(nullptr);
    FreeTable();
    event_count_ = 0;
    UnregisterManager(this);
  }
  while (!pending_.IsEmpty()) delete static_cast<EventPendingRecord*>(pending_.Pop());
}

// ---- Handlers ----

bool EventManager::ValidEvent(int32_t event) const {
  return handler_lists_ && event >= 0 && static_cast<uint32_t>(event) < event_count_;
}

bool EventManager::IsFiring(int32_t event) const { return ValidEvent(event) && firing_[event] != 0; }

EventHandlerRecord* EventManager::FindLive(int32_t event, QEN_ScriptContext* context, EventCallback callback,
                                           bool from_end) const {
  if (!ValidEvent(event)) return nullptr;
  const QEN_Array& list = handler_lists_[event];
  uint32_t n = list.GetCount();
  for (uint32_t k = 0; k < n; ++k) {
    EventHandlerRecord* record = RecordAt(list, from_end ? n - 1 - k : k);
    if (record->removed) continue;
    if (callback ? record->callback == callback : (!record->callback && record->context == context))
      return record;
  }
  return nullptr;
}

EventHandlerRecord::EventHandlerRecord() { HandleRegister(this, kTypeMask); }

EventHandlerRecord::~EventHandlerRecord() {
  if (const EngineHandle handle = HandleOf(this)) HandleUnregister(handle);
}

void EventManager::RemoveHandlerRecord(EventHandlerRecord* record) {
  if (record && record->manager) record->manager->Unlink(record);
}

void EventManager::Unlink(EventHandlerRecord* record) {
  if (!record || record->removed) return;
  --handler_counts_[record->event];
  if (depth_ != 0) {
    record->removed = 1;
    return;
  }
  handler_lists_[record->event].Remove(record);
  delete record;
}

void EventManager::DeleteEventHandlers(uint32_t event) {
  QEN_Array& list = handler_lists_[event];
  for (uint32_t i = 0; i < list.GetCount(); ++i) delete RecordAt(list, i);
  list.Free();
  handler_counts_[event] = 0;
}

bool EventManager::AddEvent(int32_t event, QEN_ScriptContext* context, const QEN_String& function_name) {
  if (!handler_lists_ || !context) return false;
  EventHandlerRecord* present = FindLive(event, context, nullptr, false);
  if (!ValidEvent(event)) return false;
  QEN_ScriptObjectFunction* function = context->FindFunctionByArgs(function_name, nullptr);
  if (!function) {
    if (!present) Log("%s", context->GetClass() ? context->GetClass()->GetName().CStr() : "");
    Log("EventManager::AddEvent -> Warning! Any function <%s> found in context", function_name.CStr());
    return false;
  }
  if (!contexts_.Find(ContextKey(context))) contexts_.Add(ContextKey(context), context);
  if (present) {
    // One handler per context and event: a second subscription renames it.
    present->function_name = function_name;
    present->function = function;
    return true;
  }
  auto* record = new (std::nothrow) EventHandlerRecord();
  if (!record) return false;
  record->manager = this;
  record->context = context;
  record->function_name = function_name;
  record->function = function;
  record->event = event;
  if (handler_lists_[event].Push(record) < 0) {
    delete record;
    return false;
  }
  ++handler_counts_[event];
  return true;
}

void EventManager::RemoveEvent(int32_t event, QEN_ScriptContext* context) {
  if (context) Unlink(FindLive(event, context, nullptr, false));
}

void EventManager::AddNativeEvent(int32_t event, EventCallback callback, void* user_data) {
  if (!ValidEvent(event) || !callback) return;
  EventHandlerRecord* present = FindLive(event, nullptr, callback, false);
  if (present) {
    present->user_data = user_data;
    return;
  }
  auto* record = new (std::nothrow) EventHandlerRecord();
  if (!record) return;
  record->manager = this;
  record->callback = callback;
  record->user_data = user_data;
  record->event = event;
  if (handler_lists_[event].Push(record) < 0) {
    delete record;
    return;
  }
  ++handler_counts_[event];
}

void EventManager::RemoveNativeEvent(int32_t event, EventCallback callback) {
  if (callback) Unlink(FindLive(event, nullptr, callback, false));
}

bool EventManager::HasHandlers(int32_t event) const { return ValidEvent(event) && handler_counts_[event] != 0; }

int32_t EventManager::GetHandlerCount(int32_t event) const {
  return ValidEvent(event) ? handler_counts_[event] : 0;
}

bool EventManager::HasScriptHandler(int32_t event, QEN_ScriptContext* context) const {
  return context && FindLive(event, context, nullptr, false) != nullptr;
}

bool EventManager::HasContextHandlers(QEN_ScriptContext* context) const {
  if (!context) return false;
  for (uint32_t e = 0; e < event_count_; ++e)
    if (FindLive(static_cast<int32_t>(e), context, nullptr, false)) return true;
  return false;
}

EventHandlerRecord* EventManager::FindScriptHandler(int32_t event, QEN_ScriptContext* context) const {
  return context ? FindLive(event, context, nullptr, false) : nullptr;
}

EventHandlerRecord* EventManager::FindNativeHandler(int32_t event, EventCallback callback) const {
  return callback ? FindLive(event, nullptr, callback, false) : nullptr;
}

void EventManager::RemoveAllHandlers(int32_t event) {
  if (!ValidEvent(event)) return;
  QEN_Array& list = handler_lists_[event];
  // Walk from the end: outside a dispatch each unlink takes its record out.
  for (uint32_t k = list.GetCount(); k > 0; --k) Unlink(RecordAt(list, k - 1));
  handler_counts_[event] = 0;
}

void EventManager::RemoveContext(QEN_ScriptContext* context) {
  if (!context) {
    contexts_.Clear();
    for (uint32_t e = 0; e < event_count_ && handler_lists_; ++e) DeleteEventHandlers(e);
    return;
  }
  if (!contexts_.Find(ContextKey(context))) return;
  contexts_.Remove(ContextKey(context));
  for (uint32_t e = 0; e < event_count_; ++e) Unlink(FindLive(static_cast<int32_t>(e), context, nullptr, true));
}

void EventManager::SetPaused(QEN_ScriptContext* context, bool paused) {
  for (uint32_t e = 0; e < event_count_ && handler_lists_; ++e) {
    const QEN_Array& list = handler_lists_[e];
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
      EventHandlerRecord* record = RecordAt(list, i);
      if (!context || (!record->callback && record->context == context)) record->paused = paused ? 1 : 0;
    }
  }
}

// ---- Dispatch ----

bool EventManager::CallHandler(EventHandlerRecord* record, QEN_ScriptList* arguments, int32_t service_argument) {
  if (record->callback) {
    record->callback(arguments, record->user_data);
    return true;
  }
  QEN_ScriptValue* result = nullptr;
  void* service = g_service_caller ? g_service_caller->FindService(record->context) : nullptr;
  if (service)
    result = g_service_caller->CallService(service, record->function, arguments, service_argument);
  else
    result = record->context->CallFunction(record->function, arguments, nullptr, record->context);
  return !result || result->GetBool();
}

void EventManager::Dispatch(int32_t event, QEN_ScriptList* arguments, int32_t service_argument) {
  // A nested dispatch of the same event must not clear the outer one's flag.
  uint8_t was_firing = firing_[event];
  firing_[event] = 1;
  ++depth_;
  // Handlers added while this dispatch runs wait for the next one.
  uint32_t n = handler_lists_[event].GetCount();
  for (uint32_t i = 0; i < n; ++i) {
    EventHandlerRecord* record = RecordAt(handler_lists_[event], i);
    if (record->removed || record->paused) continue;
    bool go_on = CallHandler(record, arguments, service_argument);
    // A handler may have released or shrunk the table under us.
    if (!go_on || !ValidEvent(event) || handler_lists_[event].GetCount() < n) break;
  }
  --depth_;
  if (ValidEvent(event)) firing_[event] = was_firing;
}

void EventManager::FireList(int32_t event, QEN_ScriptList* arguments, bool no_reentry, int32_t service_argument) {
  bool skip = disabled_ || !ValidEvent(event) || (no_reentry && firing_[event]) || handler_counts_[event] == 0;
  if (!skip) Dispatch(event, arguments, service_argument);
  Purge();
}

void EventManager::Fire(int32_t event, const QEN_String& argument_text, bool no_reentry,
                        int32_t service_argument) {
  bool skip = disabled_ || !ValidEvent(event) || (no_reentry && firing_[event]) || handler_counts_[event] == 0;
  if (!skip) {
    QEN_ScriptList arguments;
    BuildArguments(argument_text, &arguments);
    Dispatch(event, &arguments, service_argument);
    for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
  }
  Purge();
}

void EventManager::QueueEvent(int32_t event, const QEN_String& argument_text) {
  if (!handler_lists_ || event_count_ == 0) return;
  auto* record = new (std::nothrow) EventPendingRecord();
  if (!record) return;
  record->event = event;
  record->text = argument_text;
  if (pending_.Push(record) < 0) delete record;
}

void EventManager::FirePending() {
  // Each record leaves the list before it fires, so a handler that queues,
  // fires pending events or releases the manager never meets it again.
  while (!pending_.IsEmpty()) {
    auto* record = static_cast<EventPendingRecord*>(pending_.PopFront());
    Fire(record->event, record->text, false, 1);
    delete record;
  }
  pending_.Clear();
}

void EventManager::Purge() {
  if (depth_ != 0 || !handler_lists_) return;
  for (uint32_t e = 0; e < event_count_; ++e) {
    QEN_Array& list = handler_lists_[e];
    for (uint32_t k = list.GetCount(); k > 0; --k) {
      EventHandlerRecord* record = RecordAt(list, k - 1);
      if (!record->removed) continue;
      list.RemoveAt(static_cast<int32_t>(k - 1));
      delete record;
    }
  }
}

// ---- The manager list ----

uint32_t EventManager::GetManagerCount() { return g_managers ? g_managers->GetCount() : 0; }

EventManager* EventManager::GetManager(uint32_t index) {
  if (index >= GetManagerCount()) return nullptr;
  return static_cast<EventManager*>(g_managers->Get(static_cast<int32_t>(index)));
}

void EventManager::RegisterManager(EventManager* manager) {
  if (!manager) return;
  if (!g_managers) g_managers = new (std::nothrow) QEN_Array();
  if (g_managers && g_managers->IndexOf(manager) < 0) g_managers->Push(manager);
}

void EventManager::UnregisterManager(EventManager* manager) {
  if (!g_managers) return;
  g_managers->Remove(manager);
  if (g_managers->IsEmpty()) FreeManagerList();
}

void EventManager::FreeManagerList() {
  delete g_managers;
  g_managers = nullptr;
}

void EventManager::DisableAll() {
  for (uint32_t i = 0; i < GetManagerCount(); ++i) GetManager(i)->disabled_ = 1;
}

void EventManager::EnableAll() {
  for (uint32_t i = 0; i < GetManagerCount(); ++i) GetManager(i)->disabled_ = 0;
}

void EventManager::RemoveContextFromAll(QEN_ScriptContext* context) {
  if (!context) return;
  for (uint32_t i = 0; i < GetManagerCount(); ++i) {
    EventManager* manager = GetManager(i);
    if (manager->contexts_.Find(ContextKey(context))) manager->RemoveContext(context);
  }
}

void EventManager::RemoveCallbackFromAll(EventCallback callback) {
  if (!callback) return;
  for (uint32_t i = 0; i < GetManagerCount(); ++i) {
    EventManager* manager = GetManager(i);
    for (uint32_t e = 0; e < manager->event_count_; ++e)
      manager->Unlink(manager->FindLive(static_cast<int32_t>(e), nullptr, callback, true));
  }
}

void EventManager::SetServiceCaller(EventServiceCaller* caller) { g_service_caller = caller; }

EventServiceCaller* EventManager::GetServiceCaller() { return g_service_caller; }
