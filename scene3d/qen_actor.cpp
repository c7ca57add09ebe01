#include "scene3d/qen_actor.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "foundation/core/log.h"
#include "render/render.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_mesh.h"

namespace {

constexpr float kGhostEpsilon = 1.0f / 8388608.0f;  // 2^-23

Vec3 TranslationOf(const Matrix& m) { return Vec3(m.m[3][0], m.m[3][1], m.m[3][2]); }

Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix::Multiply(&out, a, b);
  return out;
}

}  // namespace

QEN_Actor::QEN_Actor() : QEN_Object(kActorTypeMask) {
  flags = kActorDefaultFlags;
  world = Matrix::Identity();
  mirrorHeight = 0.0f;
  color = 0xFF000000u;
  fade = 0.0f;
  drawLayer = 0;
  alphaRef = 1;
  lod_lock_.Create();
  children_lock_.Create();
}

QEN_Actor::~QEN_Actor() {
  {
    CriticalSectionLock guard(children_lock_);
    for (QEN_Actor* child : children_) {
      child->parent_ = nullptr, child->parent_dummy_ = nullptr;
      // A child showing this skeleton would keep freed matrices.
      if ((child->flags & ACTOR_PARENTBONES) && child->bone_matrices_ == bone_matrices_) {
        child->bone_matrices_ = nullptr;
        child->bone_count_ = 0;
        child->SetFlag(ACTOR_PARENTBONES, false);
      }
    }
    children_.clear();
  }
  if (parent_) parent_->RemoveChild(this);
  parent_ = nullptr;
  // Whatever shares this actor's tables loses them now, instead of keeping
  // pointers into freed memory.
  for (QEN_Actor* referrer : referrers_) referrer->DropShared();
  referrers_.clear();
  if (reference_) {
    auto& list = reference_->referrers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  if (!SharesSource()) {
    FreeLods();
    if (!(flags & ACTOR_PARENTBONES)) delete[] bone_matrices_;
    if (kin_manager_) {
      kin_manager_->Exit();
      delete kin_manager_;
    }
  }
  bone_matrices_ = nullptr;
  kin_manager_ = nullptr;
  if (motion_blur_) {
    delete[] motion_blur_->ghosts;
    delete motion_blur_;
  }
}

void QEN_Actor::FreeLods() {
  CriticalSectionLock guard(lod_lock_);
  for (uint32_t i = 0; lods_ && i < lod_count_; ++i) delete lods_[i].materials;
  delete[] lods_;
  lods_ = nullptr;
  lod_count_ = 0;
}

void QEN_Actor::DropShared() {
  {
    CriticalSectionLock guard(lod_lock_);
    lods_ = nullptr;
    lod_count_ = 0;
    current_lod_ = 0;
  }
  bone_matrices_ = nullptr;
  bone_count_ = 0;
  kin_manager_ = nullptr;
  reference_ = nullptr;
  ShareWithReferrers();
}

void QEN_Actor::ShareWithReferrers() {
  for (QEN_Actor* r : referrers_) {
    {
      CriticalSectionLock guard(r->lod_lock_);
      r->lods_ = lods_;
      r->lod_count_ = lod_count_;
      if (r->current_lod_ >= lod_count_) r->current_lod_ = 0;
    }
    r->bone_matrices_ = bone_matrices_;
    r->bone_count_ = bone_count_;
    r->kin_manager_ = kin_manager_;
    // Objects that show a reference show its source's tables too; the chain
    // has no loops (SetReferenceSource refuses them).
    r->ShareWithReferrers();
  }
}

void QEN_Actor::SetReferenceSource(QEN_Actor* source) {
  if (source == reference_ || source == this) return;
  // A source that (through its own sources) shows this actor would share in
  // a circle.
  for (QEN_Actor* s = source; s; s = s->reference_)
    if (s == this) return;
  if (reference_) {
    auto& list = reference_->referrers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    DropShared();
  } else {
    FreeLods();
    FreeBoneMatrices();
    if (kin_manager_) {
      kin_manager_->Exit();
      delete kin_manager_;
      kin_manager_ = nullptr;
    }
  }
  if (!source) {
    ShareWithReferrers();
    return;
  }
  reference_ = source;
  source->referrers_.push_back(this);
  {
    CriticalSectionLock guard(lod_lock_);
    lods_ = source->lods_;
    lod_count_ = source->lod_count_;
  }
  bone_matrices_ = source->bone_matrices_;
  bone_count_ = source->bone_count_;
  kin_manager_ = source->kin_manager_;
  std::copy(std::begin(source->box_), std::end(source->box_), std::begin(box_));
  ShareWithReferrers();
}

// --- Move and draw

void QEN_Actor::MoveKinematics() {
  if (suspended_ <= 0 && kin_manager_) kin_manager_->Move();
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->MoveKinematics();
}

void QEN_Actor::MoveScripts() {
  if (suspended_ <= 0) {
    script_.Move();
    OnMove();
    if (kin_manager_) kin_manager_->DispatchKinEvents();
  }
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->MoveScripts();
}

void QEN_Actor::Move() {
  MoveKinematics();
  MoveScripts();
  UpdateWorldMatrix(true);
}

void QEN_Actor::QueueMesh() {
  Render* render = GetRender();
  QEN_Mesh* mesh = GetCurrentLodMesh();
  if (render && mesh) render->Draw().Actor(mesh, this);
}

void QEN_Actor::Draw() {
  if (MotionBlur* blur = motion_blur_) {
    const Matrix kept = world;
    if (blur->countdown == 0) {
      Vec3 last = position_;
      int32_t alpha = static_cast<int32_t>(blur->color >> 24);
      for (int32_t i = 0; i < blur->count; ++i) {
        Vec3 p = TranslationOf(blur->ghosts[i]);
        // A ghost where the last one stood would only darken it: skipped,
        // and it takes no alpha.
        if (std::fabs(p.x - last.x) <= kGhostEpsilon && std::fabs(p.y - last.y) <= kGhostEpsilon &&
            std::fabs(p.z - last.z) <= kGhostEpsilon)
          continue;
        world = blur->ghosts[i];
        SetFXTransparency(true, static_cast<uint8_t>(alpha));
        QueueMesh();
        alpha = alpha - blur->alphaStep < 0 ? 0 : alpha - blur->alphaStep;
        last = p;
      }
    } else {
      --blur->countdown;
    }
    for (int32_t i = blur->count - 1; i > 0; --i) blur->ghosts[i] = blur->ghosts[i - 1];
    if (blur->count > 0) blur->ghosts[0] = kept;
    world = kept;
    SetFlag(ACTOR_FXTRANSPARENCY, false);
    color = (color & 0x00FFFFFFu) | 0xFF000000u;
    CriticalSectionLock guard(children_lock_);
    for (QEN_Actor* child : children_) child->SetFXTransparency(false, 255);
  }
  QueueMesh();
  script_.Draw();
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->flags & ACTOR_VISIBLE) (*it)->Draw();
}

