// The frame's object work: which objects are seen from the centre and filed
// in the draw layers, which are moved (move radius, skip counts, pauses), the
// level of detail each draws with, and the draw of the layers by pass mask.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/geometry.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/kin_manager.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"

namespace {

// The pass an object belongs to: shadow casting, static and shadow receiving
// each take one of two bits.
int32_t PassClassBits(const QEN_SceneObj* object) {
  return (object->GetShadow() ? 0x4 : 0x8) | (object->IsStatic() ? 0x1 : 0x2) | (object->GetRecvShadow() ? 0x10 : 0x20);
}

bool InPass(int32_t mask, const QEN_SceneObj* object) {
  const int32_t bits = PassClassBits(object);
  return (mask & bits) == bits;
}

// Fading out over the band before the draw radius.
void FadeByDistance(QEN_SceneObj* object, float draw_radius) {
  if (!object->GetDepthFading()) return;
  const float range = object->depth_fade_range_;
  if (!(range > 0.0f)) return;
  const float f = (draw_radius - object->camera_distance_) / range;
  if (f >= 1.0f)
    object->SetFXTransparency(false, 255);
  else if (!(f > 0.0f))
    object->SetFXTransparency(true, 0);
  else
    object->SetFXTransparency(true, static_cast<uint8_t>(f * 255.0f));
}

// Skip counts: moved once every skip + 1 passes.
bool CountdownStep(QEN_SceneObj* object) {
  if (object->frame_skip_countdown_ != 0) {
    --object->frame_skip_countdown_;
    return false;
  }
  object->Move();
  object->frame_skip_countdown_ = object->frame_skip_;
  return true;
}

bool CountdownMove(QEN_SceneObj* object, int32_t frame) {
  if (!CountdownStep(object)) return false;
  object->last_move_frame_ = frame;
  return true;
}

// Skins the object's current LOD mesh in the pose of its current kinematic
// frame, for a draw without a vertex shader to do it.
void PoseCurrentLod(QEN_SceneObj* object) {
  QEN_Mesh* mesh = object->GetCurrentLodMesh();
  KinEntry* entry = object->kin_manager_ ? object->kin_manager_->GetCurrent() : nullptr;
  QEN_Kinematic* kinematic = entry ? entry->kinematic : nullptr;
  if (!mesh || !kinematic || mesh->GetNumBones() == 0 || kinematic->numBones != mesh->GetNumBones()) return;
  kinematic->ComputeBoneMatrices(entry->frame, mesh);
  if (kinematic->boneMatrices.size() >= mesh->GetNumBones()) mesh->ApplySkin(kinematic->boneMatrices.data(), false);
}

}  // namespace

QEN_Camera* QEN_Scene::GetFrameCamera() const {
  if (frame_camera_) return frame_camera_;
  const QEN_Scene* master = GetMaster();
  return master ? master->GetFrameCamera() : nullptr;
}

// --- Update

