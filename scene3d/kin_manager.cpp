#include "scene3d/kin_manager.h"

#include <algorithm>
#include <string>

#include "foundation/core/log.h"
#include "scene3d/qen_actor.h"
#include "scene3d/qen_mesh.h"

namespace {

float FirstFrame(const KinEntry* e) { return static_cast<float>(e->kinematic->firstFrame); }
float LastFrame(const KinEntry* e) { return static_cast<float>(e->kinematic->lastFrame); }
float LoopStart(const KinEntry* e) { return static_cast<float>(e->kinematic->loopStart); }

}  // namespace

KinManager::KinManager() { lock_.Create(); }

KinManager::~KinManager() {
  Exit();
  // Exit refuses without an actor; what was added still goes.
  ClearBlendList();
  for (KinEntry* e : entries_) FreeEntry(e);
  entries_.clear();
  lock_.Destroy();
}

bool KinManager::Ready(const char* operation) const {
  if (actor_) return true;
  Log("KinManager::%s -> Init not done!", operation);
  return false;
}

float KinManager::FrameTime() const { return actor_->GetFrameTime(); }

void KinManager::FreeEntry(KinEntry* entry) { delete entry; }

void KinManager::ResetEventStates(KinEntry* entry) { entry->event_states.assign(entry->kinematic->events.size(), -1); }

bool KinManager::Init(QEN_Actor* actor) {
  if (!actor) {
    Log("KinManager::Init -> Actor is NULL!");
    return false;
  }
  actor_ = actor;
  scratch_.clear();
  actor_->AllocBoneMatrices();
  return true;
}

void KinManager::Exit() {
  if (!Ready("Exit")) return;
  ClearKinematics();
}

void KinManager::ClearKinematics() {
  if (!Ready("ClearKinematics")) return;
  ClearBlendList();
  {
    CriticalSectionLock guard(lock_);
    for (KinEntry* e : entries_) FreeEntry(e);
    entries_.clear();
  }
  scratch_.clear();
  current_ = next_ = nullptr;
  blend_weight_ = 0.0f;
  set_kin_to_children_ = 0;
  event_count_ = 0;
}

int32_t KinManager::AddKinematic(QEN_Kinematic* kinematic) {
  if (!Ready("AddKinematic")) return -1;
  if (!kinematic) return -1;
  QEN_Mesh* mesh = actor_->GetLodMeshAt(0);
  if (!mesh) {
    Log("KinManager::AddKinematic -> Actor <%s> Hasn't mesh :: kinematic <%s>", actor_->name_.CStr(),
        kinematic->name.CStr());
    return -1;
  }
  if (mesh->GetNumBones() != kinematic->numBones) {
    Log("KinManager::AddKinematic -> Bone Number is not the same between kinematic <%s> and mesh <%s>\r\n"
        "KinBones:%d MeshBones:%d",
        kinematic->name.CStr(), mesh->name.CStr(), static_cast<int>(kinematic->numBones),
        static_cast<int>(mesh->GetNumBones()));
    return -1;
  }
  auto* entry = new KinEntry();
  entry->kinematic = kinematic;
  entry->frame = FirstFrame(entry);
  ResetEventStates(entry);
  int32_t index;
  size_t count;
  {
    CriticalSectionLock guard(lock_);
    entries_.push_back(entry);
    index = static_cast<int32_t>(entries_.size()) - 1;
    count = entries_.size();
  }
  entry->index = index;
  if (count == 1) {
    // Nothing plays yet, so this starts at once and the actor has a pose
    // before its first move.
    SetKin(0, KINMODE_LOOP, true, -1.0f);
    Move();
  }
  return index;
}

