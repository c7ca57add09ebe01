// SceneObj methods for an object's switches, draw priority, clipping-plane
// mode, collide flags, floor, identity, the handle a script attaches to it and
// the ambient colour of its materials.
#include "api/scene3d/sceneobj_natives.h"
#include "foundation/maths/scalar_helpers.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace flags {
namespace {

using native_args::Int;
using native_args::ReturnInt;

constexpr int32_t kMaxPriority = 7;

int32_t On(Args* a) { return Int(a, 1) != 0; }

// The same body for the five switches: a setter and a 1/0 getter.
template <void (QEN_Actor::*Set)(bool)>
Result SetSwitch(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) (o->*Set)(On(a));
  return nullptr;
}
template <bool (QEN_Actor::*Get)() const>
Result GetSwitch(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o && (o->*Get)() ? 1 : 0);
}

// With clipping on, the default form answers whether the last visibility
// test found the object in view.
Result GetVisible(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnInt(c, 0);
  QEN_ScriptValue* in_view = native_args::Value(a, 1);
  const bool ask_view = !in_view || in_view->GetBool();
  if (o->GetClipping() && ask_view) return ReturnInt(c, o->GetVisible() && o->IsInView() ? 1 : 0);
  return ReturnInt(c, o->GetVisible() ? 1 : 0);
}

// A static object's collision cells follow the switch at once.
Result SetCollide(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  o->SetCollide(On(a));
  if (o->IsStatic() && o->GetScene()) o->GetScene()->BlockCollisionCells(o);
  return nullptr;
}

Result SetClippingPlane(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->SetClippingPlane(Int(a, 1));
  return nullptr;
}
Result GetClippingPlane(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->GetClippingPlane() : 0);
}

Result SetPriority(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->priority_ = static_cast<uint8_t>(ClampInt(Int(a, 1), 0, kMaxPriority));
  return nullptr;
}
Result GetPriority(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->priority_ : 0);
}

Result SetCollideFlags(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->collide_flags_ = Int(a, 1);
  return nullptr;
}
Result GetCollideFlags(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->collide_flags_ : 0);
}

Result SetFloor(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->floor_ = Int(a, 1);
  return nullptr;
}
Result GetFloor(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->floor_ : 0);
}

// A moving object's faces stay relative to its position; a static one's are
// placed for good and enter the cells they cover. The record exists from the
// first call on, so the scene counts the object as a floor object even when
// the file fails.
Result LoadFloorMesh(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Scene* scene = o ? o->GetScene() : nullptr;
  if (!scene) return ReturnInt(c, 0);
  const QEN_String file = native_args::Text(a, 1);
  Matrix placement = o->world;
  if (!o->IsStatic()) placement.ClearTranslation();
  if (!o->floor_faces_) o->floor_faces_ = new FloorFaceList();
  const bool loaded = scene->AppendFloorFaces(scene->GetMeshFolder(), file, &o->floor_faces_, placement);
  if (o->IsStatic()) scene->AddFloorFacesToCells(o->floor_faces_);
  return ReturnInt(c, loaded ? 1 : 0);
}

Result IsStatic(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o && o->IsStatic() ? 1 : 0);
}

// The class id is what the object was made as: a script cannot retype it.
Result SetClassID(Args* a, Context* c) {
  At(a, 0, c);
  return nullptr;
}
Result GetClassID(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->class_id_ : 0);
}

Result SetSubClassID(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->sub_class_id_ = Int(a, 1);
  return nullptr;
}
Result GetSubClassID(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->sub_class_id_ : 0);
}

Result SetName(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->name_ = native_args::Text(a, 1);
  return nullptr;
}
Result GetName(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnText(c, o ? o->name_ : QEN_String());
}

// Only the handle is kept: it is checked again each time it is read.
Result SetUserData(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->user_data_ = native_args::Handle(a, 1);
  return nullptr;
}

// The engine object a kept handle still names, or null: scene objects and
// cameras are the kinds that report a script context.
QEN_Object* KeptObject(EngineHandle handle) {
  if (!handle) return nullptr;
  for (uint64_t kind : {kActorTypeMask, kCameraTypeMask})
    if (void* object = HandleLookup(handle, kind)) return static_cast<QEN_Object*>(object);
  return nullptr;
}

// A freed object or a handle of another kind gives the null pointer rather
// than a call on whatever the integer happens to name.
Result GetUserData(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return v;
  QEN_Object* kept = o ? KeptObject(o->user_data_) : nullptr;
  if (kept)
    v->SetPointer(kept->GetScriptContext(), o->user_data_, QEN_String());
  else
    v->SetNullPointer();
  return v;
}

Result SetAmbient(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->SetAmbient(native_args::UInt(a, 1));
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, S = TYPE_STRING, P = TYPE_POINTER;

const native_args::NativeRow kFlagMethods[] = {
    {"SetVisible", SetSwitch<&QEN_Actor::SetVisible>, 2, 2, V},
    {"GetVisible", GetVisible, 1, 2, I},
    {"SetClipping", SetSwitch<&QEN_Actor::SetClipping>, 2, 2, V},
    {"GetClipping", GetSwitch<&QEN_Actor::GetClipping>, 1, 1, I},
    {"SetClippingPlane", SetClippingPlane, 2, 2, V},
    {"GetClippingPlane", GetClippingPlane, 1, 1, I},
    {"SetLighting", SetSwitch<&QEN_Actor::SetLighting>, 2, 2, V},
    {"GetLighting", GetSwitch<&QEN_Actor::GetLighting>, 1, 1, I},
    {"SetFogging", SetSwitch<&QEN_Actor::SetFogging>, 2, 2, V},
    {"GetFogging", GetSwitch<&QEN_Actor::GetFogging>, 1, 1, I},
    {"SetPriority", SetPriority, 2, 2, V},
    {"GetPriority", GetPriority, 1, 1, I},
    {"SetCollide", SetCollide, 2, 2, V},
    {"GetCollide", GetSwitch<&QEN_Actor::GetCollide>, 1, 1, I},
    {"SetCollideFlags", SetCollideFlags, 2, 2, V},
    {"GetCollideFlags", GetCollideFlags, 1, 1, I},
    {"SetFloor", SetFloor, 2, 2, V},
    {"GetFloor", GetFloor, 1, 1, I},
    {"LoadFloorMesh", LoadFloorMesh, 2, 2, I},
    {"IsStatic", IsStatic, 1, 1, I},
    {"SetClassID", SetClassID, 2, 2, V},
    {"GetClassID", GetClassID, 1, 1, I},
    {"SetSubClassID", SetSubClassID, 2, 2, V},
    {"GetSubClassID", GetSubClassID, 1, 1, I},
    {"SetName", SetName, 2, 2, V},
    {"GetName", GetName, 1, 1, S},
    {"SetUserData", SetUserData, 2, 2, V},
    {"GetUserData", GetUserData, 1, 1, P},
    {"SetAmbient", SetAmbient, 2, 2, V},
};
static_assert(sizeof(kFlagMethods) / sizeof(kFlagMethods[0]) == 29);

}  // namespace
}  // namespace flags

std::span<const native_args::NativeRow> FlagMethods() { return flags::kFlagMethods; }

}  // namespace sceneobj
