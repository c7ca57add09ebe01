// The scene's numbered properties (what scripts tune), the floor's
// visibility and mesh, and the rebuild of a (sub-)scene's global transform.
#include "foundation/containers/qen_array.h"
#include "foundation/core/critical_section.h"
#include "foundation/files/file_system.h"
#include "render/render.h"
#include "scene3d/deferred_effects.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_value.h"

namespace {

enum SceneProperty : uint32_t {
  kDofFocalDistance = 0,
  kDofFocalWidth,
  kDofEnabled,
  kSsaoEnabled,
  kSsaoPower,
  kGlowEnabled,
  kGlowBase,
  kGlowFactor,
  kGlowDecay,
  kGlowLevel,
  kFloorVisible,
  kDebugFlags,
  kFolderTexture,
  kFolderMesh,
  kFolderScript,
  kFolderKinematic,
  kFolderSound,
  kFogEnabled,
  kFogStart,
  kFogEnd,
  kFogColor,
  kUpdateMode,
  kUpdatePosX,
  kUpdatePosY,
  kUpdatePosZ,
  kShadowEnabled,
  kShadowQuality,
  kShadowColor,
  kShadowSize,
  kHdrEnabled,
  kHdrContrast,
  kHdrHue,
  kHdrSaturation,
  kHdrLightness,
  kUpdateSounds,
  kState,
  kResourceSyncMode,
  kActorsVisible,
  kShaderModel,
  kUnused39,
  kLightingEnabled,
  kSpecularEnabled,
  kNamespace,
  kDefaultSoundCache,
};

// Ids 12 to 16 in the scene's folder order.
SceneFolder FolderOf(uint32_t id) {
  static const SceneFolder kFolders[5] = {SCENE_FOLDER_TEXTURE, SCENE_FOLDER_MESH, SCENE_FOLDER_SCRIPT,
                                          SCENE_FOLDER_KINEMATIC, SCENE_FOLDER_SOUND};
  return kFolders[id - kFolderTexture];
}

// False deletes; true makes the effect once the pipeline exists.
template <typename Effect>
void Switch(QEN_Scene* scene, Effect*& effect, bool on) {
  if (!on) {
    delete effect;
    effect = nullptr;
    return;
  }
  if (effect || !scene->HasDeferred()) return;
  effect = new Effect(scene);
  effect->enabled = true;
}

// A setting of an absent effect is dropped.
template <typename Effect>
void SetIf(Effect* effect, float Effect::*field, float value) {
  if (effect) effect->*field = value;
}

template <typename Effect>
float GetIf(const Effect* effect, float Effect::*field) {
  return effect ? effect->*field : 0.0f;
}

}  // namespace

void QEN_Scene::SetProperty(uint32_t id, const QEN_ScriptValue& value) {
  Effects& fx = effects_;
  switch (id) {
    case kDofFocalDistance: SetIf(fx.dof, &QEN_SceneDeferredEffect_DOF::focal_distance, value.GetFloat()); break;
    case kDofFocalWidth: SetIf(fx.dof, &QEN_SceneDeferredEffect_DOF::focal_width, value.GetFloat()); break;
    case kDofEnabled: Switch(this, fx.dof, value.GetBool()); break;
    case kSsaoEnabled: Switch(this, fx.ssao, value.GetBool()); break;
    case kSsaoPower: SetIf(fx.ssao, &QEN_SceneDeferredEffect_SSAO::power, value.GetFloat()); break;
    case kGlowEnabled: Switch(this, fx.glow, value.GetBool()); break;
    case kGlowBase: SetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::base, value.GetFloat()); break;
    case kGlowFactor: SetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::gain, value.GetFloat()); break;
    case kGlowDecay: SetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::decay, value.GetFloat()); break;
    case kGlowLevel: SetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::level, value.GetFloat()); break;
    case kFloorVisible: SetFloorVisible(value.GetBool()); break;
    case kDebugFlags: debug_flags_ = static_cast<int32_t>(value.GetUInt()); break;
    case kFolderTexture:
    case kFolderMesh:
    case kFolderScript:
    case kFolderKinematic:
    case kFolderSound: {
      QEN_String text;
      SetOwnFolder(FolderOf(id), value.GetString(text));
      break;
    }
    case kFogEnabled:
      fog_on_ = value.GetBool() ? 1 : 0;
      if (render_) render_->EnableFog(fog_on_ != 0);
      break;
    case kFogStart:
      if (render_) render_->SetFogStart(value.GetFloat());
      break;
    case kFogEnd:
      if (render_) render_->SetFogEnd(value.GetFloat());
      break;
    case kFogColor:
      if (render_) render_->SetFogColor(value.GetUInt());
      break;
    case kUpdateMode: update_mode_ = static_cast<int32_t>(value.GetUInt()); break;
    case kUpdatePosX: fixed_centre_.x = value.GetFloat(); break;
    case kUpdatePosY: fixed_centre_.y = value.GetFloat(); break;
    case kUpdatePosZ: fixed_centre_.z = value.GetFloat(); break;
    case kShadowEnabled: {
      // Switching off keeps the effect, only disabled.
      const bool on = value.GetBool();
      if (fx.shadow) {
        fx.shadow->enabled = on;
      } else if (on && HasDeferred()) {
        fx.shadow = new QEN_SceneDeferredEffect_SHADOW(this);
        fx.shadow->enabled = true;
      }
      break;
    }
    case kShadowQuality:
      if (fx.shadow) fx.shadow->SetFilter(static_cast<int32_t>(value.GetUInt()));
      break;
    case kShadowColor:
      if (fx.shadow) fx.shadow->colour = value.GetUInt();
      break;
    case kShadowSize:
      if (fx.shadow) fx.shadow->SetShadowMapSize(static_cast<int32_t>(value.GetUInt()));
      break;
    case kHdrEnabled: Switch(this, fx.hdr, value.GetBool()); break;
    case kHdrContrast: SetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::contrast, value.GetFloat()); break;
    case kHdrHue: SetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::hue, value.GetFloat()); break;
    case kHdrSaturation: SetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::saturation, value.GetFloat()); break;
    case kHdrLightness: SetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::lightness, value.GetFloat()); break;
    case kUpdateSounds: sound_update_ = value.GetBool() ? 1 : 0; break;
    case kResourceSyncMode: SetResourceLoadSyncMode(value.GetInt()); break;
    case kActorsVisible: objects_visible_ = value.GetBool() ? 1 : 0; break;
    case kShaderModel: {
      deferred_shader_ = 0;
      if (!value.GetBool()) {
        ReleaseDeferred();
        break;
      }
      deferred_shader_ = render_ && FileSystemExists(render_->Options().shaderFolder.CStr(), "vs_model.fx") ? 1 : 0;
      SetupDeferred();
      break;
    }
    case kLightingEnabled: lighting_on_ = value.GetBool() ? 1 : 0; break;
    case kSpecularEnabled: specular_on_ = value.GetBool() ? 1 : 0; break;
    case kNamespace: value.GetString(namespace_); break;
    case kDefaultSoundCache: default_sound_cache_ = value.GetBool() ? 1 : 0; break;
    default: break;  // read-only (35), unused (39) or unknown
  }
}

