// What every Scene native file shares: optional-argument reading, the scene
// and object behind a handle argument, and object results that carry the
// object's script context.
#pragma once
#include <cstdint>

#include "api/core/native_args.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace scene_natives {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;

// What natives registered with the void type return.
inline Result NoResult() { return nullptr; }

inline bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }
inline float FloatOr(Args* a, int32_t i, float fallback) { return Given(a, i) ? native_args::Float(a, i) : fallback; }
inline int32_t IntOr(Args* a, int32_t i, int32_t fallback) { return Given(a, i) ? native_args::Int(a, i) : fallback; }
inline bool Bool(Args* a, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(a, i);
  return v && v->GetBool();
}
inline bool BoolOr(Args* a, int32_t i, bool fallback) { return Given(a, i) ? Bool(a, i) : fallback; }

// The scene a handle names, or null after "Scene is Bad Pointer".
inline Scene* SceneFor(EngineHandle h, Context* c) {
  auto* base = static_cast<QEN_Scene*>(Native_GetObject(c, h, kSceneTypeMask, "Scene"));
  if (!base) return nullptr;
  auto* scene = dynamic_cast<Scene*>(base);
  if (!scene) Native_ReportBadPointer(c, "Scene");
  return scene;
}

// The scene argument i names, or null after "Scene is Bad Pointer".
inline Scene* SceneAt(Args* a, int32_t i, Context* c) { return SceneFor(native_args::Handle(a, i), c); }

// The scene object argument i names; null for the null handle (silently) and
// after "SceneObj is Bad Pointer" for anything else.
inline QEN_SceneObj* ObjectAt(Args* a, int32_t i, Context* c) {
  void* object = native_args::NullableObject<void>(a, i, c, kSceneObjTypeMask, "SceneObj");
  return object ? static_cast<QEN_SceneObj*>(static_cast<QEN_Object*>(object)) : nullptr;
}

// A pointer value carrying the context scripts reach the object through.
inline Result ReturnWithContext(Context* c, QEN_ScriptContext* owner, EngineHandle handle) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(handle ? owner : nullptr, handle, QEN_String());
  return v;
}

inline Result ReturnObject(Context* c, QEN_SceneObj* object) {
  return object ? ReturnWithContext(c, object->ScriptService().GetScriptContext(), object->GetHandle())
                : native_args::ReturnHandle(c, 0);
}

}  // namespace scene_natives
