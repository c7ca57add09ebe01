// SceneObj methods that hang objects on one another: attached at a dummy of
// the parent's current mesh or at its origin, detached (optionally where the
// parent stands), found by name and listed.
#include "api/scene3d/sceneobj_natives.h"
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
  if (!o || !child || child == o) return nullptr;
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

// Keeping the placement is the parent's own when it stands at the top.
Result RemoveChild(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SceneObj* child = At(a, 1, c);
  if (!o || !child || !o->IsChild(child)) return nullptr;
  if (Int(a, 2) != 0 && !o->parent_) {
    child->SetPosition(o->position_);
    child->rotation_ = o->rotation_;
    child->scale_ = o->scale_;
  }
  o->RemoveChild(child);
  child->UpdateWorldMatrix(true);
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
