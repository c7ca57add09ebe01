// Particle integration, removal and drawing. Every step reads the frame time
// once; a frame time of 0 freezes everything, deaths included.
#include "scene3d/particle_manager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/maths/matrix.h"
#include "foundation/maths/scalar_helpers.h"
#include "render/render.h"
#include "render/texture/animated_texture.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene_host.h"

namespace {

void StepColor(ParticleColor* color, const ParticleColor& speed, const ParticleColor& lo, const ParticleColor& hi,
               float dt) {
  for (int i = 0; i < 4; ++i) {
    float& c = color->c[i];
    c += speed.c[i] * dt;
    if (c < lo.c[i])
      c = lo.c[i];
    else if (c > hi.c[i])
      c = hi.c[i];
  }
}

void AddScaled(Vec3* a, const Vec3& b, float s) {
  a->x += b.x * s;
  a->y += b.y * s;
  a->z += b.z * s;
}

Vec3 Plus(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }

float ClampComponent(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The texture a particle shows now: a frame of an animated key, advanced by
// the particle's own counter so particles sharing one animation play apart.
QEN_Texture* CurrentFrame(QEN_Texture* key, int32_t* index, int32_t* counter) {
  if (!key || !key->IsAnimated()) return key;
  QEN_AniTexture* animation = dynamic_cast<QEN_AniTexture*>(key);
  if (!animation)
    if (auto* ref = dynamic_cast<QEN_AniTextureRef*>(key)) animation = ref->animation;
  if (!animation || !animation->frames || animation->frameCount == 0) return key;
  if (*index < 0 || static_cast<uint32_t>(*index) >= animation->frameCount) *index = 0;
  const QEN_AniTexture::Frame& frame = animation->frames[*index];
  if (static_cast<uint32_t>(*counter) < frame.duration) {
    ++*counter;
  } else {
    *counter = 0;
    const uint32_t next = static_cast<uint32_t>(*index) + 1;
    *index = static_cast<int32_t>(next < animation->frameCount ? next : animation->loopFrame);
  }
  return frame.texture;
}

template <typename T>
void FreeAll(std::vector<T*>& list) {
  for (T* item : list) delete item;
  list.clear();
}

}  // namespace

ParticleGroup::~ParticleGroup() {
  for (Particle* p : particles) delete p;
}

Particle* ParticleGroup::NewParticle() {
  auto* p = new (std::nothrow) Particle();
  if (p) particles.push_back(p);
  return p;
}

ParticleManager::~ParticleManager() { Clear(); }

float ParticleManager::FrameTime() const {
  SceneHost* host = scene_ ? scene_->GetHost() : nullptr;
  return host ? host->GetFrameTime() : 0.0f;
}

ParticleGroup* ParticleManager::GetGroup(int32_t layer, QEN_Texture* texture) {
  auto& list = groups_[layer & 7];
  for (ParticleGroup* group : list)
    if (group->texture == texture) return group;
  auto* group = new (std::nothrow) ParticleGroup();
  if (!group) return nullptr;
  group->texture = texture;
  list.push_back(group);
  return group;
}

Particle3D* ParticleManager::NewParticle3D(int32_t layer) {
  auto* p = new (std::nothrow) Particle3D();
  if (!p) return nullptr;
  p->manager = this;
  particles_[layer & 7].push_back(p);
  return p;
}

void ParticleManager::StepBillboard(Particle* p, float dt) {
  p->drawn = p->centre;
  if (p->orbit_radius_x != 0.0f) p->drawn.x += std::cos(p->orbit_angle) * p->orbit_radius_x;
  if (p->orbit_radius_y != 0.0f) p->drawn.y += std::sin(p->orbit_angle) * p->orbit_radius_y;
  p->centre.x += p->velocity_factor_x * p->velocity.x * dt;
  p->centre.y += p->velocity_factor_y * p->velocity.y * dt;
  p->centre.z += p->velocity.z * dt;
  AddScaled(&p->velocity, p->acceleration, dt);
  StepColor(&p->color, p->color_speed, p->color_min, p->color_max, dt);
  if (p->alpha_hold != 0.0f && p->color.c[0] == p->color_max.c[0]) {
    p->alpha_hold -= dt;
    if (p->alpha_hold <= 0.0f) {
      p->alpha_hold = 0.0f;
      p->color_speed.c[0] = -p->color_speed.c[0];
    }
  }
  p->size += p->size_speed * dt;
  p->size_speed += p->size_acceleration * dt;
  if (p->size < p->size_min)
    p->size = p->size_min;
  else if (p->size_max > 0.0f && p->size > p->size_max)
    p->size = p->size_max;
  if (p->size_hold != 0.0f && p->size == p->size_max) {
    p->size_hold -= dt;
    if (p->size_hold <= 0.0f) {
      p->size_hold = 0.0f;
      p->size_speed = -p->size_speed;
    }
  }
  p->angle += p->angle_speed * dt;
  p->orbit_angle += p->orbit_angle_speed * dt;
  p->life -= dt;
}

void ParticleManager::Step3D(Particle3D* p, float dt) {
  AddScaled(&p->position, p->velocity, dt);
  AddScaled(&p->velocity, p->acceleration, dt);
  AddScaled(&p->scale, p->scale_speed, dt);
  AddScaled(&p->scale_speed, p->scale_acceleration, dt);
  p->scale.x = ClampComponent(p->scale.x, p->scale_min.x, p->scale_max.x);
  p->scale.y = ClampComponent(p->scale.y, p->scale_min.y, p->scale_max.y);
  p->scale.z = ClampComponent(p->scale.z, p->scale_min.z, p->scale_max.z);
  AddScaled(&p->angle, p->angle_speed, dt);
  StepColor(&p->color, p->color_speed, p->color_min, p->color_max, dt);
  p->life -= dt;
  if (!(p->physics & kParticlePhysics)) return;
  if ((p->physics & kParticleCheckFloor) && scene_) {
    Vec3 floor, normal;
    if (scene_->GetFloorZ(p->position, p->scale.z * 50.0f, &floor, &normal, true, false, false) &&
        p->position.z <= floor.z) {
      p->position.z = floor.z;
      // Dividing by a restitution of 0 or less would throw the particle to
      // infinity or flip it into the floor: such a particle comes to rest.
      if (std::fabs(p->acceleration.z) <= 0.01f || !(p->restitution > 0.0f)) {
        p->velocity = p->angle_speed = p->acceleration = Vec3(0, 0, 0);
      } else {
        const float r = p->restitution;
        p->velocity.z = -(p->velocity.z / r);
        p->velocity.x *= RandomFloat(-1.0f, 1.0f);
        p->acceleration.x /= r;
        p->acceleration.y /= r;
        p->velocity.y *= RandomFloat(-1.0f, 1.0f);
        p->angle_speed = Vec3(-(p->angle_speed.x / r), -(p->angle_speed.y / r), -(p->angle_speed.z / r));
      }
    }
  }
  if (p->physics & kParticleAngleAsDir) p->angle_speed = p->velocity;
}

void ParticleManager::Update() {
  if (paused) return;
  for (int layer = 0; layer < kParticleLayers; ++layer) {
    auto& groups = groups_[layer];
    for (size_t g = groups.size(); g-- > 0;) {
      ParticleGroup* group = groups[g];
      for (Particle* p : group->particles) StepBillboard(p, FrameTime());
      auto dead = std::remove_if(group->particles.begin(), group->particles.end(), [](Particle* p) {
        if (p->life > 0.0f) return false;
        delete p;
        return true;
      });
      group->particles.erase(dead, group->particles.end());
      if (group->particles.empty()) {
        delete group;
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
      }
    }
    auto& list = particles_[layer];
    for (Particle3D* p : list) Step3D(p, FrameTime());
    auto dead = std::remove_if(list.begin(), list.end(), [](Particle3D* p) {
      if (p->life > 0.0f) return false;
      delete p;
      return true;
    });
    list.erase(dead, list.end());
  }
}

uint32_t ParticleManager::ColorWord(const ParticleColor& color) {
  auto channel = [&](int i) { return static_cast<uint32_t>(TruncateToInt(color.c[i])) & 0xffu; };
  return channel(0) << 24 | channel(1) << 16 | channel(2) << 8 | channel(3);
}

ParticleColor ParticleManager::SplitColor(uint32_t argb) {
  ParticleColor color;
  for (int i = 0; i < 4; ++i) color.c[i] = static_cast<float>((argb >> (24 - 8 * i)) & 0xffu);
  return color;
}

void ParticleManager::Draw(int32_t layer) {
  if (!render_ || !render_->Context().camera) return;
  for (ParticleGroup* group : groups_[layer & 7]) {
    Vec3 offset(0, 0, 0);
    if (group->object) offset = group->object->GetDummyPosition(group->dummy);
    for (Particle* p : group->particles) {
      QEN_Texture* texture = CurrentFrame(group->texture, &p->frame_index, &p->frame_counter);
      const Vec3 at = Plus(p->drawn, offset);
      const float position[3] = {at.x, at.y, at.z};
      render_->Draw().Plane(texture, position, p->size, p->size, p->angle, ColorWord(p->color), 0, 0, 1, 1,
                            group->draw_priority, p->draw_flags | kParticleDrawFlag, group->pivot_x, group->pivot_y);
    }
  }
  const uint32_t saved_alpha_ref = render_->Options().alphaRef;
  for (Particle3D* p : particles_[layer & 7]) DrawParticle3D(p);
  render_->Options().alphaRef = saved_alpha_ref;
}

void ParticleManager::DrawParticle3D(Particle3D* p) {
  Vec3 at = p->position;
  if (p->object) at = Plus(at, p->object->GetDummyPosition(p->dummy));
  if (p->texture) {
    QEN_Texture* texture = CurrentFrame(p->texture, &p->frame_index, &p->frame_counter);
    const float position[3] = {at.x, at.y, at.z};
    render_->Draw().Plane(texture, position, p->scale.x, p->scale.y, p->angle.x, ColorWord(p->color), 0, 0, 1, 1,
                          p->draw_priority, p->draw_flags | kParticleDrawFlag, p->pivot_x, p->pivot_y);
    return;
  }
  if (!p->mesh) return;
  // Scaling, then the turn and the place multiplied onto it: each step
  // builds on the matrix so far.
  Matrix world;
  Matrix::SetScaling(p->scale, &world);
  Matrix::RotateEuler(p->angle.x, p->angle.y, p->angle.z, &world);
  Matrix::Translate(at, &world);
  render_->SetWorldMatrix(world, true);
  render_->Options().alphaRef = static_cast<uint32_t>(p->alpha_ref);
  render_->Draw().SceneObj(p->mesh, ColorWord(p->color), nullptr, p->draw_flags);
}

void ParticleManager::Clear() {
  for (auto& list : groups_) FreeAll(list);
  for (auto& list : particles_) FreeAll(list);
}

int32_t ParticleManager::Count() const {
  size_t n = 0;
  for (const auto& list : groups_)
    for (const ParticleGroup* group : list) n += group->particles.size();
  for (const auto& list : particles_) n += list.size();
  return static_cast<int32_t>(n);
}

template <typename DropGroup, typename DropParticle>
void ParticleManager::RemoveWhere(DropGroup drop_group, DropParticle drop_particle) {
  for (auto& list : groups_) {
    auto end = std::remove_if(list.begin(), list.end(), [&](ParticleGroup* g) {
      if (!drop_group(g)) return false;
      delete g;
      return true;
    });
    list.erase(end, list.end());
  }
  for (auto& list : particles_) {
    auto end = std::remove_if(list.begin(), list.end(), [&](Particle3D* p) {
      if (!drop_particle(p)) return false;
      delete p;
      return true;
    });
    list.erase(end, list.end());
  }
}

void ParticleManager::RemoveByDefinition(const VisualEffectDef* definition) {
  RemoveWhere([&](const ParticleGroup* g) { return g->definition == definition; },
              [&](const Particle3D* p) { return p->definition == definition; });
}

void ParticleManager::RemoveByTexture(const QEN_Texture* texture) {
  RemoveWhere([&](const ParticleGroup* g) { return g->texture == texture; },
              [&](const Particle3D* p) { return p->texture == texture; });
}

void ParticleManager::RemoveByMesh(const QEN_Mesh* mesh) {
  RemoveWhere([](const ParticleGroup*) { return false; }, [&](const Particle3D* p) { return p->mesh == mesh; });
}

void ParticleManager::RemoveByObject(const QEN_SceneObj* object) {
  RemoveWhere([&](const ParticleGroup* g) { return g->object == object; },
              [&](const Particle3D* p) { return p->object == object; });
}
