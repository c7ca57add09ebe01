// The Class natives: objects of other script classes made at run time from a
// class path, from source text or as copies; their properties, functions and
// code. The game makes, files and releases the objects.
#include "api/core/class_natives.h"

#include <memory>
#include <vector>

#include "api/core/container_text.h"
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_object_host.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::Handle;
using native_args::Text;
using native_args::Value;

constexpr uint64_t kClassFunctionMask = 1ull << 36;

// A function handle names the function rather than holding it: a call looks
// it up again in the object's class, so a removed function or a released
// class can never be called through a stale handle.
struct FunctionRef {
  const void* owner_class;  // compared, never followed
  QEN_String name;
  int32_t argument_count;
  EngineHandle handle = 0;
};
std::vector<std::unique_ptr<FunctionRef>> g_function_refs;

EngineHandle FunctionHandle(QEN_ScriptObjectFunction* f) {
  const int32_t n = static_cast<int32_t>(f->GetArgumentCount());
  for (auto& r : g_function_refs)
    if (r->owner_class == f->owner_class && r->argument_count == n && r->name == f->GetName()) return r->handle;
  auto r = std::make_unique<FunctionRef>(FunctionRef{f->owner_class, f->GetName(), n});
  r->handle = HandleRegister(r.get(), kClassFunctionMask);
  if (!r->handle) return 0;
  g_function_refs.push_back(std::move(r));
  return g_function_refs.back()->handle;
}

// Values copied from the arguments from the given one on; released with the list.
class ArgumentList {
 public:
  ArgumentList(QEN_Array* a, int32_t first, QEN_ScriptContext* c) {
    for (int32_t i = first; a && i < static_cast<int32_t>(a->GetCount()); ++i)
      if (QEN_ScriptValue* v = Value(a, i)) c->AddValueArgument(&list_, *v, false);
  }
  ~ArgumentList() {
    for (uint32_t i = 0; i < list_.GetCount(); ++i) ReleaseScriptValue(list_.GetValue(i));
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  QEN_ScriptList* List() { return &list_; }

 private:
  QEN_ScriptList list_;
};

void* ObjectAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  void* object = HandleLookup(Handle(a, i), kScriptClassObjectMask);
  if (!object || !GetScriptObjectHost()) ReportScriptWarning(c, "Class is Bad Pointer");
  return GetScriptObjectHost() ? object : nullptr;
}

QEN_ScriptContext* ContextAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  void* object = ObjectAt(a, i, c);
  return object ? GetScriptObjectHost()->ClassContext(object) : nullptr;
}

void Warn(QEN_ScriptContext* c, const char* text) {
  if (c) c->MessageHook(text, "Warning in ", false, false, nullptr);
}

// The object's instance as its owner, so the handle read back is the object.
QEN_ScriptValue* ReturnObject(QEN_ScriptContext* c, void* object, const ScriptName& name) {
  QEN_ScriptContext* instance = object ? GetScriptObjectHost()->ClassContext(object) : nullptr;
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(instance, 0, instance ? name : ScriptName());
  return v;
}

ScriptName ClassNameOf(void* object) {
  QEN_ScriptContext* instance = GetScriptObjectHost()->ClassContext(object);
  return instance && instance->GetClass() ? instance->GetClass()->GetSharedName() : ScriptName();
}

QEN_ScriptValue* Class_New(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  ArgumentList arguments(a, 1, c);
  void* object = host ? host->NewClassObject(Text(a, 0), arguments.List(), c) : nullptr;
  if (!object) {
    Warn(c, "Class error or not found!");
    return native_args::ReturnHandle(c, 0);
  }
  return ReturnObject(c, object, ClassNameOf(object));
}

QEN_ScriptValue* Class_Load(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  QEN_String path = Text(a, 0);
  void* object = host ? host->LoadClassObject(path, c) : nullptr;
  if (!object) {
    Warn(c, "Class error not found!");
    return native_args::ReturnHandle(c, 0);
  }
  std::string name = path.CStr();
  for (size_t at; (at = name.find(".pi")) != std::string::npos;) name.erase(at, 3);
  return ReturnObject(c, object, QEN_String(name.c_str()));
}

QEN_ScriptValue* Class_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  void* object = HandleLookup(Handle(a, 0), kScriptClassObjectMask);
  const bool destructor = Value(a, 1) ? Value(a, 1)->GetBool() : true;
  bool deleted = false;
  if (host && object)
    deleted = host->DeleteClassObject(object, destructor);
  else
    Log("Class_Delete :: class not found in list, maybe detroyed?");  // released already
  if (!deleted) ReportScriptWarning(c, "Class was deleted");
  return nullptr;
}

