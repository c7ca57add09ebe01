// The game's back ends that read and set a scene actor's movement flags.
#include "app/core/game_scene_objects.h"
#include "scene3d/scene_actor.h"

namespace {

// The actor keeps both use-angles flags in one byte: the main one lets the
// Euler angles drive the rotation at all, the full one adds x and y.
constexpr uint8_t kUseAnglesMain = 1;
constexpr uint8_t kUseAnglesFull = 2;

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
