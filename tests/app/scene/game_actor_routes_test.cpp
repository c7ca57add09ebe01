// The actor back ends on a real scene and its route planner: routes made,
// stepped and owned by the actor, turning, angles towards another object
// and the movement flags.
#include <cmath>

#include "scene3d/route_planner.h"
#include "scene3d/scene_actor.h"
#include "tests/app/scene_object_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class GameActorRoutes : public sotest::SceneObjectFixture {
 protected:
  SceneActor* NewActor(const Vec3& at) {
    auto* actor = new SceneActor(scene_.get());
    actor->name_ = QEN_String("walker");
    scene_->AttachObject(actor);
    actor->SetPosition(at);
    return actor;
  }
};

TEST_F(GameActorRoutes, RouteToOwnPositionDropsTheOldRouteAndMakesNone) {
  SceneActor* actor = NewActor(Vec3(1, 2, 0));
  ASSERT_NE(game_.RouteTo(actor, Vec3(5, 2, 0), 1.0f, 0.0f, true, false), nullptr);
  ASSERT_NE(actor->route_, nullptr);
  EXPECT_EQ(game_.RouteTo(actor, Vec3(1, 2, 0), 1.0f, 0.0f, true, false), nullptr);
  EXPECT_EQ(actor->route_, nullptr);
  // Speed 0 towards the same point is a turn on the spot: a route is made.
  EXPECT_NE(game_.RouteTo(actor, Vec3(1, 2, 0), 0.0f, 1.0f, true, false), nullptr);
}

TEST_F(GameActorRoutes, StraightRouteMovesTheActorByItsApplyFlags) {
  SceneActor* actor = NewActor(Vec3(0, 0, 3));
  host_.ftime = 1.0f;
  // Whole steps to the end: the planner stops a route on the step that
  // reaches or passes its destination.
  QEN_Route* route = game_.RouteTo(actor, Vec3(4, 0, 3), 1.0f, 0.0f, true, false);
  ASSERT_NE(route, nullptr);
  // Gravity on: the floor decides the height, not the route.
  EXPECT_EQ(route->apply_x, 1);
  EXPECT_EQ(route->apply_y, 1);
  EXPECT_EQ(route->apply_z, 0);
  EXPECT_FLOAT_EQ(actor->route_target_.x, 4.0f);
  EXPECT_EQ(game_.ActorRouteMove(actor), 1);
  EXPECT_GT(actor->GetPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(actor->GetPosition().z, 3.0f);
  int steps = 0;
  while (game_.ActorRouteMove(actor) && steps < 100) ++steps;
  EXPECT_LT(steps, 100) << "the route never ended";
  EXPECT_NEAR(actor->GetPosition().x, 4.0f, 1e-3f);
  EXPECT_EQ(game_.ActorRouteMove(actor), 0) << "an ended route stays ended";

  // Gravity off: z follows the route too; a kept target stays the old one.
  game_.SetGravity(actor, false);
  actor->SetPosition(Vec3(0, 0, 0));
  route = game_.RouteTo(actor, Vec3(0, 0, 2), 1.0f, 0.0f, true, true);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->apply_z, 1);
  EXPECT_FLOAT_EQ(actor->route_target_.x, 4.0f);
  game_.ActorRouteMove(actor);
  EXPECT_GT(actor->GetPosition().z, 0.0f);
}

TEST_F(GameActorRoutes, HandMadeRouteWaitsUntilMadeThenRuns) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  game_.SetGravity(actor, false);
  EXPECT_EQ(game_.ActorRouteMove(actor), 0);
  EXPECT_TRUE(game_.ActorRouteIsCompleted(actor));
  // Without a route the point and the make are ignored.
  EXPECT_EQ(game_.AddRoutePoint(actor, Vec3(1, 0, 0)), -1);
  game_.MakeRoute(actor, 1.0f, 0.0f);
  game_.SetRouteMode(actor, 3);
  EXPECT_EQ(actor->route_, nullptr);

  game_.NewRoute(actor);
  ASSERT_NE(actor->route_, nullptr);
  // The goal first; the route walks them from the last one back.
  EXPECT_EQ(game_.AddRoutePoint(actor, Vec3(3, 4, 0)), 0);
  EXPECT_EQ(game_.AddRoutePoint(actor, Vec3(3, 0, 0)), 1);
  EXPECT_FALSE(game_.ActorRouteIsCompleted(actor));
  // Still being built: answered as planning, nothing moves.
  EXPECT_EQ(game_.ActorRouteMove(actor), 1);
  EXPECT_FLOAT_EQ(actor->GetPosition().x, 0.0f);

  game_.MakeRoute(actor, 1.0f, 0.0f);
  QEN_Route* route = actor->route_;
  EXPECT_TRUE(game_.ActorRouteIsCompleted(actor));
  EXPECT_EQ(route->track_mode, 1);
  EXPECT_EQ(route->waypoint_index, 1);
  EXPECT_EQ(route->apply_z, 1);
  game_.SetRouteMode(actor, 3);
  EXPECT_EQ(route->track_mode, 3);
  int steps = 0;
  while (game_.ActorRouteMove(actor) && steps < 100) ++steps;
  EXPECT_LT(steps, 100) << "the route never ended";
  EXPECT_NEAR(actor->GetPosition().x, 3.0f, 1e-3f);
  EXPECT_NEAR(actor->GetPosition().y, 4.0f, 1e-3f);

  // A fresh route in the making replaces this one; the scene frees it with
  // the actor (the sanitizer checks nothing leaks).
  game_.NewRoute(actor);
  EXPECT_NE(actor->route_, route);
}

