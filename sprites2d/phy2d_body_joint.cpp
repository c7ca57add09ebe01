#include "sprites2d/phy2d_body_joint.h"

#include <cmath>
#include <cstring>

#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_scene.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kFloatEpsilon = 1.1920929e-7f;

float ReadFloatValue(const void* value) {
  float f;
  std::memcpy(&f, value, sizeof f);
  return f;
}

}  // namespace

// ---- Anchor ----------------------------------------------------------------

Phy2DBodyJointAnchor::Phy2DBodyJointAnchor(int32_t kind) : Phy2DBodyJoint(kind) {
  anchor_user_.kind = PHY2D_USER_BODY_JOINT_ANCHOR;
  anchor_user_.owner = this;
}

bool Phy2DBodyJointAnchor::MakeAnchor(Phy2DBody* body) {
  if (body == nullptr || body->Body() == nullptr || anchor_body_ != nullptr) return false;
  b2World* world = body->Scene()->World();
  if (world == nullptr || world->IsLocked()) return false;
  body_ = body;
  b2BodyDef def;
  def.type = b2_staticBody;
  def.position = body->Body()->GetPosition();
  def.angle = 0.0f;
  phy2d::SetUserPointer(def, &anchor_user_);
  anchor_body_ = world->CreateBody(&def);

  // A point that collides with nothing.
  b2CircleShape point;
  point.m_radius = 0.0f;
  b2FixtureDef fixture;
  fixture.shape = &point;
  fixture.density = 0.0f;
  fixture.friction = 0.2f;
  fixture.restitution = 0.0f;
  fixture.filter.categoryBits = 0;
  fixture.filter.maskBits = 0;
  anchor_fixture_ = anchor_body_->CreateFixture(&fixture);
  return true;
}

void Phy2DBodyJointAnchor::Recreate() {
  if (body_ == nullptr || anchor_body_ == nullptr || body_->Body() == nullptr) return;
  b2World* world = body_->Scene()->World();
  if (world->IsLocked()) return;
  if (joint_ != nullptr) world->DestroyJoint(joint_);
  InitDefinition();
  joint_ = world->CreateJoint(Definition());
}

void Phy2DBodyJointAnchor::Destroy() {
  if (body_ == nullptr) return;
  b2World* world = body_->Scene()->World();
  if (world == nullptr || world->IsLocked()) return;
  if (joint_ != nullptr) world->DestroyJoint(joint_);
  joint_ = nullptr;
  if (anchor_body_ != nullptr) {
    if (anchor_fixture_ != nullptr) anchor_body_->DestroyFixture(anchor_fixture_);
    world->DestroyBody(anchor_body_);
  }
  anchor_fixture_ = nullptr;
  anchor_body_ = nullptr;
}

void Phy2DBodyJointAnchor::SetPosition(float x, float y) {
  if (body_ == nullptr || anchor_body_ == nullptr) return;
  const float s = body_->Scene()->Scale();
  const b2Vec2 p(x / s, y / s);
  if (!phy2d::Usable(p) || body_->Scene()->World()->IsLocked()) return;
  anchor_body_->SetTransform(p, anchor_body_->GetAngle());
}

// ---- Revolute --------------------------------------------------------------

void Phy2DBodyJoint_Revolute::InitDefinition() {
  definition_.Initialize(anchor_body_, body_->Body(), body_->Body()->GetPosition());
}

void Phy2DBodyJoint_Revolute::Init(Phy2DBody* body) {
  if (!MakeAnchor(body)) return;
  Recreate();
}

void Phy2DBodyJoint_Revolute::SetParam(int id, const void* value) {
  if (value == nullptr || body_ == nullptr) return;
  switch (id) {
    case SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED:
      oriented_ = *static_cast<const uint8_t*>(value);
      if (oriented_ == 1)
        body_->Scene()->AddJointDrivenBody(body_);
      else
        body_->Scene()->RemoveJointDrivenBody(body_);
      break;
    case SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_FRICTION: {
      const float v = ReadFloatValue(value);
      if (!std::isfinite(v) || v < 0.0f) return;
      friction_ = v;
      if (v == 0.0f) {
        // The live joint keeps its motor until it is next made again.
        definition_.enableMotor = false;
        return;
      }
      definition_.enableMotor = true;
      definition_.motorSpeed = 0.0f;
      definition_.maxMotorTorque = v;
      Recreate();
      break;
    }
    case SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_TOANGLE:
      if (std::isfinite(ReadFloatValue(value))) target_angle_ = ReadFloatValue(value);
      break;
    case SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTATIONPOWER:
      if (std::isfinite(ReadFloatValue(value))) orientation_power_ = ReadFloatValue(value);
      break;
    default: break;
  }
}

