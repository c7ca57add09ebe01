// Routes over a 10 x 10 collision grid of 100-unit cells: straight routes at
// once, routes planned on the planner's worker (awaited with bounded loops),
// targets moved out of walls, the queue's order, cancelling mid-search, and
// routes along a track of the scene's animation pack.
#include "scene3d/route_planner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scene3d/ani_pack.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene.h"
#include "tests/scene3d/scene_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Waits, without judging how long it took, until the worker hands the route
// back; false when it never does.
bool RpAwait(const QEN_Route* route) {
  for (int i = 0; i < 30000; ++i) {
    if (route->state.load() != ROUTE_PLANNING) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A planner whose queue the test may hold still.
class RpHeldPlanner : public RoutePlanner {
 public:
  void Hold() { lock_.Enter(); }
  void Release() { lock_.Leave(); }
  std::vector<QEN_Route*> Queue() { return queue_; }
};

class RoutePlannerTest : public ::testing::Test {
 protected:
  RoutePlannerTest() : scene_(Vec3(100, 100, 100)) {
    kt::LogCapture quiet;
    scene_.SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
  }
  void Wall(int c0, int r0, int c1, int r1) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) scene_.SetCellCollision(c, r, 1);
  }
  RoutePlanner& planner() { return scene_.GetRoutePlanner(); }
  static Vec3 Cell(int c, int r) { return Vec3(c * 100.0f + 50.0f, r * 100.0f + 50.0f, 0.0f); }

  QEN_Scene scene_;
};

TEST_F(RoutePlannerTest, AFreeLineGivesAStraightRouteAtOnce) {
  QEN_Route* route = planner().PlanRoute(Vec3(150, 150, 30), Vec3(850, 150, 40), 0, 0.1f, 10, false, 8, 0);
  EXPECT_EQ(route->state.load(), ROUTE_READY);
  EXPECT_EQ(route->waypoint_index, -2);
  EXPECT_TRUE(route->waypoints.empty());
  EXPECT_FALSE(planner().HasWorker());
  EXPECT_FLOAT_EQ(route->position.z, 0.0f);
  EXPECT_FLOAT_EQ(route->destination.z, 0.0f);
  EXPECT_FLOAT_EQ(route->target.z, 40.0f);
  EXPECT_FLOAT_EQ(route->duration, 70.0f);
  int steps = 0;
  int32_t result = ROUTE_MOVING;
  while (steps < 200 && (result = planner().MoveRoute(route, 1.0f)) == ROUTE_MOVING) ++steps;
  EXPECT_EQ(result, ROUTE_END);
  EXPECT_EQ(steps, 69);
  EXPECT_NEAR(route->position.x, 850.0f, 10.0f);
  EXPECT_FLOAT_EQ(route->position.y, 150.0f);
  EXPECT_FLOAT_EQ(route->position.z, 0.0f);
  planner().DeleteRoute(route);
}

TEST_F(RoutePlannerTest, ASpeedOfZeroLeavesTheRouteWhereItIs) {
  QEN_Route* route = planner().PlanRoute(Vec3(150, 150, 0), Vec3(850, 150, 0), 0, 0.1f, 0, false, 8, 0);
  EXPECT_FLOAT_EQ(route->duration, 0.0f);
  EXPECT_EQ(planner().MoveRoute(route, 1.0f), ROUTE_END);
  EXPECT_FLOAT_EQ(route->position.x, 150.0f);
  EXPECT_TRUE(std::isfinite(route->position.y));
  planner().DeleteRoute(route);
}

TEST_F(RoutePlannerTest, ANewSpeedTakesTheRestOfTheSegment) {
  struct Case {
    const char* what;
    float planned_speed;
    int moves_before;  // at the planned speed
    float new_speed;
    int moves_after;  // until the end is reported
  } cases[] = {
      {"asked without a speed", 0.0f, 0, 20.0f, 35},
      {"halfway, faster", 10.0f, 35, 35.0f, 10},
      {"halfway, slower", 10.0f, 35, 5.0f, 70},
  };
  for (const Case& c : cases) {
    QEN_Route* route = planner().PlanRoute(Vec3(150, 150, 0), Vec3(850, 150, 0), 0, 0, c.planned_speed, false, 8, 0);
    for (int i = 0; i < c.moves_before; ++i) ASSERT_EQ(planner().MoveRoute(route, 1.0f), ROUTE_MOVING) << c.what;
    RoutePlanner::SetSpeed(route, c.new_speed);
    int moves = 0;
    int32_t result = ROUTE_MOVING;
    while (moves < 500 && result == ROUTE_MOVING) {
      result = planner().MoveRoute(route, 1.0f);
      ++moves;
    }
    EXPECT_EQ(result, ROUTE_END) << c.what;
    EXPECT_EQ(moves, c.moves_after) << c.what;
    EXPECT_NEAR(route->position.x, 850.0f, c.new_speed) << c.what;
    planner().DeleteRoute(route);
  }
  // A route that does not move has no segment to go: still done at once.
  QEN_Route* still = planner().PlanRoute(Vec3(150, 150, 0), Vec3(150, 150, 0), 0, 0, 0, false, 8, 0);
  RoutePlanner::SetSpeed(still, 20.0f);
  EXPECT_EQ(planner().MoveRoute(still, 1.0f), ROUTE_END);
  EXPECT_FLOAT_EQ(still->position.x, 150.0f);
  planner().DeleteRoute(still);
}