void QEN_Scene::FrameWork() {
  culled_count_ = tested_count_ = moved_count_ = update_count_ = 0;
  for (auto& layer : draw_layers_) layer.clear();
  current_region_ = FindFloorGroup(centre_);
  if (global_dirty_) UpdateGlobalTransform();
  const int32_t frame = render_ ? render_->GetFrameCount() : 0;

  if (QEN_SceneObj* focus = focus_object_) {
    if (focus->GetVisible() && !focus->IsDeleted()) {
      DrawLayer(focus->priority_).push_back(focus);
      focus->SetInView(true);
    }
    focus->SetCameraDistance(Distance(focus->GetPosition(), centre_));
    if (!paused_ && focus->suspended_ <= 0) {
      ++moved_count_;
      focus->last_move_frame_ = frame;
      focus->Move();
    }
  }

  if (QEN_Scene* master = GetMaster()) {
    view_projection_ = master->view_projection_;
    Vec3 corners[8], moved[8];
    GetBoxCorners(bounds_min_, bounds_max_, corners);
    for (int i = 0; i < 8; ++i) global_transform_.TransformPoint(&moved[i], corners[i]);
    in_view_ = CornersVisible(view_projection_, moved) ? 1 : 0;
  } else {
    if (QEN_Camera* camera = GetFrameCamera())
      Matrix::Multiply(&view_projection_, camera->GetViewMatrix(), camera->GetProjectionMatrix());
    ++view_stamp_;
    in_view_ = 1;
  }

  if (in_view_) {
    for (size_t i = plain_entries_.size(); i-- > 0;)
      if (i < plain_entries_.size()) MovePlainEntry(plain_entries_[i]);
    tested_count_ += static_cast<int32_t>(plain_entries_.size());
    for (size_t i = radius_entries_.size(); i-- > 0;)
      if (i < radius_entries_.size()) MoveRadiusEntry(radius_entries_[i]);
    tested_count_ += static_cast<int32_t>(radius_entries_.size());
    const bool grid = !static_cells_.empty() && static_cells_.size() == size_t(static_columns_) * static_rows_;
    if (grid) {
      const int32_t stamp = TopMaster()->view_stamp_;
      for (SceneStaticCell& cell : static_cells_) {
        Vec3 corners[8], moved[8];
        GetBoxCorners(cell.min, cell.max, corners);
        for (int i = 0; i < 8; ++i) global_transform_.TransformPoint(&moved[i], corners[i]);
        if (!CornersVisible(view_projection_, moved)) continue;
        for (size_t i = 0; i < cell.objects.size(); ++i) {
          QEN_SceneObj* object = cell.objects[i];
          if (object->processed_stamp_ == stamp) continue;  // met in an earlier cell
          object->processed_stamp_ = stamp;
          MoveStaticObject(object);
          ++tested_count_;
        }
      }
    } else {
      for (size_t i = static_list_.size(); i-- > 0;)
        if (i < static_list_.size()) MoveStaticObject(static_list_[i]);
      tested_count_ += static_cast<int32_t>(static_list_.size());
    }
    ++update_count_;
  }

  if (!paused_) {
    for (size_t i = sky_objects_.size(); i-- > 0;) {
      QEN_SceneObj* sky = sky_objects_[i];
      if (sky->IsDeleted()) continue;
      ++moved_count_;
      if (sky->frame_skip_countdown_ != 0) {
        --sky->frame_skip_countdown_;
        continue;
      }
      sky->last_move_frame_ = frame;
      sky->Move();
      sky->frame_skip_countdown_ = sky->frame_skip_;
    }
    ParticleManager* particles = GetParticleManager();
    particles->Update();
    if (!particles->paused) UpdateFootPrints();
  }
  if (focus_object_ && focus_object_->IsDeleted()) focus_object_ = nullptr;
}

void QEN_Scene::MoveStaticObject(QEN_SceneObj* object) {
  if (!object || !object->GetVisible() || object->IsDeleted()) return;
  const float draw_radius = GetDrawRadius();
  if (object->GetClipping()) {
    if (object->UpdateCameraDistance(centre_) > draw_radius)
      object->SetInView(false);
    else
      object->UpdateVisibility(view_projection_);
  } else {
    object->SetCameraDistance(0.0f);
    object->SetInView(true);
  }
  // Out of view, a shadow caster is still filed and moved for its shadow.
  if (!object->IsInView() && !object->GetShadow()) {
    ++culled_count_;
    return;
  }
  FadeByDistance(object, draw_radius);
  DrawLayer(object->priority_).push_back(object);
  if (paused_) return;
  const float radius = object->move_radius_ != 0.0f ? object->move_radius_ : GetMoveRadius();
  const bool within = object->suspended_ == 0 && object->camera_distance_ <= radius;
  const int32_t frame = render_ ? render_->GetFrameCount() : 0;
  QEN_SceneObj* companion = object->GetCompanion();
  if (companion && companion->companion_move_frame_ != frame) {
    if (within) CountdownStep(companion);
    companion->companion_move_frame_ = frame;
  }
  if (within && CountdownMove(object, frame)) ++moved_count_;
}

void QEN_Scene::MovePlainEntry(SceneDynamicEntry* entry) {
  QEN_SceneObj* object = entry ? entry->object : nullptr;
  if (!object || object->IsDeleted()) return;
  const float draw_radius = GetDrawRadius();
  const float distance = object->UpdateCameraDistance(centre_);
  bool in_view;
  if (object->GetClipping())
    in_view = distance <= draw_radius && object->UpdateVisibility(view_projection_) && object->GetVisible();
  else
    in_view = object->GetVisible();
  object->SetInView(in_view);
  if (in_view) {
    FadeByDistance(object, draw_radius);
    DrawLayer(object->priority_).push_back(object);
  } else {
    ++culled_count_;
  }
  const int32_t mode = entry->move_mode;
  if (paused_ || mode == OM_NEVER || object->suspended_ != 0) return;
  if (!(mode & OM_ALWAYS)) {
    if ((mode & OM_SHOW) && !in_view) return;
    if ((mode & OM_VISIBLE) && !object->GetVisible()) return;
    if ((mode & OM_RADIUS) && distance > object->move_radius_) return;
  }
  const float radius = object->move_radius_ != 0.0f ? object->move_radius_ : GetMoveRadius();
  if (distance > radius) return;
  if (CountdownMove(object, render_ ? render_->GetFrameCount() : 0)) ++moved_count_;
}