// --- Transforms and visibility

void QEN_Actor::UpdateWorldMatrix(bool recursive) {
  Matrix w, rotation, step;
  Matrix::SetScaling(scale_, &w);
  Matrix::FromQuaternion(rotation_, &rotation);
  if (flags & ACTOR_FXPIVOT) {
    Matrix::SetTranslation(pivot_, &step);
    w = Product(w, step);
    w = Product(w, rotation);
    Matrix::SetTranslation(Vec3(-pivot_.x, -pivot_.y, -pivot_.z), &step);
    w = Product(w, step);
  } else {
    w = Product(w, rotation);
  }
  Matrix::SetTranslation(position_, &step);
  w = Product(w, step);
  if (QEN_Actor* parent = parent_) {
    if (const QEN_MeshDummy* dummy = parent_dummy_) {
      w = Product(w, dummy->matrix);
      if (parent->bone_matrices_ && dummy->bone >= 0 && static_cast<uint32_t>(dummy->bone) < parent->bone_count_)
        w = Product(w, parent->bone_matrices_[dummy->bone]);
    }
    w = Product(w, parent->world);
  }
  world = w;
  if (!recursive) return;
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->UpdateWorldMatrix(true);
}

bool QEN_Actor::UpdateVisibility(const Matrix& view_projection) {
  Matrix m = Product(world, view_projection);
  const Vec3* corners = reference_ ? reference_->box_ : box_;
  uint32_t all = 0x3f;
  for (int i = 0; i < 8; ++i) {
    float w = 1.0f;
    Vec3 p;
    m.TransformPointW(&p, corners[i], &w);
    uint32_t code = 0;
    if (p.x < -w) code |= 1;
    if (p.x > w) code |= 2;
    if (p.y < -w) code |= 4;
    if (p.y > w) code |= 8;
    if (p.z < 0) code |= 0x10;
    if (p.z > w) code |= 0x20;
    all &= code;
  }
  const bool visible = all == 0;
  SetInView(visible);
  return visible;
}

