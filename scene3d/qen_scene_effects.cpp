// The scene's effects: its particle manager, its footprints (fitted to the
// floor, aged, faded, grown and drawn here) and its visual-effect definitions
// (shared by name, freed with their last reference).
#include <algorithm>
#include <cmath>

#include "foundation/core/log.h"
#include "foundation/maths/scalar_helpers.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/footprint.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene_host.h"
#include "scene3d/visual_effect.h"

ParticleManager* QEN_Scene::GetParticleManager() {
  if (!particles_) {
    particles_ = std::make_unique<ParticleManager>();
    particles_->SetRenderer(render_);
    particles_->SetScene(this);
  }
  return particles_.get();
}

// --- Footprints

void QEN_Scene::AddFootPrint(int32_t, FootPrint* footprint) {
  if (!footprint) return;
  if (footprint->growth == 0.0f) UpdateFootPrint(footprint);
  footprints_.push_back(footprint);
}

bool QEN_Scene::UpdateFootPrint(FootPrint* f) {
  const uint32_t n = f->subdivisions ? f->subdivisions : 1;
  const float step = f->size * (1.0f / static_cast<float>(n)), half = f->size * 0.5f;
  const float c = std::cos(f->angle), s = std::sin(f->angle);
  const float reach = TopMaster()->floor_search_height_;
  // A vertex without a floor keeps the height last found; before the first
  // floor that is the footprint's own height.
  Vec3 found(f->position.x, f->position.y, f->position.z);
  Vec3 normal;
  const uint32_t side = n + 1;
  for (uint32_t i = 0; i < side && static_cast<size_t>(i) * side < f->vertices.size(); ++i)
    for (uint32_t j = 0; j < side; ++j) {
      const float lx = static_cast<float>(j) * step - half, ly = static_cast<float>(i) * step - half;
      RenderVertexSimple& v = f->vertices[static_cast<size_t>(i) * side + j];
      v.x = lx * c - ly * s + f->position.x;
      v.y = ly * c + lx * s + f->position.y;
      Vec3 out;
      if (GetFloorZ(Vec3(v.x, v.y, f->position.z), reach, &out, &normal, true, false, true)) found = out;
      v.z = found.z + f->height_offset;
    }
  return true;
}

void QEN_Scene::UpdateFootPrints() {
  const float t = host_ ? host_->GetFrameTime() : 0.0f;
  for (size_t k = footprints_.size(); k-- > 0;) {
    FootPrint* f = footprints_[k];
    if (f->life > 0.0f) {
      f->life -= t;
      if (f->life <= 0.0f) {
        footprints_.erase(footprints_.begin() + static_cast<std::ptrdiff_t>(k));
        delete f;
        continue;
      }
    } else if (f->alpha >= 0.0f) {
      if (f->fade != 0.0f) {
        f->alpha -= t * f->fade;
        if (f->alpha <= 0.0f) {
          footprints_.erase(footprints_.begin() + static_cast<std::ptrdiff_t>(k));
          delete f;
          continue;
        }
      }
      if (static_cast<float>(f->color >> 24) != f->alpha) {
        f->color = (f->color & 0x00FFFFFFu) | ((static_cast<uint32_t>(TruncateToInt(f->alpha)) & 0xFFu) << 24);
        const uint32_t device = Render::ToDeviceColor(f->color);
        for (RenderVertexSimple& v : f->vertices) v.color = device;
      }
    }
    if (f->growth != 0.0f) {
      f->size += t * f->growth;
      UpdateFootPrint(f);
    }
  }
}

// Each footprint is drawn once a frame, in the layer its priority names.
void QEN_Scene::DrawFootPrints(int32_t layer) {
  if (!render_) return;
  for (FootPrint* f : footprints_) {
    if (f->draw_priority != layer) continue;
    f->color = (f->color & 0x00FFFFFFu) | ((static_cast<uint32_t>(TruncateToInt(f->alpha)) & 0xFFu) << 24);
    if (f->vertices.empty() || f->indices.empty()) continue;
    const auto count = static_cast<uint16_t>(f->indices.size());
    render_->Draw().UserPrimitive(f->texture, f->vertices.data(), static_cast<uint32_t>(f->vertices.size()),
                                  f->indices.data(), count, 4, count / 3u, f->draw_priority, 0x2000);
  }
}

void QEN_Scene::DeleteFootPrint(FootPrint* footprint) {
  auto it = std::find(footprints_.begin(), footprints_.end(), footprint);
  if (!footprint || it == footprints_.end()) {
    Log("Warning! Footprint was deleted!");
    return;
  }
  footprints_.erase(it);
  delete footprint;
}

void QEN_Scene::ClearFootPrints() {
  std::vector<FootPrint*> list;
  list.swap(footprints_);
  for (FootPrint* f : list) delete f;
}

bool QEN_Scene::HasFootPrint(const FootPrint* footprint) const {
  return footprint && std::find(footprints_.begin(), footprints_.end(), footprint) != footprints_.end();
}

// --- Visual-effect definitions

VisualEffectDef* QEN_Scene::NewVisualEffect(const QEN_String& name) {
  auto* definition = new (std::nothrow) VisualEffectDef();
  if (!definition) return nullptr;
  definition->name = name;
  definition->scene = this;
  visual_effects_.push_back(definition);
  return definition;
}

VisualEffectDef* QEN_Scene::FindVisualEffect(const QEN_String& name) {
  for (VisualEffectDef* definition : visual_effects_)
    if (definition->name == name) {
      ++definition->references;
      return definition;
    }
  return nullptr;
}

void QEN_Scene::DeleteVisualEffect(VisualEffectDef* definition) {
  if (!definition) return;
  auto it = std::find(visual_effects_.begin(), visual_effects_.end(), definition);
  if (it == visual_effects_.end()) return;  // not this scene's: nothing to release here
  if (--definition->references > 0) return;
  visual_effects_.erase(it);
  FreeVisualEffect(definition);
}

// Particles drawing its textures and meshes go before the resources do.
void QEN_Scene::FreeVisualEffect(VisualEffectDef* definition) {
  ParticleManager* particles = GetParticleManager();
  particles->RemoveByDefinition(definition);
  for (QEN_Texture* texture : definition->textures) {
    particles->RemoveByTexture(texture);
    DeleteTexture(texture);
  }
  for (QEN_Mesh* mesh : definition->meshes) {
    particles->RemoveByMesh(mesh);
    DeleteMesh(mesh);
  }
  delete definition;
}

// The scene's clear: particles and footprints first, then every definition
// with the resources it took.
void QEN_Scene::ClearEffects() {
  ClearFootPrints();
  if (particles_) particles_->Clear();
  std::vector<VisualEffectDef*> list;
  list.swap(visual_effects_);
  for (VisualEffectDef* definition : list) FreeVisualEffect(definition);
}
