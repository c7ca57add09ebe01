#include "sprites2d/phy2d_joint.h"

#include <cstring>

#include "foundation/core/handle_table.h"
#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_joint_kinds.h"
#include "sprites2d/phy2d_scene.h"

namespace {

b2World* WorldOf(const Phy2DScene* scene) { return scene != nullptr ? scene->World() : nullptr; }

float ReadFloat(const void* value) {
  float f;
  std::memcpy(&f, value, sizeof f);
  return f;
}
bool ReadFlag(const void* value) { return *static_cast<const uint8_t*>(value) != 0; }
void WriteFloat(void* result, float f) { std::memcpy(result, &f, sizeof f); }
void WriteFlag(void* result, bool on) { *static_cast<uint8_t*>(result) = on ? 1 : 0; }

bool Finite(float v) { return std::isfinite(v); }
bool NonNegative(float v) { return std::isfinite(v) && v >= 0.0f; }

}  // namespace

// ---- Base ------------------------------------------------------------------

Phy2DBodyJoint::~Phy2DBodyJoint() { HandleUnregister(HandleOf(this)); }

Phy2DJoint::~Phy2DJoint() {
  // Joints made for scripts are held by handle; a freed one must not resolve.
  HandleUnregister(HandleOf(this));
  if (joint_ == nullptr) return;
  b2World* world = WorldOf(scene_);
  if (world != nullptr && world->IsLocked()) {
    // Never leave the Box2D joint pointing at a freed object.
    phy2d::SetUserPointer<Phy2DJoint>(joint_, nullptr);
    return;
  }
  Phy2DJoint::Release();
}

void Phy2DJoint::Attach(int32_t kind, b2Joint* joint) {
  Release();
  kind_ = kind;
  joint_ = joint;
  if (joint_ != nullptr) phy2d::SetUserPointer(joint_, this);
}

void Phy2DJoint::Release() {
  b2World* world = WorldOf(scene_);
  if (joint_ != nullptr) {
    if (world != nullptr && world->IsLocked()) return;  // Box2D asserts; released when asked again
    // A gear keeps raw pointers to the joints it couples (and their bodies):
    // it goes first.
    if (kind_ == PHY2D_JOINT_REVOLUTE || kind_ == PHY2D_JOINT_PRISMATIC) {
      for (Phy2DJoint* other : scene_->Joints())
        if (other->kind_ == PHY2D_JOINT_GEAR && (other->gear_a_ == this || other->gear_b_ == this)) other->Release();
    }
    phy2d::SetUserPointer<Phy2DJoint>(joint_, nullptr);
    if (world != nullptr) world->DestroyJoint(joint_);
  }
  joint_ = nullptr;
  kind_ = 0;
  definition_.reset();
}

void Phy2DJoint::Forget() {
  joint_ = nullptr;
  kind_ = 0;
}

void Phy2DJoint::DestroyGround() {
  b2World* world = WorldOf(scene_);
  if (ground_ == nullptr || world == nullptr || world->IsLocked()) return;
  world->DestroyBody(ground_);
  ground_ = nullptr;
}

// ---- Distance --------------------------------------------------------------

void Phy2DJoint_Distance::ApplySpring() {
  auto* j = static_cast<b2DistanceJoint*>(joint_);
  float stiffness = 0, damping = 0;
  if (frequency_ > 0.0f) {
    phy2d::SpringFromFrequency(frequency_, damping_ratio_, j->GetBodyA(), j->GetBodyB(), &stiffness, &damping);
    phy2d::SetDistanceSpring(j);
  } else {
    phy2d::SetDistanceRigid(j, j->GetLength());
  }
  j->SetStiffness(stiffness);
  j->SetDamping(damping);
}

