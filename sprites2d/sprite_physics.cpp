// Sprite physics: the controller that copies a body into its sprite, enabling
// a body from script shape lists, the body's property switch, forces, filter
// bits, free sensors and body joints as the sprite reaches them.
#include "sprites2d/sprite_physics.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <vector>

#include "foundation/core/log.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_joint.h"
#include "sprites2d/phy2d_scene.h"
#include "sprites2d/phy2d_shape.h"
#include "sprites2d/sprite_manager.h"
#include "sprites2d/sprite_motion.h"

namespace {

// A point item: a list of exactly two numbers, anything else (0, 0).
Vec2 PhysicsPoint(const QEN_ScriptValue* v) {
  const QEN_ScriptList* l = v && v->IsList() ? v->GetList() : nullptr;
  if (!l || l->GetCount() != 2 || !l->GetValue(0)->IsNumber() || !l->GetValue(1)->IsNumber()) return Vec2(0, 0);
  return Vec2(l->GetFloat(0), l->GetFloat(1));
}

std::vector<Vec2> PhysicsPoints(const QEN_ScriptList* l) {
  std::vector<Vec2> out;
  for (uint32_t i = 0; l && i < l->GetCount(); ++i) out.push_back(PhysicsPoint(l->GetValue(i)));
  return out;
}

// One shape item [kind, numbers...]; null for an unusable one. Missing
// numbers read as 0.
Phy2DShape* ShapeFromItem(int32_t kind, const QEN_ScriptList& item) {
  switch (kind) {
    case SPRITE_PHYSICS_SHAPE_RECT: {
      const float w = item.GetFloat(3), h = item.GetFloat(4);
      if (w == 0.0f || h == 0.0f) return nullptr;
      auto* rect = new Phy2DShapeRect();
      rect->Set(item.GetFloat(1), item.GetFloat(2), w, h);
      return rect;
    }
    case SPRITE_PHYSICS_SHAPE_CIRCLE: {
      const float r = item.GetFloat(3);
      if (r == 0.0f) return nullptr;
      auto* circle = new Phy2DShapeCircle();
      circle->Set(item.GetFloat(1), item.GetFloat(2), r);
      return circle;
    }
    case SPRITE_PHYSICS_SHAPE_POLYGON:
    case SPRITE_PHYSICS_SHAPE_EDGE: {
      const QEN_ScriptValue* v = item.GetValue(1);
      std::vector<Vec2> points = PhysicsPoints(v && v->IsList() ? v->GetList() : nullptr);
      if (points.empty()) return nullptr;
      if (kind == SPRITE_PHYSICS_SHAPE_EDGE) {
        auto* edge = new Phy2DShapeEdge();
        edge->Set(points.data(), static_cast<int>(points.size()));
        return edge;
      }
      auto* polygon = new Phy2DShapePolygon();
      polygon->Set(points.data(), static_cast<int>(points.size()));
      return polygon;
    }
    default: return nullptr;
  }
}

void SetPair(QEN_ScriptValue& r, float x, float y) {
  QEN_ScriptList* list = ScriptList_MakeValue(&r);
  if (list) ScriptList_AddFloat2(x, y, list, r.GetContext());
}

EngineHandle SpriteHandleOf(const Phy2DBody* body) {
  const auto* s = body ? static_cast<const Sprite*>(body->Owner()) : nullptr;
  return s ? s->handle : 0;
}

// What a read answers on a sprite without a body. False: nothing is written.
bool PhysicsDefault(int32_t id, QEN_ScriptValue& r) {
  switch (id) {
    case SPRITE_PHYSICS_TYPE:
    case SPRITE_PHYSICS_SHAPE: r.SetInt(0); return true;
    case SPRITE_PHYSICS_SIDE_COLLISION_FLAGS: r.SetUInt(0); return true;
    case SPRITE_PHYSICS_POS:
    case SPRITE_PHYSICS_CENTER:
    case SPRITE_PHYSICS_POS_OFFSET:
    case SPRITE_PHYSICS_VELOCITY: SetPair(r, 0, 0); return true;
    case SPRITE_PHYSICS_COLLISION_SPRITES:
    case SPRITE_PHYSICS_SIDE_COLLISION_SPRITES: ScriptList_MakeValue(&r); return true;
    case SPRITE_PHYSICS_COLLISION_EDGES:
    case SPRITE_PHYSICS_SIDE_COLLISION_ENABLED:
    case SPRITE_PHYSICS_FIXED_ROTATION:
    case SPRITE_PHYSICS_SLEEPING_ALLOWED:
    case SPRITE_PHYSICS_AWAKE:
    case SPRITE_PHYSICS_SENSOR_MODE: r.SetBool(0); return true;
    case SPRITE_PHYSICS_SCALE: r.SetFloat(1.0f); return true;
    case SPRITE_PHYSICS_SIDE_COLLISION_SIZES:
    case SPRITE_PHYSICS_COLLISION_IMPULSES_ENABLED:
    case SPRITE_PHYSICS_COLLISION_IMPULSES: return false;
    default:
      if (id < 0 || id > SPRITE_PHYSICS_COLLISION_IMPULSES) return false;
      r.SetFloat(0.0f);
      return true;
  }
}

const char kNotShapeLists[] = "Sprite::EnablePhysics -> not shape lists included";

}  // namespace

