// The sprite dynamics natives inside a script engine: compiled classes drive
// motion and physics through them, and the failure texts and results of bad
// handles are checked call by call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/sprites2d/sprite_natives_parts.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/phy2d_joint.h"
#include "sprites2d/sprite_manager.h"
#include "sprites2d/sprite_motion.h"
#include "sprites2d/sprite_physics.h"
#include "tests/api/core/started_class_test.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> g_errors;

void RecordError(QEN_ScriptContext*, const char* text, bool warning) {
  if (!warning) g_errors.push_back(text);
}

const char kScript[] = R"(class T {
  properties:
    arrived = 0;
  function Motion(s) {
    Sprite_EnableMotion(s);
    Sprite_SetMotionProperty(s, SPRITE_MOTION_DIR_SPEED, 2);
    Sprite_SetMotionProperty(s, SPRITE_MOTION_ACTIONS,
        [[SPRITE_MOTION_ACTION_SET, SPRITE_MOTION_DIR_ANGLE, 0], [SPRITE_MOTION_ACTION_MOVE_STEP, 10, 0],
         [SPRITE_MOTION_ACTION_EVENT, this, "Arrived"], [SPRITE_MOTION_ACTION_DELETE]]);
    return [Sprite_GetMotionProperty(s, SPRITE_MOTION_POSX), Sprite_GetMotionProperty(s, SPRITE_MOTION_DIR_SPEEDY)];
  }
  function Arrived(s) { arrived = s; }
  function Physics(m, s) {
    ok = Sprite_EnablePhysics(s, SPRITE_PHYSICS_BODY_DYNAMIC, 0, 0,
        [[SPRITE_PHYSICS_SHAPE_RECT, 0, 0, 32, 32], [SPRITE_PHYSICS_SHAPE_CIRCLE, 0, 40, 8]]);
    Sprite_SetPhysicsCollision(s, -1, 2);
    Sprite_SetPhysicsProperty(s, SPRITE_PHYSICS_POS, [100, 50]);
    return [ok, Sprite_GetPhysicsProperty(s, SPRITE_PHYSICS_SHAPE), Sprite_GetPhysicsCollision(s, 1),
            Sprite_GetPhysicsCollision(s, 2), Sprite_GetPhysicsProperty(s, SPRITE_PHYSICS_POS)];
  }
  function Joints(m, s) {
    j = Sprite_AddPhysicsJoint(s, SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC, 0, 0);
    Sprite_SetPhysicsJointProperty(s, j, SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS, [0, 1]);
    mj = SpriteManager_AddPhysicsJoint(m, SPRITE_PHYSICS_JOINT_TYPE_MOUSE, [[100, 50], 1000, 5, 0.7]);
    SpriteManager_SetPhysicsJointProperty(m, mj, SPRITE_PHYSICS_JOINT_MOUSE_TARGET, [120, 60]);
    SpriteManager_SetPhysicsJointProperty(m, mj, SPRITE_PHYSICS_JOINT_MOUSE_TARGET, [1, 2, 3]);
    return [j, Sprite_AddPhysicsJoint(s, 2, 0, 0), mj,
            SpriteManager_GetPhysicsJointProperty(m, mj, SPRITE_PHYSICS_JOINT_MOUSE_TARGET),
            SpriteManager_GetPhysicsJointProperty(m, mj, 33)];
  }
})";

class SpriteDynamicsNatives : public StartedClassTest {
 protected:
  void SetUp() override {
    StartedClassTest::SetUp();
    library_ = new NativeLibrary(&script_);
    RegisterSpritePhysicsNatives(library_);
    RegisterSpriteMotionNatives(library_);
    RegisterSpritePhysicsConstants(library_);
    RegisterSpriteMotionConstants(library_);
    script_.AddLibrary(library_);
    SetScriptErrorReporter(RecordError);
    g_errors.clear();
    manager_.Init();
    manager_.Physics().SetStop(false);
    sprite_ = manager_.NewSprite(QEN_String("s"));
    context_ = StartClass(kScript, "dynamics.pi");
  }
  void TearDown() override {
    arguments_.clear();
    manager_.Destroy();
    SetScriptErrorReporter(nullptr);
    StartedClassTest::TearDown();
  }