void Phy2DJoint_Distance::SetParam(int id, const void* value) {
  if (joint_ == nullptr || value == nullptr) return;
  if (id < SPRITE_PHYSICS_JOINT_DISTANCE_LENGTH || id > SPRITE_PHYSICS_JOINT_DISTANCE_DAMPINGRATION) return;
  const float v = ReadFloat(value);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_DISTANCE_LENGTH:
      if (!NonNegative(v) || v > phy2d::kMaxCoordinate) return;
      static_cast<b2DistanceJoint*>(joint_)->SetLength(v);
      break;
    case SPRITE_PHYSICS_JOINT_DISTANCE_FREQUENCY:
      if (!NonNegative(v)) return;
      frequency_ = v;
      break;
    case SPRITE_PHYSICS_JOINT_DISTANCE_DAMPINGRATION:
      if (!NonNegative(v)) return;
      damping_ratio_ = v;
      break;
    default: return;
  }
  ApplySpring();
  // Box2D leaves resting bodies asleep when a length changes under them.
  joint_->GetBodyA()->SetAwake(true);
  joint_->GetBodyB()->SetAwake(true);
}

// ---- Revolute --------------------------------------------------------------

void Phy2DJoint_Revolute::SetParam(int id, const void* value) {
  if (joint_ == nullptr || value == nullptr) return;
  auto* j = static_cast<b2RevoluteJoint*>(joint_);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED: j->EnableLimit(ReadFlag(value)); break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER: {
      const float v = ReadFloat(value);
      if (Finite(v) && v >= j->GetLowerLimit()) j->SetLimits(j->GetLowerLimit(), v);
      break;
    }
    case SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER: {
      const float v = ReadFloat(value);
      if (Finite(v) && v <= j->GetUpperLimit()) j->SetLimits(v, j->GetUpperLimit());
      break;
    }
    case SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED: j->EnableMotor(ReadFlag(value)); break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_SPEED:
      if (Finite(ReadFloat(value))) j->SetMotorSpeed(ReadFloat(value));
      break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE:
      if (!NonNegative(ReadFloat(value))) return;
      stored_ = ReadFloat(value);
      j->SetMaxMotorTorque(stored_);
      break;
    default: break;
  }
}

void Phy2DJoint_Revolute::GetParam(int id, void* result) const {
  if (joint_ == nullptr || result == nullptr) return;
  const auto* j = static_cast<const b2RevoluteJoint*>(joint_);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_REVOLUTE_ANGLE: WriteFloat(result, j->GetJointAngle()); break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_SPEED: WriteFloat(result, j->GetJointSpeed()); break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED: WriteFlag(result, j->IsLimitEnabled()); break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER: WriteFloat(result, j->GetUpperLimit()); break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER: WriteFloat(result, j->GetLowerLimit()); break;
    case SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED: WriteFlag(result, j->IsMotorEnabled()); break;
    default: break;
  }
}

// ---- Prismatic -------------------------------------------------------------

void Phy2DJoint_Prismatic::SetParam(int id, const void* value) {
  if (joint_ == nullptr || value == nullptr) return;
  auto* j = static_cast<b2PrismaticJoint*>(joint_);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_ENABLED: j->EnableLimit(ReadFlag(value)); break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_UPPER: {
      const float v = ReadFloat(value);
      if (Finite(v) && v >= j->GetLowerLimit()) j->SetLimits(j->GetLowerLimit(), v);
      break;
    }
    case SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_LOWER: {
      const float v = ReadFloat(value);
      if (Finite(v) && v <= j->GetUpperLimit()) j->SetLimits(v, j->GetUpperLimit());
      break;
    }
    case SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_ENABLED: j->EnableMotor(ReadFlag(value)); break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_SPEED:
      if (Finite(ReadFloat(value))) j->SetMotorSpeed(ReadFloat(value));
      break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_MAXFORCE:
      if (!NonNegative(ReadFloat(value))) return;
      stored_ = ReadFloat(value);
      j->SetMaxMotorForce(stored_);
      break;
    default: break;
  }
}

