// Sprite natives for physics: a sprite's body (enable, properties, filters,
// forces, body joints, free sensors) and the physics world of a manager
// (settings, edge chains, dump, joints between sprites), with their
// SPRITE_PHYSICS_* and SPRITEMANAGER_PHYSICS_* constants.
#include "api/core/native_args.h"
#include "api/sprites2d/sprite_native_args.h"
#include "api/sprites2d/sprite_natives_parts.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"
#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_joint.h"
#include "sprites2d/sprite_manager.h"
#include "sprites2d/sprite_physics.h"

using namespace native_args;
using sprite_args::ManagerAt;
using sprite_args::SpriteAt;

namespace {

// Joints and sensors resolve through the handle table: a freed one, or a
// handle of another kind, fails like a null one.
Phy2DBodyJoint* BodyJointAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return Native_GetObjectAs<Phy2DBodyJoint>(c, Handle(a, i), kSpriteBodyJointTypeMask, "Joint");
}

Phy2DSensor* SensorAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return Native_GetObjectAs<Phy2DSensor>(c, Handle(a, i), kSpriteSensorTypeMask, "Sensor");
}

Phy2DJoint* ManagerJointAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  auto* joint = static_cast<Phy2DJoint*>(HandleLookup(Handle(a, i), kSpriteJointTypeMask));
  if (!joint) ReportScriptError(c, "Joint is bad pointer");
  return joint;
}

const QEN_ScriptList* PhysicsListAt(QEN_Array* a, int32_t i) {
  QEN_ScriptValue* v = Value(a, i);
  return v && v->IsList() ? v->GetList() : nullptr;
}

QEN_ScriptValue* ReturnPhysicsObject(QEN_ScriptContext* c, const void* object) {
  return ReturnHandle(c, HandleOf(object));
}

const QEN_ScriptValue& PhysicsValueOrZero(QEN_Array* a, int32_t i) {
  static QEN_ScriptValue zero;
  QEN_ScriptValue* v = Value(a, i);
  return v ? *v : zero;
}

// ---- Body life ----

QEN_ScriptValue* Sprite_EnablePhysics(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return ReturnBool(c, false);
  return ReturnBool(c, s->EnablePhysics(Int(a, 1), Float(a, 2), Float(a, 3), PhysicsListAt(a, 4)));
}

QEN_ScriptValue* Sprite_DisablePhysics(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->DisableDynamics();
  return nullptr;
}

QEN_ScriptValue* Sprite_ResetPhysics(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->ResetDynamics();
  return nullptr;
}

// ---- Properties and filters ----

QEN_ScriptValue* Sprite_SetPhysicsProperty(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->SetPhysicsProperty(Int(a, 1), PhysicsValueOrZero(a, 2));
  return nullptr;
}

QEN_ScriptValue* Sprite_GetPhysicsProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return ReturnInt(c, 0);
  QEN_ScriptValue* r = NewScriptValueFor(c);
  if (r) s->GetPhysicsProperty(Int(a, 1), *r);
  return r;
}

QEN_ScriptValue* Sprite_SetPhysicsCollision(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  const int32_t category = Value(a, 3) ? Int(a, 3) : -1;
  if (s) s->SetPhysicsCollision(Int(a, 1), Int(a, 2), category);
  return nullptr;
}

QEN_ScriptValue* Sprite_GetPhysicsCollision(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return ReturnInt(c, 0);
  QEN_ScriptList* list;
  QEN_ScriptValue* r = ReturnList(c, &list);
  s->GetPhysicsCollision(Int(a, 1), list, c);
  return r;
}

// ---- Forces ----

QEN_ScriptValue* Sprite_ApplyPhysicsForce(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->ApplyPhysicsForce(Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4));
  return nullptr;
}

QEN_ScriptValue* Sprite_ApplyPhysicsForceToCenter(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->ApplyPhysicsForceToCenter(Float(a, 1), Float(a, 2));
  return nullptr;
}

QEN_ScriptValue* Sprite_ApplyPhysicsTorque(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->ApplyPhysicsTorque(Float(a, 1));
  return nullptr;
}

QEN_ScriptValue* Sprite_ApplyPhysicsLinearImpulse(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c))
    s->ApplyPhysicsLinearImpulse(Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4));
  return nullptr;
}

QEN_ScriptValue* Sprite_ApplyPhysicsAngularImpulse(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->ApplyPhysicsAngularImpulse(Float(a, 1));
  return nullptr;
}

