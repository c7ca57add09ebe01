// An actor's kinematics: the animations added to it, the one playing with its
// frame and play mode, an optional target the pose cross-fades to, further
// kinematics laid over skin sub-trees (the blend list), and the events that
// wait to reach the actor's script. Move produces the actor's bone matrices
// and advances the frames; the actor's script pass then takes the events.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/critical_section.h"
#include "foundation/maths/matrix.h"
#include "scene3d/qen_kinematic.h"

class QEN_Actor;

enum KinMode : int32_t {
  KINMODE_LOOP = 0,
  KINMODE_ENDFIX = 1,
  KINMODE_BEGINFIX = 2,
  KINMODE_USER = 3,
  KINMODE_FIX = 4,
  KINMODE_PINGPONG = 5,
  KINMODE_RESET = 0x10000,
  KINMODE_BLEND = 0x40000,
  KINMODE_ONETIME = 0x80000,
};

struct KinEntry {
  int32_t index = -1;  // position when added; later deletions do not renumber it
  QEN_Kinematic* kinematic = nullptr;
  QEN_SkinNode* skin = nullptr;  // the sub-tree a blend-list entry drives
  int32_t mode = KINMODE_LOOP;
  uint8_t ended = 0;
  int32_t passes = 0;  // times the end was reached
  float frame = 0;
  // The pass in which each event last fired, -1 before; grows with the
  // kinematic's event table.
  std::vector<int32_t> event_states;
  int32_t direction = 0;  // ping-pong: 0 forward, 1 back
};

struct KinBlendItem {
  KinEntry* entry = nullptr;
  bool additive = false;
};

struct KinEventItem {
  int32_t index = 0;
  uint16_t frame = 0;
  uint8_t id = 0;
};

class KinManager {
 public:
  static constexpr uint32_t kMaxQueuedEvents = 256;

  KinManager();
  ~KinManager();
  KinManager(const KinManager&) = delete;
  KinManager& operator=(const KinManager&) = delete;

  bool Init(QEN_Actor* actor);
  void Exit();
  void ClearKinematics();
  // The new entry's index, or -1; the first one added plays at once.
  int32_t AddKinematic(QEN_Kinematic* kinematic);
  void DeleteKinematic(QEN_Kinematic* kinematic);
  void SetKin(int32_t kin_id, int32_t mode, bool blend, float start_frame);
  void BlendKin(int32_t kin_id, QEN_SkinNode* node, int32_t mode, float start_frame);
  bool IsBlendSkinTimeEnd() const;
  void Move();
  void UpdateKinFrame(KinEntry* entry, float dt);
  void UpdateKinEvents(KinEntry* entry);
  void DispatchKinEvents();
  void PushKinEvent(int32_t index, int32_t frame, int32_t id);
  void ApplyKinematic(QEN_SkinNode* node, const Matrix& m, bool recursive);
  void ApplyKinematic(QEN_SkinNode* node, QEN_Kinematic* kinematic, const Matrix& m, bool recursive, bool replace);
  QEN_SkinNode* FindSkin(const char* name);
  // The first entry whose kinematic's skin tree holds the node; null for a
  // node of no kinematic the manager plays.
  KinEntry* FindSkinEntry(const QEN_SkinNode* node);
  void SetKinToChilds(bool on);

  KinEntry* GetCurrent() const { return current_; }
  // The target of the cross-fade under way, or null.
  KinEntry* GetBlendTarget() const { return next_; }
  uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  KinEntry* GetEntry(uint32_t i) const { return i < entries_.size() ? entries_[i] : nullptr; }
  const std::vector<KinBlendItem>& BlendList() const { return blend_list_; }
  uint32_t QueuedEvents() const { return event_count_; }
  QEN_Actor* GetActor() const { return actor_; }

  // Read and written directly by the script API.
  float speed_ = 1.0f;        // frames per FTIME unit
  float blend_speed_ = 0.4f;  // blend weight per FTIME unit
  float blend_weight_ = 0.0f;
  float next_start_frame_ = 0.0f;
  int32_t set_kin_to_children_ = 0;

 private:
  bool Ready(const char* operation) const;
  float FrameTime() const;
  void FreeEntry(KinEntry* entry);
  void ClearBlendList() { blend_list_.clear(); }
  void ResetEventStates(KinEntry* entry);
  void ApplyNode(QEN_SkinNode* node, const Matrix* kin_bones, size_t kin_count, const Matrix& m, bool recursive,
                 bool replace, bool with_kin);

  QEN_Actor* actor_ = nullptr;
  KinEntry* current_ = nullptr;
  KinEntry* next_ = nullptr;
  std::vector<KinEntry*> entries_;
  CriticalSection lock_;
  std::vector<KinBlendItem> blend_list_;
  KinEventItem events_[kMaxQueuedEvents] = {};
  uint32_t event_count_ = 0;
  std::vector<Matrix> scratch_;
};
