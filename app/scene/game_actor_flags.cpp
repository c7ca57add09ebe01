// The game's back ends that read and set a scene actor's movement flags,
// and those that look at the floor under it: its floor id and footprints.
#include "app/scene/game_scene_objects.h"
#include "scene3d/footprint.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"

namespace {

// The actor keeps both use-angles flags in one byte: the main one lets the
// Euler angles drive the rotation at all, the full one adds x and y.
constexpr uint8_t kUseAnglesMain = 1;
constexpr uint8_t kUseAnglesFull = 2;
// What an actor's footprint fades by, as the scene natives' default.
constexpr float kActorFootPrintFade = 2.0f;

// How far up and down the floor is searched around a point.
float FloorReach(QEN_Scene* scene) {
  const auto* owner = dynamic_cast<const Scene*>(scene);
  return owner ? owner->floor_heps_ : Scene::kDefaultFloorHeps;
}

}  // namespace

int32_t GameSceneObjects::GetUseAngles(SceneActor* actor) {
  if (!actor) return 0;
  const uint8_t flags = actor->use_angles_;
  if ((flags & kUseAnglesMain) && (flags & kUseAnglesFull)) return 1;
  return (flags & kUseAnglesMain) ? 2 : 0;
}

void GameSceneObjects::SetUseAngles(SceneActor* actor, int32_t mode) {
  if (!actor) return;
  if (mode == 2)
    actor->use_angles_ = kUseAnglesMain;
  else
    actor->use_angles_ = mode ? (kUseAnglesMain | kUseAnglesFull) : 0;
}

float GameSceneObjects::GetFloorZ(SceneActor* actor) { return actor ? actor->floor_height_ : 0.0f; }

float GameSceneObjects::IsFalling(SceneActor* actor) { return actor ? actor->fall_speed_ : 0.0f; }

QEN_SceneObj* GameSceneObjects::IsColliding(SceneActor* actor) { return actor ? actor->last_hit_ : nullptr; }

void GameSceneObjects::SetAutoHideObjects(SceneActor* actor, bool on) {
  if (!actor) return;
  actor->auto_hide_ = on ? 1 : 0;
  // What it hid stays as it is; only the records go.
  if (!on) actor->ClearHiddenObjects();
}

bool GameSceneObjects::GetAutoHideObjects(SceneActor* actor) { return actor && actor->auto_hide_; }

void GameSceneObjects::SetGravity(SceneActor* actor, bool on) {
  if (actor) actor->gravity_ = on ? 1 : 0;
}

bool GameSceneObjects::GetGravity(SceneActor* actor) { return actor && actor->gravity_; }

void GameSceneObjects::SetZMirror(SceneActor* actor, bool on) {
  if (actor) actor->z_mirror_ = on ? 1 : 0;
}

bool GameSceneObjects::GetZMirror(SceneActor* actor) { return actor && actor->z_mirror_; }

int32_t GameSceneObjects::GetFloorID(SceneActor* actor, int32_t dummy) {
  QEN_Scene* scene = actor ? actor->GetScene() : nullptr;
  if (!scene) return -1;
  Vec3 point = actor->GetPosition();
  if (dummy >= 0) {
    QEN_Mesh* mesh = actor->GetCurrentLodMesh();
    GetDummyPosition(&point, actor, mesh ? mesh->GetDummy(dummy) : nullptr);
  }
  Vec3 floor, normal;
  if (!scene->GetFloorZ(point, FloorReach(scene), &floor, &normal, true, true, false)) return -1;
  return scene->hit_.floor_id;
}

FootPrint* GameSceneObjects::GenerateActorFootPrint(SceneActor* actor, int32_t dummy, QEN_Texture* texture, float life,
                                                    float size, float angle, float growth, uint32_t colour,
                                                    float height_offset) {
  auto* scene = actor ? dynamic_cast<Scene*>(actor->GetScene()) : nullptr;
  if (!scene) return nullptr;
  QEN_Mesh* mesh = actor->GetLodMeshAt(0);
  FootPrintRequest request;
  GetDummyPosition(&request.position, actor, mesh ? mesh->GetDummy(dummy) : nullptr);
  request.texture = texture;
  request.life = life;
  request.size = size;
  request.angle = angle;
  request.growth = growth;
  request.color = colour;
  request.height_offset = height_offset;
  request.draw_priority = actor->priority_;
  request.fade = kActorFootPrintFade;
  return GenerateFootPrint(scene, request);
}

FootPrint* GameSceneObjects::GenerateFootPrint(Scene* scene, const FootPrintRequest& request) {
  if (!footprints_on) return nullptr;
  return ::GenerateFootPrint(scene, request);
}