// ---- Body joints ----

QEN_ScriptValue* Sprite_AddPhysicsJoint(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  return ReturnPhysicsObject(c, s ? s->AddPhysicsBodyJoint(UInt(a, 1), Float(a, 2), Float(a, 3)) : nullptr);
}

QEN_ScriptValue* Sprite_RemovePhysicsJoint(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return nullptr;
  if (Phy2DBodyJoint* joint = BodyJointAt(a, 1, c)) s->RemovePhysicsBodyJoint(joint);
  return nullptr;
}

QEN_ScriptValue* Sprite_SetPhysicsJointProperty(QEN_Array* a, QEN_ScriptContext* c) {
  if (!SpriteAt(a, 0, c)) return nullptr;
  if (Phy2DBodyJoint* joint = BodyJointAt(a, 1, c))
    Sprite::SetPhysicsBodyJointProperty(joint, Int(a, 2), PhysicsValueOrZero(a, 3));
  return nullptr;
}

QEN_ScriptValue* Sprite_GetPhysicsJointProperty(QEN_Array* a, QEN_ScriptContext* c) {
  if (!SpriteAt(a, 0, c)) return ReturnInt(c, 0);
  Phy2DBodyJoint* joint = BodyJointAt(a, 1, c);
  if (!joint) return ReturnInt(c, 0);
  QEN_ScriptValue* r = NewScriptValueFor(c);
  if (r) Sprite::GetPhysicsBodyJointProperty(joint, Int(a, 2), *r);
  return r;
}

// ---- Free sensors ----

QEN_ScriptValue* Sprite_AddPhysicsSensorRect(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  return ReturnPhysicsObject(
      c, s ? s->AddPhysicsSensorRect(Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5)) : nullptr);
}

QEN_ScriptValue* Sprite_AddPhysicsSensorCircle(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  return ReturnPhysicsObject(c, s ? s->AddPhysicsSensorCircle(Float(a, 1), Float(a, 2), Float(a, 3)) : nullptr);
}

QEN_ScriptValue* Sprite_AddPhysicsSensorPolygon(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  return ReturnPhysicsObject(c, s ? s->AddPhysicsSensorPolygon(PhysicsListAt(a, 1)) : nullptr);
}

QEN_ScriptValue* Sprite_RemovePhysicsSensor(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return nullptr;
  if (Phy2DSensor* sensor = SensorAt(a, 1, c)) s->RemovePhysicsSensor(sensor);
  return nullptr;
}

// Either failure gives no value at all, not even an empty list.
QEN_ScriptValue* Sprite_CheckPhysicsSensor(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return nullptr;
  Phy2DSensor* sensor = SensorAt(a, 1, c);
  if (!sensor) return nullptr;
  QEN_ScriptList* list;
  QEN_ScriptValue* r = ReturnList(c, &list);
  s->CheckPhysicsSensor(sensor, list, c);
  return r;
}

QEN_ScriptValue* Sprite_SetPhysicsSensorProperty(QEN_Array* a, QEN_ScriptContext* c) {
  if (!SpriteAt(a, 0, c)) return nullptr;
  if (Phy2DSensor* sensor = SensorAt(a, 1, c))
    Sprite::SetPhysicsSensorProperty(sensor, Int(a, 2), PhysicsValueOrZero(a, 3));
  return nullptr;
}

QEN_ScriptValue* Sprite_GetPhysicsSensorProperty(QEN_Array* a, QEN_ScriptContext* c) {
  if (!SpriteAt(a, 0, c)) return ReturnInt(c, 0);
  Phy2DSensor* sensor = SensorAt(a, 1, c);
  if (!sensor) return ReturnInt(c, 0);
  QEN_ScriptValue* r = NewScriptValueFor(c);
  if (r) Sprite::GetPhysicsSensorProperty(sensor, Int(a, 2), *r);
  return r;
}

// ---- The manager's world ----

QEN_ScriptValue* SpriteManager_ResetPhysics(QEN_Array* a, QEN_ScriptContext* c) {
  if (SpriteManager* m = ManagerAt(a, 0, c)) m->ResetPhysics();
  return nullptr;
}

