// The game's footprint back end: the switch that allows footprints and the
// hand-over to the scene, behind Scene_GenerateFootPrint and the actors'.
#include "app/core/game_app.h"
#include "app/scene/game_scenes.h"
#include "scene3d/footprint.h"

FootPrint* GameApp::GenerateFootPrint(Scene* scene, const FootPrintRequest& request) {
  if (!footprints_on) return nullptr;
  return ::GenerateFootPrint(scene, request);
}

FootPrint* GameSceneNativeHost::GenerateFootPrint(Scene* scene, const FootPrintRequest& request) {
  return app_->GenerateFootPrint(scene, request);
}