void QEN_Actor::SetInView(bool on) {
  SetFlag(ACTOR_INVIEW, on);
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->SetInView(on);
}

void QEN_Actor::GetDummyMatrix(Matrix* out, const QEN_MeshDummy* dummy) {
  if (!dummy) {
    *out = world;
    return;
  }
  Matrix m = dummy->matrix;
  if (dummy->bone >= 0 && bone_matrices_ && static_cast<uint32_t>(dummy->bone) < bone_count_)
    m = Product(m, bone_matrices_[dummy->bone]);
  *out = Product(m, world);
}

Vec3 QEN_Actor::GetDummyPosition(const QEN_MeshDummy* dummy) {
  Matrix m;
  GetDummyMatrix(&m, dummy);
  return TranslationOf(m);
}

Vec3 QEN_Actor::GetCenterPos() {
  Vec3 a, b;
  world.TransformPoint(&a, box_[0]);
  world.TransformPoint(&b, box_[7]);
  return Vec3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}

void QEN_Actor::SetBBox(const Vec3& min, const Vec3& max) {
  for (int k = 0; k < 8; ++k) box_[k] = Vec3(k & 1 ? max.x : min.x, k & 2 ? max.y : min.y, k & 4 ? max.z : min.z);
}

namespace {

// Grows the mesh's box (corners included) by a point.
void GrowMeshBox(QEN_Mesh* mesh, const Vec3& p) {
  const Vec3 mn(std::min(mesh->boxMin.x, p.x), std::min(mesh->boxMin.y, p.y), std::min(mesh->boxMin.z, p.z));
  const Vec3 mx(std::max(mesh->boxMax.x, p.x), std::max(mesh->boxMax.y, p.y), std::max(mesh->boxMax.z, p.z));
  mesh->SetBBox(mn, mx);
}

}  // namespace

void QEN_Actor::BoxOverKinematics(QEN_Mesh* mesh, bool all_kinematics) {
  const uint32_t kins = kin_manager_ ? kin_manager_->GetCount() : 0;
  if (kins == 0) {
    mesh->CalculateBBox(nullptr);
  } else {
    // The skinned vertices set the box once; every later frame, of this
    // kinematic and the others, only widens it.
    bool box_started = false;
    for (uint32_t k = 0; k < (all_kinematics ? kins : 1u); ++k) {
      KinEntry* entry = kin_manager_->GetEntry(k);
      QEN_Kinematic* kin = entry ? entry->kinematic : nullptr;
      // A kinematic for other bones poses nothing of this mesh.
      if (!kin || kin->numBones != mesh->GetNumBones() || kin->boneMatrices.size() < kin->numBones) continue;
      for (uint32_t f = kin->firstFrame; f < kin->lastFrame; ++f) {
        kin->ComputeBoneMatrices(static_cast<float>(f), mesh);
        if (!box_started) mesh->CalculateBBox(kin->boneMatrices.data());
        box_started = true;
        for (size_t bone = 0; bone < mesh->boneDummies.size() && bone < kin->numBones; ++bone) {
          for (const QEN_MeshDummy* dummy : mesh->boneDummies[bone]) {
            for (const Vec3& corner : dummy->corners) {
              Vec3 p, q;
              dummy->matrix.TransformCoord(&p, corner);
              kin->boneMatrices[bone].TransformCoord(&q, p);
              GrowMeshBox(mesh, q);
            }
          }
        }
      }
    }
  }
  for (const QEN_MeshDummy* dummy : mesh->dummies) {
    for (const Vec3& corner : dummy->corners) {
      Vec3 p;
      dummy->matrix.TransformPoint(&p, corner);
      GrowMeshBox(mesh, p);
    }
  }
}

