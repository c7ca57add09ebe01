// Script objects: objects of script classes that scripts make at run time
// from a class path, from source text or as copies. Each is a scripted
// service outside the tree with its own instance, listed in order of
// creation; a delete queues it for the release pass.
#include <algorithm>

#include "api/core/class_natives.h"
#include "api/core/container_text.h"
#include "app/objects/game_script_objects.h"
#include "app/services/game_service.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"

static_assert(GameService::FitsTypeMask(kScriptClassObjectMask), "the class object's mask left the service's byte");

namespace {

// The caller's share of a class it found through its own class.
void TakeReference(QEN_ScriptObject* script_class) {
  if (script_class->refCount > 0) ++script_class->refCount;
}

}  // namespace

QEN_ScriptObject* GameScriptObjects::FindClass(const QEN_String& path, QEN_ScriptContext* caller,
                                               const char* caller_name) {
  return links_.find_class(path, caller, caller_name);
}

ScriptGameService* GameScriptObjects::BuildObject(const QEN_String& name, QEN_ScriptObject* script_class,
                                                  QEN_ScriptContext* caller) {
  auto* object = new ScriptGameService(links_.services, nullptr);
  object->name = name;
  object->AddTypeMask(kScriptClassObjectMask);
  // Registered before the instance exists, so its "this" carries the handle.
  QEN_ScriptContext* context = links_.new_context();
  object->context = context;
  context->SetScript(links_.script());
  if (!HandleRegister(object, object->TypeMask()) || !context->Init(script_class, nullptr, object)) {
    if (EngineHandle handle = HandleOf(object)) HandleUnregister(handle);
    QEN_ScriptObject::ReleaseResource(script_class);
    delete object;
    return nullptr;
  }
  context->SetName(object->name);
  object->BindScriptFunctions();
  links_.link_to_callers_master(object, caller);
  return object;
}

void GameScriptObjects::ListObject(ScriptGameService* object, const QEN_String& label, QEN_ScriptContext* caller) {
  class_list_.Push(object);
  links_.add_leak_trace(caller, QEN_String("Class::") + label, object);
}

void GameScriptObjects::RegisterClassObject(ScriptGameService* object, QEN_ScriptList* arguments,
                                            QEN_ScriptContext* caller) {
  QEN_ScriptContext* instance = object->context;
  const QEN_String constructor("_operator_new");
  if (QEN_ScriptObjectFunction* f = instance->FindFunctionByArgs(constructor, arguments)) {
    object->CallFunction(f, arguments);
  } else {
    const int count = arguments ? static_cast<int>(arguments->GetCount()) : 0;
    QEN_String text;
    if (!arguments || count > 0)
      text.Format("%s::_operator_new not available with %d args", object->name.CStr(), count);
    else if (instance->FindFunction(constructor, -1))
      text.Format("%s::_operator_new found but not available with %d args", object->name.CStr(), count);
    // The object is made all the same.
    if (!text.IsEmpty()) ReportScriptError(caller, text.CStr());
  }
  ListObject(object, object->name, caller);
}

void* GameScriptObjects::KeepUnlessStopped(ScriptGameService* object) {
  if (!object->context->GetStop()) return object;
  DeleteClassObject(object, true);
  return nullptr;
}

void* GameScriptObjects::NewClassObject(const QEN_String& path, QEN_ScriptList* arguments, QEN_ScriptContext* caller) {
  QEN_ScriptObject* script_class = FindClass(path, caller, "Class_New");
  ScriptGameService* object = script_class ? BuildObject(path, script_class, caller) : nullptr;
  if (!object) return nullptr;
  RegisterClassObject(object, arguments, caller);
  return KeepUnlessStopped(object);
}

void* GameScriptObjects::LoadClassObject(const QEN_String& path, QEN_ScriptContext* caller) {
  QEN_ScriptObject* script_class = FindClass(path, caller, "Class_Load");
  ScriptGameService* object = script_class ? BuildObject(path, script_class, caller) : nullptr;
  if (object) ListObject(object, path, caller);
  return object;
}

void* GameScriptObjects::CreateClassObject(const QEN_String& source, const QEN_String& name, QEN_ScriptList* arguments,
                                           QEN_ScriptContext* caller) {
  QEN_Script* script = links_.script();
  QEN_ScriptObject* script_class = script->CompileString(source, name);
  if (!script_class) {
    const ScriptCompileErrorRecord& e = script->GetErrorRecord();
    QEN_String text;
    text.Format("Class_Create Error :: %s in char:%d in line:%d", script->GetErrorText().CStr(),
                static_cast<int>(e.column), static_cast<int>(e.line));
    if (caller) caller->MessageHook(text.CStr(), "Warning in ", false, false, nullptr);
    return nullptr;
  }
  QEN_ScriptObject::FileResource(script_class);
  ScriptGameService* object = BuildObject(script_class->GetName(), script_class, caller);
  if (!object) return nullptr;
  RegisterClassObject(object, arguments, caller);
  return KeepUnlessStopped(object);
}

