// SceneObj methods that place an object at another's dummy and that manage
// complements: children the engine makes for a script to carry an extra mesh
// at a dummy of the object, owned and deleted by the object.
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/sceneobj_natives.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace complements {
namespace {

using native_args::Int;
using native_args::Text;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }

QEN_String TextOr(Args* a, int32_t i) { return Given(a, i) ? Text(a, i) : QEN_String(); }

Result CopyObjDummyProperties(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SceneObj* other = o ? At(a, 1, c) : nullptr;
  SceneNativeHost* host = GetSceneNativeHost();
  if (other && host) host->CopyDummyPose(o, other, Int(a, 2));
  return nullptr;
}

// The distance of the object's LOD entry, -1 without one.
float LodDistance(QEN_SceneObj* o, int32_t lod) {
  CriticalSectionLock guard(o->lod_lock_);
  if (!o->lods_ || lod < 0 || static_cast<uint32_t>(lod) >= o->lod_count_) return -1.0f;
  return o->lods_[lod].distance;
}

uint32_t LodCount(QEN_SceneObj* o) {
  CriticalSectionLock guard(o->lod_lock_);
  return o->lods_ ? o->lod_count_ : 0;
}

QEN_MeshDummy* DummyNamed(QEN_SceneObj* o, int32_t lod, const QEN_String& name) {
  if (name.IsEmpty() || lod < 0) return nullptr;
  QEN_Mesh* mesh = o->GetLodMeshAt(static_cast<uint32_t>(lod));
  return mesh ? mesh->FindDummyByName(name.CStr()) : nullptr;
}

QEN_SceneObj* NewComplement(QEN_SceneObj* o, SceneNativeHost* host, const QEN_String& name, int32_t lod, QEN_Mesh* mesh,
                            QEN_MeshDummy* dummy) {
  QEN_Scene* scene = o->GetScene();
  auto* complement = new QEN_SceneObj(scene);
  o->AddChild(complement, dummy);
  complement->name_ = name;
  host->SetNumLods(complement, static_cast<int32_t>(LodCount(o)));
  host->SetMesh(complement, lod, mesh, LodDistance(o, lod));
  complement->SetShadow(o->GetShadow());
  if (QEN_ScriptObject* script = scene->NewScriptObject(QEN_String("SceneObj")))
    host->BindObjectContext(complement, script);
  complement->ScriptService().Init();
  complement->CalculateBBox(false, false);
  // Nothing of its own moves a mesh without bones.
  if (mesh->GetNumBones() == 0) ++complement->suspended_;
  o->AddComplement(complement);
  return complement;
}

// A second call for a complement name the object already has only changes
// that child's mesh of one LOD.
Result AddComplement(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  QEN_Scene* scene = o ? o->GetScene() : nullptr;
  if (!scene || !host) return ReturnBound(c, nullptr);
  const int32_t lod = Int(a, 1);
  const QEN_String dummy_name = TextOr(a, 3);
  const QEN_String folder = TextOr(a, 5), texture_folder = TextOr(a, 6);
  const bool unique = Given(a, 4) && Int(a, 4) != 0;
  QEN_Mesh* mesh = scene->LoadMesh(Text(a, 2), !unique, true, folder.IsEmpty() ? nullptr : &folder,
                                   texture_folder.IsEmpty() ? nullptr : &texture_folder);
  if (!mesh) return ReturnBound(c, nullptr);
  QEN_MeshDummy* dummy = DummyNamed(o, lod, dummy_name);
  QEN_String name = TextOr(a, 7);
  if (name.IsEmpty()) name = dummy_name + QEN_String("_complement");
  if (auto* existing = dynamic_cast<QEN_SceneObj*>(o->FindChild(name))) {
    host->SetMesh(existing, lod, mesh, LodDistance(o, lod));
    return ReturnBound(c, existing);
  }
  return ReturnBound(c, NewComplement(o, host, name, lod, mesh, dummy));
}

// An object that is no complement of this one only leaves its parent.
Result RemoveComplement(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SceneObj* complement = o ? At(a, 1, c) : nullptr;
  if (!complement) return nullptr;
  const bool owned = o->RemoveComplement(complement);
  if (QEN_Actor* parent = complement->parent_) parent->RemoveChild(complement);
  if (owned && complement->GetScene()) complement->GetScene()->DeleteObject(complement);
  return nullptr;
}

Result RemoveComplements(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  std::vector<QEN_SceneObj*> taken = o->TakeComplements();
  for (auto it = taken.rbegin(); it != taken.rend(); ++it)
    if ((*it)->GetScene()) (*it)->GetScene()->DeleteObject(*it);
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, P = TYPE_POINTER;

const native_args::NativeRow kComplementMethods[] = {
    {"CopyObjDummyProperties", CopyObjDummyProperties, 3, 3, V},
    {"AddComplement", AddComplement, 3, 8, P},
    {"RemoveComplement", RemoveComplement, 2, 2, V},
    {"RemoveComplements", RemoveComplements, 1, 1, V},
};
static_assert(sizeof(kComplementMethods) / sizeof(kComplementMethods[0]) == 4);

}  // namespace
}  // namespace complements

std::span<const native_args::NativeRow> ComplementMethods() { return complements::kComplementMethods; }

}  // namespace sceneobj
