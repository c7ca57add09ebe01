// The SceneObj natives' way to the game's scene-object back ends for
// materials and 3-D sounds: each call goes to the application's own.
#include "app/scene/game_scene_objects.h"
#include "app/scene/game_scenes.h"
#include "render/qen_material.h"

bool GameSceneNativeHost::DuplicateObjectMaterials(QEN_SceneObj* object, int32_t lod) {
  return objects_->SceneObj_DuplicateMaterials(object, lod);
}

void GameSceneNativeHost::SetObjectMaterialTexture(QEN_SceneObj* object, int32_t index, QEN_Texture* texture,
                                                   int32_t channel, int32_t layer, QEN_ScriptContext* context) {
  objects_->SetMaterialTexture(object, index, texture, channel, layer, context);
}

void GameSceneNativeHost::SetObjectMaterialDiffuseTransform(QEN_SceneObj* object, int32_t index, int32_t layer,
                                                            const Vec3& translation, const Vec3& rotation,
                                                            const Vec3& scale) {
  objects_->SetMaterialDiffuseTransform(object, index, MAP_DI, layer, translation, rotation, scale);
}

void GameSceneNativeHost::SetObjectMaterialColour(QEN_SceneObj* object, int32_t index, MaterialColour which,
                                                  uint32_t argb) {
  switch (which) {
    case MaterialColour::kDiffuse: objects_->SetMaterialDiffuseColor(object, index, argb); break;
    case MaterialColour::kAmbient: objects_->SetMaterialAmbientColor(object, index, argb); break;
    case MaterialColour::kSpecular: objects_->SetMaterialSpecularColor(object, index, argb); break;
  }
}

void GameSceneNativeHost::SetObjectMaterialTwoSided(QEN_SceneObj* object, int32_t index, bool on) {
  objects_->SetMaterialTwoSided(object, index, on);
}

void GameSceneNativeHost::SetObjectMaterialTransparency(QEN_SceneObj* object, int32_t index, float value) {
  objects_->SetMaterialTransparency(object, index, value);
}

QEN_Sound* GameSceneNativeHost::LoadObjectSound3D(QEN_SceneObj* object, const QEN_String& name, int32_t option,
                                                  int32_t count) {
  return objects_->LoadObjectSound3D(object, name, option, count);
}
