// SceneObj methods about the object itself: deleting it and asking whether it
// is deleted or an instance, distances to another object, its parent and the
// parent's dummy, its box, three draw settings, the mesh of a LOD and its own
// script's state, name and properties.
#include <cmath>

#include "api/scene3d/sceneobj_natives.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace lifetime {
namespace {

using native_args::Int;
using native_args::ReturnFloat;
using native_args::ReturnInt;
using native_args::UInt;

// Each ghost is a whole extra draw of the object; beyond this a script's
// number would only exhaust memory.
constexpr int32_t kMaxMotionTrail = 1024;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }

QEN_ScriptContext* ScriptOf(QEN_SceneObj* o) { return o ? o->ScriptService().GetScriptContext() : nullptr; }

// Only the scene that lists the object may take it down: an object whose
// owning scene was rebound would otherwise be freed while still listed.
Result Delete(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (o && o->GetScene() && o->GetScene()->HasObject(o)) o->GetScene()->DeleteObject(o);
  return nullptr;
}

// Polling an object that is already gone is their use: no report.
Result IsDeleted(Args* a, Context* c) {
  QEN_SceneObj* o = ResolveSceneObjArgument(native_args::Value(a, 0), c, false);
  return ReturnInt(c, o && o->IsDeleted() ? 1 : 0);
}

Result IsInstance(Args* a, Context* c) {
  QEN_SceneObj* o = ResolveSceneObjArgument(native_args::Value(a, 0), c, false);
  return ReturnInt(c, o && o->GetReferenceSource() ? 1 : 0);
}

// The two positions' difference, first minus second; false without both.
bool Difference(Args* a, Context* c, Vec3* d) {
  QEN_SceneObj* first = At(a, 0, c);
  if (!first) return false;
  QEN_SceneObj* second = At(a, 1, c);
  if (!second) return false;
  const Vec3 p = first->GetPosition(), q = second->GetPosition();
  *d = Vec3(p.x - q.x, p.y - q.y, p.z - q.z);
  return true;
}

Result Distance(Args* a, Context* c) {
  Vec3 d;
  if (!Difference(a, c, &d)) return ReturnFloat(c, 0.0f);
  return ReturnFloat(c, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

Result Distance2(Args* a, Context* c) {
  Vec3 d;
  if (!Difference(a, c, &d)) return ReturnFloat(c, 0.0f);
  return ReturnFloat(c, d.x * d.x + d.y * d.y + d.z * d.z);
}

Result DistanceXY(Args* a, Context* c) {
  Vec3 d;
  if (!Difference(a, c, &d)) return ReturnFloat(c, 0.0f);
  return ReturnFloat(c, std::sqrt(d.x * d.x + d.y * d.y));
}

// The int 0 tells a top-level object from one whose parent is gone.
Result GetParent(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o || !o->parent_) return ReturnInt(c, 0);
  return ReturnBound(c, dynamic_cast<QEN_SceneObj*>(o->parent_));
}

Result GetParentDummy(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o || !o->parent_ || !o->parent_dummy_) return ReturnInt(c, -1);
  QEN_Actor* parent = o->parent_;
  CriticalSectionLock guard(parent->lod_lock_);
  if (!parent->lods_ || parent->current_lod_ >= parent->lod_count_) return ReturnInt(c, -1);
  QEN_Mesh* mesh = parent->lods_[parent->current_lod_].mesh;
  if (!mesh || !mesh->IsLoaded()) return ReturnInt(c, -1);
  return ReturnInt(c, mesh->GetDummyIndex(o->parent_dummy_));
}

Result CalculateBBox(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  const bool all_lods = Given(a, 1) && Int(a, 1) != 0;
  const bool all_kinematics = !Given(a, 2) || Int(a, 2) != 0;
  o->CalculateBBox(all_lods, all_kinematics);
  return nullptr;
}

Result SetAlphaRef(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->alphaRef = static_cast<uint8_t>(UInt(a, 1));
  return nullptr;
}