void QEN_Scene::MoveRadiusEntry(SceneDynamicEntry* entry) {
  QEN_SceneObj* object = entry ? entry->object : nullptr;
  if (!object || object->IsDeleted()) return;
  const Vec3 position = object->GetPosition();
  const int32_t frame = render_ ? render_->GetFrameCount() : 0;
  if (object->GetVisible() && SpheresOverlap(position, object->move_radius_, centre_, GetDrawRadius())) {
    object->UpdateCameraDistance(centre_);
    bool in_view = true;
    if (object->GetClipping())
      in_view = object->UpdateVisibility(view_projection_);
    else
      object->SetInView(true);
    if (in_view)
      DrawLayer(object->priority_).push_back(object);
    else
      ++culled_count_;
  } else {
    ++culled_count_;
  }
  if (!paused_ && entry->move_mode != 0 && object->suspended_ == 0 &&
      SpheresOverlap(position, object->move_radius_, centre_, GetMoveRadius())) {
    CountdownMove(object, frame);  // radius entries are not counted as moved
    return;
  }
  object->last_move_frame_ = frame;
}

bool QEN_Scene::SelectLod(QEN_SceneObj* object) {
  if (!object) return false;
  bool drawn = object->IsInView();
  bool apply = false;
  uint32_t lod = 0;
  {
    CriticalSectionLock guard(object->lod_lock_);
    const uint32_t count = object->lods_ ? object->lod_count_ : 0;
    if (count > 0) {
      const float distance = object->camera_distance_;
      auto beyond = [&](uint32_t i) { return object->lods_[i].distance >= 0.0f && object->lods_[i].distance < distance; };
      const int32_t forced = TopMaster()->forced_lod_;
      lod = object->current_lod_;
      apply = true;
      if (object->fixed_lod_ != -1) {
        if (object->fixed_lod_ >= 0 && static_cast<uint32_t>(object->fixed_lod_) < count)
          lod = static_cast<uint32_t>(object->fixed_lod_);
      } else if (forced == -1) {
        lod = count;
        for (uint32_t i = 0; i < count && lod == count; ++i)
          if (!beyond(i)) lod = i;
        if (lod == count) lod = count - 1, drawn = false;  // beyond every switch distance
      } else if (forced == -2 || forced == -3) {
        lod = forced == -2 ? count - 1 : 0;
        if (beyond(lod)) drawn = false;
      }
    }
  }
  if (apply) object->SetLod(lod);
  if (!drawn) return false;
  const int32_t frame = render_ ? render_->GetFrameCount() : 0;
  QEN_SceneObj* companion = object->GetCompanion();
  if (companion && companion->companion_lod_frame_ != frame) {
    companion->SetLod(object->current_lod_);
    if (render_ && !render_->State().Get3DVertexShader()) {
      PoseCurrentLod(object);
      object->OnSkinUpdated(render_);
    }
    companion->companion_lod_frame_ = frame;
  }
  object->last_lod_frame_ = frame;
  return true;
}

// --- Draw

void QEN_Scene::DrawLayer() {
  for (SceneLink* link : active_links_) {
    QEN_Scene* sub = link->scene;
    if (!sub || !sub->in_view_) continue;
    sub->drawn_count_ = 0;
    sub->DrawLayer();
    drawn_count_ += sub->drawn_count_;
  }
  if (!drawn_this_frame_) return;
  const QEN_Scene* source = GetMaster() ? GetMaster() : this;
  const int32_t mask = source->pass_mask_;
  const std::vector<QEN_SceneObj*>& layer = draw_layers_[source->pass_layer_ & 7];
  for (size_t i = 0; i < layer.size(); ++i) {
    QEN_SceneObj* object = layer[i];
    if (!InPass(mask, object)) continue;
    if ((mask & 0x100) && ((mask & 0x40) || object->IsInView())) {
      const bool drawn = SelectLod(object);
      if ((mask & 0x40) || drawn) object->Draw();
    }
    if (!object->IsInView()) continue;
    ++drawn_count_;
    if (mask & 0x80) object->PostDraw();
    if (mask & 0x200) DrawDebugObject(object);
  }
}

int32_t QEN_Scene::CountPassObjects() {
  int32_t n = 0;
  for (SceneLink* link : active_links_)
    if (link->scene && link->scene->in_view_) n += link->scene->CountPassObjects();
  if (!drawn_this_frame_) return n;
  const QEN_Scene* source = GetMaster() ? GetMaster() : this;
  for (const QEN_SceneObj* object : draw_layers_[source->pass_layer_ & 7])
    if (InPass(source->pass_mask_, object)) ++n;
  return n;
}