// ---- The controller ----

SpriteDynamics_Physics::SpriteDynamics_Physics(SpriteManager* manager)
    : SpriteDynamics(SPRITE_DYNAMICS_PHYSICS), manager_(manager ? manager->Handle() : 0) {}

SpriteDynamics_Physics::~SpriteDynamics_Physics() {
  if (Phy2DBody* body = Body()) body->Scene()->DeleteBody(body);
}

Phy2DBody* SpriteDynamics_Physics::Body() const {
  return body_ && HandleLookup(manager_, kSpriteManagerTypeMask) ? body_ : nullptr;
}

void SpriteDynamics_Physics::Update(Sprite* sprite) {
  Phy2DBody* body = Body();
  if (!body) return;
  const Vec2 p = body->GetSpritePosition();
  const float s = body->BodyScale();
  const float w = sprite->current_frame ? sprite->current_frame->w : sprite->w;
  const float h = sprite->current_frame ? sprite->current_frame->h : sprite->h;
  sprite->x = p.x - (s - 1) * w / 2;
  sprite->y = p.y - (s - 1) * h / 2;
  sprite->pivot_x = -body->GetCenter().x;
  sprite->pivot_y = -body->GetCenter().y;
  sprite->angle = body->GetAngle();
  sprite->scale_x = sprite->scale_y = s;
}

void SpriteDynamics_Physics::SetPaused(bool paused) {
  Phy2DBody* body = Body();
  // Box2D refuses activity changes inside its step.
  if (body && body->Body() && !body->Body()->GetWorld()->IsLocked()) phy2d::SetActive(body->Body(), !paused);
}

void SpriteDynamics_Physics::Reset() {
  if (Phy2DBody* body = Body()) body->Rebuild();
}

// ---- Enabling ----

Phy2DBody* Sprite::GetPhysicsBody() const {
  if (!dynamics || dynamics->kind != SPRITE_DYNAMICS_PHYSICS) return nullptr;
  return static_cast<const SpriteDynamics_Physics*>(dynamics)->Body();
}

bool Sprite::EnablePhysics(int32_t body_type, float offset_x, float offset_y, const QEN_ScriptList* shapes) {
  DisableDynamics();
  SpriteManager* m = GetManager();
  Phy2DScene* scene = m ? m->Physics().MainScene() : nullptr;
  if (!scene || !shapes || shapes->GetCount() == 0) return false;
  auto* controller = new SpriteDynamics_Physics(m);
  dynamics = controller;
  std::vector<Phy2DShape*> slots;
  bool complete = true;
  for (uint32_t i = 0; i < shapes->GetCount(); ++i) {
    const QEN_ScriptValue* item = shapes->GetValue(i);
    const QEN_ScriptList* parts = item && item->IsList() ? item->GetList() : nullptr;
    if (!parts || parts->GetCount() == 0) {
      Log("%s", kNotShapeLists);
      complete = false;
      break;
    }
    const int32_t kind = parts->GetInt(0);
    controller->SetShapeKind(static_cast<uint32_t>(kind));
    slots.push_back(ShapeFromItem(kind, *parts));
  }
  Phy2DBody* body = scene->CreateBody(slots.data(), static_cast<int>(slots.size()), offset_x, offset_y, body_type);
  if (!body) {
    // A refused type or offset leaves no body to follow: no controller either.
    DisableDynamics();
    return false;
  }
  body->SetOwner(this);
  controller->SetBody(body);
  if (shapes->GetCount() > 1) controller->SetShapeKind(SPRITE_PHYSICS_SHAPE_MULTIPLE);
  return complete;
}

