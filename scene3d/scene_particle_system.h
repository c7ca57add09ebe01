// SceneParticleSystem: an emitter of billboard particles into the scene's
// particle manager. Each min/max pair bounds one random draw per particle.
#pragma once
#include <cstdint>

#include "foundation/maths/vector.h"
#include "scene3d/qen_scene_obj.h"

class QEN_Texture;

constexpr uint64_t kSceneParticleSystemTypeMask = kSceneObjTypeMask | 0x10000000;

class SceneParticleSystem : public QEN_SceneObj {
 public:
  explicit SceneParticleSystem(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneParticleSystemTypeMask); }

  Vec3 centre_{0, 0, 0};
  Vec3 offset_min_{0, 0, 0}, offset_max_{0, 0, 0};
  int32_t life_min_ = 0, life_max_ = 0;
  QEN_Texture* texture_ = nullptr;  // the object's own, and the key of its particle group
  float angle_min_ = 0.0f, angle_max_ = 0.0f;
  float angle_speed_min_ = 0.0f, angle_speed_max_ = 0.0f;
  Vec3 velocity_min_{0, 0, 0}, velocity_max_{0, 0, 0};
  Vec3 acceleration_min_{0, 0, 0}, acceleration_max_{0, 0, 0};
  uint32_t colour_min_ = 0, colour_max_ = 0;
  // Alpha, red, green and blue: minimum then maximum of each.
  float colour_speed_[8] = {};
  int32_t emission_count_ = 0;
  float size_min_ = 0.0f, size_max_ = 0.0f;
  float size_speed_min_ = 0.0f, size_speed_max_ = 0.0f;
  float orbit_angle_min_ = 0.0f, orbit_angle_max_ = 0.0f;
  float orbit_radius_x_min_ = 0.0f, orbit_radius_x_max_ = 0.0f;
  float orbit_radius_y_min_ = 0.0f, orbit_radius_y_max_ = 0.0f;
  float orbit_speed_min_ = 0.0f, orbit_speed_max_ = 0.0f;
};
