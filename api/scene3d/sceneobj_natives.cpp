// The SceneObj class record, its properties and the resolution of the object
// argument every method starts from. A number is never taken as an address:
// it resolves through the engine handle table like any handle.
#include "api/scene3d/sceneobj_natives.h"

#include <vector>

#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "foundation/core/log.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

constexpr int kMaxPathParts = 4;

int FindDot(const QEN_String& text, int start) {
  return text.IsWide() ? text.FindWideChar(u'.', start) : text.FindChar('.', start);
}

// At most four components; a dot at the very end starts none.
std::vector<QEN_String> SplitPath(const QEN_String& text) {
  std::vector<QEN_String> parts;
  const int length = text.GetLength();
  int start = 0;
  while (static_cast<int>(parts.size()) < kMaxPathParts) {
    const int dot = FindDot(text, start);
    if (dot < 0) {
      parts.push_back(text.Mid(start));
      break;
    }
    parts.push_back(text.Mid(start, dot - start));
    start = dot + 1;
    if (start >= length) break;
  }
  return parts;
}

QEN_String Narrow(const QEN_String& text) {
  QEN_String copy(text);
  if (copy.IsWide()) copy.ToNarrow();
  return copy;
}

QEN_SceneObj* ResolvePath(const QEN_String& path) {
  const std::vector<QEN_String> parts = SplitPath(path);
  if (parts.size() < 2) return nullptr;
  SceneNativeHost* host = GetSceneNativeHost();
  Scene* scene = host ? host->FindScene(parts[0]) : nullptr;
  if (!scene) {
    Log("Error! Scene not found <%s>", Narrow(parts[0]).CStr());
    return nullptr;
  }
  QEN_SceneObj* object = scene->FindObject(parts[1], -1);
  for (size_t i = 2; object && i < parts.size(); ++i) {
    object = dynamic_cast<QEN_SceneObj*>(object->FindChild(parts[i]));
    if (!object) Log("Error! Actor not found <%s>", Narrow(parts[i]).CStr());
  }
  return object;
}

constexpr const char* kProperties[][3] = {
    {"classID", "SetClassID", "GetClassID"},
    {"subClassID", "SetSubClassID", "GetSubClassID"},
    {"name", "SetName", "GetName"},
    {"posX", "SetPosX", "GetPosX"},
    {"posY", "SetPosY", "GetPosY"},
    {"posZ", "SetPosZ", "GetPosZ"},
    {"visible", "SetVisible", "GetVisible"},
    {"clipping", "SetClipping", "GetClipping"},
    {"clippingPlane", "SetClippingPlane", "GetClippingPlane"},
    {"lighting", "SetLighting", "GetLighting"},
    {"fogging", "SetFogging", "GetFogging"},
    {"collide", "SetCollide", "GetCollide"},
    {"collideFlags", "SetCollideFlags", "GetCollideFlags"},
    {"floor", "SetFloor", "GetFloor"},
    {"priority", "SetPriority", "GetPriority"},
    {"sclX", "SetSclX", "GetSclX"},
    {"sclY", "SetSclY", "GetSclY"},
    {"sclZ", "SetSclZ", "GetSclZ"},
    {"bboxX", "SetBBoxX", "GetBBoxX"},
    {"bboxY", "SetBBoxY", "GetBBoxY"},
    {"bboxZ", "SetBBoxZ", "GetBBoxZ"},
    {"shadow", "SetShadow", "GetShadow"},
    {"shadowRange", "SetShadowRange", "GetShadowRange"},
    {"recvshadow", "SetRecvShadow", "GetRecvShadow"},
    {"scene", "SetScene", "GetScene"},
    {"stop", "SetStop", "GetStop"},
    {"colRadius", "SetColRadius", "GetColRadius"},
    {"moveRadius", "SetMoveRadius", "GetMoveRadius"},
};
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == 28);

// The groups in the class's method order; each later group joins here.
using MethodGroup = std::span<const native_args::NativeRow> (*)();
constexpr MethodGroup kMethodGroups[] = {
    sceneobj::LifetimeMethods,  sceneobj::StopMethods,     sceneobj::FlagMethods,      sceneobj::FxMethods,
    sceneobj::DummyMethods,     sceneobj::LodMethods,      sceneobj::PlacementMethods, sceneobj::BoundsMethods,
    sceneobj::KinematicMethods, sceneobj::PlaybackMethods, sceneobj::ChildMethods,     sceneobj::BoneMethods,
    sceneobj::ComplementMethods, sceneobj::SoundMethods,   sceneobj::TextureMethods,   sceneobj::MaterialMethods,
};

}  // namespace

QEN_SceneObj* ResolveSceneObjArgument(QEN_ScriptValue* value, QEN_ScriptContext* context, bool report_bad) {
  if (!value) return nullptr;
  if (value->GetType() == TYPE_STRING) {
    QEN_String path;
    value->GetString(path);
    return ResolvePath(path);
  }
  const EngineHandle handle = value->GetPointer();
  if (!handle) return nullptr;
  void* object = report_bad ? Native_GetObject(context, handle, kSceneObjTypeMask, "SceneObj")
                            : HandleLookup(handle, kSceneObjTypeMask);
  return object ? static_cast<QEN_SceneObj*>(static_cast<QEN_Object*>(object)) : nullptr;
}

namespace sceneobj {

QEN_SceneObj* At(Args* a, int32_t i, Context* c) { return ResolveSceneObjArgument(native_args::Value(a, i), c); }

Result ReturnBound(Context* c, QEN_SceneObj* object) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return v;
  if (object)
    v->SetPointer(object->ScriptService().GetScriptContext(), object->GetHandle(), QEN_String());
  else
    v->SetNullPointer();
  return v;
}

}  // namespace sceneobj

void RegisterSceneObjNatives(NativeLibrary* library) {
  NativeClass* sceneobj = library->RegisterClass(QEN_String("SceneObj"), 14, QEN_String());
  if (!sceneobj) return;
  for (MethodGroup group : kMethodGroups)
    for (const native_args::NativeRow& m : group())
      sceneobj->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args,
                          QEN_ScriptType(m.type, QEN_String()), 0);
  for (const auto& p : kProperties) sceneobj->AddProperty(QEN_String(p[0]), QEN_String(p[1]), QEN_String(p[2]));
}