// ---- Properties ----

void Sprite::SetPhysicsProperty(int32_t id, const QEN_ScriptValue& v) {
  Phy2DBody* body = GetPhysicsBody();
  if (!body) return;
  b2Body* b = body->Body();
  float x = 0, y = 0;
  switch (id) {
    case SPRITE_PHYSICS_TYPE: body->SetType(v.GetInt()); break;
    case SPRITE_PHYSICS_MASS: body->SetMass(v.GetFloat()); break;
    case SPRITE_PHYSICS_DENSITY: body->SetDensity(v.GetFloat()); break;
    case SPRITE_PHYSICS_POS:
      if (ConvertValueToVector(v, &x, &y)) body->SetPosition(x, y);
      UpdateDynamics();
      break;
    case SPRITE_PHYSICS_POS_X:
      body->SetPosition(v.GetFloat(), body->GetPosition().y);
      UpdateDynamics();
      break;
    case SPRITE_PHYSICS_POS_Y:
      body->SetPosition(body->GetPosition().x, v.GetFloat());
      UpdateDynamics();
      break;
    case SPRITE_PHYSICS_CENTER:
      if (ConvertValueToVector(v, &x, &y)) body->SetCenter(x, y);
      break;
    case SPRITE_PHYSICS_CENTER_X: body->SetCenter(v.GetFloat(), body->GetCenter().y); break;
    case SPRITE_PHYSICS_CENTER_Y: body->SetCenter(body->GetCenter().x, v.GetFloat()); break;
    case SPRITE_PHYSICS_POS_OFFSET:
      if (ConvertValueToVector(v, &x, &y)) body->SetOffset(x, y);
      break;
    case SPRITE_PHYSICS_POS_OFFSET_X: body->SetOffset(v.GetFloat(), body->GetOffset().y); break;
    case SPRITE_PHYSICS_POS_OFFSET_Y: body->SetOffset(body->GetOffset().x, v.GetFloat()); break;
    case SPRITE_PHYSICS_VELOCITY:
      if (ConvertValueToVector(v, &x, &y)) body->SetLinearVelocity(x, y);
      break;
    case SPRITE_PHYSICS_VELOCITY_X:
      if (b) body->SetLinearVelocity(v.GetFloat(), b->GetLinearVelocity().y);
      break;
    case SPRITE_PHYSICS_VELOCITY_Y:
      if (b) body->SetLinearVelocity(b->GetLinearVelocity().x, v.GetFloat());
      break;
    case SPRITE_PHYSICS_ANGLE: body->SetAngle(v.GetFloat()); break;
    case SPRITE_PHYSICS_ANGLE_VELOCITY: body->SetAngularVelocity(v.GetFloat()); break;
    case SPRITE_PHYSICS_RESTITUTION: body->SetRestitution(v.GetFloat()); break;
    case SPRITE_PHYSICS_FRICTION: body->SetFriction(v.GetFloat()); break;
    case SPRITE_PHYSICS_GRAVITY_SCALE: body->SetGravityScale(v.GetFloat()); break;
    case SPRITE_PHYSICS_SIDE_COLLISION_FLAGS: body->SetSideFlags(static_cast<int32_t>(v.GetUInt() & 0xFFu)); break;
    case SPRITE_PHYSICS_SIDE_COLLISION_ENABLED: body->SetSideSensorsEnabled(v.GetBool()); break;
    case SPRITE_PHYSICS_SIDE_COLLISION_SIZES: {
      const QEN_ScriptList* sides = v.IsList() ? v.GetList() : nullptr;
      if (!sides) break;
      float sizes[8];
      for (uint32_t i = 0; i < 4; ++i) {
        const QEN_ScriptValue* pair = sides->GetValue(i);
        const QEN_ScriptList* l = pair && pair->IsList() ? pair->GetList() : nullptr;
        sizes[i * 2] = l ? l->GetFloat(0) : 0.0f;
        sizes[i * 2 + 1] = l ? l->GetFloat(1) : 0.0f;
      }
      // A missing or non-positive size refuses the whole write.
      body->SetSideSensorSizes(sizes);
      break;
    }
    case SPRITE_PHYSICS_FIXED_ROTATION: body->SetFixedRotation(v.GetBool()); break;
    case SPRITE_PHYSICS_SLEEPING_ALLOWED: body->SetSleepingAllowed(v.GetBool()); break;
    case SPRITE_PHYSICS_LINEAR_DAMPING: body->SetLinearDamping(v.GetFloat()); break;
    case SPRITE_PHYSICS_ANGULAR_DAMPING: body->SetAngularDamping(v.GetFloat()); break;
    case SPRITE_PHYSICS_AWAKE:
      if (b && !b->GetWorld()->IsLocked()) b->SetAwake(v.GetBool());
      break;
    case SPRITE_PHYSICS_SENSOR_MODE: body->SetSensorMode(v.GetBool()); break;
    case SPRITE_PHYSICS_SCALE: body->SetScale(v.GetFloat()); break;
    case SPRITE_PHYSICS_COLLISION_IMPULSES_ENABLED: body->SetRecordImpulses(v.GetBool()); break;
    default: break;
  }
}

