// SceneActor: the scene object that moves by itself. Every move it falls to
// the floor below it (and rides a floor object that moves), can fade the
// objects standing between the camera and itself, and turns collisions into
// script events. It carries the speeds, directions, angles, mass and route
// the Actor script class drives. ScenePhyActor takes its pose from a 3-D
// physics body instead.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "scene3d/qen_scene_obj.h"

class Phy3DActor;
class Phy3DWorld;
class Render;
struct QEN_Route;

constexpr uint64_t kSceneActorTypeMask = 0x4000000;
constexpr uint64_t kScenePhyActorTypeMask = 0x2000000;
constexpr int32_t kSceneActorClassId = 9;

// An object faded by the auto-hide step.
struct SceneHideRecord {
  QEN_SceneObj* object = nullptr;
  int32_t state = -1;  // -1 fading out, 1 fading back in
  float alpha = 255.0f;
};

// The current value eased towards the target by the fraction k, not passing
// it; within 0.01 the target itself.
float SceneActorEase(float current, float target, float k);

class SceneActor : public QEN_SceneObj {
 public:
  // Falling speed is capped at this many times the gravity factor.
  static constexpr float kMaxFallFactor = 16.0f;
  static constexpr int kMaxPushes = 100;
  // Objects the auto-hide ray may pass through in one step.
  static constexpr int kMaxHideHits = 64;

  explicit SceneActor(QEN_Scene* scene);
  ~SceneActor() override;

  void Move() override;
  void Draw() override;
  void OnMove() override;
  void UpdateWorldMatrix(bool recursive) override;
  void OnHit(QEN_SceneObj* other, float force, const Vec3& point, QEN_MeshDummy* dummy) override;
  void OnSceneCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                        QEN_MeshDummy* other_dummy) override;
  void OnActorCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                        QEN_MeshDummy* other_dummy) override;
  virtual bool Accepts(QEN_SceneObj* object, void* game) { return true; }
  virtual void OnIdle() {}
  virtual void UpdatePhysics(float dt);
  virtual void OnFloorCollision(QEN_SceneObj* floor_object);

  bool UpdateSpeed();
  void UpdateAutoHide();
  void ClearHiddenObjects();
  // The debug label's text; empty for an actor out of view.
  QEN_String DebugLabel();
  void DrawDebugLabel(Render* render);
  const std::vector<SceneHideRecord>& HiddenObjects() const { return hidden_; }

  uint8_t gravity_ = 1;
  uint8_t floor_tilt_ = 0;
  uint8_t floor_found_ = 0;
  uint8_t falling_ = 0;
  float floor_distance_ = 0.0f;  // height above the floor
  Vec3 floor_object_position_{0, 0, 0};
  QEN_SceneObj* floor_object_ = nullptr;
  int32_t floor_id_ = 0;
  QEN_SceneObj* last_hit_ = nullptr;
  Vec3 speed_{0, 0, 0};
  Vec3 direction_{0, 0, 0};
  Vec3 route_target_{0, 0, 0};
  float fall_speed_ = 0.0f;
  float mass_ = 0.0f;
  QEN_Route* route_ = nullptr;  // owned
  int32_t route_values_[3] = {0, 0, 0};
  float path_time_ = 0.0f;
  uint8_t auto_hide_ = 0;
  uint8_t use_angles_ = 1;
  Vec3 angles_{0, 0, 0};
  uint8_t z_mirror_ = 0;
  float floor_height_ = 0.0f;

 protected:
  float GravityFactor() const;
  float FloorSearch() const;
  // Floor under the actor: objects first, then the static faces; false when
  // neither has one.
  bool FindFloor(Vec3* point, Vec3* normal, bool objects);

 private:
  std::vector<SceneHideRecord> hidden_;
};

class ScenePhyActor : public SceneActor {
 public:
  explicit ScenePhyActor(QEN_Scene* scene);
  ~ScenePhyActor() override;

  void Move() override;
  void OnHit(QEN_SceneObj* other, float force, const Vec3& point, QEN_MeshDummy* dummy) override {}
  // A new box body the size of the object's box, posed as the object; the
  // old body leaves the world first.
  void InitBody();

  Phy3DActor* physics_ = nullptr;  // owned; null in this engine

 private:
  void ReleaseBody(Phy3DWorld* world);
};
