// The game's back ends that move a scene actor along routes of its scene's
// planner and turn it towards a point. The actor owns its current route:
// every replacement goes through the planner, which frees a route under
// search on its worker.
#include <cmath>

#include "app/scene/game_scene_objects.h"
#include "foundation/core/log.h"
#include "foundation/maths/scalar_helpers.h"
#include "scene3d/ani_pack.h"
#include "scene3d/qen_scene.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "scene3d/scene_host.h"

namespace {

// Hand-made routes run once along their points; planned ones as planned;
// track routes loop.
constexpr int32_t kHandMadeRouteMode = 1;
constexpr int32_t kTrackRouteMode = 2;

bool SamePoint(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool InPlanning(const QEN_Route* route) { return route->building || route->state.load() == ROUTE_PLANNING; }

QEN_Scene* SceneOf(SceneActor* actor) { return actor ? actor->GetScene() : nullptr; }

float FrameTimeOf(QEN_Scene* scene) { return scene->GetHost() ? scene->GetHost()->GetFrameTime() : 0.0f; }

void DropRoute(QEN_Scene* scene, SceneActor* actor) {
  if (!actor->route_) return;
  scene->GetRoutePlanner().DeleteRoute(actor->route_);
  actor->route_ = nullptr;
}

// The direction the actor faces on the ground plane.
Vec3 FacingOf(const SceneActor* actor) {
  const float h = actor->angles_.z;
  return Vec3(std::cos(h), -std::sin(h), 0.0f);
}

// d and the facing with one axis dropped, both normalised; a zero vector
// stays zero.
void FlattenPair(SceneActor* actor, QEN_SceneObj* other, int axis, Vec3* d, Vec3* v) {
  Vec3::Sub(d, other->GetPosition(), actor->GetPosition());
  *v = FacingOf(actor);
  float* dc[3] = {&d->x, &d->y, &d->z};
  float* vc[3] = {&v->x, &v->y, &v->z};
  *dc[axis] = 0.0f, *vc[axis] = 0.0f;
  d->Normalize();
  v->Normalize();
}

// A start past the pack's last frame wraps on whole frames. In double, so
// no float beyond the integer ranges is converted; a pack whose last frame
// is 0 has nothing to wrap around.
float WrapTrackTime(float time, uint32_t last) {
  if (!(time > static_cast<float>(last)) || last == 0) return time;
  return static_cast<float>(std::fmod(std::trunc(static_cast<double>(time)), static_cast<double>(last)));
}

}  // namespace

QEN_Route* GameSceneObjects::RouteTo(SceneActor* actor, const Vec3& target, float speed, float turn_rate,
                                     bool straight, bool keep_target) {
  QEN_Scene* scene = SceneOf(actor);
  if (!scene) return nullptr;
  DropRoute(scene, actor);
  const Vec3 from = actor->GetPosition();
  if (SamePoint(target, from) && speed != 0.0f) return nullptr;
  // Queries made for this route see what the actor collides with.
  scene->floor_query_mask_ = actor->collide_flags_;
  QEN_Route* route = scene->GetRoutePlanner().PlanRoute(from, target, actor->angles_.z, turn_rate, speed, straight,
                                                         RouteWays(), 0);
  if (!route) return nullptr;
  route->apply_x = 1, route->apply_y = 1;
  route->apply_z = actor->gravity_ ? 0 : 1;
  if (!keep_target) actor->route_target_ = target;
  actor->route_ = route;
  return route;
}

const AniTrack* GameSceneObjects::FollowRoute(SceneActor* actor, const QEN_String& name, float offset, float speed,
                                              float turn_rate) {
  QEN_Scene* scene = SceneOf(actor);
  auto* owner = dynamic_cast<Scene*>(scene);
  const AniPack* pack = owner ? owner->GetRoutes() : nullptr;
  if (!pack) return nullptr;
  const AniTrack* track = pack->FindTrack(name);
  if (!track) {
    if (!name.IsEmpty())
      Log("ERROR! >> QEN_Route Not Found! - Actor:%s - QEN_Route:%s", actor->name_.CStr(), name.CStr());
    DropRoute(scene, actor);
    return nullptr;
  }
  const float time = WrapTrackTime(static_cast<float>(pack->GetFirstFrame()) + offset, pack->GetLastFrame());
  Vec3 at;
  Quaternion rotation;
  pack->GetValues(track, time, &at, &rotation);
  Vec3 position = actor->GetPosition();
  position.x = at.x, position.y = at.y;
  if (!actor->gravity_) position.z = at.z;
  actor->SetPosition(position);
  scene->UpdateDynamic(actor->dynamic_entry_);
  if (turn_rate != 0.0f) {
    float angle = 0.0f;
    Vec3 axis(0, 0, 0);
    rotation.ToAxisAngle(&angle, &axis);
    actor->angles_.z = angle * axis.z;
  }
  DropRoute(scene, actor);
  QEN_Route* route = scene->GetRoutePlanner().NewTrackRoute(track, time, turn_rate, speed);
  route->apply_x = 1, route->apply_y = 1;
  route->apply_z = actor->gravity_ ? 0 : 1;
  route->track_mode = kTrackRouteMode;
  actor->route_ = route;
  return track;
}

int32_t GameSceneObjects::ActorRouteMove(SceneActor* actor) {
  QEN_Scene* scene = SceneOf(actor);
  if (!scene || !actor->route_) return 0;
  QEN_Route* route = actor->route_;
  // The planner's worker may still own it: nothing may be read yet.
  if (InPlanning(route)) return 1;
  const float ftime = FrameTimeOf(scene);
  const int32_t result = scene->GetRoutePlanner().MoveRoute(route, ftime);
  if (!actor->gravity_) actor->angles_.x = route->angles.x, actor->angles_.y = route->angles.y;
  if (route->turn_speed != 0.0f)
    actor->angles_.z = StepTowards(actor->angles_.z, route->Heading(), route->turn_speed * ftime);
  Vec3 position = actor->GetPosition();
  if (route->apply_x) position.x = route->position.x;
  if (route->apply_y) position.y = route->position.y;
  if (route->apply_z) position.z = route->position.z;
  actor->SetPosition(position);
  if (route->track) actor->path_time_ = route->track_time;
  return result != ROUTE_END ? 1 : 0;
}

bool GameSceneObjects::ActorRouteIsCompleted(SceneActor* actor) {
  if (!actor) return true;
  return !actor->route_ || !InPlanning(actor->route_);
}

void GameSceneObjects::NewRoute(SceneActor* actor) {
  QEN_Scene* scene = SceneOf(actor);
  if (!scene) return;
  DropRoute(scene, actor);
  // Planning until MakeRoute: RouteMove leaves it alone while points are added.
  auto* route = new QEN_Route();
  route->building = 1;
  actor->route_ = route;
}

int32_t GameSceneObjects::AddRoutePoint(SceneActor* actor, const Vec3& point) {
  if (!actor || !actor->route_) return -1;
  actor->route_->waypoints.push_back(point);
  return static_cast<int32_t>(actor->route_->waypoints.size()) - 1;
}

void GameSceneObjects::MakeRoute(SceneActor* actor, float speed, float turn_rate) {
  if (!actor || !actor->route_) return;
  QEN_Route* route = actor->route_;
  route->apply_x = route->apply_y = route->apply_z = 1;
  route->waypoint_index = static_cast<int32_t>(route->waypoints.size()) - 1;
  route->position = actor->GetPosition();
  route->speed = speed;
  route->turn_speed = turn_rate;
  RoutePlanner::SetHeadingTarget(route, actor->angles_.z);
  route->duration = 0.0f, route->elapsed = 0.0f;
  route->direct = 0;
  route->track_mode = kHandMadeRouteMode;
  route->track = nullptr;
  route->building = 0;
}

void GameSceneObjects::SetRouteMode(SceneActor* actor, int32_t mode) {
  if (actor && actor->route_) actor->route_->track_mode = mode;
}

void GameSceneObjects::LookTo(SceneActor* actor, const Vec3& target, float turn_rate) {
  QEN_Scene* scene = SceneOf(actor);
  if (!scene) return;
  const Vec3 from = actor->GetPosition();
  if (SamePoint(target, from) || turn_rate == 0.0f) {
    DropRoute(scene, actor);
    return;
  }
  if (!actor->route_ && !RouteTo(actor, target, 0.0f, turn_rate, true, false)) return;
  QEN_Route* route = actor->route_;
  route->angles.z = actor->angles_.z;
  Vec3 direction;
  Vec3::Sub(&direction, target, from);
  direction.Normalize();
  scene->GetRoutePlanner().LookTo(route, direction, turn_rate);
  actor->angles_.z = route->angles.z;
}

bool GameSceneObjects::LookMove(SceneActor* actor) {
  QEN_Scene* scene = SceneOf(actor);
  if (!scene || !actor->route_ || !actor->route_->looking) return false;
  const bool reached = scene->GetRoutePlanner().LookMove(actor->route_, FrameTimeOf(scene));
  actor->angles_.z = actor->route_->angles.z;
  return !reached;
}

float GameSceneObjects::GetAngleX(SceneActor* actor, QEN_SceneObj* other) {
  if (!actor || !other) return 0.0f;
  Vec3 d, v;
  FlattenPair(actor, other, 0, &d, &v);
  return SignedAngleAroundX(d, v);
}

float GameSceneObjects::GetAngleY(SceneActor* actor, QEN_SceneObj* other) {
  if (!actor || !other) return 0.0f;
  Vec3 d, v;
  FlattenPair(actor, other, 1, &d, &v);
  return SignedAngleAroundY(d, v);
}

float GameSceneObjects::GetAngleZ(SceneActor* actor, QEN_SceneObj* other) {
  if (!actor || !other) return 0.0f;
  Vec3 d, v;
  FlattenPair(actor, other, 2, &d, &v);
  return SignedAngleAroundZ(d, v);
}
