#include "api/scene3d/route_natives.h"

#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "api/scene3d/scene_native_support.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene_actor.h"

namespace route_natives {
namespace {

using native_args::Handle;
using scene_natives::Args;
using scene_natives::Context;
using scene_natives::Result;

// The route behind a handle: null for the null handle (silently) and after
// "Route is Bad Pointer" for anything else.
QEN_Route* RouteFor(EngineHandle h, Context* c, uint64_t mask = kRouteTypeMask) {
  return h ? Native_GetObjectAs<QEN_Route>(c, h, mask, "Route") : nullptr;
}

// While the worker fills a route its points, index and position are the
// worker's: the natives answer from what was asked instead, as a route that
// has no way points yet and stands at its source.
bool Planning(const QEN_Route* route) { return route->state.load() != ROUTE_READY; }

uint32_t WayPointCount(const QEN_Route* route) {
  return Planning(route) ? 0u : static_cast<uint32_t>(route->waypoints.size());
}

int32_t CountdownIndex(const QEN_Route* route) { return Planning(route) ? -1 : route->waypoint_index; }

Vec3 CurrentPosition(const QEN_Route* route) { return Planning(route) ? route->request.source : route->position; }

Vec3 CurrentTarget(const QEN_Route* route) { return Planning(route) ? route->request.target : route->target; }

Result ReturnCodeAndPoint(Context* c, int32_t code, const Vec3& p) {
  const float xyz[3] = {p.x, p.y, p.z};
  return native_args::ReturnIntAndFloats(c, code, xyz, 3);
}

}  // namespace

Result Route_Start(Args* a, Context* c) {
  const Vec3 from = native_args::Point(a, 1);
  const Vec3 to = native_args::Point(a, 4);
  Scene* scene = scene_natives::SceneAt(a, 0, c);
  if (!scene) return native_args::ReturnHandle(c, 0);
  QEN_Route* route = scene->GetRoutePlanner().PlanRoute(from, to, 0.0f, 0.0f, 0.0f, false, 8, 0);
  return native_args::ReturnHandle(c, route ? HandleRegister(route, kScriptRouteTypeMask) : 0);
}

Result Route_End(Args* a, Context* c) {
  // Only routes a script started itself: an actor's route is its actor's.
  const EngineHandle h = Handle(a, 0);
  QEN_Route* route = RouteFor(h, c, kScriptRouteTypeMask);
  if (!route) return scene_natives::NoResult();
  // The handle goes now: a route the worker still searches lives on until
  // the worker sees the cancel, and no script may reach it meanwhile.
  HandleUnregister(h);
  RoutePlanner::EndRoute(route);
  return scene_natives::NoResult();
}

Result Route_Move(Args* a, Context* c) {
  const EngineHandle scene_handle = Handle(a, 0);
  const EngineHandle route_handle = Handle(a, 1);
  const float speed = native_args::Float(a, 2);
  QEN_Route* route = RouteFor(route_handle, c);
  if (!route) return route_handle ? native_args::ReturnEmptyList(c) : ReturnCodeAndPoint(c, 0, Vec3(0, 0, 0));
  // Nothing moves while planning, whichever scene is named.
  if (Planning(route)) return ReturnCodeAndPoint(c, 1, CurrentPosition(route));
  Scene* scene = scene_natives::SceneFor(scene_handle, c);
  if (!scene) return native_args::ReturnEmptyList(c);
  RoutePlanner::SetSpeed(route, speed);
  NativeHost* host = GetNativeHost();
  const int32_t moved = scene->GetRoutePlanner().MoveRoute(route, host ? host->GetFrameTime() : 0.0f);
  return ReturnCodeAndPoint(c, moved == ROUTE_END ? 0 : 1, route->position);
}

Result Route_GetPoint(Args* a, Context* c) {
  const uint32_t index = native_args::UInt(a, 1);
  QEN_Route* route = RouteFor(Handle(a, 0), c);
  if (!route) return native_args::ReturnVec3(c, Vec3(0, 0, 0));
  const uint32_t n = WayPointCount(route);
  // Stored goal first: index 0 is the path's first point.
  if (index < n) return native_args::ReturnVec3(c, route->waypoints[n - index - 1]);
  return native_args::ReturnVec3(c, CurrentTarget(route));
}

Result Route_GetNumPoints(Args* a, Context* c) {
  QEN_Route* route = RouteFor(Handle(a, 0), c);
  if (!route) return native_args::ReturnUInt(c, 0);
  const uint32_t n = WayPointCount(route);
  return native_args::ReturnUInt(c, n ? n : 1u);
}

Result Route_GetCurIndex(Args* a, Context* c) {
  QEN_Route* route = RouteFor(Handle(a, 0), c);
  if (!route) return native_args::ReturnInt(c, -1);
  const auto n = static_cast<int64_t>(WayPointCount(route));
  const int64_t k = CountdownIndex(route);
  return native_args::ReturnInt(c, k < n ? static_cast<int32_t>(n - k - 2) : -1);
}

Result Route_IsCompleted(Args* a, Context* c) {
  const EngineHandle h = Handle(a, 0);
  QEN_Route* route = RouteFor(h, c);
  if (!route) return native_args::ReturnInt(c, h ? 0 : 1);
  return native_args::ReturnInt(c, Planning(route) ? 0 : 1);
}

Result PhyActor_Init(Args* a, Context* c) {
  auto* object = native_args::NullableObject<QEN_Object>(a, 0, c, kScenePhyActorTypeMask, "PhyActor");
  if (auto* actor = dynamic_cast<ScenePhyActor*>(object)) actor->InitBody();
  return scene_natives::NoResult();
}

}  // namespace route_natives
