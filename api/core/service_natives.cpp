// The Service class: scripts load, start, pause, order and end the services
// of the game's tree. Every method works on the service its handle names;
// the game does the work behind ServiceHost.
#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "api/core/service_host.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace service_natives {
namespace {

using namespace native_args;

ServiceHost* Host() {
  NativeHost* host = GetNativeHost();
  return host ? host->GetServiceHost() : nullptr;
}

// The service argument i names, or null after "Service is Bad Pointer".
void* ServiceArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  if (!Host()) return nullptr;
  return Native_GetObject(c, Handle(a, i), kServiceHandleMask, "Service");
}

// A null handle means "none" for the arguments that allow it.
void* OptionalServiceArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c, bool* bad) {
  *bad = false;
  const EngineHandle h = Handle(a, i);
  if (!h) return nullptr;
  void* s = Native_GetObject(c, h, kServiceHandleMask, "Service");
  *bad = s == nullptr;
  return s;
}

QEN_ScriptValue* ReturnService(QEN_ScriptContext* c, void* s, const QEN_String& class_name = QEN_String()) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return nullptr;
  if (s)
    v->SetPointer(Host()->ServiceContext(s), HandleOf(s), class_name);
  else
    v->SetNullPointer();
  return v;
}

QEN_ScriptValue* NullService(QEN_ScriptContext* c) { return ReturnService(c, nullptr); }

// Every ".pi" taken out, exact case.
QEN_String WithoutPiExtension(const QEN_String& file) {
  std::string s = file.CStr();
  for (size_t at = s.find(".pi"); at != std::string::npos; at = s.find(".pi", at)) s.erase(at, 3);
  return QEN_String(s.c_str());
}

QEN_ScriptValue* LoadOrRun(QEN_Array* a, QEN_ScriptContext* c, bool run) {
  ServiceHost* host = Host();
  if (!host) return NullService(c);
  const QEN_String name = Text(a, 0), file = Text(a, 1);
  QEN_ScriptList* parameters = nullptr;
  if (QEN_ScriptValue* p = Value(a, 2); p && p->IsList()) parameters = p->GetList();
  bool bad = false;
  void* parent = OptionalServiceArg(a, 3, c, &bad);
  if (bad) return NullService(c);
  void* s = host->LoadService(name, file, parameters, parent, c, run);
  if (s) return ReturnService(c, s, WithoutPiExtension(file));
  QEN_Script* script = c ? c->GetScript() : nullptr;
  if (!script || (script->GetErrorCode() == 0 && !script->HasCompileError()))
    ReportScriptError(c, (QEN_String("File not found! : ") + file).CStr());
  return NullService(c);
}

#define SERVICE_OR(neutral)      \
  void* s = ServiceArg(a, 0, c); \
  if (!s) return neutral;        \
  ServiceHost* host = Host();

QEN_ScriptValue* GetScriptStateName(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnText(c, QEN_String()));
  return ReturnText(c, host->ServiceStateName(s));
}

QEN_ScriptValue* GetScriptObject(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(NullService(c));
  return ReturnHandle(c, host->ServiceScriptClass(s));
}

QEN_ScriptValue* Get(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  return ReturnService(c, host ? host->FindService(Text(a, 0)) : nullptr);
}

QEN_ScriptValue* GetByIndex(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  return ReturnService(c, host ? host->ServiceByIndex(Int(a, 0)) : nullptr);
}

QEN_ScriptValue* Count(QEN_Array*, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  return ReturnUInt(c, host ? static_cast<uint32_t>(host->CountServices()) : 0u);
}

QEN_ScriptValue* Load(QEN_Array* a, QEN_ScriptContext* c) { return LoadOrRun(a, c, false); }
QEN_ScriptValue* Run(QEN_Array* a, QEN_ScriptContext* c) { return LoadOrRun(a, c, true); }

QEN_ScriptValue* Start(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->StartService(s);
  return nullptr;
}

QEN_ScriptValue* Stop(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->StopService(s);
  return nullptr;
}

QEN_ScriptValue* Pause(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  if (host->IsSleeping(s) || host->InBackgroundFrame(s)) return nullptr;
  host->PauseService(s, 0.0f);
  if (host->PauseResumeAutoCall()) host->CallPause(s);
  return nullptr;
}

QEN_ScriptValue* Resume(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  if (!host->IsSleeping(s) && !host->InBackgroundFrame(s)) return nullptr;
  host->ResumeService(s);
  if (host->PauseResumeAutoCall()) host->CallResume(s);
  return nullptr;
}

QEN_ScriptValue* Sleep(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->PauseService(s, Float(a, 1));
  host->CallPause(s);
  host->SetResumeOnWake(s);
  return nullptr;
}

QEN_ScriptValue* Delete(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->EndService(s, false);
  return nullptr;
}

QEN_ScriptValue* SetPriority(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->SetPriority(s, Int(a, 1) & 0xff);
  return nullptr;
}

