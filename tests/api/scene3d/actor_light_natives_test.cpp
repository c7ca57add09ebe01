// The Actor and Light classes as the library holds them (the order of own
// and copied SceneObj methods decides which entry a call finds), and what a
// script cannot see of them: the light's record direction, a route handle
// that goes with its route, and a route whose speed drops to 0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene.h"
#include "scene3d/scene_actor.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "tests/support/native_call.h"
#include "tests/support/null_scene_native_host.h"

namespace actor_light_test {

class NoGame : public NullSceneNativeHost {
 public:
};

class Call : public kt::NativeArgs<Call> {
 public:
  std::string Run(NativeFunction* f) {
    if (!f) return "missing";
    return kt::DescribeResult(Invoke(reinterpret_cast<NativeCallback>(f->target)));
  }
};

class ActorLightNatives : public testing::Test {
 protected:
  void SetUp() override {
    SetSceneNativeHost(&host_);
    RegisterSceneObjNatives(&library_);
    RegisterActorNatives(&library_);
    RegisterLightNatives(&library_);
    sceneobj_ = library_.FindClass(QEN_String("SceneObj"));
    ASSERT_NE(sceneobj_, nullptr);
    scene_.Init(QEN_String("classes"), QEN_String("scenes/"), nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override { SetSceneNativeHost(nullptr); }
  NativeFunction* Fn(const char* name, int32_t count) { return library_.FindFunction(QEN_String(name), count); }
  void* Target(const char* name, int32_t count) {
    NativeFunction* f = Fn(name, count);
    return f ? f->target : nullptr;
  }

  QEN_Script script_;
  NativeLibrary library_{&script_};
  NativeClass* sceneobj_ = nullptr;
  NoGame host_;
  Scene scene_{Vec3(100, 100, 100)};
};

TEST_F(ActorLightNatives, ActorCopiesTheSceneObjMethodsBeforeItsOwn) {
  NativeClass* actor = library_.FindClass(QEN_String("Actor"));
  ASSERT_NE(actor, nullptr);
  const uint32_t inherited = sceneobj_->GetMethodCount();
  ASSERT_GT(inherited, 0u);
  ASSERT_EQ(actor->GetMethodCount(), inherited + 59);
  EXPECT_EQ(actor->GetClassId(), 9);
  ASSERT_EQ(actor->GetBaseCount(), 1u);
  EXPECT_EQ(actor->GetBase(0), sceneobj_);
  for (uint32_t i = 0; i < inherited; ++i) EXPECT_EQ(actor->GetMethod(i)->name, sceneobj_->GetMethod(i)->name) << i;
  EXPECT_EQ(actor->GetMethod(inherited)->name, QEN_String("GetXAngle"));
  EXPECT_EQ(actor->GetMethod(inherited + 58)->name, QEN_String("UpdateSpritePhysics"));
  // The SceneObj behaviour answers under the Actor prefix.
  EXPECT_EQ(Target("Actor_SetPos", 4), Target("SceneObj_SetPos", 4));
  EXPECT_NE(Target("Actor_SetPos", 4), nullptr);
  // Argument counts include the handle; outside them no function is found.
  struct Range {
    const char* name;
    int32_t below, low, high, above;
  };
  for (const Range& r : {Range{"Actor_RouteTo", 5, 6, 6, 7}, Range{"Actor_FloorCollision", 1, 2, 3, 4},
                         Range{"Actor_GenerateFootPrint", 7, 8, 9, 10}, Range{"Actor_GetFloorID", 0, 1, 2, 3},
                         Range{"Actor_SetForce", 6, 7, 7, 8}}) {
    EXPECT_EQ(Fn(r.name, r.below), nullptr) << r.name;
    EXPECT_NE(Fn(r.name, r.low), nullptr) << r.name;
    EXPECT_NE(Fn(r.name, r.high), nullptr) << r.name;
    EXPECT_EQ(Fn(r.name, r.above), nullptr) << r.name;
  }
  // The registered types the class table gives, whatever the result is.
  EXPECT_EQ(Fn("Actor_IsFalling", 1)->return_type.type_code, TYPE_INT);
  EXPECT_EQ(Fn("Actor_GenerateFootPrint", 8)->return_type.type_code, TYPE_VOID);
  ASSERT_EQ(actor->GetPropertyCount(), 14u);
  EXPECT_EQ(actor->GetProperty(0)->name, QEN_String("gravity"));
  EXPECT_EQ(actor->GetProperty(13)->setter, QEN_String("SetUseAngles"));
}

TEST_F(ActorLightNatives, LightsOwnMethodsComeFirstAndWinTheSharedNames) {
  NativeClass* light = library_.FindClass(QEN_String("Light"));
  ASSERT_NE(light, nullptr);
  const uint32_t inherited = sceneobj_->GetMethodCount();
  ASSERT_EQ(light->GetMethodCount(), 40 + inherited);
  EXPECT_EQ(light->GetClassId(), 2);
  EXPECT_EQ(light->GetMethod(0)->name, QEN_String("SetDst"));
  EXPECT_EQ(light->GetMethod(40)->name, sceneobj_->GetMethod(0)->name);
  struct Shared {
    const char* name;
    int32_t count;
  };
  for (const Shared& s : {Shared{"SetPos", 4}, Shared{"SetPosX", 2}, Shared{"GetPosZ", 1}, Shared{"SetAmbient", 2}}) {
    const std::string own = std::string("Light_") + s.name, base = std::string("SceneObj_") + s.name;
    ASSERT_NE(Target(base.c_str(), s.count), nullptr) << s.name;
    EXPECT_NE(Target(own.c_str(), s.count), Target(base.c_str(), s.count)) << s.name;
    EXPECT_NE(Target(own.c_str(), -1), Target(base.c_str(), -1)) << s.name;
  }
  EXPECT_EQ(Target("Light_GetName", 1), Target("SceneObj_GetName", 1));
  ASSERT_EQ(light->GetPropertyCount(), 19u);
  EXPECT_EQ(light->GetProperty(0)->name, QEN_String("POSX"));
  EXPECT_EQ(light->GetProperty(18)->name, QEN_String("mainLight"));
  const char* constants[] = {"LIGHT_TYPE_DIRECTIONAL", "LIGHT_TYPE_POINT", "LIGHT_TYPE_SPOT"};
  const int32_t values[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) {
    QEN_ScriptObjectProperty* c = library_.FindConstant(QEN_String(constants[i]));
    ASSERT_NE(c, nullptr) << constants[i];
    EXPECT_EQ(c->GetInt(), values[i]) << constants[i];
  }
}

TEST_F(ActorLightNatives, LightRecordFollowsPositionAndTarget) {
  auto* light = new QEN_SceneLight(&scene_);
  scene_.AttachObject(light);
  const EngineHandle h = light->GetHandle();
  Call().Handle(h).Float(10).Float(0).Float(0).Run(Fn("Light_SetPos", 4));
  const gfx::Light& record = light->GetLight();
  EXPECT_FLOAT_EQ(record.position[0], 10.0f);
  EXPECT_FLOAT_EQ(record.direction[0], -1.0f);
  EXPECT_FLOAT_EQ(record.direction[1], 0.0f);
  // The target alone changes the direction; a position set by other means
  // reaches the record only with a position setter or SetDst.
  light->position_ = Vec3(0, 0, 0);
  Call().Handle(h).Float(0).Float(5).Float(0).Run(Fn("Light_SetDst", 4));
  EXPECT_FLOAT_EQ(record.position[0], 0.0f);
  EXPECT_FLOAT_EQ(record.direction[1], 1.0f);
  Call().Handle(h).Float(10).Run(Fn("Light_SetPosX", 2));
  Call().Handle(h).Float(10).Run(Fn("Light_SetDstX", 2));
  EXPECT_FLOAT_EQ(record.position[0], 10.0f);
  EXPECT_FLOAT_EQ(record.direction[0], 0.0f);
  EXPECT_FLOAT_EQ(record.direction[1], 1.0f);
  light->position_ = Vec3(10, 0, 8);
  Call().Handle(h).Float(0).Run(Fn("Light_SetDstY", 2));
  EXPECT_FLOAT_EQ(record.position[2], 0.0f);
  EXPECT_FLOAT_EQ(record.direction[2], -1.0f);
  EXPECT_EQ(Call().Handle(h).Run(Fn("Light_GetPosZ", 1)), "float:8.000000");
}

TEST_F(ActorLightNatives, RouteHandleGoesWithItsRoute) {
  auto* actor = new SceneActor(&scene_);
  scene_.AttachObject(actor);
  EXPECT_EQ(Call().Handle(actor->GetHandle()).Run(Fn("Actor_GetRouteHandle", 1)), "handle:0");
  actor->route_ = new QEN_Route();
  {
    const std::string text = Call().Handle(actor->GetHandle()).Run(Fn("Actor_GetRouteHandle", 1));
    ASSERT_NE(text, "handle:0");
    ASSERT_EQ(text.rfind("handle:", 0), 0u) << text;
    const EngineHandle h = static_cast<EngineHandle>(std::stoul(text.substr(7)));
    EXPECT_EQ(HandleLookup(h, kRouteTypeMask), actor->route_);
    EXPECT_EQ(Call().Handle(actor->GetHandle()).Run(Fn("Actor_GetRouteHandle", 1)), text) << "one handle a route";
    scene_.GetRoutePlanner().DeleteRoute(actor->route_);
    actor->route_ = nullptr;
    EXPECT_EQ(HandleLookup(h, kRouteTypeMask), nullptr);
  }
}

TEST_F(ActorLightNatives, RouteAtSpeedZeroStandsStill) {
  auto* actor = new SceneActor(&scene_);
  scene_.AttachObject(actor);
  auto* route = new QEN_Route();
  route->destination = Vec3(6, 8, 0);
  route->direction = Vec3(0.6f, 0.8f, 0);
  route->direct = 1;
  route->waypoint_index = -1;
  actor->route_ = route;
  Call().Handle(actor->GetHandle()).Float(2).Run(Fn("Actor_SetRoutePosSpeed", 2));
  EXPECT_FLOAT_EQ(route->duration, 5.0f);
  EXPECT_FLOAT_EQ(route->speed, 2.0f);
  route->elapsed = 3.0f;
  Call().Handle(actor->GetHandle()).Float(0).Run(Fn("Actor_SetRoutePosSpeed", 2));
  EXPECT_FLOAT_EQ(route->elapsed, 0.0f);
  EXPECT_TRUE(std::isinf(route->duration));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scene_.GetRoutePlanner().MoveRoute(route, 1.0f), ROUTE_MOVING);
  EXPECT_FLOAT_EQ(route->position.x, 0.0f);
  EXPECT_FLOAT_EQ(route->position.y, 0.0f);
  // A route the planner's worker still owns is left alone.
  route->state.store(ROUTE_PLANNING);
  Call().Handle(actor->GetHandle()).Float(4).Run(Fn("Actor_SetRoutePosSpeed", 2));
  EXPECT_FLOAT_EQ(route->speed, 0.0f);
  route->state.store(ROUTE_READY);
}

// The last hit is a plain pointer: once that object is gone the actor must
// not hand out what is left of it.
TEST_F(ActorLightNatives, LastHitThatWasDeletedIsNoLongerHandedOut) {
  auto* actor = new SceneActor(&scene_);
  scene_.AttachObject(actor);
  auto* crate = new QEN_SceneObj(&scene_);
  scene_.AttachObject(crate);
  actor->last_hit_ = crate;
  const std::string hit = Call().Handle(actor->GetHandle()).Run(Fn("Actor_IsColliding", 1));
  EXPECT_EQ(hit, "handle:" + std::to_string(crate->GetHandle()));
  scene_.DetachObject(crate);
  delete crate;
  EXPECT_EQ(Call().Handle(actor->GetHandle()).Run(Fn("Actor_IsColliding", 1)), "handle:0");
  EXPECT_EQ(actor->last_hit_, nullptr);
}

}  // namespace actor_light_test
