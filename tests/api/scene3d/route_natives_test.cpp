// What a script cannot hold still: a route the planner's worker owns. The
// natives answer such a route from what was asked, never from the fields the
// worker writes, and ending it hands it to the planner: out of the queue and
// freed when still queued, cancelled (left to the worker) while searched, and
// freed at once when its planner is gone.
#include "api/scene3d/route_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/handle_table.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"
#include "tests/support/native_call.h"
#include "tests/support/test_support.h"

namespace route_natives_test {

using namespace route_natives;

// A planner whose queue the test fills by hand: no worker ever runs.
class QueueOnlyPlanner : public RoutePlanner {
 public:
  void Queue(QEN_Route* route) {
    route->planner = this;
    route->state.store(ROUTE_PLANNING);
    queue_.push_back(route);
  }
  std::vector<QEN_Route*> Queued() { return queue_; }
};

class Call : public kt::NativeArgs<Call> {
 public:
  std::string Run(NativeCallback f) { return kt::DescribeResult(Invoke(f)); }
  // An unsigned result, as the shared description has no word for it.
  std::string Unsigned(NativeCallback f) {
    QEN_ScriptValue* v = Invoke(f);
    const std::string text = v && v->GetType() == TYPE_UINT ? "uint:" + std::to_string(v->GetUInt()) : "not uint";
    if (v) ReleaseScriptValue(v);
    return text;
  }
  // A list result's numbers, as text.
  std::string Numbers(NativeCallback f) {
    QEN_ScriptValue* v = Invoke(f);
    std::string text;
    const QEN_ScriptList* list = v ? v->GetList() : nullptr;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
      const QEN_ScriptValue* item = list->GetValue(i);
      text += (i ? " " : "") +
              (item->GetType() == TYPE_INT ? std::to_string(item->GetInt()) : std::to_string(item->GetFloat()));
    }
    if (v) ReleaseScriptValue(v);
    return text;
  }
};

std::vector<std::string> g_route_reports;
void CollectRouteReports(QEN_ScriptContext*, const char* text, bool) { g_route_reports.push_back(text); }

class RouteNatives : public testing::Test {
 protected:
  RouteNatives() : scene_(Vec3(1, 1, 1)) {
    kt::LogCapture quiet;
    scene_.SetSize(Vec3(0, 0, -5), Vec3(20, 20, 5));
  }
  void SetUp() override {
    g_route_reports.clear();
    SetScriptErrorReporter(CollectRouteReports);
  }
  void TearDown() override { SetScriptErrorReporter(nullptr); }
  // A route as the planner leaves it when it queues a request.
  static QEN_Route* Requested(const Vec3& from, const Vec3& to) {
    auto* route = new QEN_Route();
    route->request.source = route->request.start = from;
    route->request.target = to;
    route->waypoint_index = -1;
    return route;
  }
  static EngineHandle Script(QEN_Route* route) { return HandleRegister(route, kScriptRouteTypeMask); }

  Scene scene_;
};

TEST_F(RouteNatives, APlanningRouteAnswersFromItsRequest) {
  QueueOnlyPlanner planner;
  QEN_Route* route = Requested(Vec3(1, 2, 3), Vec3(7, 8, 9));
  planner.Queue(route);
  // Fields the worker would be writing: none of them may show.
  route->waypoints = {Vec3(50, 50, 0), Vec3(60, 60, 0)};
  route->waypoint_index = 1;
  route->position = Vec3(40, 40, 40);
  route->target = Vec3(30, 30, 30);
  route->speed = 0.25f;
  const EngineHandle h = Script(route);
  EXPECT_EQ(Call().Handle(h).Run(Route_IsCompleted), "int:0");
  EXPECT_EQ(Call().Handle(h).Unsigned(Route_GetNumPoints), "uint:1");
  EXPECT_EQ(Call().Handle(h).Run(Route_GetCurIndex), "int:-1");
  EXPECT_EQ(Call().Handle(h).Int(0).Numbers(Route_GetPoint), "7.000000 8.000000 9.000000");
  EXPECT_EQ(Call().Handle(scene_.GetHandle()).Handle(h).Float(5).Numbers(Route_Move), "1 1.000000 2.000000 3.000000");
  EXPECT_FLOAT_EQ(route->speed, 0.25f) << "a planning route is not the game's to change";
  // Once the worker has handed it back the fields are the route's.
  route->state.store(ROUTE_READY);
  EXPECT_EQ(Call().Handle(h).Run(Route_IsCompleted), "int:1");
  EXPECT_EQ(Call().Handle(h).Unsigned(Route_GetNumPoints), "uint:2");
  EXPECT_EQ(Call().Handle(h).Run(Route_GetCurIndex), "int:-1");
  EXPECT_EQ(Call().Handle(h).Int(0).Numbers(Route_GetPoint), "60.000000 60.000000 0.000000");
  EXPECT_EQ(Call().Handle(h).Int(1).Numbers(Route_GetPoint), "50.000000 50.000000 0.000000");
  EXPECT_EQ(Call().Handle(h).Int(2).Numbers(Route_GetPoint), "30.000000 30.000000 30.000000");
  route->state.store(ROUTE_PLANNING);
  Call().Handle(h).Run(Route_End);
  EXPECT_TRUE(planner.Queued().empty());
}

