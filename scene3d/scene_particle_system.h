// SceneParticleSystem: an emitter object. Each move runs its script, then
// adds its emission count of billboards to the group of its texture in its
// draw layer of the scene's particle manager; systems that share a texture
// and a layer share the group.
#pragma once
#include <cstdint>

#include "scene3d/qen_scene_obj.h"

class QEN_ScriptObject;
class QEN_Texture;
struct Particle;

// A particle system is a scene object with its own bit.
constexpr uint64_t kSceneParticleSystemTypeMask = kSceneObjTypeMask | 0x10000000;

class SceneParticleSystem : public QEN_SceneObj {
 public:
  explicit SceneParticleSystem(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneParticleSystemTypeMask); }

  void Move() override;
  // The emitter's bounds from the script's properties (0 or empty when
  // absent); the texture loads through the object, which releases it.
  void ReadEmitter(const QEN_ScriptObject& script);
  // One new particle drawn from the bounds around the centre.
  void FillParticle(Particle* p) const;

  Vec3 centre_{0, 0, 0};
  Vec3 offset_min_{0, 0, 0}, offset_max_{0, 0, 0};
  int32_t life_min_ = 0, life_max_ = 0;
  QEN_Texture* texture_ = nullptr;
  float angle_min_ = 0, angle_max_ = 0;
  float angle_speed_min_ = 0, angle_speed_max_ = 0;
  Vec3 velocity_min_{0, 0, 0}, velocity_max_{0, 0, 0};
  Vec3 acceleration_min_{0, 0, 0}, acceleration_max_{0, 0, 0};
  uint32_t colour_min_ = 0, colour_max_ = 0;  // ARGB
  // Alpha, red, green, blue: each a minimum then a maximum.
  float colour_speed_[8] = {};
  int32_t emission_count_ = 0;
  float size_min_ = 0, size_max_ = 0;
  float size_speed_min_ = 0, size_speed_max_ = 0;
  float orbit_angle_min_ = 0, orbit_angle_max_ = 0;
  float orbit_radius_x_min_ = 0, orbit_radius_x_max_ = 0;
  float orbit_radius_y_min_ = 0, orbit_radius_y_max_ = 0;
  float orbit_speed_min_ = 0, orbit_speed_max_ = 0;
};