QEN_ScriptValue* SpriteManager_SetPhysicsProperty(QEN_Array* a, QEN_ScriptContext* c) {
  if (SpriteManager* m = ManagerAt(a, 0, c)) m->SetPhysicsProperty(Int(a, 1), PhysicsValueOrZero(a, 2));
  return nullptr;
}

QEN_ScriptValue* SpriteManager_GetPhysicsProperty(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  if (!m) return ReturnInt(c, 0);
  QEN_ScriptValue* r = NewScriptValueFor(c);
  if (r) m->GetPhysicsProperty(Int(a, 1), *r);
  return r;
}

QEN_ScriptValue* SpriteManager_AddPhysicsEdges(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  const QEN_ScriptList* points = PhysicsListAt(a, 1);
  if (m && points) m->AddPhysicsEdges(*points, PhysicsListAt(a, 2));
  return nullptr;
}

QEN_ScriptValue* SpriteManager_DumpPhysicsInfo(QEN_Array* a, QEN_ScriptContext* c) {
  if (SpriteManager* m = ManagerAt(a, 0, c)) m->Physics().Dump();
  return nullptr;
}

QEN_ScriptValue* SpriteManager_AddPhysicsJoint(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  const QEN_ScriptList* arguments = PhysicsListAt(a, 2);
  Phy2DJoint* joint = m && arguments ? m->AddPhysicsJoint(static_cast<int32_t>(UInt(a, 1)), *arguments) : nullptr;
  return ReturnPhysicsObject(c, joint);
}

QEN_ScriptValue* SpriteManager_RemovePhysicsJoint(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  if (!m) return nullptr;
  if (Phy2DJoint* joint = ManagerJointAt(a, 1, c)) m->RemovePhysicsJoint(joint);
  return nullptr;
}

QEN_ScriptValue* SpriteManager_SetPhysicsJointProperty(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  if (!m) return nullptr;
  // Ids are unsigned: one above 0x7FFFFFFF reads negative and is refused
  // like every id past the table.
  if (Phy2DJoint* joint = ManagerJointAt(a, 1, c))
    m->SetPhysicsJointProperty(joint, static_cast<int32_t>(UInt(a, 2)), PhysicsValueOrZero(a, 3));
  return nullptr;
}

QEN_ScriptValue* SpriteManager_GetPhysicsJointProperty(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  if (!m) return ReturnInt(c, 0);
  Phy2DJoint* joint = ManagerJointAt(a, 1, c);
  if (!joint) return ReturnInt(c, 0);
  QEN_ScriptValue* r = NewScriptValueFor(c);
  if (r) m->GetPhysicsJointProperty(joint, static_cast<int32_t>(UInt(a, 2)), *r);
  return r;
}

using native_args::NativeRow;