void Sprite::GetPhysicsProperty(int32_t id, QEN_ScriptValue& r) const {
  Phy2DBody* body = GetPhysicsBody();
  b2Body* b = body ? body->Body() : nullptr;
  if (!b) {
    PhysicsDefault(id, r);
    return;
  }
  QEN_ScriptContext* ctx = r.GetContext();
  switch (id) {
    case SPRITE_PHYSICS_TYPE: r.SetInt(static_cast<int32_t>(b->GetType())); break;
    case SPRITE_PHYSICS_SHAPE:
      r.SetInt(static_cast<int32_t>(static_cast<const SpriteDynamics_Physics*>(dynamics)->ShapeKind()));
      break;
    case SPRITE_PHYSICS_MASS: r.SetFloat(b->GetMass()); break;
    case SPRITE_PHYSICS_DENSITY: r.SetFloat(body->GetDensity()); break;
    case SPRITE_PHYSICS_POS: SetPair(r, body->GetPosition().x, body->GetPosition().y); break;
    case SPRITE_PHYSICS_POS_X: r.SetFloat(body->GetPosition().x); break;
    case SPRITE_PHYSICS_POS_Y: r.SetFloat(body->GetPosition().y); break;
    case SPRITE_PHYSICS_CENTER: SetPair(r, body->GetCenter().x, body->GetCenter().y); break;
    case SPRITE_PHYSICS_CENTER_X: r.SetFloat(body->GetCenter().x); break;
    case SPRITE_PHYSICS_CENTER_Y: r.SetFloat(body->GetCenter().y); break;
    case SPRITE_PHYSICS_POS_OFFSET: SetPair(r, body->GetOffset().x, body->GetOffset().y); break;
    case SPRITE_PHYSICS_POS_OFFSET_X: r.SetFloat(body->GetOffset().x); break;
    case SPRITE_PHYSICS_POS_OFFSET_Y: r.SetFloat(body->GetOffset().y); break;
    case SPRITE_PHYSICS_VELOCITY: SetPair(r, b->GetLinearVelocity().x, b->GetLinearVelocity().y); break;
    case SPRITE_PHYSICS_VELOCITY_X: r.SetFloat(b->GetLinearVelocity().x); break;
    case SPRITE_PHYSICS_VELOCITY_Y: r.SetFloat(b->GetLinearVelocity().y); break;
    case SPRITE_PHYSICS_ANGLE: r.SetFloat(b->GetAngle()); break;
    case SPRITE_PHYSICS_ANGLE_VELOCITY: r.SetFloat(b->GetAngularVelocity()); break;
    case SPRITE_PHYSICS_RESTITUTION: r.SetFloat(body->GetRestitution()); break;
    case SPRITE_PHYSICS_FRICTION: r.SetFloat(body->GetFriction()); break;
    case SPRITE_PHYSICS_GRAVITY_SCALE: r.SetFloat(b->GetGravityScale()); break;
    case SPRITE_PHYSICS_COLLISION_SPRITES:
    case SPRITE_PHYSICS_COLLISION_EDGES: {
      const Phy2DSideCollisions sides = body->GetSideCollisions();
      QEN_ScriptList* list = id == SPRITE_PHYSICS_COLLISION_SPRITES ? ScriptList_MakeValue(&r) : nullptr;
      bool ownerless = false;
      for (int side = 0; side < PHY2D_SIDE_COUNT; ++side) {
        for (int i = 0; i < sides.count[side]; ++i) {
          const EngineHandle h = SpriteHandleOf(sides.items[side][i]);
          if (!h) ownerless = true;
          if (h && list) ScriptList_AddPointer(nullptr, h, list, ctx);
        }
      }
      if (id == SPRITE_PHYSICS_COLLISION_EDGES) r.SetBool(ownerless ? 1 : 0);
      break;
    }
    case SPRITE_PHYSICS_SIDE_COLLISION_FLAGS:
      body->CollectContacts();
      r.SetUInt(static_cast<uint32_t>(body->SideFlags()));
      break;
    case SPRITE_PHYSICS_SIDE_COLLISION_ENABLED: r.SetBool(body->SideSensorsEnabled() ? 1 : 0); break;
    case SPRITE_PHYSICS_SIDE_COLLISION_SIZES: {
      QEN_ScriptList* list = ScriptList_MakeValue(&r);
      const auto& sizes = body->SideSensorSizes();
      for (size_t i = 0; list && i < 4; ++i)
        ScriptList_AddFloat2(sizes[i * 2], sizes[i * 2 + 1], ScriptList_AddList(list, ctx), ctx);
      break;
    }
    case SPRITE_PHYSICS_SIDE_COLLISION_SPRITES: {
      const Phy2DSideCollisions sides = body->GetSideCollisions();
      QEN_ScriptList* list = ScriptList_MakeValue(&r);
      for (int side = 0; list && side < PHY2D_SIDE_COUNT; ++side) {
        QEN_ScriptList* one = ScriptList_AddList(list, ctx);
        for (int i = 0; one && i < sides.count[side]; ++i)
          if (const EngineHandle h = SpriteHandleOf(sides.items[side][i])) ScriptList_AddPointer(nullptr, h, one, ctx);
      }
      break;
    }
    case SPRITE_PHYSICS_FIXED_ROTATION: r.SetBool(b->IsFixedRotation() ? 1 : 0); break;
    case SPRITE_PHYSICS_SLEEPING_ALLOWED: r.SetBool(b->IsSleepingAllowed() ? 1 : 0); break;
    case SPRITE_PHYSICS_LINEAR_DAMPING: r.SetFloat(b->GetLinearDamping()); break;
    case SPRITE_PHYSICS_ANGULAR_DAMPING: r.SetFloat(b->GetAngularDamping()); break;
    case SPRITE_PHYSICS_AWAKE: r.SetBool(b->IsAwake() ? 1 : 0); break;
    case SPRITE_PHYSICS_SENSOR_MODE: r.SetBool(body->GetSensorMode() ? 1 : 0); break;
    case SPRITE_PHYSICS_SCALE: r.SetFloat(body->BodyScale()); break;
    case SPRITE_PHYSICS_WIDTH: r.SetFloat(body->GetWidth()); break;
    case SPRITE_PHYSICS_HEIGHT: r.SetFloat(body->GetHeight()); break;
    case SPRITE_PHYSICS_COLLISION_IMPULSES_ENABLED: r.SetBool(body->RecordsImpulses() ? 1 : 0); break;
    case SPRITE_PHYSICS_COLLISION_IMPULSES: {
      const Phy2DImpulses impulses = body->GetImpulses();
      QEN_ScriptList* list = ScriptList_MakeValue(&r);
      for (int i = 0; list && i < impulses.count; ++i) {
        QEN_ScriptList* one = ScriptList_AddList(list, ctx);
        if (!one) continue;
        ScriptList_AddPointer(nullptr, SpriteHandleOf(impulses.partners[i]), one, ctx);
        ScriptList_AddFloat2(impulses.vectors[i].x, impulses.vectors[i].y, one, ctx);
      }
      break;
    }
    default: break;
  }
}