// Each way a planning route can be held when the script ends it.
TEST_F(RouteNatives, EndingAPlanningRouteGoesThroughItsPlanner) {
  {
    // Still queued: taken out of the queue and freed (the sanitizer sees a leak or a double free).
    QueueOnlyPlanner planner;
    QEN_Route* route = Requested(Vec3(1, 1, 0), Vec3(5, 5, 0));
    planner.Queue(route);
    const EngineHandle h = Script(route);
    EXPECT_EQ(Call().Handle(h).Run(Route_End), "none");
    EXPECT_TRUE(planner.Queued().empty());
    EXPECT_EQ(HandleLookup(h, kRouteTypeMask), nullptr);
  }
  {
    // Under search (off the queue, still planning): cancelled, and the
    // worker's to free; the script's handle is gone at once.
    QueueOnlyPlanner planner;
    QEN_Route* route = Requested(Vec3(1, 1, 0), Vec3(5, 5, 0));
    route->planner = &planner;
    route->state.store(ROUTE_PLANNING);
    const EngineHandle h = Script(route);
    Call().Handle(h).Run(Route_End);
    EXPECT_EQ(route->state.load(), ROUTE_CANCELLED);
    EXPECT_EQ(HandleLookup(h, kRouteTypeMask), nullptr);
    RoutePlanner::FreeRoute(route);  // as the worker does when it sees the cancel
  }
  {
    // Queued when its planner went: nobody else holds it any more.
    QEN_Route* route = Requested(Vec3(1, 1, 0), Vec3(5, 5, 0));
    {
      QueueOnlyPlanner planner;
      planner.Queue(route);
    }
    EXPECT_EQ(route->planner, nullptr);
    Call().Handle(Script(route)).Run(Route_End);
  }
}

TEST_F(RouteNatives, OnlyARouteTheScriptStartedCanBeEnded) {
  auto* actors = new QEN_Route();  // as an actor's route reaches scripts
  const EngineHandle h = HandleRegister(actors, kRouteTypeMask);
  EXPECT_EQ(Call().Handle(h).Run(Route_IsCompleted), "int:1");
  EXPECT_TRUE(g_route_reports.empty());
  Call().Handle(h).Run(Route_End);
  EXPECT_EQ(g_route_reports, std::vector<std::string>{"Route is Bad Pointer"});
  EXPECT_EQ(HandleLookup(h, kRouteTypeMask), actors) << "the actor's route lives on";
  delete actors;
  // A handle of another kind is no route at all.
  EXPECT_EQ(Call().Handle(scene_.GetHandle()).Run(Route_IsCompleted), "int:0");
  EXPECT_EQ(g_route_reports.size(), 2u);
}

TEST_F(RouteNatives, StartAsksTheScenesPlannerWithEightWays) {
  for (int y = 0; y <= 15; ++y) scene_.SetCellCollision(10, y, 1);
  const std::string text = Call()
                               .Handle(scene_.GetHandle())
                               .Float(5.5f)
                               .Float(5.5f)
                               .Float(0)
                               .Float(15.5f)
                               .Float(5.5f)
                               .Float(0)
                               .Run(Route_Start);
  ASSERT_EQ(text.rfind("handle:", 0), 0u) << text;
  const auto h = static_cast<EngineHandle>(std::stoul(text.substr(7)));
  auto* route = static_cast<QEN_Route*>(HandleLookup(h, kScriptRouteTypeMask));
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->planner, &scene_.GetRoutePlanner());
  EXPECT_EQ(route->ways, 8);
  EXPECT_EQ(route->goal_distance, 0);
  // Ended at once, the route is cancelled or freed, never left behind.
  Call().Handle(h).Run(Route_End);
  EXPECT_EQ(HandleLookup(h, kRouteTypeMask), nullptr);
}

// The physics world here creates no bodies: Init leaves the actor without one
// and exactly as it stood.
TEST_F(RouteNatives, PhysicsActorInitGivesNoBodyAndChangesNothing) {
  kt::LogCapture quiet;
  scene_.Init(QEN_String("physics"), QEN_String("scenes/"), nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(scene_.GetPhysicsWorld(), nullptr);
  auto* crate = new ScenePhyActor(&scene_);
  scene_.AttachObject(crate);
  crate->box_[0] = Vec3(-1, -2, -3);
  crate->box_[7] = Vec3(1, 2, 3);
  crate->position_ = Vec3(4, 5, 6);
  crate->world = Matrix::Identity();
  crate->world.m[3][0] = 4, crate->world.m[3][1] = 5, crate->world.m[3][2] = 6;
  const Matrix before = crate->world;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Call().Handle(crate->GetHandle()).Run(PhyActor_Init), "none");
    EXPECT_EQ(crate->physics_, nullptr);
  }
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(crate->world.m[r][k], before.m[r][k]) << r << k;
  EXPECT_FLOAT_EQ(crate->position_.x, 4.0f);
  EXPECT_FLOAT_EQ(crate->position_.z, 6.0f);
  EXPECT_TRUE(g_route_reports.empty());
  // The null handle is no object: silently nothing. A plain actor is no physics actor.
  Call().Handle(0).Run(PhyActor_Init);
  EXPECT_TRUE(g_route_reports.empty());
  auto* walker = new SceneActor(&scene_);
  scene_.AttachObject(walker);
  Call().Handle(walker->GetHandle()).Run(PhyActor_Init);
  EXPECT_EQ(g_route_reports, std::vector<std::string>{"PhyActor is Bad Pointer"});
}

}  // namespace route_natives_test