Result SetFrameSkip(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->frame_skip_ = Int(a, 1);
  return nullptr;
}

Result GetFrameSkip(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->frame_skip_ : 0);
}

Result SetMotionBlur(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  int32_t count = Int(a, 1);
  if (count > kMaxMotionTrail) count = kMaxMotionTrail;
  o->SetMotionBlur(count, Int(a, 2), UInt(a, 3));
  return nullptr;
}

Result GetMesh(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Mesh* mesh = o ? o->GetLodMeshAt(UInt(a, 1)) : nullptr;
  return native_args::ReturnHandle(c, mesh ? HandleOf(mesh) : 0);
}

// The object's script service is no game service here: nothing the Service
// natives could work on, so the handle is whatever the table knows it by.
Result GetService(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnHandle(c, o ? HandleOf(&o->ScriptService()) : 0);
}

Result GetScriptStateName(Args* a, Context* c) {
  QEN_ScriptContext* sc = ScriptOf(At(a, 0, c));
  QEN_ScriptObjectState* state = sc ? sc->GetCurrentState() : nullptr;
  return native_args::ReturnText(c, state ? state->GetName() : QEN_String());
}

Result GetScriptName(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_ScriptObject* script = o ? o->ScriptService().script : nullptr;
  return native_args::ReturnText(c, script ? script->GetSourceFile() : QEN_String());
}

Result GetScriptNumProperties(Args* a, Context* c) {
  QEN_ScriptContext* sc = ScriptOf(At(a, 0, c));
  return native_args::ReturnUInt(c, sc ? sc->GetPropertyCount() : 0u);
}

Result GetScriptProperty(Args* a, Context* c) {
  QEN_ScriptContext* sc = ScriptOf(At(a, 0, c));
  const uint32_t index = UInt(a, 1);
  if (!sc || index >= sc->GetPropertyCount()) return native_args::ReturnEmptyList(c);
  QEN_ScriptObjectProperty* p = sc->GetPropertyAt(index);
  return native_args::ReturnPropertyTriple(c, p ? p->GetName() : QEN_String(), p);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, U = TYPE_UINT, F = TYPE_FLOAT, P = TYPE_POINTER, S = TYPE_STRING,
                  L = TYPE_LIST_VALUES;

const native_args::NativeRow kLifetimeMethods[] = {
    {"Delete", Delete, 1, 1, V},
    {"IsDeleted", IsDeleted, 1, 1, I},
    {"IsInstance", IsInstance, 1, 1, I},
    {"GetMesh", GetMesh, 2, 2, P},
    {"SetMotionBlur", SetMotionBlur, 4, 4, V},
    {"GetScriptStateName", GetScriptStateName, 1, 1, S},
    {"GetScriptName", GetScriptName, 1, 1, S},
    {"GetScriptNumProperties", GetScriptNumProperties, 1, 1, U},
    {"GetScriptProperty", GetScriptProperty, 2, 2, L},
    {"GetService", GetService, 1, 1, P},
    {"CalculateBBox", CalculateBBox, 1, 3, V},
    {"GetParent", GetParent, 1, 1, P},
    {"GetParentDummy", GetParentDummy, 1, 1, I},
    {"Distance", Distance, 2, 2, F},
    {"Distance2", Distance2, 2, 2, F},
    {"DistanceXY", DistanceXY, 2, 2, F},
    {"SetFrameSkip", SetFrameSkip, 2, 2, V},
    {"GetFrameSkip", GetFrameSkip, 1, 1, I},
    {"SetAlphaRef", SetAlphaRef, 2, 2, V},
};
static_assert(sizeof(kLifetimeMethods) / sizeof(kLifetimeMethods[0]) == 19);

}  // namespace
}  // namespace lifetime

std::span<const native_args::NativeRow> LifetimeMethods() { return lifetime::kLifetimeMethods; }

}  // namespace sceneobj
