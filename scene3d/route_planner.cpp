#include "scene3d/route_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/core/qen_thread.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/scalar_helpers.h"
#include "scene3d/ani_pack.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene.h"

namespace {

constexpr float kSamePoint = 1.0f / 8388608.0f;  // 2^-23
// A target moved out of a wall steps back at most this often.
constexpr int kMaxTargetSteps = 100000;

Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

Vec3 Unit(const Vec3& v) {
  Vec3 u = v;
  u.Normalize();
  return u;
}

Vec3 HeadingVector(float angle) { return Vec3(std::cos(angle), -std::sin(angle), 0.0f); }

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// Time units a segment takes; a speed that is not positive never gets there,
// so the segment counts as done at once and the route stays where it is.
float SegmentDuration(float distance, float speed) { return speed > 0.0f ? distance / speed : 0.0f; }

float TargetHeading(const QEN_Route& route, float heading) {
  if (route.direction.x == 0.0f && route.direction.y == 0.0f) return heading;
  return heading - SignedAngleAroundZ(route.direction, HeadingVector(heading));
}

void CommonSetUp(QEN_Route* r, float heading, float turn_speed, float speed, bool direct) {
  r->turn_speed = turn_speed;
  r->speed = speed;
  r->angles.z = heading;
  r->target_heading = TargetHeading(*r, heading);
  r->duration = SegmentDuration(Distance(r->destination, r->position), speed);
  r->elapsed = 0.0f;
  r->track_mode = 2;
  r->track = nullptr;
  r->direct = direct ? 1 : 0;
}

}  // namespace

// The queue's lock exists from the start, so the game thread never races the
// worker over creating it.
RoutePlanner::RoutePlanner() { lock_.Create(); }

RoutePlanner::~RoutePlanner() {
  StopWorker();
  // Routes never searched stay with whoever holds them (their owner ends
  // them); they must not reach back to this planner.
  CriticalSectionLock guard(lock_);
  for (QEN_Route* route : queue_) route->planner = nullptr;
  queue_.clear();
}

void RoutePlanner::EndRoute(QEN_Route* route) {
  if (!route) return;
  // Only a route still planning can be the worker's; a ready one never goes
  // back to it.
  if (route->state.load() != ROUTE_READY && route->planner)
    route->planner->DeleteRoute(route);
  else
    FreeRoute(route);
}

void RoutePlanner::Init(QEN_Scene* scene) {
  // A worker forgotten here would run on with nobody to stop it.
  StopWorker();
  scene_ = scene;
}

void RoutePlanner::StopWorker() {
  if (!worker_) return;
  worker_->Stop(true);
  delete worker_;
  worker_ = nullptr;
}

size_t RoutePlanner::QueuedCount() {
  CriticalSectionLock guard(lock_);
  return queue_.size();
}

bool RoutePlanner::CellCollides(int32_t column, int32_t row) const {
  return scene_ && scene_->GetCellCollision(column, row);
}

void RoutePlanner::FillSnapshot(RouteRequest* q) const {
  q->columns = scene_->GetCellColumns();
  q->rows = scene_->GetCellRows();
  q->origin = scene_->GetBMin();
  q->cell_size = scene_->cell_size_;
  q->cells.assign(static_cast<size_t>(std::max(q->columns, 0)) * static_cast<size_t>(std::max(q->rows, 0)), 0);
  for (int32_t r = 0; r < q->rows; ++r)
    for (int32_t c = 0; c < q->columns; ++c)
      q->cells[static_cast<size_t>(r) * q->columns + c] = scene_->GetCellCollision(c, r) ? 1 : 0;
  scene_->GetCellIndex(q->start, &q->start_column, &q->start_row);
  scene_->GetCellIndex(q->target, &q->target_column, &q->target_row);
}

bool RoutePlanner::IsStraightLineBlocked(const Vec3& from, const Vec3& to, int32_t* last_x, int32_t* last_y) const {
  if (!scene_) return false;
  int32_t x0, y0, x1, y1;
  scene_->GetCellIndex(from, &x0, &y0);
  scene_->GetCellIndex(to, &x1, &y1);
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t steps = std::max(std::abs(dx), std::abs(dy));
  for (int32_t i = 0; i <= steps; ++i) {
    int32_t x, y;
    if (std::abs(dx) >= std::abs(dy)) {
      x = x0 + (dx < 0 ? -i : i);
      y = y0 + (steps ? static_cast<int32_t>(static_cast<float>(i) * static_cast<float>(dy) / static_cast<float>(steps))
                      : 0);
    } else {
      y = y0 + (dy < 0 ? -i : i);
      x = x0 + static_cast<int32_t>(static_cast<float>(i) * static_cast<float>(dx) / static_cast<float>(steps));
    }
    // The cell and its eight neighbours: an actor is wider than a line.
    for (int32_t v = y - 1; v <= y + 1; ++v)
      for (int32_t u = x - 1; u <= x + 1; ++u)
        if (CellCollides(u, v)) return true;
    if (last_x) *last_x = x;
    if (last_y) *last_y = y;
  }
  return false;
}

