// Scene-object back ends for materials: by id on the current LOD's material
// (the LOD's own copy when it has one, else its mesh's), textures on every
// LOD. An id or an entry outside its table changes nothing.
#include <cstdio>

#include "app/scene/game_scene_objects.h"
#include "render/qen_material.h"
#include "render/render.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_host.h"

namespace {

QEN_Material* CurrentMaterial(QEN_SceneObj* object, int32_t id) {
  if (!object || id < 0) return nullptr;
  return object->GetLodMaterial(static_cast<int32_t>(object->current_lod_), id);
}

QEN_MaterialMap* MapEntry(QEN_Material* material, int32_t stage, int32_t entry) {
  if (stage < 0 || stage >= MAP_STAGE_COUNT || entry < 0) return nullptr;
  std::vector<QEN_MaterialMap>& maps = material->stages[stage];
  return static_cast<size_t>(entry) < maps.size() ? &maps[static_cast<size_t>(entry)] : nullptr;
}

}  // namespace

void GameSceneObjects::SetMaterialTexture(QEN_SceneObj* object, int32_t id, QEN_Texture* texture, int32_t stage,
                                          int32_t entry, QEN_ScriptContext* context) {
  if (!object) return;
  Render* render = object->GetScene() ? object->GetScene()->GetRender() : nullptr;
  for (uint32_t lod = 0;; ++lod) {
    {
      CriticalSectionLock guard(object->lod_lock_);
      if (!object->lods_ || lod >= object->lod_count_) break;
    }
    char text[96];
    QEN_Material* material = object->GetLodMaterial(static_cast<int32_t>(lod), id);
    if (!material) {
      std::snprintf(text, sizeof text, "SceneObj has not material for Lod:%d Id:%d", static_cast<int>(lod),
                    static_cast<int>(id));
      ReportScriptWarning(context, text);
      continue;
    }
    QEN_MaterialMap* map = MapEntry(material, stage, entry);
    if (!map) {
      std::snprintf(text, sizeof text, "Level Id=%d wrong", static_cast<int>(entry));
      ReportScriptWarning(context, text);
      continue;
    }
    if (map->texture == texture) continue;  // releasing first could free what we keep
    if (map->texture && render) render->ReleaseResource(map->texture);
    map->texture = texture;
    if (texture) ++texture->refCount;
  }
}

int32_t GameSceneObjects::FindMaterial(QEN_SceneObj* object, const QEN_String& name) {
  QEN_Mesh* mesh = object ? object->GetCurrentLodMesh() : nullptr;
  if (!mesh || !mesh->IsLoaded()) return -1;
  for (size_t i = 0; i < mesh->materials.size(); ++i)
    if (mesh->materials[i] && mesh->materials[i]->materialName.CompareNoCase(name) == 0) return static_cast<int32_t>(i);
  return -1;
}

void GameSceneObjects::SetMaterialDiffuseTransform(QEN_SceneObj* object, int32_t id, int32_t stage, int32_t entry,
                                                   const Vec3& translation, const Vec3& rotation, const Vec3& scale) {
  QEN_Material* material = CurrentMaterial(object, id);
  QEN_MaterialMap* map = material ? MapEntry(material, stage, entry) : nullptr;
  if (!map) return;
  map->flags |= 1;
  Matrix m;
  Matrix::SetScaling(scale, &m);
  Matrix::RotateEuler(rotation.x, rotation.y, rotation.z, &m);
  Matrix::TranslateXYZ(translation.x, translation.y, translation.z, &m);
  map->matrix = m;
}

void GameSceneObjects::SetMaterialDiffuseColor(QEN_SceneObj* object, int32_t id, uint32_t colour) {
  if (QEN_Material* material = CurrentMaterial(object, id)) material->SetDiffuseColor(colour);
}

void GameSceneObjects::SetMaterialAmbientColor(QEN_SceneObj* object, int32_t id, uint32_t colour) {
  if (QEN_Material* material = CurrentMaterial(object, id)) material->SetAmbientColor(colour);
}

void GameSceneObjects::SetMaterialSpecularColor(QEN_SceneObj* object, int32_t id, uint32_t colour) {
  if (QEN_Material* material = CurrentMaterial(object, id)) material->SetSpecularColor(colour);
}

void GameSceneObjects::SetMaterialTwoSided(QEN_SceneObj* object, int32_t id, bool value) {
  if (QEN_Material* material = CurrentMaterial(object, id)) material->twoSided = value;
}

void GameSceneObjects::SetMaterialTransparency(QEN_SceneObj* object, int32_t id, float value) {
  if (QEN_Material* material = CurrentMaterial(object, id)) material->alpha = value;
}