TEST_F(RoutePlannerTest, TheLineTestLooksAtTheNineCellsAroundEachStep) {
  struct Case {
    int wall_c, wall_r;
    bool blocked;
  } cases[] = {
      {5, 1, true},   // on the line
      {5, 2, true},   // beside it
      {9, 2, true},   // diagonal to the last cell only
      {5, 3, false},  // two rows off
      {0, 3, false},
  };
  for (const Case& c : cases) {
    QEN_Scene scene(Vec3(100, 100, 100));
    kt::LogCapture quiet;
    scene.SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
    scene.SetCellCollision(c.wall_c, c.wall_r, 1);
    int32_t last_x = -1, last_y = -1;
    EXPECT_EQ(scene.GetRoutePlanner().IsStraightLineBlocked(Cell(1, 1), Cell(8, 1), &last_x, &last_y), c.blocked)
        << c.wall_c << "," << c.wall_r;
    if (!c.blocked) {
      EXPECT_EQ(last_x, 8);
    }
  }
}

TEST_F(RoutePlannerTest, DirectAndStillRequestsNeedNoGrid) {
  Wall(4, 0, 4, 9);
  QEN_Route* direct = planner().PlanRoute(Cell(1, 1), Cell(8, 1), 0, 0, 5, true, 8, 0);
  EXPECT_EQ(direct->state.load(), ROUTE_READY);
  EXPECT_EQ(direct->waypoint_index, -2);
  EXPECT_NEAR(direct->direction.x, 1.0f, 1e-6f);
  QEN_Route* still = planner().PlanRoute(Cell(1, 1), Cell(1, 1), 0.5f, 0, 5, false, 8, 0);
  EXPECT_EQ(still->waypoint_index, -1);
  EXPECT_FLOAT_EQ(still->Heading(), 0.5f);
  EXPECT_EQ(planner().MoveRoute(still, 1), ROUTE_END);
  EXPECT_FALSE(planner().HasWorker());
  planner().DeleteRoute(direct);
  planner().DeleteRoute(still);
}

TEST_F(RoutePlannerTest, ABlockedLineIsPlannedOnTheWorkerAroundTheWall) {
  Wall(4, 0, 4, 7);  // a wall with a gap at the top rows
  for (int ways : {4, 8}) {
    QEN_Route* route = planner().PlanRoute(Cell(1, 1), Cell(8, 1), 0, 0, 20, false, ways, 0);
    ASSERT_TRUE(RpAwait(route)) << ways;
    EXPECT_TRUE(planner().HasWorker());
    ASSERT_GE(route->waypoint_index, 0) << ways;
    ASSERT_EQ(route->waypoint_index + 1, static_cast<int32_t>(route->waypoints.size()));
    // Goal first; the next waypoint is the last item.
    EXPECT_FLOAT_EQ(route->waypoints.front().x, 850.0f);
    EXPECT_FLOAT_EQ(route->waypoints.front().y, 150.0f);
    bool diagonal = false;
    Vec3 at = Cell(1, 1);
    for (auto it = route->waypoints.rbegin(); it != route->waypoints.rend(); ++it) {
      const int dc = static_cast<int>(std::lround((it->x - at.x) / 100)),
                dr = static_cast<int>(std::lround((it->y - at.y) / 100));
      EXPECT_LE(std::abs(dc) + std::abs(dr), ways == 4 ? 1 : 2);
      EXPECT_LE(std::max(std::abs(dc), std::abs(dr)), 1);
      diagonal |= dc != 0 && dr != 0;
      EXPECT_FALSE(scene_.GetCellCollisionAt(*it)) << it->x << "," << it->y;
      at = *it;
    }
    EXPECT_EQ(diagonal, ways == 8);
    // Following it visits every waypoint and ends at the goal.
    int segments = 0, guard = 0;
    int32_t result;
    while ((result = planner().MoveRoute(route, 1.0f)) != ROUTE_END && ++guard < 2000)
      segments += result == ROUTE_NEW_SEGMENT;
    EXPECT_EQ(segments, static_cast<int>(route->waypoints.size()));
    EXPECT_NEAR(route->position.x, 850.0f, 20.0f);
    EXPECT_NEAR(route->position.y, 150.0f, 20.0f);
    planner().DeleteRoute(route);
  }
}