void RoutePlanner::SetHeadingTarget(QEN_Route* route, float heading) {
  route->angles.z = heading;
  route->target_heading = TargetHeading(*route, heading);
}

void RoutePlanner::SetSpeed(QEN_Route* route, float speed) {
  if (route->speed == speed) return;
  route->speed = speed;
  if (route->track) return;
  const bool under_way = route->waypoint_index == -2 || route->elapsed < route->duration;
  if (under_way)
    route->duration = route->elapsed + SegmentDuration(DistanceXY(route->destination, route->position), speed);
}

QEN_Route* RoutePlanner::PlanRoute(const Vec3& source, const Vec3& target, float heading, float turn_speed, float speed,
                                   bool direct, int32_t ways, int32_t goal_distance) {
  auto* route = new QEN_Route();
  route->planner = this;
  const Vec3 s = source;
  Vec3 d = target;
  if (direct) {
    route->position = s;
    route->destination = d;
    route->target = d;
    route->direction = Unit(Sub(d, s));
    route->waypoint_index = -2;
    route->looking = 0;
    CommonSetUp(route, heading, turn_speed, speed, true);
    return route;
  }
  if (std::fabs(s.x - d.x) <= kSamePoint && std::fabs(s.y - d.y) <= kSamePoint && std::fabs(s.z - d.z) <= kSamePoint) {
    route->position = route->destination = route->target = s;
    route->waypoint_index = -1;
    CommonSetUp(route, heading, turn_speed, speed, false);
    return route;
  }
  if (scene_ && scene_->GetCellCollisionAt(d)) {
    const Vec3 v = Unit(Sub(s, d));
    const float step = scene_->cell_size_.x;
    for (int i = 0; i < kMaxTargetSteps && scene_->GetCellCollisionAt(d); ++i) {
      d = Vec3(d.x + v.x * step, d.y + v.y * step, d.z + v.z * step);
      if (scene_->GetCellCollisionAt(d) && Distance(s, d) <= step) break;
    }
    if (scene_->GetCellCollisionAt(d)) {
      // Nowhere free between the wall and the source: stay put.
      route->position = route->destination = route->target = s;
      route->waypoint_index = -1;
      CommonSetUp(route, heading, turn_speed, speed, false);
      return route;
    }
  }
  if (!IsStraightLineBlocked(s, d)) {
    route->position = Vec3(s.x, s.y, 0.0f);
    route->destination = Vec3(d.x, d.y, 0.0f);
    route->target = d;
    route->direction = Unit(Sub(route->destination, route->position));
    SetHeadingTarget(route, heading);
    route->turn_speed = turn_speed;
    route->speed = speed;
    route->duration = SegmentDuration(Distance(route->destination, route->position), speed);
    route->elapsed = 0.0f;
    route->direct = 1;
    route->waypoint_index = -2;
    route->track_mode = 2;
    route->track = nullptr;
    route->state.store(ROUTE_READY);
    return route;
  }

  route->direct = 1;
  route->ways = ways;
  route->goal_distance = goal_distance;
  route->state.store(ROUTE_PLANNING);
  RouteRequest& q = route->request;
  q.source = source;
  q.start = s;
  q.target = d;
  q.turn_speed = turn_speed;
  q.speed = speed;
  q.heading = heading;
  FillSnapshot(&q);
  if (scene_->GetCellCollisionAt(d)) Log("ERROR!!!!! DST TIENE COLISION!!");
  if (scene_->GetCellCollisionAt(s)) Log("ERROR!!!!! SRC TIENE COLISION!!");
  if (!worker_) {
    EnableMutitheading(true);
    worker_ = new QEN_Thread();
    worker_->Start(&RoutePlanner::WorkerMain, this);
  }
  CriticalSectionLock guard(lock_);
  queue_.push_back(route);
  return route;
}

QEN_Route* RoutePlanner::NewTrackRoute(const AniTrack* track, float time, float turn_speed, float speed) {
  auto* route = new QEN_Route();
  route->planner = this;
  route->track = track;
  route->track_time = time;
  route->turn_speed = turn_speed;
  route->speed = speed;
  route->direct = 1;
  route->looking = 0;
  return route;
}