  // Calls a script function with handle arguments; its result stays valid
  // until the next call.
  const QEN_ScriptValue* Run(const char* function, std::initializer_list<EngineHandle> handles) {
    arguments_.emplace_back(std::make_unique<QEN_ScriptValue>());
    QEN_ScriptList* list = ScriptList_MakeValue(arguments_.back().get());
    for (EngineHandle h : handles) ScriptList_AddPointer(nullptr, h, list, nullptr);
    return context_->CallFunctionByName(QEN_String(function), list, nullptr, context_);
  }
  // Calls a native's callback as the interpreter does.
  QEN_ScriptValue* Call(const char* name, const std::vector<QEN_ScriptValue*>& arguments) {
    QEN_Array list(0, 8);
    for (QEN_ScriptValue* v : arguments) list.Push(v);
    NativeFunction* native = library_->FindFunction(QEN_String(name), static_cast<int32_t>(list.GetCount()));
    EXPECT_NE(native, nullptr) << name;
    QEN_ScriptValue* result = native ? native->GetCallback()(&list, context_) : nullptr;
    if (result) results_.emplace_back(result);
    return result;
  }
  QEN_ScriptValue* Handle(EngineHandle h) {
    values_.emplace_back(std::make_unique<QEN_ScriptValue>());
    values_.back()->SetPointer(nullptr, h, QEN_String());
    return values_.back().get();
  }
  QEN_ScriptValue* Int(int32_t n) {
    values_.emplace_back(std::make_unique<QEN_ScriptValue>());
    values_.back()->SetInt(n);
    return values_.back().get();
  }
  int32_t Constant(const char* name) {
    QEN_ScriptObjectProperty* c = library_->FindConstant(QEN_String(name));
    EXPECT_NE(c, nullptr) << name;
    return c ? c->GetInt() : -999;
  }

  NativeLibrary* library_ = nullptr;  // owned by the script
  SpriteManager manager_;
  Sprite* sprite_ = nullptr;
  QEN_ScriptContext* context_ = nullptr;
  std::vector<std::unique_ptr<QEN_ScriptValue>> arguments_, values_;
  struct Release {
    void operator()(QEN_ScriptValue* v) const { ReleaseScriptValue(v); }
  };
  std::vector<std::unique_ptr<QEN_ScriptValue, Release>> results_;
};

TEST_F(SpriteDynamicsNatives, RegistersItsNativesAndConstants) {
  EXPECT_EQ(library_->GetFunctions().GetCount(), 32u + 4u);
  EXPECT_EQ(library_->GetConstants().GetCount(), 120u + 53u);
  const struct {
    const char* name;
    int32_t value;
  } constants[] = {{"SPRITE_PHYSICS_COLLISION_IMPULSES", 37},
                   {"SPRITE_PHYSICS_SHAPE_MULTIPLE", 5},
                   {"SPRITE_PHYSICS_FLAG_SIDE_COLLISION_BODY", 16},
                   {"SPRITE_PHYSICS_SENSOR_COLLISION_GROUP", 2},
                   {"SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS", 9},
                   {"SPRITE_PHYSICS_JOINT_TYPE_FRICTION", 10},
                   {"SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE", 32},
                   {"SPRITEMANAGER_PHYSICS_DEBUG_RENDER_MODE3D", 5},
                   {"SPRITE_MOTION_COLOR_ACC_B", 40},
                   {"SPRITE_MOTION_ACTIONS", 41},
                   {"SPRITE_MOTION_ACTION_DELETE", 10}};
  for (const auto& c : constants) EXPECT_EQ(Constant(c.name), c.value) << c.name;
}

