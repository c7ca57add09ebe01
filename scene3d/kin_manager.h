// An actor's kinematics: the animations added to it, the one playing and the
// one blended towards. Keyframe stepping and blending belong to the kinematic
// playback; the actor reads the entries and has its bone matrices refreshed
// on every move.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"

#include "scene3d/qen_kinematic.h"

class QEN_Actor;

struct KinEntry {
  QEN_Kinematic* kinematic = nullptr;
  float frame = 0;
  int32_t index = -1;
};

class KinManager {
 public:
  void Init(QEN_Actor* owner) { owner_ = owner; }
  // The new entry's index; the first one added becomes the current one.
  int32_t AddKinematic(QEN_Kinematic* kinematic);
  void DeleteKinematic(QEN_Kinematic* kinematic);
  void Move();
  void DeliverEvents() {}
  void Exit();

  KinEntry* GetCurrent() { return current_ < 0 ? nullptr : entries_[current_].get(); }
  KinEntry* GetBlendTarget() { return blend_; }
  uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  KinEntry* GetEntry(uint32_t i) { return i < entries_.size() ? entries_[i].get() : nullptr; }

 private:
  QEN_Actor* owner_ = nullptr;
  std::vector<std::unique_ptr<KinEntry>> entries_;
  int32_t current_ = -1;
  KinEntry* blend_ = nullptr;
};
