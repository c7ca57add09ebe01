// A visual-effect definition: what particles an emission makes (textures or
// meshes), how many, where they start and the random ranges of their motion,
// size, colour, life and physics. Definitions belong to a scene, are shared by
// name and counted by reference; the last release frees one.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "foundation/maths/vector.h"

class QEN_Mesh;
class QEN_Scene;
class QEN_SceneObj;
class QEN_Texture;
struct QEN_MeshDummy;

// The check word a definition carries, as scripts and files know it.
constexpr uint64_t kVisualEffectKind = 0x800000;
// Handles of definitions resolve under a pair of bits of their own: the check
// word's bit is shared with other kinds' masks.
constexpr uint64_t kVisualEffectTypeMask = (1ull << 23) | (1ull << 37);

constexpr int32_t VE_BLEND_NORMAL = 0, VE_BLEND_ADD = 8;
// Draw flags that make textured particles planes instead of billboards.
constexpr uint32_t kVisualEffectPlaneFlags = 0x9C0;
constexpr uint32_t kVisualEffectDefaultDrawFlags = 0x800;
constexpr float kVisualEffectScaleRangeMax = 100000.0f;

struct VisualEffectDef {
  VisualEffectDef() : handle(HandleRegister(this, kVisualEffectTypeMask)) {}
  ~VisualEffectDef() { HandleUnregister(handle); }
  VisualEffectDef(const VisualEffectDef&) = delete;
  VisualEffectDef& operator=(const VisualEffectDef&) = delete;

  uint64_t type_mask = kVisualEffectKind;
  int32_t references = 1;
  QEN_Scene* scene = nullptr;
  int32_t kind = 0;
  QEN_String name;
  int32_t layer = 0;
  int32_t draw_priority = 0;
  std::vector<QEN_Texture*> textures;
  std::vector<QEN_Mesh*> meshes;
  QEN_SceneObj* object = nullptr;
  int32_t dummy_index = -1;  // none until a script picks one
  const QEN_MeshDummy* dummy = nullptr;
  int32_t blend_mode = 0;
  uint32_t draw_flags = kVisualEffectDefaultDrawFlags;
  int32_t gen_min = 0, gen_max = 0;
  int32_t gen_type = 0;
  Vec3 gen_offset{0, 0, 0}, gen_angle{0, 0, 0}, gen_angle_step{0, 0, 0}, gen_radius{0, 0, 0};
  float scale = 1.0f;
  float angle = -1.0f;
  float angle_factor = 1.0f;
  float pivot_x = 0, pivot_y = 0;
  int32_t next_texture = 0;
  Vec3 speed_min{0, 0, 0}, speed_max{0, 0, 0};
  Vec3 acc_min{0, 0, 0}, acc_max{0, 0, 0};
  Vec3 size_min{0, 0, 0}, size_max{0, 0, 0};
  Vec3 size_acc_min{0, 0, 0}, size_acc_max{0, 0, 0};
  Vec3 size_speed_min{0, 0, 0}, size_speed_max{0, 0, 0};
  Vec3 size_range_min{0, 0, 0};
  Vec3 size_range_max{kVisualEffectScaleRangeMax, kVisualEffectScaleRangeMax, kVisualEffectScaleRangeMax};
  uint32_t color_range_min = 0, color_range_max = 0xFFFFFFFFu;
  uint32_t color_min = 0xFFFFFFFFu, color_max = 0xFFFFFFFFu;
  float color_speed_min[4] = {0, 0, 0, 0}, color_speed_max[4] = {0, 0, 0, 0};
  Vec3 angle_min{0, 0, 0}, angle_max{0, 0, 0};
  Vec3 angle_speed_min{0, 0, 0}, angle_speed_max{0, 0, 0};
  float orbit_angle_min = 0, orbit_angle_max = 0;
  float orbit_radius_x_min = 0, orbit_radius_x_max = 0;
  float orbit_radius_y_min = 0, orbit_radius_y_max = 0;
  float orbit_speed_min = 0, orbit_speed_max = 0;
  float alpha_hold = 0;
  float size_hold = 0;
  float size_limit_min = 0, size_limit_max = 0;
  int32_t life_min = 0, life_max = 0;
  int32_t physics = 0;
  float restitution = 0;
  int32_t alpha_ref = 1;

  EngineHandle handle = 0;
};
