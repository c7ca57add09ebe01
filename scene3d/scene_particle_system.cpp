// The particle system's emission: every move draws its emission count of
// billboards from the emitter's bounds, in a fixed order of draws so that a
// seeded generator gives the same particles every run.
#include "scene3d/scene_particle_system.h"

#include "foundation/maths/scalar_helpers.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_scene.h"
#include "script/runtime/qen_script_object.h"

namespace {

float EmitterRand(float lo, float hi) { return RandomFloat(lo, hi); }

Vec3 EmitterRand(const Vec3& lo, const Vec3& hi) {
  const float x = RandomFloat(lo.x, hi.x);
  const float y = RandomFloat(lo.y, hi.y);
  const float z = RandomFloat(lo.z, hi.z);
  return Vec3(x, y, z);
}

float EmitterByte(uint32_t lo, uint32_t hi, int shift) {
  return static_cast<float>(
      RandomInt(static_cast<int32_t>((lo >> shift) & 255u), static_cast<int32_t>((hi >> shift) & 255u)));
}

uint32_t EmitterColour(const QEN_ScriptObject& script, const char* const names[4]) {
  uint32_t argb = 0;
  for (int i = 0; i < 4; ++i)
    argb = argb << 8 | (static_cast<uint32_t>(script.GetPropertyInt(QEN_String(names[i]), 0)) & 255u);
  return argb;
}

}  // namespace

void SceneParticleSystem::Move() {
  script_.Move();
  if (!scene_) return;
  ParticleGroup* group = scene_->GetParticleManager()->GetGroup(priority_, texture_);
  if (!group) return;
  group->draw_priority = priority_;
  for (int32_t i = 0; i < emission_count_; ++i)
    if (Particle* p = group->NewParticle()) FillParticle(p);
}

void SceneParticleSystem::FillParticle(Particle* p) const {
  p->draw_flags = 0;
  p->angle = EmitterRand(angle_min_, angle_max_);
  p->angle_speed = EmitterRand(angle_speed_min_, angle_speed_max_);
  p->acceleration = EmitterRand(acceleration_min_, acceleration_max_);
  for (int c = 0; c < 4; ++c) p->color.c[c] = EmitterByte(colour_min_, colour_max_, 24 - 8 * c);
  for (int c = 0; c < 4; ++c) p->color_speed.c[c] = EmitterRand(colour_speed_[2 * c], colour_speed_[2 * c + 1]);
  p->life = static_cast<float>(RandomInt(life_min_, life_max_));
  const Vec3 offset = EmitterRand(offset_min_, offset_max_);
  p->centre = Vec3(centre_.x + offset.x, centre_.y + offset.y, centre_.z + offset.z);
  p->orbit_angle = EmitterRand(orbit_angle_min_, orbit_angle_max_);
  p->orbit_radius_x = EmitterRand(orbit_radius_x_min_, orbit_radius_x_max_);
  p->orbit_radius_y = EmitterRand(orbit_radius_y_min_, orbit_radius_y_max_);
  p->orbit_angle_speed = EmitterRand(orbit_speed_min_, orbit_speed_max_);
  p->size = EmitterRand(size_min_, size_max_);
  p->size_speed = EmitterRand(size_speed_min_, size_speed_max_);
  p->velocity = EmitterRand(velocity_min_, velocity_max_);
  // Left at 0 these would hold every particle to motion along z.
  p->velocity_factor_x = p->velocity_factor_y = 1.0f;
  p->drawn = p->centre;
  p->color_min = ParticleColor{};
  p->color_max = ParticleColor{{255, 255, 255, 255}};
  p->size_min = p->size_max = 0.0f;
}

void SceneParticleSystem::ReadEmitter(const QEN_ScriptObject& script) {
  const struct {
    const char* name;
    float* field;
  } floats[] = {
      {"POSANGLEMIN", &orbit_angle_min_},
      {"POSANGLEMAX", &orbit_angle_max_},
      {"POSRADIUSXMIN", &orbit_radius_x_min_},
      {"POSRADIUSXMAX", &orbit_radius_x_max_},
      {"POSRADIUSYMIN", &orbit_radius_y_min_},
      {"POSRADIUSYMAX", &orbit_radius_y_max_},
      {"POSANGLESPEEDMIN", &orbit_speed_min_},
      {"POSANGLESPEEDMAX", &orbit_speed_max_},
      {"OFFXMIN", &offset_min_.x},
      {"OFFYMIN", &offset_min_.y},
      {"OFFZMIN", &offset_min_.z},
      {"OFFXMAX", &offset_max_.x},
      {"OFFYMAX", &offset_max_.y},
      {"OFFZMAX", &offset_max_.z},
      {"ANGLEMIN", &angle_min_},
      {"ANGLEMAX", &angle_max_},
      {"ANGLESPEEDMIN", &angle_speed_min_},
      {"ANGLESPEEDMAX", &angle_speed_max_},
      {"SPEEDXMIN", &velocity_min_.x},
      {"SPEEDYMIN", &velocity_min_.y},
      {"SPEEDZMIN", &velocity_min_.z},
      // The x maximum comes from the y property, as scene files have it.
      {"SPEEDYMAX", &velocity_max_.x},
      {"SPEEDYMAX", &velocity_max_.y},
      {"SPEEDZMAX", &velocity_max_.z},
      {"ACCXMIN", &acceleration_min_.x},
      {"ACCXMAX", &acceleration_max_.x},
      {"ACCYMIN", &acceleration_min_.y},
      {"ACCYMAX", &acceleration_max_.y},
      {"ACCZMIN", &acceleration_min_.z},
      {"ACCZMAX", &acceleration_max_.z},
      {"COLORSPEEDAMIN", &colour_speed_[0]},
      {"COLORSPEEDAMAX", &colour_speed_[1]},
      {"COLORSPEEDRMIN", &colour_speed_[2]},
      {"COLORSPEEDRMAX", &colour_speed_[3]},
      {"COLORSPEEDGMIN", &colour_speed_[4]},
      {"COLORSPEEDGMAX", &colour_speed_[5]},
      {"COLORSPEEDBMIN", &colour_speed_[6]},
      {"COLORSPEEDBMAX", &colour_speed_[7]},
      {"RADIUSMIN", &size_min_},
      {"RADIUSMAX", &size_max_},
      {"RADIUSSPEEDMIN", &size_speed_min_},
      {"RADIUSSPEEDMAX", &size_speed_max_},
  };
  for (const auto& f : floats) *f.field = script.GetPropertyFloat(QEN_String(f.name), 0.0f);
  life_min_ = script.GetPropertyInt(QEN_String("LIFEMIN"), 0);
  life_max_ = script.GetPropertyInt(QEN_String("LIFEMAX"), 0);
  emission_count_ = script.GetPropertyInt(QEN_String("MAX"), 0);
  priority_ = static_cast<uint8_t>(script.GetPropertyInt(QEN_String("PRIORITY"), 0));
  static const char* const kMinimum[4] = {"COLORAMIN", "COLORRMIN", "COLORGMIN", "COLORBMIN"};
  static const char* const kMaximum[4] = {"COLORAMAX", "COLORRMAX", "COLORGMAX", "COLORBMAX"};
  colour_min_ = EmitterColour(script, kMinimum);
  colour_max_ = EmitterColour(script, kMaximum);
  QEN_String name;
  script.GetPropertyString(name, QEN_String("TEXNAME"), QEN_String());
  if (!name.IsEmpty()) texture_ = LoadTexture(name, 0, nullptr);
}