const NativeRow kPhysicsNatives[] = {
    {"Sprite_EnablePhysics", Sprite_EnablePhysics, 5, 5, TYPE_BOOL},
    {"Sprite_DisablePhysics", Sprite_DisablePhysics, 1, 1, TYPE_VOID},
    {"Sprite_ResetPhysics", Sprite_ResetPhysics, 1, 1, TYPE_VOID},
    {"Sprite_SetPhysicsProperty", Sprite_SetPhysicsProperty, 3, 3, TYPE_VOID},
    {"Sprite_GetPhysicsProperty", Sprite_GetPhysicsProperty, 2, 2, TYPE_VALUE},
    {"Sprite_SetPhysicsCollision", Sprite_SetPhysicsCollision, 3, 4, TYPE_VOID},
    {"Sprite_GetPhysicsCollision", Sprite_GetPhysicsCollision, 2, 2, TYPE_LIST_VALUES},
    {"Sprite_ApplyPhysicsForce", Sprite_ApplyPhysicsForce, 5, 5, TYPE_VOID},
    {"Sprite_ApplyPhysicsForceToCenter", Sprite_ApplyPhysicsForceToCenter, 3, 3, TYPE_VOID},
    {"Sprite_ApplyPhysicsTorque", Sprite_ApplyPhysicsTorque, 2, 2, TYPE_VOID},
    {"Sprite_ApplyPhysicsLinearImpulse", Sprite_ApplyPhysicsLinearImpulse, 5, 5, TYPE_VOID},
    {"Sprite_ApplyPhysicsAngularImpulse", Sprite_ApplyPhysicsAngularImpulse, 2, 2, TYPE_VOID},
    {"Sprite_AddPhysicsJoint", Sprite_AddPhysicsJoint, 4, 4, TYPE_POINTER},
    {"Sprite_RemovePhysicsJoint", Sprite_RemovePhysicsJoint, 2, 2, TYPE_VOID},
    {"Sprite_SetPhysicsJointProperty", Sprite_SetPhysicsJointProperty, 4, 4, TYPE_VOID},
    {"Sprite_GetPhysicsJointProperty", Sprite_GetPhysicsJointProperty, 3, 3, TYPE_VALUE},
    {"Sprite_AddPhysicsSensorRect", Sprite_AddPhysicsSensorRect, 6, 6, TYPE_POINTER},
    {"Sprite_AddPhysicsSensorCircle", Sprite_AddPhysicsSensorCircle, 4, 4, TYPE_POINTER},
    {"Sprite_AddPhysicsSensorPolygon", Sprite_AddPhysicsSensorPolygon, 2, 2, TYPE_POINTER},
    {"Sprite_RemovePhysicsSensor", Sprite_RemovePhysicsSensor, 2, 2, TYPE_VOID},
    {"Sprite_CheckPhysicsSensor", Sprite_CheckPhysicsSensor, 2, 2, TYPE_LIST_VALUES},
    {"Sprite_SetPhysicsSensorProperty", Sprite_SetPhysicsSensorProperty, 4, 4, TYPE_VOID},
    {"Sprite_GetPhysicsSensorProperty", Sprite_GetPhysicsSensorProperty, 3, 3, TYPE_VALUE},
    {"SpriteManager_ResetPhysics", SpriteManager_ResetPhysics, 1, 1, TYPE_VOID},
    {"SpriteManager_SetPhysicsProperty", SpriteManager_SetPhysicsProperty, 3, 3, TYPE_VOID},
    {"SpriteManager_GetPhysicsProperty", SpriteManager_GetPhysicsProperty, 2, 2, TYPE_VALUE},
    {"SpriteManager_AddPhysicsEdges", SpriteManager_AddPhysicsEdges, 2, 3, TYPE_VOID},
    {"SpriteManager_DumpPhysicsInfo", SpriteManager_DumpPhysicsInfo, 1, 1, TYPE_VOID},
    {"SpriteManager_AddPhysicsJoint", SpriteManager_AddPhysicsJoint, 3, 3, TYPE_POINTER},
    {"SpriteManager_RemovePhysicsJoint", SpriteManager_RemovePhysicsJoint, 2, 2, TYPE_VOID},
    {"SpriteManager_SetPhysicsJointProperty", SpriteManager_SetPhysicsJointProperty, 4, 4, TYPE_VOID},
    {"SpriteManager_GetPhysicsJointProperty", SpriteManager_GetPhysicsJointProperty, 3, 3, TYPE_VALUE},
};

using native_args::ConstantRow;

const char* const kBodyPropertyNames[] = {
    "SPRITE_PHYSICS_TYPE",
    "SPRITE_PHYSICS_SHAPE",
    "SPRITE_PHYSICS_MASS",
    "SPRITE_PHYSICS_DENSITY",
    "SPRITE_PHYSICS_POS",
    "SPRITE_PHYSICS_POS_X",
    "SPRITE_PHYSICS_POS_Y",
    "SPRITE_PHYSICS_CENTER",
    "SPRITE_PHYSICS_CENTER_X",
    "SPRITE_PHYSICS_CENTER_Y",
    "SPRITE_PHYSICS_POS_OFFSET",
    "SPRITE_PHYSICS_POS_OFFSET_X",
    "SPRITE_PHYSICS_POS_OFFSET_Y",
    "SPRITE_PHYSICS_VELOCITY",
    "SPRITE_PHYSICS_VELOCITY_X",
    "SPRITE_PHYSICS_VELOCITY_Y",
    "SPRITE_PHYSICS_ANGLE",
    "SPRITE_PHYSICS_ANGLE_VELOCITY",
    "SPRITE_PHYSICS_RESTITUTION",
    "SPRITE_PHYSICS_FRICTION",
    "SPRITE_PHYSICS_GRAVITY_SCALE",
    "SPRITE_PHYSICS_COLLISION_SPRITES",
    "SPRITE_PHYSICS_COLLISION_EDGES",
    "SPRITE_PHYSICS_SIDE_COLLISION_FLAGS",
    "SPRITE_PHYSICS_SIDE_COLLISION_ENABLED",
    "SPRITE_PHYSICS_SIDE_COLLISION_SIZES",
    "SPRITE_PHYSICS_SIDE_COLLISION_SPRITES",
    "SPRITE_PHYSICS_FIXED_ROTATION",
    "SPRITE_PHYSICS_SLEEPING_ALLOWED",
    "SPRITE_PHYSICS_LINEAR_DAMPING",
    "SPRITE_PHYSICS_ANGULAR_DAMPING",
    "SPRITE_PHYSICS_AWAKE",
    "SPRITE_PHYSICS_SENSOR_MODE",
    "SPRITE_PHYSICS_SCALE",
    "SPRITE_PHYSICS_WIDTH",
    "SPRITE_PHYSICS_HEIGHT",
    "SPRITE_PHYSICS_COLLISION_IMPULSES_ENABLED",
    "SPRITE_PHYSICS_COLLISION_IMPULSES",
};
static_assert(sizeof(kBodyPropertyNames) / sizeof(kBodyPropertyNames[0]) == SPRITE_PHYSICS_COLLISION_IMPULSES + 1);

