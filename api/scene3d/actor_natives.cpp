// The Actor class: what a scene actor does beyond a SceneObj. It copies the
// SceneObj methods first, then adds angles towards other objects, switches,
// routes and turning (through the game's actor back ends), floor tests,
// path-time playback along the scene's animation tracks, speeds and forces,
// and the coupling to a 2-D physics sprite.
#include <cmath>
#include <limits>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_native_support.h"
#include "api/scene3d/sceneobj_natives.h"
#include "foundation/maths/quaternion.h"
#include "render/texture/qen_texture.h"
#include "scene3d/ani_pack.h"
#include "scene3d/footprint.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "scene3d/scene_host.h"
#include "script/runtime/native_library.h"
#include "script/runtime/script_types.h"
#include "sprites2d/phy2d_body.h"
#include "sprites2d/sprite.h"

namespace actor_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using native_args::Float;
using native_args::Int;
using native_args::ReturnFloat;
using native_args::ReturnInt;

constexpr float kHalfTurn = 3.14159265358979323846f;
// A path-time step that lands this far from the floor ahead is a cliff.
constexpr float kPathTimeCliff = 50.0f;

// A null handle makes the method answer neutrally; any other handle that is
// no actor is reported.
SceneActor* ActorAt(Args* a, Context* c) {
  auto* object = native_args::NullableObject<QEN_Object>(a, 0, c, kSceneActorTypeMask, "Actor");
  return object ? dynamic_cast<SceneActor*>(object) : nullptr;
}

// The other object of a method: any scene object, by handle only.
QEN_SceneObj* OtherAt(Args* a, int32_t i, Context* c) {
  auto* object = native_args::NullableObject<QEN_Object>(a, i, c, kSceneObjTypeMask, "SceneObj");
  return object ? dynamic_cast<QEN_SceneObj*>(object) : nullptr;
}

SceneNativeHost* Host() { return GetSceneNativeHost(); }

Scene* SceneOf(SceneActor* actor) { return actor ? dynamic_cast<Scene*>(actor->GetScene()) : nullptr; }

// The scene's animation track of that index; null without the pack or
// outside it.
const AniTrack* TrackAt(SceneActor* actor, int32_t index, const AniPack** pack) {
  Scene* scene = SceneOf(actor);
  *pack = scene ? scene->GetRoutes() : nullptr;
  if (!*pack || index < 0 || index >= (*pack)->GetTrackCount()) return nullptr;
  return (*pack)->GetTrack(index);
}

// The heading change a track rotation carries: its angle about z.
float TurnOf(const Quaternion& rotation) {
  float angle = 0.0f;
  Vec3 axis(0, 0, 0);
  rotation.ToAxisAngle(&angle, &axis);
  return axis.z * angle;
}

// A route handle carries no script context; it is made the first time a
// script sees the route and goes with the route.
EngineHandle RouteHandle(QEN_Route* route) {
  if (!route) return 0;
  const EngineHandle h = HandleOf(route);
  return h ? h : HandleRegister(route, kRouteTypeMask);
}

// The planner's worker owns a route under search: its fields are not the
// game's to write then.
bool GameOwned(const QEN_Route* route) { return route && route->state.load() != ROUTE_PLANNING; }

Result Angle(Args* a, Context* c, int axis) {
  SceneActor* actor = ActorAt(a, c);
  QEN_SceneObj* other = actor ? OtherAt(a, 1, c) : nullptr;
  SceneNativeHost* host = Host();
  return ReturnFloat(c, other && host ? host->ActorGetAngle(actor, other, axis) : 0.0f);
}
Result GetXAngle(Args* a, Context* c) { return Angle(a, c, 0); }
Result GetYAngle(Args* a, Context* c) { return Angle(a, c, 1); }
Result GetZAngle(Args* a, Context* c) { return Angle(a, c, 2); }

// Switches stored as given, read as 0 or 1.
template <uint8_t SceneActor::*Field>
Result SetSwitch(Args* a, Context* c) {
  if (SceneActor* actor = ActorAt(a, c)) actor->*Field = Int(a, 1) != 0 ? 1 : 0;
  return nullptr;
}
template <uint8_t SceneActor::*Field>
Result GetSwitch(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnInt(c, actor && actor->*Field ? 1 : 0);
}

// Switching off lets go of the faded-object records.
Result SetAutoHideObjects(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (!actor) return nullptr;
  actor->auto_hide_ = Int(a, 1) != 0 ? 1 : 0;
  if (!actor->auto_hide_) actor->ClearHiddenObjects();
  return nullptr;
}

