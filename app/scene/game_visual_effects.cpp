// The game's visual-effect emission: one burst of a definition's particles
// into its scene's particle manager. Every value is drawn from the scripts'
// random generator in a fixed order, so a seeded burst repeats exactly.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "app/scene/game_scene_objects.h"
#include "app/scene/game_scenes.h"
#include "foundation/core/log.h"
#include "foundation/maths/scalar_helpers.h"
#include "render/render_resources.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene_host.h"
#include "scene3d/visual_effect.h"

namespace {

// One burst works with this many textures at most: the plane particles pick
// among the first ones, the billboard groups of a burst fill a table this big.
constexpr size_t kEmitTextureLimit = 32;
constexpr uint32_t kBlendAddFlag = 0x1000;
constexpr int32_t kLifeFromAlpha = -1;
constexpr int32_t kLifeFromTexture = -2;
constexpr int32_t kEmitCircle = 1;
constexpr int32_t kEmitCircleWave = 2;

struct SpeedFactors {
  float x = 0, y = 0;
};

SpeedFactors FactorsOf(const VisualEffectDef& d) {
  if (d.angle == 0.0f) return {d.scale, d.scale};
  return {std::cos(d.angle) * d.angle_factor * d.scale, -(d.scale * std::sin(d.angle) * d.angle_factor)};
}

int32_t Channel(uint32_t argb, int i) { return static_cast<int32_t>((argb >> (24 - 8 * i)) & 0xFFu); }

// Alpha, red, green, blue drawn between the two words' channels.
void DrawColour(const VisualEffectDef& d, ParticleColor* out) {
  for (int i = 0; i < 4; ++i)
    out->c[i] = static_cast<float>(RandomInt(Channel(d.color_min, i), Channel(d.color_max, i)));
}

void DrawColourSpeed(const VisualEffectDef& d, ParticleColor* out) {
  for (int i = 0; i < 4; ++i) out->c[i] = RandomFloat(d.color_speed_min[i], d.color_speed_max[i]);
}

void CopyColourRange(const VisualEffectDef& d, ParticleColor* low, ParticleColor* high) {
  *low = ParticleManager::SplitColor(d.color_range_min);
  *high = ParticleManager::SplitColor(d.color_range_max);
}

Vec3 DrawVec(const Vec3& lo, const Vec3& hi) {
  const float x = RandomFloat(lo.x, hi.x);
  const float y = RandomFloat(lo.y, hi.y);
  return Vec3(x, y, RandomFloat(lo.z, hi.z));
}

// Plane particles keep square sizes unless y and z ask for their own range.
Vec3 DrawLinkedVec(const Vec3& lo, const Vec3& hi) {
  const float x = RandomFloat(lo.x, hi.x);
  const float y = lo.y <= 0.0f ? x : RandomFloat(lo.y, hi.y);
  return Vec3(x, y, lo.z <= 0.0f ? x : RandomFloat(lo.z, hi.z));
}

// The life of a particle whose colour is already drawn; texture non-null
// lets -2 mean the texture's whole animation.
float DrawLife(const VisualEffectDef& d, const ParticleColor& colour, const ParticleColor& speed,
               const QEN_Texture* texture, bool texture_life, float ftime) {
  if (d.life_min == kLifeFromAlpha) return std::fabs(colour.c[0] / speed.c[0]);
  if (d.life_min == kLifeFromTexture && texture_life)
    return static_cast<float>(texture ? texture->GetDuration() : 1u) * ftime;
  return static_cast<float>(RandomInt(d.life_min, d.life_max));
}

float EffectFrameTime(const VisualEffectDef& d) {
  return d.scene && d.scene->GetHost() ? d.scene->GetHost()->GetFrameTime() : 0.0f;
}

// What textured and mesh particles share, in the order the values are drawn
// up to the colours.
void FillCommon3D(const VisualEffectDef& d, Particle3D* p) {
  p->angle = DrawVec(d.angle_min, d.angle_max);
  p->angle_speed = DrawVec(d.angle_speed_min, d.angle_speed_max);
  p->velocity = DrawVec(d.speed_min, d.speed_max);
  p->acceleration = DrawVec(d.acc_min, d.acc_max);
  DrawColour(d, &p->color);
  DrawColourSpeed(d, &p->color_speed);
  CopyColourRange(d, &p->color_min, &p->color_max);
}

void FillTail3D(const VisualEffectDef& d, const Vec3& position, Particle3D* p) {
  p->scale_min = d.size_range_min;
  p->scale_max = d.size_range_max;
  p->physics = static_cast<uint32_t>(d.physics);
  p->restitution = d.restitution;
  p->position = Vec3(position.x + d.gen_offset.x, position.y + d.gen_offset.y, position.z + d.gen_offset.z);
  p->alpha_ref = d.alpha_ref;
}

// In 64 bits: a script's count times a drawn number must not overflow.
int64_t DrawCount(const VisualEffectDef& d, int32_t count) {
  return static_cast<int64_t>(RandomInt(d.gen_min, d.gen_max)) * count;
}

void EmitPlanes(VisualEffectDef* d, ParticleManager* manager, const Vec3& position, int32_t count) {
  const int64_t n = DrawCount(*d, count);
  const auto textures = static_cast<int32_t>(std::min(d->textures.size(), kEmitTextureLimit));
  const float ftime = EffectFrameTime(*d);
  for (int64_t i = 0; i < n; ++i) {
    Particle3D* p = manager->NewParticle3D(d->layer);
    if (!p) return;
    p->definition = d;
    p->texture = d->textures[static_cast<size_t>(RandomInt(0, textures - 1))];
    // A slot a script emptied draws nothing and has nothing to update.
    if (p->texture) p->texture->Update();
    p->object = d->object;
    p->dummy = d->dummy;
    p->draw_flags = d->draw_flags;
    p->draw_priority = d->draw_priority;
    FillCommon3D(*d, p);
    p->life = DrawLife(*d, p->color, p->color_speed, p->texture, true, ftime);
    p->scale = DrawLinkedVec(d->size_min, d->size_max);
    p->scale_speed = DrawLinkedVec(d->size_speed_min, d->size_speed_max);
    p->scale_acceleration = DrawLinkedVec(d->size_acc_min, d->size_acc_max);
    FillTail3D(*d, position, p);
    p->pivot_x = d->pivot_x;
    p->pivot_y = d->pivot_y;
  }
}

// The emitter point of the next billboard; circling shapes move on by one
// step per particle, and the definition keeps where they are.
Vec3 NextEmitterPoint(VisualEffectDef* d, const Vec3& position) {
  Vec3 at = position;
  if (d->gen_type != kEmitCircle && d->gen_type != kEmitCircleWave) return at;
  const float s = d->scale;
  at.x += std::cos(d->gen_angle.x) * d->gen_radius.x * s;
  at.y += std::sin(d->gen_angle.y) * d->gen_radius.y * s;
  d->gen_angle.x += d->gen_angle_step.x;
  d->gen_angle.y += d->gen_angle_step.y;
  if (d->gen_type == kEmitCircleWave) {
    at.z += std::sin(d->gen_angle.z) * d->gen_radius.z * s;
    d->gen_angle.z += d->gen_angle_step.z;
  }
  return at;
}

void FillBillboard(VisualEffectDef* d, const Vec3& position, const SpeedFactors& factors, Particle* p) {
  const float s = d->scale;
  p->draw_flags = d->draw_flags | (d->blend_mode != 0 ? kBlendAddFlag : 0u);
  p->angle = RandomFloat(d->angle_min.x, d->angle_max.x);
  p->angle_speed = RandomFloat(d->angle_speed_min.x, d->angle_speed_max.x);
  const Vec3 acc = DrawVec(d->acc_min, d->acc_max);
  p->acceleration = Vec3(acc.x * s, acc.y * s, acc.z * s);
  DrawColour(*d, &p->color);
  DrawColourSpeed(*d, &p->color_speed);
  p->life = DrawLife(*d, p->color, p->color_speed, nullptr, false, 0.0f);
  p->size = RandomFloat(d->size_min.x, d->size_max.x) * s;
  p->size_speed = RandomFloat(d->size_speed_min.x, d->size_speed_max.x) * s;
  p->size_acceleration = RandomFloat(d->size_acc_min.x, d->size_acc_max.x) * s;
  p->orbit_angle = RandomFloat(d->orbit_angle_min, d->orbit_angle_max);
  p->orbit_radius_x = RandomFloat(d->orbit_radius_x_min, d->orbit_radius_x_max) * s;
  p->orbit_radius_y = RandomFloat(d->orbit_radius_y_min, d->orbit_radius_y_max) * s;
  p->orbit_angle_speed = RandomFloat(d->orbit_speed_min, d->orbit_speed_max);
  const Vec3 speed = DrawVec(d->speed_min, d->speed_max);
  p->velocity = Vec3(speed.x * s, speed.y * s, speed.z * s);
  CopyColourRange(*d, &p->color_min, &p->color_max);
  p->alpha_hold = d->alpha_hold;
  p->size_hold = d->size_hold;
  p->size_min = d->size_limit_min * s;
  p->size_max = d->size_limit_max * s;
  const Vec3 at = NextEmitterPoint(d, position);
  p->centre = Vec3(at.x + d->gen_offset.x, at.y + d->gen_offset.y, at.z + d->gen_offset.z);
  p->drawn = p->centre;
  p->velocity_factor_x = factors.x;
  p->velocity_factor_y = factors.y;
}

void EmitBillboards(VisualEffectDef* d, ParticleManager* manager, const Vec3& position, int32_t count,
                    const SpeedFactors& factors) {
  // Textures past the table's end get no group and no particle.
  std::array<ParticleGroup*, kEmitTextureLimit> groups{};
  const size_t used = std::min(d->textures.size(), kEmitTextureLimit);
  for (size_t i = 0; i < used; ++i) {
    QEN_Texture* texture = d->textures[i];
    // A slot a script emptied gets no group: its turns make nothing.
    if (!texture) continue;
    texture->Update();
    ParticleGroup* group = manager->GetGroup(d->layer, texture);
    if (group) {
      group->draw_priority = d->draw_priority;
      group->object = d->object;
      group->dummy = d->dummy;
      group->definition = d;
    }
    groups[i] = group;
  }
  const int64_t n = DrawCount(*d, count);
  for (int64_t i = 0; i < n; ++i) {
    // The index survives between bursts, and the list may have shrunk since.
    const uint32_t slot = static_cast<uint32_t>(d->next_texture) % used;
    d->next_texture = static_cast<int32_t>((slot + 1) % used);
    Particle* p = groups[slot] ? groups[slot]->NewParticle() : nullptr;
    if (p) FillBillboard(d, position, factors, p);
  }
}

void EmitMeshes(VisualEffectDef* d, ParticleManager* manager, const Vec3& position, int32_t count) {
  const auto meshes = static_cast<int32_t>(d->meshes.size());
  // The bound is drawn anew before every pass.
  for (int64_t pass = 0; pass < DrawCount(*d, count); ++pass) {
    QEN_Mesh* mesh = d->meshes[static_cast<size_t>(RandomInt(0, meshes - 1))];
    if (!mesh) {
      Log("Mesh not found in _effect %s", d->name.CStr());
      continue;
    }
    Particle3D* p = manager->NewParticle3D(d->layer);
    if (!p) return;
    p->definition = d;
    p->object = d->object;
    p->dummy = d->dummy;
    p->draw_priority = d->draw_priority;
    p->mesh = mesh;
    mesh->UpdateTextures();
    FillCommon3D(*d, p);
    p->life = DrawLife(*d, p->color, p->color_speed, nullptr, false, 0.0f);
    p->scale = DrawVec(d->size_min, d->size_max);
    p->scale_speed = DrawVec(d->size_speed_min, d->size_speed_max);
    p->scale_acceleration = DrawVec(d->size_acc_min, d->size_acc_max);
    FillTail3D(*d, position, p);
  }
}

}  // namespace

void GameSceneObjects::EmitVisualEffect(VisualEffectDef* definition, const Vec3& position, int32_t count) {
  if (!definition) return;
  const SpeedFactors factors = FactorsOf(*definition);
  // Only the plain kind emits; the others stand blocked.
  if (definition->kind != 0 || !definition->scene) return;
  ParticleManager* manager = definition->scene->GetParticleManager();
  if (!manager) return;
  if (!definition->textures.empty()) {
    if (definition->draw_flags & kVisualEffectPlaneFlags)
      EmitPlanes(definition, manager, position, count);
    else
      EmitBillboards(definition, manager, position, count, factors);
  }
  if (!definition->meshes.empty()) EmitMeshes(definition, manager, position, count);
}

void GameSceneNativeHost::EmitVisualEffect(VisualEffectDef* definition, const Vec3& position, int32_t count) {
  objects_->EmitVisualEffect(definition, position, count);
}