QEN_ScriptValue* GetPriority(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnInt(c, 0));
  return ReturnInt(c, host->GetPriority(s));
}

QEN_ScriptValue* SetName(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->SetName(s, Text(a, 1));
  return nullptr;
}

QEN_ScriptValue* GetName(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnText(c, QEN_String()));
  return ReturnText(c, host->GetName(s));
}

QEN_ScriptValue* SetParent(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  bool bad = false;
  void* parent = OptionalServiceArg(a, 1, c, &bad);
  if (!bad && parent != s) host->SetParent(s, parent);
  return nullptr;
}

QEN_ScriptValue* GetParent(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(NullService(c));
  return ReturnService(c, host->GetParent(s));
}

QEN_ScriptValue* SetVisible(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->SetVisible(s, Int(a, 1) != 0);
  return nullptr;
}

QEN_ScriptValue* GetVisible(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnInt(c, 0));
  return ReturnInt(c, host->GetVisible(s) ? 1 : 0);
}

QEN_ScriptValue* SetStop(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  if (Int(a, 1) != 0)
    host->PauseService(s, 0.0f);
  else
    host->ResumeService(s);
  return nullptr;
}

QEN_ScriptValue* GetStop(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnInt(c, 0));
  return ReturnInt(c, host->IsSleeping(s) || host->InBackgroundFrame(s) ? 1 : 0);
}

QEN_ScriptValue* Move(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->MoveService(s);
  return nullptr;
}

QEN_ScriptValue* Draw(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->DrawService(s);
  return nullptr;
}

QEN_ScriptValue* Class_ID(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnText(c, QEN_String()));
  return ReturnText(c, host->ServiceClassName(s));
}

QEN_ScriptValue* GetNumProperties(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnUInt(c, 0));
  QEN_ScriptContext* sc = host->ServiceContext(s);
  return ReturnUInt(c, sc ? sc->GetPropertyCount() : 0u);
}

QEN_ScriptValue* GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnEmptyList(c));
  QEN_ScriptContext* sc = host->ServiceContext(s);
  const uint32_t index = UInt(a, 1);
  if (!sc || index >= sc->GetPropertyCount()) return ReturnEmptyList(c);
  QEN_ScriptObjectProperty* p = sc->GetPropertyAt(index);
  return native_args::ReturnPropertyTriple(c, p ? p->GetName() : QEN_String(), p);
}

QEN_ScriptValue* GetPropertyByName(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnEmptyList(c));
  QEN_ScriptContext* sc = host->ServiceContext(s);
  const QEN_String name = Text(a, 1);
  return native_args::ReturnPropertyTriple(c, name, sc ? sc->FindProperty(name) : nullptr);
}

QEN_ScriptValue* IsDeleted(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnBool(c, false));
  return ReturnBool(c, host->IsEnded(s));
}

QEN_ScriptValue* SetMaster(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  bool bad = false;
  void* s = OptionalServiceArg(a, 0, c, &bad);
  if (host && !bad) host->SetMaster(s);
  return nullptr;
}

QEN_ScriptValue* GetMaster(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  bool bad = false;
  void* s = OptionalServiceArg(a, 0, c, &bad);
  if (!host || bad) return ReturnBool(c, false);
  if (!s) return ReturnService(c, host->CurrentMaster());
  return ReturnBool(c, host->IsMaster(s));
}

QEN_ScriptValue* SetBackgroundMode(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  if (QEN_ScriptContext* sc = host->ServiceContext(s)) sc->SetBackgroundMode(Int(a, 1) != 0);
  return nullptr;
}

QEN_ScriptValue* SetCallback(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  if (!host->SetCallback(s, Handle(a, 1))) Native_ReportBadPointer(c, "Service");
  return nullptr;
}

QEN_ScriptValue* AddChild(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  void* child = ServiceArg(a, 1, c);
  if (child && child != s) host->AddChild(s, child);
  return nullptr;
}

QEN_ScriptValue* RemoveChild(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  void* child = ServiceArg(a, 1, c);
  if (child && child != s) host->RemoveChild(s, child);
  return nullptr;
}

QEN_ScriptValue* FindChild(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(NullService(c));
  return ReturnService(c, host->FindChild(s, Text(a, 1)));
}

QEN_ScriptValue* GetNumChilds(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  bool bad = false;
  void* s = OptionalServiceArg(a, 0, c, &bad);
  if (!host || bad) return ReturnUInt(c, 0);
  return ReturnUInt(c, static_cast<uint32_t>(s ? host->CountChildren(s) : host->CountServices()));
}

QEN_ScriptValue* GetChild(QEN_Array* a, QEN_ScriptContext* c) {
  ServiceHost* host = Host();
  bool bad = false;
  void* s = OptionalServiceArg(a, 0, c, &bad);
  if (!host || bad) return NullService(c);
  const uint32_t index = UInt(a, 1);
  if (index > 0x7fffffffu) return NullService(c);
  const auto i = static_cast<int32_t>(index);
  return ReturnService(c, s ? host->GetChild(s, i) : host->ServiceByIndex(i));
}