Result GetRouteHandle(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return native_args::ReturnHandle(c, actor ? RouteHandle(actor->route_) : 0);
}

Result RouteTo(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  SceneNativeHost* host = Host();
  const bool made = actor && host && host->ActorRouteTo(actor, native_args::Point(a, 1), Float(a, 4), Float(a, 5));
  return ReturnInt(c, made ? 1 : 0);
}

Result SetRouteMode(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (actor && Host()) Host()->ActorSetRouteMode(actor, Int(a, 1));
  return nullptr;
}

Result FollowRoute(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  SceneNativeHost* host = Host();
  if (!actor || !host) return ReturnInt(c, 0);
  return ReturnInt(c, host->ActorFollowAniRoute(actor, native_args::Text(a, 1), Float(a, 2), Float(a, 3), Float(a, 4)));
}

Result RouteMove(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnInt(c, actor && Host() ? Host()->ActorRouteMove(actor) : 0);
}

Result RouteIsCompleted(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  const bool done = !actor || !Host() || Host()->ActorRouteIsCompleted(actor);
  return ReturnInt(c, done ? 1 : 0);
}

Result LookTo(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (actor && Host()) Host()->ActorLookTo(actor, native_args::Point(a, 1), Float(a, 4));
  return nullptr;
}

Result LookMove(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnInt(c, actor && Host() && Host()->ActorLookMove(actor) ? 1 : 0);
}

Result SetRouteRotSpeed(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (actor && GameOwned(actor->route_)) actor->route_->turn_speed = Float(a, 1);
  return nullptr;
}

// The segment starts again at the new speed; at speed 0 or below it never
// ends, so the route stands still instead of dividing by zero.
Result SetRoutePosSpeed(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  QEN_Route* route = actor ? actor->route_ : nullptr;
  if (!GameOwned(route)) return nullptr;
  const float speed = Float(a, 1);
  route->speed = speed;
  const float dx = route->destination.x - route->position.x, dy = route->destination.y - route->position.y;
  route->duration = speed > 0.0f ? std::sqrt(dx * dx + dy * dy) / speed : std::numeric_limits<float>::infinity();
  route->elapsed = 0.0f;
  return nullptr;
}

Result NewRoute(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (!actor || !Host()) return native_args::ReturnHandle(c, 0);
  Host()->ActorNewRoute(actor);
  return native_args::ReturnHandle(c, RouteHandle(actor->route_));
}

Result AddRoutePoint(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (actor && Host()) Host()->ActorAddRoutePoint(actor, native_args::Point(a, 1));
  return nullptr;
}

Result MakeRoute(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (actor && Host()) Host()->ActorMakeRoute(actor, Float(a, 1), Float(a, 2));
  return nullptr;
}

// The placement comes from the game's copy; the angles follow the new
// rotation, and an actor under gravity settles once.
Result CopyObjectProperties(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  QEN_SceneObj* source = actor ? OtherAt(a, 1, c) : nullptr;
  if (!source || !Host()) return nullptr;
  Host()->CopyObjectProperties(actor, source);
  actor->rotation_.ToEuler(&actor->angles_);
  if (actor->gravity_) actor->UpdatePhysics(actor->GetFrameTime());
  return nullptr;
}

Result UpdatePhysics(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnInt(c, actor && actor->UpdateSpeed() ? 1 : 0);
}

bool CheckCollisions(SceneActor* actor) {
  QEN_Scene* scene = actor->GetScene();
  SceneHost* host = scene ? scene->GetHost() : nullptr;
  actor->last_hit_ = nullptr;
  return host && host->CheckActorCollisions(actor, &actor->last_hit_);
}

Result Collision(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnInt(c, actor && CheckCollisions(actor) ? 1 : 0);
}

// The floor height at a point under the scene's floor epsilon; the fallback
// when there is none.
float FloorAt(Scene* scene, const Vec3& point, bool objects, float fallback) {
  Vec3 found, normal;
  if (!scene || !scene->GetFloorZ(point, scene->floor_heps_, &found, &normal, true, objects, false)) return fallback;
  return found.z;
}