void QEN_Scene::GetProperty(uint32_t id, QEN_ScriptValue* out) const {
  if (!out) return;
  const Effects& fx = effects_;
  const QEN_Scene* master = GetMaster() ? GetMaster() : this;
  switch (id) {
    case kDofFocalDistance: out->SetFloat(GetIf(fx.dof, &QEN_SceneDeferredEffect_DOF::focal_distance)); break;
    case kDofFocalWidth: out->SetFloat(GetIf(fx.dof, &QEN_SceneDeferredEffect_DOF::focal_width)); break;
    case kDofEnabled: out->SetBool(EffectRuns(fx.dof)); break;
    case kSsaoEnabled: out->SetBool(EffectRuns(fx.ssao)); break;
    case kSsaoPower: out->SetFloat(GetIf(fx.ssao, &QEN_SceneDeferredEffect_SSAO::power)); break;
    case kGlowEnabled: out->SetBool(EffectRuns(fx.glow)); break;
    case kGlowBase: out->SetFloat(GetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::base)); break;
    case kGlowFactor: out->SetFloat(GetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::gain)); break;
    case kGlowDecay: out->SetFloat(GetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::decay)); break;
    case kGlowLevel: out->SetFloat(GetIf(fx.glow, &QEN_SceneDeferredEffect_GLOW::level)); break;
    case kFloorVisible: out->SetBool(master->floor_visible_ != 0); break;
    case kDebugFlags: out->SetUInt(static_cast<uint32_t>(TopMaster()->debug_flags_)); break;
    case kFolderTexture:
    case kFolderMesh:
    case kFolderScript:
    case kFolderKinematic:
    case kFolderSound: out->SetString(GetOwnFolder(FolderOf(id))); break;
    case kFogEnabled: out->SetBool(fog_on_ != 0); break;
    case kFogStart: out->SetFloat(render_ ? render_->Fog().start : 0.0f); break;
    case kFogEnd: out->SetFloat(render_ ? render_->Fog().end : 0.0f); break;
    case kFogColor: out->SetUInt(render_ ? render_->Fog().color : 0u); break;
    case kUpdateMode: out->SetUInt(static_cast<uint32_t>(update_mode_)); break;
    case kUpdatePosX: out->SetFloat(fixed_centre_.x); break;
    case kUpdatePosY: out->SetFloat(fixed_centre_.y); break;
    case kUpdatePosZ: out->SetFloat(fixed_centre_.z); break;
    case kShadowEnabled: out->SetBool(EffectRuns(fx.shadow)); break;
    case kShadowQuality: out->SetFloat(fx.shadow ? static_cast<float>(fx.shadow->filter) : 0.0f); break;
    case kShadowColor: out->SetUInt(fx.shadow ? fx.shadow->colour : 0u); break;
    case kShadowSize: out->SetFloat(fx.shadow ? static_cast<float>(fx.shadow->map_size) : 0.0f); break;
    case kHdrEnabled: out->SetBool(EffectRuns(fx.hdr)); break;
    case kHdrContrast: out->SetFloat(GetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::contrast)); break;
    case kHdrHue: out->SetFloat(GetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::hue)); break;
    case kHdrSaturation: out->SetFloat(GetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::saturation)); break;
    case kHdrLightness: out->SetFloat(GetIf(fx.hdr, &QEN_SceneDeferredEffect_HDR::lightness)); break;
    case kUpdateSounds: out->SetBool(sound_update_ != 0); break;
    case kState: out->SetInt(GetState()); break;
    case kResourceSyncMode: out->SetInt(GetResourceLoadSyncMode()); break;
    case kActorsVisible: out->SetBool(objects_visible_ != 0); break;
    case kShaderModel: out->SetBool(deferred_shader_ != 0); break;
    case kLightingEnabled: out->SetBool(lighting_on_ != 0); break;
    case kSpecularEnabled: out->SetBool(specular_on_ != 0); break;
    case kNamespace: out->SetString(namespace_); break;
    case kDefaultSoundCache: out->SetBool(default_sound_cache_ != 0); break;
    default: break;  // 39 and unknown ids write nothing
  }
}