QEN_ScriptValue* SetVisibleChilds(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(nullptr);
  host->SetVisibleChilds(s, Int(a, 1) != 0);
  return nullptr;
}

QEN_ScriptValue* GetNumLinkedObjects(QEN_Array* a, QEN_ScriptContext* c) {
  SERVICE_OR(ReturnUInt(c, 0));
  return ReturnUInt(c, static_cast<uint32_t>(host->CountLinkedObjects(s)));
}

#undef SERVICE_OR

struct MethodRow {
  const char* name;
  NativeCallback callback;
  int32_t min_args, max_args, type;
};

const MethodRow kServiceMethods[] = {
    {"GetScriptStateName", GetScriptStateName, 1, 1, TYPE_STRING},
    {"GetScriptObject", GetScriptObject, 1, 1, TYPE_POINTER},
    {"Get", Get, 1, 1, TYPE_POINTER},
    {"GetByIndex", GetByIndex, 1, 1, TYPE_POINTER},
    {"Count", Count, 0, 0, TYPE_UINT},
    {"Load", Load, 2, 4, TYPE_POINTER},
    {"Start", Start, 1, 1, TYPE_VOID},
    {"Stop", Stop, 1, 1, TYPE_VOID},
    {"Pause", Pause, 1, 1, TYPE_VOID},
    {"Resume", Resume, 1, 1, TYPE_VOID},
    {"Sleep", Sleep, 2, 2, TYPE_VOID},
    {"Run", Run, 2, 4, TYPE_POINTER},
    {"Delete", Delete, 1, 1, TYPE_VOID},
    {"SetPriority", SetPriority, 2, 2, TYPE_VOID},
    {"GetPriority", GetPriority, 1, 1, TYPE_INT},
    {"SetName", SetName, 2, 2, TYPE_VOID},
    {"GetName", GetName, 1, 1, TYPE_STRING},
    {"SetParent", SetParent, 2, 2, TYPE_VOID},
    {"GetParent", GetParent, 1, 1, TYPE_POINTER},
    {"SetVisible", SetVisible, 2, 2, TYPE_VOID},
    {"GetVisible", GetVisible, 1, 1, TYPE_INT},
    {"SetStop", SetStop, 2, 2, TYPE_VOID},
    {"GetStop", GetStop, 1, 1, TYPE_INT},
    {"Move", Move, 1, 1, TYPE_VOID},
    {"Draw", Draw, 1, 1, TYPE_VOID},
    {"Class_ID", Class_ID, 1, 1, TYPE_STRING},
    {"GetNumProperties", GetNumProperties, 1, 1, TYPE_UINT},
    {"GetProperty", GetProperty, 2, 2, TYPE_LIST_VALUES},
    {"GetPropertyByName", GetPropertyByName, 2, 2, TYPE_LIST_VALUES},
    {"IsDeleted", IsDeleted, 1, 1, TYPE_BOOL},
    {"SetMaster", SetMaster, 1, 1, TYPE_VOID},
    {"GetMaster", GetMaster, 1, 1, TYPE_BOOL},
    {"SetBackgroundMode", SetBackgroundMode, 2, 2, TYPE_VOID},
    {"SetCallback", SetCallback, 2, 2, TYPE_VOID},
    {"AddChild", AddChild, 2, 2, TYPE_VOID},
    {"RemoveChild", RemoveChild, 2, 2, TYPE_VOID},
    {"FindChild", FindChild, 2, 2, TYPE_POINTER},
    {"GetNumChilds", GetNumChilds, 1, 1, TYPE_UINT},
    {"GetChild", GetChild, 2, 2, TYPE_POINTER},
    {"SetVisibleChilds", SetVisibleChilds, 2, 2, TYPE_VOID},
    {"GetNumLinkedObjects", GetNumLinkedObjects, 1, 1, TYPE_UINT},
};

const char* const kServiceProperties[][3] = {
    {"name", "SetName", "GetName"},       {"priority", "SetPriority", "GetPriority"},
    {"parent", "SetParent", "GetParent"}, {"visible", "SetVisible", "GetVisible"},
    {"stop", "SetStop", "GetStop"},
};

}  // namespace
}  // namespace service_natives

void RegisterServiceNatives(NativeLibrary* library) {
  using namespace service_natives;
  NativeClass* service = library->RegisterClass(QEN_String("Service"), 13, QEN_String());
  if (!service) return;
  for (const MethodRow& m : kServiceMethods)
    service->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args, QEN_ScriptType(m.type, QEN_String()), 0);
  for (const auto& p : kServiceProperties) service->AddProperty(QEN_String(p[0]), QEN_String(p[1]), QEN_String(p[2]));
}
