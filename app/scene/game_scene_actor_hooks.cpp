// The Actor natives' way into the game's actor back ends: routes, turning,
// angles towards an object, the use-angles setting and the placement copy.
#include "app/scene/game_scene_objects.h"
#include "app/scene/game_scenes.h"
#include "scene3d/ani_pack.h"
#include "scene3d/footprint.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"

bool GameSceneNativeHost::ActorRouteTo(SceneActor* actor, const Vec3& target, float speed, float turn_rate) {
  return objects_->RouteTo(actor, target, speed, turn_rate, false, false) != nullptr;
}

int32_t GameSceneNativeHost::ActorRouteMove(SceneActor* actor) { return objects_->ActorRouteMove(actor); }
bool GameSceneNativeHost::ActorRouteIsCompleted(SceneActor* actor) {
  return objects_->ActorRouteIsCompleted(actor);
}
void GameSceneNativeHost::ActorNewRoute(SceneActor* actor) { objects_->NewRoute(actor); }
void GameSceneNativeHost::ActorAddRoutePoint(SceneActor* actor, const Vec3& point) {
  objects_->AddRoutePoint(actor, point);
}
void GameSceneNativeHost::ActorMakeRoute(SceneActor* actor, float speed, float turn_rate) {
  objects_->MakeRoute(actor, speed, turn_rate);
}
void GameSceneNativeHost::ActorSetRouteMode(SceneActor* actor, int32_t mode) {
  objects_->SetRouteMode(actor, mode);
}
void GameSceneNativeHost::ActorLookTo(SceneActor* actor, const Vec3& target, float turn_rate) {
  objects_->LookTo(actor, target, turn_rate);
}
bool GameSceneNativeHost::ActorLookMove(SceneActor* actor) { return objects_->LookMove(actor); }

float GameSceneNativeHost::ActorGetAngle(SceneActor* actor, QEN_SceneObj* other, int axis) {
  switch (axis) {
    case 0: return objects_->GetAngleX(actor, other);
    case 1: return objects_->GetAngleY(actor, other);
    default: return objects_->GetAngleZ(actor, other);
  }
}

int32_t GameSceneNativeHost::ActorGetUseAngles(SceneActor* actor) { return objects_->GetUseAngles(actor); }

// The physics step tilts to the floor by its own switch: it follows the
// setting's second half, which the game's flags keep only in their byte.
void GameSceneNativeHost::ActorSetUseAngles(SceneActor* actor, int32_t setting) {
  if (!actor) return;
  objects_->SetUseAngles(actor, setting);
  actor->floor_tilt_ = objects_->GetUseAngles(actor) == 1 ? 1 : 0;
}

// The copied rotation must survive the world-matrix rebuild: an actor's own
// rebuild would first replace it with the rotation of its current angles.
void GameSceneNativeHost::CopyObjectProperties(QEN_SceneObj* object, QEN_SceneObj* source) {
  auto* actor = dynamic_cast<SceneActor*>(object);
  const uint8_t use_angles = actor ? actor->use_angles_ : 0;
  if (actor) actor->use_angles_ = 0;
  objects_->CopyTransform(object, source);
  if (actor) actor->use_angles_ = use_angles;
}

// An empty name changes nothing; without the scene's route pack there is no
// track to follow. Otherwise the track's place in the pack, or -1.
int32_t GameSceneNativeHost::ActorFollowAniRoute(SceneActor* actor, const QEN_String& track, float offset, float speed,
                                                 float turn_rate) {
  if (!actor || track.IsEmpty()) return 0;
  auto* scene = dynamic_cast<Scene*>(actor->GetScene());
  const AniPack* pack = scene ? scene->GetRoutes() : nullptr;
  if (!pack) return -1;
  const AniTrack* followed = objects_->FollowRoute(actor, track, offset, speed, turn_rate);
  for (int32_t i = 0; followed && i < pack->GetTrackCount(); ++i)
    if (pack->GetTrack(i) == followed) return i;
  return -1;
}

int32_t GameSceneNativeHost::ActorGetFloorID(SceneActor* actor, int32_t dummy) {
  return objects_->GetFloorID(actor, dummy);
}

FootPrint* GameSceneNativeHost::ActorGenerateFootPrint(SceneActor* actor, int32_t dummy,
                                                       const FootPrintRequest& request) {
  return objects_->GenerateActorFootPrint(actor, dummy, request.texture, request.life, request.size,
                                                     request.angle, request.growth, request.color,
                                                     request.height_offset);
}