QEN_ScriptValue* Class_IsDeleted(QEN_Array* a, QEN_ScriptContext* c) {
  void* object = ObjectAt(a, 0, c);
  return native_args::ReturnBool(c, object && GetScriptObjectHost()->IsClassObjectDeleted(object));
}

QEN_ScriptValue* Class_ID(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  return native_args::ReturnText(c, instance && instance->GetClass() ? instance->GetClass()->GetName() : QEN_String());
}

QEN_ScriptValue* Class_Path(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  return native_args::ReturnText(
      c, instance && instance->GetClass() ? instance->GetClass()->GetSourceFile() : QEN_String());
}

QEN_ScriptValue* Class_Is(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnBool(c, HandleLookup(Handle(a, 0), kScriptClassObjectMask) != nullptr);
}

QEN_ScriptValue* Class_Exists(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  return native_args::ReturnBool(c, host && host->ClassExists(Text(a, 0), c));
}

QEN_ScriptValue* Class_GetScriptObject(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  QEN_ScriptObject* script_class = instance ? instance->GetClass() : nullptr;
  return native_args::ReturnHandle(c, ScriptClassHandle(script_class));
}

QEN_ScriptValue* Class_Copy(QEN_Array* a, QEN_ScriptContext* c) {
  void* destination = ObjectAt(a, 0, c);
  void* source = ObjectAt(a, 1, c);
  if (destination && source && destination != source) GetScriptObjectHost()->CopyClassProperties(destination, source);
  return nullptr;
}

QEN_ScriptValue* Class_Clone(QEN_Array* a, QEN_ScriptContext* c) {
  void* source = ObjectAt(a, 0, c);
  void* clone = source ? GetScriptObjectHost()->CloneClassObject(source, c) : nullptr;
  if (!clone) return native_args::ReturnHandle(c, 0);
  return ReturnObject(c, clone, GetScriptObjectHost()->ClassObjectName(clone));
}

QEN_ScriptValue* Class_Move(QEN_Array* a, QEN_ScriptContext* c) {
  if (void* object = ObjectAt(a, 0, c)) GetScriptObjectHost()->MoveClassObject(object);
  return nullptr;
}

// "this" first, then the properties that still answer to their names.
std::vector<QEN_ScriptObjectProperty*> InstanceProperties(QEN_ScriptContext* instance) {
  std::vector<QEN_ScriptObjectProperty*> out;
  if (!instance || !instance->GetPropertyCount()) return out;
  out.push_back(instance->GetPropertyAt(0));
  for (QEN_ScriptObjectProperty* p : ContainerProperties(instance)) out.push_back(p);
  return out;
}

QEN_ScriptValue* Class_GetNumProperties(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnUInt(c, static_cast<uint32_t>(InstanceProperties(ContextAt(a, 0, c)).size()));
}

QEN_ScriptValue* ReturnTriple(QEN_ScriptContext* c, QEN_ScriptObjectProperty* p) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  if (!p) return v;
  ScriptList_AddString(p->GetName(), list, c);
  ScriptList_AddCopy(*p, list, c);
  ScriptList_AddUInt(p->GetPropertyIndex(), list, c);
  return v;
}

QEN_ScriptValue* Class_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  std::vector<QEN_ScriptObjectProperty*> properties = InstanceProperties(ContextAt(a, 0, c));
  const int32_t index = native_args::Int(a, 1);
  const bool inside = index >= 0 && static_cast<size_t>(index) < properties.size();
  return ReturnTriple(c, inside ? properties[static_cast<size_t>(index)] : nullptr);
}

QEN_ScriptValue* Class_GetPropertyByName(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  return ReturnTriple(c, instance ? instance->FindProperty(Text(a, 1)) : nullptr);
}

QEN_ScriptValue* Class_AddCode(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  if (!instance) return native_args::ReturnBool(c, false);
  if (instance->AddCode(Text(a, 1))) return native_args::ReturnBool(c, true);
  GetScriptObjectHost()->ConsoleError("Class_AddCode");
  return native_args::ReturnBool(c, false);
}