bool QEN_Scene::BindLights() {
  drawn_this_frame_ = 0;
  if (!GetFrameCamera()) return false;
  drawn_count_ = 0;
  for (SceneLink* link : active_links_) {
    QEN_Scene* sub = link->scene;
    if (!sub) continue;
    sub->fog_on_ = fog_on_, sub->lighting_on_ = lighting_on_, sub->specular_on_ = specular_on_;
    sub->BindLights();
  }
  drawn_this_frame_ = in_view_;
  int32_t n = std::clamp(light_count_, 0, kSceneMaxFrameLights);
  if (n == 0 && previous_light_count_ == 0) return true;
  previous_light_count_ = n;
  const int32_t maximum = render_ ? static_cast<int32_t>(render_->GetMaxLights()) : 0;
  if (n >= maximum) {
    std::qsort(light_table_.data(), static_cast<size_t>(n), sizeof(SceneDistanceRecord), CompareByDistance);
    n = light_count_ = maximum;  // the nearest ones only
  }
  if (!render_) return true;
  for (int32_t i = 0; i < n; ++i) {
    auto* light = static_cast<QEN_SceneLight*>(light_table_[i].object);
    if (!light) continue;
    render_->SetLight(i, light->GetLight());
    render_->EnableLight(i);
  }
  for (int32_t i = n; i < maximum; ++i) render_->DisableLight(i);
  return true;
}

void QEN_Scene::DrawSky() {
  if (!render_) return;
  render_->SetLighting(false);
  render_->EnableFog(false);
  render_->SetWorldMatrix(global_transform_, true);
  if (sky_mesh_) render_->Draw().SceneObj(sky_mesh_, 0xFFFFFFFFu, nullptr, 1536);
  for (QEN_SceneObj* sky : sky_objects_)
    if (sky->GetVisible()) sky->Draw();
  if (sky_mesh_ || !sky_objects_.empty()) render_->Flush3D(false);
  render_->EnableFog(fog_on_);
  render_->SetLighting(lighting_on_);
  render_->SetSpecular(specular_on_);
}

bool QEN_Scene::Draw() {
  if (!BindLights()) return false;  // no camera: nothing drawn
  const bool deferred = render_ && HasDeferred();
  QEN_RenderTarget* remembered = deferred ? BeginDeferredDraw() : nullptr;
  DrawSky();
  DrawLensFlares();
  if (deferred) BindDepthTarget();
  if (render_ && TopMaster()->floor_visible_) {
    // The floor is lit by the lights of the first layer only.
    SwitchLightsForLayer(0);
    if (floor_mesh_) {
      render_->SetWorldMatrix(global_transform_, true);
      render_->Draw().SceneObj(floor_mesh_, 0xFFFFFFFFu, nullptr, 1536);
    }
    for (SceneLink* link : active_links_) {
      QEN_Scene* sub = link->scene;
      if (!sub || !sub->in_view_ || !sub->floor_mesh_) continue;
      render_->SetWorldMatrix(sub->global_transform_, true);
      render_->Draw().SceneObj(sub->floor_mesh_, 0xFFFFFFFFu, nullptr, 1536);
    }
  }
  if (objects_visible_) {
    pass_mask_ = -1;
    if (!DrawShadowLayers(remembered)) {
      for (int32_t i = 0; i < layer_count_ && i < kSceneDrawLayers; ++i) {
        pass_layer_ = i;
        DrawLayer();
        DrawLayerServices(i);
        DrawFootPrints(i);
        GetParticleManager()->Draw(i);
      }
    }
    if (TopMaster()->debug_flags_ != 0 && render_) {
      DrawDebugOverlay();
      for (SceneLink* link : active_links_)
        if (link->scene && link->scene->in_view_) link->scene->DrawDebugOverlay();
      render_->Flush3D(false);
    }
  }
  if (render_) {
    // The queue has no target of its own: the objects go into the G-buffer
    // now, before the chain reads it.
    if (deferred) render_->Flush3D(false);
    render_->State().Set3DPixelShader(nullptr);
    render_->State().Set3DVertexShader(nullptr);
  }
  if (deferred) RunPostChain(remembered);
  return true;
}

// --- One object at a time (the single-object natives)

void QEN_Scene::DrawActor(QEN_SceneObj* object, bool force) {
  if (!object || (!force && !object->IsInView())) return;
  const bool drawn = SelectLod(object);
  if (force || drawn) object->Draw();
}

void QEN_Scene::MoveActor(QEN_SceneObj* object) {
  if (!object) return;
  SceneDynamicEntry* entry = object->dynamic_entry_;
  if (!entry)
    MoveStaticObject(object);
  else if (object->move_radius_ == 0.0f)
    MovePlainEntry(entry);
  else
    MoveRadiusEntry(entry);
}