TEST_F(SpriteDynamicsNatives, ScriptedMotionRunsItsActionListToTheEvent) {
  ASSERT_NE(context_, nullptr) << Error();
  const QEN_ScriptValue* r = Run("Motion", {sprite_->handle});
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->IsList());
  EXPECT_EQ(r->GetList()->GetFloat(0), 0.0f);  // the centre of a sprite of no size at (0, 0)
  EXPECT_EQ(r->GetList()->GetFloat(1), 2.0f);
  // SET and MOVE_STEP start, four steps of 2 reach 10, the event, the delete.
  for (int i = 0; i < 6; ++i) sprite_->Move();
  EXPECT_EQ(context_->FindProperty(QEN_String("arrived"))->GetPointerHandle(), sprite_->handle);
  EXPECT_FALSE(sprite_->Has(SPRITE_STATE_DELETED));
  sprite_->Move();
  EXPECT_TRUE(sprite_->Has(SPRITE_STATE_DELETED));
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(SpriteDynamicsNatives, PhysicsFromScriptLists) {
  ASSERT_NE(context_, nullptr) << Error();
  const QEN_ScriptValue* r = Run("Physics", {manager_.Handle(), sprite_->handle});
  ASSERT_NE(r, nullptr);
  const QEN_ScriptList* l = r->GetList();
  ASSERT_EQ(l->GetCount(), 5u);
  EXPECT_TRUE(l->GetBool(0));
  EXPECT_EQ(l->GetInt(1), SPRITE_PHYSICS_SHAPE_MULTIPLE);
  const QEN_ScriptList* second = l->GetValue(2)->GetList();
  ASSERT_EQ(second->GetCount(), 2u);
  EXPECT_EQ(second->GetInt(0), 2);
  EXPECT_EQ(second->GetInt(1), 0xFFFF);
  EXPECT_EQ(l->GetValue(3)->GetList()->GetCount(), 0u);  // no third fixture
  EXPECT_EQ(l->GetValue(4)->GetList()->GetFloat(0), 100.0f);
  EXPECT_EQ(l->GetValue(4)->GetList()->GetFloat(1), 50.0f);

  kt::LogCapture log;
  r = Run("Joints", {manager_.Handle(), sprite_->handle});
  ASSERT_NE(r, nullptr);
  l = r->GetList();
  ASSERT_EQ(l->GetCount(), 5u);
  auto* body_joint =
      static_cast<Phy2DBodyJoint*>(HandleLookup(l->GetValue(0)->GetPointerHandle(), kSpriteBodyJointTypeMask));
  ASSERT_NE(body_joint, nullptr);
  EXPECT_EQ(body_joint->Kind(), SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC);
  EXPECT_EQ(l->GetValue(1)->GetPointerHandle(), 0u);  // no body joint of kind 2
  EXPECT_NE(HandleLookup(l->GetValue(2)->GetPointerHandle(), kSpriteJointTypeMask), nullptr);
  const QEN_ScriptList* target = l->GetValue(3)->GetList();
  ASSERT_NE(target, nullptr);
  EXPECT_FLOAT_EQ(target->GetFloat(0), 120);
  EXPECT_FLOAT_EQ(target->GetFloat(1), 60);
  EXPECT_EQ(l->GetValue(4)->GetType(), TYPE_INT);
  EXPECT_TRUE(log.Contains("ConvertValueToVector wrong param number"));
  EXPECT_TRUE(g_errors.empty());

  // Motion replaces the body: its joints go with it.
  EXPECT_TRUE(Call("Sprite_EnableMotion", {Handle(sprite_->handle)})->GetBool());
  EXPECT_EQ(HandleLookup(l->GetValue(0)->GetPointerHandle(), kSpriteBodyJointTypeMask), nullptr);
  EXPECT_EQ(Call("Sprite_GetPhysicsProperty", {Handle(sprite_->handle), Int(SPRITE_PHYSICS_SCALE)})->GetFloat(), 1.0f);
}

