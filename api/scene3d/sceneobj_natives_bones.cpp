// SceneObj methods below whole kinematics: bones, dummies and skin nodes
// found by name, single bone matrices or a skin node's sub-tree multiplied by
// a transform until the next kinematic step, kinematics laid over parts of the
// skeleton, and the skeleton handed down to the object's descendants.
// Skin nodes reach scripts as handles and are used only when they belong to a
// kinematic the object's manager holds; any other handle does nothing.
#include "api/scene3d/sceneobj_natives.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace bones {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnInt;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }

KinManager* Manager(QEN_SceneObj* o) { return o ? o->kin_manager_ : nullptr; }

Matrix Times(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix::Multiply(&out, a, b);
  return out;
}

Matrix Translation(const Vec3& v) {
  Matrix m;
  Matrix::SetTranslation(v, &m);
  return m;
}

Matrix Scaling(const Vec3& v) {
  Matrix m;
  Matrix::SetScaling(v, &m);
  return m;
}

Matrix Euler(Args* a, int32_t first) {
  Matrix m;
  Matrix::SetRotationEuler(Float(a, first), Float(a, first + 1), Float(a, first + 2), &m);
  return m;
}

Vec3 Components(Args* a, int32_t first) { return Vec3(Float(a, first), Float(a, first + 1), Float(a, first + 2)); }

// The bone matrix a script may change; null past the bones.
Matrix* BoneMatrix(QEN_SceneObj* o, int32_t bone) {
  if (!o || !o->bone_matrices_ || bone < 0 || static_cast<uint32_t>(bone) >= o->bone_count_) return nullptr;
  return &o->bone_matrices_[bone];
}

// Where the bone stands now in the mesh's space: the bind pose taken back
// out of its matrix. False without a current mesh holding the bone.
bool Pivot(QEN_SceneObj* o, int32_t bone, Vec3* pivot) {
  const Matrix* matrix = BoneMatrix(o, bone);
  if (!matrix) return false;
  Matrix unbind;
  {
    CriticalSectionLock guard(o->lod_lock_);
    QEN_Mesh* mesh = o->lods_ && o->current_lod_ < o->lod_count_ ? o->lods_[o->current_lod_].mesh : nullptr;
    if (!mesh || static_cast<uint32_t>(bone) >= mesh->GetNumBones()) return false;
    Matrix::Inverse(&unbind, mesh->boneOffsets[static_cast<size_t>(bone)]);
  }
  const Matrix m = Times(unbind, *matrix);
  *pivot = Vec3(m.m[3][0], m.m[3][1], m.m[3][2]);
  return true;
}

// A turn about a point: there and back around the rotation.
Matrix AboutPivot(const Matrix& rotation, const Vec3& p) {
  return Times(Times(Translation(Vec3(-p.x, -p.y, -p.z)), rotation), Translation(p));
}

void ApplyToBone(QEN_SceneObj* o, int32_t bone, const Matrix& x) {
  if (Matrix* m = BoneMatrix(o, bone)) *m = Times(*m, x);
}

// The skin node argument i designates when it belongs to the object's
// kinematics; null otherwise.
QEN_SkinNode* SkinAt(Args* a, int32_t i, QEN_SceneObj* o) {
  KinManager* m = Manager(o);
  const EngineHandle h = native_args::Handle(a, i);
  auto* node = m && h ? static_cast<QEN_SkinNode*>(HandleLookup(h, QEN_SkinNode::kTypeMask)) : nullptr;
  return node && node->bone && m->FindSkinEntry(node) ? node : nullptr;
}

Result FindBone(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Mesh* mesh = o ? o->GetCurrentLodMesh() : nullptr;
  if (!mesh) return ReturnInt(c, -1);
  if (!mesh->IsLoaded()) return ReturnInt(c, 0);
  return ReturnInt(c, mesh->FindBone(native_args::Text(a, 1).CStr()));
}

// Two arguments search LOD 0, not the current one; a negative LOD does.
Result FindDummy(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnInt(c, -1);
  const int32_t lod = Given(a, 2) ? Int(a, 2) : 0;
  QEN_Mesh* mesh = lod < 0 ? o->GetCurrentLodMesh() : o->GetLodMeshAt(static_cast<uint32_t>(lod));
  if (!mesh || !mesh->IsLoaded()) return ReturnInt(c, -1);
  return ReturnInt(c, mesh->FindDummy(native_args::Text(a, 1).CStr()));
}

Result FindSkin(Args* a, Context* c) {
  KinManager* m = Manager(At(a, 0, c));
  QEN_SkinNode* node = m ? m->FindSkin(native_args::Text(a, 1).CStr()) : nullptr;
  return node ? native_args::ReturnHandle(c, node->handle) : ReturnInt(c, 0);
}

Result ApplyBoneMatrixTranslation(Args* a, Context* c) {
  ApplyToBone(At(a, 0, c), Int(a, 1), Translation(Components(a, 2)));
  return nullptr;
}

Result ApplyBoneMatrixScale(Args* a, Context* c) {
  ApplyToBone(At(a, 0, c), Int(a, 1), Scaling(Components(a, 2)));
  return nullptr;
}