const char* const kManagerJointPropertyNames[] = {
    "SPRITE_PHYSICS_JOINT_DISTANCE_LENGTH",
    "SPRITE_PHYSICS_JOINT_DISTANCE_FREQUENCY",
    "SPRITE_PHYSICS_JOINT_DISTANCE_DAMPINGRATION",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_ANGLE",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_SPEED",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_SPEED",
    "SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_TRANSLATION",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_SPEED",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_ENABLED",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_UPPER",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_LOWER",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_ENABLED",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_SPEED",
    "SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_MAXFORCE",
    "SPRITE_PHYSICS_JOINT_GEAR_RATIO",
    "SPRITE_PHYSICS_JOINT_MOUSE_TARGET",
    "SPRITE_PHYSICS_JOINT_MOUSE_MAXFORCE",
    "SPRITE_PHYSICS_JOINT_MOUSE_FREQUENCY",
    "SPRITE_PHYSICS_JOINT_MOUSE_DAMPING_RATIO",
    "SPRITE_PHYSICS_JOINT_WHEEL_TRANSLATION",
    "SPRITE_PHYSICS_JOINT_WHEEL_SPEED",
    "SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_ENABLED",
    "SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_SPEED",
    "SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_MAXTORQUE",
    "SPRITE_PHYSICS_JOINT_WHEEL_SPRING_FREQUENCY",
    "SPRITE_PHYSICS_JOINT_WHEEL_SPRING_DAMPING_RATIO",
    "SPRITE_PHYSICS_JOINT_FRICTION_MAXFORCE",
    "SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE",
};
static_assert(sizeof(kManagerJointPropertyNames) / sizeof(kManagerJointPropertyNames[0]) ==
              SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE + 1);

