// The query, cell, transform and collision-response natives over the "room"
// fixture loaded from its folder: each answer is checked item by item in the
// layout scripts index it by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_natives.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/qen_script_list.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/support/native_call.h"

namespace {

// Each item of a list result as kind:value, "b:1 f:0.5 i:3 p:<handle>".
std::string QueryItems(QEN_ScriptValue* result) {
  if (!result) return "none";
  std::string text;
  const QEN_ScriptList* list = result->GetList();
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    const QEN_ScriptValue* v = list->GetValue(i);
    char item[64];
    switch (v->GetType()) {
      case TYPE_BOOL: snprintf(item, sizeof item, "b:%d", v->GetBool() ? 1 : 0); break;
      case TYPE_INT: snprintf(item, sizeof item, "i:%d", v->GetInt()); break;
      case TYPE_FLOAT:
        snprintf(item, sizeof item, "f:%g", std::fabs(v->GetFloat()) < 1e-5f ? 0.0f : v->GetFloat());
        break;
      case TYPE_POINTER: snprintf(item, sizeof item, "p:%u", v->GetPointerHandle()); break;
      default: snprintf(item, sizeof item, "t%d", v->GetType()); break;
    }
    text += (text.empty() ? "" : " ") + std::string(item);
  }
  ReleaseScriptValue(result);
  return text;
}

NativeCallback QueryNative(const char* name) {
  for (const native_args::NativeRow& row : SceneNativeTable())
    if (std::strcmp(row.name, name) == 0) return row.callback;
  ADD_FAILURE() << name;
  return nullptr;
}

class QueryCall : public kt::NativeArgs<QueryCall> {
 public:
  QueryCall& Floats(std::initializer_list<float> values) {
    for (float f : values) Float(f);
    return *this;
  }
  std::string Items(const char* name) {
    NativeCallback native = QueryNative(name);
    return native ? QueryItems(Invoke(native)) : "none";
  }
  std::string Run(const char* name) {
    NativeCallback native = QueryNative(name);
    return kt::DescribeResult(native ? Invoke(native) : nullptr);
  }
};

class SceneQueryNatives : public sc::DiskScriptTest {
 protected:
  void SetUp() override {
    sc::DiskScriptTest::SetUp();
    if (HasFatalFailure()) return;
    rtest::InitRender(render_);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s3files::WriteSceneFixture("room", root_));
    host_.meshes = host_.kinematics = host_.textures = root_ + "/";
    scene_ = std::make_unique<Scene>(Vec3(1, 1, 1));
    scene_->Init(QEN_String("room"), QEN_String((root_ + "/").c_str()), &script_, &render_, nullptr, &host_);
    ASSERT_TRUE(scene_->LoadOBJ_Start(QEN_String("scene.obj")));
    for (int guard = 0; guard < 20 && scene_->LoadNextObject(); ++guard) {
    }
    ASSERT_TRUE(scene_->Group());
    scene_->EndInit();
    crate_ = scene_->FindObject(QEN_String("crate"), -1);
    ASSERT_NE(crate_, nullptr);
  }
  void TearDown() override {
    scene_.reset();
    sc::DiskScriptTest::TearDown();
  }
  QueryCall& On(QueryCall& call) { return call.Handle(scene_->GetHandle()); }
  std::string Crate() { return "p:" + std::to_string(crate_->GetHandle()); }

  Render render_;
  s3test::TestHost host_;
  std::unique_ptr<Scene> scene_;
  QEN_SceneObj* crate_ = nullptr;
};

TEST_F(SceneQueryNatives, FloorHeightsUseTheSearchHeightAndTheFloorObjects) {
  const int32_t floor_id = scene_->GetFloorFaceList().faces.at(0).floor_id;
  const std::string floor = " f:0 f:0 f:1 i:" + std::to_string(floor_id);
  QueryCall a, b, c, d;
  EXPECT_EQ(On(a).Floats({1, 1, 50}).Items("Scene_GetFloorZ"), "b:1 f:0" + floor) << "100 below by default";
  EXPECT_EQ(On(b).Floats({1, 1, 50, 10}).Items("Scene_GetFloorZ"), "b:0");
  EXPECT_EQ(On(c).Floats({1, 1, 0.5f, 1}).Int(0).Items("Scene_GetFloorZ"), "b:1 f:0" + floor);
  EXPECT_EQ(On(d).Floats({NAN, 1, 1}).Items("Scene_GetFloorZ"), "b:0") << "no cell for a non-finite point";
  QueryCall heps, e2;
  On(heps).Float(10).Run("Scene_SetFloorHeps");
  EXPECT_EQ(On(e2).Floats({1, 1, 50}).Items("Scene_GetFloorZ"), "b:0") << "the new search height";
}