TEST_F(GameActorRoutes, LookToTurnsStepByStepAndTurnRateZeroDropsTheRoute) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  host_.ftime = 1.0f;
  game_.LookTo(actor, Vec3(0, 10, 0), 0.5f);
  ASSERT_NE(actor->route_, nullptr);
  EXPECT_FLOAT_EQ(actor->angles_.z, 0.0f);
  int steps = 0;
  while (game_.LookMove(actor) && steps < 100) ++steps;
  // A quarter turn at 0.5 a frame: four steps, the last one lands on it.
  EXPECT_EQ(steps, 3);
  // Facing (cos h, -sin h): +y is h = -pi/2.
  EXPECT_NEAR(actor->angles_.z, -kPi / 2, 1e-4f);
  EXPECT_FALSE(game_.LookMove(actor));

  game_.LookTo(actor, Vec3(10, 0, 0), 0.0f);
  EXPECT_EQ(actor->route_, nullptr);
  EXPECT_FALSE(game_.LookMove(actor));
  // Looking at the point it stands on drops the route too.
  game_.LookTo(actor, Vec3(0, 10, 0), 1.0f);
  ASSERT_NE(actor->route_, nullptr);
  game_.LookTo(actor, Vec3(0, 0, 0), 1.0f);
  EXPECT_EQ(actor->route_, nullptr);
}

TEST_F(GameActorRoutes, LookToWithNegativeRateTurnsAtOnce) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  game_.LookTo(actor, Vec3(0, -10, 0), -1.0f);
  EXPECT_NEAR(actor->angles_.z, kPi / 2, 1e-4f);
}

TEST_F(GameActorRoutes, AnglesTowardsAnotherObject) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  struct Case {
    Vec3 other;
    float heading;
    float z;
  };
  // Heading 0 faces +x; the sign tells left from right.
  const Case cases[] = {
      {Vec3(10, 0, 0), 0.0f, 0.0f},
      {Vec3(0, 10, 0), 0.0f, kPi / 2},
      {Vec3(0, -10, 0), 0.0f, -kPi / 2},
      {Vec3(0, 10, 0), -kPi / 2, 0.0f},
      {Vec3(10, 10, 5), 0.0f, kPi / 4},
  };
  for (const Case& c : cases) {
    QEN_SceneObj* other = NewObject("other", 0);
    other->SetPosition(c.other);
    actor->angles_.z = c.heading;
    EXPECT_NEAR(game_.GetAngleZ(actor, other), c.z, 1e-4f) << c.other.x << "," << c.other.y;
  }
  // Around y: the height of the other object against the facing.
  QEN_SceneObj* above = NewObject("above", 0);
  above->SetPosition(Vec3(10, 0, 10));
  actor->angles_.z = 0.0f;
  EXPECT_NEAR(std::fabs(game_.GetAngleY(actor, above)), kPi / 4, 1e-4f);
  EXPECT_FLOAT_EQ(game_.GetAngleZ(actor, nullptr), 0.0f);
}

TEST_F(GameActorRoutes, UseAnglesModes) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  struct Case {
    int32_t set;
    int32_t get;
  };
  const Case cases[] = {{2, 2}, {5, 1}, {0, 0}, {1, 1}, {-1, 1}};
  for (const Case& c : cases) {
    game_.SetUseAngles(actor, c.set);
    EXPECT_EQ(game_.GetUseAngles(actor), c.get) << c.set;
  }
  EXPECT_EQ(game_.GetUseAngles(nullptr), 0);
}

TEST_F(GameActorRoutes, MovementFlagsAndReadOnlyValues) {
  SceneActor* actor = NewActor(Vec3(0, 0, 0));
  QEN_SceneObj* wall = NewObject("wall", 0);
  EXPECT_TRUE(game_.GetGravity(actor));
  game_.SetGravity(actor, false);
  EXPECT_FALSE(game_.GetGravity(actor));
  game_.SetZMirror(actor, true);
  EXPECT_TRUE(game_.GetZMirror(actor));
  game_.SetAutoHideObjects(actor, true);
  EXPECT_TRUE(game_.GetAutoHideObjects(actor));
  game_.SetAutoHideObjects(actor, false);
  EXPECT_FALSE(game_.GetAutoHideObjects(actor));
  EXPECT_TRUE(actor->HiddenObjects().empty());
  actor->floor_height_ = 2.5f;
  actor->fall_speed_ = 0.75f;
  actor->last_hit_ = wall;
  EXPECT_FLOAT_EQ(game_.GetFloorZ(actor), 2.5f);
  EXPECT_FLOAT_EQ(game_.IsFalling(actor), 0.75f);
  EXPECT_EQ(game_.IsColliding(actor), wall);
  EXPECT_EQ(game_.IsColliding(nullptr), nullptr);
}

}  // namespace