void RoutePlanner::DeleteRoute(QEN_Route* route) {
  if (!route) return;
  {
    CriticalSectionLock guard(lock_);
    auto it = std::find(queue_.begin(), queue_.end(), route);
    if (it != queue_.end()) {
      queue_.erase(it);
      route->state.store(ROUTE_READY);
    }
  }
  // A route under search is handed to the worker, which frees it when it
  // sees the cancel; the exchange makes the hand-over one atomic step.
  int32_t expected = ROUTE_PLANNING;
  if (route->state.compare_exchange_strong(expected, ROUTE_CANCELLED)) return;
  FreeRoute(route);
}

void RoutePlanner::LookTo(QEN_Route* route, const Vec3& direction, float turn_speed) {
  route->turn_speed = turn_speed;
  route->looking = 1;
  float target = route->Heading() - SignedAngleAroundZ(direction, HeadingVector(route->Heading()));
  if (std::fabs(target - route->Heading()) < 0.01f) target = route->Heading();
  route->target_heading = target;
  if (turn_speed <= 0.0f) route->angles.z = target;
}

bool RoutePlanner::LookMove(QEN_Route* route, float dt) {
  route->angles.z = StepTowards(route->angles.z, route->target_heading, route->turn_speed * dt);
  return route->angles.z == route->target_heading;
}

int32_t RoutePlanner::MoveRoute(QEN_Route* route, float dt) {
  if (route->track) {
    const Scene* scene = dynamic_cast<const Scene*>(scene_);
    const AniPack* pack = scene ? scene->GetRoutes() : nullptr;
    if (!pack) return ROUTE_MOVING;
    Quaternion rotation;
    pack->GetValues(route->track, route->track_time, &route->position, &rotation);
    float angle = 0.0f;
    Vec3 axis(0, 0, 0);
    rotation.ToAxisAngle(&angle, &axis);
    route->angles = Vec3(axis.x * angle, axis.y * angle, axis.z * angle);
    const float first = static_cast<float>(pack->GetFirstFrame());
    const float last = static_cast<float>(pack->GetLastFrame());
    float& t = route->track_time;
    switch (route->track_mode) {
      case 1:
        t += route->speed * dt;
        if (t >= last) {
          t = last;
          return ROUTE_END;
        }
        break;
      case 2:
        t += route->speed * dt;
        if (t >= last) {
          t = t - last + first;
          return ROUTE_END;
        }
        break;
      case 3:
        t += route->speed * dt;
        if (route->speed > 0.0f && t >= last) {
          t = last - (t - last);
          route->speed = -route->speed;
          return ROUTE_END;
        }
        if (route->speed <= 0.0f && t <= first) {
          t = first + (first - t);
          route->speed = -route->speed;
          return ROUTE_END;
        }
        break;
      default: break;
    }
    return ROUTE_MOVING;
  }

  route->angles.z = StepTowards(route->angles.z, route->target_heading, route->turn_speed * dt);
  int32_t result = ROUTE_MOVING;
  if (route->elapsed >= route->duration) {
    if (route->waypoint_index < 0) {
      if (scene_ && scene_->GetCellCollisionAt(route->position)) route->position = route->destination;
      return ROUTE_END;
    }
    route->destination = route->waypoints[static_cast<size_t>(route->waypoint_index)];
    Vec3 d = Sub(route->destination, route->position);
    d.z = 0.0f;
    route->direction = Unit(d);
    route->duration = SegmentDuration(DistanceXY(route->destination, route->position), route->speed);
    route->elapsed = 0.0f;
    SetHeadingTarget(route, route->Heading());
    --route->waypoint_index;
    route->direct = 1;
    result = ROUTE_NEW_SEGMENT;
  }
  if (route->speed <= 0.0f) return result;  // nowhere to go at this speed
  const float step = route->speed * dt;
  if (route->direct) {
    route->position.x += route->direction.x * step;
    route->position.y += route->direction.y * step;
    route->position.z += route->direction.z * step;
  } else {
    route->position.x += std::cos(route->Heading()) * step;
    route->position.y -= std::sin(route->Heading()) * step;
    route->position.z += route->direction.z * step;
  }
  route->elapsed += dt;
  const Vec3 r = Sub(route->destination, route->position);
  if (Sign(r.x) == Sign(route->direction.x) && Sign(r.y) == Sign(route->direction.y)) return result;
  route->elapsed = route->duration;
  if (route->direct && route->waypoint_index < 0) return ROUTE_END;
  return result;
}

// --- The worker