TEST_F(SpriteDynamicsNatives, BadHandlesGiveTheirTextsAndResults) {
  ASSERT_NE(context_, nullptr) << Error();
  const EngineHandle s = sprite_->handle, m = manager_.Handle();
  ASSERT_TRUE(Run("Physics", {m, s}));
  QEN_ScriptValue* joint =
      Call("SpriteManager_AddPhysicsJoint", {Handle(m), Int(SPRITE_PHYSICS_JOINT_TYPE_MOUSE), Int(0)});
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->GetPointerHandle(), 0u);  // a third argument that is no list
  QEN_ScriptValue* sensor = Call("Sprite_AddPhysicsSensorCircle", {Handle(s), Int(0), Int(0), Int(10)});
  const EngineHandle sensor_handle = sensor->GetPointerHandle();
  ASSERT_NE(sensor_handle, 0u);
  Call("Sprite_RemovePhysicsSensor", {Handle(s), Handle(sensor_handle)});
  ASSERT_TRUE(g_errors.empty());

  struct Case {
    const char* native;
    std::vector<QEN_ScriptValue*> arguments;
    const char* error;
    enum { kNone, kInt0, kFalse, kNull } result;
  };
  QEN_ScriptValue* null_handle = Handle(0);
  QEN_ScriptValue* freed_sensor = Handle(sensor_handle);
  QEN_ScriptValue* sprite_as_joint = Handle(s);
  const Case cases[] = {
      {"Sprite_EnablePhysics", {Handle(m), Int(2), Int(0), Int(0), Int(0)}, "Sprite is Bad Pointer", Case::kFalse},
      {"Sprite_EnableMotion", {null_handle}, "Sprite is Bad Pointer", Case::kFalse},
      {"Sprite_GetMotionProperty", {Handle(m), Int(0)}, "Sprite is Bad Pointer", Case::kInt0},
      {"Sprite_GetPhysicsProperty", {null_handle, Int(0)}, "Sprite is Bad Pointer", Case::kInt0},
      {"Sprite_GetPhysicsCollision", {null_handle, Int(0)}, "Sprite is Bad Pointer", Case::kInt0},
      {"Sprite_RemovePhysicsJoint", {Handle(s), null_handle}, "Joint is Bad Pointer", Case::kNone},
      {"Sprite_SetPhysicsJointProperty",
       {Handle(s), sprite_as_joint, Int(1), Int(1)},
       "Joint is Bad Pointer",
       Case::kNone},
      {"Sprite_GetPhysicsJointProperty", {Handle(s), null_handle, Int(1)}, "Joint is Bad Pointer", Case::kInt0},
      {"SpriteManager_RemovePhysicsJoint", {Handle(m), null_handle}, "Joint is bad pointer", Case::kNone},
      {"SpriteManager_SetPhysicsJointProperty",
       {Handle(m), sprite_as_joint, Int(20), Int(0)},
       "Joint is bad pointer",
       Case::kNone},
      {"SpriteManager_GetPhysicsJointProperty", {Handle(m), null_handle, Int(0)}, "Joint is bad pointer", Case::kInt0},
      {"Sprite_RemovePhysicsSensor", {Handle(s), freed_sensor}, "Sensor is Bad Pointer", Case::kNone},
      {"Sprite_CheckPhysicsSensor", {Handle(s), null_handle}, "Sensor is Bad Pointer", Case::kNone},
      {"Sprite_CheckPhysicsSensor", {null_handle, freed_sensor}, "Sprite is Bad Pointer", Case::kNone},
      {"Sprite_SetPhysicsSensorProperty",
       {Handle(s), freed_sensor, Int(0), Int(0)},
       "Sensor is Bad Pointer",
       Case::kNone},
      {"Sprite_GetPhysicsSensorProperty", {Handle(s), freed_sensor, Int(0)}, "Sensor is Bad Pointer", Case::kInt0},
      {"SpriteManager_GetPhysicsProperty", {Handle(s), Int(0)}, "SpriteManager is Bad Pointer", Case::kInt0},
      {"SpriteManager_AddPhysicsJoint", {null_handle, Int(6), Int(0)}, "SpriteManager is Bad Pointer", Case::kNull},
  };
  for (const Case& c : cases) {
    g_errors.clear();
    QEN_ScriptValue* r = Call(c.native, c.arguments);
    EXPECT_EQ(g_errors, std::vector<std::string>{c.error}) << c.native;
    switch (c.result) {
      case Case::kNone: EXPECT_EQ(r, nullptr) << c.native; break;
      case Case::kInt0:
        ASSERT_NE(r, nullptr) << c.native;
        EXPECT_EQ(r->GetType(), TYPE_INT) << c.native;
        EXPECT_EQ(r->GetInt(), 0) << c.native;
        break;
      case Case::kFalse:
        ASSERT_NE(r, nullptr) << c.native;
        EXPECT_FALSE(r->GetBool()) << c.native;
        break;
      case Case::kNull:
        ASSERT_NE(r, nullptr) << c.native;
        EXPECT_EQ(r->GetPointerHandle(), 0u) << c.native;
        break;
    }
  }
}

TEST_F(SpriteDynamicsNatives, QuietRefusalsAndTheDump) {
  ASSERT_NE(context_, nullptr) << Error();
  const EngineHandle s = sprite_->handle, m = manager_.Handle();
  // Without physics: nothing done, nothing reported, an empty list.
  Call("Sprite_ApplyPhysicsForce", {Handle(s), Int(1), Int(1), Int(0), Int(0)});
  QEN_ScriptValue* none = Call("Sprite_GetPhysicsCollision", {Handle(s), Int(0)});
  ASSERT_TRUE(none && none->IsList());
  EXPECT_EQ(none->GetList()->GetCount(), 0u);
  QEN_ScriptValue* sensor = Call("Sprite_AddPhysicsSensorPolygon", {Handle(s), Int(5)});
  EXPECT_EQ(sensor->GetPointerHandle(), 0u);
  Call("SpriteManager_AddPhysicsEdges", {Handle(m), Int(5)});
  EXPECT_EQ(manager_.EdgeBodies().size(), 0u);
  EXPECT_TRUE(g_errors.empty());

  kt::LogCapture log;
  Call("SpriteManager_DumpPhysicsInfo", {Handle(m)});
  EXPECT_TRUE(log.Contains("------ DUMPING SCENE [ 0 ] -------")) << log.lines().size();
  EXPECT_TRUE(log.Contains("- Num bodies = 0"));
}

}  // namespace
