// SceneObj methods over an object's levels of detail: the LOD table, the mesh
// and far distance of each LOD, the forced LOD, and meshes loaded into a LOD
// or given back to the scene. The game's back ends keep the table's material
// copies in step; a LOD index naming no entry changes nothing.
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/sceneobj_natives.h"
#include "render/drawables.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace lods {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnFloat;
using native_args::ReturnInt;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }

// The entry of that LOD under the object's LOD lock; false when there is none.
template <typename Step>
bool WithLod(QEN_SceneObj* o, int32_t lod, Step step) {
  if (!o || lod < 0) return false;
  CriticalSectionLock guard(o->lod_lock_);
  if (!o->lods_ || static_cast<uint32_t>(lod) >= o->lod_count_) return false;
  step(o->lods_[lod]);
  return true;
}

QEN_Mesh* MeshAt(Args* a, int32_t i, Context* c) {
  return dynamic_cast<QEN_Mesh*>(native_args::NullableObject<DrawableMesh>(a, i, c, DrawableMesh::kTypeMask, "Mesh"));
}

Result GetNumLods(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnInt(c, 0);
  CriticalSectionLock guard(o->lod_lock_);
  return ReturnInt(c, o->lods_ ? static_cast<int32_t>(o->lod_count_) : 0);
}

Result GetNumBones(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->GetNumBones() : 0);
}

// The box follows the forced LOD's mesh, measured over all its vertices.
Result SetFixedLod(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  const int32_t lod = Int(a, 1);
  o->fixed_lod_ = lod;
  o->current_lod_ = static_cast<uint32_t>(lod);
  QEN_Mesh* mesh = nullptr;
  WithLod(o, lod, [&](ActorLod& entry) { mesh = entry.mesh; });
  // A mesh the loader is still filling has no vertices to measure yet.
  if (!mesh || !mesh->IsLoaded()) return nullptr;
  mesh->CalculateBBox(nullptr);
  o->SetBBox(mesh->boxMin, mesh->boxMax);
  return nullptr;
}

Result SetNumLods(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  if (o && host) host->SetObjectNumLods(o, Int(a, 1));
  return nullptr;
}

// Without a distance the LOD keeps its own.
Result SetMesh(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  const int32_t lod = Int(a, 1);
  bool bad = false;
  QEN_Mesh* mesh = dynamic_cast<QEN_Mesh*>(
      native_args::OptionalObject<DrawableMesh>(a, 2, c, DrawableMesh::kTypeMask, "Mesh", &bad));
  if (bad) return nullptr;
  float distance = 0.0f;
  if (!WithLod(o, lod, [&](ActorLod& entry) { distance = entry.distance; })) return nullptr;
  if (Given(a, 3)) distance = Float(a, 3);
  if (SceneNativeHost* host = GetSceneNativeHost()) host->SetObjectMesh(o, lod, mesh, distance);
  return nullptr;
}

Result GetLodDist(Args* a, Context* c) {
  float distance = -1.0f;
  WithLod(At(a, 0, c), Int(a, 1), [&](ActorLod& entry) { distance = entry.distance; });
  return ReturnFloat(c, distance);
}

Result SetLodDist(Args* a, Context* c) {
  const float distance = Float(a, 2);
  WithLod(At(a, 0, c), Int(a, 1), [&](ActorLod& entry) { entry.distance = distance; });
  return nullptr;
}

// Optional arguments count from the left; an empty folder is no folder.
Result LoadMesh(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  if (!o || !host) return native_args::ReturnHandle(c, 0);
  const int32_t lod = Int(a, 1);
  const QEN_String file = native_args::Text(a, 2);
  const float distance = Given(a, 3) ? Float(a, 3) : -1.0f;
  const bool duplicate = Given(a, 4) && Int(a, 4) != 0;
  const QEN_String folder = Given(a, 5) ? native_args::Text(a, 5) : QEN_String();
  const QEN_String texture_folder = Given(a, 6) ? native_args::Text(a, 6) : QEN_String();
  QEN_Mesh* mesh = host->LoadObjectMesh(o, lod, file, distance, duplicate, folder.IsEmpty() ? nullptr : &folder,
                                        texture_folder.IsEmpty() ? nullptr : &texture_folder);
  return native_args::ReturnHandle(c, mesh ? mesh->GetHandle() : 0);
}

Result DeleteMesh(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  if (QEN_Mesh* mesh = MeshAt(a, 1, c)) o->DeleteMesh(mesh);
  return nullptr;
}

// The shadow goes with the meshes, also on an instance that released none;
// the children keep theirs.
Result DeleteMeshes(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  o->DeleteMeshes();
  o->SetShadow(false);
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT, P = TYPE_POINTER;

const native_args::NativeRow kLodMethods[] = {
    {"GetNumBones", GetNumBones, 1, 1, I},   {"LoadMesh", LoadMesh, 3, 7, P},     {"DeleteMesh", DeleteMesh, 2, 2, V},
    {"DeleteMeshes", DeleteMeshes, 1, 1, V}, {"SetMesh", SetMesh, 3, 4, V},       {"SetLodDist", SetLodDist, 3, 3, V},
    {"GetLodDist", GetLodDist, 2, 2, F},     {"GetNumLods", GetNumLods, 1, 1, I}, {"SetNumLods", SetNumLods, 2, 2, V},
    {"SetFixedLod", SetFixedLod, 2, 2, V},
};
static_assert(sizeof(kLodMethods) / sizeof(kLodMethods[0]) == 10);

}  // namespace
}  // namespace lods

std::span<const native_args::NativeRow> LodMethods() { return lods::kLodMethods; }

}  // namespace sceneobj