// ---- Forces and filters ----

void Sprite::ApplyPhysicsForce(float fx, float fy, float px, float py) {
  if (Phy2DBody* body = GetPhysicsBody()) body->ApplyForce(fx, fy, px, py);
}

void Sprite::ApplyPhysicsForceToCenter(float fx, float fy) {
  if (Phy2DBody* body = GetPhysicsBody()) body->ApplyForceToCenter(fx, fy);
}

void Sprite::ApplyPhysicsTorque(float torque) {
  if (Phy2DBody* body = GetPhysicsBody()) body->ApplyTorque(torque);
}

void Sprite::ApplyPhysicsLinearImpulse(float ix, float iy, float px, float py) {
  if (Phy2DBody* body = GetPhysicsBody()) body->ApplyLinearImpulse(ix, iy, px, py);
}

void Sprite::ApplyPhysicsAngularImpulse(float impulse) {
  if (Phy2DBody* body = GetPhysicsBody()) body->ApplyAngularImpulse(impulse);
}

void Sprite::SetPhysicsCollision(int32_t fixture, int32_t mask, int32_t category) {
  Phy2DBody* body = GetPhysicsBody();
  if (!body) return;
  const auto m = static_cast<uint16_t>(mask), c = static_cast<uint16_t>(category);
  if (fixture < 0) {
    body->SetCollisionMask(m);
    body->SetCollisionCategory(c);
  } else {
    // The body ignores a fixture number it does not have.
    body->SetCollisionMask(fixture, m);
    body->SetCollisionCategory(fixture, c);
  }
}