void* GameScriptObjects::CloneClassObject(void* source_object, QEN_ScriptContext* caller) {
  ScriptGameService* source = Listed(source_object);
  if (!source) source = static_cast<ScriptGameService*>(source_object);  // a deleted one is still readable
  auto* script_class = source->context ? source->context->GetClass() : nullptr;
  if (!script_class) return nullptr;
  TakeReference(script_class);
  ScriptGameService* clone = BuildObject(source->name, script_class, caller);
  if (!clone) return nullptr;
  ListObject(clone, source->name, caller);
  for (QEN_ScriptObjectProperty* p : ContainerProperties(source->context))
    if (!clone->context->FindProperty(p->GetName())) clone->context->AddProperty(p->GetName());
  CopyClassProperties(clone, source);
  return clone;
}

void GameScriptObjects::CopyClassProperties(void* destination, void* source) {
  QEN_ScriptContext* to = ClassContext(destination);
  QEN_ScriptContext* from = ClassContext(source);
  if (!to || !from || to == from) return;
  for (QEN_ScriptObjectProperty* p : ContainerProperties(to))
    if (QEN_ScriptObjectProperty* value = from->FindProperty(p->GetName())) p->Assign(*value);
}

ScriptGameService* GameScriptObjects::Listed(void* object) const {
  return class_list_.IndexOf(object) >= 0 ? static_cast<ScriptGameService*>(object) : nullptr;
}

bool GameScriptObjects::DeleteClassObject(void* target, bool call_destructor) {
  ScriptGameService* object = Listed(target);
  if (!object) {
    Log("Class_Delete :: class not found in list, maybe detroyed?");
    return false;
  }
  if (object->flags & SERVICE_ENDED) {
    Log("Class_Delete :: class <%s> was deleted!", object->name.CStr());
    return false;
  }
  links_.remove_leak_trace(object);
  class_list_.Remove(object);
  object->flags |= SERVICE_ENDED;
  if (call_destructor && object->context) {
    if (QEN_ScriptObjectFunction* f = object->context->FindFunction(QEN_String("_operator_delete"), -1))
      object->CallFunction(f, nullptr);
  }
  links_.add_deleted_class(object);
  if (object->context) links_.context_ending(object->context);
  // Its master (itself when it is one) forgets it; a deleted object has none.
  GameService* master = (object->flags & SERVICE_MASTER) ? object : object->master;
  if (master) master->RemoveLinkedObject(object);
  if (object->Parent()) object->Parent()->RemoveLinkedObject(object);
  object->master = nullptr;
  return true;
}

QEN_ScriptContext* GameScriptObjects::ClassContext(void* object) {
  return object ? static_cast<ScriptGameService*>(object)->context : nullptr;
}

QEN_String GameScriptObjects::ClassObjectName(void* object) {
  return object ? static_cast<ScriptGameService*>(object)->name.Text() : QEN_String();
}

bool GameScriptObjects::IsClassObjectDeleted(void* object) {
  return object && (static_cast<ScriptGameService*>(object)->flags & SERVICE_ENDED);
}

void GameScriptObjects::MoveClassObject(void* object) {
  if (object) static_cast<ScriptGameService*>(object)->Move();
}

bool GameScriptObjects::ClassExists(const QEN_String& path, QEN_ScriptContext* caller) {
  const bool saved = *links_.debug_mode;
  *links_.debug_mode = false;
  void* object = NewClassObject(path, nullptr, caller);
  if (object) DeleteClassObject(object, true);
  *links_.debug_mode = saved;
  return object != nullptr;
}

void GameScriptObjects::ConsoleError(const char* text) { links_.console_error(text); }

namespace {

// Takes the item off the list, searching from the end: the final step
// frees the newest object first, which is then the last one.
void RemoveFromEnd(QEN_Array& list, void* item) {
  for (auto i = static_cast<int32_t>(list.GetCount()); i-- > 0;) {
    if (list.Get(i) == item) {
      list.RemoveAt(i);
      return;
    }
  }
}

}  // namespace

void GameScriptObjects::ForgetService(GameService* service) {
  RemoveFromEnd(class_list_, service);
  const EngineHandle handle = HandleOf(service);
  if (handle && (HandleTypeMask(handle) & kScriptClassObjectMask)) {
    HandleUnregister(handle);
    // A live object's master is kept current by ForgetMaster; a deleted one has none.
    if (service->master && service->master != service) service->master->RemoveLinkedObject(service);
  }
  if (!(service->flags & SERVICE_MASTER)) return;
  for (uint32_t i = 0; i < class_list_.GetCount(); ++i) {
    auto* s = static_cast<GameService*>(class_list_.Get(static_cast<int32_t>(i)));
    if (s->master == service) s->master = nullptr;
    s->ForgetMaster(service);
  }
}

void GameScriptObjects::FreeClassObjects() {
  while (!class_list_.IsEmpty()) {
    auto* s = static_cast<GameService*>(class_list_.Get(static_cast<int32_t>(class_list_.GetCount()) - 1));
    const uint32_t before = class_list_.GetCount();
    links_.destroy_service(s);
    // In case the destroy did not reach the list (it takes s off first).
    if (class_list_.GetCount() >= before) RemoveFromEnd(class_list_, s);
  }
  FreeClassFunctionHandles();
}
