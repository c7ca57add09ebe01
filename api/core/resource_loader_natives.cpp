// The ResourceLoader family: scripts fill packs with native calls by name,
// start them, and read each call's result once the game's loader thread has
// made it. Packs are handles of the engine table, checked on every use.
#include <mutex>
#include <set>
#include <string>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/resource_loader_host.h"
#include "events/event_manager.h"
#include "foundation/core/qen_string.h"
#include "scene3d/qen_actor.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_types.h"

namespace {

ResourceLoaderHost* g_loader_host = nullptr;

using native_args::Int;
using native_args::ReturnBool;
using native_args::ReturnInt;
using native_args::ReturnUInt;

// Loading natives whose back ends take their own locks while the loader runs.
constexpr const char* kLoaderSafeNatives[] = {
    "Texture_Load", "Texture_LoadFromFile", "Sound_Load", "Sound_LoadFromFile", "Music_Load",
    "Font_Load",    "VirtualTexture_Load",
};

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return TextCompareNoCase(a.c_str(), b.c_str()) < 0;
  }
};

std::mutex g_added_lock;
std::set<std::string, NoCaseLess>& AddedSafeNatives() {
  static std::set<std::string, NoCaseLess> names;
  return names;
}

ResourceLoaderHost* RunningLoader() {
  ResourceLoaderHost* host = GetResourceLoaderHost();
  return host && host->IsRunning() ? host : nullptr;
}

// The pack of argument i, or null after "ResourcePack is Bad Pointer".
ResourcePack* PackArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return Native_GetObjectAs<ResourcePack>(c, native_args::Handle(a, i), kResourcePackTypeMask, "ResourcePack");
}

QEN_ScriptContext* ObjectContext(QEN_Array* a, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(a, i);
  return v ? v->GetPointerContext() : nullptr;
}

QEN_ScriptValue* ResourceLoader_Init(QEN_Array*, QEN_ScriptContext*) {
  if (ResourceLoaderHost* host = GetResourceLoaderHost()) host->Start();
  return nullptr;
}

QEN_ScriptValue* ResourceLoader_Exit(QEN_Array*, QEN_ScriptContext*) {
  if (ResourceLoaderHost* host = GetResourceLoaderHost()) host->Stop();
  return nullptr;
}

QEN_ScriptValue* ResourceLoader_CreatePack(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = GetResourceLoaderHost();
  bool bad_owner = false;
  auto* owner = native_args::OptionalObject<QEN_Actor>(a, 1, c, kActorTypeMask, "Actor", &bad_owner);
  ResourcePack* pack = host && !bad_owner ? host->CreatePack(ObjectContext(a, 0), owner) : nullptr;
  return native_args::ReturnHandle(c, pack ? HandleOf(pack) : 0);
}

// A list argument that is no list counts as an empty one.
QEN_ScriptValue* ResourceLoader_AddToPack(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = RunningLoader();
  ResourcePack* pack = host ? PackArg(a, 0, c) : nullptr;
  if (!pack) return ReturnInt(c, -1);
  QEN_ScriptValue* given = native_args::Value(a, 2);
  const QEN_ScriptList* list = given && given->GetType() == TYPE_LIST_VALUES ? given->GetList() : nullptr;
  QEN_ScriptList empty;
  return ReturnInt(c, host->AddToPack(pack, native_args::Text(a, 1), list ? list : &empty));
}

QEN_ScriptValue* ResourceLoader_StartPack(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = RunningLoader();
  ResourcePack* pack = host ? PackArg(a, 0, c) : nullptr;
  return ReturnBool(c, pack && host->StartPack(pack));
}

// A handle that no longer resolves is a pack the loader has freed: 2.
QEN_ScriptValue* ResourceLoader_CheckPack(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = RunningLoader();
  const EngineHandle handle = native_args::Handle(a, 0);
  if (!host || !handle) return ReturnInt(c, 0);
  auto* pack = static_cast<ResourcePack*>(HandleLookup(handle, kResourcePackTypeMask));
  return ReturnInt(c, pack ? host->CheckPack(pack) : 2);
}

QEN_ScriptValue* ResourceLoader_DestroyPack(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = RunningLoader();
  if (ResourcePack* pack = host ? PackArg(a, 0, c) : nullptr) host->DestroyPack(pack);
  return nullptr;
}

