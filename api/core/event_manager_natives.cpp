// The EventManager family: event managers that scripts own, with script
// functions of any instance as handlers. Manager handles resolve through the
// handle table; a wrong or stale one is reported and changes nothing.
#include "api/core/native_registrars.h"
#include "api/core/system_host.h"
#include "api/core/system_natives.h"
#include "events/event_manager.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

QEN_ScriptValue* EmArg(QEN_Array* arguments, uint32_t i) {
  if (!arguments || i >= arguments->GetCount()) return nullptr;
  return static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)));
}

uint32_t EmUInt(QEN_Array* arguments, uint32_t i) {
  QEN_ScriptValue* v = EmArg(arguments, i);
  return v ? v->GetUInt() : 0;
}

// The manager of the first argument, or null after reporting a bad handle.
EventManager* Manager(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = EmArg(arguments, 0);
  auto* manager = v ? static_cast<EventManager*>(HandleLookup(v->GetPointer(), EventManager::kTypeMask)) : nullptr;
  if (!manager) ReportScriptError(context, "EventManager is Bad Pointer");
  return manager;
}

QEN_ScriptContext* InstanceContext(QEN_Array* arguments, uint32_t i) {
  QEN_ScriptValue* v = EmArg(arguments, i);
  return v ? v->GetPointerContext() : nullptr;
}

// Event ids come as unsigned numbers; one at or above the count is no event.
bool ValidEvent(const EventManager* manager, uint32_t event) { return event < manager->GetEventCount(); }

QEN_ScriptValue* EventManager_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* r = context ? context->NewValue() : nullptr;
  if (!r) return nullptr;
  const uint32_t count = EmUInt(arguments, 0);
  SystemHost* host = GetSystemHost();
  EventManager* manager = host && count <= kMaxScriptEventCount ? host->NewEventManager(count, context) : nullptr;
  r->SetPointer(nullptr, manager ? HandleOf(manager) : 0, QEN_String());
  return r;
}

QEN_ScriptValue* EventManager_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  EventManager* manager = Manager(arguments, context);
  if (!manager) return nullptr;
  const uint32_t event = EmUInt(arguments, 1);
  QEN_ScriptContext* instance = InstanceContext(arguments, 2);
  if (!ValidEvent(manager, event) || !instance) return nullptr;
  QEN_String name;
  if (QEN_ScriptValue* v = EmArg(arguments, 3)) v->GetString(name);
  manager->AddEvent(static_cast<int32_t>(event), instance, name);
  return nullptr;
}

QEN_ScriptValue* EventManager_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  EventManager* manager = Manager(arguments, context);
  if (!manager) return nullptr;
  const uint32_t event = EmUInt(arguments, 1);
  QEN_ScriptContext* instance = InstanceContext(arguments, 2);
  if (ValidEvent(manager, event) && instance) manager->RemoveEvent(static_cast<int32_t>(event), instance);
  return nullptr;
}

QEN_ScriptValue* EventManager_DoEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  EventManager* manager = Manager(arguments, context);
  if (!manager) return nullptr;
  const uint32_t event = EmUInt(arguments, 1);
  // A deleted manager stays silent even when resumed.
  SystemHost* host = GetSystemHost();
  if (!ValidEvent(manager, event) || (host && host->IsEventManagerDeleted(manager))) return nullptr;
  QEN_ScriptValue* given = EmArg(arguments, 2);
  QEN_ScriptList* source = given ? given->GetList() : nullptr;
  QEN_ScriptList list;
  if (source) list = *source;
  QEN_ScriptValue* flag = EmArg(arguments, 3);
  manager->FireList(static_cast<int32_t>(event), &list, flag && flag->GetBool(), 1);
  return nullptr;
}

QEN_ScriptValue* EventManager_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  EventManager* manager = Manager(arguments, context);
  if (manager && GetSystemHost()) GetSystemHost()->DeleteEventManager(manager);
  return nullptr;
}

QEN_ScriptValue* EventManager_CountEvents(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* r = context ? context->NewValue() : nullptr;
  if (!r) return nullptr;
  EventManager* manager = Manager(arguments, context);
  const uint32_t event = EmUInt(arguments, 1);
  r->SetUInt(manager && ValidEvent(manager, event)
                 ? static_cast<uint32_t>(manager->GetHandlerCount(static_cast<int32_t>(event)))
                 : 0u);
  return r;
}

QEN_ScriptValue* EventManager_HasEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* r = context ? context->NewValue() : nullptr;
  if (!r) return nullptr;
  EventManager* manager = Manager(arguments, context);
  const uint32_t event = EmUInt(arguments, 1);
  QEN_ScriptContext* instance = InstanceContext(arguments, 2);
  bool has = manager && instance && ValidEvent(manager, event) &&
             manager->HasScriptHandler(static_cast<int32_t>(event), instance);
  r->SetUInt(has ? 1u : 0u);
  return r;
}

QEN_ScriptValue* EventManager_Pause(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (EventManager* manager = Manager(arguments, context)) manager->SetDisabled(true);
  return nullptr;
}

QEN_ScriptValue* EventManager_Resume(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (EventManager* manager = Manager(arguments, context)) manager->SetDisabled(false);
  return nullptr;
}

QEN_ScriptValue* EventManager_RemoveAllEvents(QEN_Array* arguments, QEN_ScriptContext* context) {
  EventManager* manager = Manager(arguments, context);
  if (!manager) return nullptr;
  if (EmArg(arguments, 1)) {
    manager->RemoveAllHandlers(static_cast<int32_t>(EmUInt(arguments, 1)));
    return nullptr;
  }
  // Inside a dispatch the handlers may only be marked; the dispatch deletes them.
  if (manager->GetDepth() > 0) {
    for (uint32_t e = 0; e < manager->GetEventCount(); ++e) manager->RemoveAllHandlers(static_cast<int32_t>(e));
  } else {
    manager->RemoveContext(nullptr);
  }
  return nullptr;
}

}  // namespace

void RegisterEventManagerNatives(NativeLibrary* library) {
  const QEN_String none;
  auto add = [&](const char* name, NativeCallback callback, int32_t min_args, int32_t max_args, int32_t type) {
    library->RegisterFunction(QEN_String(name), callback, min_args, max_args, QEN_ScriptType(type, none), 0);
  };
  add("EventManager_New", EventManager_New, 1, 1, TYPE_POINTER);
  add("EventManager_AddEvent", EventManager_AddEvent, 4, 4, TYPE_VOID);
  add("EventManager_RemoveEvent", EventManager_RemoveEvent, 3, 3, TYPE_VOID);
  add("EventManager_DoEvent", EventManager_DoEvent, 2, 4, TYPE_VOID);
  add("EventManager_Delete", EventManager_Delete, 1, 1, TYPE_VOID);
  add("EventManager_CountEvents", EventManager_CountEvents, 2, 2, TYPE_UINT);
  add("EventManager_HasEvent", EventManager_HasEvent, 3, 3, TYPE_BOOL);
  add("EventManager_Pause", EventManager_Pause, 1, 1, TYPE_VOID);
  add("EventManager_Resume", EventManager_Resume, 1, 1, TYPE_VOID);
  add("EventManager_RemoveAllEvents", EventManager_RemoveAllEvents, 1, 2, TYPE_VOID);
}