TEST_F(SceneQueryNatives, RaysMeetObjectsBeforeTheFloorUnlessTheMaskIsZero) {
  struct Case {
    const char* what;
    float from[3], to[3];
    int mask;  // -2: not given
    std::string expected;
  } cases[] = {
      {"crate top", {2, 0, 5}, {2, 0, -5}, -2, "b:1 f:2 f:0 f:1 " + Crate() + " f:0 f:0 f:1 i:0"},
      {"mask 0: floor only", {2, 0, 5}, {2, 0, -5}, 0, "b:1 f:2 f:0 f:0 p:0 f:0 f:0 f:1 i:-1"},
      {"no object: the floor", {8, 8, 5}, {8, 8, -5}, -2, "b:1 f:8 f:8 f:0 p:0 f:0 f:0 f:1 i:-1"},
      {"above everything", {8, 8, 5}, {8, 8, 4}, -1, "b:0"},
      {"non-finite", {NAN, 0, 5}, {2, 0, -5}, -1, "b:0"},
  };
  for (const Case& c : cases) {
    QueryCall call;
    On(call).Floats({c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]});
    if (c.mask != -2) call.Int(c.mask);
    EXPECT_EQ(call.Items("Scene_GetRayCollision"), c.expected) << c.what;
  }
  QueryCall floor_only;
  EXPECT_EQ(On(floor_only).Floats({2, 0, 5, 2, 0, -5}).Items("Scene_GetFloorCollision"),
            "i:1 f:2 f:0 f:0 i:0 f:0 f:0 f:1 i:-1")
      << "a floor hit's fifth item is the integer 0";
  EXPECT_EQ(scene_->floor_query_mask_, -1);
  QueryCall sphere, sphere_miss;
  EXPECT_EQ(On(sphere).Floats({2, 0, 0.5f, 0.2f}).Int(-1).Int(1).Items("Scene_GetSphereCollision").substr(0, 3), "b:1");
  EXPECT_EQ(On(sphere_miss).Floats({8, 8, 0, 0.5f}).Int(-1).Int(1).Items("Scene_GetSphereCollision"), "b:0")
      << "the floor is never a sphere hit";
}

TEST_F(SceneQueryNatives, VerticalSegmentsFindObjectsOnly) {
  QueryCall lower, upper, near, masked, empty;
  const std::string crate = "i:1 f:1 f:0 f:0 f:1 i:" + std::to_string(crate_->floor_) + " " + Crate();
  EXPECT_EQ(On(lower).Floats({2, 0, 5, -5}).Int(-1).Items("Scene_GetLowerFloorZ"), crate);
  EXPECT_EQ(On(upper).Floats({2, 0, 5, -5}).Int(-1).Items("Scene_GetUpperFloorZ"), crate);
  EXPECT_EQ(On(near).Floats({2, 0, 0, 5, -5}).Int(-1).Items("Scene_GetNearFloorZ"), crate);
  EXPECT_EQ(scene_->hit_.object, crate_) << "the chosen hit is left in the record";
  EXPECT_EQ(On(masked).Floats({2, 0, 5, -5}).Int(0).Items("Scene_GetLowerFloorZ"), "i:0");
  EXPECT_EQ(On(empty).Floats({8, 8, 5, -5}).Int(-1).Items("Scene_GetLowerFloorZ"), "i:0") << "the floor is no object";
}

TEST_F(SceneQueryNatives, ScreenRaysWithoutACameraAreZerosAndAMiss) {
  QueryCall ray, pos;
  EXPECT_EQ(On(ray).Floats({10, 10}).Items("Scene_GetRayFromScreen"), "f:0 f:0 f:0 f:0 f:0 f:0");
  EXPECT_EQ(On(pos).Floats({10, 10}).Items("Scene_GetPosFromScreen"), "i:0");
  EXPECT_EQ(render_.Context().camera, nullptr);
}

TEST_F(SceneQueryNatives, FloorIdsComposeWithoutMasking) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {{0, 0, 0, 0}, {5, 2, 1, 0x01020005}, {0, 256, 0, 0x01000000}, {7, 0, 0x10, 0x10000007}};
  for (const Case& c : cases) {
    QueryCall call;
    EXPECT_EQ(call.Int(0).Int(c.a).Int(c.b).Int(c.c).Run("Scene_MakeFloorID"), "int:" + std::to_string(c.expected));
  }
}