void Phy2DJoint_Prismatic::GetParam(int id, void* result) const {
  if (joint_ == nullptr || result == nullptr) return;
  const auto* j = static_cast<const b2PrismaticJoint*>(joint_);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_PRISMATIC_TRANSLATION: WriteFloat(result, j->GetJointTranslation()); break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_SPEED: WriteFloat(result, j->GetJointSpeed()); break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_ENABLED: WriteFlag(result, j->IsLimitEnabled()); break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_UPPER: WriteFloat(result, j->GetUpperLimit()); break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_LOWER: WriteFloat(result, j->GetLowerLimit()); break;
    case SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_ENABLED: WriteFlag(result, j->IsMotorEnabled()); break;
    default: break;
  }
}

// ---- Gear ------------------------------------------------------------------

void Phy2DJoint_Gear::Release() {
  if (joint_ == nullptr) return;  // nothing held (Attach on a new gear)
  Phy2DJoint::Release();
  if (joint_ != nullptr) return;  // world stepping: still attached
  gear_a_ = gear_b_ = nullptr;
}

void Phy2DJoint_Gear::SetParam(int id, const void* value) {
  if (joint_ == nullptr || value == nullptr || id != SPRITE_PHYSICS_JOINT_GEAR_RATIO) return;
  const float v = ReadFloat(value);
  if (!Finite(v)) return;
  stored_ = v;
  static_cast<b2GearJoint*>(joint_)->SetRatio(v);
}

void Phy2DJoint_Gear::GetParam(int id, void* result) const {
  if (joint_ == nullptr || result == nullptr || id != SPRITE_PHYSICS_JOINT_GEAR_RATIO) return;
  WriteFloat(result, static_cast<const b2GearJoint*>(joint_)->GetRatio());
}

// ---- Mouse -----------------------------------------------------------------

Phy2DJoint_Mouse::~Phy2DJoint_Mouse() {
  Release();
  DestroyGround();
}

void Phy2DJoint_Mouse::ApplySpring() {
  auto* j = static_cast<b2MouseJoint*>(joint_);
  float stiffness = 0, damping = 0;
  phy2d::SpringFromFrequency(frequency_, damping_ratio_, j->GetBodyA(), j->GetBodyB(), &stiffness, &damping);
  j->SetStiffness(stiffness);
  j->SetDamping(damping);
}

void Phy2DJoint_Mouse::SetParam(int id, const void* value) {
  if (joint_ == nullptr || value == nullptr) return;
  if (id < SPRITE_PHYSICS_JOINT_MOUSE_TARGET || id > SPRITE_PHYSICS_JOINT_MOUSE_DAMPING_RATIO) return;
  auto* j = static_cast<b2MouseJoint*>(joint_);
  const float v = ReadFloat(value);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_MOUSE_TARGET: {
      float xy[2];
      std::memcpy(xy, value, sizeof xy);
      const float s = scene_->Scale();
      const b2Vec2 target(xy[0] / s, xy[1] / s);
      if (phy2d::Usable(target)) j->SetTarget(target);  // wakes the body
      break;
    }
    case SPRITE_PHYSICS_JOINT_MOUSE_MAXFORCE:
      if (NonNegative(v)) j->SetMaxForce(v);
      break;
    case SPRITE_PHYSICS_JOINT_MOUSE_FREQUENCY:
      if (!NonNegative(v)) return;
      frequency_ = v;
      ApplySpring();
      break;
    case SPRITE_PHYSICS_JOINT_MOUSE_DAMPING_RATIO:
      if (!NonNegative(v)) return;
      damping_ratio_ = v;
      ApplySpring();
      break;
    default: break;
  }
}

