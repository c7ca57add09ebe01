#include "scene3d/kin_manager.h"

#include "scene3d/qen_actor.h"

int32_t KinManager::AddKinematic(QEN_Kinematic* kinematic) {
  if (!kinematic) return -1;
  auto entry = std::make_unique<KinEntry>();
  entry->kinematic = kinematic;
  entry->frame = static_cast<float>(kinematic->firstFrame);
  entry->index = static_cast<int32_t>(entries_.size());
  entries_.push_back(std::move(entry));
  if (current_ < 0) current_ = 0;
  return static_cast<int32_t>(entries_.size()) - 1;
}

void KinManager::DeleteKinematic(QEN_Kinematic* kinematic) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->kinematic != kinematic) continue;
    if (blend_ == entries_[i].get()) blend_ = nullptr;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t j = i; j < entries_.size(); ++j) entries_[j]->index = static_cast<int32_t>(j);
    if (current_ >= static_cast<int32_t>(entries_.size())) current_ = static_cast<int32_t>(entries_.size()) - 1;
    return;
  }
}

void KinManager::Move() {
  if (owner_) owner_->UpdateBoneMatrices();
}

void KinManager::Exit() {
  entries_.clear();
  current_ = -1;
  blend_ = nullptr;
}
