// The scene's particles: billboards kept in groups that share one texture,
// and 3-D particles (textured planes or meshes), each in one of eight draw
// layers. The manager moves them once per scene update by the frame time,
// drops the dead ones and queues one layer at a time for the renderer.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

class QEN_Mesh;
class QEN_Scene;
class QEN_SceneObj;
class QEN_Texture;
class Render;
struct QEN_MeshDummy;
struct VisualEffectDef;

constexpr int kParticleLayers = 8;
// Pausing this class of objects pauses the particles too.
constexpr int32_t kParticleSystemClass = 3;
// Physics flags of 3-D particles.
constexpr uint32_t kParticlePhysics = 1, kParticleCheckFloor = 2, kParticleAngleAsDir = 4;
// Drawn particles always carry this flag to the renderer.
constexpr uint32_t kParticleDrawFlag = 0x2000;

// Colours run alpha, red, green, blue, each 0 to 255.
struct ParticleColor {
  float c[4] = {0, 0, 0, 0};
};

struct Particle {
  float life = 0;
  float angle = 0, angle_speed = 0;
  Vec3 velocity{0, 0, 0}, acceleration{0, 0, 0};
  Vec3 centre{0, 0, 0}, drawn{0, 0, 0};
  float size = 0, size_speed = 0, size_acceleration = 0, size_hold = 0;
  float size_min = 0, size_max = 0;  // no maximum at 0
  ParticleColor color, color_speed, color_min, color_max;
  float alpha_hold = 0;
  float orbit_radius_x = 0, orbit_radius_y = 0, orbit_angle = 0, orbit_angle_speed = 0;
  float velocity_factor_x = 0, velocity_factor_y = 0;
  uint32_t draw_flags = 0;
  int32_t frame_index = 0, frame_counter = 0;
};

struct ParticleGroup {
  ~ParticleGroup();
  Particle* NewParticle();

  QEN_Texture* texture = nullptr;  // the key; not owned
  std::vector<Particle*> particles;
  int32_t draw_priority = 0;
  QEN_SceneObj* object = nullptr;
  const QEN_MeshDummy* dummy = nullptr;
  float pivot_x = 0, pivot_y = 0;
  VisualEffectDef* definition = nullptr;
};

class ParticleManager;

struct Particle3D {
  ParticleManager* manager = nullptr;
  VisualEffectDef* definition = nullptr;
  QEN_SceneObj* object = nullptr;
  const QEN_MeshDummy* dummy = nullptr;
  uint32_t draw_flags = 0;
  QEN_Texture* texture = nullptr;  // a plane when set, else the mesh
  uint32_t physics = 0;
  int32_t draw_priority = 0;
  float life = 0;
  QEN_Mesh* mesh = nullptr;
  Vec3 angle{0, 0, 0}, angle_speed{0, 0, 0};
  Vec3 velocity{0, 0, 0}, acceleration{0, 0, 0}, position{0, 0, 0};
  Vec3 scale{0, 0, 0}, scale_speed{0, 0, 0}, scale_acceleration{0, 0, 0};
  Vec3 scale_min{0, 0, 0}, scale_max{0, 0, 0};
  ParticleColor color, color_speed, color_min, color_max;
  float restitution = 0;
  int32_t alpha_ref = 0;
  int32_t frame_index = 0, frame_counter = 0;
  float pivot_x = 0, pivot_y = 0;
};

class ParticleManager {
 public:
  ParticleManager() = default;
  ~ParticleManager();
  ParticleManager(const ParticleManager&) = delete;
  ParticleManager& operator=(const ParticleManager&) = delete;

  bool SetRenderer(Render* render) {
    render_ = render;
    return true;
  }
  // The owner answers the floor queries and, through its host, the frame time.
  void SetScene(QEN_Scene* scene) { scene_ = scene; }

  ParticleGroup* GetGroup(int32_t layer, QEN_Texture* texture);
  Particle3D* NewParticle3D(int32_t layer);
  void Update();
  void Draw(int32_t layer);
  void Clear();
  void Reset() { Clear(); }
  int32_t Count() const;
  void RemoveByDefinition(const VisualEffectDef* definition);
  void RemoveByTexture(const QEN_Texture* texture);
  void RemoveByMesh(const QEN_Mesh* mesh);
  void RemoveByObject(const QEN_SceneObj* object);

  const std::vector<ParticleGroup*>& Groups(int32_t layer) const { return groups_[layer & 7]; }
  const std::vector<Particle3D*>& Particles3D(int32_t layer) const { return particles_[layer & 7]; }

  // The steps one particle takes in dt; public so creators and tests share them.
  static void StepBillboard(Particle* p, float dt);
  void Step3D(Particle3D* p, float dt);
  // ARGB of a colour: each channel truncated and masked to 8 bits.
  static uint32_t ColorWord(const ParticleColor& color);
  // ARGB split into channels.
  static ParticleColor SplitColor(uint32_t argb);

  uint8_t paused = 0;

 private:
  template <typename DropGroup, typename DropParticle>
  void RemoveWhere(DropGroup drop_group, DropParticle drop_particle);
  float FrameTime() const;
  void DrawParticle3D(Particle3D* p);

  Render* render_ = nullptr;
  QEN_Scene* scene_ = nullptr;
  std::array<std::vector<ParticleGroup*>, kParticleLayers> groups_;
  std::array<std::vector<Particle3D*>, kParticleLayers> particles_;
};