Result FloorCollision(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (!actor) return ReturnFloat(c, 0.0f);
  const float distance = Float(a, 1), heading = actor->angles_.z;
  const bool objects = scene_natives::IntOr(a, 2, 1) != 0;
  Vec3 probe = actor->GetPosition();
  probe.x += distance * std::cos(heading);
  probe.y -= distance * std::sin(heading);
  return ReturnFloat(c, FloorAt(SceneOf(actor), probe, objects, actor->GetPosition().z));
}

Result GenerateFootPrint(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  FootPrintRequest q;
  q.texture = native_args::NullableObject<QEN_Texture>(a, 2, c, QEN_Texture::kTypeMask, "Texture");
  if (!actor || !Host()) return native_args::ReturnHandle(c, 0);
  q.life = Float(a, 3);
  q.size = Float(a, 4);
  q.angle = Float(a, 5);
  q.growth = Float(a, 6);
  q.color = native_args::UInt(a, 7);
  q.height_offset = scene_natives::FloatOr(a, 8, 1.0f);
  q.draw_priority = actor->priority_;
  q.fade = 2.0f;
  FootPrint* f = Host()->ActorGenerateFootPrint(actor, Int(a, 1), q);
  return native_args::ReturnHandle(c, f ? f->handle : 0);
}

Result IsFalling(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnFloat(c, actor ? actor->fall_speed_ : 0.0f);
}

// The last hit may have been deleted since: only a live object is handed out.
Result IsColliding(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  QEN_SceneObj* hit = actor ? actor->last_hit_ : nullptr;
  if (hit && !HandleOf(static_cast<QEN_Object*>(hit))) hit = actor->last_hit_ = nullptr;
  return sceneobj::ReturnBound(c, hit);
}

Result GetFloorID(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnInt(c, actor && Host() ? Host()->ActorGetFloorID(actor, scene_natives::IntOr(a, 1, -1)) : -1);
}

Result GetFloorZ(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnFloat(c, actor ? actor->floor_height_ : 0.0f);
}

Result SetPathTime(Args* a, Context* c) {
  if (SceneActor* actor = ActorAt(a, c)) actor->path_time_ = Float(a, 1);
  return nullptr;
}
Result GetPathTime(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnFloat(c, actor ? actor->path_time_ : 0.0f);
}

// Walks the actor along a track by the frames its speed gives this pass;
// a step over a cliff is taken back. Without the pack or the track, nothing.
Result UpdateFromPathTime(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  const AniPack* pack = nullptr;
  const AniTrack* track = actor ? TrackAt(actor, Int(a, 1), &pack) : nullptr;
  if (!track) return ReturnInt(c, 0);
  Scene* scene = SceneOf(actor);
  const float angle = Float(a, 2), speed = Float(a, 3);
  const Vec3 p0 = actor->GetPosition();
  const float t0 = actor->path_time_;
  Vec3 position;
  Quaternion rotation;
  pack->GetValues(track, t0, &position, &rotation);
  actor->SetPosition(Vec3(position.x, position.y, p0.z));
  const float turn = TurnOf(rotation);
  actor->angles_.z += turn;
  float t = t0 + std::cos(angle) * actor->GetFrameTime() * speed * scene->path_time_speed_factor_;
  const float first = static_cast<float>(pack->GetFirstFrame()), last = static_cast<float>(pack->GetLastFrame());
  const bool clamped = t < first || t > last;
  actor->path_time_ = t < first ? first : (t > last ? last : t);
  if (actor->gravity_) {
    const Vec3 here = actor->GetPosition();
    const float width = actor->box_[7].x - actor->box_[0].x, depth = actor->box_[7].y - actor->box_[0].y;
    const Vec3 probe(here.x + 0.5f * std::cos(turn + angle) * width, here.y - 0.5f * std::sin(turn + angle) * depth,
                     here.z);
    Vec3 found, normal;
    if (scene->GetFloorZ(probe, scene->floor_heps_, &found, &normal, true, true, false) &&
        std::fabs(found.z - here.z) > kPathTimeCliff) {
      actor->SetPosition(p0);
      actor->path_time_ = t0;
      return ReturnInt(c, 0);
    }
  }
  const bool hit = CheckCollisions(actor);
  return ReturnInt(c, !hit && clamped ? 0 : 1);
}

Result UpdateFromAniRoute(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  const AniPack* pack = nullptr;
  const AniTrack* track = actor ? TrackAt(actor, Int(a, 1), &pack) : nullptr;
  if (!track) return nullptr;
  Vec3 position;
  Quaternion rotation;
  pack->GetValues(track, actor->path_time_, &position, &rotation);
  const Vec3 now = actor->GetPosition();
  actor->SetPosition(Vec3(position.x, position.y, actor->gravity_ ? now.z : position.z));
  actor->angles_.z = TurnOf(rotation);
  return nullptr;
}

