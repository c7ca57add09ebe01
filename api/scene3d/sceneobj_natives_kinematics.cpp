// SceneObj methods that build and tear down an object's kinematics: loaded
// through its scene, attached from a handle the script holds, reached by their
// place in the object's kinematic manager and removed one by one or all.
#include <algorithm>

#include "api/scene3d/sceneobj_natives.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace kinematics {
namespace {

using native_args::ReturnInt;

// The kinematic of manager entry `index`; null past the entries or without a
// manager.
QEN_Kinematic* EntryKinematic(QEN_SceneObj* o, uint32_t index) {
  KinEntry* entry = o && o->kin_manager_ ? o->kin_manager_->GetEntry(index) : nullptr;
  return entry ? entry->kinematic : nullptr;
}

Result LoadKinematic(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  const QEN_String name = native_args::Text(a, 1);
  if (!o || name.IsEmpty()) return ReturnInt(c, -1);
  const QEN_String folder = native_args::Text(a, 2);
  QEN_Kinematic* kinematic = o->LoadKinematic(name, true, folder.IsEmpty() ? nullptr : &folder);
  return ReturnInt(c, kinematic ? o->AddKinematic(kinematic) : -1);
}

// A kinematic held by the script: the manager takes it but the object does
// not release it.
Result AddKinematic(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnInt(c, -1);
  bool bad = false;
  auto* kinematic = native_args::OptionalObject<QEN_Kinematic>(a, 1, c, QEN_Kinematic::kTypeMask, "Kinematic", &bad);
  return ReturnInt(c, o->AddKinematic(bad ? nullptr : kinematic));
}

Result GetKinematic(Args* a, Context* c) {
  QEN_Kinematic* kinematic = EntryKinematic(At(a, 0, c), static_cast<uint32_t>(native_args::Int(a, 1)));
  return native_args::ReturnHandle(c, kinematic ? kinematic->GetHandle() : 0);
}

// Only a kinematic the object loaded goes back to its scene: one the script
// attached stays the script's, so it is released nowhere here.
Result DeleteKinematic(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Kinematic* kinematic = EntryKinematic(o, static_cast<uint32_t>(native_args::Int(a, 1)));
  if (!kinematic) return nullptr;
  const auto& own = o->Kinematics();
  if (std::find(own.begin(), own.end(), kinematic) != own.end()) {
    o->DeleteKinematic(kinematic);
    return nullptr;
  }
  o->kin_manager_->DeleteKinematic(kinematic);
  if (o->pose_kinematic_ == kinematic) o->pose_kinematic_ = nullptr;
  return nullptr;
}

Result DeleteKinematics(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->DeleteKinematics();
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, P = TYPE_POINTER;

const native_args::NativeRow kKinematicMethods[] = {
    {"LoadKinematic", LoadKinematic, 2, 3, I},       {"AddKinematic", AddKinematic, 2, 2, I},
    {"GetKinematic", GetKinematic, 2, 2, P},         {"DeleteKinematic", DeleteKinematic, 2, 2, V},
    {"DeleteKinematics", DeleteKinematics, 1, 1, V},
};
static_assert(sizeof(kKinematicMethods) / sizeof(kKinematicMethods[0]) == 5);

}  // namespace
}  // namespace kinematics

std::span<const native_args::NativeRow> KinematicMethods() { return kinematics::kKinematicMethods; }

}  // namespace sceneobj