uint32_t RoutePlanner::WorkerMain(void* planner) {
  static_cast<RoutePlanner*>(planner)->Work();
  return 0;
}

void RoutePlanner::Work() {
  QEN_Thread* self = worker_;
  while (self->IsActive()) {
    QEN_Route* route = nullptr;
    {
      CriticalSectionLock guard(lock_);
      if (!queue_.empty()) {
        route = queue_.back();
        queue_.pop_back();
      }
    }
    if (!route) {
      self->Wait(250);
      continue;
    }
    const bool found = SearchGrid(route);
    const RouteRequest& q = route->request;
    route->position = q.source;
    route->target = q.target;
    route->waypoint_index = found ? static_cast<int32_t>(route->waypoints.size()) - 1 : -1;
    route->turn_speed = q.turn_speed;
    route->speed = q.speed;
    route->angles.z = q.heading;
    route->target_heading = TargetHeading(*route, q.heading);
    route->duration = 0.0f;
    route->elapsed = 0.0f;
    route->direct = 1;
    route->track_mode = 2;
    route->track = nullptr;
    std::vector<uint8_t>().swap(route->request.cells);
    // Ready, unless it was cancelled meanwhile: then it is ours to free.
    int32_t expected = ROUTE_PLANNING;
    if (!route->state.compare_exchange_strong(expected, ROUTE_READY)) FreeRoute(route);
  }
  self->Exit(0);
}

bool RoutePlanner::SearchGrid(QEN_Route* route) {
  const RouteRequest& q = route->request;
  const int32_t tx = q.target_column, ty = q.target_row;
  struct Node {
    int32_t h, g, x, y, parent;
  };
  std::vector<Node> nodes;
  std::vector<int32_t> open;  // node indices in order of insertion
  // Node index per cell, -1 when never reached.
  std::vector<int32_t> at(q.cells.size(), -1);
  auto cell_index = [&](int32_t x, int32_t y) { return static_cast<size_t>(y) * q.columns + x; };
  auto manhattan = [&](int32_t x, int32_t y) { return std::abs(x - tx) + std::abs(y - ty); };
  auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < q.columns && y < q.rows; };

  nodes.push_back(Node{manhattan(q.start_column, q.start_row), 0, q.start_column, q.start_row, -1});
  open.push_back(0);
  if (inside(q.start_column, q.start_row)) at[cell_index(q.start_column, q.start_row)] = 0;
  static const int32_t kWays[8][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  const int32_t ways = std::clamp(route->ways, 0, 8);
  int32_t goal = -1;
  while (!open.empty()) {
    if (route->state.load() != ROUTE_PLANNING) return false;
    size_t best = 0;
    for (size_t i = 1; i < open.size(); ++i) {
      const Node& a = nodes[static_cast<size_t>(open[i])];
      const Node& b = nodes[static_cast<size_t>(open[best])];
      if (a.g + a.h < b.g + b.h) best = i;
    }
    const int32_t s = open[best];
    const Node current = nodes[static_cast<size_t>(s)];
    if (manhattan(current.x, current.y) == route->goal_distance) {
      goal = s;
      break;
    }
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(best));
    for (int32_t w = 0; w < ways; ++w) {
      const int32_t x = current.x + kWays[w][0], y = current.y + kWays[w][1];
      const bool is_target = x == tx && y == ty;
      if (!is_target && (!inside(x, y) || q.cells[cell_index(x, y)])) continue;
      // The target may lie outside the copied grid; it then has no slot.
      const int32_t known = inside(x, y) ? at[cell_index(x, y)] : -1;
      if (known >= 0) {
        Node& n = nodes[static_cast<size_t>(known)];
        if (current.g + 1 < n.g) {
          n.g = current.g + 1;
          n.parent = s;
        }
        continue;
      }
      nodes.push_back(Node{manhattan(x, y), current.g + 1, x, y, s});
      const auto index = static_cast<int32_t>(nodes.size()) - 1;
      if (inside(x, y)) at[cell_index(x, y)] = index;
      open.push_back(index);
    }
  }
  if (goal < 0) return false;
  route->waypoints.clear();
  for (int32_t n = goal; n >= 0 && nodes[static_cast<size_t>(n)].parent >= 0;
       n = nodes[static_cast<size_t>(n)].parent) {
    const Node& node = nodes[static_cast<size_t>(n)];
    route->waypoints.push_back(Vec3(q.origin.x + (static_cast<float>(node.x) * q.cell_size.x + q.cell_size.x * 0.5f),
                                    q.origin.y + (static_cast<float>(node.y) * q.cell_size.y + q.cell_size.y * 0.5f),
                                    0.0f));
  }
  return true;
}