// Vector fields by component, stored and read unchanged.
template <Vec3 SceneActor::*Field, int Axis>
Result SetComponent(Args* a, Context* c) {
  if (SceneActor* actor = ActorAt(a, c)) (&(actor->*Field).x)[Axis] = Float(a, 1);
  return nullptr;
}
template <Vec3 SceneActor::*Field, int Axis>
Result GetComponent(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnFloat(c, actor ? (&(actor->*Field).x)[Axis] : 0.0f);
}

Result SetUseAngles(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  if (actor && Host()) Host()->ActorSetUseAngles(actor, Int(a, 1));
  return nullptr;
}
Result GetUseAngles(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnInt(c, actor && Host() ? Host()->ActorGetUseAngles(actor) : 0);
}

Result SetMass(Args* a, Context* c) {
  if (SceneActor* actor = ActorAt(a, c)) actor->mass_ = Float(a, 1);
  return nullptr;
}
Result GetMass(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  return ReturnFloat(c, actor ? actor->mass_ : 0.0f);
}

Result SetForce(Args* a, Context* c) {
  if (SceneActor* actor = ActorAt(a, c)) {
    actor->direction_ = native_args::Point(a, 1);
    actor->speed_ = native_args::Point(a, 4);
  }
  return nullptr;
}

// The actor stands in the sprite's plane: the sprite's x and y become the
// actor's x and -z, and the body hangs half the actor's height off centre.
Result UpdateSpritePhysics(Args* a, Context* c) {
  SceneActor* actor = ActorAt(a, c);
  auto* sprite = static_cast<Sprite*>(HandleLookup(native_args::Handle(a, 1), kSpriteTypeMask));
  if (!actor || !sprite) return nullptr;
  Vec3 p = actor->GetPosition();
  p.x = sprite->x;
  p.z = -sprite->y;
  actor->SetPosition(p);
  const float turn = -sprite->angle;
  Quaternion::FromEulerAngles(actor->angles_.z, turn, 0.0f, &actor->rotation_);
  if (Phy2DBody* body = sprite->GetPhysicsBody()) {
    const float height = actor->box_[7].z - actor->box_[0].z;
    body->SetOffset(-0.5f * height * std::cos(turn + kHalfTurn / 2), 0.5f * height * std::sin(turn + kHalfTurn / 2));
  }
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT, P = TYPE_POINTER;
using A = SceneActor;

const native_args::NativeRow kMethods[] = {
    {"GetXAngle", GetXAngle, 2, 2, F},
    {"GetYAngle", GetYAngle, 2, 2, F},
    {"GetZAngle", GetZAngle, 2, 2, F},
    {"SetGravity", SetSwitch<&A::gravity_>, 2, 2, V},
    {"GetGravity", GetSwitch<&A::gravity_>, 1, 1, I},
    {"SetZMirror", SetSwitch<&A::z_mirror_>, 2, 2, V},
    {"GetZMirror", GetSwitch<&A::z_mirror_>, 1, 1, I},
    {"SetAutoHideObjects", SetAutoHideObjects, 2, 2, V},
    {"GetAutoHideObjects", GetSwitch<&A::auto_hide_>, 1, 1, I},
    {"GetRouteHandle", GetRouteHandle, 1, 1, P},
    {"RouteTo", RouteTo, 6, 6, I},
    {"SetRouteMode", SetRouteMode, 2, 2, V},
    {"FollowRoute", FollowRoute, 5, 5, I},
    {"RouteMove", RouteMove, 1, 1, I},
    {"RouteIsCompleted", RouteIsCompleted, 1, 1, I},
    {"LookTo", LookTo, 5, 5, V},
    {"LookMove", LookMove, 1, 1, I},
    {"SetRouteRotSpeed", SetRouteRotSpeed, 2, 2, V},
    {"SetRoutePosSpeed", SetRoutePosSpeed, 2, 2, V},
    {"NewRoute", NewRoute, 1, 1, I},
    {"AddRoutePoint", AddRoutePoint, 4, 4, V},
    {"MakeRoute", MakeRoute, 3, 3, V},
    {"CopyObjectProperties", CopyObjectProperties, 2, 2, V},
    {"UpdatePhysics", UpdatePhysics, 1, 1, I},
    {"Collision", Collision, 1, 1, I},
    {"FloorCollision", FloorCollision, 2, 3, I},
    {"GenerateFootPrint", GenerateFootPrint, 8, 9, V},
    {"IsFalling", IsFalling, 1, 1, I},
    {"IsColliding", IsColliding, 1, 1, I},
    {"GetFloorID", GetFloorID, 1, 2, I},
    {"GetFloorZ", GetFloorZ, 1, 1, F},
    {"SetPathTime", SetPathTime, 2, 2, V},
    {"GetPathTime", GetPathTime, 1, 1, F},
    {"UpdateFromPathTime", UpdateFromPathTime, 4, 4, I},
    {"UpdateFromAniRoute", UpdateFromAniRoute, 2, 2, V},
    {"SetAngleX", SetComponent<&A::angles_, 0>, 2, 2, V},
    {"GetAngleX", GetComponent<&A::angles_, 0>, 1, 1, F},
    {"SetAngleY", SetComponent<&A::angles_, 1>, 2, 2, V},
    {"GetAngleY", GetComponent<&A::angles_, 1>, 1, 1, F},
    {"SetAngleZ", SetComponent<&A::angles_, 2>, 2, 2, V},
    {"GetAngleZ", GetComponent<&A::angles_, 2>, 1, 1, F},
    {"SetDirX", SetComponent<&A::direction_, 0>, 2, 2, V},
    {"GetDirX", GetComponent<&A::direction_, 0>, 1, 1, F},
    {"SetDirY", SetComponent<&A::direction_, 1>, 2, 2, V},
    {"GetDirY", GetComponent<&A::direction_, 1>, 1, 1, F},
    {"SetDirZ", SetComponent<&A::direction_, 2>, 2, 2, V},
    {"GetDirZ", GetComponent<&A::direction_, 2>, 1, 1, F},
    {"SetSpeedX", SetComponent<&A::speed_, 0>, 2, 2, V},
    {"GetSpeedX", GetComponent<&A::speed_, 0>, 1, 1, F},
    {"SetSpeedY", SetComponent<&A::speed_, 1>, 2, 2, V},
    {"GetSpeedY", GetComponent<&A::speed_, 1>, 1, 1, F},
    {"SetSpeedZ", SetComponent<&A::speed_, 2>, 2, 2, V},
    {"GetSpeedZ", GetComponent<&A::speed_, 2>, 1, 1, F},
    {"SetUseAngles", SetUseAngles, 2, 2, V},
    {"GetUseAngles", GetUseAngles, 1, 1, I},
    {"SetMass", SetMass, 2, 2, V},
    {"GetMass", GetMass, 1, 1, F},
    {"SetForce", SetForce, 7, 7, V},
    {"UpdateSpritePhysics", UpdateSpritePhysics, 2, 2, V},
};
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 59);

