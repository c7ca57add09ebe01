// Routes for scene actors: a straight route when the way is free, a route
// planned over the scene's collision grid on the planner's own worker thread
// when it is not, a route along a track of the scene's animation pack, or one
// that only turns on the spot. The game thread steps a route once its state
// says it is ready; the state word is the only thing both threads write.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/core/critical_section.h"
#include "foundation/core/handle_table.h"
#include "foundation/maths/vector.h"
#include "scene3d/ani_pack.h"

class QEN_Scene;
class QEN_Thread;
class RoutePlanner;
struct AniTrack;

// Under the animation kinds' group bit, so a route handle never resolves as
// another kind's.
constexpr uint64_t kRouteTypeMask = kAniKindBit | 0x20000;
// A route a script asked for itself: only such a route may a script end, so
// ending never frees a route an actor still walks.
constexpr uint64_t kScriptRouteTypeMask = kRouteTypeMask | 0x4000;

enum RouteState : int32_t {
  ROUTE_READY = 0,
  ROUTE_PLANNING = 1,   // queued or being searched: the worker owns it
  ROUTE_CANCELLED = 2,  // deleted while searched: the worker frees it
};

enum RouteMove : int32_t {
  ROUTE_MOVING = 1,
  ROUTE_END = 2,
  ROUTE_NEW_SEGMENT = 3,
};

// What the worker searches: the request and a copy of the collision grid
// taken when it was queued, so the game thread may change the scene's grid
// while the search runs.
struct RouteRequest {
  Vec3 source{0, 0, 0};
  Vec3 start{0, 0, 0};
  Vec3 target{0, 0, 0};
  float turn_speed = 0.0f, speed = 0.0f, heading = 0.0f;
  int32_t start_column = 0, start_row = 0, target_column = 0, target_row = 0;
  int32_t columns = 0, rows = 0;
  Vec3 origin{0, 0, 0};
  Vec3 cell_size{0, 0, 0};
  std::vector<uint8_t> cells;  // 1 = collides, row by row
};

struct QEN_Route {
  uint64_t type_mask = kRouteTypeMask;
  RouteRequest request;
  // The planner that made it; cleared for routes still queued when the
  // planner goes, so nothing reaches a planner that is gone.
  RoutePlanner* planner = nullptr;
  int32_t track_mode = 2;  // 1 once, 2 loop, 3 back and forth
  const AniTrack* track = nullptr;
  float track_time = 0.0f;
  float speed = 0.0f;
  float turn_speed = 0.0f;
  uint8_t apply_x = 0, apply_y = 0, apply_z = 0;
  Vec3 position{0, 0, 0};
  Vec3 destination{0, 0, 0};
  Vec3 target{0, 0, 0};
  Vec3 direction{0, 0, 0};
  std::vector<Vec3> waypoints;  // goal first; the next one is the last
  int32_t waypoint_index = -1;
  float duration = 0.0f;
  float elapsed = 0.0f;
  int32_t ways = 8;
  int32_t goal_distance = 0;
  Vec3 angles{0, 0, 0};  // z is the heading
  float target_heading = 0.0f;
  uint8_t direct = 0;
  uint8_t looking = 0;
  // Points still being added by hand: not steppable, yet never the worker's.
  uint8_t building = 0;
  std::atomic<int32_t> state{ROUTE_READY};

  QEN_Route() = default;
  QEN_Route(const QEN_Route&) = delete;
  QEN_Route& operator=(const QEN_Route&) = delete;
  // Scripts may hold a route by handle: it must not outlive the route.
  ~QEN_Route() {
    if (EngineHandle h = HandleOf(this)) HandleUnregister(h);
  }

  float Heading() const { return angles.z; }
  void FreeWaypoints() { std::vector<Vec3>().swap(waypoints); }
};

class RoutePlanner {
 public:
  RoutePlanner();
  ~RoutePlanner();
  RoutePlanner(const RoutePlanner&) = delete;
  RoutePlanner& operator=(const RoutePlanner&) = delete;

  void Init(QEN_Scene* scene);
  void StopWorker();

  QEN_Route* PlanRoute(const Vec3& source, const Vec3& target, float heading, float turn_speed, float speed,
                       bool direct, int32_t ways, int32_t goal_distance);
  QEN_Route* NewTrackRoute(const AniTrack* track, float time, float turn_speed, float speed);
  int32_t MoveRoute(QEN_Route* route, float dt);
  void DeleteRoute(QEN_Route* route);
  void LookTo(QEN_Route* route, const Vec3& direction, float turn_speed);
  bool LookMove(QEN_Route* route, float dt);
  static void SetHeadingTarget(QEN_Route* route, float heading);
  // A new speed for the rest of the current segment: a segment under way
  // takes what is left of it at that speed (a straight route asked for
  // without a speed has its one segment still to go).
  static void SetSpeed(QEN_Route* route, float speed);
  // The nine-cell walk from one cell to the other; the last free cell goes
  // to the outputs given.
  bool IsStraightLineBlocked(const Vec3& from, const Vec3& to, int32_t* last_x = nullptr,
                             int32_t* last_y = nullptr) const;

  // The search itself, on the request's grid copy: the path's cell centres,
  // goal first, without the start cell. False when no path was found or the
  // route was cancelled.
  static bool SearchGrid(QEN_Route* route);
  static void FreeRoute(QEN_Route* route) { delete route; }
  // Ends a route whoever holds it: through its planner while the worker may
  // still own it, at once otherwise.
  static void EndRoute(QEN_Route* route);

  bool HasWorker() const { return worker_ != nullptr; }
  size_t QueuedCount();

 protected:
  CriticalSection lock_;
  std::vector<QEN_Route*> queue_;

 private:
  static uint32_t WorkerMain(void* planner);
  void Work();
  bool CellCollides(int32_t column, int32_t row) const;
  void FillSnapshot(RouteRequest* request) const;

  QEN_Scene* scene_ = nullptr;
  QEN_Thread* worker_ = nullptr;
};