// --- Floor

void QEN_Scene::SetFloorVisible(bool on) {
  QEN_Scene* master = GetMaster() ? GetMaster() : this;
  master->floor_visible_ = on ? 1 : 0;
  if (!on) {
    if (floor_mesh_) DeleteMesh(floor_mesh_);
    floor_mesh_ = nullptr;
    return;
  }
  if (floor_mesh_) {
    SetFloorMesh(floor_mesh_);
    return;
  }
  if (!FileSystemExists(folder_.CStr(), "floor.msh")) return;
  if (QEN_Mesh* mesh = LoadMesh(QEN_String("floor.msh"), false, true, &folder_, nullptr)) {
    QEN_Array arguments;
    arguments.Push(this);
    OnFloorMeshLoaded(mesh, &arguments);
  }
}

bool QEN_Scene::SetFloorMesh(QEN_Mesh* mesh) {
  if (mesh != floor_mesh_) {
    if (floor_mesh_) DeleteMesh(floor_mesh_);
    floor_mesh_ = mesh;
  }
  if (mesh) {
    mesh->CalculateBBox(nullptr);
    Vec3 lo, hi;
    global_transform_.TransformPoint(&lo, mesh->boxMin);
    global_transform_.TransformPoint(&hi, mesh->boxMax);
    AddObjectBounds(lo, hi);
    BuildGrids();
  }
  FloorFaceList* list = &GetFloorFaceList();
  RemoveFloorFacesFromCells(list);
  ClearFloorFaces(list);
  if (!mesh) return false;
  if (!FillFloorFaces(mesh, &list, global_transform_)) return false;
  AddFloorFacesToCells(list);
  return true;
}

// --- Global transform

void QEN_Scene::UpdateGlobalTransform() {
  Matrix inverse;
  global_transform_.Inverse(&inverse);
  const Vec3 old_position(global_transform_.m[3][0], global_transform_.m[3][1], global_transform_.m[3][2]);
  Matrix scale, rotation, translation, sr;
  Matrix::SetScaling(global_scale_, &scale);
  Matrix::FromQuaternion(global_rotation_, &rotation);
  Matrix::SetTranslation(global_position_, &translation);
  Matrix::Multiply(&sr, scale, rotation);
  Matrix::Multiply(&global_transform_, sr, translation);
  Vec3 lo, hi;
  global_transform_.TransformPoint(&lo, bounds_min_);
  global_transform_.TransformPoint(&hi, bounds_max_);
  for (int i = 0; i < 8; ++i)
    box_corners_[i] = Vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);

  for (QEN_SceneObj* object : static_list_) {
    if (!object) continue;
    object->UpdateWorldMatrix(false);
    {
      CriticalSectionLock hold(object->children_lock_);
      for (QEN_Actor* child : object->children_)
        if (child) child->UpdateWorldMatrix(false);
    }
    auto* source = dynamic_cast<QEN_SceneObj*>(object->GetReferenceSource());
    QEN_SceneObj* measured = source ? source : object;
    const bool was_static = measured->IsStatic();
    measured->SetStatic(false);
    measured->UpdateWorldBounds(true);
    measured->SetStatic(was_static);
    if (source) object->world_box_ = source->world_box_;  // the box carries the radius
  }

  // The floor faces follow the position only. Faces already moved that way
  // lose the old position alone: undoing the whole transform again would
  // turn and scale them back at every update.
  for (Vec3& v : floor_face_list_.vertices) {
    Vec3 local;
    if (floor_moved_)
      local = Vec3(v.x - old_position.x, v.y - old_position.y, v.z - old_position.z);
    else
      inverse.TransformPoint(&local, v);
    v = Vec3(local.x + global_position_.x, local.y + global_position_.y, local.z + global_position_.z);
  }
  floor_moved_ = 1;
  global_dirty_ = 0;
}