TEST_F(RoutePlannerTest, TheGoalDistanceEndsTheSearchEarly) {
  Wall(4, 0, 4, 7);
  QEN_Route* route = planner().PlanRoute(Cell(1, 1), Cell(8, 1), 0, 0, 20, false, 4, 2);
  ASSERT_TRUE(RpAwait(route));
  ASSERT_FALSE(route->waypoints.empty());
  const Vec3 goal = route->waypoints.front();
  const int c = static_cast<int>(goal.x / 100), r = static_cast<int>(goal.y / 100);
  EXPECT_EQ(std::abs(c - 8) + std::abs(r - 1), 2);
  planner().DeleteRoute(route);
}

TEST_F(RoutePlannerTest, ATargetInAWallIsMovedBackTowardsTheSource) {
  Wall(7, 0, 9, 9);
  QEN_Route* route = planner().PlanRoute(Vec3(150, 150, 0), Vec3(950, 150, 0), 0, 0, 20, false, 8, 0);
  ASSERT_TRUE(RpAwait(route));
  EXPECT_FLOAT_EQ(route->target.x, 650.0f);
  EXPECT_FLOAT_EQ(route->target.y, 150.0f);
  planner().DeleteRoute(route);

  // Wall all the way to the cell next to the source: nowhere to go.
  Wall(2, 0, 9, 9);
  QEN_Route* stuck = planner().PlanRoute(Vec3(150, 150, 0), Vec3(950, 150, 0), 0, 0, 20, false, 8, 0);
  EXPECT_EQ(stuck->state.load(), ROUTE_READY);
  EXPECT_EQ(stuck->waypoint_index, -1);
  EXPECT_EQ(planner().MoveRoute(stuck, 1), ROUTE_END);
  EXPECT_FLOAT_EQ(stuck->position.x, 150.0f);
  planner().DeleteRoute(stuck);
}

TEST_F(RoutePlannerTest, AnUnreachableTargetEndsWithoutWaypoints) {
  Wall(4, 0, 4, 9);
  kt::LogCapture log;
  QEN_Route* route = planner().PlanRoute(Cell(1, 1), Cell(8, 1), 0, 0, 20, false, 8, 0);
  ASSERT_TRUE(RpAwait(route));
  EXPECT_EQ(route->waypoint_index, -1);
  EXPECT_EQ(planner().MoveRoute(route, 1), ROUTE_END);
  EXPECT_FLOAT_EQ(route->position.x, 150.0f);
  planner().DeleteRoute(route);
}

TEST(RoutePlannerQueue, QueuedRoutesAreSearchedLastFirst) {
  QEN_Scene scene(Vec3(100, 100, 100));
  {
    kt::LogCapture quiet;
    scene.SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
  }
  for (int r = 0; r <= 7; ++r) scene.SetCellCollision(4, r, 1);
  RpHeldPlanner planner;
  planner.Init(&scene);
  std::vector<QEN_Route*> routes;
  planner.Hold();
  for (int i = 0; i < 3; ++i)
    routes.push_back(planner.PlanRoute(Vec3(150, 150, 0), Vec3(850, 150 + i, 0), 0, 0, 20, false, 8, 0));
  planner.Release();
  // The worker takes one at a time; whatever it has not taken yet is always
  // the earliest queued.
  for (int i = 0; i < 30000 && planner.QueuedCount() == 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  planner.Hold();
  const std::vector<QEN_Route*> left = planner.Queue();
  planner.Release();
  ASSERT_LT(left.size(), 3u);
  for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i], routes[i]);
  for (QEN_Route* r : routes) {
    ASSERT_TRUE(RpAwait(r));
    planner.DeleteRoute(r);
  }
}