QEN_ScriptValue* ResourceLoader_CountPackItems(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = GetResourceLoaderHost();
  ResourcePack* pack = host ? PackArg(a, 0, c) : nullptr;
  return ReturnUInt(c, pack ? host->CountItems(pack) : 0);
}

QEN_ScriptValue* ResourceLoader_CountLoadedPackItems(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = GetResourceLoaderHost();
  ResourcePack* pack = host ? PackArg(a, 0, c) : nullptr;
  return ReturnUInt(c, pack ? host->CountLoadedItems(pack) : 0);
}

// [native name, result handle]; an empty list for an index outside the pack.
QEN_ScriptValue* ResourceLoader_GetPackItem(QEN_Array* a, QEN_ScriptContext* c) {
  ResourceLoaderHost* host = GetResourceLoaderHost();
  ResourcePack* pack = host ? PackArg(a, 0, c) : nullptr;
  QEN_String name;
  uint32_t result = 0;
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  if (!pack || !host->GetItem(pack, Int(a, 1), &name, &result)) return v;
  ScriptList_AddString(name, list, c);
  ScriptList_AddPointer(nullptr, result, list, c);
  return v;
}

QEN_ScriptValue* ResourceLoader_AddEvent(QEN_Array* a, QEN_ScriptContext*) {
  ResourceLoaderHost* host = GetResourceLoaderHost();
  EventManager* events = host ? host->Events() : nullptr;
  QEN_ScriptContext* target = ObjectContext(a, 1);
  if (events && target) events->AddEvent(Int(a, 0), target, native_args::Text(a, 2));
  return nullptr;
}

QEN_ScriptValue* ResourceLoader_RemoveEvent(QEN_Array* a, QEN_ScriptContext*) {
  ResourceLoaderHost* host = GetResourceLoaderHost();
  EventManager* events = host ? host->Events() : nullptr;
  QEN_ScriptContext* target = ObjectContext(a, 1);
  if (events && target) events->RemoveEvent(Int(a, 0), target);
  return nullptr;
}

// clang-format off
constexpr native_args::NativeRow kResourceLoaderNatives[] = {
    {"ResourceLoader_Init", ResourceLoader_Init, 0, 0, TYPE_VOID},
    {"ResourceLoader_Exit", ResourceLoader_Exit, 0, 0, TYPE_VOID},
    {"ResourceLoader_CreatePack", ResourceLoader_CreatePack, 2, 2, TYPE_POINTER},
    {"ResourceLoader_AddToPack", ResourceLoader_AddToPack, 3, 3, TYPE_INT},
    {"ResourceLoader_StartPack", ResourceLoader_StartPack, 1, 1, TYPE_BOOL},
    {"ResourceLoader_CheckPack", ResourceLoader_CheckPack, 1, 1, TYPE_INT},
    {"ResourceLoader_DestroyPack", ResourceLoader_DestroyPack, 1, 1, TYPE_VOID},
    {"ResourceLoader_CountPackItems", ResourceLoader_CountPackItems, 1, 1, TYPE_UINT},
    {"ResourceLoader_CountLoadedPackItems", ResourceLoader_CountLoadedPackItems, 1, 1, TYPE_UINT},
    {"ResourceLoader_GetPackItem", ResourceLoader_GetPackItem, 2, 2, TYPE_LIST_VALUES},
    {"ResourceLoader_AddEvent", ResourceLoader_AddEvent, 3, 3, TYPE_VOID},
    {"ResourceLoader_RemoveEvent", ResourceLoader_RemoveEvent, 2, 2, TYPE_VOID},
};
constexpr native_args::ConstantRow kResourceLoaderConstants[] = {
    {"RESOURCELOADER_EVENT_PACK_COMPLETED", 0},
};
// clang-format on

}  // namespace

void SetResourceLoaderHost(ResourceLoaderHost* host) { g_loader_host = host; }
ResourceLoaderHost* GetResourceLoaderHost() { return g_loader_host; }

bool IsLoaderSafeNative(const QEN_String& name) {
  if (name.IsWide()) return false;
  for (const char* safe : kLoaderSafeNatives)
    if (name == safe) return true;
  std::lock_guard<std::mutex> hold(g_added_lock);
  return AddedSafeNatives().count(name.CStr()) != 0;
}

void AddLoaderSafeNative(const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> hold(g_added_lock);
  AddedSafeNatives().insert(name);
}

void RegisterResourceLoaderNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kResourceLoaderNatives);
  native_args::RegisterConstants(library, kResourceLoaderConstants);
}