void Phy2DBodyJoint_Revolute::Update(float frame_time) {
  if (orientation_power_ == 0.0f || body_ == nullptr || body_->Body() == nullptr) return;
  b2Body* b = body_->Body();
  const float t = target_angle_;
  float a = b->GetAngle();
  if (a == t && b->GetAngularVelocity() == 0.0f) return;
  // More than a turn away: come back within one turn first.
  if (a < t - 2 * kPi) {
    body_->SetAngle(t - 2 * kPi);
    body_->SetAngularVelocity(0.0f);
  } else if (a > t + 2 * kPi) {
    body_->SetAngle(t + 2 * kPi);
    body_->SetAngularVelocity(0.0f);
  }
  a = b->GetAngle();
  const float d = std::fmod(a + kPi + t, 2 * kPi);
  float impulse = 0.0f;
  if (d < kPi)
    impulse = (std::fabs(d - kPi) / kPi) * orientation_power_ * frame_time;
  else if (d > kPi)
    impulse = -(std::fabs(d - kPi) / kPi) * orientation_power_ * frame_time;
  else
    return;
  body_->ApplyAngularImpulse(impulse);
}

// ---- Prismatic -------------------------------------------------------------

void Phy2DBodyJoint_Prismatic::InitDefinition() {
  definition_.Initialize(anchor_body_, body_->Body(), body_->Body()->GetPosition(), b2Vec2(axis_x_, axis_y_));
}

void Phy2DBodyJoint_Prismatic::Init(Phy2DBody* body) {
  if (!MakeAnchor(body)) return;
  Recreate();
}

void Phy2DBodyJoint_Prismatic::SetParam(int id, const void* value) {
  if (value == nullptr || body_ == nullptr) return;
  // Flags are one byte: read a float only for the ids that carry one.
  const bool is_float =
      id == SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_FRICTION || id == SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_ENDURANCE ||
      id == SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_UPPER || id == SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER;
  const float v = is_float ? ReadFloatValue(value) : 0.0f;
  switch (id) {
    case SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_FRICTION:
      if (!std::isfinite(v) || v < 0.0f) return;
      friction_ = v;
      if (v == 0.0f) {
        definition_.enableMotor = false;
        return;
      }
      definition_.enableMotor = true;
      definition_.motorSpeed = 0.0f;
      definition_.maxMotorForce = v;
      Recreate();
      break;
    case SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_ENDURANCE:
      if (!std::isfinite(v)) return;
      endurance_ = v;
      if (v == 0.0f)
        body_->Scene()->RemoveJointDrivenBody(body_);
      else
        body_->Scene()->AddJointDrivenBody(body_);
      break;
    case SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_ENABLED:
      limit_enabled_ = *static_cast<const uint8_t*>(value);
      definition_.enableLimit = limit_enabled_ != 0;
      Recreate();
      break;
    case SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_UPPER:
      // Box2D asserts lower <= upper.
      if (!std::isfinite(v) || v < lower_) return;
      upper_ = v;
      definition_.upperTranslation = v;
      Recreate();
      break;
    case SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER:
      if (!std::isfinite(v) || v > upper_) return;
      lower_ = v;
      definition_.lowerTranslation = v;
      Recreate();
      break;
    case SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS: {
      float xy[2];
      std::memcpy(xy, value, sizeof xy);
      if (!phy2d::Usable(xy[0], xy[1])) return;
      axis_x_ = xy[0];
      axis_y_ = xy[1];
      Recreate();
      break;
    }
    default: break;
  }
}

void Phy2DBodyJoint_Prismatic::Update(float frame_time) {
  if (body_ == nullptr || body_->Body() == nullptr || anchor_body_ == nullptr) return;
  const b2Vec2 b = body_->Body()->GetPosition();
  const b2Vec2 p = anchor_body_->GetPosition();
  if (b == p && body_->Body()->GetLinearVelocity().Length() == 0.0f) return;
  b2Vec2 d = p - b;
  float length = d.Length();
  if (length >= kFloatEpsilon) {
    d.x /= length;
    d.y /= length;
  } else {
    length = 0.0f;
  }
  // A pull toward the anchor that grows with the distance.
  const float k = endurance_ * length * frame_time;
  body_->ApplyForceToCenter(d.x * k, d.y * k);
}