void Phy2DJoint_Mouse::GetParam(int id, void* result) const {
  if (joint_ == nullptr || result == nullptr) return;
  const auto* j = static_cast<const b2MouseJoint*>(joint_);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_MOUSE_TARGET: {
      const b2Vec2& t = j->GetTarget();
      const float xy[2] = {t.x, t.y};
      std::memcpy(result, xy, sizeof xy);
      break;
    }
    case SPRITE_PHYSICS_JOINT_MOUSE_MAXFORCE: WriteFloat(result, j->GetMaxForce()); break;
    case SPRITE_PHYSICS_JOINT_MOUSE_FREQUENCY: WriteFloat(result, frequency_); break;
    case SPRITE_PHYSICS_JOINT_MOUSE_DAMPING_RATIO: WriteFloat(result, damping_ratio_); break;
    default: break;
  }
}

// ---- Wheel -----------------------------------------------------------------

void Phy2DJoint_Wheel::ApplySpring() {
  auto* j = static_cast<b2WheelJoint*>(joint_);
  float stiffness = 0, damping = 0;
  phy2d::SpringFromFrequency(frequency_, damping_ratio_, j->GetBodyA(), j->GetBodyB(), &stiffness, &damping);
  j->SetStiffness(stiffness);
  j->SetDamping(damping);
}

void Phy2DJoint_Wheel::SetParam(int id, const void* value) {
  if (joint_ == nullptr || value == nullptr) return;
  auto* j = static_cast<b2WheelJoint*>(joint_);
  if (id == SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_ENABLED) {
    j->EnableMotor(ReadFlag(value));
    return;
  }
  if (id < SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_SPEED || id > SPRITE_PHYSICS_JOINT_WHEEL_SPRING_DAMPING_RATIO) return;
  const float v = ReadFloat(value);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_SPEED:
      if (Finite(v)) j->SetMotorSpeed(v);
      break;
    case SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_MAXTORQUE:
      if (NonNegative(v)) j->SetMaxMotorTorque(v);
      break;
    case SPRITE_PHYSICS_JOINT_WHEEL_SPRING_FREQUENCY:
      if (!NonNegative(v)) return;
      frequency_ = v;
      ApplySpring();
      break;
    case SPRITE_PHYSICS_JOINT_WHEEL_SPRING_DAMPING_RATIO:
      if (!NonNegative(v)) return;
      damping_ratio_ = v;
      ApplySpring();
      break;
    default: break;
  }
}

void Phy2DJoint_Wheel::GetParam(int id, void* result) const {
  if (joint_ == nullptr || result == nullptr) return;
  const auto* j = static_cast<const b2WheelJoint*>(joint_);
  switch (id) {
    case SPRITE_PHYSICS_JOINT_WHEEL_TRANSLATION: WriteFloat(result, j->GetJointTranslation()); break;
    // The relative angular speed of the wheel, as scripts have always read it.
    case SPRITE_PHYSICS_JOINT_WHEEL_SPEED: WriteFloat(result, phy2d::WheelJointSpeed(j)); break;
    case SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_ENABLED: WriteFlag(result, j->IsMotorEnabled()); break;
    default: break;
  }
}

// ---- Friction --------------------------------------------------------------

Phy2DJoint_Friction::~Phy2DJoint_Friction() {
  Release();
  DestroyGround();
}

void Phy2DJoint_Friction::SetParam(int id, const void* value) {
  if (joint_ == nullptr || value == nullptr) return;
  if (id != SPRITE_PHYSICS_JOINT_FRICTION_MAXFORCE && id != SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE) return;
  auto* j = static_cast<b2FrictionJoint*>(joint_);
  const float v = ReadFloat(value);
  if (!NonNegative(v)) return;
  if (id == SPRITE_PHYSICS_JOINT_FRICTION_MAXFORCE) j->SetMaxForce(v);
  if (id == SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE) j->SetMaxTorque(v);
}

void Phy2DJoint_Friction::GetParam(int id, void* result) const {
  if (joint_ == nullptr || result == nullptr) return;
  const auto* j = static_cast<const b2FrictionJoint*>(joint_);
  if (id == SPRITE_PHYSICS_JOINT_FRICTION_MAXFORCE) WriteFloat(result, j->GetMaxForce());
  if (id == SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE) WriteFloat(result, j->GetMaxTorque());
}