void Sprite::GetPhysicsCollision(int32_t fixture, QEN_ScriptList* list, QEN_ScriptContext* context) const {
  Phy2DBody* body = GetPhysicsBody();
  if (!body || !list || fixture < 0 || fixture >= body->Fixtures().Count()) return;
  ScriptList_AddInt(body->GetCollisionMask(fixture), list, context);
  ScriptList_AddInt(body->GetCollisionCategory(fixture), list, context);
}

// ---- Sensors ----

namespace {

Phy2DSensor* RegisteredSensor(Phy2DSensor* sensor) {
  if (sensor) HandleRegister(sensor, kSpriteSensorTypeMask);
  return sensor;
}

}  // namespace

Phy2DSensor* Sprite::AddPhysicsSensorRect(float sx, float sy, float sw, float sh, float sangle) {
  Phy2DBody* body = GetPhysicsBody();
  return body ? RegisteredSensor(body->AddSensorRect(sx, sy, sw, sh, sangle)) : nullptr;
}

Phy2DSensor* Sprite::AddPhysicsSensorCircle(float sx, float sy, float radius) {
  Phy2DBody* body = GetPhysicsBody();
  return body ? RegisteredSensor(body->AddSensorCircle(sx, sy, radius)) : nullptr;
}

Phy2DSensor* Sprite::AddPhysicsSensorPolygon(const QEN_ScriptList* points) {
  Phy2DBody* body = GetPhysicsBody();
  if (!body || !points || points->GetCount() == 0) return nullptr;
  std::vector<Vec2> p = PhysicsPoints(points);
  return RegisteredSensor(body->AddSensorPolygon(p.data(), static_cast<int>(p.size())));
}

void Sprite::RemovePhysicsSensor(Phy2DSensor* sensor) {
  // The body removes only sensors of its own.
  if (Phy2DBody* body = GetPhysicsBody()) body->RemoveSensor(sensor);
}