const ConstantRow kPhysicsConstants[] = {
    {"SPRITE_PHYSICS_BODY_STATIC", SPRITE_PHYSICS_BODY_STATIC},
    {"SPRITE_PHYSICS_BODY_KINEMATIC", SPRITE_PHYSICS_BODY_KINEMATIC},
    {"SPRITE_PHYSICS_BODY_DYNAMIC", SPRITE_PHYSICS_BODY_DYNAMIC},
    {"SPRITE_PHYSICS_SHAPE_RECT", SPRITE_PHYSICS_SHAPE_RECT},
    {"SPRITE_PHYSICS_SHAPE_CIRCLE", SPRITE_PHYSICS_SHAPE_CIRCLE},
    {"SPRITE_PHYSICS_SHAPE_POLYGON", SPRITE_PHYSICS_SHAPE_POLYGON},
    {"SPRITE_PHYSICS_SHAPE_EDGE", SPRITE_PHYSICS_SHAPE_EDGE},
    {"SPRITE_PHYSICS_SHAPE_MULTIPLE", SPRITE_PHYSICS_SHAPE_MULTIPLE},
    {"SPRITE_PHYSICS_SIDE_COLLISION_LEFT", PHY2D_SIDE_LEFT},
    {"SPRITE_PHYSICS_SIDE_COLLISION_RIGHT", PHY2D_SIDE_RIGHT},
    {"SPRITE_PHYSICS_SIDE_COLLISION_UP", PHY2D_SIDE_UP},
    {"SPRITE_PHYSICS_SIDE_COLLISION_DOWN", PHY2D_SIDE_DOWN},
    {"SPRITE_PHYSICS_SIDE_COLLISION_BODY", PHY2D_SIDE_BODY},
    {"SPRITE_PHYSICS_FLAG_SIDE_COLLISION_LEFT", 1},
    {"SPRITE_PHYSICS_FLAG_SIDE_COLLISION_RIGHT", 2},
    {"SPRITE_PHYSICS_FLAG_SIDE_COLLISION_UP", 4},
    {"SPRITE_PHYSICS_FLAG_SIDE_COLLISION_DOWN", 8},
    {"SPRITE_PHYSICS_FLAG_SIDE_COLLISION_BODY", 16},
    {"SPRITE_PHYSICS_SENSOR_ENABLED", Phy2DSensor::kEnabled},
    {"SPRITE_PHYSICS_SENSOR_COLLISION_FLAGS", Phy2DSensor::kMask},
    {"SPRITE_PHYSICS_SENSOR_COLLISION_GROUP", Phy2DSensor::kCategory},
    {"SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE", SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE},
    {"SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC", SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC},
    {"SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED", SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED},
    {"SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_FRICTION", SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_FRICTION},
    {"SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_TOANGLE", SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_TOANGLE},
    {"SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTATIONPOWER", SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTATIONPOWER},
    {"SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_FRICTION", SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_FRICTION},
    {"SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_ENDURANCE", SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_ENDURANCE},
    {"SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_ENABLED", SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_ENABLED},
    {"SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_UPPER", SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_UPPER},
    {"SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER", SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER},
    {"SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS", SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS},
    {"SPRITE_PHYSICS_JOINT_TYPE_DISTANCE", SPRITE_PHYSICS_JOINT_TYPE_DISTANCE},
    {"SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE", SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE},
    {"SPRITE_PHYSICS_JOINT_TYPE_PRISMATIC", SPRITE_PHYSICS_JOINT_TYPE_PRISMATIC},
    {"SPRITE_PHYSICS_JOINT_TYPE_PULLEY", SPRITE_PHYSICS_JOINT_TYPE_PULLEY},
    {"SPRITE_PHYSICS_JOINT_TYPE_GEAR", SPRITE_PHYSICS_JOINT_TYPE_GEAR},
    {"SPRITE_PHYSICS_JOINT_TYPE_MOUSE", SPRITE_PHYSICS_JOINT_TYPE_MOUSE},
    {"SPRITE_PHYSICS_JOINT_TYPE_WHEEL", SPRITE_PHYSICS_JOINT_TYPE_WHEEL},
    {"SPRITE_PHYSICS_JOINT_TYPE_WELD", SPRITE_PHYSICS_JOINT_TYPE_WELD},
    {"SPRITE_PHYSICS_JOINT_TYPE_ROPE", SPRITE_PHYSICS_JOINT_TYPE_ROPE},
    {"SPRITE_PHYSICS_JOINT_TYPE_FRICTION", SPRITE_PHYSICS_JOINT_TYPE_FRICTION},
    {"SPRITEMANAGER_PHYSICS_GRAVITY", SPRITEMANAGER_PHYSICS_GRAVITY},
    {"SPRITEMANAGER_PHYSICS_SCALE", SPRITEMANAGER_PHYSICS_SCALE},
    {"SPRITEMANAGER_PHYSICS_STOP", SPRITEMANAGER_PHYSICS_STOP},
    {"SPRITEMANAGER_PHYSICS_FPS", SPRITEMANAGER_PHYSICS_FPS},
    {"SPRITEMANAGER_PHYSICS_DEBUG_RENDER_SCALE", SPRITEMANAGER_PHYSICS_DEBUG_RENDER_SCALE},
    {"SPRITEMANAGER_PHYSICS_DEBUG_RENDER_MODE3D", SPRITEMANAGER_PHYSICS_DEBUG_RENDER_MODE3D},
};

}  // namespace

void RegisterSpritePhysicsNatives(NativeLibrary* library) { native_args::RegisterRows(library, kPhysicsNatives); }

void RegisterSpritePhysicsConstants(NativeLibrary* library) {
  native_args::RegisterNumberedConstants(library, kBodyPropertyNames);
  native_args::RegisterConstants(library, kPhysicsConstants);
  native_args::RegisterNumberedConstants(library, kManagerJointPropertyNames);
}