constexpr const char* kProperties[][3] = {
    {"gravity", "SetGravity", "GetGravity"},
    {"zMirror", "SetZMirror", "GetZMirror"},
    {"pathTime", "SetPathTime", "GetPathTime"},
    {"angleX", "SetAngleX", "GetAngleX"},
    {"angleY", "SetAngleY", "GetAngleY"},
    {"angleZ", "SetAngleZ", "GetAngleZ"},
    {"speedX", "SetSpeedX", "GetSpeedX"},
    {"speedY", "SetSpeedY", "GetSpeedY"},
    {"speedZ", "SetSpeedZ", "GetSpeedZ"},
    {"dirX", "SetDirX", "GetDirX"},
    {"dirY", "SetDirY", "GetDirY"},
    {"dirZ", "SetDirZ", "GetDirZ"},
    {"mass", "SetMass", "GetMass"},
    {"useAngles", "SetUseAngles", "GetUseAngles"},
};
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == 14);

}  // namespace
}  // namespace actor_natives

void RegisterActorNatives(NativeLibrary* library) {
  using namespace actor_natives;
  NativeClass* actor = library->RegisterClass(QEN_String("Actor"), 9, QEN_String());
  if (!actor) return;
  if (NativeClass* base = library->FindClass(QEN_String("SceneObj"))) actor->SetBase(base);
  for (const native_args::NativeRow& m : kMethods)
    actor->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args, QEN_ScriptType(m.type, QEN_String()), 0);
  for (const auto& p : kProperties) actor->AddProperty(QEN_String(p[0]), QEN_String(p[1]), QEN_String(p[2]));
}