TEST_F(SceneQueryNatives, CellsClampPointsButNotIndices) {
  QueryCall size;
  EXPECT_EQ(On(size).Items("Scene_GetCellCollisionSize"),
            "i:" + std::to_string(scene_->GetCellColumns()) + " i:" + std::to_string(scene_->GetCellRows()));
  ASSERT_GT(scene_->GetCellColumns(), 0);
  QueryCall set, at_border, by_index, outside;
  On(set).Floats({-1000, -1000, 0}).Int(1).Run("Scene_SetCellCollision");
  EXPECT_TRUE(scene_->GetCellCollision(0, 0)) << "a point outside lands on the border cell";
  EXPECT_EQ(On(at_border).Floats({-500, -2000, 0}).Run("Scene_GetCellCollision"), "bool:true");
  EXPECT_EQ(On(by_index).Int(0).Int(0).Int(0).Run("Scene_GetCellCollisionByIndex"), "bool:true");
  EXPECT_EQ(On(outside).Int(-1).Int(0).Int(0).Run("Scene_GetCellCollisionByIndex"), "bool:false");
  QueryCall nan_get, nan_set;
  EXPECT_EQ(On(nan_get).Floats({NAN, -2000, 0}).Run("Scene_GetCellCollision"), "bool:false") << "no cell at all";
  scene_->SetCellCollision(0, 0, 0);
  On(nan_set).Floats({-1000, INFINITY, 0}).Int(1).Run("Scene_SetCellCollision");
  EXPECT_FALSE(scene_->GetCellCollision(0, 0));
}

TEST_F(SceneQueryNatives, GlobalTransformReadsBackAtOnceAndWaitsForTheUpdate) {
  const Matrix before = scene_->global_transform_;
  QueryCall pos, get_pos, rot, get_rot, apply, get_applied;
  On(pos).Floats({10, 20, 30}).Run("Scene_SetGlobalPosition");
  EXPECT_EQ(On(get_pos).Items("Scene_GetGlobalPosition"), "f:10 f:20 f:30");
  EXPECT_EQ(std::memcmp(&before, &scene_->global_transform_, sizeof before), 0) << "applied at the next update";
  EXPECT_EQ(scene_->global_dirty_, 1);
  On(rot).Floats({3.14159265f, 0, 0, 2}).Run("Scene_SetGlobalRotation");
  EXPECT_EQ(On(get_rot).Items("Scene_GetGlobalRotation"), "f:0 f:0 f:2 f:0") << "the axis is not normalised";
  On(apply).Floats({3.14159265f, 1, 0, 0}).Run("Scene_ApplyGlobalRotation");
  // (x-turn) . (2z-turn): the Hamilton product, the new turn on the left.
  EXPECT_EQ(On(get_applied).Items("Scene_GetGlobalRotation"), "f:0 f:-2 f:0 f:0");
}

TEST_F(SceneQueryNatives, CollisionResponseFallsOntoTheFloorUnderGravity) {
  QueryCall still, fall;
  On(still).Float(0).Run("Scene_SetGravityFactor");
  EXPECT_EQ(
      QueryCall().Handle(scene_->GetHandle()).Floats({8, 8, 5, 0, 0, 0, 1, 1, 1}).Items("Scene_GetCollisionResponse"),
      "f:8 f:8 f:5 f:0 f:0 f:0 b:0 f:0 f:0 f:0")
      << "no velocity, no gravity: nothing moves";
  On(fall).Float(8).Run("Scene_SetGravityFactor");
  QueryCall drop;
  const std::string items = On(drop).Floats({8, 8, 5, 0, 0, 0, 1, 1, 1}).Items("Scene_GetCollisionResponse");
  EXPECT_EQ(items.substr(0, 10), "f:8 f:8 f:") << items;
  const float z = std::stof(items.substr(10));
  EXPECT_NEAR(z, 1.0f, 0.02f) << "resting on the floor at its radius: " << items;
  EXPECT_NE(items.find("b:1"), std::string::npos) << items;
}

TEST_F(SceneQueryNatives, FadingReachesEveryObject) {
  QueryCall on, off;
  On(on).Float(5).Run("Scene_ApplyFXDepthFading");
  EXPECT_TRUE(crate_->GetDepthFading());
  EXPECT_FLOAT_EQ(crate_->depth_fade_range_, 5);
  On(off).Float(0).Run("Scene_ApplyFXDepthFading");
  EXPECT_FALSE(crate_->GetDepthFading());
}

}  // namespace