void QEN_Actor::CalculateBBox(bool all_lods, bool all_kinematics) {
  QEN_Mesh* current = nullptr;
  {
    CriticalSectionLock guard(lod_lock_);
    const uint32_t lods = all_lods ? lod_count_ : std::min<uint32_t>(lod_count_, 1);
    for (uint32_t i = 0; lods_ && i < lods; ++i)
      if (QEN_Mesh* mesh = lods_[i].mesh) BoxOverKinematics(mesh, all_kinematics);
    if (lods_ && current_lod_ < lod_count_) current = lods_[current_lod_].mesh;
  }
  if (current) SetBBox(current->boxMin, current->boxMax);
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->CalculateBBox(all_lods, all_kinematics);
}

// --- Children

bool QEN_Actor::IsAncestorOf(const QEN_Actor* actor) const {
  for (const QEN_Actor* a = actor ? actor->parent_ : nullptr; a; a = a->parent_)
    if (a == this) return true;
  return false;
}

bool QEN_Actor::CanAdopt(const QEN_Actor* child) const {
  // A child above this actor would make every walk down the tree endless.
  return child && child != this && !child->IsAncestorOf(this);
}

bool QEN_Actor::AddChild(QEN_Actor* child, QEN_MeshDummy* dummy) {
  if (!CanAdopt(child)) return false;
  // A child hangs on one parent: left in the old parent's list it would
  // dangle there once it is destroyed.
  if (QEN_Actor* old = child->parent_; old && old != this) {
    CriticalSectionLock guard(old->children_lock_);
    auto& list = old->children_;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
  }
  {
    CriticalSectionLock guard(children_lock_);
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
  }
  child->parent_ = this;
  child->parent_dummy_ = dummy;
  return true;
}

void QEN_Actor::RemoveChild(QEN_Actor* child) {
  if (!child) return;
  bool removed = false;
  {
    CriticalSectionLock guard(children_lock_);
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it), removed = true;
  }
  if (!removed) return;
  child->parent_ = nullptr;
  child->parent_dummy_ = nullptr;
  child->SetFXTransparency(false, 255);
  child->SetFXColor(false, child->color, false);
}

void QEN_Actor::Unlink() {
  RemoveChildren();
  if (parent_) parent_->RemoveChild(this);
  parent_ = nullptr;
}

void QEN_Actor::RemoveChildren() {
  CriticalSectionLock guard(children_lock_);
  for (QEN_Actor* child : children_) child->parent_ = nullptr, child->parent_dummy_ = nullptr;
  children_.clear();
}

QEN_Actor* QEN_Actor::FindChild(const QEN_String& name) {
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->name_.CompareNoCase(name) == 0) return *it;
  return nullptr;
}

bool QEN_Actor::IsChild(QEN_Actor* actor) {
  CriticalSectionLock guard(children_lock_);
  return std::find(children_.begin(), children_.end(), actor) != children_.end();
}

// --- Levels of detail

bool QEN_Actor::IsLoaded() {
  if (IsDeleted()) return false;
  CriticalSectionLock guard(lod_lock_);
  for (uint32_t i = 0; lods_ && i < lod_count_; ++i)
    if (lods_[i].mesh && !lods_[i].mesh->IsLoaded()) return false;
  return true;
}

DrawableMesh* QEN_Actor::GetLodMesh() { return GetCurrentLodMesh(); }

QEN_Mesh* QEN_Actor::GetCurrentLodMesh() {
  CriticalSectionLock guard(lod_lock_);
  return lods_ && current_lod_ < lod_count_ ? lods_[current_lod_].mesh : nullptr;
}

QEN_Mesh* QEN_Actor::GetLodMeshAt(uint32_t lod) {
  CriticalSectionLock guard(lod_lock_);
  return lods_ && lod < lod_count_ ? lods_[lod].mesh : nullptr;
}

QEN_Material* QEN_Actor::GetLodMaterial(int32_t lod, int32_t index) {
  CriticalSectionLock guard(lod_lock_);
  if (!lods_ || lod < 0 || static_cast<uint32_t>(lod) >= lod_count_ || index < 0) return nullptr;
  const ActorLod& entry = lods_[lod];
  const size_t i = static_cast<size_t>(index);
  if (entry.materials) return i < entry.materials->size() ? (*entry.materials)[i] : nullptr;
  if (!entry.mesh) return nullptr;
  return i < entry.mesh->materials.size() ? entry.mesh->materials[i] : nullptr;
}