void KinManager::DeleteKinematic(QEN_Kinematic* kinematic) {
  if (!Ready("DeleteKinematic")) return;
  CriticalSectionLock guard(lock_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    KinEntry* e = entries_[i];
    if (e->kinematic != kinematic) continue;
    // Blend items would keep pointing at the freed entry.
    blend_list_.erase(std::remove_if(blend_list_.begin(), blend_list_.end(),
                                     [e](const KinBlendItem& item) { return item.entry == e; }),
                      blend_list_.end());
    if (current_ == e) current_ = nullptr;
    if (next_ == e) {
      next_ = nullptr;
      blend_weight_ = 0.0f;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    FreeEntry(e);
    return;
  }
}

void KinManager::SetKin(int32_t kin_id, int32_t mode, bool blend, float start_frame) {
  if (!Ready("SetKin")) return;
  KinEntry* e;
  {
    CriticalSectionLock guard(lock_);
    if (kin_id < 0 || static_cast<size_t>(kin_id) >= entries_.size()) {
      Log("KinManager::SetKin -> kinId is wrong");
      return;
    }
    e = entries_[static_cast<size_t>(kin_id)];
  }
  e->mode = mode & 0xFFFF;
  e->passes = 0;
  e->ended = 0;
  if (blend && (current_ || next_)) {
    if (next_) {
      // The fade under way is cut short: its target plays from where the
      // fade would have left it.
      current_ = next_;
      current_->frame = next_start_frame_;
    }
    blend_weight_ = 0.0f;
    next_ = e;
    if (e->mode == KINMODE_FIX)
      next_start_frame_ = e->frame;
    else
      next_start_frame_ = start_frame >= 0.0f ? start_frame : FirstFrame(e);
  } else {
    blend_weight_ = 0.0f;
    next_ = nullptr;
    current_ = e;
    if (e->mode != KINMODE_FIX) e->frame = start_frame >= 0.0f ? start_frame : FirstFrame(e);
  }
  ResetEventStates(e);
}

void KinManager::BlendKin(int32_t kin_id, QEN_SkinNode* node, int32_t mode, float start_frame) {
  if (!Ready("BlendKin")) return;
  KinEntry* e = nullptr;
  {
    CriticalSectionLock guard(lock_);
    if (kin_id >= 0 && static_cast<size_t>(kin_id) < entries_.size()) e = entries_[static_cast<size_t>(kin_id)];
  }
  if (!e) {
    Log("BlendKin -> Reset!");
    ClearBlendList();
    return;
  }
  for (const KinBlendItem& item : blend_list_)
    if (item.entry == e) return;
  Log("BlendKin -> Added! %s", e->kinematic->name.CStr());
  e->mode = mode & 0xFFFF;
  e->ended = 0;
  e->passes = 0;
  e->skin = node;
  e->frame = start_frame >= 0.0f ? start_frame : FirstFrame(e);
  blend_list_.push_back(KinBlendItem{e, (mode & KINMODE_BLEND) != 0});
  ResetEventStates(e);
}

bool KinManager::IsBlendSkinTimeEnd() const {
  for (const KinBlendItem& item : blend_list_)
    if (!item.entry->ended) return false;
  return true;
}

void KinManager::Move() {
  if (!Ready("Move")) return;
  if ((actor_->flags & ACTOR_PARENTBONES) || !current_) return;
  const float ftime = FrameTime();
  if (next_) {
    QEN_Kinematic* target = next_->kinematic;
    // The blend is written into the target kinematic's own matrices, which
    // other actors playing it read: they get their pose back afterwards.
    scratch_.assign(target->boneMatrices.begin(), target->boneMatrices.end());
    target->BlendKinematics(current_->kinematic, current_->frame, target, next_start_frame_, blend_weight_);
    actor_->UpdateBoneMatrices();
    std::copy(scratch_.begin(), scratch_.end(), target->boneMatrices.begin());
    if (blend_weight_ >= 1.0f) {
      current_ = next_;
      current_->frame = next_start_frame_;
      current_->ended = 0;
      next_ = nullptr;
    } else {
      blend_weight_ += ftime * blend_speed_;
    }
  } else {
    actor_->UpdateBoneMatrices();
  }
  if (!next_) {
    UpdateKinEvents(current_);
    UpdateKinFrame(current_, ftime);
  }

  QEN_Mesh* mesh = actor_->GetCurrentLodMesh();
  for (size_t i = blend_list_.size(); i-- > 0;) {
    if (i >= blend_list_.size()) continue;  // an event handler may have shortened it
    KinBlendItem item = blend_list_[i];
    KinEntry* e = item.entry;
    if (e == current_ || e == next_) continue;
    QEN_Kinematic* kin = e->kinematic;
    kin->ComputeBoneMatrices(e->frame, mesh);
    Matrix local = Matrix::Identity();
    if (e->skin && e->skin->bone && e->skin->bone->parent) {
      const size_t p = static_cast<size_t>(e->skin->bone->parent->index);
      if (p < kin->boneMatrices.size() && p < actor_->bone_count_ && actor_->bone_matrices_) {
        Matrix inverse;
        Matrix::Inverse(&inverse, kin->boneMatrices[p]);
        Matrix::Multiply(&local, inverse, actor_->bone_matrices_[p]);
      }
    }
    ApplyKinematic(e->skin, kin, local, true, !item.additive);
    UpdateKinEvents(e);
    UpdateKinFrame(e, ftime);
    if (e->ended && (e->mode & KINMODE_ONETIME))
      blend_list_.erase(blend_list_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void KinManager::UpdateKinFrame(KinEntry* e, float dt) {
  if (!Ready("UpdateKinFrame")) return;
  if (!e) {
    Log("KinManager:UpdateKinFrame -> kinHandle == NULL!");
    return;
  }
  // A child playing what its parent plays keeps the parent's frame.
  QEN_Actor* parent = actor_->parent_;
  if (parent && parent->kin_manager_ && parent->kin_manager_ != this) {
    KinManager* pm = parent->kin_manager_;
    KinEntry* theirs = pm->next_ ? pm->next_ : pm->current_;
    KinEntry* mine = next_ ? next_ : current_;
    if (theirs && mine && theirs->kinematic == mine->kinematic) {
      if (current_) {
        current_->frame = pm->current_ ? pm->current_->frame : 0.0f;
        current_->ended = 0;
      }
      return;
    }
  }
  const float d = speed_ * dt;
  // The script API may store flag bits above the play mode (ONETIME): they
  // must not stop the frame.
  switch (e->mode & 0xFFFF) {
    case KINMODE_LOOP:
      e->frame += d;
      if (e->frame >= LastFrame(e)) {
        UpdateKinEvents(e);
        ++e->passes;
        e->ended = 1;
        e->frame = LoopStart(e);
      } else {
        e->ended = 0;
      }
      break;
    case KINMODE_ENDFIX:
      if (e->ended) break;
      e->frame += d;
      if (e->frame >= LastFrame(e)) {
        UpdateKinEvents(e);
        ++e->passes;
        e->ended = 1;
        e->frame = LastFrame(e);
      }
      break;
    case KINMODE_BEGINFIX:
      if (e->ended) break;
      e->frame -= d;
      if (e->frame <= FirstFrame(e)) {
        UpdateKinEvents(e);
        ++e->passes;
        e->ended = 1;
        e->frame = FirstFrame(e);
      }
      break;
    case KINMODE_PINGPONG:
      if (e->direction == 0) {
        e->frame += d;
        if (e->frame >= LastFrame(e)) {
          UpdateKinEvents(e);
          e->direction = 1;
          ++e->passes;
          e->ended = 1;
          e->frame = LastFrame(e);
        } else {
          e->ended = 0;
        }
      } else {
        e->frame -= d;
        if (e->frame <= LoopStart(e)) {
          UpdateKinEvents(e);
          ++e->passes;
          e->ended = 1;
          e->direction = 0;
          e->frame = LoopStart(e);
        }
      }
      break;
    default: break;  // USER, FIX: the script moves the frame
  }
}

void KinManager::UpdateKinEvents(KinEntry* e) {
  if (!Ready("UpdateKinEvents")) return;
  if (actor_->suspended_ > 0 || !e || e->ended) return;
  const std::vector<QEN_KinEvent>& events = e->kinematic->events;
  // The kinematic's event table may have grown since the entry was made.
  if (e->event_states.size() < events.size()) e->event_states.resize(events.size(), -1);
  for (size_t i = 0; i < events.size(); ++i) {
    if (e->event_states[i] == e->passes) continue;
    if (e->frame < static_cast<float>(events[i].frame)) continue;
    e->event_states[i] = e->passes;
    PushKinEvent(e->index, events[i].frame, events[i].id);
  }
}

void KinManager::PushKinEvent(int32_t index, int32_t frame, int32_t id) {
  if (event_count_ >= kMaxQueuedEvents) {
    // Delivering here would run scripts in the middle of the kinematics pass.
    Log("KinManager::PushKinEvent -> queue full, event %d of kinematic %d dropped", static_cast<int>(id),
        static_cast<int>(index));
    return;
  }
  events_[event_count_++] = KinEventItem{index, static_cast<uint16_t>(frame), static_cast<uint8_t>(id)};
}

void KinManager::DispatchKinEvents() {
  if (!actor_) return;
  while (event_count_ > 0) {
    const KinEventItem item = events_[--event_count_];
    actor_->OnKinEvent(item.index, static_cast<int16_t>(item.frame), item.id);
  }
}

void KinManager::ApplyNode(QEN_SkinNode* node, const Matrix* kin_bones, size_t kin_count, const Matrix& m,
                           bool recursive, bool replace, bool with_kin) {
  if (!node) return;
  if (node->bone && actor_->bone_matrices_) {
    const size_t i = static_cast<size_t>(node->bone->index);
    if (i < actor_->bone_count_ && (!with_kin || i < kin_count)) {
      Matrix& bone = actor_->bone_matrices_[i];
      Matrix base = bone;
      if (with_kin) {
        if (replace)
          base = kin_bones[i];
        else
          Matrix::Multiply(&base, kin_bones[i], bone);
      }
      Matrix::Multiply(&bone, base, m);
    }
  }
  if (!recursive) return;
  for (auto& child : node->children) ApplyNode(child.get(), kin_bones, kin_count, m, true, replace, with_kin);
}

void KinManager::ApplyKinematic(QEN_SkinNode* node, const Matrix& m, bool recursive) {
  if (!Ready("ApplyKinematic")) return;
  ApplyNode(node, nullptr, 0, m, recursive, false, false);
}

void KinManager::ApplyKinematic(QEN_SkinNode* node, QEN_Kinematic* kinematic, const Matrix& m, bool recursive,
                                bool replace) {
  if (!Ready("ApplyKinematic")) return;
  if (!kinematic) return;
  ApplyNode(node, kinematic->boneMatrices.data(), kinematic->boneMatrices.size(), m, recursive, replace, true);
}

QEN_SkinNode* KinManager::FindSkin(const char* name) {
  if (!Ready("FindSkin")) return nullptr;
  CriticalSectionLock guard(lock_);
  if (entries_.empty()) return nullptr;
  return entries_[0]->kinematic->FindSkin(name);
}

KinEntry* KinManager::FindSkinEntry(const QEN_SkinNode* node) {
  if (!node) return nullptr;
  CriticalSectionLock guard(lock_);
  for (KinEntry* e : entries_)
    if (e->kinematic && e->kinematic->HasSkin(node)) return e;
  return nullptr;
}

namespace {

// Children first (last to first), then the actor itself unless it is where
// the walk started or hangs on a dummy of its parent.
void ShareBonesWalk(QEN_Actor* root, QEN_Actor* actor, KinManager* manager) {
  if (actor->IsDeleted()) return;
  std::vector<QEN_Actor*> children;
  {
    CriticalSectionLock guard(actor->children_lock_);
    children = actor->children_;
  }
  for (auto it = children.rbegin(); it != children.rend(); ++it) ShareBonesWalk(root, *it, manager);
  if (actor == root || actor->parent_dummy_) return;
  KinEntry* playing = manager->GetBlendTarget() ? manager->GetBlendTarget() : manager->GetCurrent();
  QEN_Mesh* mesh = actor->GetCurrentLodMesh();
  const uint32_t mesh_bones = mesh ? mesh->GetNumBones() : 0;
  if (!playing) {
    Log("ERROR...DOSETKINTOCHILDS_FAIL_NOT_KINEMATIC:%s EXISTS", actor->name_.CStr());
    return;
  }
  // A descendant without a mesh has no skeleton to share.
  if (!mesh) return;
  if (playing->kinematic->numBones == mesh_bones) {
    if (actor->bone_matrices_) return;
    if (actor->parent_ && actor->parent_ != root) {
      actor->parent_->RemoveChild(actor);
      root->AddChild(actor, nullptr);
    }
    actor->BorrowBoneMatrices(root);
  } else if (mesh_bones > 0) {
    Log("ERROR...DOSETKINTOCHILDS_FAIL_NOT_SAME_BONES:%s MESH:%s BONES_REQUIRED:%d BONES_FOUND:%d", actor->name_.CStr(),
        mesh->name.CStr(), static_cast<int>(playing->kinematic->numBones), static_cast<int>(mesh_bones));
  }
}

}  // namespace

void KinManager::SetKinToChilds(bool on) {
  set_kin_to_children_ = on ? 1 : 0;
  if (!on || !actor_) return;
  ShareBonesWalk(actor_, actor_, this);
}