QEN_ScriptValue* Class_RemoveCode(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  if (!instance) return native_args::ReturnBool(c, false);
  const QEN_String name = Text(a, 1);
  bool done = false;
  switch (native_args::Int(a, 2)) {
    case SCRIPT_REF_PROPERTY: done = instance->DelProperty(name); break;
    case SCRIPT_REF_FUNCTION: done = instance->GetClass() && instance->GetClass()->RemoveFunction(name); break;
    case SCRIPT_REF_GLOBAL: done = instance->GetScript() && instance->GetScript()->RemoveScriptGlobal(name); break;
    default: break;
  }
  return native_args::ReturnBool(c, done);
}

QEN_ScriptValue* Class_GetFunction(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  QEN_ScriptObjectFunction* f = instance ? instance->FindFunctionByArgs(Text(a, 1), nullptr) : nullptr;
  return native_args::ReturnHandle(c, f ? FunctionHandle(f) : 0);
}

QEN_ScriptValue* Class_CallFunction(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  auto* ref = static_cast<FunctionRef*>(HandleLookup(Handle(a, 1), kClassFunctionMask));
  QEN_ScriptValue* list_value = Value(a, 2);
  QEN_ScriptList* arguments = list_value && list_value->IsList() ? list_value->GetList() : nullptr;
  QEN_ScriptObjectFunction* f = instance && ref ? instance->FindFunction(ref->name, ref->argument_count) : nullptr;
  QEN_ScriptValue* result = f ? instance->CallFunction(f, arguments, nullptr, c) : nullptr;
  return native_args::ReturnCopy(c, result);
}

QEN_ScriptValue* Class_SetBackgroundMode(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* instance = ContextAt(a, 0, c);
  if (instance) instance->SetBackgroundMode(Value(a, 1) && Value(a, 1)->GetBool());
  return nullptr;
}

QEN_ScriptValue* Class_Create(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  ArgumentList arguments(a, 2, c);
  void* object = host ? host->CreateClassObject(Text(a, 0), Text(a, 1), arguments.List(), c) : nullptr;
  if (!object) {
    Warn(c, "Class error or not found!");
    return native_args::ReturnHandle(c, 0);
  }
  return ReturnObject(c, object, ClassNameOf(object));
}

}  // namespace

void FreeClassFunctionHandles() {
  for (auto& r : g_function_refs) HandleUnregister(r->handle);
  g_function_refs.clear();
}

void RegisterClassNatives(NativeLibrary* library) {
  struct Entry {
    const char* name;
    NativeCallback callback;
    int32_t min, max, type;
  };
  static const Entry kEntries[] = {
      {"Class_New", Class_New, 1, -1, TYPE_POINTER},
      {"Class_Load", Class_Load, 1, 1, TYPE_POINTER},
      {"Class_Delete", Class_Delete, 1, 2, TYPE_VOID},
      {"Class_IsDeleted", Class_IsDeleted, 1, 1, TYPE_BOOL},
      {"Class_ID", Class_ID, 1, 1, TYPE_STRING},
      {"Class_Path", Class_Path, 1, 1, TYPE_STRING},
      {"Class_Is", Class_Is, 1, 1, TYPE_BOOL},
      {"Class_Exists", Class_Exists, 1, 1, TYPE_BOOL},
      {"Class_GetScriptObject", Class_GetScriptObject, 1, 1, TYPE_POINTER},
      {"Class_Copy", Class_Copy, 2, 2, TYPE_VOID},
      {"Class_Clone", Class_Clone, 1, 1, TYPE_POINTER},
      {"Class_Move", Class_Move, 1, 1, TYPE_VOID},
      {"Class_GetNumProperties", Class_GetNumProperties, 1, 1, TYPE_UINT},
      {"Class_GetProperty", Class_GetProperty, 2, 2, TYPE_LIST_VALUES},
      {"Class_GetPropertyByName", Class_GetPropertyByName, 2, 2, TYPE_LIST_VALUES},
      {"Class_AddCode", Class_AddCode, 2, 2, TYPE_BOOL},
      {"Class_RemoveCode", Class_RemoveCode, 3, 3, TYPE_BOOL},
      {"Class_Create", Class_Create, 1, -1, TYPE_POINTER},
      {"Class_GetFunction", Class_GetFunction, 2, 2, TYPE_POINTER},
      {"Class_CallFunction", Class_CallFunction, 2, 3, TYPE_VALUE},
      {"Class_SetBackgroundMode", Class_SetBackgroundMode, 2, 2, TYPE_VOID},
  };
  for (const Entry& e : kEntries) native_args::Register(library, e.name, e.callback, e.min, e.max, e.type);
}