void QEN_Actor::SetLod(uint32_t lod) {
  current_lod_ = lod;
  CriticalSectionLock guard(children_lock_);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->lod_count_ > lod) (*it)->SetLod(lod);
}

void QEN_Actor::SetAmbient(uint32_t ambient) {
  for (uint32_t i = 0;; ++i) {
    CriticalSectionLock guard(lod_lock_);
    if (!lods_ || i >= lod_count_) break;
    ActorLod& entry = lods_[i];
    if (!entry.mesh) {
      Log("Actor::SetAmbient -> Lod <%d> mesh is null", static_cast<int>(i));
      continue;
    }
    for (QEN_Material* m : entry.materials ? *entry.materials : entry.mesh->materials)
      if (m) m->SetAmbientColor(ambient);
  }
  CriticalSectionLock guard(children_lock_);
  for (QEN_Actor* child : children_) child->SetAmbient(ambient);
}

bool QEN_Actor::HasFloorDummy() {
  QEN_Mesh* mesh = GetCurrentLodMesh();
  if (!mesh) return false;
  for (const QEN_MeshDummy* d : mesh->dummies)
    if (d->floor) return true;
  for (const auto& list : mesh->boneDummies)
    for (const QEN_MeshDummy* d : list)
      if (d->floor) return true;
  return false;
}

// --- Kinematics and bones

QEN_Kinematic* QEN_Actor::GetKinematic() {
  if (!kin_manager_) return nullptr;
  if (KinEntry* blend = kin_manager_->GetBlendTarget()) return blend->kinematic;
  if (KinEntry* current = kin_manager_->GetCurrent()) return current->kinematic;
  return nullptr;
}

float QEN_Actor::GetKinFrame() {
  KinEntry* current = kin_manager_ ? kin_manager_->GetCurrent() : nullptr;
  return current ? current->frame : 0.0f;
}

int32_t QEN_Actor::AddKinematic(QEN_Kinematic* kinematic) {
  CriticalSectionLock guard(children_lock_);
  if (!kin_manager_) {
    kin_manager_ = new KinManager();
    kin_manager_->Init(this);
    ShareWithReferrers();
  }
  return kin_manager_->AddKinematic(kinematic);
}

void QEN_Actor::FreeBoneMatrices() {
  if (SharesSource()) return;
  if (!(flags & ACTOR_PARENTBONES)) delete[] bone_matrices_;
  bone_matrices_ = nullptr;
  bone_count_ = 0;
  ShareWithReferrers();
}

void QEN_Actor::BorrowBoneMatrices(QEN_Actor* owner) {
  if (SharesSource() || !owner) return;
  FreeBoneMatrices();
  bone_matrices_ = owner->bone_matrices_;
  bone_count_ = owner->bone_count_;
  parent_dummy_ = nullptr;
  SetFlag(ACTOR_PARENTBONES, true);
  ShareWithReferrers();
}

void QEN_Actor::AllocBoneMatrices() {
  if (SharesSource()) return;
  FreeBoneMatrices();
  SetFlag(ACTOR_PARENTBONES, false);
  QEN_Mesh* mesh = GetLodMeshAt(0);
  const uint32_t bones = mesh ? mesh->GetNumBones() : 0;
  if (!bones) return;
  // Identity until the first kinematic step, so a draw before it shows the
  // rest pose instead of garbage.
  bone_matrices_ = new Matrix[bones];
  for (uint32_t i = 0; i < bones; ++i) bone_matrices_[i] = Matrix::Identity();
  bone_count_ = bones;
  ShareWithReferrers();
}

