// SceneObj methods over the dummies of the mesh an object draws. Dummies
// belong to the mesh: a change made through one object shows in every object
// drawing that mesh. Numbering runs over the mesh's own dummies first, then
// each bone's. A missing mesh, a LOD past the count or an index naming no
// dummy answers 0, "" or [] and changes nothing.
#include <cmath>

#include "api/scene3d/sceneobj_natives.h"
#include "scene3d/camera.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace dummies {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnEmptyList;
using native_args::ReturnInt;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }

// Methods registered without a LOD argument always read LOD 0.
constexpr int32_t kNoLodArgument = -1;

// The LOD argument at lod_at: absent LOD 0, negative the current LOD.
QEN_Mesh* MeshFor(QEN_SceneObj* o, Args* a, int32_t lod_at) {
  const int32_t lod = lod_at >= 0 && Given(a, lod_at) ? Int(a, lod_at) : 0;
  return lod < 0 ? o->GetCurrentLodMesh() : o->GetLodMeshAt(static_cast<uint32_t>(lod));
}

// None while the loader is still filling the mesh.
QEN_MeshDummy* DummyOf(QEN_Mesh* mesh, int32_t index) {
  return mesh && mesh->IsLoaded() ? mesh->GetDummy(index) : nullptr;
}

// The dummy argument 1 names in the mesh of the LOD argument at lod_at.
QEN_MeshDummy* DummyAt(QEN_SceneObj* o, Args* a, int32_t lod_at) {
  return o ? DummyOf(MeshFor(o, a, lod_at), Int(a, 1)) : nullptr;
}

Result GetNumDummies(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnInt(c, 0);
  QEN_Mesh* mesh = o->GetLodMeshAt(0);
  if (!mesh) {
    ReportScriptError(c, "Mesh is null");
    return ReturnInt(c, 0);
  }
  return ReturnInt(c, mesh->IsLoaded() ? static_cast<int32_t>(mesh->GetDummyCount()) : 0);
}

Result GetDummyName(Args* a, Context* c) {
  QEN_MeshDummy* d = DummyAt(At(a, 0, c), a, kNoLodArgument);
  return native_args::ReturnText(c, d ? d->name : QEN_String());
}

Result GetDummyMatrix(Args* a, Context* c) {
  QEN_MeshDummy* d = DummyAt(At(a, 0, c), a, kNoLodArgument);
  if (!d) return ReturnEmptyList(c);
  QEN_ScriptList* list;
  Result v = native_args::ReturnList(c, &list);
  ScriptList_AddVec3(d->position, list, c);
  ScriptList_AddFloat4(d->rotation.x, d->rotation.y, d->rotation.z, d->rotation.w, list, c);
  ScriptList_AddVec3(d->scale, list, c);
  return v;
}

// The rotation kept is what reading back the Euler rotation's matrix gives;
// the box stays as it was.
Result SetDummyMatrix(Args* a, Context* c) {
  QEN_MeshDummy* d = DummyAt(At(a, 0, c), a, 11);
  if (!d) return nullptr;
  Matrix turn;
  Matrix::SetRotationEuler(Float(a, 5), Float(a, 6), Float(a, 7), &turn);
  d->position = native_args::Point(a, 2);
  d->rotation.FromMatrix(turn);
  d->scale = native_args::Point(a, 8);
  Matrix local;
  Matrix::SetScaling(d->scale, &local);
  Matrix::Rotate(d->rotation, &local);
  Matrix::Translate(d->position, &local);
  d->matrix = local;
  return nullptr;
}

// With its own view the object is drawn through that view rather than the
// camera's: the point is moved to where the camera shows it.
Vec3 SeenPosition(QEN_SceneObj* o, const Vec3& p) {
  if (!(o->flags & ACTOR_OWNVIEW) || !o->GetScene()) return p;
  QEN_Camera* camera = o->GetScene()->GetFrameCamera();
  if (!camera) return p;
  Matrix inverse, through;
  camera->GetViewMatrix().Inverse(&inverse);
  Matrix::Multiply(&through, o->view, inverse);
  Vec3 seen;
  through.TransformPoint(&seen, p);
  return seen;
}

// An index naming no dummy gives the object's own position.
Result GetDummyPos(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnEmptyList(c);
  Matrix w;
  o->GetDummyMatrix(&w, DummyAt(o, a, kNoLodArgument));
  return native_args::ReturnVec3(c, SeenPosition(o, Vec3(w.m[3][0], w.m[3][1], w.m[3][2])));
}

// The extent between the box's first and last corners in world space; for a
// dummy turned against the world axes that is not its turned box's extent.
Result GetDummySize(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_MeshDummy* d = DummyAt(o, a, 2);
  if (!d) return ReturnEmptyList(c);
  Matrix w;
  o->GetDummyMatrix(&w, d);
  Vec3 lo, hi;
  w.TransformPoint(&lo, d->corners[0]);
  w.TransformPoint(&hi, d->corners[7]);
  return native_args::ReturnVec3(c, Vec3(std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y), std::fabs(hi.z - lo.z)));
}

Result GetDummyBBoxPoints(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_MeshDummy* d = DummyAt(o, a, 2);
  if (!d) return ReturnEmptyList(c);
  o->UpdateWorldBounds(false);
  Matrix w;
  o->GetDummyMatrix(&w, d);
  QEN_ScriptList* list;
  Result v = native_args::ReturnList(c, &list);
  for (const Vec3& corner : d->corners) {
    Vec3 p;
    w.TransformPoint(&p, corner);
    ScriptList_AddFloat3(p.x, p.y, p.z, ScriptList_AddList(list, c), c);
  }
  return v;
}

Result SetDummyCollide(Args* a, Context* c) {
  if (QEN_MeshDummy* d = DummyAt(At(a, 0, c), a, 3)) d->collision = Int(a, 2) != 0 ? -1 : 0;
  return nullptr;
}

Result GetDummyCollideFlags(Args* a, Context* c) {
  QEN_MeshDummy* d = DummyAt(At(a, 0, c), a, 2);
  return ReturnInt(c, d ? d->collision : 0);
}

Result SetDummyCollideFlags(Args* a, Context* c) {
  if (QEN_MeshDummy* d = DummyAt(At(a, 0, c), a, 3)) d->collision = Int(a, 2);
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, S = TYPE_STRING, L = TYPE_LIST;

const native_args::NativeRow kDummyMethods[] = {
    {"GetNumDummies", GetNumDummies, 1, 1, I},
    {"GetDummyName", GetDummyName, 2, 2, S},
    {"GetDummyMatrix", GetDummyMatrix, 2, 2, L},
    {"SetDummyMatrix", SetDummyMatrix, 11, 12, V},
    {"GetDummyPos", GetDummyPos, 2, 2, L},
    {"GetDummySize", GetDummySize, 2, 3, L},
    {"GetDummyBBoxPoints", GetDummyBBoxPoints, 2, 3, L},
    {"SetDummyCollide", SetDummyCollide, 3, 4, V},
    {"GetDummyCollideFlags", GetDummyCollideFlags, 2, 3, I},
    {"SetDummyCollideFlags", SetDummyCollideFlags, 3, 4, V},
};
static_assert(sizeof(kDummyMethods) / sizeof(kDummyMethods[0]) == 10);

}  // namespace
}  // namespace dummies

std::span<const native_args::NativeRow> DummyMethods() { return dummies::kDummyMethods; }

}  // namespace sceneobj