// A sixth argument 0 turns about the origin of the matrix's space.
Result ApplyBoneMatrixRotation(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  const int32_t bone = Int(a, 1);
  const Matrix turn = Euler(a, 2);
  if (Given(a, 5) && Int(a, 5) == 0) {
    ApplyToBone(o, bone, turn);
    return nullptr;
  }
  Vec3 p;
  if (Pivot(o, bone, &p)) ApplyToBone(o, bone, AboutPivot(turn, p));
  return nullptr;
}

void ApplyToSkin(QEN_SceneObj* o, QEN_SkinNode* node, const Matrix& x) {
  if (node) o->kin_manager_->ApplyKinematic(node, x, true);
}

Result ApplySkinMatrixTranslation(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  ApplyToSkin(o, SkinAt(a, 1, o), Translation(Components(a, 2)));
  return nullptr;
}

Result ApplySkinMatrixRotation(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SkinNode* node = SkinAt(a, 1, o);
  Vec3 p;
  if (node && Pivot(o, node->bone->index, &p)) ApplyToSkin(o, node, AboutPivot(Euler(a, 2), p));
  return nullptr;
}

// The entry whose pose the node's bone shows now: the one playing (the blend
// target first), else the one the node came from.
KinEntry* PoseEntry(KinManager* m, QEN_SkinNode* node) {
  KinEntry* playing = m->GetBlendTarget() ? m->GetBlendTarget() : m->GetCurrent();
  const auto bone = static_cast<size_t>(node->bone->index);
  if (playing && playing->kinematic && bone < playing->kinematic->bones.size()) return playing;
  return m->FindSkinEntry(node);
}

// The scaling is taken in the bone's own frame: the bone's current local
// pose is undone around it, so a scale of 1, 1, 1 changes nothing whatever
// that pose's scale.
Result ApplySkinMatrixScale(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_SkinNode* node = SkinAt(a, 1, o);
  KinEntry* entry = node ? PoseEntry(o->kin_manager_, node) : nullptr;
  if (!entry) return nullptr;
  Vec3 t(0, 0, 0), s(1, 1, 1);
  Quaternion q(1, 0, 0, 0), inverse;
  entry->kinematic->InterpolateKey(static_cast<uint32_t>(node->bone->index), entry->frame, &t, &q, &s);
  q.Inverse(&inverse);
  Matrix turn, unturn;
  Matrix::FromQuaternion(q, &turn);
  Matrix::FromQuaternion(inverse, &unturn);
  const Matrix into =
      Times(Times(Scaling(Vec3(1 / s.x, 1 / s.y, 1 / s.z)), unturn), Translation(Vec3(-t.x, -t.y, -t.z)));
  const Matrix back = Times(Times(Translation(t), turn), Scaling(s));
  ApplyToSkin(o, node, Times(Times(into, Scaling(Components(a, 2))), back));
  return nullptr;
}

// The null handle empties the skin blend list (as a bad entry does); a
// handle of no skin node of the object does nothing.
Result BlendSkin(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  KinManager* m = Manager(o);
  if (!m) return nullptr;
  const float time = Given(a, 4) ? Float(a, 4) : -1.0f;
  if (!native_args::Handle(a, 1)) {
    m->BlendKin(-1, nullptr, Int(a, 3), time);
    return nullptr;
  }
  if (QEN_SkinNode* node = SkinAt(a, 1, o)) m->BlendKin(Int(a, 2), node, Int(a, 3), time);
  return nullptr;
}

Result IsBlendSkinTimeEnd(Args* a, Context* c) {
  KinManager* m = Manager(At(a, 0, c));
  return ReturnInt(c, !m || m->IsBlendSkinTimeEnd() ? 1 : 0);
}

Result ApplySetKinToChilds(Args* a, Context* c) {
  QEN_ScriptValue* on = native_args::Value(a, 1);
  if (KinManager* m = Manager(At(a, 0, c))) m->SetKinToChilds(on && on->GetBool());
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, P = TYPE_POINTER;

const native_args::NativeRow kBoneMethods[] = {
    {"BlendSkin", BlendSkin, 4, 5, V},
    {"IsBlendSkinTimeEnd", IsBlendSkinTimeEnd, 1, 1, I},
    {"FindSkin", FindSkin, 2, 2, P},
    {"FindDummy", FindDummy, 2, 3, I},
    {"FindBone", FindBone, 2, 2, I},
    {"ApplyBoneMatrixTranslation", ApplyBoneMatrixTranslation, 5, 5, V},
    {"ApplyBoneMatrixScale", ApplyBoneMatrixScale, 5, 5, V},
    {"ApplyBoneMatrixRotation", ApplyBoneMatrixRotation, 5, 6, V},
    {"ApplySkinMatrixTranslation", ApplySkinMatrixTranslation, 5, 5, V},
    {"ApplySkinMatrixScale", ApplySkinMatrixScale, 5, 5, V},
    {"ApplySkinMatrixRotation", ApplySkinMatrixRotation, 5, 5, V},
    {"ApplySetKinToChilds", ApplySetKinToChilds, 2, 2, V},
};
static_assert(sizeof(kBoneMethods) / sizeof(kBoneMethods[0]) == 12);

}  // namespace
}  // namespace bones

std::span<const native_args::NativeRow> BoneMethods() { return bones::kBoneMethods; }

}  // namespace sceneobj
