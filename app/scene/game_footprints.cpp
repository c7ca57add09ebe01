// Scene_GenerateFootPrint's way to the game's footprint back end, which holds
// the switch that allows footprints.
#include "app/scene/game_scene_objects.h"
#include "app/scene/game_scenes.h"

FootPrint* GameSceneNativeHost::GenerateFootPrint(Scene* scene, const FootPrintRequest& request) {
  return objects_->GenerateFootPrint(scene, request);
}