void QEN_Actor::UpdateBoneMatrices() {
  if (!kin_manager_) return;
  KinEntry* blend = kin_manager_->GetBlendTarget();
  KinEntry* entry = blend ? blend : kin_manager_->GetCurrent();
  if (!entry || !entry->kinematic) return;
  QEN_Kinematic* kin = entry->kinematic;
  QEN_Mesh* mesh = GetCurrentLodMesh();
  if (!mesh || mesh->GetNumBones() == 0) return;
  if (mesh->GetNumBones() != kin->numBones) {
    Log("ERROR!! :: QEN_Actor::UpdateBoneMatrices -> Mesh numBones and Kin Numbones are not equal! [Mesh:%d(%s), "
        "Kin:%d(%s)]",
        static_cast<int>(mesh->GetNumBones()), mesh->name.CStr(), static_cast<int>(kin->numBones), kin->name.CStr());
    return;
  }
  if (!bone_matrices_) {
    Log("ERROR!! :: QEN_Actor::UpdateBoneMatrices -> No actor (%s) boneMatrix", name_.CStr());
    return;
  }
  if (kin->boneMatrices.empty()) {
    Log("ERROR!! :: QEN_Actor::UpdateBoneMatrices -> No kin->boneMatrix (%s) %d", kin->name.CStr(),
        static_cast<int>(kin->numBones));
    return;
  }
  const uint32_t n =
      std::min<uint32_t>({bone_count_, static_cast<uint32_t>(kin->boneMatrices.size()), mesh->GetNumBones()});
  // While blending the kinematic holds the blended local pose; otherwise the
  // pose of the entry's frame is computed here.
  KinEntry* current = kin_manager_->GetCurrent();
  if (!blend || !current || current->index < 0)
    kin->ComputeBoneMatrices(entry->frame, mesh);
  else
    for (uint32_t i = 0; i < n; ++i) kin->boneMatrices[i] = Product(mesh->boneOffsets[i], kin->boneMatrices[i]);
  for (uint32_t i = 0; i < n; ++i) bone_matrices_[i] = kin->boneMatrices[i];
}

// --- Effects that cascade to the children

void QEN_Actor::SetMotionBlur(int32_t count, int32_t alpha_step, uint32_t blur_color) {
  auto reset = [](QEN_Actor* a, int32_t n, int32_t step, uint32_t c, const Matrix& fill) {
    if (!a->motion_blur_) a->motion_blur_ = new MotionBlur();
    MotionBlur* b = a->motion_blur_;
    delete[] b->ghosts;
    b->count = n;
    b->alphaStep = step;
    b->color = c;
    b->ghosts = new Matrix[static_cast<size_t>(n)];
    for (int32_t i = 0; i < n; ++i) b->ghosts[i] = fill;
  };
  if (count <= 0) {
    if (motion_blur_) delete[] motion_blur_->ghosts;
    delete motion_blur_;
    motion_blur_ = nullptr;
    return;
  }
  reset(this, count, alpha_step, blur_color, world);
  motion_blur_->countdown = 0;
  CriticalSectionLock guard(children_lock_);
  for (QEN_Actor* child : children_) reset(child, count, alpha_step, blur_color, world);
}

void QEN_Actor::ResetMotionBlur() {
  if (motion_blur_) motion_blur_->countdown = motion_blur_->count;
}

void QEN_Actor::SetFloorPlane(bool on, float height) {
  SetFlag(ACTOR_FLOORPLANE, on);
  mirrorHeight = height;
  CriticalSectionLock guard(children_lock_);
  for (QEN_Actor* child : children_) child->SetFloorPlane(on, height);
}

void QEN_Actor::SetFXTransparency(bool on, uint8_t alpha) {
  SetFlag(ACTOR_FXTRANSPARENCY, on);
  color = (color & 0x00FFFFFFu) | (static_cast<uint32_t>(on ? alpha : 255) << 24);
  CriticalSectionLock guard(children_lock_);
  for (QEN_Actor* child : children_) child->SetFXTransparency(on, alpha);
}

void QEN_Actor::SetFXColor(bool on, uint32_t rgb, bool add) {
  if (on) {
    SetFlag(add ? ACTOR_FXCOLOR_ADD : ACTOR_FXCOLOR_MODULATE, true);
  } else {
    SetFlag(ACTOR_FXCOLOR_ADD, false);
    SetFlag(ACTOR_FXCOLOR_MODULATE, false);
  }
  color = (color & 0xFF000000u) | (rgb & 0x00FFFFFFu);
  CriticalSectionLock guard(children_lock_);
  for (QEN_Actor* child : children_) child->SetFXColor(on, rgb, add);
}

void QEN_Actor::WaitWhileBusyLoading() const {
  while (__atomic_load_n(&flags, __ATOMIC_ACQUIRE) & ACTOR_BUSYLOADING) std::this_thread::yield();
}