void Sprite::CheckPhysicsSensor(Phy2DSensor* sensor, QEN_ScriptList* list, QEN_ScriptContext* context) {
  Phy2DBody* body = GetPhysicsBody();
  if (!body || !sensor || !list || sensor->Body() != body) return;
  body->CollectContacts();
  for (Phy2DBody* other : sensor->ContactBodies()) ScriptList_AddPointer(nullptr, SpriteHandleOf(other), list, context);
}

void Sprite::SetPhysicsSensorProperty(Phy2DSensor* sensor, int32_t id, const QEN_ScriptValue& value) {
  if (!sensor) return;
  if (id == Phy2DSensor::kEnabled)
    sensor->SetParam(id, value.GetBool() ? 1 : 0);
  else if (id == Phy2DSensor::kMask || id == Phy2DSensor::kCategory)
    sensor->SetParam(id, value.GetInt());
}

void Sprite::GetPhysicsSensorProperty(Phy2DSensor* sensor, int32_t id, QEN_ScriptValue& result) {
  if (sensor && id == Phy2DSensor::kEnabled)
    result.SetBool(sensor->GetParam(id));
  else if (sensor && (id == Phy2DSensor::kMask || id == Phy2DSensor::kCategory))
    result.SetInt(sensor->GetParam(id));
  else
    result.SetInt(0);
}

// ---- Body joints ----

Phy2DBodyJoint* Sprite::AddPhysicsBodyJoint(uint32_t joint_kind, float, float) {
  Phy2DBody* body = GetPhysicsBody();
  if (!body || joint_kind > SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC) return nullptr;
  Phy2DBodyJoint* joint = body->AddBodyJoint(static_cast<int>(joint_kind));
  if (joint) HandleRegister(joint, kSpriteBodyJointTypeMask);
  return joint;
}

void Sprite::RemovePhysicsBodyJoint(Phy2DBodyJoint* joint) {
  if (Phy2DBody* body = GetPhysicsBody()) body->RemoveBodyJoint(joint);
}

namespace {

enum class BodyJointValue { kNone, kBool, kFloat, kVector };

BodyJointValue BodyJointValueKind(int32_t id) {
  if (id < 0 || id > SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS) return BodyJointValue::kNone;
  if (id == SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED || id == SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_ENABLED)
    return BodyJointValue::kBool;
  if (id == SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS) return BodyJointValue::kVector;
  return BodyJointValue::kFloat;
}

}  // namespace

void Sprite::SetPhysicsBodyJointProperty(Phy2DBodyJoint* joint, int32_t id, const QEN_ScriptValue& value) {
  if (!joint) return;
  switch (BodyJointValueKind(id)) {
    case BodyJointValue::kBool: {
      const uint8_t on = value.GetBool() ? 1 : 0;
      joint->SetParam(id, &on);
      break;
    }
    case BodyJointValue::kVector: {
      // A value that is no point keeps the joint's axis.
      float xy[2];
      if (ConvertValueToVector(value, &xy[0], &xy[1])) joint->SetParam(id, xy);
      break;
    }
    case BodyJointValue::kFloat: {
      const float f = value.GetFloat();
      joint->SetParam(id, &f);
      break;
    }
    case BodyJointValue::kNone: break;
  }
}

void Sprite::GetPhysicsBodyJointProperty(Phy2DBodyJoint* joint, int32_t id, QEN_ScriptValue& result) {
  switch (joint ? BodyJointValueKind(id) : BodyJointValue::kNone) {
    case BodyJointValue::kBool: {
      uint8_t on = 0;
      joint->GetParam(id, &on);
      result.SetBool(on);
      break;
    }
    case BodyJointValue::kVector: {
      float xy[2] = {0, 0};
      joint->GetParam(id, xy);
      SetPair(result, xy[0], xy[1]);
      break;
    }
    case BodyJointValue::kFloat: {
      float f = 0;
      joint->GetParam(id, &f);
      result.SetFloat(f);
      break;
    }
    case BodyJointValue::kNone: result.SetInt(0); break;
  }
}
