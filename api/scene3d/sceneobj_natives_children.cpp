// SceneObj methods that hang objects on one another: attached at a dummy of
// the parent's current mesh or at its origin, detached (optionally where the
// parent stands), found by name and listed.
#include "api/scene3d/sceneobj_natives.h"
#include "foundation/maths/quaternion.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace children {
namespace {

using native_args::Int;

// A dummy number the mesh lacks, or no mesh yet, attaches at the origin.
QEN_MeshDummy* ParentDummy(QEN_SceneObj* parent, int32_t number) {
  if (number < 0) return nullptr;
  CriticalSectionLock guard(parent->lod_lock_);
  QEN_Mesh* mesh = parent->GetCurrentLodMesh();
  return mesh ? mesh->GetDummy(number) : nullptr;
}

Result AddChild(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SceneObj* child = At(a, 1, c);
  // A refused attach (the child is o or above it) leaves everything as it was.
  if (!o || !o->CanAdopt(child)) return nullptr;
  QEN_MeshDummy* dummy = ParentDummy(o, Int(a, 2));
  // A child leaves the scene's grids: its parent places it from now on.
  if (QEN_Scene* scene = child->GetScene()) {
    if (child->IsStatic()) {
      scene->RemoveStatic(child);
    } else if (child->dynamic_entry_) {
      scene->RemoveDynamic(child->dynamic_entry_);
      child->dynamic_entry_ = nullptr;
    }
  }
  // Still hanging elsewhere: the old parent lets go first so no list keeps it.
  if (auto* old = dynamic_cast<QEN_SceneObj*>(child->parent_); old && old != o) old->RemoveChild(child);
  o->AddChild(child, dummy);
  return nullptr;
}

// An actor keeps the zero quaternion for "not turned"; a product must read
// it as the identity.
Quaternion Orientation(const Quaternion& q) {
  if (q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0) return Quaternion(1, 0, 0, 0);
  return q;
}

// The child takes the parent's placement in the world: the parent's own when
// it stands at the top, else its world position with the rotations and
// scales of every ancestor composed.
void TakeParentPlacement(QEN_SceneObj* child, QEN_SceneObj* o) {
  if (!o->parent_) {
    child->SetPosition(o->position_);
    child->rotation_ = o->rotation_;
    child->scale_ = o->scale_;
    return;
  }
  Quaternion rotation(1, 0, 0, 0);
  Vec3 scale(1, 1, 1);
  for (QEN_Actor* at = o; at; at = at->parent_) {
    Quaternion turned;
    Orientation(at->rotation_).Multiply(&turned, rotation);
    rotation = turned;
    scale = Vec3(scale.x * at->scale_.x, scale.y * at->scale_.y, scale.z * at->scale_.z);
  }
  child->SetPosition(Vec3(o->world.m[3][0], o->world.m[3][1], o->world.m[3][2]));
  child->rotation_ = rotation;
  child->scale_ = scale;
}

Result RemoveChild(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SceneObj* child = At(a, 1, c);
  if (!o || !child || !o->IsChild(child)) return nullptr;
  const bool keep = native_args::Value(a, 2) && Int(a, 2) != 0;
  if (keep) TakeParentPlacement(child, o);
  o->RemoveChild(child);
  child->UpdateWorldMatrix(true);
  if (keep && child->dynamic_entry_ && child->GetScene()) child->GetScene()->UpdateDynamic(child->dynamic_entry_);
  return nullptr;
}

Result FindChild(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Actor* child = o ? o->FindChild(native_args::Text(a, 1)) : nullptr;
  return native_args::ReturnHandle(c, child ? child->GetHandle() : 0);
}

Result GetNumChilds(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnUInt(c, o ? static_cast<uint32_t>(o->children_.size()) : 0u);
}

// Past the end: the null handle.
Result GetChild(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SceneObj* child = nullptr;
  if (o) {
    CriticalSectionLock guard(o->children_lock_);
    const uint32_t i = native_args::UInt(a, 1);
    if (i < o->children_.size()) child = dynamic_cast<QEN_SceneObj*>(o->children_[i]);
  }
  return ReturnBound(c, child);
}

constexpr int32_t V = TYPE_VOID, U = TYPE_UINT, P = TYPE_POINTER;

const native_args::NativeRow kChildMethods[] = {
    {"AddChild", AddChild, 3, 3, V},         {"RemoveChild", RemoveChild, 2, 3, V}, {"FindChild", FindChild, 2, 2, P},
    {"GetNumChilds", GetNumChilds, 1, 1, U}, {"GetChild", GetChild, 2, 2, P},
};
static_assert(sizeof(kChildMethods) / sizeof(kChildMethods[0]) == 5);

}  // namespace
}  // namespace children

std::span<const native_args::NativeRow> ChildMethods() { return children::kChildMethods; }

}  // namespace sceneobj