TEST(RoutePlannerCancel, DeletingARouteDuringItsSearchFreesItOnTheWorker) {
  // A large grid and an unreachable target: the search takes a while.
  QEN_Scene scene(Vec3(10, 10, 100));
  {
    kt::LogCapture quiet;
    scene.SetSize(Vec3(0, 0, -500), Vec3(2000, 2000, 500));
  }
  for (int r = 0; r < 200; ++r) scene.SetCellCollision(150, r, 1);
  RoutePlanner& planner = scene.GetRoutePlanner();
  QEN_Route* route = planner.PlanRoute(Vec3(5, 5, 0), Vec3(1995, 5, 0), 0, 0, 20, false, 8, 0);
  for (int i = 0; i < 30000 && planner.QueuedCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  planner.DeleteRoute(route);  // searched (handed to the worker) or done (freed here): never leaked
  // The worker goes on with later requests.
  scene.SetCellCollision(150, 199, 0);
  scene.SetCellCollision(150, 198, 0);
  QEN_Route* next = planner.PlanRoute(Vec3(1405, 1985, 0), Vec3(1595, 1985, 0), 0, 0, 20, false, 8, 0);
  ASSERT_TRUE(RpAwait(next));
  EXPECT_GE(next->waypoint_index, 0);
  planner.DeleteRoute(next);
}

TEST(RoutePlannerTrack, TrackRoutesFollowThePackByMode) {
  kt::TempDir dir;
  s3files::AniModel m;
  m.first = 0, m.last = 10;
  s3files::AniTrackRows t{"Road", {}};
  for (int k = 0; k <= 10; ++k) {
    s3files::AniKeyRow key;
    key.frame = k;
    key.pos[0] = 10.0f * k;
    t.keys.push_back(key);
  }
  m.tracks = {t};
  const s3files::Bytes b = s3files::WriteAniPack(m);
  kt::WriteFileText(dir.File("routes.ANI"), std::string(b.begin(), b.end()));
  s3test::TestHost host;
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("s"), QEN_String((dir.path() + "/").c_str()), nullptr, nullptr, nullptr, &host);
  ASSERT_NE(scene.GetRoutes(), nullptr);
  const AniTrack* road = scene.GetRoutes()->FindTrack(QEN_String("Road"));
  ASSERT_NE(road, nullptr);
  RoutePlanner& planner = scene.GetRoutePlanner();
  struct Case {
    int mode;
    float time, speed;
    int32_t result;
    float time_after, speed_after;
  } cases[] = {
      {2, 9.5f, 1, ROUTE_END, 0.5f, 1},  {2, 3.0f, 1, ROUTE_MOVING, 4.0f, 1}, {1, 9.5f, 1, ROUTE_END, 10.0f, 1},
      {3, 9.5f, 1, ROUTE_END, 9.5f, -1}, {3, 0.5f, -1, ROUTE_END, 0.5f, 1},
  };
  for (const Case& c : cases) {
    QEN_Route* route = planner.NewTrackRoute(road, c.time, 0.1f, c.speed);
    route->track_mode = c.mode;
    EXPECT_EQ(route->state.load(), ROUTE_READY);
    EXPECT_EQ(planner.MoveRoute(route, 1.0f), c.result) << c.mode << " " << c.time;
    EXPECT_FLOAT_EQ(route->track_time, c.time_after) << c.mode << " " << c.time;
    EXPECT_FLOAT_EQ(route->speed, c.speed_after) << c.mode << " " << c.time;
    EXPECT_NEAR(route->position.x, 10.0f * c.time, 1e-3f);  // the point before the step
    planner.DeleteRoute(route);
  }
}

TEST_F(RoutePlannerTest, LookingTurnsTheHeadingByTheTurnSpeed) {
  QEN_Route* route = planner().PlanRoute(Cell(1, 1), Cell(1, 1), 0, 0, 5, false, 8, 0);
  // Heading vector of angle a is (cos a, -sin a): (0, -1) is a quarter turn.
  planner().LookTo(route, Vec3(0, -1, 0), 0.5f);
  EXPECT_EQ(route->looking, 1);
  EXPECT_NEAR(std::fabs(route->target_heading), 1.5707963f, 1e-4f);
  int steps = 0;
  while (!planner().LookMove(route, 1.0f) && steps < 10) ++steps;
  EXPECT_EQ(steps, 3);
  EXPECT_FLOAT_EQ(route->Heading(), route->target_heading);
  planner().LookTo(route, Vec3(1, 0, 0), 0);  // no turn speed: at once
  EXPECT_NEAR(route->Heading(), 0.0f, 1e-5f);
  planner().DeleteRoute(route);
}

}  // namespace

namespace {

TEST(RoutePlannerInit, InitAgainStopsTheWorkerAndANewOneStartsWhenNeeded) {
  QEN_Scene scene(Vec3(100, 100, 100));
  {
    kt::LogCapture quiet;
    scene.SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
  }
  for (int r = 0; r <= 7; ++r) scene.SetCellCollision(4, r, 1);
  RoutePlanner& planner = scene.GetRoutePlanner();
  QEN_Route* first = planner.PlanRoute(Vec3(150, 150, 0), Vec3(850, 150, 0), 0, 0, 20, false, 8, 0);
  ASSERT_TRUE(RpAwait(first));
  EXPECT_TRUE(planner.HasWorker());
  planner.Init(&scene);
  EXPECT_FALSE(planner.HasWorker());
  QEN_Route* second = planner.PlanRoute(Vec3(150, 150, 0), Vec3(850, 150, 0), 0, 0, 20, false, 8, 0);
  ASSERT_TRUE(RpAwait(second));
  EXPECT_EQ(second->waypoints.size(), first->waypoints.size());
  planner.DeleteRoute(first);
  planner.DeleteRoute(second);
}

}  // namespace
